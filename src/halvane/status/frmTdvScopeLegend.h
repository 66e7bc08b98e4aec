#pragma once
// The "Legend - Scope Traces" window: sample images of the scope panel's traces
// and status strip beside what they mean, in three frames ("Move Status", "Drive
// Events", "I/O lines"), and a Close button. It is not attached to a node. The
// two flags are set before the window loads and shape it at its load; a loaded
// window keeps its layout until it is closed.

#include "halvane/main/ShellWindows.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QString>
#include <QtGui/QPixmap>

class QGroupBox;
class QLabel;
class QPushButton;

namespace halvane {

/// The vertical stacking of the window's frames, in twips.
struct ScopeLegendStack {
    double ioTop = 0;       ///< top of the "I/O lines" frame
    double closeTop = 0;    ///< top of the Close button
    double formHeight = 0;  ///< the window's outer height
};
/// The I/O frame 60 twips below the drive-events frame, the button 90 below the
/// I/O frame, the window 585 below the button's bottom.
ScopeLegendStack stackScopeLegend(double driveTop, double driveHeight, double ioHeight, double closeHeight);

class frmTdvScopeLegend : public uitools::ToolWindow, public SupportedMotorWindow, public ScopeLegendWindow {
    Q_OBJECT
public:
    explicit frmTdvScopeLegend(QWidget* parent = nullptr);
    ~frmTdvScopeLegend() override;

    QString typeName() const override { return QStringLiteral("frmTdvScopeLegend"); }
    /// Not attached to a node: both do nothing.
    void AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&, const QString&) override {}
    void ReleaseControl() override {}

    void setShowSteps(bool on) override { m_showSteps = on; }
    void setIsForVyq(bool on) override { m_isForVyq = on; }
    bool isLoaded() const { return m_loaded; }

    /// The caption label of an item (by its shown text), or null.
    QLabel* caption(const QString& text) const;
    /// The sample image beside a caption, or null.
    QLabel* sample(const QString& captionText) const;

    QGroupBox* MoveFrame = nullptr;
    QGroupBox* DriveFrame = nullptr;
    QGroupBox* IOFrame = nullptr;
    QLabel* ioHeading = nullptr;
    QLabel* perfHeading = nullptr;
    QLabel* stepsCaption = nullptr;
    QLabel* triggerCaption = nullptr;
    QLabel* posLimitCaption = nullptr;
    QLabel* negLimitCaption = nullptr;
    QLabel* hardStopCaption = nullptr;
    QLabel* shutdownCaption = nullptr;
    QPushButton* ExitCmd = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    void load();
    QLabel* addItem(QGroupBox* frame, int column, int row, const QPixmap& image, const QString& text);
    QLabel* addHeading(QGroupBox* frame, int column, const QString& text);
    void placeItem(QLabel* image, QLabel* caption, int column, int row);
    void setItemShown(QLabel* caption, bool on);

    bool m_showSteps = false;
    bool m_isForVyq = false;
    bool m_loaded = false;
};

} // namespace halvane
