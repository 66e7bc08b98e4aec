#include "panels/template/DalOwzTemplateCtl.h"

#include "panels/template/TemplatePanelSupport.h"

#include "common/Twips.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "uitools/HotKeyObj.h"

#include <QtGui/QFont>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include <limits>
#include <memory>

namespace {

// Library-wide state shared by every instance: a list item whose SharedFlag
// follows the attach, and the regName/regSect of the last attach. The panel
// itself reads none of it.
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

QFont arialFont(double points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

DalOwzTemplateCtl::DalOwzTemplateCtl(QWidget* parent) : QWidget(parent) {
    using panels::templatepanel::twipsRect;
    setObjectName(typeName());
    setFont(arialFont(9));

    EnclosingFrame = new QFrame(this);
    EnclosingFrame->setObjectName(QStringLiteral("EnclosingFrame"));
    EnclosingFrame->setFrameShape(QFrame::Box);
    EnclosingFrame->setGeometry(twipsRect(0, 0, 9285, 3105));

    Image = new QLabel(EnclosingFrame);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(twipsRect(-15, 0, 9285, 3105));
    Image->setPixmap(panels::templatepanel::panelPicture(Image->size()));

    // Sample editors: parameter 171 with its "Mode" and "Initial Homing" fields.
    auto* param = new QLineEdit(QStringLiteral("N/A"), EnclosingFrame);
    param->setObjectName(QStringLiteral("ParamItems_0"));
    param->setReadOnly(true);
    param->setGeometry(twipsRect(240, 240, 2955, 315));
    m_paramItem = {param, 171, nullptr};

    auto* field = new QLineEdit(EnclosingFrame);
    field->setObjectName(QStringLiteral("FieldItems_0"));
    field->setReadOnly(true);
    field->setGeometry(twipsRect(3060, 240, 2835, 315));
    field->setProperty("FieldName", QStringLiteral("Mode"));
    m_fieldItem = {field, 171, nullptr};

    auto* radios = new QGroupBox(QStringLiteral("Initial Homing"), EnclosingFrame);
    radios->setObjectName(QStringLiteral("FieldRadioGrps_0"));
    radios->setFont(arialFont(8.25));
    radios->setGeometry(twipsRect(5460, 180, 2655, 480));
    radios->setProperty("FieldName", QStringLiteral("Initial Homing"));
    auto* row = new QHBoxLayout(radios);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(new QRadioButton(QStringLiteral("Off"), radios));
    row->addWidget(new QRadioButton(QStringLiteral("On"), radios));
    radios->setEnabled(false);
    m_fieldRadioGrp = {radios, 171, nullptr};

    NameInfoLbl = new QLabel(QStringLiteral("Name:"), EnclosingFrame);
    NameInfoLbl->setObjectName(QStringLiteral("NameInfoLbl"));
    NameInfoLbl->setFont(arialFont(11.25, true));
    NameInfoLbl->setGeometry(twipsRect(4800, 735, 1260, 285));

    NameInfo = new QLabel(QStringLiteral("NameInfo"), EnclosingFrame);
    NameInfo->setObjectName(QStringLiteral("NameInfo"));
    NameInfo->setWordWrap(true);
    NameInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NameInfo->setGeometry(twipsRect(4830, 1035, 3405, 495));

    DescInfoLbl = new QLabel(QStringLiteral("Description:"), EnclosingFrame);
    DescInfoLbl->setObjectName(QStringLiteral("DescInfoLbl"));
    DescInfoLbl->setFont(arialFont(11.25, true));
    DescInfoLbl->setGeometry(twipsRect(4800, 1650, 1650, 345));

    DescInfo = new QLabel(QStringLiteral("DescInfo"), EnclosingFrame);
    DescInfo->setObjectName(QStringLiteral("DescInfo"));
    DescInfo->setWordWrap(true);
    DescInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DescInfo->setGeometry(twipsRect(4830, 1935, 3405, 1050));

    DisplayMsgLbl = new QLabel(QStringLiteral("Searching For Motor...."), EnclosingFrame);
    DisplayMsgLbl->setObjectName(QStringLiteral("DisplayMsgLbl"));
    DisplayMsgLbl->setWordWrap(true);
    DisplayMsgLbl->setGeometry(twipsRect(4725, 765, 4305, 1845));
    setDisplayMsgAlignment(0);

    // Initialisation order: message, captions, samples hidden.
    setDisplayMsg(panels::templatepanel::tableText(17039));
    panels::templatepanel::localizeChildren(this);
    setTemplateItemsShow(false);
    resize(EnclosingFrame->size());
}

DalOwzTemplateCtl::~DalOwzTemplateCtl() {
    if (m_attached) sharedItem().setSharedFlag(false);
}

void DalOwzTemplateCtl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Only the frame follows the control; 200 twips is the smallest size it takes.
    QRect r = EnclosingFrame->geometry();
    if (width() > Twips::toPixelsX(200)) r.setWidth(width());
    if (height() > Twips::toPixelsY(200)) r.setHeight(height());
    EnclosingFrame->setGeometry(r);
}

void DalOwzTemplateCtl::setDisplayMsgAlignment(int alignment) {
    if (alignment < std::numeric_limits<std::int16_t>::min() ||
        alignment > std::numeric_limits<std::int16_t>::max())
        throw netlib::OutsideError(6, QStringLiteral("DalOwzTemplateCtl:DisplayMsgAlignment"),
                                   QStringLiteral("Overflow"));
    m_alignment = alignment;
    Qt::Alignment h = Qt::AlignLeft;
    if (alignment == 1)
        h = Qt::AlignRight;
    else if (alignment == 2)
        h = Qt::AlignHCenter;
    DisplayMsgLbl->setAlignment(h | Qt::AlignTop);
}

bool DalOwzTemplateCtl::TemplateItemsShow() const {
    return !m_paramItem.widget->isHidden();
}

void DalOwzTemplateCtl::setTemplateItemsShow(bool show) {
    m_paramItem.widget->setVisible(show);
    m_fieldItem.widget->setVisible(show);
    m_fieldRadioGrp.widget->setVisible(show);
}

void DalOwzTemplateCtl::setDisplayMsg(const QString& text) {
    m_displayMsg = text;
    DisplayMsgLbl->setText(text);
    DisplayMsgLbl->setVisible(true);
    NameInfoLbl->setVisible(false);
    NameInfo->setVisible(false);
    DescInfoLbl->setVisible(false);
    DescInfo->setVisible(false);
    DisplayMsgLbl->update();
    NameInfo->update();
    DescInfo->update();
}

void DalOwzTemplateCtl::UpdateNameDesc(const QString& name, const QString& desc) {
    DisplayMsgLbl->setVisible(false);
    NameInfoLbl->setVisible(true);
    NameInfo->setText(name);
    NameInfo->setVisible(true);
    DescInfoLbl->setVisible(true);
    DescInfo->setText(desc);
    DescInfo->setVisible(true);
    DisplayMsgLbl->update();
    NameInfo->update();
    DescInfo->update();
}

QString DalOwzTemplateCtl::VersionStr() const {
    return panels::templatepanel::ControlVersionStr();
}

void DalOwzTemplateCtl::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode,
                                      QWidget* theAppObj, const QString& regName, const QString& regSect) {
    Q_UNUSED(theAppObj);
    if (!theNet) return;
    // A failing call ends the attach quietly; what was done stays done.
    try {
        m_netRef = theNet;
        if (m_zuqAppEvts) disconnect(m_zuqAppEvts, nullptr, this, nullptr);
        m_zuqAppEvts = theNet->AppEvents();
        if (m_zuqAppEvts)
            connect(m_zuqAppEvts, &netlib::AppEvents::TimerTick, this,
                    &DalOwzTemplateCtl::m_zuqAppEvts_TimerTick);
        m_drvEvts = theNet->DrvEvents();
        m_netSupervisor = theNet->NetSupervisor();
        m_nodeRef = theNode;
        sharedItem().setSharedFlag(true);
        lastRegName() = regName;
        lastRegSect() = regSect;
        RegisterHotKeys();
        if (theNode) {
            m_bindPending = true;
            m_attached = true;
        }
    } catch (const netlib::OutsideError&) {
    }
}

void DalOwzTemplateCtl::ReleaseControl() {
    m_nodeRef = nullptr;
    m_drvEvts = nullptr;
    m_netSupervisor = nullptr;
    m_netRef = nullptr;
    m_hotKeys.clear();
    sharedItem().setSharedFlag(false);
    m_attached = false;
    // The application events stay subscribed; the tick finds m_attached False.
}

void DalOwzTemplateCtl::RegisterHotKeys() {
    if (!m_netRef) return;
    for (uitools::HotKeyObj* hk : m_hotKeys)
        m_netRef->RegisterHotKey(hk);
}

void DalOwzTemplateCtl::m_zuqAppEvts_TimerTick() {
    if (!m_attached) return;
    const bool saved = m_updating;
    m_updating = true;
    try {
        if (m_bindPending) {
            BindTemplateItems();
            m_bindPending = false;
        }
    } catch (const netlib::OutsideError&) {
        // Tried again on the next tick.
    }
    m_updating = saved;
}

void DalOwzTemplateCtl::bindEditor(SampleEditor& editor) {
    if (editor.parameter != 0 && m_nodeRef->ParamExists(editor.parameter)) {
        try {
            editor.value = m_nodeRef->Param(editor.parameter);
        } catch (const netlib::OutsideError&) {
            // The node reports the parameter but cannot give it: keep the old binding.
        }
    } else {
        editor.value = nullptr;
    }
}

void DalOwzTemplateCtl::BindTemplateItems() {
    if (!m_nodeRef) return;
    const bool saved = m_updating;
    m_updating = true;
    for (SampleEditor* e : {&m_paramItem, &m_fieldItem, &m_fieldRadioGrp}) {
        try {
            bindEditor(*e);
        } catch (const netlib::OutsideError&) {
        }
    }
    m_updating = saved;
}

bool DalOwzTemplateCtl::isInputWidget(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QGroupBox*>(w);
}

void DalOwzTemplateCtl::EnableControls(bool newState) {
    m_enabledState = newState;
    const bool bound = m_netRef && m_nodeRef;
    const auto children = findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!bound) {
            if (isInputWidget(w)) w->setEnabled(false);
        } else {
            w->setEnabled(newState);
        }
    }
}

QString DalOwzTemplateCtl::messageText() const {
    return DisplayMsgLbl->text();
}
bool DalOwzTemplateCtl::messageShown() const {
    return !DisplayMsgLbl->isHidden();
}
QString DalOwzTemplateCtl::nameText() const {
    return NameInfo->text();
}
QString DalOwzTemplateCtl::descText() const {
    return DescInfo->text();
}
bool DalOwzTemplateCtl::nameDescShown() const {
    return !NameInfo->isHidden() && !DescInfo->isHidden();
}
Qt::Alignment DalOwzTemplateCtl::messageAlignment() const {
    return DisplayMsgLbl->alignment();
}

QList<netlib::ValueObj*> DalOwzTemplateCtl::boundValues() const {
    return {m_paramItem.value.data(), m_fieldItem.value.data(), m_fieldRadioGrp.value.data()};
}
