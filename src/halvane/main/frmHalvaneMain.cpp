// The main window: its controls, life cycle (creation, NetworkRef, MainForm,
// load, resize, window messages, unload), the services of the main loop, the
// menu bar's click dispatch and menu focus, and the wiring of the parts that do
// the work (network states, attaching, panel hosting, driver events, tool
// windows, the node tree, the menu classes and the hot keys).

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/foundation/FormFuncsXML.h"

#include "common/Twips.h"
#include "halvane/main/HelpMenu.h"
#include "halvane/main/MsgForm.h"
#include "common/ControlTypes.h"

#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/NodeCaptionSuffix.h"
#include "halvane/foundation/PerformanceTimerObj.h"
#include "halvane/foundation/ProductInfo.h"
#include "halvane/foundation/WinHook.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/DriverEventFeed.h"
#include "halvane/main/HelpMenu.h"
#include "halvane/main/MainHotKeys.h"
#include "halvane/main/MainMenuBar.h"
#include "halvane/main/MainTickDispatcher.h"
#include "halvane/main/MotorCommands.h"
#include "halvane/files/MotorFileCommands.h"
#include "halvane/main/MotorFileWiring.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/NetworkStates.h"
#include "halvane/main/NodeAttach.h"
#include "halvane/main/NodeSettingMenus.h"
#include "halvane/main/NodeTree.h"
#include "halvane/main/PanelHost.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/main/frmProperties.h"
#include "halvane/main/mainwin.h"
#include "halvane/main/portDetector.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/AutoTuner.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/CTimerMM.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "panels/motor/MotorPanel.h"
#include "panels/scope/ScopePanel.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "platform/Dialogs.h"
#include "platform/TickParts.h"
#include "platform/gui/WindowFonts.h"
#include "uitools/HotKeyObj.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <algorithm>

namespace halvane {

using mainwin::kAllBits;
using mainwin::kLifeCycle;

namespace {


// Design layout, in twips.
constexpr double kMargin = 120;
constexpr double kTreeWidth = 3300; // a hub's row with its port and power in bold
constexpr double kPanelWidth = 9285;
constexpr double kPanelHeight = 3105;
constexpr double kScopeGap = 60;
/// Height of the scope panel as built, before the window is first laid out.
constexpr int kScopeDesignHeight = 4800;
/// Rows of the window below the scope panel (caption, menu bar, border).
constexpr double kBelowScope = 550;

} // namespace

// ===========================================================================
// Creation
// ===========================================================================

frmHalvaneMain::frmHalvaneMain(ToolWindowRegistry registry, MotorJournals& journals, QWidget* parent)
    : QMainWindow(parent), m_registry(std::move(registry)) {
    setObjectName(typeName());
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();
    // The tuner and the tool windows (the tuner follows the node from the first attach on).
    m_autoTuner = m_registry.createTuner(this, journals);
    m_configReport = new halvane::ConfigReportCommands(m_session, this, this);
    // The menu bar, whose entries the parts switch by name.
    m_menuBar = new MainMenuBar(menuBar(), this);
    m_toolWindows = new ToolWindows(m_session, *this, m_registry, *this, *ScopeFormBrx1, *DalZorbCtl1,
                                    *m_autoTuner, journals, this, this);
    // The scope panel's height is the window's geometry; its legends are the tool windows'.
    ScopeFormBrx1->setEvents(panels::ScopePanelEvents{this, m_toolWindows});
    m_panelHost = new PanelHost(m_session, *this, *m_toolWindows, *m_menuBar,
                                PanelHost::Panels{*OfflineSubForm, *DalPlaceHolderSubForm, *DalZorbCtl1, *ScopeFormBrx1,
                                                  *TopLeftHeightTargetLbl, *ImageBrxLogo, *m_nodeTree},
                                this, this);
    m_feed = new DriverEventFeed(m_session, *m_nodeTree, *ScopeFormBrx1, this);
    buildMenuBar();
    // The motor-file procedures work on the session, the menus and the motor commands.
    m_motorFileHost = std::make_unique<MotorFileWiring>(m_session, *m_motorCmds, *m_nodeSettings, *m_menuBar);
    m_motorFiles = m_registry.createMotorFiles(*m_motorFileHost);
    m_helpCommands = std::make_unique<HelpCommands>(m_helpViewer, m_session);
    m_menuParts = {m_motorCmds,           m_nodeSettings, m_toolWindows, m_motorFiles.get(),
                   m_configReport,        m_feed,         m_helpCommands.get()};
    Form_Initialize();
    // The main loop serves its requests with the parts' work and the window's.
    m_ticks = std::make_unique<MainTickDispatcher>(
        m_session, static_cast<MainTickServices&>(*this),
        MainTickDispatcher::Parts{*m_networkStates, *m_nodeTree, *m_nodeSettings, *m_attach, m_session});
    // The room of the attached scope panel from the start (it is not attached yet).
    ScopeFormBrx1_ScopeHeightChanged(ScopeFormBrx1->attachedHeight());
    disableUnavailableEntries();
    // Windows opened the first time keep the menu bar and the motor panel in sight.
    FormFuncsXML::SetPlacementOwner(this, {DalZorbCtl1->panelWidget()});
}

frmHalvaneMain::~frmHalvaneMain() {
    if (FormFuncsXML::placementOwner() == this) FormFuncsXML::SetPlacementOwner(nullptr);
    if (m_loaded && !m_unloaded) Form_Unload();
    dropNetworkObject();
    // The tool windows are top-level windows of their own; they go with the main window.
    if (m_toolWindows) m_toolWindows->destroyAll();
    // The hook reports the deactivation of this window while its widget part is
    // destroyed; nothing of the main window may answer it any more.
    delete WinHook1;
    WinHook1 = nullptr;
}

void frmHalvaneMain::buildControls() {
    const auto twipsToPixels = &common::Twips::toPixelsX;
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainArea"));
    setCentralWidget(central);

    WinHook1 = new WinHook(this, this);
    WinHook1->setObjectName(QStringLiteral("WinHook1"));
    connect(WinHook1, &WinHook::WindowActivated, this, [this](QWidget* window, bool active) {
        if (window == this) WinHook1_Message(6, active ? 1 : 0);
    });

    NodeTreeView = new controls::Tree(central);
    NodeTreeView->setObjectName(QStringLiteral("NodeTreeView"));
    NodeTreeView->setGeometry(twipsToPixels(kMargin), twipsToPixels(kMargin), twipsToPixels(kTreeWidth),
                              twipsToPixels(kPanelHeight + kScopeGap + kScopeDesignHeight));
    m_nodeTree = new NodeTree(NodeTreeView, m_session, *this, this, this);
    m_nodeTree->connectEvents();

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

    DalPlaceHolderSubForm = new panels::DalOwzTemplateCtl(central);
    DalPlaceHolderSubForm->setObjectName(QStringLiteral("DalPlaceHolderSubForm"));
    DalPlaceHolderSubForm->move(twipsToPixels(panelLeft), twipsToPixels(kMargin));

    DalZorbCtl1 = m_registry.createMotorPanel(central);
    QWidget* motor = DalZorbCtl1->panelWidget();
    motor->setObjectName(QStringLiteral("DalZorbCtl1"));
    motor->setGeometry(twipsToPixels(panelLeft), twipsToPixels(kMargin), twipsToPixels(kPanelWidth),
                       twipsToPixels(kPanelHeight));
    motor->hide();

    OfflineSubForm = new panels::DalOwzTemplateCtl(central);
    OfflineSubForm->setObjectName(QStringLiteral("OfflineSubForm"));
    OfflineSubForm->move(twipsToPixels(panelLeft), twipsToPixels(kMargin));

    ScopeFormBrx1 = m_registry.createScopePanel(central);
    QWidget* scope = ScopeFormBrx1->panelWidget();
    scope->setObjectName(QStringLiteral("ScopeFormBrx1"));
    scope->setGeometry(twipsToPixels(panelLeft), twipsToPixels(kMargin + kPanelHeight + kScopeGap),
                       twipsToPixels(kPanelWidth), twipsToPixels(kScopeDesignHeight));

    resize(twipsToPixels(panelLeft + kPanelWidth + kMargin), height());
}

void frmHalvaneMain::Form_Initialize() {
    auto step = [this](auto&& fn) {
        netlib::skipFailure(
            fn, [this](const QString& d) { TraceLine(QStringLiteral(".Initialize ") + d, kAllBits); });
    };
    // Hot-key dispatcher.
    step([&] { m_hotKeyProc = new HotKeyProcessorObj(this); });
    // Port detector: multi-port mode on the maker's devices.
    step([&] {
        m_zorbDiagDetect = new portDetector(this);
        m_zorbDiagDetect->setSearchForMultiplePorts(true);
        m_zorbDiagDetect->setSearchForQrm(true);
        m_zorbDiagDetect->setSearchForExar(false);
        m_zorbDiagDetect->setSearchForFTDI(false);
        bool vyq = true;
        m_zorbDiagDetect->setSearchForVyq(vyq);
        m_networkStates = new NetworkStates(
            m_session, *this, *m_feed,
            NetworkStates::Parts{*m_panelHost, *m_toolWindows, *m_nodeSettings, *m_motorCmds},
            NetworkStates::Views{*m_nodeTree, *OfflineSubForm, *ScopeFormBrx1, *portLabel, *m_zorbDiagDetect},
            this);
    });
    // Loop state.
    m_session.setPendingNode(-1);
    m_nodeTree->setRenameInProgress(false);
    m_session.setLastNodeIndex(-1);
    m_session.setFlashMode(false);
    m_scopeHeight = 0;
    // Captions.
    step([&] { common::ResCaptions::LocalizeForm(this); });
    // The placeholder panel.
    step([&] {
        DalPlaceHolderSubForm->setDisplayMsg(QStringLiteral("???"));
        DalPlaceHolderSubForm->setTemplateItemsShow(false);
    });
    // Panel collection: the panel host's.
    // Height from the scope panel.
    step([&] { applyScopeHeight(); });
    // The node-state image table is the node tree's (filled when it is made).
    // Offline view; check the ports on the first tick.
    step([&] { m_panelHost->SetupOfflineView(false); });
    m_session.requests().portCheck = true;
    TraceLine(QStringLiteral(".Form_Initialized"), kLifeCycle);
    // Attaching a node, with the one-shot timer of the on-connect prompts.
    m_attach = new NodeAttach(m_session, *this, *this, *m_menuBar,
                              NodeAttach::Parts{*m_panelHost, *m_toolWindows, *m_networkStates, *m_nodeTree,
                                                *OfflineSubForm, *ScopeFormBrx1, *m_autoTuner, *m_nodeSettings,
                                                *m_motorCmds, *m_motorFiles, *m_feed},
                              this);
    // The tuner's events end in the attach; the firmware window's in the motor commands.
    m_autoTuner->setEvents(m_attach);
    m_toolWindows->setFlashingEvents(m_motorCmds);
    // A re-attach and a release of the tool windows set the node menus and drop the attach's bindings.
    m_toolWindows->setNodeParts(m_nodeSettings, m_attach);
}

// ===========================================================================
// NetworkRef, MainForm
// ===========================================================================

void frmHalvaneMain::setNetworkRef(netlib::NetLib* newValue) {
    try {
        for (const auto& c : m_netConnections)
            disconnect(c);
        m_netConnections.clear();
        // The motors' journals are the edit policy of the network the program works on: a user's
        // write of a setting a procedure holds is refused (netlib::EditGuard).
        if (netlib::NetLib* old = m_session.network(); old && old != newValue) old->setEditPolicy(nullptr);
        if (newValue) newValue->setEditPolicy(&m_toolWindows->journals());
        // The new network object and its event sources.
        m_session.setNetwork(newValue);
        if (m_session.appEvents()) {
            m_netConnections << connect(m_session.appEvents(), &netlib::AppEvents::TimerTick, this,
                                        [this] {
                                            platform::TickPart part("main window");
                                            m_ticks->TimerTick();
                                        });
            m_netConnections << connect(m_session.appEvents(), &netlib::AppEvents::BackgroundTick, this,
                                        [this] {
                                            platform::TickPart part("main window background");
                                            m_ticks->BackgroundTick();
                                        });
        }
        // The program's trace flags follow the library logger's mask.
        if (newValue && newValue->Logger()) halvane::DebuggingFlags::SetDebugFlags(newValue->Logger()->TraceMask());
        // The window's hot keys.
        makeHotKeys();
        m_mainKeys->setNetwork(newValue);
        // Tuning-support mode carried into the library.
        if (m_mainKeys->techSupport() && newValue) MainHotKeys::setLibraryTechSupport(newValue, true);
    } catch (...) {
        const QString d = netlib::currentFailureDescription();
        const QString line = typeName() + QStringLiteral(".NetworkRef err=") + d + QStringLiteral(", src=") +
                             typeName() + QStringLiteral("\r\n");
        TraceLine(line, kAllBits);
        if (m_session.network() && m_session.network()->Logger())
            netlib::skipFailure([&] { m_session.network()->Logger()->LogLine(line); });
    }
}

void frmHalvaneMain::makeHotKeys() {
    if (m_mainKeys) return;
    // The keys' actions are the motor commands', the tool windows' and the report's.
    m_hotKeyActions = std::make_unique<HotKeyActions>(HotKeyActions{*m_motorCmds, *m_toolWindows, *m_configReport, *this});
    m_mainKeys = std::make_unique<MainHotKeys>(this, m_session, m_hotKeyActions.get());
}

void frmHalvaneMain::setMainForm(bool newState) {
    m_mainForm = newState;
    // Touching the hook loads the window (Form_Load) when it has not loaded yet.
    WinHook1->setMode(newState ? 1 : 0);
    if (!m_loaded) Form_Load();
    if (m_hotKeyProc && m_session.appEvents()) m_hotKeyProc->Connect(m_session.appEvents(), WinHook1);
    // The keys are the main window's to serve from now on: a stop key's at its catch.
    if (m_hotKeyProc) m_hotKeyProc->setStopsAtCatch(newState);
    if (m_mainKeys) netlib::skipFailure([&] { m_mainKeys->ReregisterHotKeys(); });
}

// ===========================================================================
// Load
// ===========================================================================

void frmHalvaneMain::Form_Load() {
    if (m_loaded) return;
    m_loaded = true;
    auto step = [this](auto&& fn) {
        netlib::skipFailure(fn, [this](const QString& d) {
            const QString line = typeName() + QStringLiteral(".Load err=") + d + QStringLiteral(", src=") +
                                 typeName() + QStringLiteral("\r\n");
            TraceLine(line, kAllBits);
            if (m_session.network() && m_session.network()->Logger())
                netlib::skipFailure([&] {
                    m_session.network()->Logger()->LogErrorText(0, typeName(), d,
                                                                typeName() + QStringLiteral(".Form_Load"));
                });
            platform::Dialogs::instance().msgBox(line, platform::Msg::Critical);
        });
    };
    // Stopwatch.
    step([&] {
        m_stopwatch = std::make_unique<PerformanceTimerObj>();
        m_stopwatch->StartTimer(true);
    });
    TraceLine(QStringLiteral(".Form_Load loading...#ctls=%1").arg(findChildren<QWidget*>().size()),
              kLifeCycle);
    // Developer and tuning-support flags from "VadezOro\SWdev".
    step([&] {
        makeHotKeys();
        m_mainKeys->LoadModes();
    });
    // Mode menu; title.
    step([&] { m_nodeSettings->ModeMenuClear(); });
    m_session.requests().title = true;
    // Placement.
    step([&] {
        XmlRegFormShimware::RestoreFormLoc(this);
        update();
    });
    // Message log.
    step([&] {
        m_feed->ensureMessageLog();
        if (!platform::WindowFonts::missing().isEmpty()) m_feed->AddMessage(platform::WindowFonts::missing());
        // The first time stamp loads the time zone and the locale's formats (about 0.2 ms): paid
        // here, not in the network tick that logs the first network coming online.
        (void)DriverEventFeed::logLine(QString());
    });
    // Node-state images.
    step([&] { m_nodeTree->LoadImages(); });
    // Recent files and developer menus.
    step([&] { m_motorFiles->RebuildMruMenu(); });
    step([&] {
        if (m_mainKeys) m_mainKeys->UpdateDevMenus();
    });
    TraceLine(QStringLiteral(".Form_Load loaded."), kLifeCycle);
}

// ===========================================================================
// Resize, activation, window messages
// ===========================================================================

void frmHalvaneMain::applyScopeHeight() {
    // A window of normal size takes the height the scope panel asks for; maximised,
    // minimised or full screen it keeps its size. Either way the controls follow.
    const double scopeTop = kMargin + kPanelHeight + kScopeGap;
    // The smallest window still shows the tree, the whole panel area and the whole scope panel.
    const auto twipsToPixels = &common::Twips::toPixelsX;
    int minimumHeight = twipsToPixels(scopeTop + std::max(0, m_scopeHeight - 300) + kMargin);
    // On a screen too small for that the window may be as short as the work area, never the
    // window under the screen's edge: the scope panel then fits its sections into the room
    // (layoutControls), its graphs shorter.
    netlib::skipFailure([&] {
        const QRect work = FormFuncsXML::workAreaFor(this, nullptr);
        if (work.isEmpty()) return;
        const int room = work.height() - FormFuncsXML::frameExtra(this).height() -
                         (menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0);
        minimumHeight = std::max(std::min(minimumHeight, room), twipsToPixels(scopeTop + kMargin));
    });
    centralWidget()->setMinimumSize(twipsToPixels(kMargin + kTreeWidth + kMargin + kPanelWidth + kMargin),
                                    minimumHeight);
    if (layout()) layout()->activate(); // the window's own minimum follows now, before the resize below
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const int h = common::Twips::toPixelsX(scopeTop + m_scopeHeight + kBelowScope);
        if (height() != h) resize(width(), h);
        // Never past the screen's work area: on a small screen the window stops at its edge (not
        // below its minimum) and the scope panel takes the room there is.
        netlib::skipFailure([&] { FormFuncsXML::KeepOnScreen(this, FormFuncsXML::workAreaFor(this, nullptr)); });
    }
    layoutControls();
}

void frmHalvaneMain::layoutControls() {
    // The tree grows downwards, the panel area to the right and the scope panel
    // downwards with the window; none goes below its design size.
    const auto twipsToPixels = &common::Twips::toPixelsX;
    if (!m_panelHost) return; // still being built
    const QSize area = centralWidget()->size();
    const int margin = twipsToPixels(kMargin);
    const int treeHeight = std::max(area.height() - 2 * margin, twipsToPixels(kPanelHeight));
    NodeTreeView->setGeometry(margin, margin, NodeTreeView->width(), treeHeight);
    const int left = twipsToPixels(kMargin + kTreeWidth + kMargin);
    const int top = twipsToPixels(kMargin + kPanelHeight + kScopeGap);
    const int width = std::max(area.width() - left - margin, twipsToPixels(kPanelWidth));
    const int height = std::max(area.height() - top - margin, twipsToPixels(kPanelHeight));
    // On a screen shorter than the scope panel asks for, the panel fits its sections into the
    // room there is, so that every control of it stays in the window.
    ScopeFormBrx1->setRoom(height);
    ScopeFormBrx1->panelWidget()->setGeometry(left, top, width, height);
    m_panelHost->relayout();
}

void frmHalvaneMain::Form_Resize() {
    netlib::skipFailure([&] { layoutControls(); });
}

void frmHalvaneMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

void frmHalvaneMain::SizeControls(float& treeWidth) {
    netlib::skipFailure([&] {
        if (treeWidth < 1500) treeWidth = 1500;
        const float upper = static_cast<float>(common::Twips::fromPixelsX(width())) - 1500;
        if (treeWidth > upper) treeWidth = upper;
        NodeTreeView->resize(common::Twips::toPixelsX(treeWidth), NodeTreeView->height());
    });
}

void frmHalvaneMain::WinHook1_Message(int msg, std::intptr_t wParam) {
    // Linux sends the program no power broadcast; a power monitor of the desktop
    // session may call this entry with 0x218 and wParam 4 (suspend) or 18 (resume).
    netlib::skipFailure([&] {
        if (msg == 6) {
            m_session.setWindowActive(wParam != 0);
            m_session.requests().focus = true;
        } else if (msg == 0x218) {
            TraceLine(QStringLiteral("WM_POWERBROADCAST wp = %1").arg(static_cast<qint64>(wParam)), kAllBits);
            if (wParam == 4) {
                m_feed->AddMessage(QStringLiteral("System suspending..."));
                if (m_session.network())
                    for (netlib::NetAdapter* a : m_session.network()->Networks())
                        netlib::skipFailure([&] { a->setNetworkActive(false); });
            } else if (wParam == 18) {
                m_feed->AddMessage(QStringLiteral("System resuming..."));
                if (m_session.network()) m_session.network()->RestartNetworks();
            }
        }
    });
}

// ===========================================================================
// Unload
// ===========================================================================

void frmHalvaneMain::closeEvent(QCloseEvent* e) {
    // The other windows are asked first: one that refuses (a script whose changes the user keeps,
    // a save that failed, a wizard the user goes on with) keeps the program open.
    if (!m_unloaded && !closeOtherWindows()) {
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

bool frmHalvaneMain::closeOtherWindows() {
    if (!m_mainForm) return true;
    const auto windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget* w = *it;
        if (w == this || qobject_cast<MsgForm*>(w) || w->parentWidget() == this || !w->isVisible()) continue;
        if (!w->close()) return false;
    }
    return true;
}

void frmHalvaneMain::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    auto step = [this](const char* name, auto&& fn) {
        netlib::skipFailure(fn, [this](const QString& d) {
            TraceLine(QStringLiteral(".Form_Unload done/errs...err=") + d, kAllBits);
        });
    };
    double startMs = 0;
    // Placement; note the time.
    step("placement", [&] { XmlRegFormShimware::SaveFormLoc(this); });
    if (m_stopwatch) startMs = m_stopwatch->ElapsedTimeMS();
    TraceLine(QStringLiteral(".Form_Unload start."), kLifeCycle);
    // Other windows, last loaded first, the message log excepted.
    step("other forms", [&] { closeOtherWindows(); });
    // The tuning windows are closed and have put back what they changed: what a motor has not
    // taken back yet is said before the program lets go of the motors (asked here, on the close
    // path, never inside the network's tick).
    step("values not back", [&] {
        const QStringList notBack = m_autoTuner ? m_autoTuner->valuesNotBack() : QStringList();
        if (notBack.isEmpty()) return;
        platform::Dialogs::instance().msgBox(
            QStringLiteral("These values that tuning changed are not back in the motor yet (the motor refused "
                           "them or did not answer):\n\n%1\n\nCheck them before the motor is used.")
                .arg(notBack.join(QLatin1Char('\n'))),
            int(platform::Msg::OKOnly) | platform::Msg::Exclamation);
    });
    // No node waits to be attached any more.
    m_session.setPendingNode(-1);
    // Hot keys.
    step("hot keys", [&] {
        if (m_mainKeys) m_mainKeys->UnregisterHotKeys();
    });
    // Tool windows and hosted panels.
    step("tool windows", [&] { m_toolWindows->ReleaseToolWindows(); });
    // Ports.
    step("ports", [&] {
        if (m_session.network()) m_session.network()->setPortsOpen(false);
    });
    // References.
    step("references", [&] {
        m_hotKeyProc = nullptr; // owned by the window; no longer used
        dropNetworkObject();
        m_panelHost->forgetHostedPanel();
        if (m_mainKeys) m_mainKeys->setNetwork(nullptr);
    });
    // Report window.
    step("report", [&] {
        m_configReport->closeReport();
    });
    // The attach's bindings to the node's values.
    step("supervisor", [&] {
        if (m_attach) m_attach->dropNodeBindings();
    });
    const double elapsed = m_stopwatch ? m_stopwatch->ElapsedTimeMS() - startMs : 0.0;
    TraceLine(QStringLiteral(".Form_Unload done, elapsed time=") + halvane::DebuggingFlags::formatMs(elapsed),
              kLifeCycle);
    // The message log closes last.
    step("message log", [&] { m_feed->closeMessageLog(); });
    m_stopwatch.reset();
}

void frmHalvaneMain::dropNetworkObject() {
    for (const auto& c : m_netConnections)
        disconnect(c);
    m_netConnections.clear();
    // The journals go with the window: the network keeps no policy of theirs.
    if (m_session.network()) m_session.network()->setEditPolicy(nullptr);
    m_session.dropNetwork();
}

// ===========================================================================
// Public members
// ===========================================================================

QStringList frmHalvaneMain::ControlVersionReport() {
    return halvane::HelpMenu::ControlVersionReport(
        {{common::ControlTypes::TypeName(DalZorbCtl1->panelWidget()), DalZorbCtl1->UIRef()->VersionStr()},
         {common::ControlTypes::TypeName(ScopeFormBrx1->panelWidget()), ScopeFormBrx1->UIRef()->VersionStr()}},
        typeName());
}

void frmHalvaneMain::TraceLine(const QString& text, int mask) {
    const QString line =
        text.startsWith(QLatin1Char('.')) ? typeName() + text : typeName() + QLatin1Char(' ') + text;
    halvane::DebuggingFlags::DebugTrace(line, mask);
}

// ===========================================================================
// MainTickServices
// ===========================================================================

void frmHalvaneMain::hotKeyPoll() {
    if (m_hotKeyProc && m_mainForm) m_hotKeyProc->HotKeyTick();
}

void frmHalvaneMain::timerTickFailed(const QString& description) {
    if (m_session.network() && m_session.network()->Logger())
        netlib::skipFailure([&] {
            m_session.network()->Logger()->LogErrorText(0, typeName(), description,
                                                        typeName() + QStringLiteral(".App Tick"));
        });
    TraceLine(QStringLiteral("frmMain.Timer1 (err)=") + description, kAllBits);
}

void frmHalvaneMain::showWindow() {
    show();
}

double frmHalvaneMain::elapsedMs() const {
    return m_stopwatch ? m_stopwatch->ElapsedTimeMS() : 0.0;
}

void frmHalvaneMain::backgroundStepFailed(const QString& step, const QString& description) {
    TraceLine(QStringLiteral(".BackgroundTick %1 err=%2").arg(step, description), 0x40);
}

// ===========================================================================
// Menu focus (enabling of the window's controls and node menus)
// ===========================================================================

void frmHalvaneMain::UpdateFocus(bool enable) {
    TraceLine(QStringLiteral(".UpdateFocus=") + (enable ? QStringLiteral("True") : QStringLiteral("False")),
              kAllBits);
    static const QStringList focusMenus = {QStringLiteral("mnuFileOpen"),
                                           QStringLiteral("mnuFileSave"),
                                           QStringLiteral("mnuClrEStopItem"),
                                           QStringLiteral("driveClearMotorFileItem"),
                                           QStringLiteral("driveClrShutdown"),
                                           QStringLiteral("resetNode"),
                                           QStringLiteral("resetAllNodes"),
                                           QStringLiteral("nodeResetAlertsItem"),
                                           QStringLiteral("driveZeroItem"),
                                           QStringLiteral("FWupdateItem"),
                                           QStringLiteral("mnuHomingActions"),
                                           QStringLiteral("mnuEnableAll"),
                                           QStringLiteral("mnuDisableAll"),
                                           QStringLiteral("mnuOptimizeItem")};
    // Input controls, labels, the tree and the panels.
    QWidget* area = centralWidget();
    // Disabling the control that has the keyboard moves the keyboard on (to E-Stop All, which stays
    // enabled): it is remembered here, and given back once the window's controls work again, so a
    // keyboard user is where they were after another window (the on-connect question of the motor
    // they picked in the tree) has come and gone.
    if (!enable && !m_keyboardWasAt)
        if (QWidget* at = focusWidget(); at && area->isAncestorOf(at)) m_keyboardWasAt = at;
    for (QWidget* w : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        netlib::skipFailure(
            [&] {
                if (w == m_panelHost->hostedPanelWidget() || w == DalZorbCtl1->panelWidget() ||
                    w == OfflineSubForm || w == DalPlaceHolderSubForm) {
                    const bool on = enable && w->isVisible();
                    if (auto* t = qobject_cast<panels::DalOwzTemplateCtl*>(w))
                        t->setEnabledState(on);
                    else if (w == DalZorbCtl1->panelWidget())
                        DalZorbCtl1->setPanelEnabled(on); // its rules keep E-Stop All usable
                    else
                        w->setEnabled(on);
                } else if (w == ScopeFormBrx1->panelWidget() || w == NodeTreeView ||
                           qobject_cast<QLabel*>(w) || common::ResCaptions::IsInputControl(w)) {
                    w->setEnabled(enable);
                }
            },
            [&](const QString& d) {
                // The control's class name without its namespace.
                QString ctl = QString::fromLatin1(w->metaObject()->className());
                ctl = ctl.mid(ctl.lastIndexOf(QLatin1String("::")) + 1).remove(QLatin1Char(':'));
                TraceLine(QStringLiteral(".UpdateFocus err=") + d + QStringLiteral(" ctl=") + ctl, kAllBits);
            });
    }
    // The node menus and the recent-file entries: enabled only while visible and at edit access
    // (looked up by name, not searched for among the window's objects).
    // Without an attached node, a motor that waits in its boot loader (its update did not finish) is
    // updated from File > Firmware Update...: that entry alone, whatever the access level (none
    // without a node).
    const bool bootLoaderWaits = !m_session.currentNode() && m_session.bootLoaderNode();
    const auto follow = [&](QAction* a, bool allowed) {
        if (a) a->setEnabled(enable && a->isVisible() && allowed);
    };
    for (const QString& name : focusMenus)
        follow(m_menuBar->action(name),
               m_session.level2() || (bootLoaderWaits && name == QLatin1String("FWupdateItem")));
    for (int i : m_menuBar->indices(QStringLiteral("mnuFileMRU")))
        follow(m_menuBar->item(QStringLiteral("mnuFileMRU"), i), m_session.level2());
    if (enable && !m_treeHadKeyboard && NodeTreeView->isVisible() && NodeTreeView->isEnabled()) {
        // The first time the window's controls work, the keyboard starts on the tree, the window's
        // first Tab stop (until then Qt had given it to the first control that worked without the
        // network, far down the Tab order).
        m_treeHadKeyboard = true;
        m_keyboardWasAt = nullptr;
        NodeTreeView->setFocus(Qt::OtherFocusReason);
    }
    if (enable && m_keyboardWasAt) {
        // Only to a control that takes the keyboard (never one that clears an E-stop or moves).
        QWidget* back = m_keyboardWasAt;
        m_keyboardWasAt = nullptr;
        if (back->isEnabled() && back->isVisible() && (back->focusPolicy() & Qt::TabFocus))
            back->setFocus(Qt::OtherFocusReason);
    }
}

// ===========================================================================
// Scope panel events
// ===========================================================================

void frmHalvaneMain::ScopeFormBrx1_ScopeHeightChanged(int newHeight) {
    // A released scope panel folds to its motor status (while the network is searched, while a
    // question is open before the node is handed over, offline). The window keeps the room of
    // the attached panel, with the sections the user chose, so that it neither shrinks under
    // the question nor grows after it; only the user's own choice of sections changes it.
    m_scopeHeight = ScopeFormBrx1->isAttached() ? newHeight : ScopeFormBrx1->attachedHeight();
    applyScopeHeight();
}

// ===========================================================================
// Tree
// ===========================================================================

void frmHalvaneMain::UpdateFormCaption() {
    QString title;
    try {
        title = m_session.network() ? m_session.network()->TitleText() : QString();
        title += QStringLiteral(" V%1.%2.%3")
                     .arg(HALVANE_VERSION_MAJOR)
                     .arg(HALVANE_VERSION_MINOR)
                     .arg(HALVANE_VERSION_PATCH);
        title += PROJECT::NodeCaptionSuffix(m_session.currentNode());
    } catch (const netlib::OutsideError& e) {
        TraceLine(QStringLiteral(".UpdateFormCaption err=") + e.description(), kAllBits);
        title += QStringLiteral(" Err=") + e.description() + QStringLiteral(", src=") + e.source();
    }
    setWindowTitle(title);
}

// ===========================================================================
// The bar and the click dispatch
// ===========================================================================

void frmHalvaneMain::buildMenuBar() {
    m_motorCmds = new MotorCommands(m_session, *this, *m_feed, static_cast<MotorCommandsHost&>(*this),
                                    MotorCommands::Parts{*m_nodeTree, *m_panelHost, *m_toolWindows}, *m_menuBar,
                                    this);
    m_nodeSettings = new NodeSettingMenus(m_session, *this, *m_feed, *m_menuBar, *m_motorCmds, *m_toolWindows, this);
    connect(m_menuBar, &MainMenuBar::entryTriggered, this, &frmHalvaneMain::menuEntryClicked);
    // Until a node is attached there is no level to name.
    m_nodeSettings->showNoAccessLevel();
}

bool frmHalvaneMain::menuEntryClicked(const QString& name, int index) {
    // The parts in turn: the motor commands and the node settings first (the firmware
    // update and the auto-tune wizard open their windows with work of their own), then
    // the tool windows, the motor files, the report, the message log and the help.
    // A command that fails was its entry's: its error is skipped.
    for (MenuCommandPart* part : m_menuParts) {
        bool handled = true;
        netlib::skipFailure([&] { handled = part->handleClick(name, index); });
        if (handled) return true;
    }
    // Cut, Copy, Paste and the Power Source items have no procedure.
    return false;
}

// ===========================================================================
// MotorCommandsHost
// ===========================================================================

void frmHalvaneMain::setOfflineMessage(const QString& text) {
    OfflineSubForm->setDisplayMsg(text);
}

void frmHalvaneMain::showPreferences() {
    frmProperties dlg(this);
    // Its Advanced box is one of the two ways to switch the window's tuning-support mode.
    if (m_mainKeys) m_mainKeys->followTechSupportWhile(&dlg);
    if (dlg.MyApp(m_session.network(), m_zorbDiagDetect)) dlg.exec();
}

void frmHalvaneMain::unloadMainWindow() {
    close();
}

// ===========================================================================
// Entries of windows this version does not have
// ===========================================================================

void frmHalvaneMain::disableUnavailableEntries() {
    // Such an entry stays disabled whatever enables the menus later.
    for (const WindowRegistration& r : m_registry.registrations()) {
        if (r.menu.isEmpty() || r.factory) continue;
        QAction* a = m_menuBar->action(r.menu);
        if (!a) continue;
        a->setToolTip(QStringLiteral("Not available in this version"));
        a->setEnabled(false);
        connect(a, &QAction::changed, this, [a] {
            if (a->isEnabled()) a->setEnabled(false);
        });
    }
}

// ===========================================================================
// Tool windows: what they ask of the window
// ===========================================================================

void frmHalvaneMain::centerOverMain(QWidget* w) {
    MainHotKeys::CenterOver(this, w);
}

} // namespace halvane
