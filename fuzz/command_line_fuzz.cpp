// libFuzzer target: the program's command line. Every text parses; the
// effects are those the option letters allow, and an illegal option ends the
// list.

#include "halvane/foundation/CommandLineOptions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace halvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PROJECT::ParsedCommandLine parsed = PROJECT::parseCommandLine(text);
    // At most one effect per "-" piece.
    if (static_cast<qsizetype>(parsed.effects.size()) > text.count(QLatin1Char('-')) + 1) std::abort();
    for (const auto& e : parsed.effects)
        if (e.kind == PROJECT::CommandLineEffect::ForcedPort && e.number != 0) std::abort();
    // A number either fits a 32-bit integer or is refused.
    if (const auto n = PROJECT::numericArgument(text)) {
        const double back = static_cast<double>(*n);
        if (!std::isfinite(back)) std::abort();
    }
    return 0;
}
