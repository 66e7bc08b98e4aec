/*
 * Builds the window once from a designed layout, then rebinds it to whichever node is attached.
 * Binding fetches the node's registers and fields and connects their change signals; the read-out
 * handlers just set flags, and the next timer tick turns these into menu bar text. Exception-type
 * choices go the other way, from a click into the node's field, after which the window shows what
 * the node holds. Whether anything can be edited is worked out in one place from the enable
 * request, the window's active state and the access right, and kept in m_edit. Signal connections
 * must be cut before the references they serve are cleared.
 */
#include "halvane/status/frmHVMonitor.h"

#include "common/ControlTypes.h"
#include "common/Twips.h"
#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/UserWrite.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>
#include <stdexcept>

namespace halvane {

namespace {

// The fields of the alert register behind the four status LEDs, and of the
// exception-type register behind the three choices, by row.
const char* const kAlertFields[hvmonitor::kRows] = {"AC Power Lost", "AC Wiring Error",
                                                    "Bus Below Operating Voltage", "Bus Over-Voltage"};

struct EditorDesign {
    int number;
    const char* description; // empty: the column heading says what it is
    const char* unit;
    int widthTwips;
};
// The position here is also the index into ParamItems, and build chooses the parent group from it,
// so inserting or reordering entries moves editors between groups and changes their object names.
const EditorDesign kEditors[8] = {
    {456, ":23122:Minimum operating bus voltage", ":23126:VDC", 1000},
    {458, ":23123:Delay before AC Loss Exception", ":17724:msec", 1000},
    {463, ":23124:Delay before AC Wiring Error Exception", ":17724:msec", 1000},
    {433, "", ":23128:\u00b0C", 900},
    {461, "", ":23128:\u00b0C", 900},
    {425, "", ":23128:\u00b0C", 900},
    {426, "", ":23128:\u00b0C", 900},
    {464, ":23125:Bus Current Trip Point", ":23127:A", 1000},
};

// The object name is more than a debugging aid: applyLayout finds each widget by it, so a name
// that differs from the key in the layout leaves the label unplaced.
QLabel* label(const QString& name, const char* caption, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

} // namespace

frmHVMonitor::frmHVMonitor(QWidget* parent) : SetupDialog(QStringLiteral("frmHVMonitor"), parent) {
    construct([this] { build(); });
}

frmHVMonitor::~frmHVMonitor() {
    // The link goes first: closing the window on destruction reports a deactivation,
    // which must not reach this half-destroyed window.
    delete m_live;
    m_live = nullptr;
    // Qt would cut these connections by itself, but not before the QObject base is destroyed. By
    // then this class's members are gone, so a signal arriving in between would run a handler on
    // dead fields.
    dropWatches();
    disconnect(m_networkWatch);
}

void frmHVMonitor::build() {
    setWindowTitle(QStringLiteral(":23100:Power and Temperature Settings and Status"));
    setWindowFlag(Qt::Tool, false);
    m_live = new LiveWindowLink(this, this);
    connect(m_live, &LiveWindowLink::ticked, this, &frmHVMonitor::timerTick);
    // The window hook's activation report changes the enabling at once.
    connect(m_live, &LiveWindowLink::activeChanged, this, [this] { RefreshEnabling(); });

    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Keeps the bar inside the window on platforms with a global menu bar, such as macOS. The two
    // read-outs live in it, and fitMenuBar sizes the client area from its width.
    menuBar->setNativeMenuBar(false);
    mnuBusVMeas = menuBar->addAction(hvmonitor::busTitle(0));
    mnuBusVMeas->setObjectName(QStringLiteral("mnuBusVMeas"));
    mnuPwrSrc = menuBar->addAction(hvmonitor::dcPowerText());
    mnuPwrSrc->setObjectName(QStringLiteral("mnuPwrSrc"));

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));

    exceptionHelp = label(QStringLiteral("exceptionHelp"), ":23115:Drive must be disabled to change the exception type",
                          m_client);
    exceptionHelp->setStyleSheet(QStringLiteral("color: #c00000;"));
    exceptionHelp->setVisible(false);
    lblFaultName = label(QStringLiteral("lblFaultName"), ":23105:Power Exception", m_client);
    lblFaultStatus = label(QStringLiteral("lblFaultStatus"), ":18841:Status", m_client);
    lblFaultType = label(QStringLiteral("lblFaultType"), ":23107:Exception Type", m_client);
    for (QLabel* heading : {lblFaultName, lblFaultStatus, lblFaultType}) {
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
    }
    const char* const rowNames[hvmonitor::kRows] = {":23108:AC Loss", ":23109:AC Wiring Error",
                                                    ":23110:Bus went below the minimum operating bus voltage",
                                                    ":23111:Bus Voltage Overload"};
    for (int row = 0; row < hvmonitor::kRows; ++row) {
        lblFaultNames[row] = label(QStringLiteral("lblFaultNames%1").arg(row), rowNames[row], m_client);
        auto* led = new controls::DalFieldLED(m_client);
        led->setObjectName(QStringLiteral("pwrStatusLED%1").arg(row));
        // BindNode looks the field up in the alert register by this same text, so the key and the
        // bound field stay in step by row.
        led->setFieldKey(QString::fromLatin1(kAlertFields[row]));
        led->setOffColor(QColor(72, 72, 72));
        // exceptionColour may return no colour for a row; the shutdown colour then stands in.
        // UpdateExceptionColors replaces the colour once a node's exception types are known.
        led->setOnColor(hvmonitor::exceptionColour(row, 1).value_or(hvmonitor::shutdownColour()));
        pwrStatusLED[row] = led;
        auto* frame = new QFrame(m_client);
        frame->setObjectName(QStringLiteral("faultFrame%1").arg(row));
        frame->setFrameShape(QFrame::NoFrame);
        faultFrame[row] = frame;
    }
    // The buttons are made children of the row's frame because Qt makes radio buttons exclusive
    // among siblings. With m_client as a common parent, choosing "Warning" in one row would clear
    // the choice in the others.
    auto optionAt = [](QFrame* frame, const QString& name, const char* caption, int leftTwips, int widthTwips) {
        auto* b = new QRadioButton(QString::fromUtf8(caption), frame);
        b->setObjectName(name);
        common::Twips::placeChild(b, leftTwips, 60, widthTwips, 300);
        return b;
    };
    for (int row = 0; row < hvmonitor::kChoiceRows; ++row) {
        optFault[row][0] = optionAt(faultFrame[row], QStringLiteral("optFault%1_0").arg(row), ":23112:Shutdown", 0, 1260);
        optFault[row][1] = optionAt(faultFrame[row], QStringLiteral("optFault%1_1").arg(row), ":23113:Warning", 1320, 1260);
        // clicked is used because Qt does not emit it for setChecked. Showing the node's value in
        // ShowExceptionTypes therefore does not come back here as a user's choice.
        for (int option = 0; option < 2; ++option)
            connect(optFault[row][option], &QRadioButton::clicked, this, [this, row] { optionClicked(row); });
    }
    // The last row offers no choice: its one button stays checked, has no click handler, and is
    // held disabled by UpdateEnabling even while the other buttons are enabled.
    optFault4 = optionAt(faultFrame[3], QStringLiteral("optFault4_0"), ":23114:Shutdown only", 0, 2580);
    optFault4->setChecked(true);
    optFault4->setEnabled(false);

    FieldRadioGrps0 = new controls::FieldRadioGrpEditor(m_client);
    FieldRadioGrps0->setObjectName(QStringLiteral("FieldRadioGrps0"));
    FieldRadioGrps0->setParameter(170);
    FieldRadioGrps0->setFieldKey(QStringLiteral("AC Source Type"));
    FieldRadioGrps0->setCaption(QStringLiteral(":17177:AC Source Type"));

    pwrParamsFrame = new QGroupBox(QStringLiteral(":23116:Power Exception Parameters"), m_client);
    pwrParamsFrame->setObjectName(QStringLiteral("pwrParamsFrame"));
    tempFrame = new QGroupBox(QStringLiteral(":23117:Temperature Monitoring and Settings"), m_client);
    tempFrame->setObjectName(QStringLiteral("tempFrame"));
    const char* const labelCaptions[6] = {":23118:Drive Temperature (\u00b0C)", ":23120:Measured", ":23121:Maximum",
                                          ":23120:Measured", ":23121:Maximum", ":23119:Stator Temperature (\u00b0C)"};
    for (int i = 0; i < 6; ++i) Label[i] = label(QStringLiteral("Label%1").arg(i), labelCaptions[i], tempFrame);
    for (QLabel* group : {Label[0], Label[5]}) {
        QFont f = group->font();
        f.setBold(true);
        group->setFont(f);
    }
    for (int i = 0; i < 8; ++i) {
        const EditorDesign& d = kEditors[i];
        // Indices 3 to 6 (parameters 433, 461, 425 and 426) go into the temperature group; 0 to 2
        // and 7 (456, 458, 463 and 464) go into the exception parameters group.
        QWidget* parent = (i >= 3 && i <= 6) ? static_cast<QWidget*>(tempFrame) : pwrParamsFrame;
        ParamItems[i] = makeEditor(parent, QStringLiteral("ParamItems%1").arg(i), d.number, i, d.widthTwips,
                                   QString::fromUtf8(d.description), QString::fromUtf8(d.unit));
        if (!*d.description) {
            // The temperature editors stand under their column headings: no description of their own.
            if (auto* description = ParamItems[i]->findChild<QLabel*>(QStringLiteral("description")))
                description->hide();
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar);
    layout->addWidget(m_client);
    // The client area keeps the size the platform layout gives it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A QAction reports changed when its text changes, so a longer voltage or power source text
    // widens the client area as soon as it is set.
    connect(mnuBusVMeas, &QAction::changed, this, &frmHVMonitor::fitMenuBar);
    connect(mnuPwrSrc, &QAction::changed, this, &frmHVMonitor::fitMenuBar);
    // The captions are settled before the layout is applied, because applyLayout ends by measuring
    // the menu bar and also sets the temperature group's title from the layout.
    localizeCaptions();
    applyLayout(hvmonitor::designLayout());
}

// ---------------------------------------------------------------- layout

void frmHVMonitor::place(QWidget* w, const hvmonitor::Box& box) {
    common::Twips::placeChild(w, box.left, box.top, box.width, box.height);
    w->setVisible(box.visible);
}

// Positions come from a map of object names to boxes. findChild searches recursively, so widgets
// inside the group boxes are found too, and a key without a widget is skipped. Widgets missing
// from the map keep their present place and visibility.
void frmHVMonitor::applyLayout(const hvmonitor::Layout& layout) {
    m_layout = layout;
    for (auto it = layout.boxes.cbegin(); it != layout.boxes.cend(); ++it) {
        if (auto* w = m_client->findChild<QWidget*>(it.key())) {
            // exceptionHelp shows by the enable request, not by the layout.
            if (w == exceptionHelp)
                common::Twips::placeChild(w, it->left, it->top, it->width, it->height);
            else
                place(w, *it);
        }
    }
    for (int row = 0; row < hvmonitor::kRows; ++row)
        if (!layout.box(QStringLiteral("faultFrame%1").arg(row)).visible) faultFrame[row]->setEnabled(false);
    tempFrame->setTitle(layout.tempCaption);
    // This is the one place where the width can shrink: it restarts from the layout's value, and
    // fitMenuBar then widens it again if the present captions need more.
    m_clientWidth = common::Twips::toPixelsX(layout.clientWidth);
    m_client->setFixedSize(m_clientWidth, common::Twips::toPixelsY(layout.clientHeight));
    fitMenuBar();
}

// With a client width of 500 pixels, captions needing 540 widen it to 540; if they later need 520,
// it stays at 540. The window thus does not change width back and forth with the live readings.
void frmHVMonitor::fitMenuBar() {
    if (!menuBar || !m_client) return;
    const int needed = menuBar->sizeHint().width();
    if (needed <= m_clientWidth) return;
    m_clientWidth = needed;
    m_client->setFixedWidth(m_clientWidth);
}

void frmHVMonitor::ArrangeForPlatform(bool hasAC) {
    // From the designed positions every time: a second attach never moves anything twice.
    applyLayout(hvmonitor::arrangeForPlatform(hvmonitor::designLayout(), hasAC));
    // applyLayout may disable a hidden row's frame but enables nothing, so the enabled states are
    // worked out again once the layout is in place.
    UpdateEnabling();
}

void frmHVMonitor::resetDesign() {
    applyLayout(hvmonitor::designLayout());
}

// ---------------------------------------------------------------- attach and release

template <class Sender, class Signal>
void frmHVMonitor::watch(Sender* sender, Signal signal, void (frmHVMonitor::*handler)()) {
    // A null sender is skipped, so a field the node lacks costs nothing but its live updates. The
    // connection is remembered for dropWatches, and the lambda drops the signal's arguments, which
    // lets handlers without parameters serve different signals.
    if (sender) m_watches.push_back(connect(sender, signal, this, [this, handler] { (this->*handler)(); }));
}

void frmHVMonitor::dropWatches() {
    for (const auto& c : m_watches) disconnect(c);
    m_watches.clear();
}

// Turns both a missing field and a failing read into "no value", which callers can tell apart from
// a real 0. Use it where an exception must not stop the surrounding update.
std::optional<std::int64_t> frmHVMonitor::valueOf(netlib::FieldObj* field) {
    if (!field) return std::nullopt;
    try {
        return field->FieldVal();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns null for the last row, which has an alert light but no type field, and for a field that
// has since been destroyed, as QPointer clears itself.
netlib::FieldObj* frmHVMonitor::typeField(int row) const {
    return row >= 0 && row < hvmonitor::kChoiceRows ? m_typeMask[row].data() : nullptr;
}

// Each group of references is fetched in its own skipFailure block, so one parameter that cannot
// be read does not keep the rest of the window from being bound. The layout and enabling come last
// because they use the values gathered before them.
void frmHVMonitor::BindNode(netlib::PhysDriveObj* node) {
    // The members of an earlier node stop reporting to this window.
    dropWatches();
    m_node = node;
    m_hadNode = node != nullptr;
    if (!node) return;
    netlib::skipFailure([&] { m_canEdit = editRightOf(node); });
    netlib::skipFailure([&] {
        // Cleared before the fetch: if Param or Field throws, the assignment below never happens,
        // and the pointer would otherwise still refer to the previous node's field. The blocks
        // below follow the same pattern.
        m_platformOptionFld = nullptr;
        m_platformOptionFld = node->Param(62)->Field(QStringLiteral("Hardware Platform"));
    });
    netlib::skipFailure([&] {
        m_pwrReg = nullptr;
        m_pwrTypeFld = m_pwrTypeAccum = m_pwrLogicPwrPresent = nullptr;
        // Without parameter 428 there is nothing to watch, so the DC caption is written at once;
        // the power flag is not raised here, and the register pointers stay null.
        if (!node->ParamExists(428)) {
            mnuPwrSrc->setText(hvmonitor::dcPowerText());
            return;
        }
        m_pwrReg = node->Param(428);
        m_pwrTypeFld = m_pwrReg->Field(QStringLiteral("AC Phase Active"));
        m_pwrTypeAccum = m_pwrReg->Field(QStringLiteral("AC Phase Active Accum"));
        m_pwrLogicPwrPresent = m_pwrReg->Field(QStringLiteral("Logic Power Present"));
        watch(m_pwrReg.data(), &netlib::ValueObj::ContentChanged, &frmHVMonitor::powerChanged);
        // The watch is already connected, so a change reported by this refresh is not missed. The
        // flag is raised anyway, so the next tick writes the caption even if the refresh brings no
        // signal.
        m_pwrReg->Refresh();
        m_powerChanged = true;
    });
    netlib::skipFailure([&] {
        m_busVMeas = nullptr;
        const bool has = node->ParamExists(74);
        mnuBusVMeas->setVisible(has);
        if (!has) return;
        m_busVMeas = node->Param(74);
        watch(m_busVMeas.data(), &netlib::ValueObj::ContentChanged, &frmHVMonitor::busChanged);
        // Needed because the next line stores the current text as the last one: busChanged would
        // then see no difference, and the caption would not be written until the voltage moved.
        m_busTextChanged = true;
        m_lastBusText = m_busVMeas->DisplayValue()->Text();
    });
    for (controls::ParamEditor* e : ParamItems) {
        netlib::skipFailure([&] {
            // A parameter number of 0, or one this node does not have, unbinds the editor, so it
            // cannot go on showing or editing the earlier node's value.
            const int n = e->Parameter();
            if (n == 0 || !node->ParamExists(n)) {
                e->setValueObjRef(nullptr);
                return;
            }
            // A failing fetch keeps the editor's binding.
            netlib::ValueObj* v = node->Param(n);
            e->setValueObjRef(v);
        });
    }
    netlib::skipFailure([&] {
        const int n = FieldRadioGrps0->Parameter();
        if (n == 0 || !node->ParamExists(n)) {
            FieldRadioGrps0->setValueRef(nullptr);
            return;
        }
        netlib::ValueObj* v = node->Param(n);
        FieldRadioGrps0->setValueRef(v);
    });
    netlib::skipFailure([&] {
        m_alertReg = nullptr;
        m_LPB = nullptr;
        if (!node->ParamExists(175)) {
            // Lights of another node would pass for this one's: they go dark.
            for (controls::DalFieldLED* led : pwrStatusLED)
                led->setFieldObj(nullptr);
            return;
        }
        m_alertReg = node->Param(175);
        m_LPB = m_alertReg->Field(QStringLiteral("Bus Low"));
        // The alert register shares the power handler because its "Bus Low" field is one of the
        // inputs to the power source text.
        watch(m_alertReg.data(), &netlib::ValueObj::ContentChanged, &frmHVMonitor::powerChanged);
        for (int row = 0; row < hvmonitor::kRows; ++row) {
            pwrStatusLED[row]->setFieldObj(m_alertReg->Field(QString::fromLatin1(kAlertFields[row])));
            pwrStatusLED[row]->Refresh();
        }
    });
    netlib::skipFailure([&] {
        m_excTypeReg = nullptr;
        for (auto& f : m_typeMask)
            f = nullptr;
        if (!node->ParamExists(462)) return;
        m_excTypeReg = node->Param(462);
        // The first three names in kAlertFields serve both registers. Here they select the fields
        // holding the type of each exception, whereas above they selected its alert state.
        for (int row = 0; row < hvmonitor::kChoiceRows; ++row) {
            m_typeMask[row] = m_excTypeReg->Field(QString::fromLatin1(kAlertFields[row]));
            watch(m_typeMask[row].data(), &netlib::FieldObj::UpdateView, &frmHVMonitor::ShowExceptionTypes);
        }
        ShowExceptionTypes();
        UpdateExceptionColors();
    });
    netlib::skipFailure([&] {
        m_enableReqFld = nullptr;
        // The parameter carrying the enable request depends on the node type. Watching the field
        // makes the controls follow when the drive is enabled or disabled, without waiting for a
        // tick.
        m_enableReqFld = node->Param(hvmonitor::enableRequestParam(node->NodeType()))->Field(QStringLiteral("Enable Req"));
        watch(m_enableReqFld.data(), &netlib::FieldObj::UpdateView, &frmHVMonitor::UpdateEnabling);
    });
    // Starts at 0 and is declared outside the block, so a missing or unreadable platform field
    // gives the layout without AC input. A platform value of 2, for example, passes true to
    // ArrangeForPlatform.
    std::int64_t platform = 0;
    netlib::skipFailure([&] {
        m_busTitle = hvmonitor::busTitle(0);
        // The throw just leaves this block early: the title set one line above and the platform
        // value 0 stay in force.
        if (!m_platformOptionFld) throw std::runtime_error("no platform field");
        platform = m_platformOptionFld->FieldVal();
        m_busTitle = hvmonitor::busTitle(platform);
    });
    netlib::skipFailure([&] { ArrangeForPlatform(platform != 0); });
}

void frmHVMonitor::BindNetwork(netlib::NetLib* net) {
    // The earlier connection is cut first; binding a second network would otherwise leave the old
    // supervisor reporting here as well. Disconnecting an empty connection does no harm.
    disconnect(m_networkWatch);
    SetupDialog::BindNetwork(net);
    if (!net) {
        m_live->unsubscribe();
        return;
    }
    netlib::skipFailure([&] {
        if (m_netSuper)
            m_networkWatch = connect(m_netSuper, &netlib::NetSupervisor::NetworkChanged, this,
                                     &frmHVMonitor::networkChanged);
    });
    netlib::skipFailure([&] { m_live->subscribe(net, LiveWindowLink::TimerTicks); });
}

void frmHVMonitor::ReleaseNodeRefs() {
    // Signals and ticks are stopped before any reference is cleared, so no handler runs against a
    // half-released set of pointers.
    dropWatches();
    disconnect(m_networkWatch);
    m_live->unsubscribe();
    m_busVMeas = nullptr;
    m_pwrReg = nullptr;
    m_pwrTypeFld = m_pwrTypeAccum = m_pwrLogicPwrPresent = nullptr;
    m_alertReg = nullptr;
    m_LPB = nullptr;
    m_excTypeReg = nullptr;
    for (auto& f : m_typeMask) f = nullptr;
    m_enableReqFld = nullptr;
    m_platformOptionFld = nullptr;
    // A change still pending from the released node must not be carried over into the next one's
    // read-outs.
    m_busTextChanged = m_powerChanged = false;
    // The editors and the source selector let go of the node here.
    SetupDialog::ReleaseNodeRefs();
    // So do the lights: a released window shows no node's alerts.
    for (controls::DalFieldLED* led : pwrStatusLED) led->setFieldObj(nullptr);
    // Runs after the enable request field is cleared, so the controls are set from "no value"
    // instead of the released node's last state.
    UpdateEnabling();
}

// ---------------------------------------------------------------- the access level and the network

void frmHVMonitor::accessLevelChanged() {
    netlib::skipFailure([&] {
        // An access level of 1 gives no edit right, 2 and above do. Without a node, or if the
        // adapter cannot be read, the right stays as it was.
        if (m_node) m_canEdit = m_node->Adapter()->AccessLevel() >= 2;
    });
    // Losing the right must disable the editors now, not at the next activation.
    RefreshEnabling();
}

void frmHVMonitor::networkChanged(netlib::NetAdapter* adapter, int) {
    if (!adapter) ShowLastBusVolts();
}

// Uses just the stored text and touches no node object, so it also works when the adapter is gone.
void frmHVMonitor::ShowLastBusVolts() {
    mnuBusVMeas->setText(m_lastBusText);
}

// ---------------------------------------------------------------- read-outs

void frmHVMonitor::busChanged() {
    if (!m_busVMeas) return;
    netlib::skipFailure([&] {
        // The flag is raised here but never lowered. If the text goes from "320" to "321" and back
        // to "320" before a tick, the tick still runs and simply writes "320" again.
        if (m_busVMeas->DisplayValue()->Text() != m_lastBusText) m_busTextChanged = true;
    });
}

void frmHVMonitor::powerChanged() {
    // Several reports between two ticks cost one update; the registers are evaluated in timerTick,
    // not in the signal.
    m_powerChanged = true;
}

void frmHVMonitor::UpdatePowerSource() {
    hvmonitor::PowerState s;
    s.phaseAccum = valueOf(m_pwrTypeAccum);
    if (m_pwrTypeFld) s.phaseText = m_pwrTypeFld->ValueText();
    s.busLow = valueOf(m_LPB);
    s.logicPower = valueOf(m_pwrLogicPwrPresent);
    // When the state yields no text, the caption already in the menu bar is kept.
    if (const auto text = hvmonitor::powerSourceText(s)) mnuPwrSrc->setText(*text);
}

void frmHVMonitor::timerTick() {
    // Without a node the flags are left as they are; ReleaseNodeRefs is what clears them.
    if (!m_node) return;
    if (m_busTextChanged) {
        netlib::skipFailure([&] {
            if (!m_busVMeas) return;
            m_lastBusText = m_busVMeas->DisplayValue()->Text();
            mnuBusVMeas->setText(hvmonitor::busCaption(m_busTitle, m_lastBusText));
        });
        // Cleared outside the guarded block, so a failing read is not repeated on every tick; the
        // next reported change raises the flag again.
        m_busTextChanged = false;
    }
    if (m_powerChanged) {
        netlib::skipFailure([&] { UpdatePowerSource(); });
        m_powerChanged = false;
    }
    // The measured values (the temperatures) are read again; the settings are not.
    for (controls::ParamEditor* e : ParamItems) {
        netlib::skipFailure([&] {
            const int n = e->Parameter();
            netlib::ValueObj* v = e->ValueObjRef();
            // The refresh is limited to volatile values that are bound and that the node still
            // has. Refreshing inside a separate skipFailure for each editor lets the others go on
            // when one fails.
            if (n != 0 && v && v->IsVolatile() && m_node && m_node->ParamExists(n)) v->Refresh();
        });
    }
}

// ---------------------------------------------------------------- exception types

void frmHVMonitor::ShowExceptionTypes() {
    // The guard's scope ends before UpdateEnabling is called. A row whose type cannot be read
    // keeps its present choice; otherwise checking one button clears its sibling.
    if (m_excTypeReg) {
        // Showing the node's choice is not a click: nothing is written back.
        BusyGuard busy(*this);
        for (int row = 0; row < hvmonitor::kChoiceRows; ++row) {
            const auto type = valueOf(typeField(row));
            if (type) optFault[row][hvmonitor::optionForType(*type)]->setChecked(true);
        }
    }
    UpdateEnabling();
}

// Runs over all the rows, including the last, for which typeField gives null and exceptionColour
// is asked without a value. Where no colour comes back, the light keeps the one it has.
void frmHVMonitor::UpdateExceptionColors() {
    if (!m_excTypeReg) return;
    for (int row = 0; row < hvmonitor::kRows; ++row)
        if (const auto colour = hvmonitor::exceptionColour(row, valueOf(typeField(row))))
            pwrStatusLED[row]->setOnColor(*colour);
}

// Clicks are ignored while the window is busy, without a node or without a type field. If editing
// is not allowed, nothing is written, but the redisplay at the end still undoes the button Qt has
// already checked.
void frmHVMonitor::optionClicked(int row) {
    netlib::FieldObj* field = typeField(row);
    if (m_busy || !m_node || !field) return;
    if (m_edit) {
        // Qt has moved the check mark by the time this runs. After a click on "Warning", button 0
        // is unchecked, so option is 1 and typeForOption(1) is written.
        const int option = optFault[row][0]->isChecked() ? 0 : 1;
        try {
            // The user's edit: refused while a procedure holds the field (shown as below).
            controls::UserWrite::attempt(
                optFault[row][option],
                [&](const netlib::UserEdit& user) { field->setFieldVal(hvmonitor::typeForOption(option), user); }, {});
        } catch (const std::exception&) {
            // The choice shown goes back to what the node holds.
            QApplication::beep();
        }
    }
    // Reached after a success, a failure or a barred edit alike, so the buttons and light colours
    // come from the node's field and not from the click.
    ShowExceptionTypes();
    UpdateExceptionColors();
}

// ---------------------------------------------------------------- enabling

void frmHVMonitor::UpdateEnabling() {
    BusyGuard busy(*this);
    try {
        const auto enableReq = valueOf(m_enableReqFld);
        // m_edit is stored, not just used here: optionClicked consults it before writing, so a
        // click is held to the same rule as the enabled states.
        m_edit = hvmonitor::editAllowed({enableReq, m_live->active(), m_canEdit});
        LiveWindowLink::forEachControl(m_client, [&](QWidget* w) {
            // The hint explains why the rest is disabled, so it must not be greyed out with it;
            // its visibility and enabled state are set separately below.
            if (w == exceptionHelp) return;
            const QString type = common::ControlTypes::TypeName(w);
            if (type == QLatin1String("Line") || type == QLatin1String("WinHook")) return;
            if (type == QLatin1String("OptionButton"))
                w->setEnabled(m_edit && w != optFault4);
            else
                w->setEnabled(m_edit);
        });
        // The menu bar belongs to the window and not to m_client, so the walk above does not reach
        // these two actions.
        mnuBusVMeas->setEnabled(m_edit);
        mnuPwrSrc->setEnabled(m_edit);
        exceptionHelp->setVisible(hvmonitor::exceptionHelpVisible(enableReq));
        exceptionHelp->setEnabled(true);
        FieldRadioGrps0->setEditorEnabled(m_edit);
        for (controls::ParamEditor* e : ParamItems) e->setEditorEnabled(m_edit);
    } catch (const std::exception&) {
        // An error ends this run; the busy flag is restored.
    }
}

// Serves the activation report and the access level change. It holds a busy guard around the one
// UpdateEnabling takes itself, so the guards nest here.
void frmHVMonitor::RefreshEnabling() {
    BusyGuard busy(*this);
    UpdateEnabling();
}

} // namespace halvane
