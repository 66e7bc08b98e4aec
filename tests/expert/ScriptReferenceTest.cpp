// The user manual's reference of the objects a script can use names exactly the
// members the script objects lend to a script: none missing, none that does not exist.

#include "halvane/expert/ScriptObjects.h"

#include <QtCore/QFile>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaProperty>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace halvane;

namespace {

/// The properties and public methods a class adds to QObject, in lower case (names are
/// not case-sensitive in a script).
QSet<QString> membersOf(const QMetaObject& mo) {
    QSet<QString> names;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        names << QString::fromLatin1(mo.property(i).name()).toLower();
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.access() == QMetaMethod::Public &&
            (m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot))
            names << QString::fromLatin1(m.name()).toLower();
    }
    return names;
}

/// The member names of one row of the manual's table (the code spans of its second cell,
/// each by its first word; an example such as "vyq0.PositionParam.Value" is left out).
QSet<QString> namedInRow(const QString& html, const QString& rowId) {
    const QRegularExpression row(QStringLiteral("<tr id=\"%1\"><td>.*?</td><td>(.*?)</td></tr>").arg(rowId),
                                 QRegularExpression::DotMatchesEverythingOption);
    const auto m = row.match(html);
    EXPECT_TRUE(m.hasMatch()) << rowId.toStdString();
    QSet<QString> names;
    static const QRegularExpression code(QStringLiteral("<code>([A-Za-z]\\w*)[^<.]*</code>"));
    for (auto it = code.globalMatch(m.captured(1)); it.hasNext();)
        names << it.next().captured(1).toLower();
    return names;
}

TEST(ScriptReference, TheManualNamesEveryMemberOfEachScriptObjectAndNoOther) {
    QFile f(QStringLiteral(HALVANE_MANUAL_SOURCE));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    const struct {
        const char* row;
        const QMetaObject& object;
    } rows[] = {{"script-node", ScriptNode::staticMetaObject},
                {"script-motion", ScriptMotion::staticMetaObject},
                {"script-value", ScriptValue::staticMetaObject},
                {"script-number", ScriptNumber::staticMetaObject},
                {"script-net", ScriptNet::staticMetaObject}};
    for (const auto& r : rows) {
        const QSet<QString> named = namedInRow(html, QString::fromLatin1(r.row));
        const QSet<QString> real = membersOf(r.object);
        EXPECT_EQ(QStringList((real - named).values()), QStringList())
            << r.row << ": members the manual leaves out";
        EXPECT_EQ(QStringList((named - real).values()), QStringList())
            << r.row << ": names that are no member";
    }
}

} // namespace
