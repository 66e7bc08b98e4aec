/*
 * Hosts the script editor in a window and ties it to the network: hot keys, the objects scripts
 * may use, and stopping a running script on an E-stop. The constructor restores files, sizes and
 * lists from the settings, but the network side stays idle until HookupRefs connects the signals
 * and registers objects and keys; ReleaseRefs undoes this. A close is intercepted in eventFilter
 * and decided by queryUnload, which may refuse it or have Timer1 try again later. Timer2 meanwhile
 * saves the list of open files whenever it was marked as changed.
 */
#include "halvane/expert/frmScriptTool.h"

#include "common/StringTable.h"
#include "common/Twips.h"
#include "halvane/expert/ScriptIde.h"
#include "halvane/expert/ScriptRegistrations.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace halvane {

using namespace XmlRegShimware;
using namespace XmlRegFormShimware;

namespace {
constexpr double kMinWidthTwips = 7000;
constexpr double kMinHeightTwips = 5250;
constexpr int kNodeStateEStopped = 4;

} // namespace

frmScriptTool::frmScriptTool(QWidget* parent) : uitools::ToolWindow(parent) {
    setObjectName(QStringLiteral("frmScriptTool"));
    setWindowTitle(common::LoadResString(5200));
    m_ide = new ScriptIde(this);
    m_ide->setObjectName(QStringLiteral("BasicObj"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(common::Twips::toPixelsX(150), 0, common::Twips::toPixelsX(150), common::Twips::toPixelsY(150));
    layout->addWidget(m_ide);
    // The registrations work on the editor's engine, so the editor has to exist first.
    m_regs = std::make_unique<ScriptRegistrations>(m_ide->engine(), typeName());

    // Timer1 is not started here; queryUnload starts it when a close has to be retried.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(100);
    connect(m_timer1, &QTimer::timeout, this, &frmScriptTool::Timer1_Timer);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(100);
    connect(m_timer2, &QTimer::timeout, this, &frmScriptTool::Timer2_Timer);

    // the engine's events
    connect(m_ide, &ScriptIde::processMessagesRequested, this, [] { QCoreApplication::processEvents(); });
    connect(m_ide, &ScriptIde::unloadRequested, this, [this] { close(); });
    // A caption starting with "?" leaves the plain window title; any other text is put in front of
    // it, followed by a colon.
    connect(m_ide, &ScriptIde::captionText, this, [this](const QString& t) {
        const QString title = common::LoadResString(5200);
        setWindowTitle(t.startsWith(QLatin1Char('?')) ? title : t + QStringLiteral(": ") + title);
    });
    // Only a flag is set here, so several changes within one Timer2 interval lead to a single
    // save.
    connect(m_ide, &ScriptIde::openFilesChanged, this, [this] { m_openFilesChanged = true; });
    connect(m_ide, &ScriptIde::recentFilesChanged, this, &frmScriptTool::SaveRecentScripts);

    // form load
    netlib::skipFailure([&] { RestoreFormLoc(this); });
    // A restored size may be too small, so each dimension is raised to its minimum independently
    // of the other.
    if (width() < common::Twips::toPixelsX(kMinWidthTwips) || height() < common::Twips::toPixelsY(kMinHeightTwips))
        resize(std::max(width(), common::Twips::toPixelsX(kMinWidthTwips)), std::max(height(), common::Twips::toPixelsY(kMinHeightTwips)));
    netlib::skipFailure([&] {
        // Without a stored height the debug pane gets a quarter of the editor's height.
        m_ide->setDebugPaneHeight(int(std::lround(XmlGetSettingDbl(QStringLiteral("script\\DbgHgt"), m_ide->height() / 4.0))));
    });
    m_ide->setCaption(QStringLiteral("Gearloom Basic %1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId())));
    m_ide->setLanguageName(QStringLiteral("Pivotra Basic"));
    m_ide->setFileExtension(QStringLiteral("gvb"));
    m_ide->setRecentListSize(10);
    m_ide->setEditorFont(QStringLiteral("Courier New"), 10);
    // The slots are read from 9 down to 0, so slot 0 is added last. Files that no longer exist are
    // left out.
    for (int i = 9; i >= 0; --i) {
        netlib::skipFailure([&] {
            const QString p = XmlGetSetting(QStringLiteral("script\\MRU\\%1").arg(i), QString());
            if (!p.isEmpty() && QFileInfo::exists(p))
                m_ide->addRecent(p);
        });
    }
    RestoreOpenFiles();
    if (m_ide->documentCount() == 0)
        m_ide->newDocument();
    // Restoring files can raise openFilesChanged; clearing the flag keeps Timer2 from writing back
    // what was just read.
    m_openFilesChanged = false;

    m_hKFind = new uitools::HotKeyObj(this);
    m_hkReplace = new uitools::HotKeyObj(this);
    m_hkRUN = new uitools::HotKeyObj(this);
    m_hkFindAgain = new uitools::HotKeyObj(this);
    // These calls only fill in and list the keys. They are registered with the network later, in
    // HookupRefs.
    RegFKey(m_hKFind, 70, 2);
    RegFKey(m_hkReplace, 82, 2);
    RegFKey(m_hkRUN, 116, 0);
    RegFKey(m_hkFindAgain, 114, 0);
    connect(m_hKFind, &uitools::HotKeyObj::Hit, this, [this] { hotKeyHit(ScriptIde::Find); });
    connect(m_hkFindAgain, &uitools::HotKeyObj::Hit, this, [this] { hotKeyHit(ScriptIde::FindAgain); });
    connect(m_hkReplace, &uitools::HotKeyObj::Hit, this, [this] { hotKeyHit(ScriptIde::Replace); });
    connect(m_hkRUN, &uitools::HotKeyObj::Hit, this, [this] { hotKeyHit(ScriptIde::Run); });

    m_timer2->start();
    // The window filters its own events so that eventFilter sees a close before the window's
    // normal handling does.
    installEventFilter(this);
}

frmScriptTool::~frmScriptTool() {
    // The window can be destroyed without an accepted close, so the script is told to stop and the
    // keys are unhooked here as well. After ReleaseRefs the network is null and the second
    // unhooking merely clears the owner again.
    m_ide->engine().requestStop();
    UnhookHotKeys();
}

netlib::NetLib* frmScriptTool::network() const { return m_regs->network(); }

void frmScriptTool::log(const QString& text) {
    if (network())
        network()->Logger()->LogLine(typeName() + text);
}

// Binds the window to a network, or to none when net is null. The old senders are disconnected
// first, so calling this again does not leave signals connected twice; naming this as receiver
// also drops the lambda connection, which uses it as context.
void frmScriptTool::HookupRefs(netlib::NetLib* net, QObject*) {
    if (m_netSuper)
        disconnect(m_netSuper, nullptr, this, nullptr);
    if (m_drvEvts)
        disconnect(m_drvEvts, nullptr, this, nullptr);
    if (m_appEvts)
        disconnect(m_appEvts, nullptr, this, nullptr);
    // The network has to be set before setupAutoInstances and HookupHotKeys below, since both read
    // it from m_regs.
    m_regs->setNetwork(net);
    m_netSuper = net ? net->NetSupervisor() : nullptr;
    if (m_netSuper)
        connect(m_netSuper, &netlib::NetSupervisor::NetworkChanged, this, &frmScriptTool::m_netSuper_NetworkChanged);
    m_drvEvts = net ? net->DrvEvents() : nullptr;
    if (m_drvEvts)
        connect(m_drvEvts, &netlib::DrvEvents::DriveStateChange, this, &frmScriptTool::m_drvEvts_DriveStateChange);
    // Esc and E-Stop All stop the script also when every motor was E-stopped already (no state changes).
    m_appEvts = net ? net->AppEvents() : nullptr;
    if (m_appEvts)
        connect(m_appEvts, &netlib::AppEvents::EStopAll, this, [this] {
            netlib::skipFailure([&] { m_ide->stopForEStop(); });
        });
    m_regs->setupAutoInstances();
    HookupHotKeys();
    // the main window watches our close events; ours must come first to be able to refuse
    removeEventFilter(this);
    // Qt calls the most recently installed event filter first, so installing it again moves it
    // ahead of filters added since the constructor ran.
    installEventFilter(this);
}

void frmScriptTool::m_netSuper_NetworkChanged(netlib::NetAdapter*, int theState) { m_regs->networkChanged(theState); }

void frmScriptTool::m_drvEvts_DriveStateChange(netlib::PhysDriveObj* node) {
    // the user stopped the motors: the script must not move one again
    if (!node || !m_ide->runFlag()) return;
    netlib::skipFailure([&] {
        if (node->NodeState() == kNodeStateEStopped) m_ide->stopForEStop();
    });
}

void frmScriptTool::RegFKey(uitools::HotKeyObj* hk, int key, int shift) {
    if (!hk)
        return;
    // A key object is listed once even if it is given new settings later, so hooking does not
    // register it twice.
    if (!m_hotKeys.contains(hk))
        m_hotKeys.append(hk);
    hk->setKeyCode(key);
    hk->setShiftState(shift);
    hk->setOwnerForm(this);
}

void frmScriptTool::HookupHotKeys() {
    if (!network())
        return;
    // Each key is registered in its own skipFailure, so one that is refused does not keep the
    // others from working.
    for (uitools::HotKeyObj* hk : m_hotKeys)
        netlib::skipFailure([&] { network()->RegisterHotKey(hk); });
}

void frmScriptTool::UnhookHotKeys() {
    for (uitools::HotKeyObj* hk : m_hotKeys) {
        if (network()) netlib::skipFailure([&] { network()->UnRegisterHotKey(hk); });
        // The owner is cleared even without a network, so the key objects no longer refer to this
        // window.
        hk->setOwnerForm(nullptr);
    }
}

void frmScriptTool::hotKeyHit(int command) {
    // A hit is ignored unless this window is the active one, so the key does not act on the editor
    // while the user works elsewhere.
    if (QApplication::activeWindow() != this)
        return;
    netlib::skipFailure([&] { m_ide->execute(command); });
}

void frmScriptTool::ReleaseRefs() {
    // Unhooking comes first because it needs the network, which setNetwork(nullptr) takes away at
    // the end.
    UnhookHotKeys();
    if (m_netSuper)
        disconnect(m_netSuper, nullptr, this, nullptr);
    m_netSuper = nullptr;
    if (m_drvEvts)
        disconnect(m_drvEvts, nullptr, this, nullptr);
    m_drvEvts = nullptr;
    if (m_appEvts)
        disconnect(m_appEvts, nullptr, this, nullptr);
    m_appEvts = nullptr;
    m_regs->setNetwork(nullptr);
}

// Joins the file names of all documents with "|", the format LoadFileList splits again. Documents
// count from 1.
QString frmScriptTool::ScriptFileList() const {
    QStringList names;
    for (int i = 1; i <= m_ide->documentCount(); ++i)
        names.append(m_ide->documentFileName(i));
    return names.join(QLatin1Char('|'));
}

void frmScriptTool::LoadFileList(const QString& fileList) {
    if (fileList.isEmpty())
        return;
    int index = 1;
    for (const QString& piece : fileList.split(QLatin1Char('|'))) {
        // The position advances only when a file was accepted, so a refused one leaves no gap:
        // with "a|b|c" and b refused, a goes to position 1 and c to position 2.
        if (!piece.isEmpty() && m_ide->setDocumentFileName(index, piece))
            ++index;
    }
}

void frmScriptTool::RestoreOpenFiles() {
    netlib::skipFailure([&] {
        LoadFileList(XmlGetSetting(QStringLiteral("script\\open"), QString()));
        // Selecting follows loading, as the stored number refers to the loaded documents; if
        // loading throws, the selection is skipped too.
        m_ide->setSelectedDocument(XmlGetSettingLng(QStringLiteral("script\\sel"), 1));
    });
}

void frmScriptTool::SaveOpenFiles() {
    // Nothing is written without a network, so this must run before ReleaseRefs, as it does in
    // queryUnload.
    if (!network())
        return;
    netlib::skipFailure([&] {
        XmlSaveSettingKept(QStringLiteral("script\\open"), ScriptFileList());
        XmlSaveSettingKept(QStringLiteral("script\\sel"), numberText(qint32(m_ide->selectedDocument())));
    });
}

// Writes the recent list, counted from 1 in the editor, to slots counted from 0, then deletes the
// unused slots so that a shorter list leaves no old entries. With 3 entries, slots 0 to 2 are
// written and 3 to 9 deleted.
void frmScriptTool::SaveRecentScripts() {
    netlib::skipFailure([&] {
        const int n = m_ide->recentCount();
        for (int i = 1; i <= n; ++i)
            XmlSaveSettingKept(QStringLiteral("script\\MRU\\%1").arg(i - 1), m_ide->recentEntry(i));
        for (int j = n; j <= 9; ++j)
            XmlDeleteSettingKept(QStringLiteral("script\\MRU\\%1").arg(j));
    });
}

void frmScriptTool::Timer2_Timer() {
    if (m_openFilesChanged) {
        SaveOpenFiles();
        m_openFilesChanged = false;
    }
}

// Decides whether the window may close; true means it has already let go of the network. Position,
// pane height and open files are saved before the decision, so they are stored even when the close
// is refused.
bool frmScriptTool::queryUnload() {
    netlib::skipFailure([&] { SaveFormLoc(this); });
    netlib::skipFailure([&] {
        XmlSaveSetting(QStringLiteral("script\\DbgHgt"), numberText(qint32(m_ide->debugPaneHeight())));
    });
    SaveOpenFiles();
    m_ide->setRunFlag(false);
    // A result of -1 refuses for now and lets Timer1 close again later, 0 goes on to the
    // confirmation, and any other value refuses outright.
    switch (m_ide->closeQuery()) {
    case -1:
        m_timer1->start(100);
        return false;
    case 0: break;
    default: return false;
    }
    if (!m_ide->unloadConfirmation())
        return false;
    SaveRecentScripts();
    ReleaseRefs();
    // Removal comes after ReleaseRefs has disconnected the network signals; a network change could
    // otherwise register the objects again.
    m_ide->removeRegistrations(QString());
    return true;
}

// Retries a postponed close. While the run flag is set, each tick clears it and waits for the next
// one; the first tick that finds it clear stops the timer and calls close, which passes through
// queryUnload again.
void frmScriptTool::Timer1_Timer() {
    if (!m_ide->runFlag()) {
        m_timer1->stop();
        // The close may still be refused (the save question): the references go only once
        // queryUnload accepts it, so a window kept open keeps its keys and follows E-stops.
        close();
    } else {
        m_ide->setRunFlag(false);
    }
}

bool frmScriptTool::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Close) {
        if (!queryUnload()) {
            event->ignore();
            return true; // nobody else sees a close the window refused
        }
        // Timer2 stops only for an accepted close, so a window that stays open goes on saving its
        // file list.
        m_timer2->stop();
    }
    return uitools::ToolWindow::eventFilter(watched, event);
}

void frmScriptTool::resizeEvent(QResizeEvent* event) {
    uitools::ToolWindow::resizeEvent(event);
    // The resize below can call this handler again before it returns, and the flag cuts that off.
    // A minimized window is skipped, so its state is neither saved nor enlarged.
    if (m_inResize || isMinimized())
        return;
    m_inResize = true;
    netlib::skipFailure([&] { SaveFormLoc(this); });
    const int minW = common::Twips::toPixelsX(kMinWidthTwips);
    const int minH = common::Twips::toPixelsY(kMinHeightTwips);
    if (width() < minW || height() < minH)
        resize(std::max(width(), minW), std::max(height(), minH));
    m_inResize = false;
}

} // namespace halvane
