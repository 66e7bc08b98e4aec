// The simulated motor's parameter table is data: the nodes must carry exactly what the
// table file says, and a damaged table must be refused with an error naming the fault.

#include "NetFixture.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/ParamTable.h"
#include "netlib/sim/SimNode.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <functional>

namespace {

// Reads the table from the source tree, its path joined at compile time from the
// HALVANE_SOURCE_DIR literal, so the tests compare against the file on disk and not the
// compiled-in copy. ASSERT cannot be used in a function that returns a value, so a failed open is
// recorded as a failure and the function goes on to return an empty object.
QJsonObject tableFile() {
    QFile file(QStringLiteral(HALVANE_SOURCE_DIR "/resources/sim/motor-parameters.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A missing "parameters" key gives an empty array, over which a loop checks nothing. The tests
// that loop over the entries therefore also check how many there were.
QJsonArray tableEntries() {
    return tableFile().value(QStringLiteral("parameters")).toArray();
}

/// A node of a class without the physical motor: its values are the table's defaults.
netlib::sim::Scenario plainNodeScenario() {
    netlib::sim::Scenario s;
    netlib::sim::HubSpec hub;
    hub.port = 3;
    netlib::sim::NodeSpec node;
    node.className = QStringLiteral("nodeMorvekUlx");
    node.nodeType = 33;
    node.userId = QStringLiteral("Plain");
    // append takes a copy, so the node is filled in before it goes into the hub, and the hub
    // before it goes into the scenario.
    hub.nodes.append(node);
    s.hubs.append(hub);
    return s;
}

} // namespace

// Adds nothing to NetFixture; the derived name gives these tests a suite of their own.
class ParamTableFile : public NetFixture {};

// Walks the file's entries, looks each one up on the node by its number and compares the
// attributes one by one. A JSON key that an entry leaves out reads as false, 0 or an empty string,
// unless the conversion names another default, and the node must then report the same.
TEST_F(ParamTableFile, EveryNodeParameterIsTheTableEntryInTableOrder) {
    openOnline(QStringLiteral("3"));
    const QJsonArray entries = tableEntries();
    ASSERT_GT(entries.size(), 0);
    netlib::PhysDriveObj* n = node(1);
    // With equal counts and every entry found below, the node has no parameter that the file
    // lacks. It is fatal because the loop indexes the node's collection by the file's positions.
    ASSERT_EQ(n->ParamsByName().Count(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject e = entries.at(i).toObject();
        const int number = e.value(QStringLiteral("number")).toInt();
        SCOPED_TRACE(number);
        ASSERT_TRUE(n->ParamExists(number));
        const netlib::ValueObj* v = n->Param(number);
        // The collection counts from 1 and the JSON array from 0, so entry 0 is compared with
        // Item(1). The pointers are compared: both lookups must lead to the same object, not just
        // to equal contents.
        EXPECT_EQ(n->ParamsByName().Item(i + 1), v) << "table order";
        EXPECT_EQ(v->ParamName(), e.value(QStringLiteral("name")).toString());
        EXPECT_EQ(v->Units(), e.value(QStringLiteral("units")).toString());
        // Compared exactly, without a tolerance, so a limit that was rounded on its way from the
        // file to the node fails.
        EXPECT_EQ(v->minValue(), e.value(QStringLiteral("min")).toDouble());
        EXPECT_EQ(v->maxValue(), e.value(QStringLiteral("max")).toDouble());
        EXPECT_EQ(v->IsReadOnly(), e.value(QStringLiteral("readOnly")).toBool());
        // A read-only entry carries no "lock", as the damaged-table cases below show, and its
        // level is then expected to be 0.
        EXPECT_EQ(v->LockLevel()->Level(), e.value(QStringLiteral("lock")).toInt(0));
        EXPECT_EQ(v->IsVolatile(), e.value(QStringLiteral("volatile")).toBool());
        EXPECT_EQ(v->ParamGroup(), e.value(QStringLiteral("group")).toInt());
        EXPECT_EQ(v->IsExcluded(), e.value(QStringLiteral("excluded")).toBool());
        EXPECT_EQ(v->isTextValue(), e.value(QStringLiteral("text")).toBool());
        // An entry without "bytes" stands for a value four bytes wide.
        EXPECT_EQ(v->byteWidth(), e.value(QStringLiteral("bytes")).toInt(4));
        const QJsonArray fields = e.value(QStringLiteral("fields")).toArray();
        // An entry without "fields" gives an empty array, so the value must then have no fields.
        // Fatal because the loop below indexes the value's fields by the file's count.
        ASSERT_EQ(v->Fields().Count(), fields.size());
        for (int k = 0; k < fields.size(); ++k) {
            const QJsonObject f = fields.at(k).toObject();
            const netlib::FieldObj* field = v->Fields().Item(k + 1);
            EXPECT_EQ(field->FieldName(), f.value(QStringLiteral("name")).toString());
            EXPECT_EQ(field->BitPosition(), f.value(QStringLiteral("position")).toInt());
            // A field without "width" is a single bit.
            EXPECT_EQ(field->BitWidth(), f.value(QStringLiteral("width")).toInt(1));
            // Each element is a pair [number, "name"]: a pair [1, "On"] would require
            // ValueTextOf(1) to return "On".
            for (const QJsonValue& named : f.value(QStringLiteral("values")).toArray())
                EXPECT_EQ(field->ValueTextOf(named.toArray().at(0).toInt()),
                          named.toArray().at(1).toString());
        }
    }
}

// Runs the plain node in place of the fixture's usual scenario and compares the simulated node
// itself, not the library's view of it, with the file's defaults.
TEST_F(ParamTableFile, ANodeStartsFromTheTableDefaultsAndCommitsThem) {
    // The scenario has to be running before its port is opened; the "3" below is the port that
    // plainNodeScenario gives its hub.
    start(plainNodeScenario());
    openOnline(QStringLiteral("3"));
    netlib::sim::SimNode* n = simNode(1);
    ASSERT_NE(n, nullptr);
    int compared = 0;
    for (const QJsonValue& value : tableEntries()) {
        const QJsonObject e = value.toObject();
        // Measured and status values follow the node's state, and the identity numbers
        // (image code, serial number, model options) come from the node's own description.
        if (e.value(QStringLiteral("volatile")).toBool() || e.value(QStringLiteral("readOnly")).toBool())
            continue;
        const int number = e.value(QStringLiteral("number")).toInt();
        SCOPED_TRACE(number);
        const double def = e.value(QStringLiteral("default")).toDouble();
        // The present value and the committed one are checked separately, since a node could start
        // with the right value and still have committed another.
        EXPECT_EQ(n->param(number)->raw(), def);
        EXPECT_EQ(n->committed(number), def);
        ++compared;
    }
    // The loop skips entries, so it would also pass with nothing compared. This floor makes the
    // test fail if the table comes back empty or nearly all entries are skipped.
    EXPECT_GT(compared, 50);
}

TEST_F(ParamTableFile, TheResourceCompiledIntoTheLibraryIsTheFile) {
    openOnline(QStringLiteral("3")); // the nodes have read the table, so its resource is registered
    QFile compiled(QString::fromLatin1(netlib::sim::ParamTable::MotorTablePath));
    ASSERT_TRUE(compiled.open(QIODevice::ReadOnly));
    // Both sides are compared as parsed objects, so spacing and the order of keys do not matter,
    // while the order of the parameters in their array does.
    EXPECT_EQ(QJsonDocument::fromJson(compiled.readAll()).object(), tableFile());
}

// Each case damages one thing in a fresh copy of the real table, turns it back into text and
// expects parse to throw an OutsideError that names the file and the fault. Starting from the real
// table keeps the rest of the input valid, so the message can be tied to the one change.
TEST(ParamTableRead, ADamagedTableIsRefusedNamingTheFault) {
    using Mutate = std::function<void(QJsonObject & root, QJsonObject & entry)>;
    // A mutation gets both the whole table and the entry for parameter 168, and changes the one it
    // needs. The message is a fragment that must appear in the error, not its full text.
    struct Case {
        const char* what;
        Mutate mutate;
        const char* message;
    };
    // insert replaces a key that exists and adds one that does not, so this helper makes both
    // wrong values and unknown keys. The lambda keeps only the key's pointer, which holds because
    // the callers pass string literals.
    auto set = [](const char* key, QJsonValue v) {
        return [key, v](QJsonObject&, QJsonObject& e) { e.insert(QLatin1String(key), v); };
    };
    auto drop = [](const char* key) {
        return [key](QJsonObject&, QJsonObject& e) { e.remove(QLatin1String(key)); };
    };
    // QJsonArray and QJsonObject hand out copies, so the changed field is put back into the array
    // and the array back into the entry; without both steps the change would be lost.
    auto firstField = [](std::function<void(QJsonObject&)> change) {
        return [change](QJsonObject&, QJsonObject& e) {
            QJsonArray fields = e.value(QStringLiteral("fields")).toArray();
            QJsonObject f = fields.at(0).toObject();
            change(f);
            fields.replace(0, f);
            e.insert(QStringLiteral("fields"), fields);
        };
    };
    // The cases count on what the real table holds: parameter 168 is writable and has a "lock",
    // its first field is the one-bit "Optimizer Running", and number 1 and the name "Kv" belong to
    // other entries. An edit of the table that changes these also has to change the cases.
    const Case cases[] = {
        {"unknown key", set("colour", 1), "parameter 168: unknown key \"colour\""},
        {"missing flag", drop("volatile"), "parameter 168: \"volatile\" is missing"},
        {"missing lock", drop("lock"), "parameter 168: \"lock\" is missing"},
        {"lock on read-only", set("readOnly", true), "parameter 168: a read-only parameter has no \"lock\""},
        {"lock level", set("lock", 9), "parameter 168: \"lock\" must be a whole number from 0 to 8"},
        {"flag type", set("volatile", 1), "parameter 168: \"volatile\" must be true or false"},
        {"number type", set("min", QStringLiteral("0")), "parameter 168: \"min\" must be a number"},
        {"range", set("min", 5e9), "parameter 168: \"min\" is above \"max\""},
        {"default", set("default", -1), "parameter 168: \"default\" lies outside"},
        {"empty name", set("name", QStringLiteral(" ")), "parameter 168: the name is empty"},
        {"duplicate number", set("number", 1), "parameter 1 is listed twice"},
        {"duplicate name", set("name", QStringLiteral("Kv")), "the name \"Kv\" is used twice"},
        {"field past the register",
         firstField([](QJsonObject& f) { f.insert(QStringLiteral("position"), 32); }),
         "field \"Optimizer Running\": \"position\" must be a whole number from 0 to 31"},
        {"field too wide", firstField([](QJsonObject& f) { f.insert(QStringLiteral("width"), 33); }),
         "field \"Optimizer Running\": \"width\" must be a whole number from 1 to 32"},
        {"field value too big", firstField([](QJsonObject& f) {
             // One bit holds 0 and 1, so 2 is the smallest value that does not fit.
             f.insert(QStringLiteral("values"), QJsonArray{QJsonArray{2, "Two"}});
         }),
         "field \"Optimizer Running\": value 2 does not fit the field's 1 bits"},
        {"field value shape",
         firstField([](QJsonObject& f) { f.insert(QStringLiteral("values"), QJsonArray{QJsonArray{0}}); }),
         "each of \"values\" must be [number, \"name\"]"},
        {"field twice",
         [](QJsonObject&, QJsonObject& e) {
             QJsonArray fields = e.value(QStringLiteral("fields")).toArray();
             fields.append(fields.at(0));
             e.insert(QStringLiteral("fields"), fields);
         },
         "field \"Optimizer Running\" is listed twice"},
        {"format", [](QJsonObject& root, QJsonObject&) { root.insert(QStringLiteral("format"), 2); },
         "format 2 is not known"},
        {"no parameters",
         [](QJsonObject& root, QJsonObject&) { root.insert(QStringLiteral("parameters"), QJsonArray()); },
         "the table has no parameters"},
    };
    const QJsonObject original = tableFile();
    const QJsonArray entries = original.value(QStringLiteral("parameters")).toArray();
    // The entry is found by its number, so the table may be reordered. The -1 stays if it is gone,
    // and the assertion below then stops the test before the index is used.
    int tuneCfg = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).toObject().value(QStringLiteral("number")).toInt() == 168) tuneCfg = i;
    ASSERT_GE(tuneCfg, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Qt's JSON containers share their data until one is written to, so changing this copy
        // leaves the original intact for the next case.
        QJsonObject root = original;
        QJsonObject entry = entries.at(tuneCfg).toObject();
        c.mutate(root, entry);
        // The changed entry goes back into the table unless the case replaced the parameter list
        // itself. "no parameters" leaves 0 entries, so the sizes differ and the empty list is
        // kept; putting the entries back would undo that damage.
        if (root.value(QStringLiteral("parameters")).toArray().size() == entries.size()) {
            QJsonArray changed = entries;
            changed.replace(tuneCfg, entry);
            root.insert(QStringLiteral("parameters"), changed);
        }
        try {
            netlib::sim::ParamTable::parse(QJsonDocument(root).toJson(), QStringLiteral("test.json"));
            // Reached only when parse returned without throwing, which is the failure this test
            // looks for.
            ADD_FAILURE() << "accepted";
        } catch (const netlib::OutsideError& e) {
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Parameter table test.json: ")))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QLatin1String(c.message))) << e.description().toStdString();
        }
    }
}

TEST(ParamTableRead, UnreadableOrBrokenFilesAreRefused) {
    const QByteArray good = QJsonDocument(tableFile()).toJson();
    // The undamaged text has to parse first, with one result per entry, so that the refusals below
    // can be put down to the damage.
    EXPECT_EQ(netlib::sim::ParamTable::parse(good, QStringLiteral("good")).size(),
              static_cast<size_t>(tableEntries().size()));
    // The first text is the good table cut in half. The last one holds a number where an object
    // belongs; entries are counted from 1 in messages, so index 0 is reported as entry 1.
    const struct {
        QByteArray json;
        const char* message;
    } cases[] = {
        {good.left(good.size() / 2), "not valid JSON at offset"},
        {"[]", "the file must hold one object"},
        {"{\"format\": 1}", "\"parameters\" is missing"},
        {"{\"format\": 1, \"parameters\": [3]}", "entry 1: a parameter must be an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            netlib::sim::ParamTable::parse(c.json, QStringLiteral("bad.json"));
            ADD_FAILURE() << "accepted";
        } catch (const netlib::OutsideError& e) {
            EXPECT_TRUE(e.description().contains(QLatin1String(c.message))) << e.description().toStdString();
        }
    }
    // A file that cannot be opened is reported with the same exception type as a damaged one, so a
    // caller needs one handler for both.
    EXPECT_THROW(netlib::sim::ParamTable::load(QStringLiteral("/nonexistent/motor-parameters.json")),
                 netlib::OutsideError);
}
