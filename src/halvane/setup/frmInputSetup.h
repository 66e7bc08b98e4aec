#pragma once
// The input actions dialog: what inputs A and B do (node stop, torque limit,
// trigger, limit switch). It has no working copies: a tick writes the input's
// four flags of parameter 413 into the node at once, attaching brings some of
// those flags in line with the set-up already in the node, OK writes the set-up
// of the four actions in a fixed order, and Cancel (or the close box) puts back
// what the dialog found at attach, where the node now holds something else. Its "Setup..." buttons ask the main window
// for the limit switch, node stop and torque limiting dialogs.

#include "halvane/setup/InputActionsLogic.h"
#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>
#include <array>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace netlib {
class FieldObj;
}

namespace halvane {

class frmInputSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmInputSetup(QWidget* parent = nullptr);
    ~frmInputSetup() override;

    // The named controls, for the main window's tests and the pictures.
    QCheckBox* chkActionA(int row) const { return m_chkA[std::size_t(row)]; }
    QCheckBox* chkActionB(int row) const { return m_chkB[std::size_t(row)]; }
    QPushButton* stopTypeSetup() const { return m_stopTypeSetup; }
    QPushButton* trqLimSetup() const { return m_trqLimSetup; }
    QPushButton* limitSwitchSetup() const { return m_limitSwitchSetup; }
    QComboBox* comboPosnCapA() const { return m_capA; }
    QComboBox* comboPosnCapB() const { return m_capB; }
    bool warningAShown() const;
    bool warningBShown() const;

    /// One value found at attach that Cancel puts back.
    struct SnapshotEntry {
        int param = 0;
        QString field;
        std::int64_t value = 0;
    };
    const std::vector<SnapshotEntry>& snapshot() const { return m_snapshot; }

Q_SIGNALS:
    /// The dialog asks for the limit switch, node-stop or torque limiting dialog.
    void ShowLimSwitchSetup();
    void ShowNodeStopSetup();
    void ShowTorqueLimSetup();

protected:
    void BindNode(netlib::PhysDriveObj* node) override;
    void BindNetwork(netlib::NetLib* net) override;
    void ReleaseNodeRefs() override;
    void UpdateEnabling() override;
    void resetDesign() override;
    bool commit() override;
    bool followsAccessLevel() const override { return true; }
    void unloadSteps() override;
    void closeEvent(QCloseEvent* e) override;

private:
    netlib::FieldObj* fld(int param, const QString& name) const;
    void take(int param, const QString& name);
    std::int64_t val(int param, const QString& name) const;
    double whole(int param) const;
    bool advanced() const;
    std::int64_t opMode() const;
    void UpdateActionRows();
    void UpdateWarning(char input);
    void checkClicked(char input);
    void refreshBoxes(char input);
    void watch(const QString& field, const std::function<void()>& fn);
    bool restoreSnapshot();
    void raiseSetup(void (frmInputSetup::*signal)(), bool guardBusy);

    std::array<QCheckBox*, 4> m_chkA{}, m_chkB{};
    std::array<QLabel*, 4> m_actionLbl{};
    std::array<QLabel*, 3> m_headingLbl{};
    std::array<QLabel*, 5> m_posnLbl{};
    QGroupBox* m_frame = nullptr;
    QGroupBox* m_posnFrame = nullptr;
    QPushButton* m_stopTypeSetup = nullptr;
    QPushButton* m_trqLimSetup = nullptr;
    QPushButton* m_limitSwitchSetup = nullptr;
    QLabel* m_warnA = nullptr;
    QLabel* m_warnB = nullptr;
    QComboBox* m_capA = nullptr;
    QComboBox* m_capB = nullptr;
    QLabel* m_advancedOnly = nullptr;
    QLabel* m_stepAndDir = nullptr;
    QPushButton* m_ok = nullptr;

    std::map<QString, QPointer<netlib::FieldObj>> m_fields;
    std::vector<QMetaObject::Connection> m_watches;
    std::vector<SnapshotEntry> m_snapshot;
    bool m_snapshotAdvanced = false;
    bool m_stepAndDirSeen = false;
    bool m_ended = false; ///< OK or Cancel ended the dialog (the close box restores otherwise)
};

} // namespace halvane
