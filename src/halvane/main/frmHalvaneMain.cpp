// Life cycle of the main window: creation, NetworkRef, MainForm, load, resize,
// window messages and unload; the public members of the window; its trace.

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/main/DriverEventFeed.h"
#include "halvane/main/NetworkStates.h"
#include "halvane/main/PanelHost.h"
#include "halvane/main/NodeAttach.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/tuner/AutoTuner.h"
#include "panels/motor/MotorPanel.h"
#include "panels/scope/ScopePanel.h"
#include "uitools/ToolWindow.h"
#include "halvane/main/MotorFileCommands.h"
#include "halvane/main/frmHalvaneMain_p.h"
#include "panels/template/DalOwzTemplateCtl.h"

#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/PerformanceTimerObj.h"
#include "halvane/foundation/WinHook.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/NodeTree.h"
#include "halvane/main/portDetector.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/CTimerMM.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "platform/Dialogs.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

using mainwin::kAllBits;
using mainwin::kLifeCycle;

namespace mainwin {

QString currentErrorText() {
    try {
        throw;
    } catch (const netlib::OutsideError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

int twipsToPixels(double twips) {
    double dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
    return qRound(twips / 15.0 * dpi / 96.0);
}

double pixelsToTwips(int pixels) {
    double dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
    return pixels * 15.0 * 96.0 / dpi;
}

} // namespace mainwin

namespace {

// Design layout, in twips.
constexpr double kMargin = 120;
constexpr double kTreeWidth = 2700;
constexpr double kPanelWidth = 9285;
constexpr double kPanelHeight = 3105;
constexpr double kScopeGap = 60;
/// Height of the scope panel before it reports its own.
constexpr int kScopeDesignHeight = 4800;
/// Rows of the window below the scope panel (caption, menu bar, border).
constexpr double kBelowScope = 550;

} // namespace

// ===========================================================================
// Creation
// ===========================================================================

frmHalvaneMain::frmHalvaneMain(QWidget* parent) : frmHalvaneMain(ToolWindowRegistry::production(), parent) {}

frmHalvaneMain::frmHalvaneMain(ToolWindowRegistry registry, QWidget* parent)
    : QMainWindow(parent), m_registry(std::move(registry)) {
    setObjectName(typeName());
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_ticks = std::make_unique<MainTickDispatcher>(m_session, static_cast<MainTickServices&>(*this));
    connect(&m_session, &MainSession::modesChanged, this, [this] { UpdateDevMenus(); });
    buildControls();
    // The tuner, the motor-file procedures and the tool windows (the tuner
    // follows the node from the first attach on).
    m_autoTuner = m_registry.createTuner(this);
    m_autoTuner->setEvents(this);
    m_motorFiles = m_registry.createMotorFiles();
    m_panelHost = new PanelHost(m_session, *this, *this, *this,
                                PanelHost::Panels{*OfflineSubForm, *DalPlaceHolderSubForm, *DalZorbCtl1, *ScopeFormBrx1,
                                                  *TopLeftHeightTargetLbl, *ImageBrxLogo, *NodeTreeView},
                                this, this);
    m_feed = new DriverEventFeed(m_session, *this, *m_nodeTree, *ScopeFormBrx1, this);
    m_toolWindows = new ToolWindows(m_session, *this, m_registry, *this, *ScopeFormBrx1, *DalZorbCtl1,
                                    *m_autoTuner, this, this);
    buildMenuBar();
    Form_Initialize();
    // The design height until the scope panel reports its own.
    ScopeFormBrx1_ScopeHeightChanged(kScopeDesignHeight);
    disableUnavailableEntries();
}

frmHalvaneMain::~frmHalvaneMain() {
    if (m_loaded && !m_unloaded) Form_Unload();
    dropNetworkObject();
    // The tool windows are top-level windows of their own; they go with the main window.
    if (m_toolWindows) m_toolWindows->destroyAll();
}

void frmHalvaneMain::buildControls() {
    using mainwin::twipsToPixels;
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainArea"));
    setCentralWidget(central);

    WinHook1 = new WinHook(this, this);
    WinHook1->setObjectName(QStringLiteral("WinHook1"));
    connect(WinHook1, &WinHook::WindowActivated, this, [this](QWidget* window, bool active) {
        if (window == this) WinHook1_Message(6, active ? 1 : 0);
    });

    NodeTreeView = new Tree(central);
    NodeTreeView->setObjectName(QStringLiteral("NodeTreeView"));
    NodeTreeView->setGeometry(twipsToPixels(kMargin), twipsToPixels(kMargin), twipsToPixels(kTreeWidth),
                              twipsToPixels(kPanelHeight + kScopeGap + kScopeDesignHeight));
    m_nodeTree = new NodeTree(NodeTreeView, m_session, *this, this, this);
    connect(NodeTreeView, &Tree::Click, m_nodeTree, &NodeTree::NodeTreeView_Click);
    connect(NodeTreeView, &Tree::KeyDown, m_nodeTree, &NodeTree::NodeTreeView_KeyDown);
    connect(NodeTreeView, &Tree::BeforeCellEdit, m_nodeTree, &NodeTree::NodeTreeView_BeforeCellEdit);
    connect(NodeTreeView, &Tree::AfterCellEdit, this, [this](int row, int col, const QString& caption) {
        NodeTreeView_AfterCellEdit(row, col, caption);
    });

    const double panelLeft = kMargin + kTreeWidth + kMargin;
    TopLeftHeightTargetLbl = new QLabel(central);
    TopLeftHeightTargetLbl->setObjectName(QStringLiteral("TopLeftHeightTargetLbl"));
    TopLeftHeightTargetLbl->setGeometry(twipsToPixels(panelLeft), twipsToPixels(kMargin), 1, 1);

    ImageBrxLogo = new QLabel(central);
    ImageBrxLogo->setObjectName(QStringLiteral("ImageBrxLogo"));
    ImageBrxLogo->setGeometry(twipsToPixels(kMargin), twipsToPixels(kMargin), twipsToPixels(kTreeWidth),
                              twipsToPixels(900));
    ImageBrxLogo->setAlignment(Qt::AlignCenter);
    ImageBrxLogo->setText(QStringLiteral("<b>Halvane</b>"));
    ImageBrxLogo->lower();

    portLabel = new QLabel(central);
    portLabel->setObjectName(QStringLiteral("portLabel"));
    portLabel->setGeometry(twipsToPixels(kMargin), twipsToPixels(kMargin + 960), twipsToPixels(kTreeWidth),
                           twipsToPixels(600));
    portLabel->setWordWrap(true);

    DalPlaceHolderSubForm = new DalOwzTemplateCtl(central);
    DalPlaceHolderSubForm->setObjectName(QStringLiteral("DalPlaceHolderSubForm"));
    DalPlaceHolderSubForm->move(twipsToPixels(panelLeft), twipsToPixels(kMargin));

    DalZorbCtl1 = m_registry.createMotorPanel(central);
    QWidget* motor = DalZorbCtl1->panelWidget();
    motor->setObjectName(QStringLiteral("DalZorbCtl1"));
    motor->setGeometry(twipsToPixels(panelLeft), twipsToPixels(kMargin), twipsToPixels(kPanelWidth),
                       twipsToPixels(kPanelHeight));
    motor->hide();

    OfflineSubForm = new DalOwzTemplateCtl(central);
    OfflineSubForm->setObjectName(QStringLiteral("OfflineSubForm"));
    OfflineSubForm->move(twipsToPixels(panelLeft), twipsToPixels(kMargin));

    ScopeFormBrx1 = m_registry.createScopePanel(central);
    QWidget* scope = ScopeFormBrx1->panelWidget();
    scope->setObjectName(QStringLiteral("ScopeFormBrx1"));
    scope->setGeometry(twipsToPixels(panelLeft), twipsToPixels(kMargin + kPanelHeight + kScopeGap),
                       twipsToPixels(kPanelWidth), twipsToPixels(kScopeDesignHeight));
    ScopeFormBrx1->setEvents(this);

    resize(twipsToPixels(panelLeft + kPanelWidth + kMargin), height());
}

void frmHalvaneMain::Form_Initialize() {
    auto step = [this](auto&& fn) {
        mainwin::skip(fn,
                      [this](const QString& d) { TraceLine(QStringLiteral(".Initialize ") + d, kAllBits); });
    };
    // 1. Hot-key dispatcher.
    step([&] { m_hotKeyProc = new HotKeyProcessorObj(this); });
    // 2. Port detector: multi-port mode on the maker's devices.
    step([&] {
        m_zorbDiagDetect = new portDetector(this);
        m_zorbDiagDetect->setSearchForMultiplePorts(true);
        m_zorbDiagDetect->setSearchForQrm(true);
        m_zorbDiagDetect->setSearchForExar(false);
        m_zorbDiagDetect->setSearchForFTDI(false);
        bool vyq = true;
        m_zorbDiagDetect->setSearchForVyq(vyq);
        m_networkStates = new NetworkStates(
            m_session, *this, *this,
            NetworkStates::Views{*m_nodeTree, *OfflineSubForm, *ScopeFormBrx1, *portLabel, *m_zorbDiagDetect},
            this);
    });
    // 3. Loop state.
    m_session.setPendingNode(-1);
    m_nodeTree->setRenameInProgress(false);
    m_session.setLastNodeIndex(-1);
    m_session.setFlashMode(false);
    m_scopeHeight = 0;
    // 4. Captions.
    step([&] { ResCaptions::LocalizeForm(this); });
    // 5. The placeholder panel.
    step([&] {
        DalPlaceHolderSubForm->setDisplayMsg(QStringLiteral("???"));
        DalPlaceHolderSubForm->setTemplateItemsShow(false);
    });
    // 7. Panel collection: the panel host's.
    // 8. Height from the scope panel.
    step([&] { applyScopeHeight(); });
    // 9. The node-state image table is the node tree's (filled when it is made).
    // 10. Offline view; check the ports on the first tick.
    step([&] { SetupOfflineView(false); });
    m_session.requests().portCheck = true;
    // 11.
    TraceLine(QStringLiteral(".Form_Initialized"), kLifeCycle);
    // 12. Attaching a node, with the one-shot timer of the on-connect prompts.
    m_attach = new NodeAttach(m_session, *this, *this, *this,
                              NodeAttach::Parts{*m_panelHost, *m_toolWindows, *m_networkStates, *m_nodeTree,
                                                *OfflineSubForm, *ScopeFormBrx1, *m_autoTuner},
                              this);
}

// ===========================================================================
// NetworkRef, MainForm
// ===========================================================================

void frmHalvaneMain::setNetworkRef(netlib::NetLib* newValue) {
    try {
        for (const auto& c : m_netConnections)
            disconnect(c);
        m_netConnections.clear();
        // 1-2.
        // 3. Event sources.
        m_session.setNetwork(newValue);
        if (m_networkStates) m_networkStates->bind(m_session.supervisor());
        m_feed->bind(m_session.driverEvents());
        if (m_session.appEvents()) {
            m_netConnections << connect(m_session.appEvents(), &netlib::AppEvents::TimerTick, this,
                                        &frmHalvaneMain::m_zuqAppEvts_TimerTick);
            m_netConnections << connect(m_session.appEvents(), &netlib::AppEvents::BackgroundTick, this,
                                        &frmHalvaneMain::m_zuqAppEvts_BackgroundTick);
        }
        // 4. The program's trace flags follow the library logger's mask.
        if (newValue && newValue->Logger()) DebuggingFlags::SetDebugFlags(newValue->Logger()->TraceMask());
        // 5. The window's hot keys.
        if (!m_mainKeys) {
            m_mainKeys = std::make_unique<MainHotKeys>(this, m_session, static_cast<MainHotKeysHost*>(this));
        }
        m_mainKeys->setNetwork(newValue);
        // 6. Tuning-support mode carried into the library.
        if (m_mainKeys->techSupport() && newValue) MainHotKeys::setLibraryTechSupport(newValue, true);
    } catch (...) {
        const QString d = mainwin::currentErrorText();
        const QString line = typeName() + QStringLiteral(".NetworkRef err=") + d + QStringLiteral(", src=") +
                             typeName() + QStringLiteral("\r\n");
        TraceLine(line, kAllBits);
        if (m_session.network() && m_session.network()->Logger()) mainwin::skip([&] { m_session.network()->Logger()->LogLine(line); });
    }
}

void frmHalvaneMain::setMainForm(bool newState) {
    m_mainForm = newState;
    // Touching the hook loads the window (Form_Load) when it has not loaded yet.
    WinHook1->setMode(newState ? 1 : 0);
    if (!m_loaded) Form_Load();
    if (m_hotKeyProc && m_session.appEvents()) m_hotKeyProc->Connect(m_session.appEvents(), WinHook1);
    if (m_mainKeys) mainwin::skip([&] { m_mainKeys->ReregisterHotKeys(); });
}

// ===========================================================================
// Load
// ===========================================================================

void frmHalvaneMain::Form_Load() {
    if (m_loaded) return;
    m_loaded = true;
    auto step = [this](auto&& fn) {
        mainwin::skip(fn, [this](const QString& d) {
            const QString line = typeName() + QStringLiteral(".Load err=") + d + QStringLiteral(", src=") +
                                 typeName() + QStringLiteral("\r\n");
            TraceLine(line, kAllBits);
            if (m_session.network() && m_session.network()->Logger())
                mainwin::skip([&] {
                    m_session.network()->Logger()->LogErrorText(0, typeName(), d,
                                                     typeName() + QStringLiteral(".Form_Load"));
                });
            platform::Dialogs::instance().msgBox(line, platform::Msg::Critical);
        });
    };
    // 1. Stopwatch.
    step([&] {
        m_stopwatch = std::make_unique<PerformanceTimerObj>();
        m_stopwatch->StartTimer(true);
    });
    // 2.
    TraceLine(QStringLiteral(".Form_Load loading...#ctls=%1").arg(findChildren<QWidget*>().size()),
              kLifeCycle);
    // 3. Developer and tuning-support flags from "VadezOro\SWdev".
    step([&] {
        if (!m_mainKeys) {
            m_mainKeys = std::make_unique<MainHotKeys>(this, m_session, static_cast<MainHotKeysHost*>(this));
        }
        m_mainKeys->LoadModes();
    });
    // 4. Mode menu; title.
    step([&] { ModeMenuClear(); });
    RequestTitleUpdate();
    // 5. Placement.
    step([&] {
        XmlRegFormShimware::RestoreFormLoc(this);
        update();
    });
    // 6. Message log.
    step([&] { m_feed->ensureMessageLog(); });
    // 7. Node-state images.
    step([&] { m_nodeTree->LoadImages(); });
    // 8. Recent files and developer menus.
    step([&] { RebuildMruMenu(); });
    step([&] { UpdateDevMenus(); });
    // 9.
    TraceLine(QStringLiteral(".Form_Load loaded."), kLifeCycle);
}

// ===========================================================================
// Resize, activation, window messages
// ===========================================================================

void frmHalvaneMain::applyScopeHeight() {
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QWidget* scope = ScopeFormBrx1->panelWidget();
    const double scopeTop = mainwin::pixelsToTwips(scope->y());
    const int h = mainwin::twipsToPixels(scopeTop + m_scopeHeight + kBelowScope);
    scope->resize(scope->width(), mainwin::twipsToPixels(m_scopeHeight));
    if (height() != h) resize(width(), h);
}

void frmHalvaneMain::Form_Resize() {
    mainwin::skip([&] { applyScopeHeight(); });
}

void frmHalvaneMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

void frmHalvaneMain::SizeControls(float& treeWidth) {
    mainwin::skip([&] {
        if (treeWidth < 1500) treeWidth = 1500;
        const float upper = static_cast<float>(mainwin::pixelsToTwips(width())) - 1500;
        if (treeWidth > upper) treeWidth = upper;
        NodeTreeView->resize(mainwin::twipsToPixels(treeWidth), NodeTreeView->height());
    });
}

void frmHalvaneMain::WinHook1_Message(int msg, std::intptr_t wParam) {
    // Linux sends the program no power broadcast; a power monitor of the desktop
    // session may call this entry with 0x218 and wParam 4 (suspend) or 18 (resume).
    mainwin::skip([&] {
        if (msg == 6) {
            m_session.setWindowActive(wParam != 0);
            m_session.requests().focus = true;
        } else if (msg == 0x218) {
            TraceLine(QStringLiteral("WM_POWERBROADCAST wp = %1").arg(static_cast<qint64>(wParam)), kAllBits);
            if (wParam == 4) {
                AddMessage(QStringLiteral("System suspending..."));
                if (m_session.network())
                    for (netlib::NetAdapter* a : m_session.network()->Networks())
                        mainwin::skip([&] { a->setNetworkActive(false); });
            } else if (wParam == 18) {
                AddMessage(QStringLiteral("System resuming..."));
                if (m_session.network()) m_session.network()->RestartNetworks();
            }
        }
    });
}

void frmHalvaneMain::addMessageIfAny(const QString& text) {
    if (!text.isEmpty()) AddMessage(text);
}

// ===========================================================================
// Unload
// ===========================================================================

void frmHalvaneMain::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
}

void frmHalvaneMain::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    m_unloadSteps.clear();
    auto step = [this](const char* name, auto&& fn) {
        m_unloadSteps << QString::fromLatin1(name);
        mainwin::skip(fn, [this](const QString& d) {
            TraceLine(QStringLiteral(".Form_Unload done/errs...err=") + d, kAllBits);
        });
    };
    double startMs = 0;
    // 1. Placement; note the time.
    step("placement", [&] { XmlRegFormShimware::SaveFormLoc(this); });
    if (m_stopwatch) startMs = m_stopwatch->ElapsedTimeMS();
    // 2.
    TraceLine(QStringLiteral(".Form_Unload start."), kLifeCycle);
    // 3. Other windows, last loaded first, the message log excepted.
    step("other forms", [&] {
        if (!m_mainForm) return;
        const auto windows = QApplication::topLevelWidgets();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            QWidget* w = *it;
            if (w == this || qobject_cast<MsgForm*>(w) || w->parentWidget() == this || !w->isVisible())
                continue;
            w->close();
        }
    });
    // 4.
    m_session.setPendingNode(-1);
    // 5. Hot keys.
    step("hot keys", [&] {
        if (m_mainKeys) m_mainKeys->UnregisterHotKeys();
    });
    // 6. Tool windows and hosted panels.
    step("tool windows", [&] { ReleaseToolWindows(); });
    // 7. Ports.
    step("ports", [&] {
        if (m_session.network()) m_session.network()->setPortsOpen(false);
    });
    // 8. References.
    step("references", [&] {
        m_hotKeyProc = nullptr; // owned by the window; no longer used
        for (const auto& c : m_netConnections)
            disconnect(c);
        m_netConnections.clear();
        m_feed->bind(nullptr);
        if (m_networkStates) m_networkStates->bind(nullptr);
        m_session.dropNetwork();
        m_panelHost->forgetHostedPanel();
        if (m_mainKeys) m_mainKeys->setNetwork(nullptr);
    });
    // 9. Report window.
    step("report", [&] {
        if (m_repForm) m_repForm->close();
        m_repForm = nullptr;
    });
    // 10.
    step("supervisor", [&] {
        dropNodeBindings();
    });
    // 11.
    const double elapsed = m_stopwatch ? m_stopwatch->ElapsedTimeMS() - startMs : 0.0;
    TraceLine(QStringLiteral(".Form_Unload done, elapsed time=") + DebuggingFlags::formatMs(elapsed),
              kLifeCycle);
    // 12. The message log closes last.
    step("message log", [&] {
        m_feed->closeMessageLog();
    });
    // 13.
    m_stopwatch.reset();
}

void frmHalvaneMain::dropNetworkObject() {
    for (const auto& c : m_netConnections)
        disconnect(c);
    m_netConnections.clear();
    if (m_feed) m_feed->bind(nullptr);
    if (m_networkStates) m_networkStates->bind(nullptr);
    m_session.dropNetwork();
}

// ===========================================================================
// Public members
// ===========================================================================

MsgForm* frmHalvaneMain::messageLog() const {
    return m_feed->messageLog();
}

void frmHalvaneMain::AddMessage(const QString& text) {
    m_feed->AddMessage(text);
}

void frmHalvaneMain::RegFKey(uitools::HotKeyObj* hk, int keyCon, int Shift, bool allForms, int action) {
    if (m_mainKeys) m_mainKeys->RegFKey(hk, keyCon, Shift, allForms, action);
}

QStringList frmHalvaneMain::ControlVersionReport() {
    QStringList result;
    for (uitools::UIuserControl* panel : {DalZorbCtl1->UIRef(), ScopeFormBrx1->UIRef()}) {
        const QString v = panel->VersionStr();
        if (!v.isEmpty() && !result.contains(v)) result << v;
    }
    return result;
}

void frmHalvaneMain::TraceLine(const QString& text, int mask) {
    const QString line =
        text.startsWith(QLatin1Char('.')) ? typeName() + text : typeName() + QLatin1Char(' ') + text;
    DebuggingFlags::DebugTrace(line, mask);
}

std::int64_t frmHalvaneMain::lastNetworkRowColour() const {
    return m_networkStates ? m_networkStates->lastNetworkRowColour() : -1;
}

void frmHalvaneMain::networkStateChanged() {
    if (!m_mainKeys) return;
    m_mainKeys->RecomputeDevMode();
    m_mainKeys->UpdateDevMenus();
}

void frmHalvaneMain::CheckPorts() {
    if (m_networkStates) m_networkStates->CheckPorts();
}

QWidget* frmHalvaneMain::hostedPanel() const {
    return m_panelHost->hostedPanelWidget();
}

int frmHalvaneMain::offlineViewRequests() const {
    return m_panelHost->offlineViewRequests();
}

bool frmHalvaneMain::hasHostedPanel() const {
    return m_panelHost->hostedPanel() != nullptr;
}

// ===========================================================================
// Attaching a node
// ===========================================================================

void frmHalvaneMain::AttachNodeProc() {
    m_attach->AttachNodeProc();
}

void frmHalvaneMain::dropNodeBindings() {
    if (m_attach) m_attach->dropNodeBindings();
}

bool frmHalvaneMain::onConnectArmed() const {
    return m_attach && m_attach->onConnectArmed();
}

void frmHalvaneMain::nodeAttachedModes() {
    if (m_mainKeys) m_mainKeys->RecomputeDevMode();
    UpdateDevMenus();
}

void frmHalvaneMain::WizardExit(int exitCode) {
    m_attach->m_autoTuner_WizardExit(exitCode);
}

void frmHalvaneMain::ExportXML() {
    m_attach->m_autoTuner_ExportXML();
}
