/*
 * Switches a node's inputs A and B between hardware and software control and keeps the window in
 * step with the node. The override box goes through jogAndSwInputs, while the two input boxes
 * write their fields directly; changes in the node come back through sourceChanged and
 * overrideViewChanged. ShowInputMode is where these paths meet: it sets the mode, then redraws
 * boxes, pictures and LEDs. A BusyGuard is held while code changes the controls, and the click
 * handlers return while m_busy is set, so a redraw is not taken for a click. The background tick
 * compares software and hardware values for the warning, and handBack must run before the node's
 * references are dropped.
 */
#include "halvane/status/frmSoftInputs.h"
#include "uitools/DeliberateControl.h"

#include "controls/Indicators.h"
#include "controls/SSCheck.h"
#include "halvane/windowkit/jogAndSwInputs.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/TickParts.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <cstdint>

namespace halvane {

namespace {

const QString kInA = QStringLiteral("InA");
// The hardware register and the LED keys use these short names; the override register calls the
// same inputs "Input A" and "Input B".
const QString kInB = QStringLiteral("InB");

/// A colour as the platform stores it (red in the low byte).
QColor platformColour(std::uint32_t c) {
    // Bits above the low 24 are ignored. 16744255 is 0xFF7F3F, which gives red 63, green 127 and
    // blue 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void applyLook(controls::DalFieldLED* led, const jogAndSwInputs::LedLook& look) {
    // With keepBinding set the LED keeps the field it has; otherwise look.field replaces it. The
    // colours are set in both cases.
    if (!look.keepBinding) led->setFieldObj(look.field);
    led->setOnColor(platformColour(look.onColour));
    led->setOffColor(platformColour(look.offColour));
}

} // namespace

frmSoftInputs::frmSoftInputs(QWidget* parent) : SetupDialog(QStringLiteral("frmSoftInputs"), parent) {
    construct([this] {
        build();
        // Made after build(), because the handlers connected below use the check boxes and LEDs.
        m_io = new jogAndSwInputs(this);
        connect(m_io, &jogAndSwInputs::IOchanged, this, [this](bool ext) { ShowInputMode(ext); });
        connect(m_io, &jogAndSwInputs::EnableReqChanged, this, &frmSoftInputs::enableReqChanged);
    });
}

frmSoftInputs::~frmSoftInputs() {
    // Ticks stop first, then the node's signals. Nothing is written to the node here; handing the
    // inputs back belongs to ReleaseNodeRefs().
    disconnect(m_tickConn);
    dropRefs();
}

void frmSoftInputs::build() {
    setObjectName(QStringLiteral("frmSoftInputs"));
    setWindowTitle(QStringLiteral("Input Overrides"));
    setWindowFlag(Qt::Tool, false);

    Label13 = makeLabel(QStringLiteral("Label13"), QStringLiteral(":8000:Inputs and Commands"), this);
    QFont bold = Label13->font();
    bold.setBold(true);
    Label13->setFont(bold);

    auto* swItemFrame = new QFrame(this);
    swItemFrame->setObjectName(QStringLiteral("swItemFrame"));
    inputOptChk = new QCheckBox(QStringLiteral(":8011:Override Inputs"), swItemFrame);
    inputOptChk->setObjectName(QStringLiteral("inputOptChk"));
    (new QHBoxLayout(swItemFrame))->addWidget(inputOptChk);
    // Qt emits clicked for the user's clicks but not for setChecked(), so the setChecked() calls
    // elsewhere do not come back to optClicked().
    connect(inputOptChk, &QCheckBox::clicked, this, [this] { optClicked(); });
    uitools::makeDeliberate(inputOptChk); // software inputs may enable the motor

    warnTriangle = new QLabel(this);
    warnTriangle->setObjectName(QStringLiteral("warnTriangle"));
    warnTriangle->setPixmap(QPixmap(QStringLiteral(":/icons/warning.png")));
    warnTriangle->setToolTip(QStringLiteral(
        "Software input settings differ from HW inputs; disabling software override may cause unexpected "
        "motion or other behavior."));
    warnTriangle->setVisible(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Software value"), this), 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Input state"), this), 0, 3);
    Label6 = makeLabel(QStringLiteral("Label6"), QStringLiteral(":8002:Input A"), this);
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral(":8003:Input B"), this);
    // Slot 0 stays empty so that i is at once the array index, the grid row under the headings and
    // the number in the object names. Loops over these arrays must start at 1, as element 0 of the
    // member arrays is null.
    QLabel* rowLabels[3] = {nullptr, Label6, Label1};
    const QString keys[3] = {QString(), kInA, kInB};
    for (int i = 1; i <= 2; ++i) {
        inCheck[i] = new controls::SSCheck(QString(), i, this);
        inCheck[i]->setObjectName(QStringLiteral("inCheck%1").arg(i));
        // Stays disabled until ShowInputMode() finds the inputs under software control.
        inCheck[i]->setEnabled(false);
        // The picture shows the state; the platform's own box would show it twice.
        inCheck[i]->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 0px; height: 0px; }"));
        inCheck[i]->setIconSize(QSize(16, 16));
        connect(inCheck[i], &controls::SSCheck::Click, this, &frmSoftInputs::inCheckClicked);
        uitools::makeDeliberate(inCheck[i]); // an input may enable, home or move the motor
        swLED[i] = new controls::DalFieldLED(this);
        swLED[i]->setObjectName(QStringLiteral("swLED%1").arg(i));
        // ShowInputMode() later hands this key to m_io to get the LED's look, so it must be set
        // before the first attach.
        swLED[i]->setFieldKey(keys[i]);
        swLED[i]->setEnabled(false);
        swLED[i]->setFixedSize(18, 18);
        fldStatusLED[i] = new controls::DalFieldLED(this);
        fldStatusLED[i]->setObjectName(QStringLiteral("fldStatusLED%1").arg(i));
        fldStatusLED[i]->setFieldKey(keys[i]);
        fldStatusLED[i]->setOnColor(platformColour(16744255));
        fldStatusLED[i]->setEnabled(false);
        fldStatusLED[i]->setFixedSize(18, 18);
        grid->addWidget(rowLabels[i], i, 0);
        grid->addWidget(inCheck[i], i, 1);
        grid->addWidget(swLED[i], i, 2);
        grid->addWidget(fldStatusLED[i], i, 3);
        setCheckPicture(i);
    }
    // Column 4 is empty and takes the spare width, which keeps the other columns together on the
    // left.
    grid->setColumnStretch(4, 1);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line"));
    line->setFrameShape(QFrame::HLine);

    auto* top = new QHBoxLayout;
    top->addWidget(swItemFrame);
    top->addStretch(1);
    top->addWidget(warnTriangle);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label13);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addWidget(line);
    addButtons(layout);
    resize(360, 220);
    localizeCaptions();
}

// ---------------------------------------------------------------- attach and release

void frmSoftInputs::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    // The network comes first because BindNode() passes m_net on to m_io. Each has its own guard,
    // so a failing network still lets the node be bound.
    netlib::skipFailure([&] { BindNetwork(theNet); });
    netlib::skipFailure([&] { BindNode(theNode); });
}

void frmSoftInputs::BindNetwork(netlib::NetLib* net) {
    m_net = net;
    // Cut before the new connection overwrites the handle; otherwise the old network would go on
    // ticking this window.
    disconnect(m_tickConn);
    if (!net) return;
    netlib::skipFailure([&] {
        if (netlib::AppEvents* events = net->AppEvents())
            m_tickConn = connect(events, &netlib::AppEvents::BackgroundTick, this, &frmSoftInputs::backgroundTick);
    });
}

void frmSoftInputs::BindNode(netlib::PhysDriveObj* node) {
    // Must run while m_node and the field pointers still mean the previous node. Attaching the
    // same node again skips it, so a running override is not cleared.
    if (m_node && m_node != node) handBack(); // the previous node gets its inputs back
    m_node = node;
    m_hadNode = node != nullptr;
    if (!node) return;
    BusyGuard busy(*this);
    netlib::skipFailure([&] {
        // m_io needs the node before sourceChanged() at the end of this method, which sets the
        // mode through it.
        m_io->NodeRef(node);
        m_io->NetRef(m_net);
    });
    // Cuts the old connections before the handles are reused below.
    dropRefs();
    netlib::skipFailure([&] {
        // The fields of this register hold the software values. A and B are bound under separate
        // guards, so one still works if the other is missing.
        m_inAOrFld = node->Param(406)->Field(QStringLiteral("Input A"));
        m_inAConn = connect(m_inAOrFld, &netlib::FieldObj::UpdateView, this, [this] { overrideViewChanged(1); });
    });
    netlib::skipFailure([&] {
        m_inBOrFld = node->Param(406)->Field(QStringLiteral("Input B"));
        m_inBConn = connect(m_inBOrFld, &netlib::FieldObj::UpdateView, this, [this] { overrideViewChanged(2); });
    });
    netlib::skipFailure([&] {
        // Without this register the hardware fields stay null, and backgroundTick() stops before
        // it compares anything.
        if (!node->ParamExists(35)) return;
        m_hwInReg = node->Param(35);
        m_hwInAFld = m_hwInReg->Field(kInA);
        m_hwInBFld = m_hwInReg->Field(kInB);
    });
    netlib::skipFailure([&] {
        m_zorbInSrcReg = node->Param(405);
        m_srcConn = connect(m_zorbInSrcReg, &netlib::ValueObj::ContentChanged, this, &frmSoftInputs::sourceChanged);
        // Shows the mode the node is already in, for which no change signal need come. It stands
        // last because ShowInputMode() reads the override fields bound above.
        sourceChanged(m_zorbInSrcReg->Value()->DblValue());
    });
}

void frmSoftInputs::dropRefs() {
    disconnect(m_srcConn);
    disconnect(m_inAConn);
    disconnect(m_inBConn);
    m_zorbInSrcReg = nullptr;
    m_hwInReg = nullptr;
    m_inAOrFld = m_inBOrFld = m_hwInAFld = m_hwInBFld = nullptr;
}

void frmSoftInputs::ReleaseNodeRefs() {
    // A node is never left with its inputs under the control of a window that no
    // longer shows them. The class stays attached to the node and the ticks keep
    // coming: without a node they only hide the warning.
    handBack();
    // Only now, because handBack() does nothing once m_node is null.
    m_net = nullptr;
    m_node = nullptr;
    dropRefs();
}

void frmSoftInputs::unloadSteps() {
    // Closing takes the same way as a release. If the node was released before, handBack() finds
    // no node and writes nothing.
    netlib::skipFailure([&] { ReleaseNodeRefs(); });
}

void frmSoftInputs::handBack() {
    // Software values 0 and the hardware inputs again; the first failure skips the rest.
    BusyGuard busy(*this);
    netlib::skipFailure([&] {
        if (!m_node) return;
        // The values are cleared before the source is switched, so no software value of 1 is left
        // behind for the next override.
        if (m_inAOrFld) m_inAOrFld->setFieldVal(0);
        if (m_inBOrFld) m_inBOrFld->setFieldVal(0);
        inputOptChk->setChecked(false);
        m_io->setExternalInputs(true);
    });
}

// ---------------------------------------------------------------- the input mode

void frmSoftInputs::sourceChanged(double newVal) {
    BusyGuard busy(*this);
    // Rounds before the bit test, since a plain cast cuts off the fraction: 2.9999999 becomes 3
    // here, not 2.
    const auto v = static_cast<std::int64_t>(std::nearbyint(newVal));
    // A single bit of the mask is enough to count as software control; the hardware has the inputs
    // when none is set.
    const bool ext = (v & jogAndSwInputs::SoftwareInputBits) == 0;
    ShowInputMode(ext);
    // ShowInputMode() ticks the box by what m_io reports; this last step makes it follow the value
    // that came from the register.
    inputOptChk->setChecked(!ext);
}

void frmSoftInputs::ShowInputMode(bool extMode) {
    BusyGuard busy(*this);
    netlib::skipFailure([&] {
        m_io->setExternalInputs(extMode);
        // Read back after the write, so the window shows the mode the class reports and not just
        // the one asked for.
        const bool ext = m_io->ExternalInputs();
        inputOptChk->setChecked(!ext);
        for (int i = 1; i <= 2; ++i)
            inCheck[i]->setEnabled(!ext);
        for (int i = 1; i <= 2; ++i)
            applyLook(fldStatusLED[i], m_io->SetupHwLED(fldStatusLED[i]->FieldKey(), false));
        // An input without a field shows as not ticked.
        inCheck[1]->setValue(m_inAOrFld && m_inAOrFld->FieldVal() != 0);
        inCheck[2]->setValue(m_inBOrFld && m_inBOrFld->FieldVal() != 0);
        // The picture depends on both the enabled and the ticked state, so it is chosen after both
        // are set.
        for (int i = 1; i <= 2; ++i)
            setCheckPicture(i);
        for (int i = 1; i <= 2; ++i)
            applyLook(swLED[i], m_io->SetupSwLED(swLED[i]->FieldKey()));
    });
}

void frmSoftInputs::optClicked() {
    if (m_busy) return;
    netlib::skipFailure([&] {
        // Ticked means software control, so the state is inverted: ticked gives
        // setExternalInputs(false).
        m_io->setExternalInputs(!inputOptChk->isChecked());
        ShowInputMode(m_io->ExternalInputs());
    });
}

void frmSoftInputs::inCheckClicked(int index, int value) {
    // The boxes are also set by code, from the node's own values; while m_busy is set such a
    // change is not written back.
    if (m_busy) return;
    netlib::FieldObj* field = index == 1 ? m_inAOrFld.data() : m_inBOrFld.data();
    // The box passes 1 for ticked: the one-bit field takes 1, never -1.
    netlib::skipFailure([&] {
        if (field) field->setFieldVal(value != 0 ? 1 : 0);
    });
}

void frmSoftInputs::overrideViewChanged(int index) {
    // The opposite direction of inCheckClicked(): the field has changed and the box follows. The
    // guard keeps that from becoming another write to the field.
    BusyGuard busy(*this);
    netlib::FieldObj* field = index == 1 ? m_inAOrFld.data() : m_inBOrFld.data();
    if (field) inCheck[index]->setValue(field->FieldVal() != 0);
    setCheckPicture(index);
}

void frmSoftInputs::setCheckPicture(int index) {
    // The choice rests on the enabled and ticked states alone, so call this after changing either.
    // An id of 101 would load ":/icons/101.png".
    const int id = jogAndSwInputs::UpdateCheckbox(inCheck[index]->isEnabled(), inCheck[index]->isChecked());
    inCheck[index]->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(id)));
}

void frmSoftInputs::enableReqChanged(bool newState) {
    BusyGuard busy(*this);
    netlib::skipFailure([&] {
        if (newState) inputOptChk->setChecked(false);
        // Sets the override box once more from the mode m_io reports, so that mode decides how the
        // box ends up.
        ShowInputMode(m_io->ExternalInputs());
    });
}

void frmSoftInputs::backgroundTick() {
    platform::TickPart part("soft inputs");
    if (!m_node) {
        warnTriangle->setVisible(false);
        return;
    }
    netlib::skipFailure([&] {
        // Requested on each tick with a node, ahead of the tests below, because the comparison
        // needs current hardware values.
        if (m_hwInReg) m_hwInReg->Refresh();
        if (m_node->NodeType() != 96) return;
        if (!m_inAOrFld || !m_inBOrFld || !m_hwInAFld || !m_hwInBFld) return;
        // One differing input is enough: software A = 1 against hardware A = 0 counts even if B
        // agrees. The triangle also needs the override box ticked, as only then would switching
        // back change an input.
        const bool differs =
            m_inAOrFld->FieldVal() != m_hwInAFld->FieldVal() || m_inBOrFld->FieldVal() != m_hwInBFld->FieldVal();
        warnTriangle->setVisible(inputOptChk->isChecked() && differs);
    });
}

} // namespace halvane
