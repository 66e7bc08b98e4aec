#include "halvane/foundation/HotKeyProcessorObj.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/WinHook.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/api/SkipFailure.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/TickGuard.h"
#include "uitools/HotKeyObj.h"
#include "uitools/UIsubForm.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace halvane {

using uitools::HotKeyObj;

namespace {
constexpr int kHotKeyTraceFlag = 8;
const QString kCrLf = QStringLiteral("\r\n");

QString hex(int value) {
    return QString::number(static_cast<quint32>(value), 16).toUpper();
}
} // namespace

HotKeyProcessorObj::HotKeyProcessorObj(QObject* parent) : QObject(parent) {
    m_activeWindow = [] { return QApplication::activeWindow(); };
}

HotKeyProcessorObj::~HotKeyProcessorObj() {
    // The hook subscription goes first, then the tables.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_winHook = nullptr;
    m_zuqAppEvents = nullptr;
}

void HotKeyProcessorObj::setActiveWindowSource(std::function<QWidget*()> source) {
    m_activeWindow = source ? std::move(source) : [] { return QApplication::activeWindow(); };
}

bool HotKeyProcessorObj::traceOn() {
    return (halvane::DebuggingFlags::GetDebugFlags() & kHotKeyTraceFlag) != 0;
}

void HotKeyProcessorObj::HotKeyTrace(const QString& text) const {
    if (!traceOn()) return;
    QString line = text;
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    platform::DebugOutput::write(line);
}

QString HotKeyProcessorObj::formKey(const QWidget* window) {
    return QString::number(reinterpret_cast<quintptr>(window));
}

void HotKeyProcessorObj::Connect(netlib::AppEvents* evtSrc, WinHook* theWinHook) {
    if (!theWinHook) {
        HotKeyTrace(QStringLiteral("HotKeyProcessorObj.Disconnected"));
    } else {
        const QWidget* holder = theWinHook->container();
        HotKeyTrace(QStringLiteral("HotKeyProcessorObj.Connect to ") +
                    (holder ? holder->objectName() : QString()));
    }
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_zuqAppEvents = evtSrc;
    m_winHook = theWinHook;
    if (evtSrc) {
        m_connections << connect(evtSrc, &netlib::AppEvents::RegisterHotKey, this,
                                 &HotKeyProcessorObj::m_zuqAppEvents_RegisterHotKey, Qt::DirectConnection);
        m_connections << connect(evtSrc, &netlib::AppEvents::UnRegisterHotKey, this,
                                 &HotKeyProcessorObj::m_zuqAppEvents_UnRegisterHotKey, Qt::DirectConnection);
    }
    if (theWinHook) {
        m_connections << connect(theWinHook, &WinHook::KeyboardEvent, this,
                                 &HotKeyProcessorObj::m_winHook_KeyboardEvent, Qt::DirectConnection);
    }
}

HotKeyObj* HotKeyProcessorObj::findKey(const QString& keyId) const {
    const auto it = m_keys.constFind(keyId);
    if (it == m_keys.constEnd()) return nullptr;
    return it->data();
}

void HotKeyProcessorObj::removeKey(const QString& keyId) {
    if (HotKeyObj* key = findKey(keyId)) m_held.removeAll(key);
    m_keys.remove(keyId);
    m_keyOrder.removeAll(keyId);
}

QList<HotKeyObj*> HotKeyProcessorObj::endHeldKeys(int keyCode, int keyState) {
    int modifierBit = 0;
    if (keyCode == 16) modifierBit = HotKeyObj::ShiftKey;
    if (keyCode == 17) modifierBit = HotKeyObj::CtrlKey;
    if (keyCode == 18) modifierBit = HotKeyObj::AltKey;
    QList<HotKeyObj*> ended;
    for (int i = 0; i < m_held.size();) {
        HotKeyObj* key = m_held.at(i);
        if (key && key->KeyCode() != keyCode && !(key->ShiftState() & modifierBit)) {
            ++i;
            continue;
        }
        m_held.removeAt(i);
        if (!key) continue;
        ended << key;
        if (key->Action() != HotKeyObj::FireOnPress) m_pending.append({key, keyState});
        HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey released ") + key->KeyText());
    }
    return ended;
}

void HotKeyProcessorObj::m_zuqAppEvents_RegisterHotKey(HotKeyObj* fKey) {
    if (!fKey) return;
    netlib::skipFailure([&] { m_zuqAppEvents_UnRegisterHotKey(fKey); });
    netlib::skipFailure([&] {
        HotKeyTrace(QStringLiteral("Adding HotKey %1 %2 0x%3")
                        .arg(fKey->KeyCode())
                        .arg(fKey->KeyText(), hex(fKey->HookCode())));
    });
    const QString keyId = fKey->KeyId();
    m_keys.insert(keyId, fKey);
    if (!m_keyOrder.contains(keyId)) m_keyOrder.append(keyId);
    if (!m_winHook) return; // recorded, not watched
    m_winHook->setAddCode(fKey->HookCode());
    if (fKey->StopKey()) m_winHook->addStopCode(fKey->HookCode());
    m_winHook->setThreadId(WinHook::currentThreadId());
    if (m_winHook->Mode() != WinHook::KeyboardMode) m_winHook->setMode(WinHook::KeyboardMode);
    if (QWidget* owner = fKey->OwnerForm()) {
        const QString key = formKey(owner);
        bool known = false;
        for (const auto& entry : m_forms)
            known = known || entry.first == key;
        if (!known) m_forms.append({key, owner});
    }
    netlib::skipFailure([&] { HotKeyTrace(DumpFKEYS()); });
}

void HotKeyProcessorObj::m_zuqAppEvents_UnRegisterHotKey(HotKeyObj* fKey) {
    if (!fKey) return;
    HotKeyTrace(QStringLiteral("Deleting HotKey %1 %2 0x%3")
                    .arg(fKey->KeyCode())
                    .arg(fKey->KeyText(), hex(fKey->HookCode())));
    const QString keyId = fKey->KeyId();
    if (m_keys.contains(keyId)) {
        removeKey(keyId);
        if (m_winHook) {
            const int code = fKey->HookCode();
            m_winHook->RemoveCode(code);
            m_winHook->removeStopCode(code);
            if (QWidget* owner = fKey->OwnerForm()) {
                const QString key = formKey(owner);
                for (int i = 0; i < m_forms.size(); ++i) {
                    if (m_forms.at(i).first == key) {
                        m_forms.removeAt(i);
                        break;
                    }
                }
            }
            // The watched codes are shared by every registration of the same
            // combination, for one window or for all windows: keep watching
            // the code while any registered key still uses it, as a stop code
            // while any of them is a stop key.
            for (const QString& id : std::as_const(m_keyOrder)) {
                HotKeyObj* other = findKey(id);
                if (other && other->HookCode() == code) {
                    m_winHook->setAddCode(code);
                    if (other->StopKey()) m_winHook->addStopCode(code);
                    if (m_winHook->Mode() != WinHook::KeyboardMode) m_winHook->setMode(WinHook::KeyboardMode);
                }
            }
        }
    }
    HotKeyTrace(DumpFKEYS());
}

void HotKeyProcessorObj::m_winHook_KeyboardEvent(int& keyCode, int& keyState, qint16 shift, bool& consumed) {
    try {
        HotKey(keyCode, keyState, shift, consumed);
        // A stop goes out where its key is caught, unless the network is in the middle of its tick
        // or of an exchange with a port: then the first tick fires it.
        if (m_stopsAtCatch && netlib::stopMaySendNow()) {
            const platform::TickGuard::Scope asTheTick; // no dialog, no long work in here
            if (fireQueuedStop("HotKey")) m_stopAtCatchMs = platform::Clock::instance().nowMs();
        }
    } catch (const netlib::OutsideError& e) {
        HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey error number=%1 description=%2")
                        .arg(e.number())
                        .arg(e.description()));
    } catch (const std::exception& e) {
        HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey error number=%1 description=%2")
                        .arg(-1)
                        .arg(QString::fromLocal8Bit(e.what())));
    }
}

void HotKeyProcessorObj::queueKey(HotKeyObj* found, HotKeyObj* probe, bool& consumed,
                                  const QString* formName, const QList<HotKeyObj*>& endedNow) {
    consumed = true;
    const int state = probe->KeyState();
    if (state >= 0 && (state & 0x40000000)) return; // auto-repeat of a held key
    // A press of a key still held since its last press is a repeat too: the keyboard's
    // repeat can reach a window that gets the keyboard back without its repeat mark.
    if (state >= 0 && m_held.contains(found)) return;
    if (state < 0 && endedNow.contains(found)) return; // its HitUp is queued already
    if (state >= 0 && found->Action() != HotKeyObj::FireOnPress && !m_held.contains(found)) m_held << found;
    if (found->Action() == HotKeyObj::FireOnBoth || found->Action() == probe->Action()) {
        // A press that comes with a stop fired at its catch (before the next tick, within one tick
        // of it) goes as the tick would have dropped it; a later one is the user's next act.
        if (state >= 0 && !found->StopKey() && m_stopAtCatchMs) {
            if (platform::Clock::instance().nowMs() - *m_stopAtCatchMs < kWithTheStopMs) {
                HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey dropped ") + found->KeyText());
                return;
            }
            m_stopAtCatchMs.reset();
        }
        m_pending.append({found, state});
        if (formName) HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey key on form ") + *formName);
    }
}

void HotKeyProcessorObj::HotKey(int keyCode, int keyState, int shift, bool& consumed) {
    auto probe = std::make_unique<HotKeyObj>();
    HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey Processed: 0x%1 shift=%2 state=%3")
                    .arg(hex(keyCode))
                    .arg(shift)
                    .arg(keyState));

    // A release ends the keys it belongs to whichever window has the keyboard now.
    const QList<HotKeyObj*> endedNow = keyState < 0 ? endHeldKeys(keyCode, keyState) : QList<HotKeyObj*>();

    QWidget* active = m_activeWindow ? m_activeWindow() : nullptr;
    if (active) {
        if (!active->isEnabled()) {
            HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey skipping, form inactive."));
            return;
        }
        const QVariant tag = active->property("Tag");
        if (tag.isValid()) {
            bool numeric = false;
            const double value = tag.toString().trimmed().toDouble(&numeric);
            if (numeric && value == 0.0) {
                HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey skipping, form inactive via tag."));
                return;
            }
        }
    }

    probe->setKeyCode(keyCode);
    probe->setShiftState(shift);
    probe->setKeyState(keyState);
    probe->setAction(keyState < 0 ? HotKeyObj::FireOnRelease : HotKeyObj::FireOnPress);

    QString formName;
    uitools::UIsubForm* subPanel = nullptr;
    if (active) {
        formName = active->objectName();
        probe->setOwnerForm(active);
        subPanel = dynamic_cast<uitools::UIsubForm*>(active);
    }

    if (HotKeyObj* found = findKey(probe->KeyId())) {
        queueKey(found, probe.get(), consumed, &formName, endedNow);
        return;
    }

    if (subPanel) {
        QWidget* parentForm = subPanel->ParentForm();
        if (parentForm) {
            const QString parentName = parentForm->objectName();
            HotKeyTrace(
                QStringLiteral(
                    "HotKeyProcessorObj.HotKey not on origination form, and is sub-form, trying parent ") +
                parentName);
            probe->setOwnerForm(parentForm);
            if (HotKeyObj* found = findKey(probe->KeyId())) {
                queueKey(found, probe.get(), consumed, &parentName, endedNow);
                return;
            }
        } else {
            HotKeyTrace(QStringLiteral(
                "HotKeyProcessorObj.HotKey not on origination form, and is sub-form, no parent!"));
        }
    }

    // The keys of all windows are looked up whatever windows own keys: Esc
    // (E-stop of all motors) must work even when no window has a key of its own.
    probe->setOwnerForm(nullptr);
    if (HotKeyObj* found = findKey(probe->KeyId())) {
        queueKey(found, probe.get(), consumed, nullptr, endedNow);
        return;
    }
    HotKeyTrace(QStringLiteral("HotKeyProcessorObj.HotKey found no sink for this key, current form=") +
                formName);
}

void HotKeyProcessorObj::dropQueuedPresses(const char* where) {
    m_pending.removeIf([this, where](const Pending& q) {
        if (q.keyState < 0) return false;
        if (q.key)
            HotKeyTrace(QStringLiteral("HotKeyProcessorObj.%1 dropped ").arg(QLatin1String(where)) +
                        q.key->KeyText());
        return true;
    });
}

bool HotKeyProcessorObj::fireQueuedStop(const char* where) {
    // A stop key does not wait its turn: its press is served first, and every press queued
    // with it is dropped, before or after it, so no key that came with the stop enables or
    // moves a motor once the stop is out. Releases stay: they only end what a press started.
    const auto stop = std::find_if(m_pending.cbegin(), m_pending.cend(), [](const Pending& p) {
        return p.key && p.keyState >= 0 && p.key->StopKey();
    });
    if (stop == m_pending.cend()) return false;
    const Pending p = m_pending.takeAt(std::distance(m_pending.cbegin(), stop));
    dropQueuedPresses(where);
    p.key->setKeyState(p.keyState);
    HotKeyTrace(QStringLiteral("HotKeyProcessorObj.%1 stop ").arg(QLatin1String(where)) + p.key->KeyText());
    p.key->FireHit();
    return true;
}

void HotKeyProcessorObj::HotKeyTick() {
    m_stopAtCatchMs.reset(); // the presses from now on come after the stop's tick
    fireQueuedStop("HotKeyTick");
    while (!m_pending.isEmpty()) {
        const Pending p = m_pending.takeFirst();
        if (!p.key) continue; // its window dropped it meanwhile
        p.key->setKeyState(p.keyState);
        if (p.keyState < 0) {
            p.key->FireHitUp();
            continue; // a release only ends what a press started: the next key goes on
        }
        p.key->FireHit();
        return;
    }
}

QString HotKeyProcessorObj::DumpFKEYS() const {
    if (!m_winHook || !traceOn()) return {};
    QString text = QStringLiteral("HotKeyProcessorObj.DumpFKEYS winhook items=") +
                   QString::number(static_cast<qint16>(m_winHook->CodeCount())) + kCrLf;
    text += QStringLiteral("DICTIONARY: items=") + QString::number(m_keyOrder.size()) + kCrLf;
    for (const QString& id : m_keyOrder) {
        const HotKeyObj* key = findKey(id);
        text += id + QStringLiteral(" [") + (key ? key->KeyText() : QString()) + QStringLiteral("]");
        const QWidget* owner = key ? key->OwnerForm() : nullptr;
        if (!owner)
            text += QStringLiteral(" (global)");
        else
            text += QStringLiteral(" frm=") + owner->objectName();
        text += kCrLf;
    }
    return text;
}

} // namespace halvane
