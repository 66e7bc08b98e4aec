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
    const QString suffix = section.mid(end);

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
