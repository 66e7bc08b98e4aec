#pragma once
// The "Homing Actions" tool window: starts, cancels and simulates homing on the
// attached node, goes to the home position, makes the present position the home,
// and shows whether homing runs, has completed and whether the home target is
// true, with a summary of the node's homing settings. Modeless and live: it
// watches the node's own parameters (no working copies), refreshes the home
// target on every TimerTick, and enables its controls only while it is the
// active window (applied on the next tick, like a change of the access level).

#include "halvane/setup/logic/HomingRules.h"
#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <cstdint>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace controls {
class LEDcontrol;
class RichTextBox;
} // namespace controls

namespace netlib {
class FieldObj;
class NetAdapter;
class ValueObj;
} // namespace netlib

namespace halvane {

class LiveWindowLink;

class frmHomingAction : public SetupDialog {
    Q_OBJECT
public:
    explicit frmHomingAction(QWidget* parent = nullptr);
    ~frmHomingAction() override;

    /// The ticks, the active state and the deferred work.
    LiveWindowLink& live() const { return *m_live; }
    bool homeConfigured() const { return m_homeConfigured; }
    std::int64_t signedOffset() const { return m_signedOffset; }
    /// The RTF text of the summary last built.
    QString summaryRtf() const { return m_summaryRtf; }
    /// How often the summary was built (it is built only after a watched change).
    int summaryBuilds() const { return m_summaryBuilds; }

    // Controls, by the names the enabling rules and the tests use.
    QGroupBox* StatusFrame = nullptr;
    controls::LEDcontrol* homingIndicator = nullptr;
    controls::LEDcontrol* homeCompleteLED = nullptr;
    controls::LEDcontrol* homeTargetTrueLED = nullptr;
    QGroupBox* ActionFrame = nullptr;
    QPushButton* CmdStart = nullptr;
    QPushButton* CmdGoHome = nullptr;
    QPushButton* CmdCancel = nullptr;
    QPushButton* CmdAtHomeSim = nullptr;
    QPushButton* CmdSetup = nullptr;
    QPushButton* cmdSetThisAsHome = nullptr;
    QFrame* setupBox = nullptr;
    QLabel* warnTriangle = nullptr;
    QGroupBox* DetailsFrame = nullptr;
    QFrame* txtHomingSettingsFrame = nullptr;
    controls::RichTextBox* txtHomingSettingsRTF = nullptr;
    QPushButton* cmdCloseForm = nullptr;
    /// Why the last homing run found no home (hidden after a completed run).
    QLabel* lblHomingResult = nullptr;

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void bindMore() override;
    void BindNetwork(netlib::NetLib* theNet) override;
    void ReleaseNodeRefs() override;
    bool followsAccessLevel() const override { return true; }
    /// The new edit right takes effect on the next tick.
    void accessLevelChanged() override;
    void resetDesign() override;

Q_SIGNALS:
    /// The panel asks for the homing setup dialog.
    void ShowHomingSetup();

private:
    void build();
    void ComputeHomeOffset();
    void BuildSummary();
    void UpdateTargetWarning();
    void UpdateButtons(bool active);
    void EnableAllControls(bool active);
    void showSummary(const QString& rtf);
    void watchField(netlib::FieldObj* field, void (frmHomingAction::*handler)());
    void watchValue(netlib::ValueObj* value, void (frmHomingAction::*handler)());
    void dropWatches();
    std::int64_t fieldValue(const QPointer<netlib::FieldObj>& f) const;

    void homingActiveChanged();
    /// The alerts of 175 the node holds latched now.
    QStringList latchedAlerts() const;
    void showHomingEnd(const QString& text);
    /// Shows how the run that just ended went.
    void judgeRunEnd();
    void homingCompleteChanged();
    void atHomeChanged();
    void timerTick();

    void CmdStart_Click();
    void CmdCancel_Click();
    void CmdGoHome_Click();
    void CmdAtHomeSim_Click();
    void cmdSetThisAsHome_Click();

    LiveWindowLink* m_live = nullptr;
    std::vector<QMetaObject::Connection> m_watches;
    QPointer<netlib::FieldObj> m_fldRequest;
    QPointer<netlib::FieldObj> m_fldComplete;
    QPointer<netlib::FieldObj> m_fldHomingActive;
    QPointer<netlib::FieldObj> m_fldHomingComplete;
    QPointer<netlib::ValueObj> m_atHomeValue;
    QPointer<netlib::FieldObj> m_fldAtHome;
    QPointer<netlib::ValueObj> m_homeOffset;
    QPointer<netlib::ValueObj> m_homingTrq;
    QPointer<netlib::ValueObj> m_homingVel;
    QPointer<netlib::ValueObj> m_homingAccel;
    QPointer<netlib::ValueObj> m_xpsFeatAtHome;
    QPointer<netlib::FieldObj> m_fldHomeHardstop;
    QPointer<netlib::FieldObj> m_fldHomeDir;
    QPointer<netlib::FieldObj> m_fldOffsetDir;
    bool m_editAllowed = false;
    bool m_homeConfigured = false;
    std::int64_t m_signedOffset = 0;
    bool m_updatingButtons = false;
    // The homing run the panel watches: seen running, the alerts latched when it began,
    // and whether Cancel Homing was pressed during it.
    bool m_runSeen = false;
    bool m_runEnded = false; ///< the run ended; the next tick judges it
    QStringList m_alertsAtStart;
    bool m_cancelPressed = false;
    QString m_summaryRtf;
    int m_summaryBuilds = 0;
};

} // namespace halvane
