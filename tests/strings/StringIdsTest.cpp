/*
 * Tests the id scan on small sources written out here, then runs it over the program's own src
 * tree and looks up each id found in resources/strings.tsv. The scan tests compare formatted
 * lines, "file:line id" for a use and "file:line ? function(argument)" for an unresolved one. In
 * the coverage test an unresolved argument must have an entry in computedIds, whose ids are then
 * looked up in its place. Changing such an expression in the program therefore means changing its
 * entry too.
 */
#include "StringIdScan.h"

#include "common/StringTable.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <algorithm>
#include <set>

namespace {

// Ids the sources compute in a way the scan cannot follow, by file and argument as
// written, with every id the expression can take. Each of these ids is checked too.
struct ComputedId {
    // Path relative to the source root, spelled as programSources names the file.
    const char* file;
    // Compared character by character with the scan's text, whose whitespace is collapsed: "17060
    // + theState" matches, "17060+theState" does not. All places in the file with this argument
    // share the entry.
    const char* argument;
    std::vector<int> ids;
};
const std::vector<ComputedId> computedIds = {
    // Network states 2, 6 and 10 (the only states that reach this line).
    {"src/halvane/main/NetworkStates.cpp", "17060 + theState", {17062, 17066, 17070}},
    // The tuning wizard's step titles and the shutdown page's note (WizardSteps).
    {"src/halvane/tuning/wizard/frmAutotuneWizard.cpp", "look.titleId",
     {19000, 19010, 19020, 19090, 19040, 19050, 19110, 19080, 19070, 19060, 19130, 19101, 19102, 19140}},
    {"src/halvane/tuning/wizard/frmAutotuneWizard.cpp", "look.noteId", {19072, 19073}},
};

std::vector<SourceFile> programSources() {
    const QDir root(QStringLiteral(HALVANE_SOURCE_DIR));
    std::vector<SourceFile> files;
    QDirIterator it(root.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        // The relative name keeps reports and the computedIds entries independent of where the
        // sources lie.
        files.push_back({root.relativeFilePath(f.fileName()), QString::fromUtf8(f.readAll())});
    }
    // The directory iterator promises no order; sorting keeps the failures in the same order from
    // run to run.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    return files;
}

// The ids found, as "id <- how" per line, for comparing with a table of cases.
std::multiset<std::string> found(const StringIdScanResult& r) {
    // A multiset ignores the order of the finds but not their number: an id found twice on one
    // line must be expected twice.
    std::multiset<std::string> out;
    for (const StringIdUse& u : r.uses)
        out.insert(QStringLiteral("%1:%2 %3").arg(u.file).arg(u.line).arg(u.id).toStdString());
    // All four texts go in with one arg call, so a percent sign and digit inside an argument is
    // not taken for a place to fill.
    for (const UnresolvedIdUse& u : r.unresolved)
        out.insert(QStringLiteral("%1:%2 ? %3(%4)").arg(u.file, QString::number(u.line), u.function, u.argument).toStdString());
    return out;
}

// The fixed name a.cpp is what the expected lines begin with.
StringIdScanResult scanOne(const char* text) {
    return scanStringIds({{QStringLiteral("a.cpp"), QString::fromUtf8(text)}});
}

} // namespace

TEST(StringIdScan, FindsTheIdsOfLoadResStringCalls) {
    struct Case {
        const char* what;
        const char* source;
        std::multiset<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"literal", "x = LoadResString(4043);", {"a.cpp:1 4043"}},
        {"spread over lines", "x = LoadResString(\n   17010\n);", {"a.cpp:1 17010"}},
        {"constant of the file", "constexpr int kText = 4102; // note\nf(LoadResString(kText));", {"a.cpp:2 4102"}},
        {"class constant", "struct A { static constexpr int kT = 3013; };\ny = LoadResString(kT);", {"a.cpp:2 3013"}},
        {"conditional", "y = LoadResString(tooNew ? 4098 : 4096);", {"a.cpp:1 4098", "a.cpp:1 4096"}},
        {"variable: every value assigned, 0 skipped",
         "constexpr int kA = 17411;\nint reason = 0;\nif (x) reason = kA;\nelse reason = 17412;\n"
         "if (reason) show(LoadResString(reason));",
         {"a.cpp:5 17411", "a.cpp:5 17412"}},
        {"inside a larger expression", "m(LoadResString(4048) + QStringLiteral(\"<\"), LoadResString(4047));",
         {"a.cpp:1 4048", "a.cpp:1 4047"}},
        {"commented out", "// LoadResString(1111)\n/* LoadResString(2222)\n */ z = 1;", {}},
        {"in a string literal", "trace(\"LoadResString(3333) failed\");", {}},
        {"declarations", "QString LoadResString(int id);\nQString LoadResString(const int id) { return {}; }", {}},
        {"computed: unresolved", "s(LoadResString(17060 + theState));", {"a.cpp:1 ? LoadResString(17060 + theState)"}},
        {"unknown variable: unresolved", "s(LoadResString(which));", {"a.cpp:1 ? LoadResString(which)"}},
    };
    // The checks do not stop at a failure, so each case is run and named by its label.
    for (const Case& c : cases)
        EXPECT_EQ(found(scanOne(c.source)), c.expected) << c.what;
}

TEST(StringIdScan, FollowsFunctionsThatPassAnIdOn) {
    // A wrapper's own call forwards its parameter; its callers' ids count, in any file,
    // also through a second wrapper and at another argument position.
    const std::vector<SourceFile> files = {
        {QStringLiteral("w.cpp"),
         QStringLiteral("QString tableText(int id) {\n  if (id < 0) { return {}; }\n  return LoadResString(id);\n}\n"
                        "void say(const QString& title, int textId) { box(tableText(textId), title); }\n")},
        {QStringLiteral("u.cpp"), QStringLiteral("a = tableText(17039);\nsay(QStringLiteral(\"t\"), 4092);\n"
                                                 "say(t, pick);\n")},
    };
    // Nothing is expected from w.cpp, as its calls only hand parameters on. For say the id is the
    // second argument, giving 4092; pick is neither a constant nor a parameter there, so it is
    // reported under say, not LoadResString.
    EXPECT_EQ(found(scanStringIds(files)),
              (std::multiset<std::string>{"u.cpp:1 17039", "u.cpp:2 4092", "u.cpp:3 ? say(pick)"}));
}

TEST(StringIdScan, FindsCaptionCodesAtTheStartOfStringLiterals) {
    const char* source = R"src(
menu(":17100:&File", ":17101:L&oad...");
setWindowTitle(QStringLiteral(":7000:Application Settings"));
tip(":0123:four digits with a leading zero");
// ":18003:&OK" in a comment is no caption
tip("not :17102: at the start");
tip(":123:three digits", ":123456:six digits", ":1234 no closing colon");
tip(R"(:19601:raw)");
)src";
    // The code is read as a number, so ":0123:" gives 123. The last id shows that raw literals are
    // searched too.
    EXPECT_EQ(found(scanOne(source)), (std::multiset<std::string>{"a.cpp:2 17100", "a.cpp:2 17101", "a.cpp:3 7000",
                                                                   "a.cpp:4 123", "a.cpp:8 19601"}));
}

// Every string id the program's sources use has a text in resources/strings.tsv;
// each missing one is reported with its file and line.
TEST(StringTableCoverage, EveryIdTheSourcesUseHasAText) {
    const QString tablePath = QStringLiteral(HALVANE_SOURCE_DIR "/resources/strings.tsv");
    QFile tableFile(tablePath);
    ASSERT_TRUE(tableFile.open(QIODevice::ReadOnly)) << tablePath.toStdString();
    common::StringTable table;
    // Problems in the table are reported without ending the test, so the ids are still checked
    // against what was loaded.
    const QStringList problems = table.load(QString::fromUtf8(tableFile.readAll()));
    EXPECT_TRUE(problems.isEmpty()) << "resources/strings.tsv: " << problems.join(QStringLiteral("; ")).toStdString();

    const std::vector<SourceFile> sources = programSources();
    // With no sources, or no uses below, the loops would have nothing to check and the test would
    // pass without having tested anything.
    ASSERT_FALSE(sources.empty());
    const StringIdScanResult scan = scanStringIds(sources);
    EXPECT_FALSE(scan.uses.empty());

    // ADD_FAILURE lets the loop go on, so one run lists all the missing ids.
    for (const StringIdUse& u : scan.uses)
        if (!table.find(u.id))
            ADD_FAILURE() << u.file.toStdString() << ":" << u.line << ": string id " << u.id
                          << " is not in resources/strings.tsv (" << u.how.toStdString() << ")";

    for (const UnresolvedIdUse& u : scan.unresolved) {
        const auto known = std::find_if(computedIds.begin(), computedIds.end(), [&](const ComputedId& c) {
            return u.file == QLatin1String(c.file) && u.argument == QLatin1String(c.argument);
        });
        if (known == computedIds.end()) {
            ADD_FAILURE() << u.file.toStdString() << ":" << u.line << ": cannot tell the string id of "
                          << u.function.toStdString() << "(" << u.argument.toStdString()
                          << "); use a named constant, or list the ids it can take in computedIds of "
                          << __FILE__;
            // Without an entry there are no ids to look up, and known must not be dereferenced.
            continue;
        }
        // An entry does not excuse its ids from the table: each one listed needs a text, and a
        // missing one is reported at the place of the call.
        for (int id : known->ids)
            if (!table.find(id))
                ADD_FAILURE() << u.file.toStdString() << ":" << u.line << ": string id " << id
                              << " is not in resources/strings.tsv (" << u.function.toStdString() << "("
                              << u.argument.toStdString() << "))";
    }
}
