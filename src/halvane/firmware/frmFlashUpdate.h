#pragma once
// The firmware update window (File > Firmware Update...): a warning, a check box
// for updating every node of the adapter, a status frame with a progress bar, a
// node counter and Start / Cancel. The main window binds it through its sub-panel
// interface (AttachFrame) and shows it modally; Start runs one FlashFirmwareProc,
// while which the window handles the flasher's events (progress, boot-loader entry
// and exit). While an update runs, Start, Cancel, Esc and closing are refused.

#include "halvane/firmware/FlashFirmwareProc.h"
#include "halvane/firmware/FlashUtilsModule.h"
#include "halvane/main/ShellWindows.h"
#include "uitools/ToolWindow.h"
#include "uitools/UIsubForm.h"

#include <QtCore/QPointer>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace netlib {
class Flasher;
class NetAdapter;
class NetLib;
class PhysDriveObj;
} // namespace netlib
namespace controls {
class ARProgressBar;
}

namespace halvane {

class frmFlashUpdate : public uitools::ToolWindow, public uitools::UIsubForm, public FirmwareWindow, public FlashUpdateHost {
    Q_OBJECT
public:
    explicit frmFlashUpdate(QWidget* parent = nullptr);
    ~frmFlashUpdate() override;
    QString typeName() const override { return QStringLiteral("frmFlashUpdate"); }

    /// The window as its sub-panel interface.
    uitools::UIsubForm* NetRef() { return this; }
    /// "major.minor.build" of a 32-bit firmware version code.
    static QString VersStrFromCode32(std::uint32_t versionCode);

    // UIsubForm.
    void AttachFrame(netlib::NetLib*& theNet, netlib::PhysDriveObj*& theNode, QWidget*& theParent,
                     QObject*& theAppObj) override;
    void ReleaseFrame() override;
    // ToolWindow (the main window's attach and release go to the sub-panel members).
    void AttachFrame(netlib::NetLib* net, netlib::PhysDriveObj*& node, QWidget* app, QObject* extra) override;
    void AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&, const QString&) override {}
    void ReleaseControl() override {}

    // FlashUpdateHost.
    void ShowFlashStatus(int percent, const QString& text) override;
    void DisableButtons(bool disable) override;
    void ShowNodeCaption() override;
    void ShowNodeCount(int n, int total) override;
    bool multiFlash() const override;
    QString caption() const override { return windowTitle(); }
    void flashingStarts() override { Q_EMIT FlashingStarted(); }

    void TraceOut(const QString& text, std::int32_t mask) const;

    // Buttons (public for tests and the event wiring).
    void startCmd_Click();
    void CancelCmd_Click();

    /// The folder the file dialog starts in (default: the program's Firmware folder).
    void setFirmwareFolder(const QString& folder) { m_firmwareFolder = folder; }
    /// Where the motors' configurations are kept through an update (default: FlashRecoveryStore's).
    void setRecoveryFolder(const QString& folder) { m_recoveryFolder = folder; }
    /// Pauses of the boot-loader entry and exit (tests record them; default: the program clock).
    void setSleeper(FlashUtilsModule::Sleeper sleeper);

    // State (tests).
    bool busy() const { return m_busy; }
    bool flashing() const { return m_flashing; }
    int nodeIndex() const { return m_nodeIndex; }
    netlib::PhysDriveObj* node() const { return m_nodeRef; }
    controls::ARProgressBar* progressBar() const { return m_bar; }
    QGroupBox* flashFrame() const { return m_frame; }
    QCheckBox* multiFlashChk() const { return m_multi; }
    QLabel* multiProgressLbl() const { return m_count; }
    QPushButton* startCmd() const { return m_start; }
    QPushButton* cancelCmd() const { return m_cancel; }
    FlashUtilsModule& flashUtils() { return m_utils; }

signals:
    /// The window begins to write firmware into a node.
    void FlashingStarted();
    /// Every status shown (percent as shown on the bar, frame text).
    void statusShown(int percent, const QString& frameText);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onProgress(int percent, const QString& message);
    void onStartBooter(netlib::PhysDriveObj* channel, bool& failed, int virginType);
    void onFinished(const QString& msg);
    void unload();

    QPointer<netlib::NetLib> m_netRef;
    QPointer<netlib::Flasher> m_flasher;
    netlib::PhysDriveObj* m_nodeRef = nullptr;
    QPointer<netlib::NetAdapter> m_adapterRef;
    bool m_busy = false;
    bool m_flashing = false;
    int m_nodeIndex = 0;
    FlashUtilsModule m_utils;
    FlashFirmwareProc* m_run = nullptr;
    QString m_firmwareFolder;
    QString m_recoveryFolder;

    QLabel* m_warning;
    QLabel* m_count;
    QGroupBox* m_frame;
    controls::ARProgressBar* m_bar;
    QCheckBox* m_multi;
    QPushButton* m_start;
    QPushButton* m_cancel;
};

} // namespace halvane
