/*
 * Runs a table of command lines through the parser, comparing the illegal flag and the effects in
 * their order, and checks how the arguments are joined into the text the parser takes.
 */
#include "halvane/foundation/CommandLineOptions.h"

#include <gtest/gtest.h>

using namespace halvane;

using PROJECT::CommandLineEffect;
using PROJECT::parseCommandLine;
using K = CommandLineEffect::Kind;

namespace {
struct Case {
    const char* commandLine;
    bool illegal;
    std::vector<CommandLineEffect> effects;
};

// An illegal piece stops the parsing but keeps what came before it: "-D4 -Q1 -S3" gives DebugFlags
// 4 and no NetSetting. A value that is no number, or too large as in "-S 99999999999", gives no
// effect and is not illegal.
const Case kCases[] = {
    {"", false, {}},
    {"-S12 -D5", false, {{K::NetSetting, 12}, {K::DebugFlags, 5}}},
    {"-s48", true, {}},
    {"x -S48", true, {}},
    {"-SABC", false, {}},
    {"--", false, {}},
    {"-P3 -D4", false, {{K::ForcedPort, 0, "3"}, {K::DebugFlags, 4}}},
    {"-C1 more", false, {}},
    {"-C -C1 -C2 -C3 -Cxyz", false, {{K::CmdLog}, {K::CmdLogFlags}, {K::CmdLogExtra}, {K::CmdLogAll}}},
    {"-P3 -P 4;5 ", false, {{K::ForcedPort, 0, "3"}, {K::ForcedPort, 0, "4;5"}}},
    {"-S 99999999999", false, {}},
    {"-D abc -S7", false, {{K::NetSetting, 7}}},
    {"-D2.5", false, {{K::DebugFlags, 2}}},
    {"-D4 -Q1 -S3", true, {{K::DebugFlags, 4}}},
};
} // namespace

TEST(CommandLine, PiecesAndTheirEffects) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.commandLine);
        auto parsed = parseCommandLine(QString::fromLatin1(c.commandLine));
        EXPECT_EQ(parsed.illegal, c.illegal);
        EXPECT_EQ(parsed.effects, c.effects);
    }
}

TEST(CommandLine, TheTextIsEveryArgumentAfterTheProgramName) {
    const char* argv[] = {"/opt/halvane/Halvane", "-S12", "-reverse", "-P", "3,4", nullptr};
    EXPECT_EQ(PROJECT::commandLineText(5, argv), QStringLiteral("-S12 -reverse -P 3,4"));
    EXPECT_EQ(PROJECT::commandLineText(1, argv), QString());
    EXPECT_EQ(PROJECT::commandLineText(0, nullptr), QString());
}
