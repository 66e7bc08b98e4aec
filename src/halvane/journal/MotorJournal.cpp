#include "halvane/journal/MotorJournal.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/ObjectRef.h"
#include "halvane/journal/JournalNotice.h"
#include "halvane/journal/JournalWatch.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <functional>
#include <cmath>
#include <utility>

namespace halvane {

namespace {

constexpr int kFactoryLevel = 8;
constexpr int kResettingState = 8;
constexpr int kSerialParam = 59;
const QString kOptimizerRunning = QStringLiteral("Optimizer Running");
const QString kOperationalMode = QStringLiteral("Operational Mode");
/// The parameter that holds the operating mode.
constexpr int kModeParam = 171;

netlib::FieldObj& fieldOf(netlib::PhysDriveObj& node, int number, const QString& name) {
    return need(node.Param(number)->Field(name));
}

} // namespace

namespace {

QString refusedText(const QString& why, const QString& setting) {
    return QStringLiteral("Stopped before changing %1: %2").arg(setting, why);
}

} // namespace

MotorJournal::Refused::Refused(QString why, const QString& setting)
    : std::runtime_error(refusedText(why, setting).toStdString()), m_why(std::move(why)),
      m_text(refusedText(m_why, setting)) {
}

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

void MotorJournal::changed() {
    if (m_changes) m_changes->changed(*this);
}

void MotorJournal::tellDropped(const QStringList& keys) {
    if (m_changes && !keys.isEmpty()) m_changes->dropped(*this, keys);
}

void MotorJournal::recordedOrRefused(const QStringList& keys, QString label) {
    if (!m_changes || keys.isEmpty()) return;
    // A failed append says so before it returns: the line did not reach the record.
    QString why = m_changes->unwritable();
    if (why.isEmpty()) return;
    // Not on the record, so not held: the procedure writes nothing for it. A line that reached the
    // disk in part is followed by its drop (the next snapshot holds neither).
    QStringList gone;
    std::erase_if(m_items, [&](const Item& i) {
        const bool go = keys.contains(i.key);
        if (go && kept(i)) gone << i.key;
        return go;
    });
    tellDropped(gone);
    DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Hold %1 refused: %2").arg(label, why), -1);
    throw Refused(std::move(why), label);
}

bool MotorJournal::answers() const {
    bool online = false;
    netlib::PhysDriveObj* node = m_node.data();
    netlib::skipFailure([&] { online = node && node->IsOnline() && node->NodeState() != kResettingState; });
    return online;
}

QString MotorJournal::keyOf(const netlib::ValueObj& p) {
    return keyOfParam(p.Number());
}

QString MotorJournal::keyOfParam(int n) {
    return QStringLiteral("P%1").arg(n);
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
    watch(item);
    item.owner = m_owner;
    item.keptOnCompletion = m_keptOnCompletion.contains(item.key);
    m_items.push_back(std::move(item));
    if (m_changes) m_changes->held(*this, m_items.back());
    if (!m_batch) {
        changed();
        recordedOrRefused({m_items.back().key}, m_items.back().label);
    }
    return true;
}

bool MotorJournal::add(QString key, QString label, double value, Recipe recipe, bool fixed) {
    if (heldAlready(key)) return false;
    Item item;
    item.fixed = fixed;
    item.key = std::move(key);
    item.label = std::move(label);
    item.value = value;
    item.first = recipe.kind == Recipe::Kind::Field && recipe.field == kOptimizerRunning;
    item.write = writerOf(recipe);
    if (recipe.kind == Recipe::Kind::Param) item.param = recipe.number;
    item.recipe = std::move(recipe);
    return add(std::move(item));
}

void MotorJournal::watch(Item& item) const {
    using K = Recipe::Kind;
    const Recipe& r = item.recipe;
    netlib::PhysDriveObj* node = m_node.data();
    if (!node || item.fromFile || (r.kind != K::Param && r.kind != K::SecondView && r.kind != K::Field)) return;
    netlib::skipFailure([&] {
        netlib::ValueObj& p = need(node->Param(r.number));
        JournalWatch::Read read;
        if (r.kind == K::Param)
            read = [v = p.Value()] { return v->DblValue(); };
        else if (r.kind == K::SecondView)
            read = [v = p.AltValue()] { return v->DblValue(); };
        else
            read = [f = &fieldOf(*node, r.number, r.field)] { return static_cast<double>(f->FieldVal()); };
        item.watch = JournalWatch::of(p, std::move(read), item.value);
    });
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
    return add(keyOf(p), labelOf(p), withHeldFields(p, valueToHold(p, p.Value()->DblValue())),
               {Recipe::Kind::Param, p.Number(), {}});
}

double MotorJournal::withHeldFields(const netlib::ValueObj& p, double value) const {
    // A bit field held before the whole parameter may show a test value now (the wizard's area page
    // sets "Optimizer Running" before Run holds P168): the parameter goes back with the field's user
    // value, so that its put-back, after the field's, does not write the test value again.
    auto raw = static_cast<std::uint64_t>(std::llround(value));
    bool composed = false;
    for (const Item& i : m_items) {
        if (i.recipe.kind != Recipe::Kind::Field || i.recipe.number != p.Number()) continue;
        const netlib::FieldObj* f = p.Field(i.recipe.field);
        if (!f) continue;
        const std::uint64_t mask = f->mask() << f->BitPosition();
        raw = (raw & ~mask) |
              ((static_cast<std::uint64_t>(static_cast<std::int64_t>(i.value)) << f->BitPosition()) & mask);
        composed = true;
    }
    return composed ? static_cast<double>(raw) : value;
}

double MotorJournal::valueToHold(netlib::ValueObj& p, double shown) {
    const int n = p.Number();
    netlib::PhysDriveObj* node = m_node.data();
    if ((n != kMoveAccelParam && n != kMoveVelParam) || !node) return shown;
    std::optional<double> kept;
    netlib::skipFailure([&] { kept = p.KeptValue(); });
    if (!kept || *kept == shown) return shown;
    // Set through the motion interface alone: what it shows goes back through the motion interface,
    // after the parameter has its kept value back (held first, so it goes back last).
    holdMoveSettings(need(node->Motion()));
    return *kept;
}

void MotorJournal::holdAndWrite(netlib::ValueObj& p, double value) {
    hold(p); // on the record, or Refused with nothing written
    const netlib::ProcedureWrites writes(m_owner);
    p.Value()->setDblValue(value);
}

void MotorJournal::holdAndWrite(netlib::FieldObj& f, std::int64_t value) {
    hold(f);
    const netlib::ProcedureWrites writes(m_owner);
    f.setFieldVal(value);
}

void MotorJournal::holdAtAndWrite(netlib::ValueObj& p, double atEnd, double value) {
    holdAt(p, atEnd);
    const netlib::ProcedureWrites writes(m_owner);
    p.Value()->setDblValue(value);
}

bool MotorJournal::holdAt(netlib::ValueObj& p, double value) {
    return add(keyOf(p), labelOf(p), value, {Recipe::Kind::Param, p.Number(), {}}, true);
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
    const std::size_t before = m_items.size();
    m_batch = true;
    try {
        for (netlib::ValueObj* p : params)
            if (p && !p->IsReadOnly() && !p->IsExcluded() && p->LockLevel()->Level() != kFactoryLevel)
                hold(*p);
    } catch (...) {
        m_batch = false;
        throw;
    }
    m_batch = false;
    QStringList added;
    for (std::size_t k = before; k < m_items.size(); ++k)
        added << m_items[k].key;
    if (!added.isEmpty()) {
        // One line each, in one write: all of them are on the record, or none is held.
        changed();
        recordedOrRefused(added, m_items[before].label);
    }
    return added;
}

void MotorJournal::letGoUnchanged(const QStringList& keys) {
    QStringList gone;
    const bool erased = std::erase_if(m_items, [&](const Item& i) {
                            const bool go =
                                keys.contains(i.key) && !i.returning && !i.result && valueNow(i) == i.value;
                            if (go && kept(i)) gone << i.key;
                            return go;
                        }) > 0;
    tellDropped(gone);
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
    if (recipe.kind == Recipe::Kind::MoveParam && !heldAlready(key)) {
        netlib::ValueObj* p = nullptr;
        netlib::skipFailure([&] {
            if (netlib::PhysDriveObj* node = m_node.data()) p = node->Param(recipe.number);
        });
        if (p) value = valueToHold(*p, value);
    }
    return add(key, label, value, std::move(recipe));
}

bool MotorJournal::holds(const QString& key) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.key == key; });
}

void MotorJournal::claim(const QString& owner, const QString& howToEnd) {
    // Another owner, or a start with nothing held: the procedure named before is over.
    if (owner != m_owner || m_items.empty()) m_procedure.clear();
    m_owner = owner;
    if (!howToEnd.isEmpty()) m_howToEnd[owner] = howToEnd;
}

QString MotorJournal::procedureText() const {
    if (!m_procedure.isEmpty()) return m_procedure;
    return m_owner.isEmpty() ? QStringLiteral("a procedure") : JournalEditPolicy::ownerInSentence(m_owner);
}

QString MotorJournal::heldByOtherText(const QString& owner) const {
    // A procedure that starts (it holds nothing yet) would change settings no file keeps.
    const bool underWay = std::any_of(m_items.begin(), m_items.end(),
                                      [&](const Item& i) { return !i.returning && i.owner == owner; });
    if (m_changes && !underWay)
        if (QString why = m_changes->unwritable(); !why.isEmpty()) return why;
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
        else if (r.kind == K::Enable) value = node->EnableReq() ? 1 : 0;
    });
    return value;
}

void MotorJournal::markResultParam(int n) {
    markResult(keyOfParam(n));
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
        MotorJournal& j;
        ~Changed() { j.changed(); }
    } changedOnExit{*this};
    putBack(keepResults, raiseOnFailure);
}

void MotorJournal::endItems(const QStringList& keys) {
    bool any = false;
    for (Item& i : m_items)
        if (keys.contains(i.key) && !i.result && !i.returning) i.returning = any = true;
    if (!any) return;
    // What lands leaves the file; what waits stays in it, as after end().
    struct Changed {
        MotorJournal& j;
        ~Changed() { j.changed(); }
    } changedOnExit{*this};
    putBack(true, false);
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

std::vector<std::size_t> MotorJournal::putBackOrder() const {
    std::vector<std::size_t> order;
    for (int rank = 0; rank <= 3; ++rank)
        for (std::size_t k = m_items.size(); k-- > 0;)
            if (m_items[k].returning && rankOf(m_items[k]) == rank) order.push_back(k);
    return order;
}

std::vector<std::optional<double>> MotorJournal::shownAtEnd(const std::vector<std::size_t>& order) const {
    // A setting put back before a result that shares its register (the motion interface's
    // acceleration shows in P159) does not take the result away.
    std::vector<std::optional<double>> shown(m_items.size());
    for (std::size_t k : order)
        if (m_items[k].result && !m_items[k].underTest) shown[k] = valueNow(m_items[k]);
    return shown;
}

void MotorJournal::writeItem(netlib::PhysDriveObj& node, const Item& item, const std::optional<double>& shown) {
    if (!item.result) {
        // A bit field the motor refused before is tried again through its parameter: the field's own
        // refusal event (the main window's box) came once, at the first try.
        if (item.traced && item.recipe.kind == Recipe::Kind::Field) {
            netlib::FieldObj& f = fieldOf(node, item.recipe.number, item.recipe.field);
            need(f.owner()).writeBits(f.BitPosition(), f.BitWidth(),
                                      static_cast<std::uint64_t>(static_cast<std::int64_t>(item.value)) &
                                          f.mask());
            return;
        }
        item.write(node, item.value);
    } else if (item.param) {
        // A result under test gets the value it had when the test held it, else what it showed at
        // the end; committed, so that the motor keeps it.
        if (const std::optional<double> v = item.underTest ? item.found : shown)
            node.Param(item.param)->Value()->CommitValue(*v);
    } else if (item.found && item.write) {
        item.write(node, *item.found);
    }
}

MotorJournal::Landing MotorJournal::afterFailure(Item& item, const QString& why, bool mayLandLater) {
    if (!item.traced) DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.PutBack %1 err=%2").arg(item.label, why), -1);
    item.traced = true;
    if (keptAlready(item)) return {Landing::Back, {}};
    if (mayLandLater) return {Landing::Waits, {}};
    return {Landing::Failed, why};
}

void MotorJournal::keepNoResult(std::vector<Landing>& landings) {
    for (std::size_t k = 0; k < m_items.size(); ++k)
        if (m_items[k].result) {
            m_items[k].result = false;
            landings[k] = {};
        }
}

void MotorJournal::dropLanded(netlib::PhysDriveObj& node, const std::vector<Landing>& landings) {
    QStringList keys;
    for (std::size_t k = 0; k < m_items.size(); ++k)
        if (landings[k].state != Landing::Waits && kept(m_items[k])) keys << m_items[k].key;
    tellDropped(keys);
    std::vector<Item> left;
    std::vector<JournalNotice::Gone> gone;
    std::vector<Item> changedSince;
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        if (landings[k].state == Landing::Waits)
            left.push_back(std::move(m_items[k]));
        else if (landings[k].state == Landing::Changed)
            changedSince.push_back(std::move(m_items[k]));
        else if (landings[k].state != Landing::Settled)
            gone.push_back({std::move(m_items[k]), landings[k].why});
    }
    m_items = std::move(left);
    if (!changedSince.empty()) {
        std::vector<const Item*> items;
        std::vector<const Item*> afterEnd;
        for (const Item& i : changedSince) {
            (i.settled ? afterEnd : items).push_back(&i);
            // Left as the motor shows it, and kept so: a change made while the procedure had left
            // "Optimizer Running" set was shown but not kept, and that bit went back before this.
            netlib::skipFailure([&] {
                netlib::ValueObj& p = need(node.Param(i.recipe.number));
                p.Value()->CommitValue(p.raw());
            });
        }
        if (!items.empty()) tellLeftAsItIs(node, items);
        if (!afterEnd.empty()) tellChangedAfterEnd(node, afterEnd);
    }
    JournalNotice::PutBackTexts texts =
        JournalNotice::ofPutBack(motorName(), m_fileProcedure, procedureText(), gone, m_items, node);
    if (texts.afterRestart.isEmpty() && !m_toldFromFile) {
        // What the program before this one left and the motor does not take yet (its access level, say)
        // is told at the first try too, not only once something of it lands.
        QStringList waiting;
        for (const Item& i : m_items)
            if (i.fromFile && i.returning && !waiting.contains(i.label)) waiting << i.label;
        if (!waiting.isEmpty()) {
            texts.afterRestart = JournalNotice::afterRestart(motorName(), m_fileProcedure, {}, {}, waiting);
            if (const QString cause = notBackCause(); !cause.isEmpty())
                texts.afterRestart += QStringLiteral("\nThe motor refuses them: %1.").arg(cause);
        }
    }
    if (!texts.afterRestart.isEmpty()) m_toldFromFile = true;
    tell(QStringLiteral("MotorJournal.Restart "), texts.afterRestart);
    tell(QStringLiteral("MotorJournal.PutBack "), texts.failedForGood);
}

void MotorJournal::tell(const QString& trace, const QString& text) {
    if (text.isEmpty()) return;
    DebuggingFlags::DebugTrace(trace + text, -1);
    if (m_changes) m_changes->notice(text);
}

void MotorJournal::writeBack(netlib::PhysDriveObj& node, bool raiseOnFailure) {
    // The put-back writes what every procedure held, and what waits: the one writer of all of it.
    const netlib::ProcedureWrites writer(QString::fromLatin1(kPutBackWriter));
    const std::vector<std::size_t> order = putBackOrder();
    const std::vector<std::optional<double>> shown = shownAtEnd(order);
    std::vector<Landing> landings(m_items.size());
    // Judged on the motor as the put-back finds it: a field that goes back before its whole parameter
    // changes what the parameter shows, and that is no change since the procedure ended.
    std::vector<bool> changedSince(m_items.size());
    for (std::size_t k : order)
        changedSince[k] = m_items[k].settled ? changedSinceEnd(m_items[k]) : changedSinceLeft(m_items[k]);
    for (std::size_t k : order) {
        Item& item = m_items[k];
        if (changedSince[k]) {
            landings[k] = {Landing::Changed, {}};
            continue;
        }
        if (item.settled) {
            landings[k] = {Landing::Settled, {}};
            continue;
        }
        try {
            if (changesModeWhileEnabled(node, item)) continue; // waits for the motor to be disabled
            writeItem(node, item, shown[k]);
            landings[k] = {Landing::Back, {}};
        } catch (const std::exception& e) {
            // Only the motor's own refusal may go away; anything else is for good.
            const auto* refusal = dynamic_cast<const netlib::OutsideError*>(&e);
            item.refusedWith = refusal ? refusal->number() : 0;
            landings[k] = afterFailure(item, netlib::failureDescription(e), refusal && worthRetrying(refusal->number()));
            if (raiseOnFailure && landings[k].state != Landing::Back) {
                // A completion that cannot finish keeps nothing: every result goes back as the user had it.
                keepNoResult(landings);
                dropLanded(node, landings);
                throw;
            }
        }
    }
    dropLanded(node, landings);
}

bool MotorJournal::changedSinceLeft(const Item& item) const {
    using K = Recipe::Kind;
    const Recipe& r = item.recipe;
    if (!item.fromFile || m_leftInMotor.empty() || item.result) return false;
    if (r.kind != K::Param && r.kind != K::SecondView && r.kind != K::Field && r.kind != K::MoveParam)
        return false;
    const auto left = m_leftInMotor.find(r.number);
    if (left == m_leftInMotor.end()) return false;
    // A setting that shows the value it goes back to is back whatever happened to it.
    return movedSince(r, left->second) && valueNow(item) != item.value;
}

bool MotorJournal::changedSinceEnd(const Item& item) const {
    using K = Recipe::Kind;
    const Recipe& r = item.recipe;
    if (r.kind != K::Param && r.kind != K::SecondView && r.kind != K::Field && r.kind != K::MoveParam) return false;
    const auto left = m_endedLeft.find(r.number);
    return left != m_endedLeft.end() && movedSince(r, left->second);
}

bool MotorJournal::movedSince(const Recipe& r, const JournalEnded::Left& left) const {
    netlib::PhysDriveObj* node = m_node.data();
    if (!node) return false;
    bool moved = false;
    netlib::skipFailure([&] {
        const netlib::ValueObj& p = need(node->Param(r.number));
        // The bits compared: a field's own; of the parameter that holds "Optimizer Running", all but that
        // bit (a reset clears it); else the whole value.
        std::optional<std::uint64_t> mask;
        if (r.kind == Recipe::Kind::Field) {
            const netlib::FieldObj& f = fieldOf(*node, r.number, r.field);
            mask = f.mask() << f.BitPosition();
        } else if (const netlib::FieldObj* running = p.Field(kOptimizerRunning)) {
            mask = ~(running->mask() << running->BitPosition());
        }
        const auto same = [&](double a, double b) {
            if (!mask) return a == b;
            return (static_cast<std::uint64_t>(std::llround(a)) & *mask) ==
                   (static_cast<std::uint64_t>(std::llround(b)) & *mask);
        };
        const double shown = p.raw();
        const std::optional<double> kept = p.KeptValue();
        const bool shownAsThen = same(shown, left.shown) || (left.kept && same(shown, *left.kept));
        const bool keptAsThen = !kept || !left.kept || same(*kept, *left.kept);
        moved = !shownAsThen || !keptAsThen;
    });
    return moved;
}

namespace {

/// Each of items (a setting changed since a put-back found it) one a line: "- <label>: <shown now>
/// (<what left says>)", the values as the windows show them (a parameter's display value with its
/// unit, a field's name).
QStringList changedLines(netlib::PhysDriveObj& node, const std::vector<const JournalItem*>& items,
                         const std::function<QString(const JournalItem&, const std::function<QString(double, bool)>&)>& then) {
    using K = JournalRecipe::Kind;
    QStringList lines;
    QStringList labels;
    for (const JournalItem* item : items) {
        if (labels.contains(item->label)) continue;
        labels << item->label;
        const auto shown = [&](double value, bool raw) {
            QString text;
            netlib::skipFailure([&] {
                const netlib::ValueObj& p = need(node.Param(item->recipe.number));
                if (item->recipe.kind == K::Field) {
                    const netlib::FieldObj& f = fieldOf(node, item->recipe.number, item->recipe.field);
                    const auto bits =
                        raw ? static_cast<std::int64_t>(
                                  (static_cast<std::uint64_t>(std::llround(value)) >> f.BitPosition()) & f.mask())
                            : static_cast<std::int64_t>(value);
                    text = f.ValueTextOf(bits);
                } else if (raw || item->recipe.kind != K::SecondView) {
                    text = need(p.AltValue()).TextWithUnitOf(value);
                }
            });
            return text.isEmpty() ? QLocale::c().toString(value, 'g', 6) : text;
        };
        lines << QStringLiteral("- %1: %2 (%3)").arg(item->label, JournalNotice::shownValue(*item, node), then(*item, shown));
    }
    return lines;
}

} // namespace

void MotorJournal::tellLeftAsItIs(netlib::PhysDriveObj& node, const std::vector<const Item*>& items) {
    using K = Recipe::Kind;
    const QStringList lines = changedLines(node, items, [&](const Item& item, const auto& shown) {
        return QString::fromLatin1(item.fixed ? "the procedure had left %1 in it; every end of it writes %2"
                                              : "the procedure had left %1 in it; before the procedure: %2")
            .arg(shown(m_leftInMotor.at(item.recipe.number).shown, true),
                 shown(item.value, item.recipe.kind == K::Param || item.recipe.kind == K::MoveParam));
    });
    const QString procedure = m_fileProcedure.isEmpty() ? QStringLiteral("a procedure") : m_fileProcedure;
    const QString text =
        QStringLiteral("The program ended during %1 on %2, and these settings were changed after "
                       "it ended, while the motor journal could not be taken in: they were left as "
                       "the motor has them, and nothing was written over them. Check them:\n")
            .arg(procedure, motorName()) +
        lines.join(u'\n');
    tell(QStringLiteral("MotorJournal.Restart "), text);
}

void MotorJournal::tellChangedAfterEnd(netlib::PhysDriveObj& node, const std::vector<const Item*>& items) {
    const QStringList lines = changedLines(node, items, [&](const Item& item, const auto& shown) {
        return QStringLiteral("the end of the procedure had left %1 in it")
            .arg(shown(m_endedLeft.at(item.recipe.number).shown, true));
    });
    const QString procedure = m_fileProcedure.isEmpty() ? QStringLiteral("a procedure") : m_fileProcedure;
    const QString text =
        QStringLiteral("A program before this one ended %1 on %2: its end put the settings back (a completed "
                       "procedure's results kept), but the motor journal could not be removed then. Nothing of it "
                       "was put back again. These settings were changed after that end and were left as the "
                       "motor has them. Check them:\n")
            .arg(procedure, motorName()) +
        lines.join(u'\n');
    tell(QStringLiteral("MotorJournal.Restart "), text);
}

bool MotorJournal::keptAlready(const Item& item) const {
    if (item.result) return false;
    // The enable request is not kept over a power cycle: what the motor shows is all there is.
    if (item.recipe.kind != Recipe::Kind::Enable) {
        if (!item.watch) return false;
        netlib::PhysDriveObj* node = m_node.data();
        const netlib::ValueObj* p = nullptr;
        netlib::skipFailure([&] {
            if (node) p = node->Param(item.recipe.number);
        });
        if (!p || item.watch->changed(p)) return false;
    }
    const std::optional<double> now = valueNow(item);
    return now && *now == item.value;
}

QStringList MotorJournal::notBack() const {
    QStringList out;
    // A settled item (the end of its procedure was kept beside files that could not record it) goes
    // back at no start: it waits for nothing, it is only compared with the motor once.
    for (const Item& i : m_items)
        if (i.returning && !i.settled && !out.contains(i.label)) out << i.label;
    return out;
}

QStringList MotorJournal::heldLabels() const {
    QStringList out;
    for (const Item& i : m_items)
        if (!out.contains(i.label)) out << i.label;
    return out;
}

QStringList MotorJournal::heldKeys() const {
    QStringList out;
    for (const Item& i : m_items)
        out << i.key;
    return out;
}

QString MotorJournal::editRefusal(const netlib::ValueObj& p, double newValue, const QString* writer) const {
    if (writer && *writer == QLatin1String(kPutBackWriter)) return {};
    return JournalEditPolicy::editRefusal(m_items, m_howToEnd, p, newValue, writer);
}

QString MotorJournal::editRefusal(netlib::EditGuard::NodeSetting setting, const QString* writer) const {
    if (writer && *writer == QLatin1String(kPutBackWriter)) return {};
    return JournalEditPolicy::editRefusal(m_items, m_howToEnd, setting, writer);
}

QString MotorJournal::notBackText() const {
    const QStringList names = notBack();
    if (names.isEmpty()) return {};
    // Which procedure ended without its values landing, and what lets them land; the list follows.
    const auto first = std::find_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.returning; });
    const QString who = first->fromFile        ? QStringLiteral("A procedure cut short when the program ended")
                        : first->owner.isEmpty() ? QStringLiteral("An earlier procedure")
                                                 : first->owner;
    const QString lets =
        notBackCause().isEmpty()
            ? QStringLiteral("Disable the motor and clear its alerts so that it takes them")
            : QStringLiteral("Choose a higher access level in the Access menu (the motor refuses "
                             "them at this one), disable the motor and clear its alerts so that it "
                             "takes them");
    return QStringLiteral(
               "%1 has ended, but the motor has not taken back all it changed; it is tried again on every "
               "tick while the motor answers. %2, then start again. Not back in the motor yet: ")
               .arg(who, lets) +
           names.join(QStringLiteral(", "));
}

QString MotorJournal::notBackCause() const {
    const bool access = std::any_of(m_items.begin(), m_items.end(), [](const Item& i) {
        return i.returning && i.refusedWith == netlib::NetErrors::AccessDenied;
    });
    return access ? QStringLiteral("the access level is too low; choose a higher one in the Access menu")
                  : QString();
}

void MotorJournal::forget() {
    QStringList gone;
    for (const Item& i : m_items)
        if (kept(i)) gone << i.key;
    tellDropped(gone);
    m_items.clear();
    changed();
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
    if (m_changes) m_changes->notice(text);
    m_serial = serial;
    QStringList gone;
    for (const Item& i : m_items)
        if (i.fromFile && kept(i)) gone << i.key;
    tellDropped(gone);
    std::erase_if(m_items, [](const Item& i) { return i.fromFile; });
}

} // namespace halvane
