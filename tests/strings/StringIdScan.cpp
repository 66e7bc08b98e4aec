/*
 * Finds string ids by matching regular expressions against a copy of each source in which comments
 * and literal contents are blanked, so that a call named in a comment or string does not count.
 * The copy keeps all offsets, which makes a match position usable for line numbers. Passes over
 * all files first learn which functions hand an id parameter on, starting from LoadResString,
 * until a pass adds none; one more pass then records the uses and the arguments it cannot resolve.
 * Caption codes come from the literals set aside while blanking. Matching goes by name and text,
 * without types or scopes.
 */
#include "StringIdScan.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <optional>

namespace {

struct Literal {
    // Offset of the opening quote; for a raw literal this is the quote too, not the R before it.
    qsizetype pos = 0;
    QString text; // the characters between the quotes, escapes as written
};

// A source with its comments and the insides of its string and character literals
// blanked (line breaks kept, so offsets and lines stay), and its string literals.
struct Lexed {
    QString code;
    std::vector<Literal> literals;
    std::vector<qsizetype> lineStarts;

    int lineOf(qsizetype pos) const {
        return static_cast<int>(std::upper_bound(lineStarts.begin(), lineStarts.end(), pos) - lineStarts.begin());
    }
};

Lexed lex(const QString& s) {
    Lexed out;
    out.code = s;
    out.lineStarts.push_back(0);
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == QLatin1Char('\n')) out.lineStarts.push_back(i + 1);
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < s.size(); ++k)
            if (s[k] != QLatin1Char('\n')) out.code[k] = QLatin1Char(' ');
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        const QChar next = i + 1 < s.size() ? s[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            qsizetype end = s.indexOf(QLatin1Char('\n'), i);
            if (end < 0) end = s.size();
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? s.size() : end + 2;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"') &&
                   (i == 0 || !(s[i - 1].isLetterOrNumber() || s[i - 1] == QLatin1Char('_')))) {
            // Raw string literal R"delim( ... )delim".
            const qsizetype open = s.indexOf(QLatin1Char('('), i + 2);
            if (open < 0) break;
            // The delimiter is part of the end mark: R"src( is closed by )src" and not by a plain
            // )" inside the text.
            const QString close = QLatin1Char(')') + s.mid(i + 2, open - i - 2) + QLatin1Char('"');
            qsizetype end = s.indexOf(close, open + 1);
            if (end < 0) end = s.size();
            out.literals.push_back({i + 1, s.mid(open + 1, end - open - 1)});
            blank(i + 2, end);
            i = end + close.size();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype k = i + 1;
            // A line break stops an unclosed quote, and the extra step after a backslash keeps an
            // escaped quote from ending the literal.
            while (k < s.size() && s[k] != c && s[k] != QLatin1Char('\n')) {
                if (s[k] == QLatin1Char('\\')) ++k;
                ++k;
            }
            // Character literals are blanked as well but not kept, since captions are looked for
            // in strings alone.
            if (c == QLatin1Char('"')) out.literals.push_back({i, s.mid(i + 1, k - i - 1)});
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The text between the parenthesis at open and its partner, or nullopt when unbalanced.
std::optional<QString> parenthesised(const QString& code, qsizetype open, qsizetype* closeAt = nullptr) {
    // Expects open to be at a parenthesis, which brings the depth to 1; the partner is where it
    // returns to 0. In "f(a(b)c)" from offset 1 the result is "a(b)c". closeAt is written on
    // success only.
    int depth = 0;
    for (qsizetype k = open; k < code.size(); ++k) {
        if (code[k] == QLatin1Char('(')) ++depth;
        if (code[k] == QLatin1Char(')') && --depth == 0) {
            if (closeAt) *closeAt = k;
            return code.mid(open + 1, k - open - 1);
        }
    }
    return std::nullopt;
}

// Splits at the commas (or other separator) outside brackets.
QStringList splitTopLevel(const QString& text, QChar separator) {
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) ++depth;
        if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) --depth;
        if (c == separator && depth == 0) {
            parts << text.mid(start, k - start);
            start = k + 1;
        }
    }
    // The rest is added even when empty, so the result has at least one part: an empty argument
    // list gives one empty argument, not none. Parts keep their surrounding spaces.
    parts << text.mid(start);
    return parts;
}

QString simplified(const QString& s) {
    return s.simplified();
}

// Anchored at both ends, so a member access such as look.titleId or a sum is not taken for a plain
// name.
const QRegularExpression& identifierRe() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_]\\w*$"));
    return re;
}

// "int id", "const std::int32_t code": a parameter declaration, giving its name.
std::optional<QString> integerParameterName(const QString& declaration) {
    static const QRegularExpression re(QStringLiteral(
        "^(?:const\\s+)?(?:int|long|short|unsigned|qint32|std::int32_t|std::int64_t|std::int16_t)\\s+(\\w+)(?:\\s*=.*)?$"));
    const auto m = re.match(simplified(declaration));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

// "QString x", "const int id": a declaration rather than an expression.
bool looksLikeDeclaration(const QString& argument) {
    // Needs a space, & or * between type and name: "int id" is a declaration, while a lone kText
    // is an argument.
    static const QRegularExpression re(QStringLiteral("^(?:const\\s+)?[\\w:<>]+[\\s&*]+\\w+(?:\\s*=.*)?$"));
    return re.match(simplified(argument)).hasMatch();
}

struct FileScope {
    // Points into the vector given to the Scanner, which therefore has to outlive it.
    const SourceFile* source = nullptr;
    Lexed lexed;
    // A name defined more than once in the file, say in two classes, keeps each value, and a use
    // of it counts for all of them.
    QHash<QString, QList<int>> constants; // named integer constants defined here
};

class Scanner {
public:
    explicit Scanner(const std::vector<SourceFile>& files) {
        // Takes a plain decimal value after = or in braces, as in "constexpr int kText = 4102;" or
        // "const int kText{4102};". A hexadecimal, negative or computed value does not match.
        static const QRegularExpression constantRe(QStringLiteral(
            "\\b(?:constexpr|const)\\s+(?:static\\s+)?[\\w:]+\\s+(\\w+)\\s*(?:=\\s*|\\{\\s*)(\\d+)\\s*\\}?\\s*;"));
        for (const SourceFile& f : files) {
            FileScope scope;
            scope.source = &f;
            scope.lexed = lex(f.text);
            auto it = constantRe.globalMatch(scope.lexed.code);
            while (it.hasNext()) {
                const auto m = it.next();
                const int value = m.captured(2).toInt();
                scope.constants[m.captured(1)] << value;
                // A set, so the same value defined in several files still counts as one and stays
                // unambiguous.
                m_globalConstants[m.captured(1)].insert(value);
            }
            m_files.push_back(std::move(scope));
        }
    }

    StringIdScanResult run() {
        // Which functions take an id, and at which argument: grows as wrappers are found.
        m_idFunctions = {{QStringLiteral("LoadResString"), 0}};
        // Repeats because a wrapper can be called by another wrapper: once tableText is known to
        // pass its id to LoadResString, a function calling tableText can be recognised too. Each
        // further pass needs a new name, so the loop ends.
        for (bool grew = true; grew;) {
            const qsizetype before = m_idFunctions.size();
            for (const FileScope& f : m_files)
                scanCalls(f, nullptr);
            grew = m_idFunctions.size() != before;
        }
        StringIdScanResult result;
        // Uses are recorded only now that the set of functions is complete; earlier, a call could
        // be missed because its wrapper is defined in a later file.
        for (const FileScope& f : m_files) {
            scanCalls(f, &result);
            scanCaptions(f, result);
        }
        return result;
    }

private:
    std::vector<FileScope> m_files;
    QHash<QString, QSet<int>> m_globalConstants;
    QHash<QString, int> m_idFunctions; // name -> index of the id argument

    // The values of an id expression; nullopt when it cannot be told. A bare
    // identifier that is an integer parameter of the function around pos sets
    // *parameter to its name instead.
    std::optional<QList<int>> valuesOf(const FileScope& f, const QString& expression, int depth,
                                       QString* parameter = nullptr) const {
        QString e = simplified(expression);
        // Strips an outer pair only if the first parenthesis closes at the very end. For "(a) +
        // (b)" the inner text has 1 character, not the 7 needed, so it stays whole.
        while (e.startsWith(QLatin1Char('(')) && e.endsWith(QLatin1Char(')')) &&
               parenthesised(e, 0).value_or(QString()).size() == e.size() - 2)
            e = simplified(e.mid(1, e.size() - 2));
        bool isNumber = false;
        const int literal = e.toInt(&isNumber);
        if (isNumber) return QList<int>{literal};

        // c ? a : b
        const QStringList question = splitTopLevel(e, QLatin1Char('?'));
        if (question.size() == 2) {
            const QStringList branches = splitTopLevel(question[1], QLatin1Char(':'));
            if (branches.size() == 2) {
                // The condition is not evaluated: both branches count, and both must be known. The
                // parameter pointer is not passed on, so a conditional never makes a function a
                // wrapper.
                const auto a = valuesOf(f, branches[0], depth);
                const auto b = valuesOf(f, branches[1], depth);
                if (a && b) return *a + *b;
            }
            return std::nullopt;
        }
        if (!identifierRe().match(e).hasMatch()) return std::nullopt;

        // The file's own constants come before those of other files, which help only if the name
        // has a single value everywhere.
        if (f.constants.contains(e)) return f.constants.value(e);
        if (m_globalConstants.value(e).size() == 1) return QList<int>{*m_globalConstants.value(e).begin()};

        // A variable of this file: every value assigned to it ("x = ...;", "int x = ...;").
        if (depth > 0) {
            // The lookbehind rejects "obj.x =", "p->x =" and longer names ending in x; the
            // lookahead rejects "x == 3". The name needs no escaping, having passed identifierRe.
            const QRegularExpression assignRe(QStringLiteral("(?<![\\w.>])%1\\s*=(?!=)\\s*([^;]+);").arg(e));
            QList<int> values;
            bool any = false;
            auto it = assignRe.globalMatch(f.lexed.code);
            while (it.hasNext()) {
                any = true;
                // Each step from one variable to another uses up one level, which also ends a
                // circle such as x = y, y = x.
                const auto v = valuesOf(f, it.next().captured(1), depth - 1);
                // One unknown value makes the whole variable unresolved, so that no partial list
                // passes for complete.
                if (!v) return std::nullopt;
                values += *v;
            }
            // A variable that is assigned nothing but 0 gives an empty list, which is resolved
            // with no uses, unlike a name with no assignment at all.
            if (any) {
                values.removeAll(0); // 0 names no text
                return values;
            }
        }
        if (parameter) *parameter = e;
        return std::nullopt;
    }

    // The function whose definition begins last before pos, and the index of its
    // integer parameter name; nullopt when there is none such.
    std::optional<std::pair<QString, int>> enclosingParameter(const FileScope& f, qsizetype pos,
                                                              const QString& name) const {
        static const QRegularExpression headerRe(
            QStringLiteral("\\b(\\w+)\\s*\\(([^()]*)\\)\\s*(?:const\\s*)?(?:noexcept\\s*)?(?:->\\s*[\\w:<>]+\\s*)?\\{"));
        auto it = headerRe.globalMatch(f.lexed.code.left(pos));
        QRegularExpressionMatch last;
        static const QSet<QString> keywords{QStringLiteral("if"), QStringLiteral("for"), QStringLiteral("while"),
                                            QStringLiteral("switch"), QStringLiteral("catch")};
        while (it.hasNext()) {
            const auto m = it.next();
            // "if (id < 0) {" has the same shape as a function header; without this test it would
            // hide the wrapper around it.
            if (!keywords.contains(m.captured(1))) last = m;
        }
        if (!last.hasMatch()) return std::nullopt;
        const QStringList params = splitTopLevel(last.captured(2), QLatin1Char(','));
        // The position found becomes the id argument of the wrapper: in "const QString& title, int
        // textId" it is 1.
        for (int k = 0; k < params.size(); ++k)
            if (integerParameterName(params[k]) == name) return std::make_pair(last.captured(1), k);
        return std::nullopt;
    }

    // With a null result the pass only learns wrappers; otherwise it also records. Names learned
    // here join the pattern at the next call, as it is built once per file and pass.
    void scanCalls(const FileScope& f, StringIdScanResult* result) {
        QStringList names = m_idFunctions.keys();
        for (QString& n : names)
            n = QRegularExpression::escape(n);
        const QRegularExpression callRe(QStringLiteral("\\b(%1)\\s*\\(").arg(names.join(QLatin1Char('|'))));
        const QString& code = f.lexed.code;
        auto it = callRe.globalMatch(code);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString function = m.captured(1);
            qsizetype close = 0;
            const auto inner = parenthesised(code, m.capturedEnd() - 1, &close);
            if (!inner) continue;
            const QStringList args = splitTopLevel(*inner, QLatin1Char(','));
            const int index = m_idFunctions.value(function);
            // Too few arguments to include the id, so there is nothing to look up.
            if (index >= args.size()) continue;
            const QString argument = args[index];
            if (looksLikeDeclaration(argument)) continue; // the function's own declaration
            const int line = f.lexed.lineOf(m.capturedStart());
            QString parameter;
            const auto values = valuesOf(f, argument, 2, &parameter);
            if (values) {
                if (result)
                    for (int id : *values)
                        result->uses.push_back(
                            {f.source->name, line, id, function + QLatin1Char('(') + simplified(*inner) + QLatin1Char(')')});
                continue;
            }
            if (!parameter.isEmpty()) {
                if (const auto wrapper = enclosingParameter(f, m.capturedStart(), parameter)) {
                    // The first definition found settles the index for that name; overloads share
                    // it.
                    if (!m_idFunctions.contains(wrapper->first)) m_idFunctions.insert(wrapper->first, wrapper->second);
                    continue; // its callers' ids are checked where they call it
                }
            }
            if (result) result->unresolved.push_back({f.source->name, line, function, simplified(argument)});
        }
    }

    static void scanCaptions(const FileScope& f, StringIdScanResult& result) {
        // The closing colon makes the digit count exact: ":123456:" and ":1234 no" do not match.
        static const QRegularExpression codeRe(QStringLiteral("^:(\\d{4}|\\d{5}):"));
        for (const Literal& lit : f.lexed.literals) {
            const auto m = codeRe.match(lit.text);
            if (!m.hasMatch()) continue;
            result.uses.push_back({f.source->name, f.lexed.lineOf(lit.pos), m.captured(1).toInt(),
                                   QLatin1Char('"') + lit.text + QLatin1Char('"')});
        }
    }
};

} // namespace

StringIdScanResult scanStringIds(const std::vector<SourceFile>& files) {
    // The Scanner lives within this expression, while files is still valid, and the result holds
    // copies of the names.
    return Scanner(files).run();
}
