/*
 * Applies a table of faces to Qt's process-wide font settings. use() walks the table, has found()
 * look each family up and load its files if need be, then rewrites the substitutions and sets the
 * application's font. What could not be found is kept as one text in a static string, which
 * missing() reads back. The font database needs a QGuiApplication, so one must exist before use()
 * is called.
 */
#include "platform/gui/WindowFonts.h"

#include "platform/DebugOutput.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

namespace platform::WindowFonts {

namespace {
QString& lastMissing() {
    static QString text;
    return text;
}

QStringList inFolder(const QString& folder, const QStringList& names) {
    QStringList files;
    for (const QString& name : names) files << folder + QLatin1Char('/') + name;
    return files;
}

// Reads the family list afresh, so the second call in found() sees what the files just loaded have
// added.
bool listed(const QString& family) { return QFontDatabase::families().contains(family, Qt::CaseInsensitive); }

// True when family is in the font database, after loading its files if it was not.
bool found(const Face& face) {
    if (listed(face.family)) return true;
    // Files that don't exist are skipped and a failed load is not noticed here: only the family's
    // name turning up in the database counts, so a regular file alone is enough.
    for (const QString& file : face.files)
        if (QFileInfo::exists(file)) QFontDatabase::addApplicationFont(file);
    return listed(face.family);
}
} // namespace

const QList<Face>& faces() {
    static const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation2");
    static const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    static const QList<Face> list{
        {QStringLiteral("Liberation Sans"), QStringLiteral("fonts-liberation2"),
         inFolder(liberation, {QStringLiteral("LiberationSans-Regular.ttf"), QStringLiteral("LiberationSans-Bold.ttf"),
                               QStringLiteral("LiberationSans-Italic.ttf"),
                               QStringLiteral("LiberationSans-BoldItalic.ttf")}),
         {QStringLiteral("Arial"), QStringLiteral("Helvetica"), QStringLiteral("MS Sans Serif")}},
        {QStringLiteral("Liberation Mono"), QStringLiteral("fonts-liberation2"),
         inFolder(liberation, {QStringLiteral("LiberationMono-Regular.ttf"), QStringLiteral("LiberationMono-Bold.ttf"),
                               QStringLiteral("LiberationMono-Italic.ttf"),
                               QStringLiteral("LiberationMono-BoldItalic.ttf")}),
         {QStringLiteral("Courier New")}},
        {QStringLiteral("DejaVu Sans"), QStringLiteral("fonts-dejavu-core"),
         inFolder(dejavu, {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")}),
         {},
         9},
    };
    return list;
}

QString use(const QList<Face>& list) {
    QStringList absent;
    for (const Face& face : list) {
        // Cleared first because insertSubstitution() adds behind the entries already there, so an
        // earlier mapping would keep precedence. A face that is not found leaves its asked
        // families with no substitution.
        for (const QString& family : face.asked) QFont::removeSubstitutions(family);
        if (found(face)) {
            for (const QString& family : face.asked) QFont::insertSubstitution(family, face.family);
        } else {
            absent << face.family + QStringLiteral(" (Debian package ") + face.package + QLatin1Char(')');
        }
        // Done for an absent face too: Qt then matches the nearest font at that size. With several
        // such faces the last one wins.
        if (face.applicationPoints > 0) {
            QFont font(face.family);
            font.setPointSizeF(face.applicationPoints);
            QGuiApplication::setFont(font);
        }
    }
    // Replaced on every call, so a run that finds every face clears the text of an earlier one.
    lastMissing() = absent.isEmpty()
                        ? QString()
                        : QStringLiteral("The windows' font is not installed: ") + absent.join(QStringLiteral(", ")) +
                              QStringLiteral("; the windows use the nearest font and may cut their texts.");
    if (!lastMissing().isEmpty()) DebugOutput::write(lastMissing());
    return lastMissing();
}

QString missing() { return lastMissing(); }

} // namespace platform::WindowFonts
