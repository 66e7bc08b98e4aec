/*
 * Registers the main window's hot keys with the network library and keeps developer mode and
 * tuning support in step between the session, the library and the menus. setNetwork builds a fresh
 * set of key objects; a hit then runs an action through m_actions or, for the two mode keys, a
 * toggle once the tick is over. The modes themselves live in the session. A mode change reads the
 * old values, stores the new ones, applies the menu rules with UpdateDevMenus and ends in
 * notifyModes, which signals only a real difference. DevKeyValid decides from a setting, or from
 * the key typed last, whether developer mode may stand.
 */
#include "halvane/main/MainHotKeys.h"

#include "halvane/foundation/XmlRegFormShimware.h"

#include "halvane/main/HotKeyActions.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MainSession.h"

#include "common/StringTable.h"
#include "halvane/foundation/ProductInfo.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"
#include "platform/TickGuard.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtGui/QAction>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <exception>
#include <iterator>

namespace halvane {

using uitools::HotKeyObj;
using namespace XmlRegShimware;

namespace {

constexpr int kAllMask = -1;
// The fixed word of the developer access challenge; the setting of the same
// name may replace it.
constexpr const char* kDefaultDevKeyWord = "quartzglyph";

constexpr int kDamageWarningText = 4041;
constexpr int kDamageWarningTitle = 4039;

const QString kBadNeighborhood = QStringLiteral("You Have Entered a Bad Neighborhood...leave now");
const QString kWarrantyVoid =
    QStringLiteral("You Really Don't Belong Here. Your warranty is void.\r\n\r\nHit Cancel Now!");

} // namespace

// One row for each developer menu: its object name, whether the rule shows it (true) or enables it
// (false), and the rule over the modes. With tuning support alone, mnuExpert is visible and
// mnuTechSupport enabled, while mnuDalDevOnly and mnuAccEnh stay hidden.
const std::vector<MainHotKeys::DevMenuRule>& MainHotKeys::devMenuRules() {
    static const std::vector<DevMenuRule> rules = {
        {"mnuExpert", true, [](bool dev, bool tech, bool) { return dev || tech; }},
        {"mnuDalDevOnly", true, [](bool dev, bool, bool) { return dev; }},
        {"mnuAccEnh", true, [](bool dev, bool, bool accEnh) { return accEnh && dev; }},
        {"mnuTechSupport", false, [](bool dev, bool tech, bool) { return dev || tech; }},
    };
    return rules;
}

// The extra stop keys, so that a held modifier does not keep a stop key from working.
const std::vector<MainHotKeys::Chord>& MainHotKeys::eStopChords() {
    static const std::vector<Chord> chords = [] {
        constexpr int kEsc = 27;
        constexpr int kF12 = 123;
        const int taken[] = {HotKeyObj::ShiftKey, HotKeyObj::CtrlKey | HotKeyObj::ShiftKey}; // the menu's F12 entries
        std::vector<Chord> out;
        // Starts at 1 because Esc without modifiers has its own row in RegisterHotKeys.
        for (int shift = 1; shift < 8; ++shift)
            out.push_back({kEsc, shift});
        // Without the test against taken, the F12 chords that belong to menu entries would stop
        // the motors as well.
        for (int shift = 0; shift < 8; ++shift)
            if (std::find(std::begin(taken), std::end(taken), shift) == std::end(taken)) out.push_back({kF12, shift});
        return out;
    }();
    return chords;
}

// Registers no key; that waits for setNetwork. actions may be null: the stop, zero and report keys
// then do nothing, while the mode keys still switch the modes.
MainHotKeys::MainHotKeys(QWidget* mainWindow, MainSession& session, const HotKeyActions* actions, QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow), m_session(session), m_actions(actions) {
    m_today = [] { return QDate::currentDate(); };
    // The developer menus follow the two modes, whoever switches them; developer mode is
    // worked out again when a network's state changes and when a node is attached.
    connect(&m_session, &MainSession::modesChanged, this, [this] { netlib::skipFailure([&] { UpdateDevMenus(); }); });
    connect(&m_session, &MainSession::networkStateChanged, this,
            [this] { netlib::skipFailure([&] { RecomputeDevMode(); }); });
    connect(&m_session, &MainSession::nodeAttached, this, [this] { netlib::skipFailure([&] { RecomputeDevMode(); }); });
}

MainHotKeys::~MainHotKeys() = default;

bool MainHotKeys::devMode() const {
    return m_session.devMode();
}

bool MainHotKeys::techSupport() const {
    return m_session.techSupport();
}

bool MainHotKeys::accEnhAvail() const {
    return m_session.accEnhAvail();
}

// An empty source brings back the system date, so m_today can be called after either choice.
void MainHotKeys::setDateSource(std::function<QDate()> source) {
    m_today = source ? std::move(source) : [] { return QDate::currentDate(); };
}

// A lookup given here replaces the search of the window in findMenu, and its answers are not
// remembered.
void MainHotKeys::setMenuLookup(std::function<QAction*(const QString&)> lookup) {
    m_menuLookup = std::move(lookup);
}

// A setting that is missing or cannot be read counts as off.
bool MainHotKeys::settingTrue(const QString& key) {
    try {
        return toTruth(XmlGetSetting(key, QStringLiteral("0")));
    } catch (const std::exception&) {
        return false;
    }
}

std::int32_t MainHotKeys::techSupportAccessCode() {
    try {
        return PROJECT::TechSupportAccessCode();
    } catch (const std::exception&) {
        return PROJECT::kDefaultTechSupportCode;
    }
}

void MainHotKeys::setLibraryTechSupport(netlib::NetLib* net, bool on) {
    if (!net) return;
    // The access code goes in before the switch, in the same order as in toggleTechSupport.
    net->TechSupportAccess(techSupportAccessCode());
    net->setTechSupport(on);
}

// ---------------------------------------------------------------------------
// Registration

void MainHotKeys::setNetwork(netlib::NetLib* net) {
    // Stored first, because RegFKey registers each new key with m_net. With null the keys are
    // still built and listed, but registered nowhere.
    m_net = net;
    RegisterHotKeys();
}

// Does nothing without a dialog, a network or its event object.
void MainHotKeys::followTechSupportWhile(QObject* settingsDialog) {
    if (!settingsDialog || !m_net || !m_net->AppEvents()) return;
    // The dialog is the connection's context: it ends with the dialog.
    connect(
        m_net->AppEvents(), &netlib::AppEvents::TechSupportChanged, settingsDialog,
        [keys = QPointer<MainHotKeys>(this)](bool on) {
            // The connection's life hangs on the dialog, which may outlive this object, hence the
            // guarded pointer.
            if (keys) keys->m_zuqAppEvts_TechSupportChanged(on);
        },
        Qt::DirectConnection);
}

netlib::NetLib* MainHotKeys::network() const {
    return m_net.data();
}

void MainHotKeys::RegFKey(HotKeyObj* hk, int keyCon, int Shift, bool allForms, int action) {
    if (!hk) return;
    // Listed even when there is no network, so that ReregisterHotKeys can register the key later.
    m_hotKeys.append(hk);
    hk->setKeyCode(keyCon);
    hk->setShiftState(Shift);
    hk->setAction(action);
    // A key not meant for all forms is tied to the main window. This and the other properties are
    // set before registration, so the library receives a complete key.
    if (!allForms) hk->setOwnerForm(m_mainWindow.data());
    if (m_net) m_net->RegisterHotKey(hk);
}

// Builds a whole new set of keys and only then gives up the old one. The old objects stay alive
// throughout and go by deleteLater, so a key whose hit is still being delivered is not destroyed
// under it.
void MainHotKeys::RegisterHotKeys() {
    const QList<HotKeyObj*> old = m_hotKeys;
    m_hotKeys.clear();

    // Holds the address of the member pointer, so the loop can store each new key in its own
    // member.
    struct Row {
        HotKeyObj** member;
        int keyCode;
        int shift;
        bool allForms;
        void (MainHotKeys::*hit)();
    };
    const Row rows[] = {
        {&m_hkTechSupport, 80, HotKeyObj::CtrlKey | HotKeyObj::ShiftKey, true,
         &MainHotKeys::m_hkTechSupport_Hit},
        {&m_hkZeroPosn, 48, HotKeyObj::CtrlKey, false, &MainHotKeys::m_hkZeroPosn_Hit},
        {&m_hkSwDev, 19, HotKeyObj::ShiftKey | HotKeyObj::AltKey, false, &MainHotKeys::m_hkSwDev_Hit},
        {&m_hkEstop, 27, 0, true, &MainHotKeys::m_hkEstop_Hit},
        {&m_hkConfigReport, 71, HotKeyObj::CtrlKey, true, &MainHotKeys::m_hkConfigReport_Hit},
    };
    for (const Row& row : rows) {
        auto* hk = new HotKeyObj(this);
        *row.member = hk;
        connect(hk, &HotKeyObj::Hit, this, row.hit);
        // True for the m_hkEstop row only, whose pointer was stored just above. In earlier rows
        // m_hkEstop does not yet point to a key of the new set, and the old key still exists, so
        // its address cannot equal hk.
        hk->setStopKey(hk == m_hkEstop);
        RegFKey(hk, row.keyCode, row.shift, row.allForms, HotKeyObj::FireOnPress);
    }
    // Drops only the pointers; the objects are also in old and are deleted at the end.
    m_hkEstopChords.clear();
    for (const Chord& chord : eStopChords()) {
        auto* hk = new HotKeyObj(this);
        m_hkEstopChords << hk;
        connect(hk, &HotKeyObj::Hit, this, &MainHotKeys::m_hkEstop_Hit);
        hk->setStopKey(true);
        RegFKey(hk, chord.keyCode, chord.shift, true, HotKeyObj::FireOnPress);
    }
    // The new objects have replaced the old ones in the dispatcher.
    for (HotKeyObj* hk : old)
        hk->deleteLater();
}

// Takes the keys out of the library but keeps the objects in m_hotKeys, where ReregisterHotKeys
// finds them again.
void MainHotKeys::UnregisterHotKeys() {
    for (HotKeyObj* hk : std::as_const(m_hotKeys)) {
        if (!m_net) break;
        m_net->UnRegisterHotKey(hk);
        hk->setOwnerForm(nullptr);
    }
}

// Makes no keys itself: it registers those that an earlier RegisterHotKeys left in the list.
void MainHotKeys::ReregisterHotKeys() {
    for (HotKeyObj* hk : std::as_const(m_hotKeys)) {
        if (m_net) m_net->RegisterHotKey(hk);
    }
}

// ---------------------------------------------------------------------------
// The keys

void MainHotKeys::m_hkConfigReport_Hit() {
    if (m_actions) m_actions->report.ShowConfigReport();
}

// Plain Esc and every chord of eStopChords arrive here. Unlike the mode keys, the stop is not put
// off until after the tick.
void MainHotKeys::m_hkEstop_Hit() {
    if (m_actions) m_actions->motors.mnuEStopItem_Click();
}

void MainHotKeys::m_hkZeroPosn_Hit() {
    if (m_actions) m_actions->motors.driveZeroItem_Click();
}

// Callers pass the values read before their change. Tuning support switched on and then cancelled
// at the warning goes from off to off and sends no signal.
void MainHotKeys::notifyModes(bool oldDev, bool oldTech) {
    if (oldDev != m_session.devMode() || oldTech != m_session.techSupport())
        Q_EMIT modesChanged(m_session.devMode(), m_session.techSupport());
}

// The two mode keys may ask the user (the damage warning, the access key): their work runs once
// the tick that dispatched the key has returned, so the question does not hold the network's tick.
void MainHotKeys::m_hkTechSupport_Hit() {
    platform::TickGuard::afterTick(this, [this] { toggleTechSupport(); });
}

void MainHotKeys::m_hkSwDev_Hit() {
    platform::TickGuard::afterTick(this, [this] { toggleSwDev(); });
}

// Each outside step has its own skipFailure, so a failing trace, menu or library call does not
// keep the remaining steps from running.
void MainHotKeys::toggleTechSupport() {
    const bool oldDev = m_session.devMode();
    const bool oldTech = m_session.techSupport();
    netlib::skipFailure([&] {
        if (m_actions) m_actions->log.TraceLine(QStringLiteral(".Tune Support Toggle"), kAllMask);
    });
    m_session.setTechSupport(!m_session.techSupport());
    m_session.setDevMode(m_session.devMode() &&
                         m_session.techSupport()); // tuning support off ends developer mode
    netlib::skipFailure([&] { UpdateDevMenus(); });
    // Without a network the mode and the menus still switch, but no warning is asked and no tool
    // window opens or closes.
    if (m_net) {
        netlib::skipFailure([&] { m_net->TechSupportAccess(techSupportAccessCode()); });
        netlib::skipFailure([&] { m_net->setTechSupport(m_session.techSupport()); });
        if (m_session.techSupport() && !m_session.devMode()) {
            // Starts as OK, so only an actual Cancel takes the mode back.
            int answer = platform::Msg::OK;
            netlib::skipFailure([&] {
                answer = platform::Dialogs::instance().msgBox(
                    common::LoadResString(kDamageWarningText),
                    int(platform::Msg::OKCancel) | platform::Msg::Exclamation | platform::Msg::DefaultButton2,
                    common::LoadResString(kDamageWarningTitle));
            });
            if (answer == platform::Msg::Cancel) {
                // The session, the library and the menus were all switched before the question, so
                // all three are set back.
                m_session.setTechSupport(false);
                netlib::skipFailure([&] {
                    // Tested again because events run while the question is open, and the network
                    // may have gone in that time.
                    if (m_net) m_net->setTechSupport(false);
                });
                netlib::skipFailure([&] { UpdateDevMenus(); });
            }
        }
        if (m_actions) {
            // Reads the mode afresh: after a Cancel it is off, and the tuning windows are closed
            // instead of opened.
            if (m_session.techSupport()) {
                netlib::skipFailure([&] { m_actions->tools.ShowTuningSetupDlg(); });
            } else {
                netlib::skipFailure([&] { m_actions->tools.CloseTechSupport(); });
                netlib::skipFailure([&] { m_actions->tools.CloseTuningSetup(); });
            }
        }
    }
    notifyModes(oldDev, oldTech);
}

void MainHotKeys::toggleSwDev() {
    const bool oldDev = m_session.devMode();
    const bool oldTech = m_session.techSupport();
    if (m_actions) m_actions->log.TraceLine(QStringLiteral(".SW Development Toggle"), kAllMask);
    if (!m_session.techSupport() && !m_session.devMode()) return; // ignored outside tuning-support mode
    if (m_session.devMode()) {
        // Switching off needs no question and leaves tuning support as it is.
        m_session.setDevMode(false);
    } else {
        // Developer mode (and with it the developer menu) comes on only once the answer is in:
        // a refresh while the question is open must not show the menu.
        platform::Dialogs& dialogs = platform::Dialogs::instance();
        // The setting chooses the question: with it on a confirmation is enough, otherwise the
        // access key must be typed.
        if (settingTrue(QString::fromLatin1(kSwDevKey))) {
            const int answer = dialogs.msgBox(kWarrantyVoid,
                                              int(platform::Msg::OKCancel) | platform::Msg::Critical |
                                                  platform::Msg::DefaultButton2,
                                              kBadNeighborhood);
            m_session.setDevMode(answer == platform::Msg::OK);
        } else {
            const auto typed =
                dialogs.inputBox(kWarrantyVoid + QStringLiteral("\r\n\r\nDalvor Users: Enter access key"),
                                 kBadNeighborhood, QString());
            // Must be stored before DevKeyValid, which reads it, and is kept for later calls of
            // RecomputeDevMode. A cancelled box stores an empty key, which never matches.
            m_devKey = typed.value_or(QString());
            m_session.setDevMode(DevKeyValid());
            if (!m_session.devMode()) dialogs.msgBox(QStringLiteral("Invalid Key"), platform::Msg::Critical);
        }
    }
    UpdateDevMenus();
    notifyModes(oldDev, oldTech);
}

void MainHotKeys::m_zuqAppEvts_TechSupportChanged(bool newState) {
    // Ends the echo when the library reports a state the session already has. A state that does
    // differ is taken over without writing it back to the library.
    if (newState == m_session.techSupport()) return;
    const bool oldDev = m_session.devMode();
    const bool oldTech = m_session.techSupport();
    m_session.setTechSupport(newState);
    m_session.setDevMode(m_session.devMode() && m_session.techSupport());
    UpdateDevMenus();
    notifyModes(oldDev, oldTech);
}

// ---------------------------------------------------------------------------
// Modes

void MainHotKeys::LoadModes() {
    const bool oldDev = m_session.devMode();
    const bool oldTech = m_session.techSupport();
    m_session.setDevMode(settingTrue(QString::fromLatin1(kSwDevKey)));
    // Only the developer setting is read; tuning support copies it, so both modes start on or both
    // start off. The library is not told here, which is the task of setLibraryTechSupport.
    m_session.setTechSupport(m_session.devMode());
    UpdateDevMenus();
    notifyModes(oldDev, oldTech);
}

void MainHotKeys::setModes(bool devMode, bool techSupport) {
    const bool oldDev = m_session.devMode();
    const bool oldTech = m_session.techSupport();
    // Both values are taken as given, without asking for a key or matching one to the other, so
    // the caller answers for the combination.
    m_session.setDevMode(devMode);
    m_session.setTechSupport(techSupport);
    UpdateDevMenus();
    notifyModes(oldDev, oldTech);
}

void MainHotKeys::RecomputeDevMode() {
    const bool oldDev = m_session.devMode();
    // May switch developer mode on as well as off. The expected key depends on the date and the
    // current node's parameter 59, so a key that fitted one node may fail after another is
    // attached.
    m_session.setDevMode(m_session.techSupport() && DevKeyValid());
    UpdateDevMenus();
    // Tuning support is not changed here, so its present value also serves as the old one.
    notifyModes(oldDev, m_session.techSupport());
}

// A 16-bit CRC with polynomial 0x1021 and start value 0x1D0F, highest bit first and with no final
// inversion. Empty input gives the start value, 7439.
int MainHotKeys::DevKeyCrc(const QByteArray& bytes) {
    quint16 crc = 0x1D0F;
    for (const char c : bytes) {
        // The step through quint8 keeps a byte of 0x80 or more from being sign-extended into the
        // other bits.
        crc ^= static_cast<quint16>(static_cast<quint8>(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
    }
    return crc;
}

QString MainHotKeys::devKeyChallenge(const QDate& date, double param59, const QString& word) {
    QLocale locale;
    // Without this a value of 1234 could gain a group separator, and the checksum would differ.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Day and month are joined without padding: day 5 of month 3 gives "53". The year follows in
    // hexadecimal, 2000 as "7D0", then the parameter with up to 15 digits and the decimal sign of
    // the default locale.
    return QString::number(date.day()) + QString::number(date.month()) +
           QString::number(date.year(), 16).toUpper() + locale.toString(param59, 'g', 15) + word;
}

// Compares numbers, not text: case, leading zeros and blanks around the key do not matter, so "
// 00ab " fits 171. The limit of eight digits keeps the value within 32 bits, and an empty key is
// refused.
bool MainHotKeys::devKeyMatches(const QString& key, int crc) {
    static const QRegularExpression hexKey(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    const QString trimmed = key.trimmed();
    if (!hexKey.match(trimmed).hasMatch()) return false;
    bool ok = false;
    const quint32 value = trimmed.toUInt(&ok, 16);
    return ok && value == static_cast<quint32>(crc);
}

// The setting alone is enough, even with no node. Otherwise a node is needed, since its parameter
// 59 is part of the challenge, and a failed read counts as no valid key.
bool MainHotKeys::DevKeyValid() const {
    if (settingTrue(QString::fromLatin1(kSwDevKey))) return true;
    netlib::PhysDriveObj* node = m_session.currentNode();
    if (!node) return false;
    try {
        const double p59 = node->Param(59)->Value()->DblValue();
        QString word = QString::fromLatin1(kDefaultDevKeyWord);
        // word already holds the default, so a failing read leaves that in place.
        netlib::skipFailure([&] { word = XmlGetSetting(QString::fromLatin1(kDevKeyWordKey), word); });
        const QDate today = m_today ? m_today() : QDate::currentDate();
        const int crc = DevKeyCrc(devKeyChallenge(today, p59, word).toLatin1());
        return devKeyMatches(m_devKey, crc);
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Menus and placement

QAction* MainHotKeys::findMenu(const QString& name) const {
    if (m_menuLookup) return m_menuLookup(name);
    if (!m_mainWindow) return nullptr;
    // Each entry is searched for once: a search goes through every object of the window (its
    // panels' controls among them), and the developer menus follow every network state and attach.
    if (const auto it = m_foundMenus.constFind(name); it != m_foundMenus.cend() && *it) return *it;
    QAction* found = m_mainWindow->findChild<QAction*>(name);
    // A submenu is a QMenu rather than a QAction; its menuAction is what shows, hides or enables
    // it in the parent menu.
    if (!found)
        if (auto* menu = m_mainWindow->findChild<QMenu*>(name)) found = menu->menuAction();
    // Only a hit is remembered. A name not found is searched for again next time, when the entry
    // may exist.
    if (found) m_foundMenus.insert(name, found);
    return found;
}

void MainHotKeys::UpdateDevMenus() {
    for (const DevMenuRule& rule : devMenuRules()) {
        QAction* action = findMenu(QString::fromLatin1(rule.menu));
        // A menu the window does not have is passed over, and the remaining rules still apply.
        if (!action) continue;
        const bool value = rule.value(m_session.devMode(), m_session.techSupport(), m_session.accEnhAvail());
        if (rule.setsVisible)
            action->setVisible(value);
        else
            action->setEnabled(value);
    }
}

void MainHotKeys::CenterOverMain(QWidget* frm) const {
    CenterOver(m_mainWindow, frm);
}

void MainHotKeys::CenterOver(const QWidget* mainWindow, QWidget* frm) {
    if (!frm || !mainWindow) return;
    XmlRegFormShimware::CenterFormOn(frm, mainWindow);
}

int MainHotKeys::ShowCenteredModal(QDialog* frm) const {
    // No dialog reads as a cancelled one, so callers need no case of their own.
    if (!frm) return QDialog::Rejected;
    // Placed first, because exec() does not return until the dialog is closed.
    CenterOverMain(frm);
    return frm->exec();
}

} // namespace halvane
