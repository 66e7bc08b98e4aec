/*
 * Colours script text for the QScintilla editor. The editor calls styleText with a byte range; it
 * widens the range to whole lines, fetches each line's bytes and passes them to styleLine, which
 * returns one style number per byte. Equal neighbours are then sent back as runs. The colour, font
 * and description functions tell the editor how each style number looks. styleLine needs no editor
 * and keeps no state between lines.
 */
#include "halvane/expert/GvbLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QtCore/QSet>
#include <QtGui/QColor>
#include <QtGui/QFont>

namespace halvane {

namespace {

// The words are in lower case because styleLine lowers a word before looking it up; an entry with
// a capital would never match.
const QSet<QByteArray>& gvbKeywords() {
    static const QSet<QByteArray> k = {
        "and", "as", "byref", "byval", "call", "case", "const", "dim", "do", "each", "else", "elseif", "empty",
        "end", "err", "error", "exit", "explicit", "false", "for", "function", "goto", "if", "in", "is", "let",
        "loop", "mod", "next", "not", "nothing", "on", "option", "optional", "or", "preserve", "print", "private",
        "public", "redim", "rem", "resume", "select", "set", "sleep", "step", "sub", "then", "to", "true", "until",
        "wend", "while", "xor"};
    return k;
}

// Bytes with the high bit set belong to multi-byte UTF-8 characters. Counting them as letters
// keeps a word with an accent in one piece.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }

} // namespace

GvbLexer::GvbLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString GvbLexer::description(int style) const {
    switch (style) {
    case Default: return QStringLiteral("Default");
    case Keyword: return QStringLiteral("Keyword");
    case String: return QStringLiteral("String");
    case Comment: return QStringLiteral("Comment");
    case Number: return QStringLiteral("Number");
    default: return QString();
    }
}

QColor GvbLexer::defaultColor(int style) const {
    switch (style) {
    case Keyword: return QColor(0, 0, 160);
    case String: return QColor(128, 0, 0);
    case Comment: return QColor(0, 128, 0);
    case Number: return QColor(128, 0, 128);
    default: return QColor(0, 0, 0);
    }
}

QFont GvbLexer::defaultFont(int style) const {
    QFont f(QStringLiteral("Courier New"), 10);
    // If the family is not installed, the hint asks for another fixed-width font.
    f.setStyleHint(QFont::Monospace);
    if (style == Keyword)
        f.setBold(true);
    return f;
}

QVector<int> GvbLexer::styleLine(const QByteArray& line) {
    QVector<int> s(line.size(), Default);
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        const char c = line[i];
        if (c == '\'') {
            for (; i < n; ++i)
                s[i] = Comment;
            break;
        }
        if (c == '"') {
            s[i++] = String;
            while (i < n) {
                const bool quote = line[i] == '"';
                s[i++] = String;
                if (quote) {
                    // A doubled quote is a quote character inside the string: in "a""b" all six
                    // bytes get the String style. A string left open is coloured to the end of the
                    // line.
                    if (i < n && line[i] == '"') {
                        s[i++] = String;
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        // A number starts with a digit or with &H. The loop below takes hex digits and points
        // after either start, so &H1F is one run of four bytes and 1.5 one of three.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '&' && i + 1 < n && (line[i + 1] == 'H' || line[i + 1] == 'h'))) {
            const int b = i;
            i += c == '&' ? 2 : 1;
            while (i < n && (std::isxdigit(static_cast<unsigned char>(line[i])) || line[i] == '.'))
                ++i;
            for (int k = b; k < i; ++k)
                s[k] = Number;
            continue;
        }
        if (identStart(c)) {
            const int b = i;
            while (i < n && identChar(line[i]))
                ++i;
            const QByteArray word = line.mid(b, i - b).toLower();
            // Must come before the keyword lookup, since rem is in that set too and would colour
            // just the word. The whole word is compared, so remark does not start a comment.
            if (word == "rem") {
                for (int k = b; k < n; ++k)
                    s[k] = Comment;
                break;
            }
            if (gvbKeywords().contains(word))
                for (int k = b; k < i; ++k)
                    s[k] = Keyword;
            continue;
        }
        ++i;
    }
    return s;
}

void GvbLexer::styleText(int start, int end) {
    QsciScintilla* ed = editor();
    if (!ed || end <= start)
        return;
    // from the start of the line holding start to the end of the line holding end
    const int firstLine = int(ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start)));
    const int lastLine = int(ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end)));
    for (int line = firstLine; line <= lastLine; ++line) {
        const int pos = int(ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
        // The length counts the line-end characters as well, so these are styled with the line and
        // no byte is left out between lines.
        const int len = int(ed->SendScintilla(QsciScintilla::SCI_LINELENGTH, static_cast<unsigned long>(line)));
        if (len <= 0)
            continue;
        // SCI_GETLINE writes no terminating zero; the extra byte is cut off again below.
        QByteArray bytes(len + 1, '\0');
        ed->SendScintilla(QsciScintilla::SCI_GETLINE, static_cast<unsigned long>(line), bytes.data());
        bytes.truncate(len);
        const QVector<int> styles = styleLine(bytes);
        startStyling(pos);
        int k = 0;
        while (k < styles.size()) {
            int run = 1;
            // Each setStyling call continues where the one before it ended, so the runs must cover
            // the line without gaps. For "if x" they are two Keyword bytes and two Default bytes.
            while (k + run < styles.size() && styles[k + run] == styles[k])
                ++run;
            setStyling(run, styles[k]);
            k += run;
        }
    }
}

} // namespace halvane
