#pragma once
// The program's command line: options separated by "-", the first letter of
// each piece selecting the option (C, C1..C3 library command logging, S<n> the
// network setting, D<n> the trace flags, P<ports> a forced port list).

#include <QtCore/QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace halvane {

namespace PROJECT {

struct CommandLineEffect {
    enum Kind {
        CmdLog,      ///< "C": the logger's CmdLog := True
        CmdLogFlags, ///< "C1": CmdLog, then CmdLogFlags(True, True)
        CmdLogExtra, ///< "C2": CmdLog, then CmdLogExtra := True
        CmdLogAll,   ///< "C3": CmdLog, CmdLogExtra, then CmdLogFlags(True, True)
        NetSetting,  ///< "S<n>": NetSetting := n, then ApplyNetSetting
        DebugFlags,  ///< "D<n>": SetDebugFlags(n), then the logger's TraceMask
        ForcedPort,  ///< "P<text>": the forced port list
    };
    Kind kind;
    std::int32_t number = 0;
    QString text;
    bool operator==(const CommandLineEffect&) const = default;
};

struct ParsedCommandLine {
    /// Effects in command-line order; pieces with no effect leave nothing here.
    std::vector<CommandLineEffect> effects;
    /// True when a piece had an option letter the program does not know; the
    /// effects are those of the pieces before it.
    bool illegal = false;
};

/// The text that follows the program's name: argv[1..] as the system passed
/// them, joined by blanks. Read before the Qt application object exists, since
/// that removes the options Qt takes for itself ("-reverse", "-style" ...),
/// which must reach the option table like any other unknown option.
QString commandLineText(int argc, const char* const* argv);

/// Parses the text that follows the program's name.
ParsedCommandLine parseCommandLine(const QString& commandLine);

/// A numeric argument as a 32-bit integer (rounded half to even); nullopt when
/// the text is not a number or does not fit.
std::optional<std::int32_t> numericArgument(const QString& text);

} // namespace PROJECT

} // namespace halvane
