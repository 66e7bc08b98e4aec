/*
 * Builds the tuning panel, with the move generator's group on the left and the gains, the Quellor
 * list, two option boxes and two tuning sets on the right. AttachControl stores the node and marks
 * a binding; BackgroundTick then carries out the pending binding, generator view and enabling, in
 * that order and under the m_updating guard. Field events bring the node's changes into the
 * controls, while a user's click on the list or a box writes the field. EnableControls decides the
 * enabled states and ends in UpdateMoveStopEnable, which weighs generator, drive and homing for
 * Move and Stop.
 */
#include "panels/tunemode/DalQrmTuneModeCtl.h"

#include "panels/shared/PanelLibrary.h"
#include "panels/shared/MotionBlock.h"
#include "panels/shared/PanelControls.h"

#include "common/ControlTypes.h"
#include "common/ControlUtils.h"
#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/EntryCheck.h"
#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/UserWrite.h"
#include "netlib/api/EditGuard.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/DebugOutput.h"
#include "platform/TickParts.h"
#include "uitools/HotKeyObj.h"

#include <QtGui/QFont>
#include <QtGui/QKeyEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace panels {

#ifndef DALQRMTUNEMODE_VERSION_MAJOR
// Used when the build supplies no numbers. Only the major one is tested, so the three have to be
// supplied together.
#define DALQRMTUNEMODE_VERSION_MAJOR 1
#define DALQRMTUNEMODE_VERSION_MINOR 0
#define DALQRMTUNEMODE_VERSION_PATCH 0
#endif

namespace {

// Parameter numbers whose fields BindNode looks up: the first holds the two tuning options and the
// Quellor mode, the second the limit switch mode, the third the two homing fields.
constexpr int kTuneCfg = 168;
constexpr int kAppCfg = 171;
constexpr int kStatus = 181;

// Library-wide state: the list item whose SharedFlag follows the attach, and the
// regName/regSect of the last attach. The panel itself reads none of it.
PanelLibraryState& library() {
    // Built on the first call and left alive to the end, so the destructor of a late panel can
    // still use it.
    static auto* state = new PanelLibraryState();
    return *state;
}

QRect twips(int left, int top, int width, int height) {
    return twipsRect(left, top, width, height);
}

bool isType(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

} // namespace

const QList<DalQrmTuneModeCtl::Gain>& DalQrmTuneModeCtl::gains() {
    // The first number is the editor's index, which gives its object name and its place in the
    // grid; the second is the parameter BindNode looks up. Index 2 is thus ParamItems_2, bound to
    // parameter 296. The index has to suit the placing rule in buildControls: 18 and 19 would land
    // on the Quellor list and the field editor.
    static const QList<Gain> table = {
        {1, 1, "Kv", "Kv"},           {2, 296, "Kp-out", ""}, {3, 298, "Ki-out", ""},
        {4, 295, "Kp0", ""},          {5, 297, "Ki0", ""},    {10, 10, "Knv", ""},
        {11, 4, "Kfv", "Kfv"},        {12, 5, "Kfa", "Kfa"},  {13, 6, "Kfj", "Kfj"},
        {14, 49, "TrqBias", "Trq Bias"}, {15, 7, "Kip", ""}, {16, 8, "Kii", ""},
        {17, 354, "Kr", "Kr"},
    };
    return table;
}

// The order matters: buildControls creates the children that LocalizeForm goes over, and the
// triangle the tooltip is set on belongs to the generator group made there.
DalQrmTuneModeCtl::DalQrmTuneModeCtl(QWidget* parent) : QWidget(parent) {
    setObjectName(typeName());
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8.25);
    setFont(arial);
    buildControls();
    common::ControlUtils::LocalizeForm(this);
    m_stim->warnTriangle->setToolTip(common::LoadResString(17012));
}

DalQrmTuneModeCtl::~DalQrmTuneModeCtl() {
    // Covers a panel destroyed while attached; after UnbindNode the flag is down and nothing is
    // released twice.
    if (m_attached) library().released();
}

void DalQrmTuneModeCtl::buildControls() {
    // Besides naming the control this enters it in m_controls, the list that EnableControls and
    // UnbindNode walk. A control left out of it would be neither enabled nor disabled by the
    // rules, and an editor would keep its value object after a release.
    auto add = [this](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        m_controls << w;
        return w;
    };
    auto editor = [&](QWidget* parent, const char* name, const QRect& r) {
        auto* e = new controls::ParamEditor(parent);
        add(e, name);
        e->setInitialText(common::LoadResString(17004));
        e->setGeometry(r);
        return e;
    };

    // The frame keeps its stored caption as its accessible name only: shown as a title it would
    // read as a mode the motor is in.
    EnclosingFrame = new QGroupBox(this);
    EnclosingFrame->setAccessibleName(QStringLiteral("Pulse Mode"));
    add(EnclosingFrame, "EnclosingFrame");
    EnclosingFrame->setGeometry(twips(0, 0, 13875, 3255));

    // Stimulus group, on the left: the move generator's group with this panel's options.
    m_stim = new StimGenView(EnclosingFrame, *this, StimGenViewOptions::tuningPanel());
    // StimGenView creates these, but this panel's enabling rules act on them, so they join the
    // list here. It is also how the four stimulus editors lose their bindings in UnbindNode.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_stim->stimGenFrame, m_stim->stimTypeCombo, m_stim->stimAmplitudeTxt, m_stim->stimVelLimitTxt,
             m_stim->stimAccLimitTxt, m_stim->stimPeriodTxt, m_stim->moveCmd[0], m_stim->stimIndicator,
             m_stim->moveCmd[1], m_stim->stopBox, m_stim->stopCmd0, m_stim->warnTriangle})
        m_controls << w;

    // Gains group, on the right: three columns of five rows.
    FrameGains = new QGroupBox(QStringLiteral("Gains"), EnclosingFrame);
    add(FrameGains, "FrameGains");
    // Three columns wide enough for the captions the node gives the gains.
    FrameGains->setGeometry(twips(3915, 180, 9870, 2985));
    const int colLeft[3] = {120, 3360, 6600};
    constexpr int colWidth = 3150;
    const int rowTop[5] = {240, 600, 960, 1320, 1680};
    // Columns and rows count from 1, in twips inside the gains group: place(3, 4, 1800) has left
    // 6600 and top 1320.
    const auto place = [&](int col, int row, int width) {
        return twips(colLeft[col - 1], rowTop[row - 1], width, 315);
    };
    for (const Gain& g : gains()) {
        // Indexes 1 to 5 fill column 1, those up to 14 column 2, the rest column 3. Index 12 gives
        // column 2, row 12 - 9 = 3; index 17 gives column 3, row 17 - 14 = 3, which leaves rows 4
        // and 5 there for the Quellor list and the field editor.
        const int col = g.index <= 5 ? 1 : g.index <= 14 ? 2 : 3;
        const int row = g.index <= 5 ? g.index : g.index <= 14 ? g.index - 9 : g.index - 14;
        const QByteArray name = "ParamItems_" + QByteArray::number(g.index);
        auto* e = editor(FrameGains, name.constData(), place(col, row, colWidth));
        e->setParameter(g.parameter);
        e->setParamKey(QString::fromLatin1(g.key));
        e->setIndex(g.index);
        e->setUserDescription(QString::fromLatin1(g.caption));
        e->setEditorWidth(common::Twips::toPixelsX(g.index >= 15 ? 1000 : 1060));
        ParamItems << e;
    }

    quellorCombo = new QComboBox(FrameGains);
    add(quellorCombo, "quellorCombo");
    quellorCombo->setGeometry(place(3, 4, 1800));
    quellorLbl = new QLabel(QStringLiteral("Quellor"), FrameGains);
    add(quellorLbl, "quellorLbl");
    // The list ends at 6600 + 1800 = 8400 twips, so the label starts 75 twips to its right, at
    // 8475.
    quellorLbl->setGeometry(twips(colLeft[2] + 1875, rowTop[3] + 30, 1200, 285));

    FieldItems0 = new controls::DalFieldEditor(FrameGains);
    add(FieldItems0, "FieldItems_0");
    FieldItems0->setParameter(kTuneCfg);
    FieldItems0->setFieldKey(QStringLiteral("Vel. Est. (Mtr)"));
    FieldItems0->setGeometry(place(3, 5, colWidth));

    trackGainsCheckbox = new QCheckBox(QStringLiteral("Posn Gain Track"), FrameGains);
    add(trackGainsCheckbox, "trackGainsCheckbox");
    trackGainsCheckbox->setGeometry(twips(120, 2130, 2700, 285));
    disableNonLinearChk = new QCheckBox(QStringLiteral("Disable Non-Linear Gains"), FrameGains);
    add(disableNonLinearChk, "disableNonLinearChk");
    disableNonLinearChk->setGeometry(twips(120, 2460, 2700, 285));

    TuningSetsFrame = new QGroupBox(QStringLiteral("Tuning Sets"), FrameGains);
    add(TuningSetsFrame, "TuningSetsFrame");
    TuningSetsFrame->setGeometry(twips(4500, 2040, 4185, 825));
    const char* storeNames[2] = {"cmdStore_0", "cmdStore_1"};
    const char* recallNames[2] = {"cmdRecall_0", "cmdRecall_1"};
    for (int i = 0; i < 2; ++i) {
        cmdStore[i] = new QPushButton(QStringLiteral("Sto-%1").arg(i), TuningSetsFrame);
        add(cmdStore[i], storeNames[i]);
        // Each set takes a step of 2040 twips: Rcl-0 ends at 1980 and Sto-1 starts at 2160.
        cmdStore[i]->setGeometry(twips(120 + i * 2040, 330, 900, 375));
        cmdRecall[i] = new QPushButton(QStringLiteral("Rcl-%1").arg(i), TuningSetsFrame);
        add(cmdRecall[i], recallNames[i]);
        cmdRecall[i]->setGeometry(twips(1080 + i * 2040, 330, 900, 375));
        // The index is captured by value, so each button keeps its own set number after the loop
        // has ended.
        connect(cmdStore[i], &QPushButton::clicked, this, [this, i] { cmdStore_Click(i); });
        connect(cmdRecall[i], &QPushButton::clicked, this, [this, i] { cmdRecall_Click(i); });
    }

    // Only a user's action writes: the panel's own changes of the list and the boxes
    // (activated/clicked are not raised by setCurrentIndex/setChecked) never do.
    connect(quellorCombo, &QComboBox::activated, this, [this](int) { quellorCombo_Click(); });
    connect(trackGainsCheckbox, &QCheckBox::clicked, this, [this] { trackGainsCheckbox_Click(); });
    connect(disableNonLinearChk, &QCheckBox::clicked, this, [this] { disableNonLinearChk_Click(); });

    resize(EnclosingFrame->size());
}

void DalQrmTuneModeCtl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The frame fills the control; 200 twips is the smallest size it takes.
    fitFrameToControl(EnclosingFrame, this, common::Twips::toPixelsX(200), common::Twips::toPixelsY(200));
}

QString DalQrmTuneModeCtl::VersionStr() const {
    return common::ControlUtils::ControlVersionStr({DALQRMTUNEMODE_VERSION_MAJOR, DALQRMTUNEMODE_VERSION_MINOR,
                                                    DALQRMTUNEMODE_VERSION_PATCH, QStringLiteral("DalQrmTuneMode"),
                                                    reinterpret_cast<const void*>(&library)});
}

// This is the entry that StimGenViewHost declares; the rule itself is in UpdateMoveStopEnable,
// whose name differs only in the capital letter.
void DalQrmTuneModeCtl::updateMoveStopEnable() {
    // Reached from the generator's events: a failure ends the rule, not the event.
    netlib::skipFailure([this] { UpdateMoveStopEnable(); });
}

netlib::PhysDriveObj* DalQrmTuneModeCtl::stimNode() const {
    return m_nodeRef.data();
}

QObject* DalQrmTuneModeCtl::ControlVersionList() const {
    return common::ControlUtils::NoControlVersionList(this);
}

// ===========================================================================
// Attach, release and the ticks
// ===========================================================================

void DalQrmTuneModeCtl::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                                      const QString& regName, const QString& regSect) {
    Q_UNUSED(theAppObj);
    // A failing call ends the attach quietly; what was done stays done.
    try {
        // Without a network object there is nothing to follow: the panel lets go of what an
        // earlier attach bound (as its release does) and the attach ends here.
        if (!theNet) {
            UnbindNode();
            return;
        }
        m_netRef = theNet;
        PanelEventSources{m_zuqAppEvts, m_drvEvts, m_netSupervisor}.take(this, theNet);
        if (m_zuqAppEvts) {
            // This tick is what turns the flags set below and in the events into work. LockChanged
            // itself only reads the level and asks for a new enabling.
            connect(m_zuqAppEvts, &netlib::AppEvents::BackgroundTick, this,
                    &DalQrmTuneModeCtl::m_zuqAppEvts_BackgroundTick);
            connect(m_zuqAppEvts, &netlib::AppEvents::LockChanged, this,
                    &DalQrmTuneModeCtl::m_zuqAppEvts_LockChanged);
        }
        m_nodeRef = theNode;
        library().attached(regName, regSect, typeName());
        RegisterHotKeys();
        // No parameter is read during the attach; the next tick binds. The tick also tests
        // m_attached, so both flags are needed for the binding to run.
        if (theNode) {
            m_bindPending = true;
            m_attached = true;
        }
    } catch (const netlib::OutsideError& e) {
        platform::DebugOutput::write(typeName() + QStringLiteral(".AttachControl err=") + e.description());
    }
}

void DalQrmTuneModeCtl::ReleaseControl() {
    UnbindNode();
}

void DalQrmTuneModeCtl::RegisterHotKeys() {
    registerHotKeys(m_netRef, m_hotKeys);
}

// The node reference is cleared first, so a handler that runs during the rest of the release and
// checks for a node finds none.
void DalQrmTuneModeCtl::UnbindNode() {
    m_nodeRef = nullptr;
    PanelEventSources{m_zuqAppEvts, m_drvEvts, m_netSupervisor}.drop(this);
    m_netRef = nullptr;
    m_hotKeys.clear();
    for (QPointer<netlib::FieldObj>* f :
         {&m_trackGainsFld, &m_disableNonLinearFld, &m_fldLimitMode, &m_fldWasHomed, &m_fldIsHoming}) {
        // The old pointer is needed to name the sender, so the disconnect comes before the reset.
        // The field can outlive the panel's interest in it and would otherwise go on calling the
        // panel.
        if (*f) disconnect(*f, nullptr, this, nullptr);
        *f = nullptr;
    }
    // Every editor lets go of the node: gains, stimulus and the field editor.
    for (QWidget* w : m_controls) {
        // The type name chooses the cast, since the list holds plain widgets. The guard is inside
        // the loop so that one editor's failure does not leave the later ones bound.
        const QString type = common::ControlTypes::TypeName(w);
        netlib::skipFailure([&] {
            if (type == QLatin1String("ParamEditor"))
                static_cast<controls::ParamEditor*>(w)->setValueObjRef(nullptr);
            else if (type == QLatin1String("DalFieldEditor"))
                static_cast<controls::DalFieldEditor*>(w)->setValueRef(nullptr);
        });
    }
    library().released();
    // From here the tick returns at once, so requests still pending wait for another attach with a
    // node.
    m_attached = false;
}

void DalQrmTuneModeCtl::m_zuqAppEvts_BackgroundTick() {
    platform::TickPart part("tune mode panel");
    if (!m_attached) return;
    // While the flag is set, the handlers of the list and the boxes write nothing to the node. The
    // earlier value is restored instead of False, so an update nested in another one does not end
    // the outer guard.
    const bool saved = m_updating;
    m_updating = true;
    try {
        // BindNode requests the generator view itself, so a fresh binding gets its view in the
        // same tick. Each flag is cleared after its step has returned: an error in the view leaves
        // that request and the enabling one set for the next tick.
        if (m_bindPending) {
            BindNode();
            m_bindPending = false;
        }
        if (m_stim->stimViewPending()) {
            m_stim->UpdateStimView();
            m_stim->clearStimViewPending();
        }
        if (m_enablePending) {
            EnableControls(m_enabledState);
            m_enablePending = false;
        }
    } catch (const netlib::OutsideError& e) {
        platform::DebugOutput::write(typeName() + QStringLiteral(".m_zuqAppEvts_BackgroundTick err=") + e.description());
    }
    m_updating = saved;
}

void DalQrmTuneModeCtl::readLockLevel() {
    // Level 2 gives full access, which moves need; level 1 is enough for the tuning sets and the
    // option boxes. At level 1 the first flag is False and the second True. The two reads are
    // guarded apart, and one that fails leaves its flag at the last value.
    netlib::skipFailure([&] { m_fullAccess = m_nodeRef->NodeLockLevel()->Level() >= 2; });
    netlib::skipFailure([&] { m_someAccess = m_nodeRef->NodeLockLevel()->Level() >= 1; });
}

void DalQrmTuneModeCtl::m_zuqAppEvts_LockChanged(int) {
    if (!m_nodeRef) return;
    // The level comes from the node, not from the event's argument. Enabling is left to the tick,
    // which runs it under the updating guard.
    readLockLevel();
    m_enablePending = true;
}

// Points member at the named field of the current node and returns it, or null when the node lacks
// the parameter or the lookup fails; callers connect only on a non-null result. The old field is
// disconnected first, so binding again does not make an event arrive twice. m_nodeRef must be set.
netlib::FieldObj* DalQrmTuneModeCtl::bindField(QPointer<netlib::FieldObj>& member, int parameter, const char* name) {
    if (member) disconnect(member, nullptr, this, nullptr);
    member = nullptr;
    // A field the new node cannot give is never kept from the previous node.
    netlib::skipFailure([&] {
        if (m_nodeRef->ParamExists(parameter))
            member = m_nodeRef->Param(parameter)->Field(QString::fromLatin1(name));
    });
    return member.data();
}

void DalQrmTuneModeCtl::BindNode() {
    if (!m_nodeRef) {
        // The node can be gone by the time the tick arrives. EnableControls then takes its branch
        // without a node and switches the input controls off.
        EnableControls(m_enabledState);
        return;
    }
    netlib::PhysDriveObj* node = m_nodeRef;
    // Access level.
    readLockLevel();

    // The fields the panel follows.
    if (auto* f = bindField(m_trackGainsFld, kTuneCfg, "Posn Gain Track"))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::m_trackGainsFld_UpdateView);
    if (auto* f = bindField(m_disableNonLinearFld, kTuneCfg, "Disable Non-Linear Gains"))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::m_disableNonLinearFld_UpdateView);
    // A failure inside a field's event stays in the panel (it never unwinds through the event).
    const auto warn = [this] { netlib::skipFailure([this] { UpdateWarnTriangle(); }); };
    if (auto* f = bindField(m_fldLimitMode, kAppCfg, "Limit Switch Mode"))
        connect(f, &netlib::FieldObj::UpdateView, this, warn);
    if (auto* f = bindField(m_fldWasHomed, kStatus, "Homing was..."))
        connect(f, &netlib::FieldObj::UpdateView, this, warn);
    // Homing decides whether a move may start, so this field re-runs the Move/Stop rule; the limit
    // mode and the past homing above only concern the triangle.
    if (auto* f = bindField(m_fldIsHoming, kStatus, "Homing"))
        connect(f, &netlib::FieldObj::UpdateView, this,
                [this] { netlib::skipFailure([this] { UpdateMoveStopEnable(); }); });
    if (auto* f = bindField(m_quellorFld, kTuneCfg, "Quellor Mode"))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::syncQuellor);

    // Settling list: the offered values of the field.
    netlib::skipFailure([&] {
        // Each entry carries its number as item data, and syncQuellor looks for that number, not
        // for the row. Choices that are not offered can therefore be left out without shifting the
        // selection.
        quellorCombo->clear();
        if (m_quellorFld)
            for (netlib::ValNumObj* item : m_quellorFld->ValueChoices())
                if (item->Offered()) quellorCombo->addItem(item->ItemName(), item->ItemNumber());
        syncQuellor();
    });

    // The generator, its type list and the first view.
    netlib::skipFailure([&] { m_stim->bindGenerator(node); });
    // Has to follow bindGenerator, which notes whether the generator's type is among the node's;
    // the fallback rests on that note.
    m_stim->selectFallbackType();
    m_stim->RequestStimView();
    if (netlib::StimGenObj* gen = m_stim->stimGen()) netlib::skipFailure([&] { gen->Resync(); });

    // Gain editors.
    for (controls::ParamEditor* e : ParamItems) {
        netlib::skipFailure([&] {
            const int p = e->Parameter();
            // Null is handed over on purpose for a gain this node lacks, so the editor does not
            // keep the value object of an earlier node.
            e->setValueObjRef(p != 0 && node->ParamExists(p) ? node->Param(p) : nullptr);
        });
    }
    // Field editor.
    netlib::skipFailure([&] {
        const int p = FieldItems0->Parameter();
        netlib::ValueObj* v = nullptr;
        if (p != 0 && node->ParamExists(p)) v = node->Param(p);
        FieldItems0->setValueRef(v);
    });

    // Check boxes show the fields (set by the panel: nothing is written).
    if (m_trackGainsFld)
        netlib::skipFailure([&] { trackGainsCheckbox->setChecked(m_trackGainsFld->FieldVal() != 0); });
    if (m_disableNonLinearFld)
        netlib::skipFailure([&] { disableNonLinearChk->setChecked(m_disableNonLinearFld->FieldVal() != 0); });

    // The warning triangle and the enabled state.
    netlib::skipFailure([&] { UpdateWarnTriangle(); });
    // Comes last because it reads what was set above: the track box for Kp0 and Ki0, and the bound
    // generator for the stimulus editors.
    EnableControls(m_enabledState);
}

void DalQrmTuneModeCtl::UpdateWarnTriangle() {
    if (!m_fldLimitMode || !m_fldWasHomed) {
        m_stim->warnTriangle->hide();
        return;
    }
    // Two conditions must hold: the bit of value 4 is set in the limit mode and the past-homing
    // field is 0. Mode 6 (4 + 2) with 0 shows the triangle; mode 3, or a field that is not 0,
    // hides it.
    m_stim->warnTriangle->setVisible((m_fldLimitMode->FieldVal() & 4) != 0 && m_fldWasHomed->FieldVal() == 0);
}

// ===========================================================================
// Settling mode, tuning options and tuning sets
// ===========================================================================

void DalQrmTuneModeCtl::SyncQuellorCombo(QComboBox* combo, qint64 fieldValue) {
    // Cleared first, so a value with no match and no entry of data 0 ends with nothing selected.
    // With item data 0, 2, 5 the value 2 selects row 1, and the value 7 falls back to row 0.
    combo->setCurrentIndex(-1);
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toLongLong() == fieldValue) {
            combo->setCurrentIndex(i);
            return;
        }
    // No match: the last entry of item data 0, or no selection.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toLongLong() == 0) combo->setCurrentIndex(i);
}

// Shared by the binding, the field's event and a refused edit, each of which has to end with the
// list showing the field's value. Without a field the list shows no selection.
void DalQrmTuneModeCtl::syncQuellor() {
    const bool saved = m_updating;
    m_updating = true;
    netlib::skipFailure([&] {
        if (m_quellorFld)
            SyncQuellorCombo(quellorCombo, m_quellorFld->FieldVal());
        else
            quellorCombo->setCurrentIndex(-1);
    });
    m_updating = saved;
}

void DalQrmTuneModeCtl::quellorCombo_Click() {
    // The guard keeps a change that happens while the panel is refreshing itself from being
    // written back to the node.
    if (m_updating || !m_nodeRef || !m_quellorFld) return;
    const int index = quellorCombo->currentIndex();
    // An empty selection has no item data, so there is no number to write.
    if (index < 0) return;
    // The user's edit: refused while a procedure holds the mode; the list shows the motor's again.
    netlib::skipFailure([&] {
        controls::UserWrite::attempt(
            quellorCombo,
            [&](const netlib::UserEdit& user) {
                m_quellorFld->setFieldVal(quellorCombo->itemData(index).toLongLong(), user);
            },
            [this] { syncQuellor(); });
    });
}

// Parameters 295 and 297 are Kp0 and Ki0 in gains(). The tab stop follows the enabled state, so
// both have to change together, as in EnableControls.
void DalQrmTuneModeCtl::setKp0Ki0Enabled(bool on) {
    for (controls::ParamEditor* e : ParamItems)
        if (e->Parameter() == 295 || e->Parameter() == 297) {
            setCtlEnabled(e, on);
            setTabStop(e, on);
        }
}

void DalQrmTuneModeCtl::trackGainsCheckbox_Click() {
    if (m_trackGainsFld && !m_updating)
        netlib::skipFailure([&] {
            controls::UserWrite::attempt(
                trackGainsCheckbox,
                [&](const netlib::UserEdit& user) {
                    m_trackGainsFld->setFieldVal(trackGainsCheckbox->isChecked() ? 1 : 0, user);
                },
                [this] { m_trackGainsFld_UpdateView(); });
        });
    // The box is read again after the attempt, because a refused edit puts it back to the field's
    // value. Kp0 and Ki0 so follow the state the box ended in: checked locks them, unchecked frees
    // them if the panel is enabled.
    setKp0Ki0Enabled(!trackGainsCheckbox->isChecked() && m_enabledState);
}

void DalQrmTuneModeCtl::m_trackGainsFld_UpdateView() {
    if (!m_trackGainsFld) return;
    netlib::skipFailure([&] { trackGainsCheckbox->setChecked(m_trackGainsFld->FieldVal() != 0); });
    // Kp0 and Ki0 depend on the box just set, so a change that comes from the node has to run the
    // enabling rules too.
    EnableControls(m_enabledState);
}

void DalQrmTuneModeCtl::disableNonLinearChk_Click() {
    // Unlike the track box, no other control depends on this one, so nothing is enabled or
    // disabled after the write.
    if (!m_disableNonLinearFld || m_updating) return;
    netlib::skipFailure([&] {
        controls::UserWrite::attempt(
            disableNonLinearChk,
            [&](const netlib::UserEdit& user) {
                m_disableNonLinearFld->setFieldVal(disableNonLinearChk->isChecked() ? 1 : 0, user);
            },
            [this] { m_disableNonLinearFld_UpdateView(); });
    });
}

void DalQrmTuneModeCtl::m_disableNonLinearFld_UpdateView() {
    if (!m_disableNonLinearFld) return;
    // Serves the field's event and a refused edit alike: in both cases the field's value
    // overwrites what the box shows.
    netlib::skipFailure([&] { disableNonLinearChk->setChecked(m_disableNonLinearFld->FieldVal() != 0); });
}

void DalQrmTuneModeCtl::cmdStore_Click(int index) {
    // A node that went offline has no gains to keep: nothing happens.
    if (!m_nodeRef || !m_nodeRef->IsOnline()) return;
    try {
        m_nodeRef->StoreGains(index);
    } catch (const netlib::OutsideError&) {
        // A store that fails leaves the buttons as they were, so it cannot make Recall usable.
        return;
    }
    // The first store into a set is what makes its Recall button usable, since the rule asks
    // GainSetStored again.
    netlib::skipFailure([&] { UpdateTuningSetButtons(); });
}

void DalQrmTuneModeCtl::cmdRecall_Click(int index) {
    if (!m_nodeRef || !m_nodeRef->IsOnline()) return;
    // A set never stored has nothing to bring back. The recall changes the gains the panel
    // shows: refused as a whole, before the motor is asked, while a procedure holds any of them
    // (the motor would otherwise change the held ones behind the procedure's back).
    netlib::skipFailure([&] {
        if (!m_nodeRef->GainSetStored(index)) return;
        for (const controls::ParamEditor* e : ParamItems) {
            const netlib::ValueObj* v = e->ValueObjRef();
            // An editor without a value object stands for a gain the node does not have, so it has
            // no say in the recall.
            if (!v) continue;
            // The recalled number is not at hand here, so the guard is asked about a value one
            // above the present one: a gain at 40 is tried as 41. The first refusal ends the
            // recall and is shown at the button that was pressed.
            if (const QString why = netlib::EditGuard::refusal(*v, v->raw() + 1); !why.isEmpty()) {
                controls::UserWrite::showRefusal(cmdRecall[index], why, netlib::EditGuard::recheck(*v, v->raw() + 1));
                return;
            }
        }
        // The recall is a command of the motor's: checked above, not by the write.
        controls::UserWrite::attempt(cmdRecall[index], [&](const netlib::UserEdit&) { m_nodeRef->RecallGains(index); }, {});
    });
}

void DalQrmTuneModeCtl::UpdateTuningSetButtons() {
    for (int i = 0; i < 2; ++i) {
        if (!m_nodeRef) {
            setCtlEnabled(cmdRecall[i], false);
            setCtlEnabled(cmdStore[i], false);
            continue;
        }
        // Recall needs a stored set as well as the enabled state. If only set 0 holds gains, an
        // enabled panel offers Rcl-0, Sto-0 and Sto-1.
        setCtlEnabled(cmdRecall[i], m_enabledState && m_nodeRef->GainSetStored(i));
        setCtlEnabled(cmdStore[i], m_enabledState);
    }
}

// Lasts until UpdateMoveStopEnable runs again, which decides these three buttons and the red box
// afresh.
void DalQrmTuneModeCtl::ForceDisableStimButtons() {
    setCtlEnabled(m_stim->moveCmd[0], false);
    setCtlEnabled(m_stim->moveCmd[1], false);
    setCtlEnabled(m_stim->stopCmd0, false);
    m_stim->stopBox->hide();
}

// ===========================================================================
// Enabling rules
// ===========================================================================

void DalQrmTuneModeCtl::EnableControls(bool newState) {
    // Remembered even without a node, because the tick, the binding and the track field's event
    // pass this value back in when they re-run the rules.
    m_enabledState = newState;
    if (!m_netRef || !m_nodeRef) {
        for (QWidget* w : m_controls)
            if (common::ControlUtils::IsInputControl(w)) setCtlEnabled(w, false);
        return;
    }
    StimGenView& g = *m_stim;
    netlib::StimGenObj* gen = g.stimGen();
    if (gen) {
        netlib::skipFailure([&] {
            // Types 0 to 3 and 5 to 11 can be used, type 4 and numbers outside cannot. Without a
            // generator, or when its type cannot be read, the flag keeps its last value; stimRule
            // and UpdateMoveStopEnable therefore test the generator themselves.
            const int t = gen->StimType();
            m_stimAllowed = newState && ((t >= 0 && t <= 3) || (t >= 5 && t <= 11)) && m_fullAccess;
        });
    }
    // The stimulus editors: type and run state are read afresh for each.
    const auto stimRule = [&](QWidget* w) -> bool {
        // An editor ends up off, usable while the generator is idle, or usable during a run as
        // well. Type 6 lets the limits, period and amplitude change only when idle; type 1 has no
        // limits but keeps period and amplitude usable during a run; type 4 has all four off.
        // Types 5 and 9 have no period.
        if (!gen) return false;
        const int t = gen->StimType();
        const bool idleAllowed = g.runMode() == 0 && m_stimAllowed;
        if (w == g.stimAccLimitTxt || w == g.stimVelLimitTxt)
            return isType(t, {5, 6, 7, 9, 10, 11}) ? idleAllowed : false;
        if (w == g.stimPeriodTxt) {
            if (isType(t, {4, 5, 9})) return false;
            return isType(t, {6, 7, 10, 11}) ? idleAllowed : m_stimAllowed;
        }
        if (t == 4) return false; // the amplitude
        return isType(t, {5, 6, 7, 9, 10, 11}) ? idleAllowed : m_stimAllowed;
    };

    for (QWidget* w : m_controls) {
        netlib::skipFailure([&] {
            if (common::ControlUtils::IsInputControl(w)) {
                // Leaves just this control's lambda. Move and Stop depend on drive and homing too,
                // so they are left to UpdateMoveStopEnable after the loop.
                if (w == g.moveCmd[0] || w == g.moveCmd[1] || w == g.stopCmd0) return;
                // The stimulus editors are ParamEditors as well, so they have to be picked out
                // before the general ParamEditor branch, which would ignore the generator's type
                // and run state.
                if (w == g.stimTypeCombo) {
                    g.UpdateStimTypeEnable();
                } else if (w == g.stimAccLimitTxt || w == g.stimVelLimitTxt || w == g.stimPeriodTxt ||
                           w == g.stimAmplitudeTxt) {
                    setCtlEnabled(w, stimRule(w));
                } else if (auto* e = qobject_cast<controls::ParamEditor*>(w)) {
                    // The same rule as setKp0Ki0Enabled: with the track box checked, Kp0 and Ki0
                    // are locked while the other gains stay usable.
                    const bool tracked = e->Parameter() == 295 || e->Parameter() == 297;
                    const bool on = tracked ? newState && !trackGainsCheckbox->isChecked() : newState;
                    setCtlEnabled(e, on);
                    setTabStop(e, on);
                } else if (w == cmdRecall[0] || w == cmdRecall[1]) {
                    // A set never stored cannot be recalled.
                    const int i = w == cmdRecall[0] ? 0 : 1;
                    setCtlEnabled(w, newState && m_someAccess && m_nodeRef->GainSetStored(i));
                } else {
                    setCtlEnabled(w, newState && m_someAccess);
                }
            } else if (!common::ControlUtils::IsNonVisualControl(w)) {
                // The Quellor label needs the same access as the list beside it, so the two grey
                // out together.
                setCtlEnabled(w, w == quellorLbl ? newState && m_someAccess : newState);
            }
        });
    }
    // Runs after the loop because it relies on the m_stimAllowed and m_enabledState set above.
    netlib::skipFailure([&] { UpdateMoveStopEnable(); });
}

void DalQrmTuneModeCtl::UpdateMoveStopEnable() {
    StimGenView& g = *m_stim;
    netlib::StimGenObj* gen = g.stimGen();
    // runMode() returns 0 without a generator, which alone would read as idle; testing gen as well
    // keeps Move off in that case.
    const bool idle = gen && g.runMode() == 0;
    const bool genTerm = idle && m_fullAccess && m_stimAllowed;
    bool drive = false;
    // The drive counts as ready when its enable is requested and no motion block applies. Without
    // a node it stays False, which switches off Move and Stop alike.
    if (m_nodeRef) drive = m_nodeRef->EnableReq() && !IsMotionBlocked(m_nodeRef, AlertRegisterOf(m_nodeRef));
    // A homing field the node does not give blocks Move and Stop.
    const bool homing = m_fldIsHoming ? m_fldIsHoming->FieldVal() != 0 : true;
    for (QPushButton* b : g.moveCmd)
        setCtlEnabled(b, !homing && drive && genTerm);
    if (!gen) {
        setCtlEnabled(g.stopCmd0, false);
        g.stopBox->hide();
        return;
    }
    const int t = gen->StimType();
    // Stop is offered during a run, and for types 5 and 9 also when idle. At RunMode 0 type 6 has
    // Stop off, while type 5 has it on but without the red box, which those two types do not get.
    // Full access is not tested here because m_stimAllowed already includes it.
    const bool stop = (t == 5 || t == 9 || !idle) && !homing && m_stimAllowed && m_enabledState && drive;
    setCtlEnabled(g.stopCmd0, stop);
    g.stopBox->setVisible(stop && t != 5 && t != 9);
}

} // namespace panels

