/*
 * Turns the program's arguments into an ordered list of effects without carrying any of them out.
 * commandLineText joins the arguments into one text, parseCommandLine cuts that at each hyphen and
 * picks an effect by the first letter, and numericArgument reads the numbers of S and D. For
 * example, "-C1 -S 12 -P3" gives CmdLogFlags, NetSetting 12 and ForcedPort "3".
 */
#include "halvane/foundation/CommandLineOptions.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <cmath>
#include <limits>

namespace halvane {

namespace PROJECT {

std::optional<std::int32_t> numericArgument(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = QLocale::c().toDouble(t, &ok);
    if (!ok) {
        // Hexadecimal written the old way, "&H1F".
        if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
            // Read as 64 bits, so "&H1F" gives 31, while "&HFFFFFFFF" gives 4294967295 and is
            // refused by the range check below instead of wrapping to -1.
            qlonglong v = t.mid(2).toLongLong(&ok, 16);
            if (ok)
                value = static_cast<double>(v);
        }
        if (!ok)
            return std::nullopt;
    }
    // NaN would pass the range check, since its comparisons are false.
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // half to even
    // Checked while still a double, because casting an out-of-range value is undefined.
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

QString commandLineText(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args.join(QLatin1Char(' '));
}

ParsedCommandLine parseCommandLine(const QString& commandLine) {
    ParsedCommandLine result;
    const QStringList pieces = commandLine.split(QLatin1Char('-'));
    for (const QString& rawPiece : pieces) {
        const QString piece = rawPiece.trimmed();
        const QStringList words = piece.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A leading hyphen yields an empty first piece, which is skipped.
        if (words.isEmpty())
            continue;
        const QChar letter = words.first().at(0);
        const QString argument = piece.mid(1).trimmed();
        if (letter == QLatin1Char('C')) {
            // The whole piece is compared, so "C1 x" has no effect.
            if (piece == QLatin1String("C"))
                result.effects.push_back({CommandLineEffect::CmdLog});
            else if (piece == QLatin1String("C1"))
                result.effects.push_back({CommandLineEffect::CmdLogFlags});
            else if (piece == QLatin1String("C2"))
                result.effects.push_back({CommandLineEffect::CmdLogExtra});
            else if (piece == QLatin1String("C3"))
                result.effects.push_back({CommandLineEffect::CmdLogAll});
            // any other C piece is accepted without effect
        } else if (letter == QLatin1Char('S')) {
            if (auto n = numericArgument(argument))
                result.effects.push_back({CommandLineEffect::NetSetting, *n});
        } else if (letter == QLatin1Char('D')) {
            if (auto n = numericArgument(argument))
                result.effects.push_back({CommandLineEffect::DebugFlags, *n});
        } else if (letter == QLatin1Char('P')) {
            // Unlike S and D, P is recorded even with an empty argument.
            result.effects.push_back({CommandLineEffect::ForcedPort, 0, argument});
        } else {
            result.illegal = true;
            return result;
        }
    }
    return result;
}

} // namespace PROJECT

} // namespace halvane
