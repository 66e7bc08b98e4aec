/*
 * Shows either one message or a name with a description, and carries three sample editors for
 * parameter 171 that stay hidden until the host asks for them. AttachControl stores the network
 * object and the node, subscribes the tick and marks a binding as pending; the next TimerTick
 * hands the node's value objects to the editors. ReleaseControl drops node, subscriptions and
 * bindings again. setDisplayMsg and UpdateNameDesc each hide the other's labels, so the later call
 * decides what is seen. The attached flag gates both the tick and the destructor's release of the
 * library-wide state.
 */
#include "panels/template/DalOwzTemplateCtl.h"

#include "panels/shared/PanelLibrary.h"
#include "panels/template/TemplatePanelSupport.h"

#include "common/ControlUtils.h"
#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/FieldEditors.h"
#include "controls/ParamEditor.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/DebugOutput.h"
#include "platform/TickParts.h"
#include "uitools/HotKeyObj.h"

#include <QtGui/QFont>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <functional>
#include <limits>
#include <memory>

namespace panels {

#ifndef DALQRMTEMPLATE_VERSION_MAJOR
// The guard tests the major number alone, so a build that defines it has to define the minor and
// patch numbers too, or VersionStr does not compile.
#define DALQRMTEMPLATE_VERSION_MAJOR 1
#define DALQRMTEMPLATE_VERSION_MINOR 0
#define DALQRMTEMPLATE_VERSION_PATCH 0
#endif

namespace {

// Library-wide state shared by every instance: a list item whose SharedFlag
// follows the attach, and the regName/regSect of the last attach. The panel
// itself reads none of it.
PanelLibraryState& library() {
    // Created on first use and never deleted, so a panel destroyed late in the program's shutdown
    // can still reach it.
    static auto* state = new PanelLibraryState();
    return *state;
}

QFont arialFont(double points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

// The setters called at the end use the labels and editors without a null check, so every child
// has to exist before them. The frame's size in pixels becomes the panel's first size.
DalOwzTemplateCtl::DalOwzTemplateCtl(QWidget* parent) : QWidget(parent) {
    using panels::templatepanel::twipsRect;
    setObjectName(typeName());
    setFont(arialFont(9));

    EnclosingFrame = new QFrame(this);
    EnclosingFrame->setObjectName(QStringLiteral("EnclosingFrame"));
    EnclosingFrame->setFrameShape(QFrame::Box);
    EnclosingFrame->setGeometry(twipsRect(0, 0, 9285, 3105));

    // Created before its siblings: Qt stacks later children above earlier ones, which keeps the
    // picture behind the labels and editors.
    Image = new QLabel(EnclosingFrame);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(twipsRect(-15, 0, 9285, 3105));
    // Painted once for the label's pixel size, so the geometry has to be set before this line.
    Image->setPixmap(panels::templatepanel::panelPicture(Image->size()));

    // Sample editors: parameter 171 with its "Mode" and "Initial Homing" fields. The
    // parameter and the field editor share the top row, each wide enough for the node's
    // name of the parameter and the longest mode; the radio group sits below them, left
    // of the message, so that no editor covers another's caption.
    auto* param = new controls::ParamEditor(EnclosingFrame);
    param->setObjectName(QStringLiteral("ParamItems_0"));
    param->setParameter(171);
    param->setGeometry(twipsRect(240, 240, 3900, 315));
    param->setEditorWidth(common::Twips::toPixelsX(1100));
    ParamItems0 = param;

    auto* field = new controls::DalFieldEditor(EnclosingFrame);
    field->setObjectName(QStringLiteral("FieldItems_0"));
    field->setParameter(171);
    field->setFieldKey(QStringLiteral("Mode"));
    field->setGeometry(twipsRect(4260, 240, 4785, 315));
    FieldItems0 = field;

    auto* radios = new controls::FieldRadioGrpEditor(EnclosingFrame);
    radios->setObjectName(QStringLiteral("FieldRadioGrps_0"));
    radios->setParameter(171);
    radios->setFieldKey(QStringLiteral("Initial Homing"));
    radios->setCaption(QStringLiteral("Initial Homing"));
    radios->setFont(arialFont(8.25));
    radios->setGeometry(twipsRect(240, 660, 2655, 480));
    // The group starts disabled, and BindTemplateItems does not run EnableControls: on an attached
    // panel the Enabled property is what switches it with the frame's other children.
    radios->setEnabled(false);
    FieldRadioGrps0 = radios;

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
    // The message covers 4725 to 9030 by 765 to 2610 twips and overlaps the name and description
    // labels, which begin at 4830. The two views must therefore not be shown together.
    DisplayMsgLbl->setGeometry(twipsRect(4725, 765, 4305, 1845));
    setDisplayMsgAlignment(0);

    // Initialisation order: message, captions, samples hidden.
    setDisplayMsg(common::LoadResString(17039));
    common::ControlUtils::LocalizeForm(this);
    setTemplateItemsShow(false);
    resize(EnclosingFrame->size());
}

DalOwzTemplateCtl::~DalOwzTemplateCtl() {
    // Makes up for a missing ReleaseControl. That method clears the flag, so a panel released
    // earlier does not release the library state again here.
    if (m_attached) library().released();
}

void DalOwzTemplateCtl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Only the frame follows the control; 200 twips is the smallest size it takes.
    fitFrameToControl(EnclosingFrame, this, common::Twips::toPixelsX(200), common::Twips::toPixelsY(200));
}

void DalOwzTemplateCtl::setDisplayMsgAlignment(int alignment) {
    // The range is checked before anything changes, so a refused value leaves member and label as
    // they were: 32767 passes, 32768 throws.
    if (alignment < std::numeric_limits<std::int16_t>::min() ||
        alignment > std::numeric_limits<std::int16_t>::max())
        throw netlib::OutsideError(6, QStringLiteral("DalOwzTemplateCtl:DisplayMsgAlignment"),
                                   QStringLiteral("Overflow"));
    m_alignment = alignment;
    // Numbers other than 1 and 2 align left but are still stored as given: after setting 7 the
    // text is at the left and DisplayMsgAlignment returns 7.
    Qt::Alignment h = Qt::AlignLeft;
    if (alignment == 1)
        h = Qt::AlignRight;
    else if (alignment == 2)
        h = Qt::AlignHCenter;
    DisplayMsgLbl->setAlignment(h | Qt::AlignTop);
}

bool DalOwzTemplateCtl::TemplateItemsShow() const {
    // isHidden reads the editor's own flag, so the answer is right even while the panel or a
    // parent is off screen, where isVisible would be False. One editor can speak for the three
    // because the setter switches them together.
    return !ParamItems0->isHidden();
}

void DalOwzTemplateCtl::setTemplateItemsShow(bool show) {
    ParamItems0->setVisible(show);
    FieldItems0->setVisible(show);
    FieldRadioGrps0->setVisible(show);
}

void DalOwzTemplateCtl::setDisplayMsg(const QString& text) {
    // Stored apart from the label: DisplayMsg goes on returning the last message after
    // UpdateNameDesc has hidden it.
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
    return common::ControlUtils::ControlVersionStr({DALQRMTEMPLATE_VERSION_MAJOR, DALQRMTEMPLATE_VERSION_MINOR,
                                                    DALQRMTEMPLATE_VERSION_PATCH, QStringLiteral("DalQrmTemplate"),
                                                    reinterpret_cast<const void*>(&library)});
}

QObject* DalOwzTemplateCtl::ControlVersionList() const {
    return common::ControlUtils::NoControlVersionList(this);
}

void DalOwzTemplateCtl::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode,
                                      QWidget* theAppObj, const QString& regName, const QString& regSect) {
    Q_UNUSED(theAppObj);
    // A null network leaves an earlier attach as it is, node and subscriptions included; letting
    // go is left to ReleaseControl.
    if (!theNet) return;
    // A failing call ends the attach quietly; what was done stays done.
    try {
        m_netRef = theNet;
        PanelEventSources{m_zuqAppEvts, m_drvEvts, m_netSupervisor}.take(this, theNet);
        // The tick carries out the binding. With no application event source the attach still
        // completes, but the binding stays pending.
        if (m_zuqAppEvts)
            connect(m_zuqAppEvts, &netlib::AppEvents::TimerTick, this,
                    &DalOwzTemplateCtl::m_zuqAppEvts_TimerTick);
        m_nodeRef = theNode;
        library().attached(regName, regSect, typeName());
        RegisterHotKeys();
        // The editors are not touched here; the flag leaves that to the tick. A null node sets
        // neither flag, while the network and the subscriptions are kept.
        if (theNode) {
            m_bindPending = true;
            m_attached = true;
        }
    } catch (const netlib::OutsideError& e) {
        platform::DebugOutput::write(typeName() + QStringLiteral(".AttachControl err=") + e.description());
    }
}

void DalOwzTemplateCtl::ReleaseControl() {
    m_nodeRef = nullptr;
    PanelEventSources{m_zuqAppEvts, m_drvEvts, m_netSupervisor}.drop(this);
    m_netRef = nullptr;
    m_hotKeys.clear();
    library().released();
    // With the flag down the tick returns at once, so a binding still pending from the attach is
    // not carried out on a released panel.
    m_attached = false;
    // A sample left bound to the released node could still write its parameter
    // (the shown editors take typing): drop every binding with the node.
    ParamItems0->setValueObjRef(nullptr);
    FieldItems0->setValueRef(nullptr);
    FieldRadioGrps0->setValueRef(nullptr);
}

void DalOwzTemplateCtl::RegisterHotKeys() {
    // Reads m_netRef, so AttachControl has to store the network before it calls this.
    registerHotKeys(m_netRef, m_hotKeys);
}

void DalOwzTemplateCtl::m_zuqAppEvts_TimerTick() {
    platform::TickPart part("template panel");
    if (!m_attached) return;
    const bool saved = m_updating;
    m_updating = true;
    try {
        // The flag is cleared after BindTemplateItems has returned, so an error that leaves it
        // keeps the request alive.
        if (m_bindPending) {
            BindTemplateItems();
            m_bindPending = false;
        }
    } catch (const netlib::OutsideError&) {
        // Tried again on the next tick.
    }
    m_updating = saved;
}

// The two results that are not a fresh value mean different things to the caller: null empties the
// editor, current leaves its binding alone. An editor with number 0, or a number the node lacks,
// gets null. m_nodeRef is used unchecked, so the caller tests it first, as BindTemplateItems does.
netlib::ValueObj* DalOwzTemplateCtl::valueFor(int parameter, netlib::ValueObj* current) const {
    if (parameter == 0 || !m_nodeRef->ParamExists(parameter)) return nullptr;
    try {
        return m_nodeRef->Param(parameter);
    } catch (const netlib::OutsideError&) {
        // The node reports the parameter but cannot give it: keep the old binding.
        return current;
    }
}

// Which parameter is bound comes from the number each editor carries, 171 as set in the
// constructor. Each editor has its own skipFailure, so one that fails does not keep the others
// from being bound.
void DalOwzTemplateCtl::BindTemplateItems() {
    if (!m_nodeRef) return;
    const bool saved = m_updating;
    m_updating = true;
    netlib::skipFailure(
        [&] { ParamItems0->setValueObjRef(valueFor(ParamItems0->Parameter(), ParamItems0->ValueObjRef())); });
    netlib::skipFailure(
        [&] { FieldItems0->setValueRef(valueFor(FieldItems0->Parameter(), FieldItems0->ValueRef())); });
    netlib::skipFailure([&] {
        FieldRadioGrps0->setValueRef(valueFor(FieldRadioGrps0->Parameter(), FieldRadioGrps0->ValueRef()));
    });
    m_updating = saved;
}

QList<QWidget*> DalOwzTemplateCtl::controls() const {
    // The panel's own controls: the frame and what it holds, not the parts inside a control.
    QList<QWidget*> list{EnclosingFrame};
    for (QObject* o : EnclosingFrame->children())
        if (auto* w = qobject_cast<QWidget*>(o)) list << w;
    return list;
}

// The wish is stored even while nothing is bound, so Enabled returns what was asked although the
// input controls are off. Without a network or a node, only input controls are disabled and the
// labels keep their state.
void DalOwzTemplateCtl::EnableControls(bool newState) {
    m_enabledState = newState;
    const bool bound = m_netRef && m_nodeRef;
    for (QWidget* w : controls()) {
        // The try block sits inside the loop so that a control that fails is logged and the
        // remaining ones still get their state.
        try {
            if (!bound) {
                if (common::ControlUtils::IsInputControl(w)) w->setEnabled(false);
            } else if (!common::ControlUtils::IsNonVisualControl(w)) {
                // The list includes the frame itself, and Qt disables the children of a disabled
                // parent, so newState False greys the whole panel.
                w->setEnabled(newState);
            }
        } catch (const netlib::OutsideError& e) {
            platform::DebugOutput::write(typeName() + QStringLiteral(".EnableControls err=") + e.description());
        }
    }
}

QString DalOwzTemplateCtl::messageText() const {
    return DisplayMsgLbl->text();
}
bool DalOwzTemplateCtl::messageShown() const {
    // Reads the label's own flag, as TemplateItemsShow does, so the answer does not depend on the
    // panel being on screen.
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
    // An unbound editor keeps its place as null, so the position tells the editor: entry 1 is the
    // field editor whether it is bound or not.
    return {ParamItems0->ValueObjRef(), FieldItems0->ValueRef(), FieldRadioGrps0->ValueRef()};
}

} // namespace panels
