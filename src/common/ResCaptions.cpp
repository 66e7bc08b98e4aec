/*
 * Replaces coded captions in a window's title and controls by texts from the string table, driven
 * by rows of type names. LocalizeForm first gathers the controls and then passes each to
 * localizeControl, which hands the first row naming its type to resolveNamed or resolveTabs. Every
 * text ends up in ResolveResCaption, which asks StringTable::instance(), so a table set with
 * setInstance has to be in place before a window is localised. The title, each property and each
 * tab run in a netlib::skipFailure of their own, so that one failing text does not cost the
 * others.
 */
#include "common/ResCaptions.h"

#include "common/ControlTypes.h"
#include "common/StringTable.h"
#include "netlib/api/SkipFailure.h"

#include <QtCore/QMetaProperty>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>
#include <functional>

namespace common::ResCaptions {

namespace {

// Takes ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The size test comes first and keeps text[digits + 1] in range. ":18003:&OK" fails for 4 digits,
// because position 5 holds "3" and not a colon, and passes for 5, with the colon at position 6.
bool codeOfLength(const QString& text, int digits) {
    if (text.size() < digits + 2 || text[0] != QLatin1Char(':') || text[digits + 1] != QLatin1Char(':'))
        return false;
    for (int i = 1; i <= digits; ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

// The order is a preference: resolveProperty stops at the first name the object has, so a
// control's own "Caption" property wins over "text".
QStringList aliases(const char* name) {
    const QString n = QString::fromLatin1(name);
    if (n == QLatin1String("Caption"))
        return {n, QStringLiteral("text"), QStringLiteral("title"), QStringLiteral("windowTitle")};
    if (n == QLatin1String("ToolTipText")) return {n, QStringLiteral("toolTip")};
    if (n == QLatin1String("Text")) return {n, QStringLiteral("text")};
    return {n};
}

// Resolves one named text property of o (see the header for the names).
void resolveProperty(QObject* o, const char* name) {
    for (const QString& candidate : aliases(name)) {
        const QByteArray prop = candidate.toLatin1();
        const bool declared = o->metaObject()->indexOfProperty(prop.constData()) >= 0;
        // indexOfProperty knows only properties declared in the class; those added at run time
        // with setProperty are found through dynamicPropertyNames.
        if (!declared && !o->dynamicPropertyNames().contains(prop)) continue;
        const QVariant value = o->property(prop.constData());
        // Lists are tested before the string conversion, because a QStringList variant also
        // reports that it can convert to QString and would then be handled as a single text.
        if (value.typeId() == QMetaType::QStringList) {
            QStringList list = value.toStringList();
            QStringList resolved;
            for (const QString& s : list)
                resolved << ResolveResCaption(s);
            if (resolved != list) o->setProperty(prop.constData(), resolved);
        } else if (value.canConvert<QString>()) {
            const QString text = value.toString();
            const QString resolved = ResolveResCaption(text);
            if (resolved != text) o->setProperty(prop.constData(), resolved);
        }
        // Ends at the first name the object has, even when its text carried no code. A QAction
        // asked for "Caption" without such a property is handled through "text", and "title" is
        // not looked at.
        return;
    }
}

// Splits at every single blank, so two blanks in a row leave an empty line between the words,
// while leading blanks vanish because joined is still empty. A second run changes nothing, as no
// blanks are left.
QString wordsOnLines(const QString& text) {
    QString joined;
    for (const QString& piece : text.split(QLatin1Char(' '))) {
        if (joined.isEmpty())
            joined = piece;
        else
            joined += QLatin1Char('\n') + piece;
    }
    return joined;
}

// The code is resolved before the words are split, so it is the table's text that gets the line
// breaks. With wordsPerLine a tab text without a code is rewritten too if it contains a blank.
// Objects that are neither a tab widget nor a tab bar are left alone.
void resolveTabs(QObject* o, bool wordsPerLine) {
    const auto fix = [&](const QString& text) {
        const QString resolved = ResolveResCaption(text);
        return wordsPerLine ? wordsOnLines(resolved) : resolved;
    };
    if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
        for (int i = 0; i < tabs->count(); ++i)
            netlib::skipFailure([&] {
                const QString text = fix(tabs->tabText(i));
                if (text != tabs->tabText(i)) tabs->setTabText(i, text);
            });
    } else if (auto* bar = qobject_cast<QTabBar*>(o)) {
        for (int i = 0; i < bar->count(); ++i)
            netlib::skipFailure([&] {
                const QString text = fix(bar->tabText(i));
                if (text != bar->tabText(i)) bar->setTabText(i, text);
            });
    }
}

void resolveNamed(QObject* o, const QStringList& names) {
    for (const QString& name : names) {
        // Held in a variable so that the pointer from constData() stays valid during the call.
        const QByteArray latin = name.toLatin1();
        netlib::skipFailure([&] { resolveProperty(o, latin.constData()); });
    }
}

void localizeControl(QObject* o, const LocalizeTable& table) {
    const QString type = ControlTypes::TypeName(o);
    for (const LocalizeRow& row : table) {
        if (!row.types.contains(type)) continue;
        switch (row.parts) {
        case LocalizeRow::Properties:
            resolveNamed(o, row.properties);
            break;
        case LocalizeRow::ItemsOnly:
            // These actions are also in LocalizeForm's list and are looked up there under their
            // own type name. A text already replaced changes again only if the new text itself
            // begins with a code.
            if (auto* w = qobject_cast<QWidget*>(o))
                for (QAction* a : w->actions())
                    resolveNamed(a, row.properties);
            break;
        case LocalizeRow::PropertiesThenItems:
            resolveNamed(o, row.properties);
            if (auto* w = qobject_cast<QWidget*>(o))
                for (QAction* a : w->actions())
                    resolveNamed(a, row.properties);
            break;
        case LocalizeRow::TabTexts:
            resolveTabs(o, false);
            break;
        case LocalizeRow::TabTextsOnLines:
            resolveTabs(o, true);
            break;
        }
        return; // the first row that names the type
    }
}

} // namespace

const LocalizeTable& FoundationTable() {
    using R = LocalizeRow;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Rows without a third member use Properties, and the tab rows leave the property list
    // empty because resolveTabs does not read it.
    static const LocalizeTable table{
        {{QStringLiteral("Menu")}, {QStringLiteral("Caption")}},
        {{QStringLiteral("Label"), QStringLiteral("Frame"), QStringLiteral("CommandButton"),
          QStringLiteral("SSFrame"), QStringLiteral("CheckBox"), QStringLiteral("OptionButton"),
          QStringLiteral("RadioEditor"), QStringLiteral("LEDcontrol"), QStringLiteral("SSPanel"),
          QStringLiteral("Form"), QStringLiteral("ParamRadioEditor"), QStringLiteral("OutputIO"),
          QStringLiteral("DisplayBoxCtl"), QStringLiteral("ARProgressBar")},
         {QStringLiteral("Caption"), QStringLiteral("ToolTipText")}},
        {{QStringLiteral("ParamEditor")}, {QStringLiteral("UserDescription"), QStringLiteral("UserUnit")}},
        {{QStringLiteral("ParamRadioGrpEditor")},
         {QStringLiteral("Caption"), QStringLiteral("BitCaptions"), QStringLiteral("ToolTipText")}},
        {{QStringLiteral("Toolbar")}, {QStringLiteral("Caption"), QStringLiteral("ToolTipText")}, R::ItemsOnly},
        {{QStringLiteral("SmartUI")},
         {QStringLiteral("Caption"), QStringLiteral("ToolTipText")},
         R::PropertiesThenItems},
        {{QStringLiteral("nTextBox")}, {QStringLiteral("text"), QStringLiteral("ToolTipText")}},
        {{QStringLiteral("SSTab")}, {}, R::TabTexts},
        {{QStringLiteral("SftTabs")}, {}, R::TabTextsOnLines},
        {{QStringLiteral("NTGraph")}, {QStringLiteral("ToolTipText")}},
        {{QStringLiteral("CommonDialog")}, {QStringLiteral("Filter"), QStringLiteral("DialogTitle")}},
    };
    return table;
}

// At most one length can match, since position 5 would have to be both a colon and a digit.
// ":0042:Stop" gives id 42; five digits cannot overflow an int.
QString ResolveResCaption(QString text) {
    int digits = 0;
    if (codeOfLength(text, 4))
        digits = 4;
    else if (codeOfLength(text, 5))
        digits = 5;
    else
        return text;
    const int id = QStringView(text).mid(1, digits).toInt();
    // Tests whether the id exists, not whether its text is empty: an id stored with an empty text
    // blanks the caption.
    if (const std::optional<QString> resolved = StringTable::instance().find(id)) return *resolved;
    return text;
}

void LocalizeForm(QWidget* window) {
    LocalizeForm(window, FoundationTable());
}

// Of the window itself only the title is resolved; its own type is not looked up in the table.
// Gathering the controls first keeps the loops over children() and actions() apart from the
// setters, which may change those lists.
void LocalizeForm(QWidget* window, const LocalizeTable& table) {
    if (!window) return;
    netlib::skipFailure([&] {
        const QString title = ResolveResCaption(window->windowTitle());
        if (title != window->windowTitle()) window->setWindowTitle(title);
    });
    // Every control of the window: its descendants and the actions added to them. Other
    // windows parented to this one (dialogs, tool windows) localise themselves; menus,
    // though windows of their own, belong to it.
    QList<QObject*> controls;
    // One action can be added to several widgets and also be a child of the window; the set keeps
    // it from being listed twice, and the list keeps the order of discovery.
    QSet<QObject*> seen;
    const auto add = [&](QObject* o) {
        if (o && !seen.contains(o)) {
            seen.insert(o);
            controls << o;
        }
    };
    std::function<void(QObject*)> walk = [&](QObject* parent) {
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Skipping here also leaves out everything below that window, as the recursion is not
            // reached.
            if (w && w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
            add(o);
            if (w)
                for (QAction* a : w->actions())
                    add(a);
            walk(o);
        }
    };
    // walk adds only the actions of widgets below its parent, so the window's own are added here.
    for (QAction* a : window->actions())
        add(a);
    walk(window);
    for (QObject* o : controls)
        netlib::skipFailure([&] { localizeControl(o, table); });
}

// This list is separate from FoundationTable: ComboBox and FieldEditor appear only here, so a new
// control type may need an entry in both. Null, or a type name lookup that throws, counts as not
// an input.
bool IsInputControl(const QObject* control) {
    static const QSet<QString> inputs{QStringLiteral("nTextBox"),
                                      QStringLiteral("CommandButton"),
                                      QStringLiteral("OptionButton"),
                                      QStringLiteral("CheckBox"),
                                      QStringLiteral("SSCheck"),
                                      QStringLiteral("SSOption"),
                                      QStringLiteral("SSCommand"),
                                      QStringLiteral("TextBox"),
                                      QStringLiteral("ComboBox"),
                                      QStringLiteral("ParamEditor"),
                                      QStringLiteral("RadioEditor"),
                                      QStringLiteral("ParamRadioEditor"),
                                      QStringLiteral("ParamRadioGrpEditor"),
                                      QStringLiteral("OutputIO"),
                                      QStringLiteral("FieldRadioGrpEditor"),
                                      QStringLiteral("FieldEditor"),
                                      QStringLiteral("DalFieldEditor")};
    if (!control) return false;
    try {
        return inputs.contains(ControlTypes::TypeName(control));
    } catch (...) {
        return false;
    }
}

} // namespace common::ResCaptions
