/*
 * Drives a support panel for one node: a filtered parameter list with an editor, the measured
 * position, polling statistics and a line for raw text commands. AttachControl takes the network
 * and node, connects their events and fills the widgets through AssignNodeToForm. Most event
 * handlers just set a dirty flag, and the library's timer tick later does the work, so several
 * events between two ticks cost one update. m_loading marks updates made by the code, during which
 * the command, list and filter handlers return at once. Closing or destroying the panel runs
 * unloadPanel once, which saves the placement and lets go of the network.
 */
#include "halvane/expert/frmTechSupport.h"

#include "common/ControlUtils.h"
#include "common/StringTable.h"
#include "controls/ParamEditor.h"
#include "halvane/expert/CommandReplies.h"
#include "halvane/expert/frmFancyCommand.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/NodeCaptionSuffix.h"
#include "netlib/api/DrvEvents.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/TickParts.h"

#include <utility>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace halvane {

using namespace XmlRegShimware;
using namespace XmlRegFormShimware;

namespace {
QString str(int id) { return common::LoadResString(id); }
// Rounds to the nearest whole number, with a tie going to the even one under the default rounding
// mode: 58.5 gives 58 and 59.5 gives 60.
int wholeSetting(const QString& key, double def) { return int(std::nearbyint(XmlGetSettingDbl(key, def))); }
const QString kRed = QStringLiteral("color: black; background-color: #FF0000;");
// The parameter editor's field: 1400 twips until a node is bound, then 2500 (15 twips a pixel).
constexpr int kEditorWidthUnbound = 1400 / 15;
// Both widths are whole-number divisions that drop the remainder: 1400 / 15 gives 93 pixels and
// 2500 / 15 gives 166.
constexpr int kEditorWidthBound = 2500 / 15;

/// A parameter as the browser lists it: the name the node gives the user.
QString listedName(const netlib::ValueObj* v) {
    // SelectParam and SelectListedParam find entries by comparing this text, so the list must be
    // filled with exactly what this returns.
    return v->Value()->LabelText();
}

/// The panels of this type alive now, for the instance number in their keys.
int loadedPanels() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmTechSupport*>(w))
            ++n;
    return n;
}
} // namespace

// Builds the widgets first and restores the saved settings last, because viewChosen and
// UpdateViewMenu use the menu items and the editor. No network or node is known yet; AttachControl
// supplies them.
frmTechSupport::frmTechSupport(QWidget* parent) : uitools::ToolWindow(parent) {
    setObjectName(QStringLiteral("frmTechSupport"));
    setWindowTitle(str(17375));
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    outer->setMenuBar(bar);
    QMenu* file = bar->addMenu(str(17100));
    QAction* fancy = file->addAction(str(7100));
    fancy->setObjectName(QStringLiteral("fileFancy"));
    m_bgItem = file->addAction(str(6950));
    m_bgItem->setObjectName(QStringLiteral("driveBackgroundItem"));
    m_bgItem->setCheckable(true);
    m_nodeMenu = bar->addMenu(str(17300));
    QAction* reset = m_nodeMenu->addAction(str(17301));
    reset->setObjectName(QStringLiteral("nodeResetItem"));
    reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_viewMenu = bar->addMenu(str(17350));
    const QString viewNames[3] = {str(17351), str(17352), str(17353)};
    for (int i = 0; i < 3; ++i) {
        m_viewItems[i] = m_viewMenu->addAction(viewNames[i]);
        m_viewItems[i]->setObjectName(QStringLiteral("nodeDrvView%1").arg(i));
        m_viewItems[i]->setCheckable(true);
        // triggered comes from a user's choice and not from setChecked, so viewChosen can set the
        // check marks without being called again.
        connect(m_viewItems[i], &QAction::triggered, this, [this, i] { viewChosen(i); });
    }
    connect(fancy, &QAction::triggered, this, &frmTechSupport::openMultiCommand);
    connect(m_bgItem, &QAction::triggered, this, &frmTechSupport::toggleBackgroundPoll);
    connect(reset, &QAction::triggered, this, &frmTechSupport::resetNode);

    // the parameter browser with the position at its upper right
    m_browser = new QGroupBox(str(5000), this);
    m_browser->setObjectName(QStringLiteral("ParamBrowserFrame"));
    auto* grid = new QGridLayout(m_browser);
    grid->addWidget(new QLabel(QStringLiteral("Filter:"), m_browser), 0, 0);
    m_filter = new QComboBox(m_browser);
    m_filter->setObjectName(QStringLiteral("filterCombo"));
    grid->addWidget(m_filter, 0, 1);
    m_unit = new QLabel(QStringLiteral("Measured Position:"), m_browser);
    m_unit->setObjectName(QStringLiteral("PosUnitLbl"));
    m_unit->setToolTip(str(7500));
    m_unit->setAlignment(Qt::AlignRight);
    grid->addWidget(m_unit, 0, 2);
    m_list = new QComboBox(m_browser);
    m_list->setObjectName(QStringLiteral("ParamKeyList"));
    m_list->setMinimumWidth(220);
    grid->addWidget(m_list, 1, 0, 1, 2);
    m_posn = new QLabel(QStringLiteral("0"), m_browser);
    m_posn->setObjectName(QStringLiteral("PosnMeasLbl"));
    m_posn->setToolTip(str(7500));
    m_posn->setAlignment(Qt::AlignRight);
    QFont big = m_posn->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_posn->setFont(big);
    grid->addWidget(m_posn, 1, 2);
    m_editor = new controls::ParamEditor(m_browser);
    m_editor->setObjectName(QStringLiteral("ParamValueTxt"));
    m_editor->setInitialText(QStringLiteral("N/A"));
    m_editor->setDisplayMode(controls::ParamEditor::ConfigFileView);
    m_editor->setEditorWidth(kEditorWidthUnbound);
    grid->addWidget(m_editor, 2, 0, 1, 3);
    outer->addWidget(m_browser);
    // A QLabel has no double-click signal, so both labels send their events through eventFilter,
    // which turns a double click into zeroing the position.
    m_unit->installEventFilter(this);
    m_posn->installEventFilter(this);

    auto* stats = new QHBoxLayout;
    stats->addWidget(new QLabel(QStringLiteral("Polling Statistics:"), this));
    const QString barStyle = QStringLiteral("QProgressBar::chunk { background-color: rgb(255, 255, 128); } QProgressBar { text-align: center; }");
    m_period = new QProgressBar(this);
    m_period->setObjectName(QStringLiteral("PeriodBar"));
    m_period->setRange(0, 200);
    m_period->setStyleSheet(barStyle);
    stats->addWidget(m_period, 1);
    stats->addWidget(new QLabel(QStringLiteral("Period"), this));
    m_process = new QProgressBar(this);
    m_process->setObjectName(QStringLiteral("ProcessTime"));
    m_process->setRange(0, 100);
    m_process->setStyleSheet(barStyle);
    stats->addWidget(m_process, 1);
    stats->addWidget(new QLabel(QStringLiteral("Process%"), this));
    outer->addLayout(stats);

    auto* cmdFrame = new QGroupBox(str(5001), this);
    cmdFrame->setObjectName(QStringLiteral("CmdToolFrame"));
    auto* cmdRow = new QHBoxLayout(cmdFrame);
    m_cmd = new QLineEdit(cmdFrame);
    m_cmd->setObjectName(QStringLiteral("CmdToolTxt"));
    m_reply = new QLabel(cmdFrame);
    m_reply->setObjectName(QStringLiteral("CmdRespLbl"));
    m_reply->setFrameShape(QFrame::StyledPanel);
    m_reply->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdRow->addWidget(m_cmd, 1);
    cmdRow->addWidget(m_reply, 1);
    m_reply->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(cmdFrame);
    outer->addStretch(1);

    connect(m_cmd, &QLineEdit::returnPressed, this, &frmTechSupport::commandEntered);
    // activated is emitted when the user picks an entry, not when the code changes the index, so
    // refilling the two lists does not save a setting or start another refill.
    connect(m_filter, qOverload<int>(&QComboBox::activated), this, [this](int) { filterChosen(); });
    connect(m_list, qOverload<int>(&QComboBox::activated), this, [this](int) { listChosen(); });
    // An edit of the parameter clears the message label, which the editor's errors and the command
    // replies share.
    connect(m_editor, &controls::ParamEditor::Change, this, [this](int) { m_reply->clear(); });
    connect(m_editor, &controls::ParamEditor::Error, this, [this](int, const QString& text) {
        m_reply->setText(text);
        m_reply->setStyleSheet(kRed);
    });

    // load
    m_instance = std::max(1, loadedPanels()); // this panel included
    m_loading = true;
    // Each load step has its own skipFailure, so a setting that can't be read doesn't stop the
    // later steps or the construction of the panel.
    netlib::skipFailure([&] { common::ControlUtils::LocalizeForm(this); });
    netlib::skipFailure([&] {
        m_cmd->setText(XmlGetSetting(TechSupKey(QStringLiteral("aloneYqncmd")), QStringLiteral("F")));
    });
    bool viewOk = false;
    netlib::skipFailure([&] {
        viewChosen(wholeSetting(TechSupKey(QStringLiteral("view")), 1));
        viewOk = true;
    });
    // If reading or applying the saved view throws, the panel falls back to view 1, the
    // configuration-file view the editor was given above.
    if (!viewOk)
        viewChosen(1);
    UpdateViewMenu();
    m_loading = false;
    netlib::skipFailure([&] { RestoreFormLoc(this); });
}

// Covers a panel destroyed without being closed. After a normal close m_unloaded is already set
// and the call does nothing.
frmTechSupport::~frmTechSupport() { unloadPanel(); }

// Gives each instance number its own settings branch: instance 2 with the item "view" gives
// TechSup\2\view.
QString frmTechSupport::TechSupKey(const QString& item) const {
    return QStringLiteral("TechSup\\%1\\%2").arg(m_instance).arg(item);
}

// May be called again with another network or node: the old event objects are disconnected before
// the pointers are replaced, or their signals would still reach this panel. The node is stored
// before AssignNodeToForm, which reads it and may set it to null.
void frmTechSupport::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget*, const QString&,
                                   const QString&) {
    if (m_zuqAppEvts)
        disconnect(m_zuqAppEvts, nullptr, this, nullptr);
    if (m_netSuper)
        disconnect(m_netSuper, nullptr, this, nullptr);
    m_net = theNet;
    m_netSuper = theNet ? theNet->NetSupervisor() : nullptr;
    m_zuqAppEvts = theNet ? theNet->AppEvents() : nullptr;
    if (m_zuqAppEvts) {
        connect(m_zuqAppEvts, &netlib::AppEvents::TimerTick, this, &frmTechSupport::tick);
        connect(m_zuqAppEvts, &netlib::AppEvents::PollingProfile, this, &frmTechSupport::pollingProfile);
        // Follows a change of the polling state made elsewhere. setChecked does not emit
        // triggered, so this does not lead back into toggleBackgroundPoll.
        connect(m_zuqAppEvts, &netlib::AppEvents::PollStateChanged, this, [this](bool on) { m_bgItem->setChecked(on); });
        // Sets a flag instead of refilling the list here; the next tick calls
        // PopulateParamBrowser.
        connect(m_zuqAppEvts, &netlib::AppEvents::TechSupportChanged, this, [this](bool) { m_paramsDirty = true; });
    }
    // Access-level changes are reported per adapter, so those of adapters other than this node's
    // are ignored.
    if (m_netSuper)
        connect(m_netSuper, &netlib::NetSupervisor::AccessLevelChanged, this, [this](netlib::NetAdapter* a) {
            if (m_node && a == m_node->Adapter())
                RefreshEnabling(m_active);
        });
    m_node = theNode;
    if (m_net) {
        m_bgItem->setChecked(m_net->BackgroundPoll());
        // unloadPanel switches this mode off again when the last open panel goes.
        m_net->setTechSupport(true);
        m_zuqAppEvts->setProfilePolling(true);
    }
    AssignNodeToForm();
    // Tests the member and not theNode, because AssignNodeToForm also drops the node when the
    // network has none.
    if (!m_node)
        return; // without a node the attach ends here, the offline caption stays
    if (m_lockLevel)
        disconnect(m_lockLevel, nullptr, this, nullptr);
    // A lock change leads through m_lockDirty and the tick to AssignNodeToForm, which works out
    // m_techView again and with it the parameter groups on offer.
    m_lockLevel = m_node->NodeLockLevel();
    if (m_lockLevel)
        connect(m_lockLevel, &netlib::LockLevelObj::Changed, this, [this] { m_lockDirty = true; });
    setWindowTitle(str(17375) + PROJECT::NodeCaptionSuffix(m_node));
    // The caption follows the node's file, its modified mark (a save clears it) and its name.
    for (const auto& c : std::exchange(m_captionConns, {}))
        disconnect(c);
    if (m_net)
        netlib::skipFailure([&] {
            m_captionConns = PROJECT::FollowNodeCaption(m_net->DrvEvents(), this, [this](netlib::PhysDriveObj* node) {
                if (node && node == m_node) UpdateCaption();
            });
        });
    m_enableDirty = true;
}

// Runs on attach and again from the tick after a lock change, so it disconnects each signal source
// before connecting it again; otherwise the handlers would pile up. The caller's m_loading value
// is saved and put back, so calls can nest.
void frmTechSupport::AssignNodeToForm() {
    const bool wasLoading = m_loading;
    m_loading = true;
    if (m_net) {
        try {
            // An empty network puts -1 in the node menu's title and drops the node, which makes
            // AttachControl stop early.
            if (m_net->Nodes().Count() == 0) {
                m_nodeMenu->setTitle(str(17300) + QString::number(-1));
                m_node = nullptr;
            } else if (m_node) {
                // Must be set before PopulateParamBrowser, which reads it to decide whether the
                // restricted groups are listed. Either a lock level of 8 or the debug flag 0x1000
                // is enough.
                m_techView = (m_node->NodeLockLevel() && m_node->NodeLockLevel()->Level() == 8)
                    || (DebuggingFlags::GetDebugFlags() & 0x1000) != 0;
                PopulateParamBrowser();
                m_editor->setEditorWidth(kEditorWidthBound);
                // Puts back the last saved command. As this also runs after a lock change, text
                // typed but not yet entered is replaced.
                m_cmd->setText(XmlGetSetting(TechSupKey(QStringLiteral("aloneYqncmd")), QStringLiteral("# L 00 00")));
                m_nodeMenu->setTitle(QStringLiteral("COM%1").arg(m_node->ComPortNumber()));
                if (m_opMode)
                    disconnect(m_opMode, nullptr, this, nullptr);
                // Cleared first, so that a node without parameter 171 doesn't keep the field of
                // the node before it; UpdateZeroAllowed then passes on that there is no field.
                m_opMode = nullptr;
                if (m_node->ParamExists(171))
                    m_opMode = m_node->Param(171)->Field(QStringLiteral("Operational Mode"));
                if (m_opMode)
                    connect(m_opMode, &netlib::FieldObj::UpdateView, this, [this] { UpdateZeroAllowed(); });
                // Called once directly, since the signal just connected reports later updates and
                // not the present mode.
                UpdateZeroAllowed();
                m_net->DrvEvents()->WatchNode(m_node);
                if (m_posnMeas)
                    disconnect(m_posnMeas, nullptr, this, nullptr);
                m_posnMeas = m_node->PositionParam();
                connect(m_posnMeas, &netlib::ValueObj::ContentChanged, this, [this] { m_unitsDirty = true; });
                m_posnMeas->Refresh();
                // An error code alone is not taken as a failure; the parameter must also read as
                // false. The throw goes to the handler below, which logs it, and the position
                // label keeps its earlier text.
                if (m_posnMeas->ValueErrCode() != 0 && !m_posnMeas->BoolValue())
                    throw netlib::OutsideError(m_posnMeas->ValueErrCode(), m_posnMeas->ParamName(), m_posnMeas->ValueErrText());
                m_posn->setText(m_posnMeas->DisplayNumber()->Text());
                // Gives the tick its starting value, so it doesn't redraw the position until the
                // value or the units change.
                m_lastPos = m_posnMeas->Value()->DblValue();
                showUnits();
            }
        } catch (const std::exception& e) {
            // Logging gets its own skipFailure, since an exception thrown inside this handler
            // would leave the method before m_loading is restored.
            netlib::skipFailure([&] {
                m_net->Logger()->LogLine(
                    QStringLiteral("frmPhoneSupportZuqStandAlone.AssignNodeToForm err=") +
                    QString::fromUtf8(e.what()));
            });
        }
    }
    // Placed after the try block, so the caption and the enabled state are brought up to date even
    // when the node could not be read.
    UpdateCaption();
    RefreshEnabling(m_active);
    m_loading = wasLoading;
}

// Needs m_posnMeas to be set: the attach has just assigned it and the tick tests it first.
void frmTechSupport::showUnits() {
    m_unit->setText(str(6111) + QStringLiteral(" (") + m_posnMeas->DisplayNumber()->UnitText(0) + QLatin1Char(')'));
}

void frmTechSupport::UpdateCaption() {
    // With a node the caption is the one the attach gave (the node's file, or its user ID
    // while it has no file), so a view change never leaves an empty "<>".
    QString caption = str(17375);
    if (!m_node)
        caption += QLatin1Char(' ') + str(5083);
    else
        caption += PROJECT::NodeCaptionSuffix(m_node);
    setWindowTitle(caption);
}

// Passes an empty text and false when the node has no mode field. The result is kept in m_canZero
// for zeroPosition to test.
void frmTechSupport::UpdateZeroAllowed() {
    m_canZero = zeroAllowed(m_opMode ? m_opMode->ValueText() : QString(), bool(m_opMode));
}

// Moves the position by the negative of the number on display, so a reading of 12.5 is adjusted by
// -12.5. The number comes from DisplayNumber, like the label's text, and not from Value(), which
// the tick uses to detect changes.
void frmTechSupport::zeroPosition() {
    if (!m_node || !m_canZero || !m_posnMeas)
        return;
    netlib::skipFailure([&] { m_node->AdjustPosition(-m_posnMeas->DisplayNumber()->DblValue()); });
}

bool frmTechSupport::adapterReady() const {
    return m_node && m_node->Adapter() && m_node->Adapter()->Ready();
}

// Sends the typed line to the node and shows the reply or the error in the label. Without a node
// or network it shows the offline text and saves nothing.
void frmTechSupport::commandEntered() {
    if (m_loading)
        return;
    if (!m_node || !m_net) {
        m_reply->setText(QStringLiteral("* OFFLINE *"));
        m_reply->setStyleSheet(kRed);
        return;
    }
    m_loading = true;
    m_cmd->setText(m_cmd->text().toUpper());
    m_loading = false;
    // Saved before sending, so a command that fails, or is entered while the adapter is not ready,
    // is still remembered.
    netlib::skipFailure([&] { XmlSaveSetting(TechSupKey(QStringLiteral("aloneYqncmd")), m_cmd->text()); });
    if (!adapterReady())
        return;
    QString reply;
    try {
        m_node->TextCommand(m_cmd->text(), 2000, 0, reply);
    } catch (const netlib::OutsideError& e) {
        m_reply->setText(e.description());
        // A first failure gives red text. Both error styles contain #FF0000, so a second failure
        // in a row finds it and switches to black on red. A successful command clears the style,
        // and the next failure starts with red text again.
        m_reply->setStyleSheet(m_reply->styleSheet().contains(QLatin1String("#FF0000")) ? kRed : QStringLiteral("color: #FF0000;"));
        return;
    } catch (const std::exception& e) {
        m_reply->setText(QString::fromUtf8(e.what()));
        m_reply->setStyleSheet(QStringLiteral("color: #FF0000;"));
        return;
    }
    m_reply->setStyleSheet(QString());
    m_reply->setText(reply + replyHexSuffix(reply));
}

void frmTechSupport::pollingProfile(double t1, double t2, double t3) {
    // QProgressBar ignores a value outside its range and would keep showing the old one, so the
    // value is clamped: 250 fills the bar at 200. The caption comes from t2, not from the bar's
    // value.
    m_period->setValue(std::clamp(int(std::nearbyint(t1)), 0, 200));
    m_period->setFormat(QLocale().toString(std::nearbyint(t2), 'f', 0) + QStringLiteral("msec"));
    const int p = processPercent(t1, t3);
    m_process->setValue(std::clamp(p, 0, 100));
    // The text shows the percentage before clamping, so 130 gives a full bar labelled 130%. A lone
    // percent sign is not one of the bar's placeholders and is shown as it is.
    m_process->setFormat(QString::number(p) + QLatin1Char('%'));
}

// Does the work the signal handlers have flagged. Each risky step has its own skipFailure, so a
// failed read of the position doesn't hold up the later steps.
void frmTechSupport::tick() {
    platform::TickPart part("tech support");
    netlib::skipFailure([&] {
        // A change of units must redraw the number even when the underlying value is the same, so
        // m_unitsDirty is tested here and cleared only after the unit label is done.
        if (m_posnMeas && (m_posnMeas->Value()->DblValue() != m_lastPos || m_unitsDirty)) {
            m_posn->setText(m_posnMeas->DisplayNumber()->Text());
            m_lastPos = m_posnMeas->Value()->DblValue();
        }
    });
    if (m_unitsDirty) {
        netlib::skipFailure([&] {
            if (m_posnMeas) showUnits();
        });
        m_unitsDirty = false;
    }
    if (m_enableDirty) {
        RefreshEnabling(m_active);
        m_enableDirty = false;
    }
    if (m_lockDirty) {
        // The flag is cleared before the call, so a lock change that arrives during the rebuild
        // sets it again and is handled on the next tick. The parameter flag below works the same
        // way.
        m_lockDirty = false;
        AssignNodeToForm();
    }
    if (m_paramsDirty) {
        m_paramsDirty = false;
        PopulateParamBrowser();
    }
    netlib::skipFailure([&] {
        netlib::ValueObj* v = m_editor->ValueObjRef();
        // Reads the edited parameter again only while background polling is on, the adapter is
        // ready and the parameter is volatile; other values stay as last read.
        if (m_net && m_node && v && m_net->BackgroundPoll() && adapterReady() && v->IsVolatile())
            v->Refresh();
    });
}

// Stores the active state and applies it to the input widgets. m_inEnabling makes a nested call
// return at once. The filter also needs a node and more than one entry, as a single entry offers
// no choice.
void frmTechSupport::RefreshEnabling(bool active) {
    if (m_inEnabling)
        return;
    m_inEnabling = true;
    m_active = active;
    m_cmd->setEnabled(active);
    m_list->setEnabled(active);
    m_editor->setEditorEnabled(active);
    m_filter->setEnabled(m_node && active && m_filter->count() > 1);
    m_inEnabling = false;
}

// Records the activation and leaves the enabling to the next tick.
void frmTechSupport::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        m_active = isActiveWindow();
        m_enableDirty = true;
    }
    uitools::ToolWindow::changeEvent(event);
}

bool frmTechSupport::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_posn || watched == m_unit) && event->type() == QEvent::MouseButtonDblClick) {
        zeroPosition();
        // Returning true consumes the double click, so the label does not handle it as well.
        return true;
    }
    return uitools::ToolWindow::eventFilter(watched, event);
}

// Refills the group filter and the parameter list from the node and then selects a parameter. The
// filter is read from a key without the instance number, so all panels share it, while the
// selected parameter is kept per instance.
void frmTechSupport::PopulateParamBrowser() {
    int filter = -1;
    netlib::skipFailure([&] { filter = wholeSetting(QStringLiteral("param filt"), -1); });
    const bool wasLoading = m_loading;
    m_loading = true;
    try {
        if (!m_node || !m_net) {
            m_filter->clear();
            m_filter->addItem(str(17004));
            m_filter->setCurrentIndex(0);
            m_filter->setEnabled(false);
            // This early return skips the end of the method, so m_loading has to be restored here
            // too.
            m_loading = wasLoading;
            return;
        }
        m_filter->clear();
        m_filter->addItem(QStringLiteral("All Items"), -1);
        // groups sorted stably by their sort text; groups without a parameter of the node left out
        auto groups = netlib::ValueObj::ParamGroups();
        std::vector<netlib::ValNumObj*> sorted;
        for (const auto& g : groups) {
            // Finds the first entry with a greater text and inserts before it, so groups with
            // equal texts keep their order: a second B added to A, B, C lands between B and C. The
            // list holds bare pointers, so groups must live as long as it does.
            auto at = std::find_if(sorted.begin(), sorted.end(), [&](netlib::ValNumObj* s) {
                return QString::compare(s->StrVal(), g->StrVal(), Qt::CaseSensitive) > 0;
            });
            sorted.insert(at, g.get());
        }
        const auto& params = m_node->ParamsByName();
        // Runs from the end, because erasing an entry shifts those after it, and these have
        // already been checked.
        for (int i = int(sorted.size()) - 1; i >= 0; --i) {
            const bool used = std::any_of(params.begin(), params.end(),
                                          [&](netlib::ValueObj* v) { return v->ParamGroup() == sorted[size_t(i)]->NumVal(); });
            if (!used)
                sorted.erase(sorted.begin() + i);
        }
        for (netlib::ValNumObj* g : sorted) {
            // Group 10 and groups without a name are listed only when m_techView is set. A named
            // group with another number is listed in either case.
            if (!((g->NumVal() != 10 && !g->ItemName().isEmpty()) || m_techView))
                continue;
            if (g->ItemName().isEmpty())
                g->setItemName(QStringLiteral("*Tech. Support*"));
            m_filter->addItem(g->ItemName(), g->NumVal());
        }
        int at = m_filter->findData(filter);
        // The saved group may not exist for this node. The list then shows all items, but the
        // saved setting is left as it is.
        if (at < 0) {
            at = 0;
            filter = -1;
        }
        m_filter->setCurrentIndex(at);
        m_filter->setEnabled(m_active && m_filter->count() > 1);
        int p = 59;
        netlib::skipFailure([&] { p = wholeSetting(TechSupKey(QStringLiteral("alonePnum")), 59); });
        m_list->clear();
        netlib::ValueObj* chosen = nullptr;
        QStringList names;
        for (netlib::ValueObj* v : params) {
            if (filter != -1 && v->ParamGroup() != filter)
                continue;
            names.append(listedName(v));
            // Takes the first parameter that passes the filter and replaces it if the saved number
            // turns up. With 12, 59 and 80 listed, a saved 59 selects 59, while a saved 7 leaves
            // 12.
            if (!chosen || v->Number() == p)
                chosen = v;
            if (!m_lockLevel)
                m_lockLevel = v->LockObj();
        }
        names.sort(); // the list keeps its entries sorted
        m_list->addItems(names);
        if (chosen)
            SelectParam(chosen->Number());
    } catch (const std::exception& e) {
        DebuggingFlags::DebugTrace(QStringLiteral("frmTechSupport.PopulateParamBrowser err=") + netlib::failureDescription(e),
                                   -1);
    }
    // SelectParam ends with m_loading false, so the caller's value must be put back here;
    // AssignNodeToForm counts on it still being true after this call.
    m_loading = wasLoading;
}

// Shows parameter num in both the list and the editor. If the node lacks it or the filter hides
// it, both stay as they are.
void frmTechSupport::SelectParam(int num) {
    if (!m_node)
        return;
    m_loading = true;
    netlib::skipFailure([&] {
        if (m_node->ParamExists(num)) {
            netlib::ValueObj* v = m_node->Param(num);
            const int at = m_list->findText(listedName(v));
            if (at >= 0) {
                m_list->setCurrentIndex(at);
                m_editor->setValueObjRef(v);
                UpdateParamBrowserCaptions();
            }
        }
    });
    m_loading = false;
}

// Maps the chosen text back to a parameter, because the entries are sorted by text and their index
// says nothing about the parameter's number. If nothing matches, the editor gets parameter 59.
void frmTechSupport::SelectListedParam() {
    if (!m_node) {
        UpdateParamBrowserCaptions();
        return;
    }
    netlib::skipFailure([&] {
        if (m_list->currentIndex() >= 0) {
            for (netlib::ValueObj* v : m_node->ParamsByName())
                if (listedName(v) == m_list->currentText()) {
                    SelectParam(v->Number());
                    // Leaves just the lambda, which skips the fallback to parameter 59 below.
                    return;
                }
        }
        m_editor->setValueObjRef(m_node->Param(59));
        UpdateParamBrowserCaptions();
    });
}

void frmTechSupport::listChosen() {
    if (m_loading)
        return;
    SelectListedParam();
    // Saves the number of the parameter the editor now holds, so after the fallback it is 59 that
    // is stored.
    if (netlib::ValueObj* v = m_editor->ValueObjRef())
        netlib::skipFailure([&] {
            XmlSaveSetting(TechSupKey(QStringLiteral("alonePnum")), numberText(qint32(v->Number())));
        });
}

// Hands the choice over through the setting: it is saved first, and PopulateParamBrowser reads it
// back on the next tick. The list is therefore not rebuilt inside its own combo box's signal.
void frmTechSupport::filterChosen() {
    if (m_loading || m_filter->count() < 1)
        return;
    netlib::skipFailure([&] {
        XmlSaveSetting(QStringLiteral("param filt"), QString::number(m_filter->currentData().toInt()));
    });
    m_paramsDirty = true;
}

void frmTechSupport::UpdateParamBrowserCaptions() {
    netlib::ValueObj* v = m_editor->ValueObjRef();
    if (!v) {
        m_browser->setTitle(str(5000));
        return;
    }
    const int d = v->DriveParamNum();
    // Adds the drive's number in decimal and hexadecimal, so 26 gives " #26(0x1A)". A negative
    // number leaves the plain title.
    m_browser->setTitle(d >= 0 ? str(5000) + QStringLiteral(" #%1(0x%2)").arg(d).arg(QString::number(d, 16).toUpper())
                               : str(5000));
    m_editor->RefreshValue();
}

// The three items are not in an exclusive action group, so this loop keeps one checked. It also
// puts the mark back when the user clicks the item that is already checked.
void frmTechSupport::viewChosen(int index) {
    for (int i = 0; i < 3; ++i)
        m_viewItems[i]->setChecked(i == index);
    netlib::skipFailure([&] { XmlSaveSetting(TechSupKey(QStringLiteral("view")), QString::number(index)); });
    UpdateViewMenu();
}

void frmTechSupport::UpdateViewMenu() {
    // the drive, configuration-file and application views
    const QString suffix[3] = {str(5081), str(5080), str(5079)};
    // The order must match the menu items and the suffix array, since one index serves all three.
    const int mode[3] = {controls::ParamEditor::DriveView, controls::ParamEditor::ConfigFileView,
                         controls::ParamEditor::ApplicationView};
    QString text;
    for (int i = 0; i < 3; ++i)
        if (m_viewItems[i]->isChecked()) {
            m_editor->setDisplayMode(mode[i]);
            text = suffix[i];
        }
    m_viewMenu->setTitle(str(5039) + text);
    UpdateCaption();
}

// Resets just the attached node, or the networks when there is no node. skipFailure keeps an
// exception from jumping over the restore below, which would leave the wait cursor on for the
// whole application.
void frmTechSupport::resetNode() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    netlib::skipFailure([&] {
        if (m_node)
            m_node->ResetNode();
        else if (m_net)
            m_net->ResetNetworks();
    });
    QGuiApplication::restoreOverrideCursor();
}

void frmTechSupport::toggleBackgroundPoll() {
    // the action has already inverted its check
    netlib::skipFailure([&] {
        if (m_net)
            m_net->setBackgroundPoll(m_bgItem->isChecked());
    });
}

// Each call opens another console. It has no parent and deletes itself on closing, so this panel
// keeps no pointer to it.
void frmTechSupport::openMultiCommand() {
    auto* console = new frmFancyCommand;
    console->setAttribute(Qt::WA_DeleteOnClose);
    console->setWindowFlag(Qt::Window, true);
    console->setNetworkRef(m_net);
    console->show();
}

// Takes the parameter away from the editor and disconnects the event objects before clearing the
// pointers, so no tick arrives afterwards. With the pointers null, a late call to zeroPosition or
// commandEntered takes its branch for no node.
void frmTechSupport::ReleaseRefs() {
    for (const auto& c : std::exchange(m_captionConns, {}))
        disconnect(c);
    m_editor->setValueObjRef(nullptr);
    if (m_zuqAppEvts)
        disconnect(m_zuqAppEvts, nullptr, this, nullptr);
    if (m_netSuper)
        disconnect(m_netSuper, nullptr, this, nullptr);
    m_zuqAppEvts = nullptr;
    m_netSuper = nullptr;
    m_opMode = nullptr;
    m_lockLevel = nullptr;
    m_posn->setText(QStringLiteral("- - - - - - - - - - - -"));
    m_posnMeas = nullptr;
    m_node = nullptr;
    m_net = nullptr;
}

// Reached from both closeEvent and the destructor; m_unloaded makes the second call do nothing.
void frmTechSupport::unloadPanel() {
    if (m_unloaded)
        return;
    m_unloaded = true;
    netlib::skipFailure([&] { SaveFormLoc(this); });
    // the library leaves tech-support mode with the last open panel, not with the first one closed
    int others = 0;
    // Skips panels that are closed but not yet deleted. With two panels open, closing the first
    // counts one other and leaves the mode on; closing the second counts none and switches it off.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<frmTechSupport*>(w); p && p != this && !p->m_unloaded)
            ++others;
    if (m_net && others == 0) netlib::skipFailure([&] { m_net->setTechSupport(false); });
    // Must come last, because it clears m_net, which the line above still needs.
    ReleaseRefs();
}

void frmTechSupport::closeEvent(QCloseEvent* event) {
    unloadPanel();
    uitools::ToolWindow::closeEvent(event);
}

} // namespace halvane
