#pragma once
// The move-generator group that the motor panel and the tuning-mode panel both
// show: the type list, the amplitude (distance), velocity-limit, acceleration-
// limit and period editors, the "–"/"+" move buttons with the running LED, the
// Stop ("<>") button with its red box and the software-limits triangle. It binds
// the node's generator, keeps the view in step with the generator's events
// (deferred: an event only requests a view update, which the panel's tick runs)
// and starts and stops the generator. What the two panels do differently is in
// StimGenViewOptions; everything that belongs to the panel (its updating guard,
// enabled state, access and the Move/Stop rule) comes through StimGenViewHost.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>

class QComboBox;
class QGroupBox;
class QPushButton;
class QWidget;

namespace netlib {
template <class T> class NetList;
class ValNumObj;
class PhysDriveObj;
class StimGenObj;
class ValueObj;
} // namespace netlib
namespace controls {
class LEDcontrol;
class ParamEditor;
} // namespace controls

namespace panels {

class ImageBox;
class ShapeBox;

/// What the generator group needs of the panel that holds it.
class StimGenViewHost {
public:
    virtual ~StimGenViewHost() = default;
    /// The attached node, or null.
    virtual netlib::PhysDriveObj* stimNode() const = 0;
    /// The panel's updating guard (m_updating): while True the type list's clicks do nothing.
    virtual bool& updatingFlag() = 0;
    virtual bool enabledState() const = 0;
    virtual bool fullAccess() const = 0;
    /// The generator may be used (set by the panel's enabling rules).
    virtual bool stimAllowed() const = 0;
    /// The panel's rule for the Move and Stop buttons and the red box.
    virtual void updateMoveStopEnable() = 0;
};

/// How one panel's generator group differs from the other's.
struct StimGenViewOptions {
    /// Type numbers the list leaves out when it is filled from the node.
    QList<int> skippedTypes;
    /// The view update first selects the generator's current type again.
    bool reselectType = true;
    /// The view update adds entries for a type the list lacks and removes the
    /// temporary ones; without it the list never grows or shrinks (selection only).
    bool listFollowsType = true;
    /// The Stopped event re-runs the Move/Stop rule at once, before the next tick.
    bool stoppedUpdatesMoveStop = false;

    QString frameCaption;
    /// Captions of the velocity and acceleration limit editors (empty: the editor's own).
    QString velLimitCaption;
    QString accLimitCaption;
    /// Object name of the software-limits triangle.
    QString warnTriangleName;

    // Geometry in twips (left, top, width, height) inside the group's container
    // (frame) or inside the group (the rest).
    QRect frame, typeCombo, amplitude, velLimit, accLimit, period, move0, indicator, move1, stop, stopBox, warnTriangle;

    /// The motor panel's group: types 1 to 4 left out, list follows the type.
    static StimGenViewOptions motorPanel();
    /// The tuning-mode panel's group: only type 4 left out, selection only, no
    /// re-selection, Stopped re-enables Move at once.
    static StimGenViewOptions tuningPanel();
};

class StimGenView : public QObject {
    Q_OBJECT
public:
    /// Builds the group inside container.
    StimGenView(QWidget* container, StimGenViewHost& host, StimGenViewOptions options);
    ~StimGenView() override;

    const StimGenViewOptions& options() const { return m_options; }

    // -- the group's controls (object names as the panels' rules find them) ---
    QGroupBox* stimGenFrame = nullptr;
    QComboBox* stimTypeCombo = nullptr;
    controls::ParamEditor* stimAmplitudeTxt = nullptr;
    controls::ParamEditor* stimVelLimitTxt = nullptr;
    controls::ParamEditor* stimAccLimitTxt = nullptr;
    controls::ParamEditor* stimPeriodTxt = nullptr;
    QPushButton* moveCmd[2] = {nullptr, nullptr};
    controls::LEDcontrol* stimIndicator = nullptr;
    QPushButton* stopCmd0 = nullptr;
    ShapeBox* stopBox = nullptr;
    ImageBox* warnTriangle = nullptr;

    /// The generator bound by the last binding (null: none).
    netlib::StimGenObj* stimGen() const;

    // -- binding -----------------------------------------------------------------
    /// Subscribes the node's generator (null node or no generator: none) and fills
    /// the type list from the node's types, noting whether the generator's type is
    /// among them (all of the node's types count, also those left out).
    void bindGenerator(netlib::PhysDriveObj* node);
    /// Fills combo from types (null: the single entry "N/A" with item data 0),
    /// leaving out the skipped numbers; True when an item (skipped ones too) has
    /// the number current.
    static bool fillTypeList(QComboBox* combo, const netlib::NetList<netlib::ValNumObj>* types, int current,
                             const QList<int>& skipped);
    /// When a generator is bound and its type was not among the node's types: type 2.
    void selectFallbackType();
    /// Subscribes gen directly (null: none); bindGenerator does this with the node's.
    void setStimGen(netlib::StimGenObj* gen);
    /// Unbinds the four editors (a panel that drops every editor binding on release).
    void unbindEditors();

    // -- deferred view -------------------------------------------------------------
    void RequestStimView() { m_stimViewPending = true; }
    bool stimViewPending() const { return m_stimViewPending; }
    void clearStimViewPending() { m_stimViewPending = false; }
    /// Rebuilds the whole view from the node's generator.
    void UpdateStimView();
    /// The type list is usable only while the generator is idle and allowed.
    void UpdateStimTypeEnable();

    /// True from the generator's ProfileStop until its Stopped.
    bool profileStopping() const { return m_profileStopping; }
    /// The generator's RunMode value (0 without a generator).
    double runMode() const;

    // -- commands ------------------------------------------------------------------
    void moveCmd_Click(int index);
    void stopCmd_Click(int index);
    void stimTypeCombo_Click();
    /// index 0 negative, 1 positive (the amplitude's sign is set), other: unchanged.
    void StimStartStop(int index, bool start);

public Q_SLOTS:
    void m_stimGen_ErrorMsg(bool serious, const QString& msg);
    void m_stimGen_ModeChanged();
    void m_stimGen_ProfileStop(int how);
    void m_stimGen_Stopped();
    void m_stimGen_TrackingLimSetup(bool& handled);
    void m_stimGen_UpdateView();

private:
    bool updateTypeList(netlib::PhysDriveObj* node, netlib::StimGenObj* gen);

    StimGenViewHost& m_host;
    StimGenViewOptions m_options;
    QPointer<netlib::StimGenObj> m_stimGen;
    bool m_typeFound = true;
    bool m_profileStopping = false;
    bool m_stimViewPending = false;
};

/// The generator's type groups as the view and the enabling rules tell them apart.
bool isReversingMoveType(int type);
bool isMoveType(int type);

} // namespace panels
