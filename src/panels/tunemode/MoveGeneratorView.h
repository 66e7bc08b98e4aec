#pragma once
// The move-generator group of a panel: the type list, the amplitude (distance),
// velocity-limit, acceleration-limit and period editors, the two move buttons,
// the running LED and the Stop ("<>") button. It selects the generator's type,
// binds the editors to the generator's values, starts and stops it, and mirrors
// its state. The panel that owns it decides whether Move and Stop can be pressed
// (its own Move/Stop rule, reached through Host) and when the deferred view
// update runs (viewPending() on its BackgroundTick).
//
// The motor panel and the tuning-mode panel use the same group; where they
// differ, Options says how.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

class QComboBox;
class QGroupBox;
class QPushButton;
class QWidget;

namespace netlib {
template <class T> class NetList;
class PhysDriveObj;
class StimGenObj;
class ValNumObj;
} // namespace netlib
namespace controls {
class LEDcontrol;
class ParamEditor;
} // namespace controls

namespace panels {

/// True when an alert of the node keeps motion back: any set bit of the alert
/// register (parameter 175), except bits 1 and 2 of byte 5, and the power alerts
/// of bytes 6 and 11 only when parameter 462 enables them. alertRegisterBound is
/// the caller's first check (its alert-register member, or whether the node has
/// parameter 175); without it, or without a node, nothing blocks.
bool IsMotionBlocked(netlib::PhysDriveObj* node, bool alertRegisterBound);

class MoveGeneratorView : public QObject {
    Q_OBJECT
public:
    /// The controls of the group, made by the panel.
    struct Controls {
        QGroupBox* frame = nullptr;
        QComboBox* typeCombo = nullptr;
        controls::ParamEditor* amplitude = nullptr;
        controls::ParamEditor* velLimit = nullptr;
        controls::ParamEditor* accLimit = nullptr;
        controls::ParamEditor* period = nullptr;
        QPushButton* moveNeg = nullptr; ///< moveCmd(0), negative direction
        QPushButton* movePos = nullptr; ///< moveCmd(1), positive direction
        controls::LEDcontrol* indicator = nullptr;
        QPushButton* stop = nullptr;
        QWidget* stopBox = nullptr;
    };
    /// What differs between the panels that use the group.
    struct Options {
        /// Type numbers the list built at binding leaves out.
        QList<int> skippedTypes{1, 2, 3, 4};
        /// The view update selects the generator's current type again first.
        bool reselectTypeOnView = true;
        /// The view update adds entries for types the list lacks and removes those of 1 to 4;
        /// false: it only selects the entries of the current type.
        bool listFollowsType = true;
        /// The Stopped event runs the panel's Move/Stop rule at once.
        bool moveStopOnStopped = false;
    };
    /// The owning panel's state and rules.
    class Host {
    public:
        virtual ~Host() = default;
        virtual netlib::PhysDriveObj* attachedNode() const = 0;
        virtual bool enabledState() const = 0;
        virtual bool fullAccess() const = 0;
        virtual bool stimAllowed() const = 0;
        /// The panel's updating guard (clicks do nothing while it is set).
        virtual bool& updatingFlag() = 0;
        /// The panel's rule for the Move and Stop buttons and the red frame.
        virtual void updateMoveStopEnable() = 0;
    };

    MoveGeneratorView(Host& host, const Controls& controls, const Options& options, QObject* parent = nullptr);

    /// Subscribes the generator (null: none) and drops the previous one.
    void bindGenerator(netlib::StimGenObj* gen);
    netlib::StimGenObj* generator() const;

    /// The binding's type list: cleared, filled from the node's types without the
    /// skipped ones ("N/A" when the node has no list); when the generator's type is not
    /// among the node's types (skipped ones count), type 2 is selected.
    void fillTypeList(const netlib::NetList<netlib::ValNumObj>* nodeTypes);
    /// Rebuilds the whole view of the group from the node's generator.
    void UpdateStimView();
    /// The type list is usable only while the generator is idle and the stimulus allowed.
    void UpdateStimTypeEnable();

    /// The generator is idle (its RunMode is 0); false without a generator.
    bool generatorIdle() const;

    void RequestStimView() { m_viewPending = true; }
    bool viewPending() const { return m_viewPending; }
    void clearViewPending() { m_viewPending = false; }
    bool profileStopping() const { return m_profileStopping; }

    // Handlers of the group's controls (public so the panel's tests can drive them).
    void moveCmd_Click(int index);
    void stopCmd_Click(int index);
    void stimTypeCombo_Click();

private:
    void StimStartStop(int index, bool start);
    void m_stimGen_ErrorMsg(bool serious, const QString& msg);
    void m_stimGen_ProfileStop(int how);
    void m_stimGen_Stopped();
    void m_stimGen_TrackingLimSetup(bool& handled);
    void updateTypeListSelection(netlib::PhysDriveObj* node, int type);

    Host& m_host;
    Controls m_c;
    Options m_options;
    QPointer<netlib::StimGenObj> m_gen;
    bool m_viewPending = false;
    bool m_profileStopping = false;
};

} // namespace panels
