#include "netlib/api/NumberFormat.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>

namespace netlib::NumberFormat {

namespace {

bool isDigitChar(QChar c) {
    return c == u'#' || c == u'0' || c == u',' || c == u'.';
}

// value (not negative) with the given decimals, a tie rounded to the even neighbour:
// 0.5 -> 0, 2.5 -> 2, 0.125 -> 0.12. A tie is judged on the double's exact digits,
// so 2.675 (stored a little below) still rounds down.
QString fixedHalfEven(double value, int decimals) {
    // Most values are nowhere near a tie: value * 10^decimals, within the product's rounding,
    // is not half-way between two whole numbers. Only a value that may be one has its exact
    // digits written out (60 decimals take about 20 us, a readout formatted on every tick).
    if (decimals >= 0 && decimals <= 22 && std::isfinite(value)) {
        const double scaled = value * std::pow(10.0, decimals);
        if (scaled < 0x1p52) {
            const double half = scaled - std::floor(scaled) - 0.5;
            if (std::fabs(half) > 1e-9 * std::max(1.0, scaled)) return QString::number(value, 'f', decimals);
        }
    }
    const QString exact = QString::number(value, 'f', 60);
    const qsizetype dot = exact.indexOf(u'.');
    const QStringView rest = QStringView(exact).mid(dot + 1 + decimals);
    const bool tie = !rest.isEmpty() && rest[0] == u'5' &&
                     std::all_of(rest.begin() + 1, rest.end(), [](QChar c) { return c == u'0'; });
    if (!tie) return QString::number(value, 'f', decimals);
    const QString kept = exact.left(decimals > 0 ? dot + 1 + decimals : dot);
    const int lastDigit = kept.back().digitValue();
    if (lastDigit % 2 == 0) return kept;
    return QString::number(kept.toDouble() + std::pow(10.0, -decimals), 'f', decimals);
}

// |value| as mantissa and exponent: "0.00e-0" gives 6.00e-3 for 0.006, "0.0E+00" 6.0E-03;
// the mantissa has as many whole digits as the pattern, the exponent at least as many
// digits as its zeros, and a sign always ("+") or only when negative ("-").
QString scientific(double value, const QString& pattern, const QString& exponentPattern) {
    const int dot = static_cast<int>(pattern.indexOf(u'.'));
    int whole = 0, fixedDecimals = 0, optionalDecimals = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != u'0' && c != u'#') continue;
        if (dot < 0 || i < dot)
            ++whole;
        else if (c == u'0')
            ++fixedDecimals;
        else
            ++optionalDecimals;
    }
    whole = std::max(whole, 1);
    const int decimals = fixedDecimals + optionalDecimals;
    const double a = std::fabs(value);
    int exponent = 0;
    QString mantissa;
    if (a > 0 && std::isfinite(a)) {
        exponent = static_cast<int>(std::floor(std::log10(a))) - (whole - 1);
        mantissa = fixedHalfEven(a / std::pow(10.0, exponent), decimals);
        // Rounding may carry into one more whole digit (9.996e-3 -> 1.00e-2).
        if (mantissa.indexOf(u'.') > whole || (!mantissa.contains(u'.') && mantissa.size() > whole)) {
            ++exponent;
            mantissa = fixedHalfEven(a / std::pow(10.0, exponent), decimals);
        }
    } else {
        mantissa = fixedHalfEven(a, decimals);
    }
    if (optionalDecimals > 0 && mantissa.contains(u'.')) {
        int cut = static_cast<int>(mantissa.size());
        const int minLen = static_cast<int>(mantissa.indexOf(u'.')) + 1 + fixedDecimals;
        while (cut > minLen && mantissa[cut - 1] == u'0')
            --cut;
        if (cut > 0 && mantissa[cut - 1] == u'.') --cut;
        mantissa.truncate(cut);
    }
    const int expDigits = static_cast<int>(exponentPattern.count(u'0'));
    QString expText = QString::number(std::abs(exponent)).rightJustified(std::max(expDigits, 1), u'0');
    if (exponent < 0)
        expText.prepend(u'-');
    else if (exponentPattern[1] == u'+')
        expText.prepend(u'+');
    return mantissa + exponentPattern[0] + expText;
}

QString formatSection(double value, const QString& section) {
    // Split into literal prefix, digit pattern and literal suffix.
    int start = 0;
    while (start < section.size() && !isDigitChar(section[start]))
        ++start;
    if (start == section.size()) return section; // only literal text, e.g. "OFF"
    int end = start;
    while (end < section.size() && isDigitChar(section[end]))
        ++end;
    const QString prefix = section.left(start);
    const QString pattern = section.mid(start, end - start);
    QString suffix = section.mid(end);
    // Scientific: "e-" or "e+" (either case) and the exponent's digits after the pattern.
    if (suffix.size() >= 3 && (suffix[0] == u'e' || suffix[0] == u'E') &&
        (suffix[1] == u'-' || suffix[1] == u'+') && (suffix[2] == u'0' || suffix[2] == u'#')) {
        int expEnd = 2;
        while (expEnd < suffix.size() && (suffix[expEnd] == u'0' || suffix[expEnd] == u'#'))
            ++expEnd;
        return prefix + scientific(value, pattern, suffix.left(expEnd)) + suffix.mid(expEnd);
    }

    const bool grouping = pattern.contains(u',');
    const int dot = pattern.indexOf(u'.');
    int fixedDecimals = 0, optionalDecimals = 0;
    if (dot >= 0) {
        for (int i = dot + 1; i < pattern.size(); ++i) {
            if (pattern[i] == u'0')
                ++fixedDecimals;
            else if (pattern[i] == u'#')
                ++optionalDecimals;
        }
    }
    const int decimals = fixedDecimals + optionalDecimals;
    QString digits = fixedHalfEven(std::fabs(value), decimals);
    if (optionalDecimals > 0 && digits.contains(u'.')) {
        int cut = static_cast<int>(digits.size());
        const int minLen = static_cast<int>(digits.indexOf(u'.')) + 1 + fixedDecimals;
        while (cut > minLen && digits[cut - 1] == u'0')
            --cut;
        if (cut > 0 && digits[cut - 1] == u'.') --cut;
        digits.truncate(cut);
    }
    // Without a "0" among the whole-number digits ("#,###.0") a whole part of zero is
    // not written: 0.5 shows as ".5" and 0 as ".0" (or nothing at all for "#,###").
    const QString wholePattern = dot >= 0 ? pattern.left(dot) : pattern;
    if (!wholePattern.contains(u'0') && (digits == QLatin1String("0") || digits.startsWith(QLatin1String("0."))))
        digits.remove(0, 1);
    if (grouping) {
        const int intEnd =
            digits.contains(u'.') ? static_cast<int>(digits.indexOf(u'.')) : static_cast<int>(digits.size());
        for (int i = intEnd - 3; i > 0; i -= 3)
            digits.insert(i, u',');
    }
    return prefix + digits + suffix;
}

} // namespace

QString FormatNumber(double value, const QString& format) {
    const QString fmt = format.isEmpty() ? QStringLiteral("0.###") : format;
    const QStringList sections = fmt.split(u';');
    if (value == 0 && sections.size() >= 3) return formatSection(0, sections[2]);
    if (value < 0 && sections.size() >= 2)
        return formatSection(value, sections[1]); // the section carries its own sign
    QString text = formatSection(value, sections[0]);
    const bool showsZero =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (value < 0 && showsZero) text.prepend(u'-');
    return text;
}

} // namespace netlib::NumberFormat
