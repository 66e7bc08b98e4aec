// Format(number, pattern): the dialect's named formats and its number patterns.

#include "script/Builtins.h"
#include "script/Value.h"

#include <QtCore/QList>

#include <algorithm>
#include <cmath>

namespace script {

namespace {

/// The named formats, by lower-case name: the pattern each stands for.
struct NamedFormat {
    const char* name;
    const char* pattern;
};
constexpr NamedFormat kNamedFormats[] = {
    {"fixed", "0.00"},
    {"standard", "#,##0.00"},
    {"percent", "0.00%"},
    {"scientific", "0.00E+00"},
    {"currency", "$#,##0.00;($#,##0.00)"},
};

/// The two texts of the named formats that tell zero from anything else.
struct NamedChoice {
    const char* name;
    const char* nonZero;
    const char* zero;
};
constexpr NamedChoice kNamedChoices[] = {
    {"yes/no", "Yes", "No"},
    {"true/false", "True", "False"},
    {"on/off", "On", "Off"},
};

/// One piece of a pattern section.
struct Piece {
    enum Kind { Literal, Digit, Point, Comma, Percent, Exponent } kind;
    QString text; // Literal: the text; Digit: "0" or "#"; Exponent: "E+", "E-", "e+" or "e-"
};

/// The sections of a pattern, split at the semicolons that are not quoted or escaped.
QStringList sectionsOf(const QString& pattern) {
    QStringList out{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            out.last() += c;
            out.last() += pattern[++i];
            continue;
        }
        if (!quoted && c == QLatin1Char(';'))
            out.append(QString());
        else
            out.last() += c;
    }
    return out;
}

QList<Piece> piecesOf(const QString& section) {
    QList<Piece> out;
    auto literal = [&](const QString& s) {
        if (!out.isEmpty() && out.last().kind == Piece::Literal)
            out.last().text += s;
        else
            out.append({Piece::Literal, s});
    };
    bool point = false, exponent = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            literal(section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1));
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < section.size())
                literal(QString(section[++i]));
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            out.append({Piece::Digit, QString(c)});
        } else if (c == QLatin1Char('.') && !point && !exponent) {
            point = true;
            out.append({Piece::Point, QString()});
        } else if (c == QLatin1Char(',') && !exponent) {
            out.append({Piece::Comma, QString()});
        } else if (c == QLatin1Char('%')) {
            out.append({Piece::Percent, QString()});
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && !exponent && i + 1 < section.size()
                   && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-'))) {
            exponent = true;
            out.append({Piece::Exponent, section.mid(i, 2)});
            ++i;
        } else {
            literal(QString(c));
        }
    }
    return out;
}

/// The longest pattern Format takes: longer ones are refused rather than worked through.
constexpr qsizetype kMaxPattern = 255;

/// x divided by 10 to the n; in two steps where 10 to the n alone is below the double's range.
double dividedByPowerOf10(double x, int n) {
    return n >= -300 ? x / std::pow(10.0, n) : x / std::pow(10.0, n / 2) / std::pow(10.0, n - n / 2);
}

/// Rounds x (finite, not negative) to decimals places, half away from zero; its whole and fraction
/// digits. A number too large to have a digit at the last place is shown as it is.
void digitsOf(double x, int decimals, QString& whole, QString& fraction) {
    const double scale = std::pow(10.0, decimals); // finite: a pattern has fewer places than 308
    const double scaled = x * scale;
    const double rounded = scaled < 0x1p53 ? std::round(scaled) / scale : x;
    const QString digits = QString::number(rounded, 'f', decimals);
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    whole = dot < 0 ? digits : digits.left(dot);
    fraction = dot < 0 ? QString() : digits.mid(dot + 1);
}

/// The placeholders of one part: how many, and how many digits it shows at least (those from
/// its first "0" on).
struct Placeholders {
    int count = 0;
    int minimum = 0;
    void add(const QString& kind) {
        ++count;
        if (kind == QLatin1String("0") || minimum > 0)
            ++minimum;
    }
};

/// |value| formatted by one section; sets nonZero when a digit other than 0 shows. A percentage
/// beyond the largest number is an overflow.
QString formatSection(double value, const QString& section, bool& nonZero) {
    const QList<Piece> pieces = piecesOf(section);
    // The parts: whole number, fraction and exponent; commas group or scale.
    Placeholders whole, exponent;
    QString fractionKinds;
    int part = 0; // 0 whole number, 1 fraction, 2 exponent
    bool percent = false, group = false;
    int scaleCommas = 0; // commas after the last whole-number digit: each divides by 1000
    for (const Piece& p : pieces) {
        switch (p.kind) {
        case Piece::Digit:
            if (part == 0) {
                if (scaleCommas > 0 && whole.count > 0)
                    group = true; // a comma between digits groups the thousands
                scaleCommas = 0;
                whole.add(p.text);
            } else if (part == 1) {
                fractionKinds += p.text;
            } else {
                exponent.add(p.text);
            }
            break;
        case Piece::Point: part = 1; break;
        case Piece::Exponent: part = 2; break;
        case Piece::Comma:
            if (part == 0 && whole.count > 0)
                ++scaleCommas;
            break;
        case Piece::Percent: percent = true; break;
        case Piece::Literal: break;
        }
    }
    double x = std::fabs(value) * (percent ? 100.0 : 1.0) / std::pow(1000.0, scaleCommas);
    if (!std::isfinite(x))
        throw ScriptError(Err::Overflow, QStringLiteral("Overflow: %1 as a percentage").arg(Value::formatDouble(value)));
    const int decimals = int(fractionKinds.size());
    const bool scientific = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.kind == Piece::Exponent; });
    int power = 0;
    if (scientific && x != 0) {
        // as many whole-number digits as placeholders (none: the first digit after the point)
        power = int(std::floor(std::log10(x))) - (whole.count > 0 ? whole.count - 1 : -1);
        const double top = std::pow(10.0, whole.count);
        QString w, f;
        digitsOf(dividedByPowerOf10(x, power), decimals, w, f);
        if (w.toDouble() >= top)
            ++power;
        x = dividedByPowerOf10(x, power);
    }
    QString digits, fraction;
    digitsOf(x, decimals, digits, fraction);
    auto anyNonZero = [](const QString& s) {
        return std::any_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    };
    nonZero = anyNonZero(digits) || anyNonZero(fraction);
    if (digits == QLatin1String("0"))
        digits.clear();
    while (digits.size() < whole.minimum)
        digits.prepend(QLatin1Char('0'));
    // "#" places at the end of the fraction show no zero
    qsizetype shown = decimals;
    while (shown > 0 && fractionKinds[shown - 1] == QLatin1Char('#') && fraction[shown - 1] == QLatin1Char('0'))
        --shown;
    QString exponentDigits = QString::number(std::abs(power));
    while (exponentDigits.size() < exponent.minimum)
        exponentDigits.prepend(QLatin1Char('0'));

    QString out;
    auto wholeDigit = [&](qsizetype k) {
        out += digits[k];
        const qsizetype after = digits.size() - 1 - k;
        if (group && after > 0 && after % 3 == 0)
            out += QLatin1Char(',');
    };
    int wholeIndex = 0, fractionIndex = 0;
    part = 0;
    for (const Piece& p : pieces) {
        switch (p.kind) {
        case Piece::Literal: out += p.text; break;
        case Piece::Percent: out += QLatin1Char('%'); break;
        case Piece::Comma: break;
        case Piece::Point:
            if (whole.count == 0) // no whole-number places: the digits stand before the point
                for (qsizetype k = 0; k < digits.size(); ++k)
                    wholeDigit(k);
            out += QLatin1Char('.');
            part = 1;
            break;
        case Piece::Exponent:
            out += p.text[0];
            if (power < 0 || p.text[1] == QLatin1Char('+'))
                out += power < 0 ? QLatin1Char('-') : QLatin1Char('+');
            out += exponentDigits;
            part = 2;
            break;
        case Piece::Digit:
            if (part == 0) {
                // the first place takes the digits the places to its right leave over
                const qsizetype k = digits.size() - whole.count + wholeIndex;
                for (qsizetype d = wholeIndex == 0 ? 0 : k; d <= k; ++d)
                    if (d >= 0)
                        wholeDigit(d);
                ++wholeIndex;
            } else if (part == 1) {
                if (fractionIndex < shown)
                    out += fraction[fractionIndex];
                ++fractionIndex;
            }
            break;
        }
    }
    return out;
}

} // namespace

QString formatNumber(double value, const QString& pattern) {
    if (pattern.size() > kMaxPattern)
        throw ScriptError(Err::InvalidCall,
                          QStringLiteral("Invalid procedure call or argument: a Format pattern of %1 characters; "
                                         "a pattern has at most %2")
                              .arg(pattern.size())
                              .arg(kMaxPattern));
    const QString name = pattern.trimmed().toLower();
    // a value that is no number (from an outside object) as Print shows it
    if (pattern.isEmpty() || name == QLatin1String("general number") || !std::isfinite(value))
        return Value::formatDouble(value);
    for (const NamedChoice& c : kNamedChoices)
        if (name == QLatin1String(c.name))
            return QString::fromLatin1(value != 0 ? c.nonZero : c.zero);
    QString chosen = pattern;
    for (const NamedFormat& f : kNamedFormats)
        if (name == QLatin1String(f.name))
            chosen = QString::fromLatin1(f.pattern);

    // Sections: positive (and all numbers when alone); negative; zero. An empty one uses the first.
    const QStringList sections = sectionsOf(chosen);
    auto given = [&](int i) { return i < sections.size() && !sections[i].isEmpty(); };
    bool nonZero = false;
    if (value < 0 && given(1))
        return formatSection(value, sections[1], nonZero);
    if (value == 0 && given(2))
        return formatSection(value, sections[2], nonZero);
    const QString out = formatSection(value, sections[0], nonZero);
    return value < 0 && nonZero ? QLatin1Char('-') + out : out;
}

} // namespace script
