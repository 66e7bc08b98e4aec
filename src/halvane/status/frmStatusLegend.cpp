/*
 * Shows the exceptions of the attached node in a text box above a fixed table that explains the
 * exception types. The text has two sources kept apart: m_latched, read from the node's alert
 * register, and m_moveProblem, handed in through UpdateTransientExceptions. A change of either
 * ends in RefreshTextBox, which composes both into m_shown and puts it in the box. Register
 * changes rebuild the text at once, without waiting for a tick; the ticks only serve to enable or
 * disable the controls after a refresh was requested.
 */
#include "halvane/status/frmStatusLegend.h"

#include "common/ResCaptions.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/status/StatusLegendText.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

namespace {

// The legend: a header row and four rows of what each exception type means.
const char* const kLegend[5][4] = {
    {"", "Shutdown", "Move Lock", "Warning"},
    {"Motion", "Disallows motion", "Disallows motion", " Allows motion if cause is no longer present"},
    {"Servo", "Servo turns off", "Servo stays on", "Servo stays on"},
    {"Indicator", "Yellow LED slow blinks", "Yellow LED slow blinks", "Green LED fast blinks"},
    {"Clearing", "Click Actions / Clear Exceptions to clear", "Click Actions / Clear E-Stop to clear",
     "Clears automatically at start of next move or when cause is no longer present"},
};

} // namespace

frmStatusLegend::frmStatusLegend(QWidget* parent) : SetupDialog(QStringLiteral("frmStatusLegend"), parent) {
    construct([this] { build(); });
}

frmStatusLegend::~frmStatusLegend() {
    // The connected lambda calls RebuildAlertText(), which uses members and the text box, so it is
    // cut before they are destroyed.
    disconnect(m_alertWatch);
}

void frmStatusLegend::build() {
    setObjectName(QStringLiteral("frmStatusLegend"));
    setWindowTitle(QStringLiteral(":6113:Exceptions"));
    setWindowFlag(Qt::Tool, false);
    m_live = new LiveWindowLink(this, this);
    connect(m_live, &LiveWindowLink::ticked, this, &frmStatusLegend::timerTick);

    Frame2 = new QGroupBox(QStringLiteral("Detail on Current Exceptions"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    AlertTxtBox = new QFrame(Frame2);
    AlertTxtBox->setObjectName(QStringLiteral("AlertTxtBox"));
    AlertTxt = new QPlainTextEdit(AlertTxtBox);
    AlertTxt->setObjectName(QStringLiteral("AlertTxt"));
    AlertTxt->setReadOnly(true);
    // Long lines wrap at the box's width, which is why the horizontal scroll bar can be switched
    // off below.
    AlertTxt->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    AlertTxt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AlertTxt->setMinimumHeight(70);
    auto* boxLayout = new QVBoxLayout(AlertTxtBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(AlertTxt);
    (new QVBoxLayout(Frame2))->addWidget(AlertTxtBox);

    Frame1 = new QGroupBox(QStringLiteral("Exception Types"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Picture = new QFrame(Frame1);
    Picture->setObjectName(QStringLiteral("Picture"));
    auto* grid = new QGridLayout(Picture);
    grid->setHorizontalSpacing(12);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 4; ++c) {
            auto* l = new QLabel(QString::fromLatin1(kLegend[r][c]), Picture);
            l->setObjectName(QStringLiteral("Label"));
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Headings are the top row and the left column. The corner cell belongs to both and is
            // an empty label.
            if (r == 0 || c == 0) {
                QFont f = l->font();
                f.setBold(true);
                l->setFont(f);
            }
            grid->addWidget(l, r, c);
        }
    }
    // The three exception columns share the spare width equally, while the heading column keeps
    // the width its text needs.
    for (int c = 1; c < 4; ++c) grid->setColumnStretch(c, 1);
    (new QVBoxLayout(Frame1))->addWidget(Picture);

    ExitCmd = new QPushButton(QStringLiteral(":18852:Close"), this);
    ExitCmd->setObjectName(QStringLiteral("ExitCmd"));
    connect(ExitCmd, &QPushButton::clicked, this, [this] { unload(); });

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ExitCmd);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame2);
    // With the stretch of 1 the legend takes the extra height when the window grows.
    layout->addWidget(Frame1, 1);
    layout->addLayout(bottom);
    resize(640, 380);
    localizeCaptions();
    // Fills the box before any node is attached, so m_shown and the box agree from the start. It
    // needs AlertTxt and so cannot come before the widgets are made.
    RefreshTextBox();
}

// ---------------------------------------------------------------- load, attach and release

void frmStatusLegend::resetDesign() {
    // The enabling waits for the first tick after the window became (in)active.
    m_live->requestRefresh();
    // Reads the register again at once instead of waiting for its next change.
    RebuildAlertText();
}

void frmStatusLegend::BindNode(netlib::PhysDriveObj* node) {
    m_node = node;
    m_hadNode = node != nullptr;
    if (!node) {
        disconnect(m_alertWatch);
        m_alertReg = nullptr;
    } else {
        // A failing read of the register keeps the register held before.
        netlib::skipFailure([&] {
            netlib::ValueObj* reg = node->Param(175);
            // Without this, binding the same register twice would leave two connections, and each
            // change would rebuild the text twice.
            disconnect(m_alertWatch);
            m_alertReg = reg;
            if (reg)
                m_alertWatch = connect(reg, &netlib::ValueObj::ContentChanged, this,
                                       [this] { RebuildAlertText(); });
        });
    }
    // Runs on both paths: with a node it shows the alerts already latched, without one it clears
    // those of the node before.
    RebuildAlertText();
    // The controls are checked again on the next tick, since the attached node has changed.
    m_live->requestRefresh();
}

void frmStatusLegend::BindNetwork(netlib::NetLib* net) {
    SetupDialog::BindNetwork(net);
    // The ticks come from the network, so without one timerTick() is no longer called and the
    // controls keep the state they had.
    if (net)
        netlib::skipFailure([&] { m_live->subscribe(net, LiveWindowLink::TimerTicks); });
    else
        m_live->unsubscribe();
}

void frmStatusLegend::ReleaseNodeRefs() {
    disconnect(m_alertWatch);
    // Must be null before the rebuild below, which would otherwise read the old register once
    // more.
    m_alertReg = nullptr;
    m_live->unsubscribe();
    // Without a register there are no latched alerts: the box never goes on
    // showing those of a node the window no longer follows.
    RebuildAlertText();
    SetupDialog::ReleaseNodeRefs();
}

// ---------------------------------------------------------------- the text

void frmStatusLegend::UpdateTransientExceptions(const QString& newMsg) {
    // Replaced only here. A rebuild of the alerts leaves it in place, so a change in the register
    // does not wipe the message about a move; a new call overwrites the old message.
    m_moveProblem = StatusLegendText::moveProblem(newMsg);
    RefreshTextBox();
}

void frmStatusLegend::RebuildAlertText() {
    // Cleared before the read, so a failing read leaves an empty list and not the alerts of the
    // read before.
    m_latched.clear();
    netlib::skipFailure([&] { m_latched = StatusLegendText::latchedAlerts(m_alertReg); });
    RefreshTextBox();
}

void frmStatusLegend::RefreshTextBox() {
    // Kept as a member so that alertText() returns the composed text itself and need not read it
    // back from the edit control.
    m_shown = StatusLegendText::compose(m_latched, m_moveProblem);
    AlertTxt->setPlainText(m_shown);
}

QString frmStatusLegend::alertText() const {
    return m_shown;
}

void frmStatusLegend::requestClearAlerts() {
    // Only passes the request on: the clearing is up to whoever is connected to the signal. The
    // list here changes when the register does. Without a node nothing is emitted.
    if (m_node) Q_EMIT ClearAlerts();
}

// ---------------------------------------------------------------- ticks

void frmStatusLegend::timerTick() {
    // Takes the request made by resetDesign() or BindNode(), so ticks with none waiting end here
    // and leave the controls alone.
    if (!m_live->takeRefresh()) return;
    // Read at the tick and not when the refresh was requested, so the controls follow the state
    // the window has settled in.
    const bool on = m_live->active();
    netlib::skipFailure([&] { LiveWindowLink::enableInputControls(this, on); });
}

} // namespace halvane
