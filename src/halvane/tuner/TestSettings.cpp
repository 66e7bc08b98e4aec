/*
 * Remembers values of node parameters and fields so that they can be written back after a test.
 * hold() records the present value and so has to run before the caller overwrites it; the
 * put-backs write in reverse order and drop what has landed. An item's Kind decides its fate:
 * keepTestValues() forgets Test items unwritten, and putBackSafety() writes only the others.
 */
#include "halvane/tuner/TestSettings.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"

#include <algorithm>

namespace halvane {

namespace {

netlib::NumberObj& numberOf(netlib::ValueObj& p, TestSettings::View view) {
    return view == TestSettings::View::Main ? *p.Value() : *p.AltValue();
}

} // namespace

bool TestSettings::hold(netlib::ValueObj& p, Kind kind, View view) {
    // The first hold wins, whichever view it was for: a second one could record a test's value as
    // the original.
    if (holds(p)) return false;
    Item item;
    item.param = &p;
    item.view = view;
    item.kind = kind;
    item.value = numberOf(p, view).DblValue();
    item.name = QStringLiteral("P%1").arg(p.Number());
    m_items.push_back(std::move(item));
    return true;
}

bool TestSettings::hold(netlib::FieldObj& f, Kind kind) {
    if (holds(f)) return false;
    Item item;
    item.field = &f;
    item.kind = kind;
    item.value = static_cast<double>(f.FieldVal());
    item.name = f.FieldName();
    m_items.push_back(std::move(item));
    return true;
}

void TestSettings::holdValue(netlib::ValueObj& p, double value) {
    // An earlier hold on the main view gives way to the caller's value, which as Safety outlives
    // keepTestValues().
    std::erase_if(m_items, [&](const Item& i) { return i.param == &p && i.view == View::Main; });
    Item item;
    item.param = &p;
    item.kind = Kind::Safety;
    item.value = value;
    item.name = QStringLiteral("P%1").arg(p.Number());
    m_items.push_back(std::move(item));
}

bool TestSettings::worthRetrying(std::int32_t code) {
    using namespace netlib::NetErrors;
    // The codes listed here count as final refusals; any other failure may pass, so the write is
    // worth another try.
    return code != ReadOnly && code != ParamMissing && code != ValueOutOfRange && code != InvalidArgument;
}

QStringList TestSettings::names() const {
    QStringList out;
    for (const Item& i : m_items)
        if (!out.contains(i.name)) out << i.name;
    return out;
}

bool TestSettings::holds(const netlib::ValueObj& p) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.param == &p; });
}

bool TestSettings::holds(const netlib::FieldObj& f) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.field == &f; });
}

// Forgets the parameter's items in both views without writing anything.
void TestSettings::release(const netlib::ValueObj& p) {
    std::erase_if(m_items, [&](const Item& i) { return i.param == &p; });
}

void TestSettings::release(const netlib::FieldObj& f) {
    std::erase_if(m_items, [&](const Item& i) { return i.field == &f; });
}

void TestSettings::keepTestValues() {
    std::erase_if(m_items, [](const Item& i) { return i.kind == Kind::Test; });
}

void TestSettings::write(const Item& item) const {
    if (item.field)
        item.field->setFieldVal(static_cast<std::int64_t>(item.value));
    else if (item.param)
        numberOf(*item.param, item.view).setDblValue(item.value);
}

void TestSettings::putBack(bool skipFailures) {
    // Collects what stays held, in its original order. With A, B, C held and B failing without
    // skipFailures, C is back and dropped, and A and B remain when the exception leaves.
    std::vector<Item> left;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        // A value whose object is gone went with its node: nothing to put back into.
        if (!it->param && !it->field) continue;
        try {
            write(*it);
        } catch (const netlib::OutsideError& e) {
            if (!it->traced)
                DebuggingFlags::DebugTrace(
                    QStringLiteral("toolAutoTune.PutBackTestSetting %1 err=%2").arg(it->name, e.description()), -1);
            // The flag goes along with the item into left, so a value that fails on many calls is
            // logged once.
            it->traced = true;
            // With skipFailures a finally refused item is dropped; without it whatever failed
            // stays held.
            if (worthRetrying(e.number()) || !skipFailures) left.insert(left.begin(), *it);
            if (!skipFailures) {
                // What was not reached yet stays held with what failed.
                left.insert(left.begin(), m_items.begin(), std::next(it).base());
                m_items = std::move(left);
                throw;
            }
        }
    }
    m_items = std::move(left);
}

void TestSettings::putBackSafety(bool skipFailures) {
    std::vector<Item> tests;
    std::vector<Item> safety;
    for (Item& i : m_items)
        (i.kind == Kind::Test ? tests : safety).push_back(std::move(i));
    // putBack() works through the whole of m_items, so the Test items are taken out while it runs.
    m_items = std::move(safety);
    // The Test items return at the front on success and on failure alike, so Safety items still
    // held go before them in a later putBack().
    auto restoreTests = [&] { m_items.insert(m_items.begin(), tests.begin(), tests.end()); };
    try {
        putBack(skipFailures);
    } catch (...) {
        restoreTests();
        throw;
    }
    restoreTests();
}

} // namespace halvane
