#include "panels/tunemode/DalQrmTuneModeCtl.h"

#include "common/ControlTypes.h"
#include "common/ControlUtils.h"
#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "uitools/HotKeyObj.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace panels {

#ifndef DALQRMTUNEMODE_VERSION_MAJOR
#define DALQRMTUNEMODE_VERSION_MAJOR 1
#define DALQRMTUNEMODE_VERSION_MINOR 0
#define DALQRMTUNEMODE_VERSION_PATCH 0
#endif

namespace {

constexpr int kTuneCfg = 168;
constexpr int kAppCfg = 171;
constexpr int kStatus = 181;
constexpr int kAlertReg = 175;

// Library-wide state: the list item whose SharedFlag follows the attach, and the
// regName/regSect of the last attach. The panel itself reads none of it.
netlib::ValNumObj& sharedItem() {
    static auto* item = new netlib::ValNumObj();
    return *item;
}
QString& lastRegName() {
    static QString s;
    return s;
}
QString& lastRegSect() {
    static QString s;
    return s;
}

template <class F> void attempt(F&& f) {
    try {
        f();
    } catch (const netlib::OutsideError&) {
    }
}

QRect twips(int left, int top, int width, int height) {
    return QRect(Twips::toPixelsX(left), Twips::toPixelsY(top), Twips::toPixelsX(width), Twips::toPixelsY(height));
}

// The red rectangle around Stop: a shape, which the enabling rules never touch.
class ShapeBox : public QFrame {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "Shape")
public:
    explicit ShapeBox(QWidget* parent) : QFrame(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setStyleSheet(QStringLiteral("border: 2px solid rgb(255, 0, 0); background: transparent;"));
    }
};

QPixmap warningPicture(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(size / 2.0, 1);
    tri.lineTo(size - 1, size - 1);
    tri.lineTo(1, size - 1);
    tri.closeSubpath();
    p.fillPath(tri, QColor(255, 204, 0));
    p.setPen(QPen(Qt::black, 1));
    p.drawPath(tri);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(size * 2 / 3);
    p.setFont(f);
    p.drawText(QRect(0, size / 5, size, size * 4 / 5), Qt::AlignCenter, QStringLiteral("!"));
    return pm;
}

bool isType(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

} // namespace

const QList<DalQrmTuneModeCtl::Gain>& DalQrmTuneModeCtl::gains() {
    static const QList<Gain> table = {
        {1, 1, "Kv", "Kv"},     {2, 296, "Kp-out", ""}, {3, 298, "Ki-out", ""},      {4, 295, "Kp0", ""},
        {5, 297, "Ki0", ""},    {10, 10, "Knv", ""},    {11, 4, "Kfv", "Kfv"},       {12, 5, "Kfa", "Kfa"},
        {13, 6, "Kfj", "Kfj"},  {14, 49, "TrqBias", "Trq Bias"}, {15, 7, "Kip", ""}, {16, 8, "Kii", ""},
        {17, 354, "Kr", "Kr"},
    };
    return table;
}

DalQrmTuneModeCtl::DalQrmTuneModeCtl(QWidget* parent) : QWidget(parent) {
    setObjectName(typeName());
    buildControls();
    MoveGeneratorView::Options options;
    options.skippedTypes = {4};
    options.reselectTypeOnView = false;
    options.listFollowsType = false;
    options.moveStopOnStopped = true;
    m_stim = new MoveGeneratorView(*this,
                                   {stimGenFrame, stimTypeCombo, stimAmplitudeTxt, stimVelLimitTxt, stimAccLimitTxt,
                                    stimPeriodTxt, moveCmd[0], moveCmd[1], stimIndicator, stopCmd0, stopBox},
                                   options, this);
    common::ControlUtils::LocalizeForm(this);
    warnTriangle->setToolTip(LoadResString(17012));
}

DalQrmTuneModeCtl::~DalQrmTuneModeCtl() {
    if (m_attached) sharedItem().setSharedFlag(false);
}

void DalQrmTuneModeCtl::buildControls() {
    auto add = [this](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        m_controls << w;
        return w;
    };
    auto editor = [&](QWidget* parent, const char* name, const QRect& r) {
        auto* e = new controls::ParamEditor(parent);
        add(e, name);
        e->setGeometry(r);
        return e;
    };

    EnclosingFrame = new QGroupBox(QStringLiteral("Pulse Mode"), this);
    add(EnclosingFrame, "EnclosingFrame");
    EnclosingFrame->setGeometry(twips(0, 0, 10815, 3255));

    // Stimulus group, on the left.
    stimGenFrame = new QGroupBox(QStringLiteral("Tuning Stimulus"), EnclosingFrame);
    add(stimGenFrame, "stimGenFrame");
    stimGenFrame->setGeometry(twips(90, 180, 3255, 2985));

    stimTypeCombo = new QComboBox(stimGenFrame);
    add(stimTypeCombo, "stimTypeCombo");
    stimTypeCombo->setGeometry(twips(120, 240, 2295, 345));

    stimAmplitudeTxt = editor(stimGenFrame, "stimAmplitudeTxt", twips(120, 675, 2955, 315));
    stimAmplitudeTxt->setParamKey(QStringLiteral("StimAmpl"));
    stimAmplitudeTxt->setUseLimits(true);
    stimVelLimitTxt = editor(stimGenFrame, "stimVelLimitTxt", twips(120, 1095, 2955, 315));
    stimAccLimitTxt = editor(stimGenFrame, "stimAccLimitTxt", twips(120, 1500, 2955, 315));
    stimPeriodTxt = editor(stimGenFrame, "stimPeriodTxt", twips(120, 1920, 2955, 315));
    for (controls::ParamEditor* e : {stimAmplitudeTxt, stimVelLimitTxt, stimAccLimitTxt, stimPeriodTxt}) {
        e->setEditorWidth(Twips::toPixelsX(900));
        if (e != stimAmplitudeTxt) {
            e->setParamKey(QStringLiteral("StimPer"));
            e->setEnabled(false);
        }
    }

    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSizeF(12.75);
    courier.setBold(true);
    const char* moveNames[2] = {"moveCmd_0", "moveCmd_1"};
    const QString moveCaptions[2] = {QStringLiteral("\u2013"), QStringLiteral("+")};
    const int moveLefts[2] = {120, 1290};
    for (int i = 0; i < 2; ++i) {
        moveCmd[i] = new QPushButton(moveCaptions[i], stimGenFrame);
        add(moveCmd[i], moveNames[i]);
        moveCmd[i]->setFont(courier);
        moveCmd[i]->setGeometry(twips(moveLefts[i], 2430, 750, 300));
    }
    stimIndicator = new controls::LEDcontrol(stimGenFrame);
    add(stimIndicator, "stimIndicator");
    stimIndicator->setOffColor(QColor(64, 0, 0));
    stimIndicator->setGeometry(twips(915, 2430, 270, 315));
    stopBox = new ShapeBox(stimGenFrame);
    add(stopBox, "stopBox");
    stopBox->setGeometry(twips(2220, 2400, 840, 375));
    stopBox->hide();
    stopCmd0 = new QPushButton(QStringLiteral("Stop"), stimGenFrame);
    add(stopCmd0, "stopCmd_0");
    stopCmd0->setGeometry(twips(2265, 2430, 750, 300));

    warnTriangle = new QLabel(stimGenFrame);
    add(warnTriangle, "warnTriangle");
    warnTriangle->setGeometry(twips(2790, 180, 300, 300));
    warnTriangle->setPixmap(warningPicture(warnTriangle->height()));
    warnTriangle->setToolTip(QStringLiteral(":17012:SWLims ignored until homed"));
    warnTriangle->hide();

    // Gains group, on the right: three columns of five rows.
    FrameGains = new QGroupBox(QStringLiteral("Gains"), EnclosingFrame);
    add(FrameGains, "FrameGains");
    FrameGains->setGeometry(twips(3420, 180, 7305, 2985));
    const int colLeft[3] = {120, 2520, 4920};
    const int rowTop[5] = {240, 600, 960, 1320, 1680};
    const auto place = [&](int col, int row, int width) {
        return twips(colLeft[col - 1], rowTop[row - 1], width, 315);
    };
    for (const Gain& g : gains()) {
        const int col = g.index <= 5 ? 1 : g.index <= 14 ? 2 : 3;
        const int row = g.index <= 5 ? g.index : g.index <= 14 ? g.index - 9 : g.index - 14;
        const QByteArray name = "ParamItems_" + QByteArray::number(g.index);
        auto* e = editor(FrameGains, name.constData(), place(col, row, 2310));
        e->setParameter(g.parameter);
        e->setParamKey(QString::fromLatin1(g.key));
        e->setIndex(g.index);
        e->setUserDescription(QString::fromLatin1(g.caption));
        e->setEditorWidth(Twips::toPixelsX(g.index >= 15 ? 1000 : 1060));
        ParamItems << e;
    }

    quellorCombo = new QComboBox(FrameGains);
    add(quellorCombo, "quellorCombo");
    quellorCombo->setGeometry(place(3, 4, 1455));
    quellorLbl = new QLabel(QStringLiteral("Quellor"), FrameGains);
    add(quellorLbl, "quellorLbl");
    quellorLbl->setGeometry(twips(colLeft[2] + 1530, rowTop[3] + 30, 800, 285));

    FieldItems0 = new controls::DalFieldEditor(FrameGains);
    add(FieldItems0, "FieldItems_0");
    FieldItems0->setParameter(kTuneCfg);
    FieldItems0->setFieldKey(QStringLiteral("Vel. Est. (Mtr)"));
    FieldItems0->setGeometry(place(3, 5, 2340));

    trackGainsCheckbox = new QCheckBox(QStringLiteral("Posn Gain Track"), FrameGains);
    add(trackGainsCheckbox, "trackGainsCheckbox");
    trackGainsCheckbox->setGeometry(twips(120, 2130, 2700, 285));
    disableNonLinearChk = new QCheckBox(QStringLiteral("Disable Non-Linear Gains"), FrameGains);
    add(disableNonLinearChk, "disableNonLinearChk");
    disableNonLinearChk->setGeometry(twips(120, 2460, 2700, 285));

    TuningSetsFrame = new QGroupBox(QStringLiteral("Tuning Sets"), FrameGains);
    add(TuningSetsFrame, "TuningSetsFrame");
    TuningSetsFrame->setGeometry(twips(3000, 2040, 4185, 825));
    const char* storeNames[2] = {"cmdStore_0", "cmdStore_1"};
    const char* recallNames[2] = {"cmdRecall_0", "cmdRecall_1"};
    for (int i = 0; i < 2; ++i) {
        cmdStore[i] = new QPushButton(QStringLiteral("Sto-%1").arg(i), TuningSetsFrame);
        add(cmdStore[i], storeNames[i]);
        cmdStore[i]->setGeometry(twips(120 + i * 2040, 330, 900, 375));
        cmdRecall[i] = new QPushButton(QStringLiteral("Rcl-%1").arg(i), TuningSetsFrame);
        add(cmdRecall[i], recallNames[i]);
        cmdRecall[i]->setGeometry(twips(1080 + i * 2040, 330, 900, 375));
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
    QRect r = EnclosingFrame->geometry();
    if (width() > Twips::toPixelsX(200)) r.setWidth(width());
    if (height() > Twips::toPixelsY(200)) r.setHeight(height());
    EnclosingFrame->setGeometry(r);
}

QString DalQrmTuneModeCtl::VersionStr() const {
    return common::ControlUtils::ControlVersionStr({DALQRMTUNEMODE_VERSION_MAJOR, DALQRMTUNEMODE_VERSION_MINOR,
                                                    DALQRMTUNEMODE_VERSION_PATCH, QStringLiteral("DalQrmTuneMode"),
                                                    reinterpret_cast<const void*>(&lastRegName)});
}

netlib::PhysDriveObj* DalQrmTuneModeCtl::attachedNode() const {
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
        m_netRef = theNet;
        if (m_zuqAppEvts) disconnect(m_zuqAppEvts, nullptr, this, nullptr);
        m_zuqAppEvts = theNet ? theNet->AppEvents() : nullptr;
        if (m_zuqAppEvts) {
            connect(m_zuqAppEvts, &netlib::AppEvents::BackgroundTick, this,
                    &DalQrmTuneModeCtl::m_zuqAppEvts_BackgroundTick);
            connect(m_zuqAppEvts, &netlib::AppEvents::LockChanged, this,
                    &DalQrmTuneModeCtl::m_zuqAppEvts_LockChanged);
        }
        m_drvEvts = theNet ? theNet->DrvEvents() : nullptr;
        m_netSupervisor = theNet ? theNet->NetSupervisor() : nullptr;
        m_nodeRef = theNode;
        sharedItem().setSharedFlag(true);
        lastRegName() = regName;
        lastRegSect() = regSect + QStringLiteral("/") + typeName();
        RegisterHotKeys();
        if (theNode) {
            m_bindPending = true;
            m_attached = true;
        }
    } catch (const netlib::OutsideError&) {
    }
}

void DalQrmTuneModeCtl::ReleaseControl() {
    UnbindNode();
}

void DalQrmTuneModeCtl::RegisterHotKeys() {
    if (!m_netRef) return;
    for (uitools::HotKeyObj* hk : m_hotKeys)
        m_netRef->RegisterHotKey(hk);
}

void DalQrmTuneModeCtl::UnbindNode() {
    m_nodeRef = nullptr;
    m_drvEvts = nullptr;
    m_netSupervisor = nullptr;
    m_netRef = nullptr;
    m_hotKeys.clear();
    for (QPointer<netlib::FieldObj>* f :
         {&m_trackGainsFld, &m_disableNonLinearFld, &m_fldLimitMode, &m_fldWasHomed, &m_fldIsHoming}) {
        if (*f) disconnect(*f, nullptr, this, nullptr);
        *f = nullptr;
    }
    // Every editor lets go of the node: gains, stimulus and the field editor.
    for (QWidget* w : m_controls) {
        const QString type = common::ControlTypes::TypeName(w);
        attempt([&] {
            if (type == QLatin1String("ParamEditor"))
                static_cast<controls::ParamEditor*>(w)->setValueObjRef(nullptr);
            else if (type == QLatin1String("DalFieldEditor"))
                static_cast<controls::DalFieldEditor*>(w)->setValueRef(nullptr);
        });
    }
    sharedItem().setSharedFlag(false);
    m_attached = false;
}

void DalQrmTuneModeCtl::m_zuqAppEvts_BackgroundTick() {
    if (!m_attached) return;
    const bool saved = m_updating;
    m_updating = true;
    try {
        if (m_bindPending) {
            BindNode();
            m_bindPending = false;
        }
        if (m_stim->viewPending()) {
            m_stim->UpdateStimView();
            m_stim->clearViewPending();
        }
        if (m_enablePending) {
            EnableControls(m_enabledState);
            m_enablePending = false;
        }
    } catch (const netlib::OutsideError&) {
    }
    m_updating = saved;
}

void DalQrmTuneModeCtl::readLockLevel() {
    attempt([&] { m_fullAccess = m_nodeRef->NodeLockLevel()->Level() >= 2; });
    attempt([&] { m_someAccess = m_nodeRef->NodeLockLevel()->Level() >= 1; });
}

void DalQrmTuneModeCtl::m_zuqAppEvts_LockChanged(int) {
    if (!m_nodeRef) return;
    readLockLevel();
    m_enablePending = true;
}

netlib::FieldObj* DalQrmTuneModeCtl::bindField(QPointer<netlib::FieldObj>& member, int parameter, const char* name) {
    if (member) disconnect(member, nullptr, this, nullptr);
    member = nullptr;
    // A field the new node cannot give is never kept from the previous node.
    attempt([&] {
        if (m_nodeRef->ParamExists(parameter))
            member = m_nodeRef->Param(parameter)->Field(QString::fromLatin1(name));
    });
    return member.data();
}

void DalQrmTuneModeCtl::BindNode() {
    if (!m_nodeRef) {
        EnableControls(m_enabledState);
        return;
    }
    netlib::PhysDriveObj* node = m_nodeRef;
    // 1. Access level.
    readLockLevel();

    // 2. The fields the panel follows.
    if (auto* f = bindField(m_trackGainsFld, kTuneCfg, "Posn Gain Track"))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::m_trackGainsFld_UpdateView);
    if (auto* f = bindField(m_disableNonLinearFld, kTuneCfg, "Disable Non-Linear Gains"))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::m_disableNonLinearFld_UpdateView);
    if (auto* f = bindField(m_fldLimitMode, kAppCfg, "Limit Switch Mode"))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::UpdateWarnTriangle);
    if (auto* f = bindField(m_fldWasHomed, kStatus, "Homing was..."))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::UpdateWarnTriangle);
    if (auto* f = bindField(m_fldIsHoming, kStatus, "Homing"))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::UpdateMoveStopEnable);
    if (auto* f = bindField(m_quellorFld, kTuneCfg, "Quellor Mode"))
        connect(f, &netlib::FieldObj::UpdateView, this, &DalQrmTuneModeCtl::syncQuellor);

    // 3. Settling list: the offered values of the field.
    attempt([&] {
        quellorCombo->clear();
        if (m_quellorFld)
            for (netlib::ValNumObj* item : m_quellorFld->ValueChoices())
                if (item->Offered()) quellorCombo->addItem(item->ItemName(), item->ItemNumber());
        syncQuellor();
    });

    // 4-7. The generator, its type list and the first view.
    netlib::StimGenObj* gen = nullptr;
    attempt([&] { gen = node->StimGen(); });
    m_stim->bindGenerator(gen);
    attempt([&] { m_stim->fillTypeList(node->StimTypeList()); });
    m_stim->RequestStimView();
    if (gen) attempt([&] { gen->Resync(); });

    // 8. Gain editors.
    for (controls::ParamEditor* e : ParamItems) {
        attempt([&] {
            const int p = e->Parameter();
            e->setValueObjRef(p != 0 && node->ParamExists(p) ? node->Param(p) : nullptr);
        });
    }
    // 9. Field editor.
    attempt([&] {
        const int p = FieldItems0->Parameter();
        netlib::ValueObj* v = nullptr;
        if (p != 0 && node->ParamExists(p)) v = node->Param(p);
        FieldItems0->setValueRef(v);
    });

    // 10. Check boxes show the fields (set by the panel: nothing is written).
    if (m_trackGainsFld) attempt([&] { trackGainsCheckbox->setChecked(m_trackGainsFld->FieldVal() != 0); });
    if (m_disableNonLinearFld)
        attempt([&] { disableNonLinearChk->setChecked(m_disableNonLinearFld->FieldVal() != 0); });

    // 11-12.
    attempt([&] { UpdateWarnTriangle(); });
    EnableControls(m_enabledState);
}

void DalQrmTuneModeCtl::UpdateWarnTriangle() {
    if (!m_fldLimitMode || !m_fldWasHomed) {
        warnTriangle->hide();
        return;
    }
    warnTriangle->setVisible((m_fldLimitMode->FieldVal() & 4) != 0 && m_fldWasHomed->FieldVal() == 0);
}

// ===========================================================================
// Settling mode, tuning options and tuning sets
// ===========================================================================

void DalQrmTuneModeCtl::SyncQuellorCombo(QComboBox* combo, qint64 fieldValue) {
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

void DalQrmTuneModeCtl::syncQuellor() {
    const bool saved = m_updating;
    m_updating = true;
    attempt([&] {
        if (m_quellorFld)
            SyncQuellorCombo(quellorCombo, m_quellorFld->FieldVal());
        else
            quellorCombo->setCurrentIndex(-1);
    });
    m_updating = saved;
}

void DalQrmTuneModeCtl::quellorCombo_Click() {
    if (m_updating || !m_nodeRef || !m_quellorFld) return;
    const int index = quellorCombo->currentIndex();
    if (index < 0) return;
    attempt([&] { m_quellorFld->setFieldVal(quellorCombo->itemData(index).toLongLong()); });
}

void DalQrmTuneModeCtl::setKp0Ki0Enabled(bool on) {
    for (controls::ParamEditor* e : ParamItems)
        if (e->Parameter() == 295 || e->Parameter() == 297) {
            e->setEnabled(on);
            e->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
        }
}

void DalQrmTuneModeCtl::trackGainsCheckbox_Click() {
    const bool checked = trackGainsCheckbox->isChecked();
    if (m_trackGainsFld && !m_updating) attempt([&] { m_trackGainsFld->setFieldVal(checked ? 1 : 0); });
    setKp0Ki0Enabled(!checked && m_enabledState);
}

void DalQrmTuneModeCtl::m_trackGainsFld_UpdateView() {
    if (!m_trackGainsFld) return;
    trackGainsCheckbox->setChecked(m_trackGainsFld->FieldVal() != 0);
    EnableControls(m_enabledState);
}

void DalQrmTuneModeCtl::disableNonLinearChk_Click() {
    if (!m_disableNonLinearFld || m_updating) return;
    attempt([&] { m_disableNonLinearFld->setFieldVal(disableNonLinearChk->isChecked() ? 1 : 0); });
}

void DalQrmTuneModeCtl::m_disableNonLinearFld_UpdateView() {
    if (!m_disableNonLinearFld) return;
    disableNonLinearChk->setChecked(m_disableNonLinearFld->FieldVal() != 0);
}

void DalQrmTuneModeCtl::cmdStore_Click(int index) {
    // A node that went offline has no gains to keep: nothing happens.
    if (!m_nodeRef || !m_nodeRef->IsOnline()) return;
    try {
        m_nodeRef->StoreGains(index);
    } catch (const netlib::OutsideError&) {
        return;
    }
    attempt([&] { UpdateTuningSetButtons(); });
}

void DalQrmTuneModeCtl::cmdRecall_Click(int index) {
    if (!m_nodeRef || !m_nodeRef->IsOnline()) return;
    // A set never stored has nothing to bring back.
    attempt([&] {
        if (m_nodeRef->GainSetStored(index)) m_nodeRef->RecallGains(index);
    });
}

void DalQrmTuneModeCtl::UpdateTuningSetButtons() {
    for (int i = 0; i < 2; ++i) {
        if (!m_nodeRef) {
            cmdRecall[i]->setEnabled(false);
            cmdStore[i]->setEnabled(false);
            continue;
        }
        cmdRecall[i]->setEnabled(m_enabledState && m_nodeRef->GainSetStored(i));
        cmdStore[i]->setEnabled(m_enabledState);
    }
}

void DalQrmTuneModeCtl::ForceDisableStimButtons() {
    moveCmd[0]->setEnabled(false);
    moveCmd[1]->setEnabled(false);
    stopCmd0->setEnabled(false);
    stopBox->hide();
}

// ===========================================================================
// Enabling rules
// ===========================================================================

void DalQrmTuneModeCtl::EnableControls(bool newState) {
    m_enabledState = newState;
    if (!m_netRef || !m_nodeRef) {
        for (QWidget* w : m_controls)
            if (common::ControlUtils::IsInputControl(w)) w->setEnabled(false);
        return;
    }
    netlib::StimGenObj* gen = m_stim->generator();
    if (gen) {
        attempt([&] {
            const int t = gen->StimType();
            m_stimAllowed = newState && ((t >= 0 && t <= 3) || (t >= 5 && t <= 11)) && m_fullAccess;
        });
    }
    const auto stimRule = [&](QWidget* w) -> bool {
        if (!gen) return false;
        const int t = gen->StimType();
        const bool idleAllowed = m_stim->generatorIdle() && m_stimAllowed;
        if (w == stimAccLimitTxt || w == stimVelLimitTxt)
            return isType(t, {5, 6, 7, 9, 10, 11}) ? idleAllowed : false;
        if (w == stimPeriodTxt) {
            if (isType(t, {4, 5, 9})) return false;
            return isType(t, {6, 7, 10, 11}) ? idleAllowed : m_stimAllowed;
        }
        // stimAmplitudeTxt
        if (t == 4) return false;
        return isType(t, {5, 6, 7, 9, 10, 11}) ? idleAllowed : m_stimAllowed;
    };

    for (QWidget* w : m_controls) {
        attempt([&] {
            if (common::ControlUtils::IsInputControl(w)) {
                if (w == moveCmd[0] || w == moveCmd[1] || w == stopCmd0) return;
                if (w == stimTypeCombo) {
                    m_stim->UpdateStimTypeEnable();
                    return;
                }
                if (w == stimAccLimitTxt || w == stimVelLimitTxt || w == stimPeriodTxt || w == stimAmplitudeTxt) {
                    w->setEnabled(stimRule(w));
                    return;
                }
                if (auto* e = qobject_cast<controls::ParamEditor*>(w)) {
                    const bool tracked = e->Parameter() == 295 || e->Parameter() == 297;
                    const bool on = tracked ? newState && !trackGainsCheckbox->isChecked() : newState;
                    e->setEnabled(on);
                    e->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
                    return;
                }
                if (w == cmdRecall[0] || w == cmdRecall[1]) {
                    // A set never stored cannot be recalled.
                    const int i = w == cmdRecall[0] ? 0 : 1;
                    w->setEnabled(newState && m_someAccess && m_nodeRef->GainSetStored(i));
                    return;
                }
                w->setEnabled(newState && m_someAccess);
            } else if (!common::ControlUtils::IsNonVisualControl(w)) {
                w->setEnabled(w == quellorLbl ? newState && m_someAccess : newState);
            }
        });
    }
    attempt([&] { UpdateMoveStopEnable(); });
}

void DalQrmTuneModeCtl::UpdateMoveStopEnable() {
    netlib::StimGenObj* gen = m_stim->generator();
    const bool genTerm = gen && m_stim->generatorIdle() && m_fullAccess && m_stimAllowed;
    bool drive = false;
    if (m_nodeRef) drive = m_nodeRef->EnableReq() && !IsMotionBlocked(m_nodeRef, m_nodeRef->ParamExists(kAlertReg));
    const bool homing = m_fldIsHoming ? m_fldIsHoming->FieldVal() != 0 : true;
    for (QPushButton* b : moveCmd)
        b->setEnabled(!homing && drive && genTerm);
    if (!gen) {
        stopCmd0->setEnabled(false);
        stopBox->hide();
        return;
    }
    const int t = gen->StimType();
    const bool stop =
        (t == 5 || t == 9 || !m_stim->generatorIdle()) && !homing && m_stimAllowed && m_enabledState && drive;
    stopCmd0->setEnabled(stop);
    stopBox->setVisible(stop && t != 5 && t != 9);
}

} // namespace panels

#include "DalQrmTuneModeCtl.moc"
