#pragma once
// "Application Settings": the program's preferences dialog. The user chooses
// up to three COM ports for the network library (stored as the setting
// "PortOverride", which the main window's port check then uses instead of the
// detected ports) or lets the port detector find them, sees a warning under a
// USB-serial port whose latency timer is not 1 ms, switches the library's five
// event sounds on or off and hears each, and, where the setting
// "techSupDisable" allows it, switches tuning-support mode (Advanced).
//
// Use: create, MyApp(network object, port detector), and show modally unless
// MyApp returned false (the port list could not be read; the dialog closed
// itself after saying so).
//
// Control arrays are named with their index: MorvekPortCombo_0..2,
// IndxLbl_0..2, lblPortWarn_0..2, eventSounds_0..4, soundPreviewCmd_0..4.

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace netlib {
class NetLib;
class PortEnum;
} // namespace netlib

namespace halvane {

class portDetector;

class frmProperties : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPortSlots = 3;
    static constexpr int kSounds = 5;
    /// Resource and asynchronous play.
    static constexpr int kPreviewFlags = 0x40005;

    explicit frmProperties(QWidget* parent = nullptr);
    ~frmProperties() override;

    /// Keeps the network object and the port detector and fills the dialog.
    /// Returns false when the dialog closed itself (no port list).
    bool MyApp(netlib::NetLib* newRef, portDetector* detector);

    /// The event-sound mask read at set-up.
    int SoundMask() const { return m_soundMask; }
    void setSoundMask(int mask) { m_soundMask = mask; }

    /// The port list that Apply would store ("3;5"), from the three lists.
    QString chosenPorts() const;
    /// True while the dialog fills its controls (and for good without a network object).
    bool loading() const { return m_loading; }

    /// Replaces the player of the wave resources (tests).
    void setWavePlayer(std::function<void(int id, int flags)> player);

private:
    void Form_Initialize();
    QString ApplySettings();
    void UpdateLatencyWarnings();

    void AutoDetectCmd_Click();
    void eventSounds_Click(int index);
    void soundPreviewCmd_Click(int index);
    void MorvekPortCombo_Click(int index);
    void ApplyCmd_Click();
    void DoneCmd_Click();
    void CancelCmd_Click();

    QGroupBox* morvekFrame = nullptr;
    QLabel* IndxLbl[kPortSlots] = {};
    QComboBox* MorvekPortCombo[kPortSlots] = {};
    QLabel* lblPortWarn[kPortSlots] = {};
    QPushButton* AutoDetectCmd = nullptr;
    QGroupBox* Frame2 = nullptr;
    QCheckBox* eventSounds[kSounds] = {};
    QToolButton* soundPreviewCmd[kSounds] = {};
    QCheckBox* AdvancedChk = nullptr;
    QPushButton* ApplyCmd = nullptr;
    QPushButton* DoneCmd = nullptr;
    QPushButton* CancelCmd = nullptr;

    QPointer<netlib::NetLib> m_net;
    QPointer<portDetector> m_detector;
    QString m_openPorts;
    int m_soundMask = 0;
    std::unique_ptr<netlib::PortEnum> m_portEnum;
    bool m_loading = false;
    std::function<void(int, int)> m_playWave;
};

} // namespace halvane
