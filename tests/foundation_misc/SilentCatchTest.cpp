// No error vanishes without a word: a handler that catches everything (catch (...))
// does something with what it caught (traces it, rethrows, returns a reason), and a
// handler of a named error type that does nothing says in a comment why it may be
// silent. The rule is checked on small pieces of code and then on the project's tree.

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <gtest/gtest.h>

namespace {

/// The body of the handler whose "{" is at open: the text up to its matching "}".
QString handlerBody(const QString& text, qsizetype open) {
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('/') && i + 1 < text.size() && text[i + 1] == QLatin1Char('/')) {
            i = text.indexOf(QLatin1Char('\n'), i);
            if (i < 0) break;
        } else if (c == QLatin1Char('"')) {
            for (++i; i < text.size() && text[i] != QLatin1Char('"'); ++i)
                if (text[i] == QLatin1Char('\\')) ++i;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}') && --depth == 0) {
            return text.mid(open + 1, i - open - 1);
        }
    }
    return text.mid(open + 1);
}

/// The lines (1-based) of the silent handlers in text.
QList<int> silentHandlers(const QString& text) {
    static const QRegularExpression handler(QStringLiteral(R"(\bcatch\s*\(([^)]*)\)\s*\{)"));
    static const QRegularExpression comment(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QList<int> lines;
    for (auto it = handler.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString body = handlerBody(text, m.capturedEnd() - 1);
        QString code = body;
        code.remove(comment);
        if (!code.trimmed().isEmpty()) continue;
        const bool catchesAll = m.captured(1).trimmed() == QLatin1String("...");
        const bool explained = body.contains(comment);
        if (catchesAll || !explained) lines << static_cast<int>(text.left(m.capturedStart()).count(QLatin1Char('\n')) + 1);
    }
    return lines;
}

TEST(SilentCatch, AHandlerThatDoesNothingIsFoundUnlessItSaysWhy) {
    const struct {
        const char* code;
        bool silent;
    } cases[] = {
        {"try { f(); } catch (...) {}", true},
        {"try { f(); } catch (...) {\n    // nothing to do\n}", true},
        {"try { f(); } catch (const std::exception&) {\n}", true},
        {"try { f(); } catch (const std::exception&) { /* the caller retries */ }", false},
        {"try { f(); } catch (const std::exception&) {\n    // a refused write leaves the node as it was\n}",
         false},
        {"try { f(); } catch (...) {\n    trace(QStringLiteral(\"x err=\") + d());\n}", false},
        {"try { f(); } catch (...) { throw; }", false},
        {"try { f(); } catch (const E& e) { if (e.n()) { g(\"}\"); } }", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!silentHandlers(QString::fromLatin1(c.code)).isEmpty(), c.silent) << c.code;
    EXPECT_EQ(silentHandlers(QStringLiteral("int a;\nvoid f() {\n  try { g(); }\n  catch (...) {}\n}")),
              QList<int>{4});
}

TEST(SilentCatch, TheProjectsSourcesHaveNone) {
    QStringList found;
    QDirIterator files(QStringLiteral(HALVANE_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++scanned;
        for (int line : silentHandlers(QString::fromUtf8(f.readAll())))
            found << path.mid(path.indexOf(QLatin1String("/src/")) + 1) + QLatin1Char(':') + QString::number(line);
    }
    EXPECT_GT(scanned, 0);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
