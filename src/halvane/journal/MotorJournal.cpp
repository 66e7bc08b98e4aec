#include "halvane/journal/MotorJournal.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include "platform/DamagedFile.h"
#include "platform/Folders.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace halvane {

namespace {

constexpr int kFactoryLevel = 8;
constexpr int kResettingState = 8;
/// Raises, as an unset object reference does (error 91), when p is null.
template <class T> T& need(T* p) {
    if (!p) throw netlib::OutsideError(91, QStringLiteral("MotorJournal"), QStringLiteral("Object variable not set"));
    return *p;
}

constexpr int kSerialParam = 59;
const QString kOptimizerRunning = QStringLiteral("Optimizer Running");
const QString kOperationalMode = QStringLiteral("Operational Mode");
/// The parameter that holds the operating mode.
constexpr int kModeParam = 171;

netlib::FieldObj& fieldOf(netlib::PhysDriveObj& node, int number, const QString& name) {
    return need(node.Param(number)->Field(name));
}

} // namespace

MotorJournal::MotorJournal(QString motorKey) : m_key(std::move(motorKey)) {
}

MotorJournal::~MotorJournal() = default;

netlib::PhysDriveObj* MotorJournal::node() const {
    return m_node.data();
}

void MotorJournal::setNode(netlib::PhysDriveObj* node) {
    m_node = node;
    if (const std::optional<double> serial = nodeSerial()) m_serial = serial;
    netlib::skipFailure([&] {
        if (node && !node->UserID().isEmpty()) m_name = node->UserID();
    });
}

QString MotorJournal::motorName() const {
    QString name = m_name;
    netlib::PhysDriveObj* node = m_node.data();
    netlib::skipFailure([&] {
        if (node && !node->UserID().isEmpty()) name = node->UserID();
    });
    return name.isEmpty() ? m_key : QStringLiteral("%1 (%2)").arg(name, m_key);
}

std::optional<double> MotorJournal::nodeSerial() const {
    std::optional<double> serial;
    netlib::PhysDriveObj* node = m_node.data();
    netlib::skipFailure([&] {
        if (node && node->IsOnline() && node->ParamExists(kSerialParam)) serial = node->Param(kSerialParam)->Value()->DblValue();
    });
    return serial;
}

void MotorJournal::changed() const {
    if (m_changed) m_changed();
}

bool MotorJournal::answers() const {
    bool online = false;
    netlib::PhysDriveObj* node = m_node.data();
    netlib::skipFailure([&] { online = node && node->IsOnline() && node->NodeState() != kResettingState; });
    return online;
}

QString MotorJournal::keyOf(const netlib::ValueObj& p) {
    return QStringLiteral("P%1").arg(p.Number());
}

QString MotorJournal::labelOf(const netlib::ValueObj& p) {
    // The setting as the windows show it, its description with its number: "Velocity Gain (Kv, P1)",
    // "Tracking Error Limit (P23)".
    const QString number = keyOf(p);
    const QString name = !p.Description().isEmpty() ? p.Description() : p.ParamName();
    if (name.isEmpty()) return number;
    if (name.endsWith(u')')) return name.chopped(1) + QStringLiteral(", ") + number + u')';
    return QStringLiteral("%1 (%2)").arg(name, number);
}

QString MotorJournal::keyOfSecondView(const netlib::ValueObj& p) {
    return QStringLiteral("P%1 second view").arg(p.Number());
}

QString MotorJournal::keyOf(const netlib::FieldObj& f) {
    const netlib::ValueObj* owner = f.owner();
    return QStringLiteral("P%1 %2").arg(owner ? owner->Number() : 0).arg(f.FieldName());
}

bool MotorJournal::heldAlready(const QString& key) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.key == key; });
    if (it == m_items.end()) return false;
    // A result held again: a test is about to write into it, a temporary change against the value
    // found, which every end that keeps the result writes back.
    if (it->result && !it->underTest && !it->returning) {
        it->found = valueNow(*it);
        it->underTest = it->found.has_value();
    }
    return true;
}

bool MotorJournal::add(Item item) {
    if (heldAlready(item.key)) return false;
    item.owner = m_owner;
    item.keptOnCompletion = m_keptOnCompletion.contains(item.key);
    m_items.push_back(std::move(item));
    if (!m_batch) changed();
    return true;
}

bool MotorJournal::add(QString key, QString label, double value, Recipe recipe) {
    if (heldAlready(key)) return false;
    Item item;
    item.key = std::move(key);
    item.label = std::move(label);
    item.value = value;
    item.first = recipe.kind == Recipe::Kind::Field && recipe.field == kOptimizerRunning;
    item.write = writerOf(recipe);
    if (recipe.kind == Recipe::Kind::Param) item.param = recipe.number;
    item.recipe = std::move(recipe);
    return add(std::move(item));
}

MotorJournal::Writer MotorJournal::writerOf(const Recipe& r) {
    const int n = r.number;
    using K = Recipe::Kind;
    switch (r.kind) {
    case K::Param:
        return [n](netlib::PhysDriveObj& node, double v) { need(node.Param(n)->Value()).setDblValue(v); };
    case K::SecondView:
        return [n](netlib::PhysDriveObj& node, double v) { need(node.Param(n)->AltValue()).setDblValue(v); };
    case K::Field:
        return [n, name = r.field](netlib::PhysDriveObj& node, double v) {
            fieldOf(node, n, name).setFieldVal(static_cast<std::int64_t>(v));
        };
    case K::Enable:
        // Putting the enable request back only ever disables.
        return [](netlib::PhysDriveObj& node, double v) {
            if (v == 0) node.setEnableReq(false);
        };
    case K::Generator:
        return [value1 = r.a, value2 = r.b](netlib::PhysDriveObj& node, double v) {
            netlib::StimGenObj& g = need(node.StimGen());
            g.Stop();
            g.setStimMode(3);
            g.StimValue1()->Value()->setDblValue(value1);
            g.StimValue2()->Value()->setDblValue(value2);
            g.setStimMode(static_cast<int>(v));
        };
    case K::MoveSettings:
        return [accel = r.a, setting3 = r.b](netlib::PhysDriveObj& node, double v) {
            netlib::MotionObj& m = need(node.Motion());
            m.setMoveSetting2(v);
            m.setMoveAccel(accel);
            m.setMoveSetting3(setting3);
        };
    case K::MoveParam:
        return [n](netlib::PhysDriveObj& node, double v) {
            // The motion interface and the parameter that shows it go back together.
            netlib::MotionObj& m = need(node.Motion());
            if (n == kMoveVelParam)
                m.setPosnMoveVel(v);
            else
                m.setMoveAccel(v);
            need(node.Param(n)->Value()).setDblValue(v);
        };
    case K::GeneratorType:
        return [](netlib::PhysDriveObj& node, double v) { need(node.StimGen()).setStimMode(static_cast<int>(v)); };
    case K::GeneratorValue:
        return [name = r.field](netlib::PhysDriveObj& node, double v) {
            netlib::StimGenObj& g = need(node.StimGen());
            netlib::ValueObj* value = name == QLatin1String("distance")   ? g.StimDistance()
                                      : name == QLatin1String("velocity") ? g.StimVel()
                                                                          : g.StimAccel();
            need(value).Value()->setDblValue(v);
        };
    case K::None:
        break;
    }
    return {};
}

bool MotorJournal::hold(netlib::ValueObj& p) {
    if (heldAlready(keyOf(p))) return false;
    return holdAt(p, p.Value()->DblValue());
}

bool MotorJournal::holdAt(netlib::ValueObj& p, double value) {
    return add(keyOf(p), labelOf(p), value, {Recipe::Kind::Param, p.Number(), {}});
}

bool MotorJournal::holdSecondView(netlib::ValueObj& p) {
    if (heldAlready(keyOfSecondView(p))) return false;
    return add(keyOfSecondView(p), labelOf(p), p.AltValue()->DblValue(), {Recipe::Kind::SecondView, p.Number(), {}});
}

bool MotorJournal::hold(netlib::FieldObj& f) {
    if (heldAlready(keyOf(f))) return false;
    const QString name = f.FieldName();
    return add(keyOf(f), name, static_cast<double>(f.FieldVal()),
               {Recipe::Kind::Field, f.owner() ? f.owner()->Number() : 0, name});
}

bool MotorJournal::holdValue(const QString& key, const QString& label, double value, Writer write) {
    Item item;
    item.key = key;
    item.label = label;
    item.value = value;
    item.write = std::move(write);
    return add(std::move(item));
}

QStringList MotorJournal::holdAll(const std::vector<netlib::ValueObj*>& params) {
    QStringList added;
    m_batch = true;
    for (netlib::ValueObj* p : params) {
        if (!p || p->IsReadOnly() || p->IsExcluded() || p->LockLevel()->Level() == kFactoryLevel) continue;
        if (hold(*p)) added << keyOf(*p);
    }
    m_batch = false;
    if (!added.isEmpty()) changed();
    return added;
}

void MotorJournal::letGoUnchanged(const QStringList& keys) {
    const bool erased = std::erase_if(m_items, [&](const Item& i) {
                            return keys.contains(i.key) && !i.returning && !i.result && valueNow(i) == i.value;
                        }) > 0;
    if (erased) changed();
}

bool MotorJournal::holdEnable(netlib::PhysDriveObj& node) {
    return add(QString::fromLatin1(kEnableKey), QStringLiteral("the enable request"), node.EnableReq() ? 1 : 0,
               {Recipe::Kind::Enable, 0, {}});
}

bool MotorJournal::holdGenerator(netlib::StimGenObj& stim) {
    if (holds(QString::fromLatin1(kGeneratorKey))) return false;
    return add(QString::fromLatin1(kGeneratorKey), QStringLiteral("the stimulus generator"), stim.StimMode(),
               {Recipe::Kind::Generator, 0, {}, stim.StimValue1()->Value()->DblValue(),
                stim.StimValue2()->Value()->DblValue()});
}

bool MotorJournal::holdMoveSettings(netlib::MotionObj& motion) {
    if (holds(QString::fromLatin1(kMoveSettingsKey))) return false;
    return add(QString::fromLatin1(kMoveSettingsKey), QStringLiteral("the move settings"), motion.MoveSetting2(),
               {Recipe::Kind::MoveSettings, 0, {}, motion.MoveAccel(), motion.MoveSetting3()});
}

bool MotorJournal::holdRecipe(const QString& key, const QString& label, double value, Recipe recipe) {
    return add(key, label, value, std::move(recipe));
}

bool MotorJournal::holds(const QString& key) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.key == key; });
}

void MotorJournal::claim(const QString& owner, const QString& howToEnd) {
    m_owner = owner;
    if (!howToEnd.isEmpty()) m_howToEnd[owner] = howToEnd;
}

QString MotorJournal::heldByOtherText(const QString& owner) const {
    // What waits to go back belongs to no procedure under way (notBackText() names it).
    const auto other = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const Item& i) { return !i.returning && i.owner != owner; });
    if (other == m_items.end()) return {};
    QStringList labels;
    for (const Item& i : m_items)
        if (!i.returning && i.owner == other->owner && !labels.contains(i.label)) labels << i.label;
    const QString who = other->owner.isEmpty() ? QStringLiteral("Another procedure") : other->owner;
    const auto how = m_howToEnd.find(other->owner);
    const QString ending = how == m_howToEnd.end() ? QString() : QStringLiteral(" (") + how->second + u')';
    // What to do first; the list of what it holds follows.
    return QStringLiteral("%1 is using the motor: end it first%2. It holds %3")
        .arg(who, ending, labels.join(QStringLiteral(", ")));
}

std::optional<double> MotorJournal::userValue(const QString& key) const {
    for (const Item& i : m_items)
        if (i.key == key) return i.value;
    return std::nullopt;
}

void MotorJournal::markResult(const netlib::ValueObj& p) {
    markResult(keyOf(p));
}

void MotorJournal::markResult(const QString& key) {
    bool marked = false;
    for (Item& i : m_items) {
        if (i.key != key) continue;
        // Found (again): no test has it now. A parameter is kept as it shows at the end (a later
        // phase may refine it); anything else (a bit of the completion) as it was marked.
        i.underTest = false;
        i.found = valueNow(i);
        if (!i.result) i.result = marked = true;
    }
    if (marked) changed();
}

std::optional<double> MotorJournal::valueNow(const Item& item) const {
    std::optional<double> value;
    netlib::PhysDriveObj* node = m_node.data();
    if (!node) return value;
    using K = Recipe::Kind;
    const Recipe& r = item.recipe;
    netlib::skipFailure([&] {
        if (r.kind == K::Param) value = node->Param(r.number)->Value()->DblValue();
        else if (r.kind == K::SecondView) value = node->Param(r.number)->AltValue()->DblValue();
        else if (r.kind == K::Field) value = static_cast<double>(fieldOf(*node, r.number, r.field).FieldVal());
    });
    return value;
}

void MotorJournal::markResultParam(int n) {
    markResult(QStringLiteral("P%1").arg(n));
}

bool MotorJournal::isResult(const QString& key) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.key == key && i.result; });
}

std::vector<int> MotorJournal::resultParams() const {
    std::vector<int> out;
    for (const Item& i : m_items)
        if (i.result && i.param && std::find(out.begin(), out.end(), i.param) == out.end()) out.push_back(i.param);
    return out;
}

bool MotorJournal::worthRetrying(std::int32_t code) {
    using namespace netlib::NetErrors;
    return code != ReadOnly && code != ParamMissing && code != ValueOutOfRange && code != InvalidArgument;
}

void MotorJournal::keepOnCompletion(const QString& key) {
    if (!m_keptOnCompletion.contains(key)) m_keptOnCompletion << key;
    for (Item& i : m_items)
        if (i.key == key) i.keptOnCompletion = true;
}

void MotorJournal::end(End how, bool raiseOnFailure) {
    const bool keepResults = how != End::Error;
    for (Item& i : m_items) {
        if (!keepResults) i.result = false;
        if (how == End::Complete && i.keptOnCompletion) i.result = true;
        i.keptOnCompletion = false;
        i.returning = true;
    }
    m_keptOnCompletion.clear();
    // The file follows at every way out (a raise included).
    struct Changed {
        const MotorJournal& j;
        ~Changed() { j.changed(); }
    } changedOnExit{*this};
    putBack(keepResults, raiseOnFailure);
}

bool MotorJournal::retry() {
    if (!waiting() || !answers()) return false;
    // A value still refused leaves the file as it is: the tick builds nothing for it.
    if (!putBack(true, false)) return false;
    changed();
    return true;
}

bool MotorJournal::waiting() const {
    return std::any_of(m_items.begin(), m_items.end(), [](const Item& i) { return i.returning; });
}

bool MotorJournal::putBack(bool keepResults, bool raiseOnFailure) {
    // The caller tells the file what changed (end() always, retry() when something landed).
    const std::size_t before = m_items.size();
    checkFileSerial();
    if (!keepResults)
        for (Item& i : m_items)
            if (i.returning) i.result = false;
    netlib::PhysDriveObj* node = m_node.data();
    // The node object went with its network (the motor gets it when attached again), or it does not
    // answer: everything waits, results too.
    if (!node || !answers()) return m_items.size() != before;
    writeBack(*node, raiseOnFailure);
    return m_items.size() != before;
}

int MotorJournal::rankOf(const Item& item) {
    if (item.first) return 0;
    if (item.recipe.kind == Recipe::Kind::Enable) return 1;
    if (item.result) return 3;
    return 2;
}

bool MotorJournal::changesModeWhileEnabled(netlib::PhysDriveObj& node, const Item& item) {
    const Recipe& r = item.recipe;
    const bool field = r.kind == Recipe::Kind::Field && r.field == kOperationalMode;
    const bool param = r.kind == Recipe::Kind::Param && r.number == kModeParam;
    if ((!field && !param) || !node.EnableReq()) return false;
    const netlib::FieldObj& mode = fieldOf(node, kModeParam, kOperationalMode);
    const auto next = field ? static_cast<std::int64_t>(item.value)
                            : static_cast<std::int64_t>((static_cast<std::uint64_t>(std::llround(item.value)) >>
                                                         mode.BitPosition()) &
                                                        mode.mask());
    return next != mode.FieldVal();
}

void MotorJournal::writeBack(netlib::PhysDriveObj& nodeRef, bool raiseOnFailure) {
    netlib::PhysDriveObj* node = &nodeRef;
    // The order of the put-back, so that the motor takes every write and keeps what it shows:
    //   0. "Optimizer Running" is cleared first: a node keeps no gain written while it is set, so
    //      with it set nothing that goes back after it would survive a power cycle;
    //   1. the enable request next: the motor refuses a change of its operating mode while it is
    //      enabled, so a motor the procedure enabled is disabled before its mode goes back. The
    //      mode goes back only into a disabled motor: one that stays enabled (the user's own
    //      enable, or a completion that keeps the motor enabled for the page after it) keeps the
    //      mode waiting until it is disabled, without a failure;
    //   2. everything else that is not kept, the latest held first: the changes are undone in
    //      the reverse order of making them, so each write meets the motor as the procedure
    //      found it when it made that change;
    //   3. the results last, each with the value found (a result a later test holds gets the
    //      value it had when the test held it, never what the test left in it) and committed, so
    //      the motor keeps them over a power cycle (it keeps no gain written while "Optimizer
    //      Running" was set). They are kept
    //      only when everything before them went back: with raiseOnFailure (a completion) the
    //      first write that fails makes every result go back as the user had it (the procedure
    //      ends in an error and keeps nothing), and the failure is raised.
    std::vector<std::size_t> order;
    for (int rank = 0; rank <= 3; ++rank)
        for (std::size_t k = m_items.size(); k-- > 0;)
            if (m_items[k].returning && rankOf(m_items[k]) == rank) order.push_back(k);
    // A result not under test is what the motor showed when the procedure ended: a setting put back
    // before it that shares its register (the motion interface's acceleration is P159) does not take
    // it away.
    std::vector<std::optional<double>> shownAtEnd(m_items.size());
    for (std::size_t k : order)
        if (m_items[k].result && !m_items[k].underTest) shownAtEnd[k] = valueNow(m_items[k]);
    std::vector<bool> landed(m_items.size(), false);
    auto drop = [&] {
        std::vector<Item> left;
        QStringList afterRestart;
        for (std::size_t k = 0; k < m_items.size(); ++k) {
            if (!landed[k])
                left.push_back(std::move(m_items[k]));
            else if (m_items[k].fromFile && !afterRestart.contains(m_items[k].label))
                afterRestart << m_items[k].label;
        }
        m_items = std::move(left);
        if (!afterRestart.isEmpty()) {
            const QString text = QStringLiteral("The program ended during a procedure on %1; the settings it had "
                                                "changed are back as they were: %2")
                                     .arg(motorName(), afterRestart.join(QStringLiteral(", ")));
            DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
            if (m_notice) m_notice(text);
        }
    };
    // A completion that cannot finish keeps nothing: every result goes back as the user had it.
    auto failed = [&] {
        for (std::size_t k = 0; k < m_items.size(); ++k)
            if (m_items[k].result) {
                m_items[k].result = false;
                landed[k] = false;
            }
        drop();
    };
    auto trace = [&](Item& item, const QString& error) {
        if (!item.traced)
            DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.PutBack %1 err=%2").arg(item.label, error), -1);
        item.traced = true;
    };
    for (std::size_t k : order) {
        Item& item = m_items[k];
        try {
            if (changesModeWhileEnabled(*node, item)) continue; // waits for the motor to be disabled
            if (!item.result)
                item.write(*node, item.value);
            else if (item.param) {
                if (const std::optional<double> v = item.underTest ? item.found : shownAtEnd[k])
                    node->Param(item.param)->Value()->CommitValue(*v);
            }
            else if (item.found && item.write)
                item.write(*node, *item.found);
            landed[k] = true;
        } catch (const netlib::OutsideError& e) {
            trace(item, e.description());
            // A value the parameter can never take is not tried again.
            if (!worthRetrying(e.number())) landed[k] = true;
            if (raiseOnFailure) {
                failed();
                throw;
            }
        } catch (const std::exception& e) {
            trace(item, netlib::failureDescription(e));
            landed[k] = true;
            if (raiseOnFailure) {
                failed();
                throw;
            }
        }
    }
    drop();
}

QStringList MotorJournal::notBack() const {
    QStringList out;
    for (const Item& i : m_items)
        if (i.returning && !out.contains(i.label)) out << i.label;
    return out;
}

QStringList MotorJournal::heldLabels() const {
    QStringList out;
    for (const Item& i : m_items)
        if (!out.contains(i.label)) out << i.label;
    return out;
}

QString MotorJournal::editRefusal(const netlib::ValueObj& p, double newValue) const {
    using K = Recipe::Kind;
    const int n = p.Number();
    const double now = p.raw();
    for (const Item& i : m_items) {
        // The move settings held as a whole show in the parameters of the acceleration and the velocity.
        const bool moveSetting = i.recipe.kind == K::MoveSettings && (n == kMoveAccelParam || n == kMoveVelParam);
        if (i.recipe.number != n && !moveSetting) continue;
        bool changes = false;
        if (moveSetting || i.recipe.kind == K::Param || i.recipe.kind == K::SecondView ||
            i.recipe.kind == K::MoveParam) {
            changes = newValue != now;
        } else if (i.recipe.kind == K::Field) {
            const netlib::FieldObj* f = p.Field(i.recipe.field);
            if (!f) continue;
            const std::uint64_t mask = f->mask() << f->BitPosition();
            changes = (static_cast<std::uint64_t>(static_cast<std::int64_t>(now)) & mask) !=
                      (static_cast<std::uint64_t>(static_cast<std::int64_t>(newValue)) & mask);
        }
        if (!changes) continue;
        return refusalText(i, i.recipe.kind == K::Field ? QStringLiteral("%1 (P%2)").arg(i.recipe.field).arg(n)
                                                         : labelOf(p));
    }
    return {};
}

QString MotorJournal::editRefusal(netlib::EditGuard::NodeSetting setting) const {
    using K = Recipe::Kind;
    const bool move = setting == netlib::EditGuard::NodeSetting::MoveSettings;
    for (const Item& i : m_items) {
        const K k = i.recipe.kind;
        const bool holds = move ? k == K::MoveSettings || k == K::MoveParam
                                : k == K::Generator || k == K::GeneratorType || k == K::GeneratorValue;
        if (holds)
            return refusalText(i, move ? QStringLiteral("the move settings") : QStringLiteral("the stimulus generator"));
    }
    return {};
}

QString MotorJournal::refusalText(const Item& i, const QString& setting) const {
    if (i.returning) {
        QString before = i.owner.isEmpty() ? QStringLiteral("an earlier procedure") : i.owner;
        if (before.startsWith(QLatin1String("The "))) before[0] = u't';
        return QStringLiteral("The motor has not yet taken back %1 as it was before %2 changed it: change it once "
                              "the motor has taken it back")
            .arg(setting, before);
    }
    const QString who = i.owner.isEmpty() ? QStringLiteral("Another procedure") : i.owner;
    const auto how = m_howToEnd.find(i.owner);
    return QStringLiteral("%1 holds %2 until it ends, and its end would write its own value over yours: end it "
                          "first%3, then change it")
        .arg(who, setting, how == m_howToEnd.end() ? QString() : QStringLiteral(" (") + how->second + u')');
}

QString MotorJournal::notBackText() const {
    const QStringList names = notBack();
    if (names.isEmpty()) return {};
    // Which procedure ended without its values landing, and what lets them land; the list follows.
    const auto first = std::find_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.returning; });
    const QString who = first->fromFile        ? QStringLiteral("A procedure cut short when the program ended")
                        : first->owner.isEmpty() ? QStringLiteral("An earlier procedure")
                                                 : first->owner;
    return QStringLiteral("%1 has ended, but the motor has not taken back all it changed; it is tried again on every "
                          "tick while the motor answers. Disable the motor and clear its alerts so that it takes "
                          "them, then start again. Not back in the motor yet: ")
                   .arg(who) +
           names.join(QStringLiteral(", "));
}

void MotorJournal::forget() {
    m_items.clear();
    changed();
}

// ---------------------------------------------------------------------------

namespace {

const QString kFormat = QStringLiteral("halvane-motor-journal");

using Kind = MotorJournal::Recipe::Kind;
const std::pair<Kind, const char*> kKinds[] = {
    {Kind::Param, "parameter"},        {Kind::SecondView, "second view"},
    {Kind::Field, "field"},            {Kind::Enable, "enable request"},
    {Kind::Generator, "stimulus generator"}, {Kind::MoveSettings, "move settings"},
    {Kind::MoveParam, "move parameter"},     {Kind::GeneratorType, "move generator type"},
    {Kind::GeneratorValue, "move generator value"},
};

QString kindName(Kind k) {
    for (const auto& [kind, name] : kKinds)
        if (kind == k) return QString::fromLatin1(name);
    return {};
}

/// Thrown by the reading of a damaged file.
struct Damaged {
    QString why;
};

QJsonValue entry(const QJsonObject& o, const char* key, QJsonValue::Type type) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.type() != type) throw Damaged{QStringLiteral("\"%1\" missing or of the wrong type").arg(QLatin1String(key))};
    if (type == QJsonValue::Double && !std::isfinite(v.toDouble()))
        throw Damaged{QStringLiteral("\"%1\" is no number").arg(QLatin1String(key))};
    return v;
}

/// What a damaged journals' file still tells: "<motor>: <labels>" for each motor it names (empty
/// when it tells nothing).
QString readableContents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    QStringList motors;
    for (const QJsonValue& m : doc.object().value(QStringLiteral("motors")).toArray()) {
        const QString key = m.toObject().value(QStringLiteral("motor")).toString();
        const QString name = m.toObject().value(QStringLiteral("name")).toString();
        const QString motor = name.isEmpty() ? key : QStringLiteral("%1 (%2)").arg(name, key);
        if (motor.isEmpty()) continue;
        QStringList labels;
        for (const QJsonValue& v : m.toObject().value(QStringLiteral("items")).toArray()) {
            const QString label = v.toObject().value(QStringLiteral("label")).toString();
            if (!label.isEmpty() && !labels.contains(label)) labels << label;
        }
        motors << (labels.isEmpty() ? motor : motor + QStringLiteral(": ") + labels.join(QStringLiteral(", ")));
    }
    return motors.join(QStringLiteral("; "));
}

} // namespace

MotorJournals::MotorJournals() : MotorJournals(defaultPath()) {
}

struct MotorJournals::WriteFailure {
    std::mutex mutex;
    QString error;
};

namespace {

/// Every MotorJournals alive: a user's edit is checked against each.
std::vector<MotorJournals*>& alive() {
    static std::vector<MotorJournals*> all;
    return all;
}

} // namespace

MotorJournals::MotorJournals(const QString& path)
    : m_path(path), m_failure(std::make_shared<WriteFailure>()), m_writer(std::make_unique<platform::FileWorker>()) {
    if (alive().empty()) {
        netlib::EditGuard::setRefusal(qOverload<const netlib::ValueObj&, double>(&MotorJournals::editRefusal));
        netlib::EditGuard::setNodeRefusal(
            qOverload<const netlib::NetObject&, netlib::EditGuard::NodeSetting>(&MotorJournals::editRefusal));
    }
    alive().push_back(this);
    load();
}

// The writer's destructor writes what is still queued.
MotorJournals::~MotorJournals() {
    std::erase(alive(), this);
    if (alive().empty()) {
        netlib::EditGuard::setRefusal({});
        netlib::EditGuard::setNodeRefusal({});
    }
}

QString MotorJournals::editRefusal(const netlib::ValueObj& p, double newValue) {
    for (const MotorJournals* journals : alive())
        for (const auto& [key, j] : journals->m_journals) {
            netlib::PhysDriveObj* node = j->node();
            if (j->empty() || !node) continue;
            bool mine = false;
            netlib::skipFailure([&] { mine = node->ParamExists(p.Number()) && node->Param(p.Number()) == &p; });
            if (!mine) continue;
            if (QString why = j->editRefusal(p, newValue); !why.isEmpty()) return why;
        }
    return {};
}

QString MotorJournals::editRefusal(const netlib::NetObject& owner, netlib::EditGuard::NodeSetting setting) {
    for (const MotorJournals* journals : alive())
        for (const auto& [key, j] : journals->m_journals) {
            netlib::PhysDriveObj* node = j->node();
            if (j->empty() || !node) continue;
            const netlib::NetObject* own = nullptr;
            netlib::skipFailure([&] {
                own = setting == netlib::EditGuard::NodeSetting::MoveSettings
                          ? static_cast<const netlib::NetObject*>(node->Motion())
                          : node->StimGen();
            });
            if (own != &owner) continue;
            if (QString why = j->editRefusal(setting); !why.isEmpty()) return why;
        }
    return {};
}

QString MotorJournals::defaultPath() {
    return platform::Folders::commonAppDataFolder() + QStringLiteral("/Dalvor/Halvane/motor-journals.json");
}

MotorJournal& MotorJournals::make(const QString& key) {
    std::unique_ptr<MotorJournal>& j = m_journals[key];
    if (!j) {
        j = std::make_unique<MotorJournal>(key);
        j->m_changed = [this] { save(); };
        j->m_notice = [this](const QString& text) { m_notices << text; };
    }
    return *j;
}

void MotorJournals::attach(MotorJournal& j, netlib::PhysDriveObj& node) {
    if (j.node() != &node) j.setNode(&node);
}

void MotorJournal::checkFileSerial() {
    if (!m_fileSerial || !answers()) return;
    const std::optional<double> serial = nodeSerial();
    const double expected = *m_fileSerial;
    m_fileSerial.reset();
    if (!serial || *serial == expected) return;
    // Another motor at the same network and node number: the values kept for the other one are
    // not written into it.
    QStringList labels;
    for (const Item& i : m_items)
        if (i.fromFile && !labels.contains(i.label)) labels << i.label;
    const QString text = QStringLiteral("%1 is another motor now (serial number %2; the settings were kept for the "
                                        "motor with serial number %3): they were not written into it: %4")
                             .arg(motorName())
                             .arg(*serial, 0, 'f', 0)
                             .arg(expected, 0, 'f', 0)
                             .arg(labels.join(QStringLiteral(", ")));
    DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
    if (m_notice) m_notice(text);
    std::erase_if(m_items, [](const Item& i) { return i.fromFile; });
    m_serial = serial;
}

void MotorJournals::meet(const std::vector<netlib::PhysDriveObj*>& nodes) {
    // A motor whose journal the file kept under another network (port) name is found by its serial
    // number first: the journal moves to the name it answers under now.
    for (netlib::PhysDriveObj* node : nodes) {
        if (!node) continue;
        const QString key = keyOf(*node);
        if (const auto it = m_journals.find(key); it != m_journals.end() && !it->second->empty()) continue;
        std::optional<double> serial;
        netlib::skipFailure([&] {
            if (node->IsOnline() && node->ParamExists(kSerialParam))
                serial = node->Param(kSerialParam)->Value()->DblValue();
        });
        if (!serial) continue;
        const auto kept = std::find_if(m_journals.begin(), m_journals.end(), [&](const auto& kv) {
            const MotorJournal& j = *kv.second;
            return kv.first != key && !j.node() && j.m_fileSerial == serial && !j.empty();
        });
        if (kept == m_journals.end()) continue;
        std::unique_ptr<MotorJournal> j = std::move(kept->second);
        m_journals.erase(kept);
        DebuggingFlags::DebugTrace(
            QStringLiteral("MotorJournal.Restart %1 answers as %2 now (serial number %3)").arg(j->m_key, key).arg(*serial, 0, 'f', 0),
            -1);
        j->m_key = key;
        m_journals[key] = std::move(j);
    }
    for (netlib::PhysDriveObj* node : nodes) {
        if (!node) continue;
        const auto it = m_journals.find(keyOf(*node));
        if (it != m_journals.end() && !it->second->node()) attach(*it->second, *node);
    }
    save();
}

QStringList MotorJournals::takeNotices() {
    return std::exchange(m_notices, QStringList());
}

void MotorJournals::load() {
    if (m_path.isEmpty()) return;
    platform::InterruptedSaves::removeFor({m_path});
    if (!QFile::exists(m_path)) return;
    std::map<QString, std::unique_ptr<MotorJournal>> found;
    try {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
            throw Damaged{QStringLiteral("cannot be read: %1").arg(file.errorString())};
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw Damaged{QStringLiteral("no JSON object: %1").arg(error.errorString())};
        const QJsonObject root = doc.object();
        if (root.value(QStringLiteral("format")) != kFormat || root.value(QStringLiteral("version")) != QJsonValue(1))
            throw Damaged{QStringLiteral("not a journal of version 1")};
        for (const QJsonValue& m : entry(root, "motors", QJsonValue::Array).toArray()) {
            if (!m.isObject()) throw Damaged{QStringLiteral("a motor that is no object")};
            const QJsonObject mo = m.toObject();
            const QString key = entry(mo, "motor", QJsonValue::String).toString();
            std::unique_ptr<MotorJournal>& j = found[key];
            if (!j) j = std::make_unique<MotorJournal>(key);
            if (mo.contains(QStringLiteral("serial"))) j->m_serial = entry(mo, "serial", QJsonValue::Double).toDouble();
            if (mo.contains(QStringLiteral("name"))) j->m_name = entry(mo, "name", QJsonValue::String).toString();
            for (const QJsonValue& v : entry(mo, "items", QJsonValue::Array).toArray()) {
                if (!v.isObject()) throw Damaged{QStringLiteral("an item that is no object")};
                const QJsonObject o = v.toObject();
                MotorJournal::Recipe r;
                const QString kind = entry(o, "kind", QJsonValue::String).toString();
                for (const auto& [k, name] : kKinds)
                    if (kind == QLatin1String(name)) r.kind = k;
                if (r.kind == Kind::None) throw Damaged{QStringLiteral("an item of kind \"%1\"").arg(kind)};
                const double number = entry(o, "number", QJsonValue::Double).toDouble();
                if (number != std::trunc(number) || number < 0 || number > 65535)
                    throw Damaged{QStringLiteral("a parameter number %1").arg(number)};
                r.number = static_cast<int>(number);
                r.field = entry(o, "field", QJsonValue::String).toString();
                r.a = entry(o, "a", QJsonValue::Double).toDouble();
                r.b = entry(o, "b", QJsonValue::Double).toDouble();
                // The program that held it ended without a word: everything goes back, results too.
                j->add(entry(o, "key", QJsonValue::String).toString(), entry(o, "label", QJsonValue::String).toString(),
                       entry(o, "value", QJsonValue::Double).toDouble(), std::move(r));
            }
        }
    } catch (const Damaged& d) {
        const QString readable = readableContents(m_path);
        const QString aside = platform::DamagedFile::keepAside(m_path);
        const QString text =
            QStringLiteral("The motor journal %1 could not be used (%2) and was set aside as %3: the settings a "
                           "procedure had changed before the program ended were not put back%4. Check the "
                           "motors' settings")
                .arg(QDir::toNativeSeparators(m_path), d.why,
                     aside.isEmpty() ? QStringLiteral("(could not be renamed)") : QDir::toNativeSeparators(aside),
                     readable.isEmpty() ? QString() : QStringLiteral(" (") + readable + u')');
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
        m_notices << text;
        if (aside.isEmpty()) m_path.clear(); // never overwritten: nothing is kept in a file from now on
        return;
    }
    for (auto& [key, j] : found) {
        for (MotorJournal::Item& i : j->m_items) {
            i.returning = true;
            i.fromFile = true;
        }
        if (j->m_items.empty()) continue;
        if (!j->m_serial) {
            // Without the motor's serial number nothing tells which motor the values belong to: they
            // go into no motor.
            const QString text = QStringLiteral("The motor journal names no serial number for %1: the settings a "
                                                "procedure had changed were not put back into any motor (%2). "
                                                "Check the motor's settings")
                                     .arg(j->motorName(), j->notBack().join(QStringLiteral(", ")));
            DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
            m_notices << text;
            continue;
        }
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart %1: the program ended before these went "
                                                  "back; put back when the motor answers: %2")
                                       .arg(key, j->notBack().join(QStringLiteral(", "))),
                                   -1);
        MotorJournal& mine = make(key);
        mine.m_serial = mine.m_fileSerial = j->m_serial;
        if (mine.m_name.isEmpty()) mine.m_name = j->m_name;
        mine.m_items = std::move(j->m_items);
    }
    // The file now says what was taken in (an empty one is removed).
    m_written = QByteArrayLiteral("?");
    save();
}

void MotorJournals::save() {
    if (m_path.isEmpty()) return;
    takeWriteFailure();
    QJsonArray motors;
    for (const auto& [key, j] : m_journals) {
        QJsonArray items;
        for (const MotorJournal::Item& i : j->m_items) {
            if (i.recipe.kind == Kind::None) continue;
            items.append(QJsonObject{{QStringLiteral("key"), i.key},
                                     {QStringLiteral("label"), i.label},
                                     {QStringLiteral("value"), i.value},
                                     {QStringLiteral("result"), i.result},
                                     {QStringLiteral("returning"), i.returning},
                                     {QStringLiteral("kind"), kindName(i.recipe.kind)},
                                     {QStringLiteral("number"), i.recipe.number},
                                     {QStringLiteral("field"), i.recipe.field},
                                     {QStringLiteral("a"), i.recipe.a},
                                     {QStringLiteral("b"), i.recipe.b}});
        }
        if (items.isEmpty()) continue;
        if (!j->m_serial) j->m_serial = j->nodeSerial();
        QJsonObject m{{QStringLiteral("motor"), key}, {QStringLiteral("items"), items}};
        if (j->m_serial) m.insert(QStringLiteral("serial"), *j->m_serial);
        if (!j->m_name.isEmpty()) m.insert(QStringLiteral("name"), j->m_name);
        motors.append(m);
    }
    const QByteArray bytes =
        motors.isEmpty() ? QByteArray()
                         : QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                                     {QStringLiteral("version"), 1},
                                                     {QStringLiteral("motors"), motors}})
                               .toJson();
    if (bytes == m_written) return;
    m_written = bytes;
    // The file work goes to the writer thread: the network's tick never waits for the disk.
    m_writer->postSnapshot(m_path, [path = m_path, bytes, failure = m_failure] {
        QString error;
        if (bytes.isEmpty()) {
            if (QFile::exists(path) && !QFile::remove(path)) error = QStringLiteral("cannot be removed");
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                error = f.errorString();
        }
        if (error.isEmpty()) return;
        const std::lock_guard<std::mutex> lock(failure->mutex);
        failure->error = error;
    });
}

void MotorJournals::flush() {
    m_writer->flush();
    takeWriteFailure();
}

void MotorJournals::takeWriteFailure() {
    QString error;
    {
        const std::lock_guard<std::mutex> lock(m_failure->mutex);
        error = std::exchange(m_failure->error, QString());
    }
    if (error.isEmpty()) return;
    DebuggingFlags::DebugTrace(
        QStringLiteral("MotorJournal.Save %1 not written: %2").arg(QDir::toNativeSeparators(m_path), error), -1);
    m_written = QByteArrayLiteral("?"); // written again at the next save
}

QString MotorJournals::keyOf(const netlib::PhysDriveObj& node) {
    QString net;
    netlib::skipFailure([&] {
        if (netlib::NetAdapter* a = node.Adapter()) net = a->NetName();
    });
    return QStringLiteral("%1 node %2").arg(net).arg(node.NodeNumber());
}

MotorJournal& MotorJournals::of(netlib::PhysDriveObj& node) {
    MotorJournal& j = make(keyOf(node));
    attach(j, node);
    return j;
}

MotorJournal* MotorJournals::find(const netlib::PhysDriveObj* node) const {
    if (!node) return nullptr;
    const auto it = m_journals.find(keyOf(*node));
    return it == m_journals.end() ? nullptr : it->second.get();
}

void MotorJournals::tick() {
    for (auto& [key, j] : m_journals)
        j->retry();
}

std::size_t MotorJournals::waitingMotors() const {
    return static_cast<std::size_t>(
        std::count_if(m_journals.begin(), m_journals.end(), [](const auto& kv) { return kv.second->waiting(); }));
}

QStringList MotorJournals::notBack() const {
    QStringList out;
    for (const auto& [key, j] : m_journals)
        if (j->waiting()) out << j->motorName() + QStringLiteral(": ") + j->notBack().join(QStringLiteral(", "));
    return out;
}

} // namespace halvane
