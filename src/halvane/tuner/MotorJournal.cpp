/*
 * Remembers what a motor held before a run changed it and writes that back when the run ends. The
 * hold methods store a value with a function that can write it again; the first value held under a
 * key stays. end() flags the held items as returning, putBack() drops the results that are to
 * stay, and writeBack() writes the rest. An item whose write fails for a passing reason stays in
 * the list, and MotorJournals::tick() tries it again through retry(). MotorJournals keeps one
 * journal for each network name and node number, so a new node object for the same motor takes up
 * what still waits.
 */
#include "halvane/tuner/MotorJournal.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/tuner/TunerBinding.h"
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

#include <algorithm>

namespace halvane {

namespace {

constexpr int kFactoryLevel = 8;
constexpr int kResettingState = 8;
// Must match the field's name exactly: hold() compares against it to decide what writeBack()
// writes first.
const QString kOptimizerRunning = QStringLiteral("Optimizer Running");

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
}

// A query that fails leaves online false, so a node that cannot be asked counts as not answering
// and its items go on waiting.
bool MotorJournal::answers() const {
    bool online = false;
    netlib::PhysDriveObj* node = m_node.data();
    netlib::skipFailure([&] { online = node && node->IsOnline() && node->NodeState() != kResettingState; });
    return online;
}

QString MotorJournal::keyOf(const netlib::ValueObj& p) {
    return QStringLiteral("P%1").arg(p.Number());
}

// A parameter's second view has its own key, so both views of one parameter can be held side by
// side.
QString MotorJournal::keyOfSecondView(const netlib::ValueObj& p) {
    return QStringLiteral("P%1 second view").arg(p.Number());
}

QString MotorJournal::keyOf(const netlib::FieldObj& f) {
    const netlib::ValueObj* owner = f.owner();
    return QStringLiteral("P%1 %2").arg(owner ? owner->Number() : 0).arg(f.FieldName());
}

// All holds end here. The first value wins: if 4000 is held, a test writes 10000 and the setting
// is held again, the second hold returns false and 4000 is what goes back. A key named earlier
// through keepOnCompletion() gets its flag here.
bool MotorJournal::add(Item item) {
    if (holds(item.key)) return false;
    item.keptOnCompletion = m_keptOnCompletion.contains(item.key);
    m_items.push_back(std::move(item));
    return true;
}

bool MotorJournal::hold(netlib::ValueObj& p) {
    if (holds(keyOf(p))) return false;
    const int n = p.Number();
    Item item;
    item.key = keyOf(p);
    item.label = item.key;
    item.value = p.Value()->DblValue();
    // The writer captures the number, not the object, because the node object may have been
    // replaced by the time the value goes back.
    item.write = [n](netlib::PhysDriveObj& node, double v) { node.Param(n)->Value()->setDblValue(v); };
    // Only items with a parameter number are committed by commitResults() when kept; second views
    // and fields leave it unset.
    item.param = n;
    return add(std::move(item));
}

bool MotorJournal::holdSecondView(netlib::ValueObj& p) {
    if (holds(keyOfSecondView(p))) return false;
    const int n = p.Number();
    Item item;
    item.key = keyOfSecondView(p);
    item.label = keyOf(p);
    item.value = p.AltValue()->DblValue();
    item.write = [n](netlib::PhysDriveObj& node, double v) { node.Param(n)->AltValue()->setDblValue(v); };
    return add(std::move(item));
}

bool MotorJournal::hold(netlib::FieldObj& f) {
    if (holds(keyOf(f))) return false;
    const int n = f.owner() ? f.owner()->Number() : 0;
    const QString name = f.FieldName();
    Item item;
    item.key = keyOf(f);
    item.label = name;
    // The field's integer travels as a double, which is exact up to 2^53, and is cast back when
    // written.
    item.value = static_cast<double>(f.FieldVal());
    item.first = name == kOptimizerRunning;
    item.write = [n, name](netlib::PhysDriveObj& node, double v) {
        fieldOf(node, n, name).setFieldVal(static_cast<std::int64_t>(v));
    };
    return add(std::move(item));
}

bool MotorJournal::holdValue(const QString& key, const QString& label, double value, Writer write) {
    Item item;
    item.key = key;
    item.label = label;
    item.value = value;
    item.write = std::move(write);
    return add(std::move(item));
}

void MotorJournal::holdAll(const std::vector<netlib::ValueObj*>& params) {
    for (netlib::ValueObj* p : params) {
        // Leaves out what a write back could not or must not touch, so that no item waits for a
        // write that cannot succeed.
        if (!p || p->IsReadOnly() || p->IsExcluded() || p->LockLevel()->Level() == kFactoryLevel) continue;
        hold(*p);
    }
}

// Only a disabled state is put back. If the motor was enabled when held, the writer does nothing
// and the item counts as done, so the journal never enables a motor.
bool MotorJournal::holdEnable(netlib::PhysDriveObj& node) {
    return holdValue(QString::fromLatin1(kEnableKey), QStringLiteral("the enable request"), node.EnableReq() ? 1 : 0,
                     [](netlib::PhysDriveObj& n, double v) {
                         if (v == 0) n.setEnableReq(false);
                     });
}

bool MotorJournal::holdGenerator(netlib::StimGenObj& stim) {
    if (holds(QString::fromLatin1(kGeneratorKey))) return false;
    const int mode = stim.StimMode();
    const double value1 = stim.StimValue1()->Value()->DblValue();
    const double value2 = stim.StimValue2()->Value()->DblValue();
    // The mode is the item's value; the two stimulus values travel inside the writer, so the
    // generator goes back as one item or waits as one.
    return holdValue(QString::fromLatin1(kGeneratorKey), QStringLiteral("the stimulus generator"), mode,
                     [value1, value2](netlib::PhysDriveObj& n, double v) {
                         netlib::StimGenObj& g = need(n.StimGen());
                         g.Stop();
                         g.setStimMode(3);
                         g.StimValue1()->Value()->setDblValue(value1);
                         g.StimValue2()->Value()->setDblValue(value2);
                         // The held mode comes last, after both values are in place, so it does
                         // not take effect with the values of a test.
                         g.setStimMode(static_cast<int>(v));
                     });
}

bool MotorJournal::holdMoveSettings(netlib::MotionObj& motion) {
    if (holds(QString::fromLatin1(kMoveSettingsKey))) return false;
    const double setting2 = motion.MoveSetting2();
    const double accel = motion.MoveAccel();
    const double setting3 = motion.MoveSetting3();
    // One item carries all three settings. If one of the writes fails, the whole item waits and
    // all three are written again.
    return holdValue(QString::fromLatin1(kMoveSettingsKey), QStringLiteral("the move settings"), setting2,
                     [accel, setting3](netlib::PhysDriveObj& n, double v) {
                         netlib::MotionObj& m = need(n.Motion());
                         m.setMoveSetting2(v);
                         m.setMoveAccel(accel);
                         m.setMoveSetting3(setting3);
                     });
}

bool MotorJournal::holds(const QString& key) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.key == key; });
}

// Gives the value from before the run, not what the motor shows now; empty when nothing is held
// under the key.
std::optional<double> MotorJournal::userValue(const QString& key) const {
    for (const Item& i : m_items)
        if (i.key == key) return i.value;
    return std::nullopt;
}

void MotorJournal::markResult(const netlib::ValueObj& p) {
    markResult(keyOf(p));
}

// Only flags an item that is already held; a key without an item is ignored. Nothing is dropped or
// committed until end().
void MotorJournal::markResult(const QString& key) {
    for (Item& i : m_items)
        if (i.key == key) i.result = true;
}

void MotorJournal::markResultParam(int n) {
    markResult(QStringLiteral("P%1").arg(n));
}

bool MotorJournal::isResult(const QString& key) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.key == key && i.result; });
}

// These four codes mean that the same write would fail again, so writeBack() drops the item; any
// other code leaves it waiting.
bool MotorJournal::worthRetrying(std::int32_t code) {
    using namespace netlib::NetErrors;
    return code != ReadOnly && code != ParamMissing && code != ValueOutOfRange && code != InvalidArgument;
}

// Works before or after the hold: the list serves later holds, the loop those already made. end()
// clears both, so the wish lasts for one run.
void MotorJournal::keepOnCompletion(const QString& key) {
    if (!m_keptOnCompletion.contains(key)) m_keptOnCompletion << key;
    for (Item& i : m_items)
        if (i.key == key) i.keptOnCompletion = true;
}

// An Error end clears the result flags, so everything held goes back. Other ends keep the marked
// results, and Complete also keeps the items named through keepOnCompletion(). For example, a held
// Kv marked as a result stays after Complete but returns to the user's value after Error.
void MotorJournal::end(End how, bool raiseOnFailure) {
    const bool keepResults = how != End::Error;
    for (Item& i : m_items) {
        if (!keepResults) i.result = false;
        if (how == End::Complete && i.keptOnCompletion) i.result = true;
        i.keptOnCompletion = false;
        i.returning = true;
    }
    m_keptOnCompletion.clear();
    putBack(keepResults, raiseOnFailure);
}

bool MotorJournal::retry() {
    if (!waiting() || !answers()) return false;
    const std::size_t before = m_items.size();
    // Passing true is right after an Error end too, because end() has already cleared the result
    // flags of what waits.
    putBack(true, false);
    return m_items.size() != before;
}

bool MotorJournal::waiting() const {
    return std::any_of(m_items.begin(), m_items.end(), [](const Item& i) { return i.returning; });
}

void MotorJournal::putBack(bool keepResults, bool raiseOnFailure) {
    // Results stay as they are; what is still in use by a procedure under way is not touched.
    std::vector<int> keptParams;
    // The numbers are collected before the erase below, since the items that carry them are gone
    // afterwards.
    for (const Item& i : m_items)
        if (i.returning && keepResults && i.result && i.param) keptParams.push_back(i.param);
    std::erase_if(m_items, [&](const Item& i) { return i.returning && keepResults && i.result; });
    netlib::PhysDriveObj* node = m_node.data();
    if (!node) return; // the node object went with its network; the motor gets it when attached again
    // The items keep their returning flag, so retry() finds them once the node answers.
    if (!answers()) return;
    try {
        writeBack(*node, raiseOnFailure);
    } catch (...) {
        // The results are committed even when a write back raises; the caller still gets the
        // exception.
        commitResults(*node, keptParams);
        throw;
    }
    commitResults(*node, keptParams);
}

void MotorJournal::commitResults(netlib::PhysDriveObj& node, const std::vector<int>& params) {
    // A result written while "Optimizer Running" was set is shown but not kept over a power cycle:
    // with the bit back, the motor is told to keep what it shows. A node that refuses it for now
    // gets it again with what waits to go back.
    for (int n : params) {
        double shown = 0;
        try {
            netlib::NumberObj* v = node.Param(n)->Value();
            shown = v->DblValue();
            v->CommitValue(shown);
        } catch (const netlib::OutsideError& e) {
            if (!worthRetrying(e.number())) continue;
            Item item;
            item.key = QStringLiteral("P%1 kept").arg(n);
            item.label = QStringLiteral("P%1").arg(n);
            item.value = shown;
            item.write = [n](netlib::PhysDriveObj& nd, double v) { nd.Param(n)->Value()->CommitValue(v); };
            // Marks the commit as waiting at once, since no later end() would be needed to start
            // it; retry() then handles it like any other item.
            item.returning = true;
            add(std::move(item));
        } catch (const std::exception& e) {
            DebuggingFlags::DebugTrace(
                QStringLiteral("MotorJournal.Commit P%1 err=%2").arg(n).arg(netlib::failureDescription(e)), -1);
        }
    }
}

void MotorJournal::writeBack(netlib::PhysDriveObj& nodeRef, bool raiseOnFailure) {
    netlib::PhysDriveObj* node = &nodeRef;
    // "Optimizer Running" first, then the latest held first.
    std::vector<std::size_t> order;
    // Both loops run from the newest item to the oldest. Held in the order A, "Optimizer Running",
    // B, the items are written as "Optimizer Running", B, A.
    for (std::size_t k = m_items.size(); k-- > 0;)
        if (m_items[k].returning && m_items[k].first) order.push_back(k);
    for (std::size_t k = m_items.size(); k-- > 0;)
        if (m_items[k].returning && !m_items[k].first) order.push_back(k);
    // Runs parallel to m_items by index, so nothing may be added or removed until drop() has run.
    std::vector<bool> landed(m_items.size(), false);
    // Keeps the items that did not land, in their held order. It replaces m_items, so references
    // and indices into it are stale afterwards; the callers inside the loop throw straight away.
    auto drop = [&] {
        std::vector<Item> left;
        for (std::size_t k = 0; k < m_items.size(); ++k)
            if (!landed[k]) left.push_back(std::move(m_items[k]));
        m_items = std::move(left);
    };
    for (std::size_t k : order) {
        Item& item = m_items[k];
        try {
            item.write(*node, item.value);
            landed[k] = true;
        } catch (const netlib::OutsideError& e) {
            if (!item.traced)
                DebuggingFlags::DebugTrace(
                    QStringLiteral("MotorJournal.PutBack %1 err=%2").arg(item.label, e.description()), -1);
            // An item is traced once, or every tick would log the same failure while it waits.
            item.traced = true;
            // A value the parameter can never take is not tried again.
            if (!worthRetrying(e.number())) landed[k] = true;
            if (raiseOnFailure) {
                // Items not yet tried have not landed, so they stay in the list and retry()
                // reaches them later.
                drop();
                throw;
            }
        } catch (const std::exception& e) {
            if (!item.traced)
                DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.PutBack %1 err=%2")
                                               .arg(item.label, netlib::failureDescription(e)),
                                           -1);
            item.traced = true;
            // A failure that is not an OutsideError has no code to judge by, so the item is given
            // up and not tried again.
            landed[k] = true;
            if (raiseOnFailure) {
                drop();
                throw;
            }
        }
    }
    drop();
}

// Labels are listed once, because a parameter's two views share one: "P7" and "P7 second view"
// both show as P7.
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

QString MotorJournal::notBackText() const {
    const QStringList names = notBack();
    if (names.isEmpty()) return {};
    return QStringLiteral("Not back in the motor yet: ") + names.join(QStringLiteral(", "));
}

// Drops the held values without writing them, so the motor keeps what it has now.
void MotorJournal::forget() {
    m_items.clear();
}

// ---------------------------------------------------------------------------

MotorJournals::MotorJournals() = default;
MotorJournals::~MotorJournals() = default;

// Built from names, not from the object's address, so a motor attached again finds its journal.
// Node 3 on network "A" gives "A node 3"; without a readable network name that part is empty.
QString MotorJournals::keyOf(const netlib::PhysDriveObj& node) {
    QString net;
    netlib::skipFailure([&] {
        if (netlib::NetAdapter* a = node.Adapter()) net = a->NetName();
    });
    return QStringLiteral("%1 node %2").arg(net).arg(node.NodeNumber());
}

// Creates the journal at first use and points it at the present node object, which is how waiting
// items reach a motor that was attached again.
MotorJournal& MotorJournals::of(netlib::PhysDriveObj& node) {
    const QString key = keyOf(node);
    std::unique_ptr<MotorJournal>& j = m_journals[key];
    if (!j) j = std::make_unique<MotorJournal>(key);
    if (j->node() != &node) j->setNode(&node);
    return *j;
}

// Unlike of(), it neither creates a journal nor changes the node that a journal points at.
MotorJournal* MotorJournals::find(const netlib::PhysDriveObj* node) const {
    if (!node) return nullptr;
    const auto it = m_journals.find(keyOf(*node));
    return it == m_journals.end() ? nullptr : it->second.get();
}

// One attempt per journal and call; retry() returns at once where nothing waits or the node does
// not answer.
void MotorJournals::tick() {
    for (auto& [key, j] : m_journals)
        j->retry();
}

QStringList MotorJournals::notBack() const {
    QStringList out;
    for (const auto& [key, j] : m_journals)
        if (j->waiting()) out << key + QStringLiteral(": ") + j->notBack().join(QStringLiteral(", "));
    return out;
}

} // namespace halvane
