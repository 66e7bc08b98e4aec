/*
 * Builds the main window's menus from a tab-separated design text and makes them reachable by
 * object name. The text is parsed and checked once; the constructor then walks its rows from top
 * to bottom, so a parent menu exists before its children. Elements of an item array are named like
 * mnuFileMRU(2), and further elements can be loaded and unloaded at run time beside those of the
 * design. A click is passed on through entryTriggered after its check mark has been put back, so a
 * mark moves only when other code sets it.
 */
#include "halvane/main/MainMenuBar.h"

#include "common/ResCaptions.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtGui/QAction>
#include <QtGui/QActionEvent>
#include <QtGui/QActionGroup>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace halvane {

namespace {

constexpr const char* kIndexProperty = "Index";
constexpr const char* kTagProperty = "Tag";
constexpr const char* kArrayProperty = "ArrayName";
// The name of the entry whose check mark went to this one when it was checked.
constexpr const char* kDisplacedProperty = "DisplacedEntry";

// Item arrays whose entries exclude each other: the units, the AC source type and
// the access level. Their elements share one action group.
bool isExclusiveArray(const QString& name) {
    return name == QLatin1String("mnuUnitsSel") || name == QLatin1String("setupACTypeSel") ||
           name == QLatin1String("netAccessLevelItem");
}

using E = MainMenuBar::Entry;

// In order: parent, name, index, caption, shortcut, keys, kind, visible, enabled, checkable, tag.
// A row with an empty tag still needs the tab before it, or it counts as ten columns and is
// refused.
constexpr int kColumns = 11;

// Accepts exactly "1" or "0"; for anything else it returns false and leaves out as it was.
bool parseFlag(const QString& field, bool& out) {
    if (field == QLatin1String("1"))
        out = true;
    else if (field == QLatin1String("0"))
        out = false;
    else
        return false;
    return true;
}

// The key of an entry in both lookup tables: "name(index)" for an array element, the bare name
// when the index is -1.
QString objectNameOf(const E& e) {
    return e.index >= 0 ? MainMenuBar::elementName(e.name, e.index) : e.name;
}

// The caption as shown: string-table codes resolved; key text that the design only
// shows goes to the shortcut column (after a tab) instead of trailing the words.
QString captionOf(const E& e) {
    QString text = common::ResCaptions::ResolveResCaption(e.caption);
    if (!e.keys.isEmpty()) {
        // The key text is cut off the end first so that it is not shown twice: caption "Stop F12"
        // with keys "F12" becomes "Stop", a tab, "F12".
        if (text.endsWith(e.keys)) text.chop(e.keys.size());
        text = text.trimmed() + QLatin1Char('\t') + e.keys;
    }
    return text;
}

} // namespace

// Turns the design text into entries in file order and throws std::runtime_error at the first bad
// row. build relies on what is checked here: each parent is a menu from an earlier row, object
// names are unique, and an entry without a parent is a menu.
QList<MainMenuBar::Entry> MainMenuBar::parseDesign(const QString& text) {
    QList<Entry> out;
    QSet<QString> menus;
    QSet<QString> names;
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool header = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // With CRLF line ends the carriage return would otherwise become part of the last column,
        // the tag.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // n counts from 0 over all lines, blank and # lines included, so n + 1 is the line an
        // editor shows.
        const auto fail = [n](const QString& why) {
            return std::runtime_error(
                QStringLiteral("menu design, line %1: %2").arg(n + 1).arg(why).toStdString());
        };
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != kColumns)
            throw fail(QStringLiteral("%1 columns, expected %2").arg(f.size()).arg(kColumns));
        // The first line that is neither empty nor a # comment is taken as the header; only its
        // number of columns is checked.
        if (header) {
            header = false;
            continue;
        }
        Entry e;
        e.parent = f[0];
        e.name = f[1];
        if (e.name.isEmpty()) throw fail(QStringLiteral("no name"));
        if (!e.parent.isEmpty() && !menus.contains(e.parent))
            throw fail(QStringLiteral("parent \"%1\" is not a menu above this line").arg(e.parent));
        bool ok = true;
        // An empty field means "not an array element" and is stored as -1, which is why a written
        // negative index is refused below.
        e.index = f[2].isEmpty() ? -1 : f[2].toInt(&ok);
        if (!ok || (!f[2].isEmpty() && e.index < 0)) throw fail(QStringLiteral("bad index \"%1\"").arg(f[2]));
        e.caption = f[3];
        e.shortcut = f[4];
        e.keys = f[5];
        // The shortcut must survive a round trip through QKeySequence unchanged, which catches
        // unreadable text and also demands Qt's own spelling: "Ctrl+S" passes, "ctrl+s" comes back
        // as "Ctrl+S" and is refused.
        if (!e.shortcut.isEmpty() && QKeySequence::fromString(e.shortcut, QKeySequence::PortableText)
                                             .toString(QKeySequence::PortableText) != e.shortcut)
            throw fail(QStringLiteral("bad shortcut \"%1\"").arg(e.shortcut));
        if (f[6] == QLatin1String("menu"))
            e.submenu = true;
        else if (f[6] == QLatin1String("item"))
            e.submenu = false;
        else
            throw fail(QStringLiteral("kind \"%1\" is neither menu nor item").arg(f[6]));
        if (e.parent.isEmpty() && !e.submenu) throw fail(QStringLiteral("an item outside any menu"));
        if (!parseFlag(f[7], e.visible) || !parseFlag(f[8], e.enabled) || !parseFlag(f[9], e.checkable))
            throw fail(QStringLiteral("flags must be 1 or 0"));
        e.tag = f[10];
        const QString objName = objectNameOf(e);
        // Compared by object name, so elements of one array may share a name as long as their
        // indices differ.
        if (names.contains(objName))
            throw fail(QStringLiteral("\"%1\" is already in the design").arg(objName));
        names.insert(objName);
        // Entered only once its own row is accepted, so a menu can be the parent of later rows but
        // not of itself. An array menu is named as parent with its index, as in "name(3)".
        if (e.submenu) menus.insert(objName);
        out.append(e);
    }
    if (header) throw std::runtime_error("menu design: no header line");
    return out;
}

const QList<MainMenuBar::Entry>& MainMenuBar::design() {
    // Parsed on the first call and kept for the life of the program. If the read or the parse
    // throws, the static stays uninitialised and the next call tries again.
    static const QList<Entry> table = [] {
        QFile file(QString::fromLatin1(kDesignResource));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(std::string("menu design: cannot read ") + kDesignResource);
        return parseDesign(QString::fromUtf8(file.readAll()));
    }();
    return table;
}

QString MainMenuBar::elementName(const QString& arrayName, int index) {
    return QStringLiteral("%1(%2)").arg(arrayName).arg(index);
}

QString MainMenuBar::tagOf(const QAction* entry) {
    return entry ? entry->property(kTagProperty).toString() : QString();
}

void MainMenuBar::setTag(QAction* entry, const QString& tag) {
    if (entry) entry->setProperty(kTagProperty, tag);
}

// Returns -1 for a null entry and for one that is no array element, the same value the design uses
// for "no index".
int MainMenuBar::indexOf(const QAction* entry) {
    if (!entry) return -1;
    const QVariant v = entry->property(kIndexProperty);
    return v.isValid() ? v.toInt() : -1;
}

MainMenuBar::MainMenuBar(QMenuBar* bar, QObject* parent) : QObject(parent), m_bar(bar) {
    build();
}

void MainMenuBar::build() {
    for (const Entry& e : design()) {
        const QString objName = objectNameOf(e);
        QMenu* parentMenu = e.parent.isEmpty() ? nullptr : m_menus.value(e.parent);
        if (e.submenu) {
            QMenu* m = parentMenu ? new QMenu(captionOf(e), parentMenu) : new QMenu(captionOf(e), m_bar);
            m->setObjectName(objName);
            QAction* a = m->menuAction();
            // The menu and its action carry the same name and are stored under the same key, so
            // action(), setMenuEnabled and setMenuVisible work on whole menus as well as on items.
            a->setObjectName(objName);
            a->setProperty(kTagProperty, e.tag);
            if (e.index >= 0) {
                a->setProperty(kIndexProperty, e.index);
                a->setProperty(kArrayProperty, e.name);
                // Indices from the design are remembered apart from the loaded ones, because
                // unloadItem refuses to remove them.
                m_storedIndices[e.name].append(e.index);
                noteLoaded(e.name, e.index);
            }
            if (parentMenu)
                parentMenu->addMenu(m);
            else
                m_bar->addMenu(m);
            a->setVisible(e.visible);
            a->setEnabled(e.enabled);
            m_menus.insert(objName, m);
            m_actions.insert(objName, a);
            continue;
        }
        QAction* a = makeItem(parentMenu, e);
        if (e.index >= 0) {
            m_storedIndices[e.name].append(e.index);
            noteLoaded(e.name, e.index);
        }
        m_actions.insert(objName, a);
    }
}

// Creates one item, puts it before the given action (at the end when that is null) and wires it
// up. parentMenu must not be null. The caller enters the result in m_actions and the index lists.
QAction* MainMenuBar::makeItem(QMenu* parentMenu, const Entry& e, QAction* before) {
    // The menu is made the parent on purpose: loadItem and unloadItem find an item's menu through
    // parent().
    QAction* a = new QAction(parentMenu);
    const QString objName = objectNameOf(e);
    a->setObjectName(objName);
    if (e.caption == QLatin1String("-")) {
        a->setSeparator(true);
    } else {
        a->setText(captionOf(e));
        if (!e.shortcut.isEmpty())
            a->setShortcut(QKeySequence::fromString(e.shortcut, QKeySequence::PortableText));
        a->setCheckable(e.checkable);
    }
    a->setProperty(kTagProperty, e.tag);
    if (e.index >= 0) {
        a->setProperty(kIndexProperty, e.index);
        a->setProperty(kArrayProperty, e.name);
    }
    a->setVisible(e.visible);
    a->setEnabled(e.enabled);
    parentMenu->insertAction(before, a);
    if (!a->isSeparator() && e.index >= 0 && isExclusiveArray(e.name)) joinGroup(a, e.name);
    if (!a->isSeparator()) connectItem(a, e.name, e.index);
    return a;
}

QActionGroup* MainMenuBar::group(const QString& arrayName) const {
    return m_groups.value(arrayName).data();
}

void MainMenuBar::joinGroup(QAction* a, const QString& arrayName) {
    // The first element of an array creates the group; later ones, including those loaded at run
    // time, join the same one.
    QPointer<QActionGroup>& g = m_groups[arrayName];
    if (!g) {
        g = new QActionGroup(this);
        g->setObjectName(arrayName);
        // At most one mark; none while no node is attached.
        g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    g->addAction(a);
    QActionGroup* grp = g;
    // When checking one entry takes the mark off another, the checked entry notes
    // which one, so that a click can be undone completely.
    connect(a, &QAction::toggled, this, [a, grp](bool on) {
        // When entry 1 is checked while entry 0 has the mark, the group unchecks 0 and this runs
        // for 0 with entry 1 already reporting itself checked. Entry 1 then notes the name of
        // entry 0.
        if (on) return;
        a->setProperty(kDisplacedProperty, QVariant());
        for (QAction* other : grp->actions())
            if (other != a && other->isChecked()) other->setProperty(kDisplacedProperty, a->objectName());
    });
}

void MainMenuBar::connectItem(QAction* a, const QString& name, int index) {
    connect(a, &QAction::triggered, this, [this, a, name, index](bool checked) {
        if (a->isCheckable() && a->actionGroup()) {
            // Check marks follow the node, not the click: undo Qt's own toggle,
            // and give the mark back to the entry the click took it from.
            const QString displaced = checked ? a->property(kDisplacedProperty).toString() : QString();
            // The note is read and cleared before the mark is changed back, so it serves this
            // click only. Clicking entry 1 while 0 was marked unchecks 1 and rechecks 0; clicking
            // the marked entry itself has no note and simply gets its mark back.
            a->setProperty(kDisplacedProperty, QVariant());
            a->setChecked(!checked);
            if (QAction* back = displaced.isEmpty() ? nullptr : action(displaced);
                back && back->actionGroup() == a->actionGroup())
                back->setChecked(true);
        } else if (a->isCheckable()) {
            // Check marks follow the node, not the click: undo Qt's own toggle.
            const QSignalBlocker block(a);
            a->setChecked(!checked);
        }
        // Sent last, so a receiver sees the check marks as they were before the click. The index
        // is -1 for an entry outside any array.
        emit entryTriggered(name, index);
    });
}

QAction* MainMenuBar::action(const QString& name) const {
    return m_actions.value(name).data();
}

QAction* MainMenuBar::item(const QString& arrayName, int index) const {
    return m_actions.value(elementName(arrayName, index)).data();
}

QMenu* MainMenuBar::menu(const QString& name) const {
    return m_menus.value(name).data();
}

QMenu* MainMenuBar::menu(const QString& arrayName, int index) const {
    return m_menus.value(elementName(arrayName, index)).data();
}

void MainMenuBar::setMenuEnabled(const char* name, bool enabled) {
    if (QAction* a = action(QString::fromLatin1(name))) a->setEnabled(enabled);
}

// Switches several entries while the menu bar sees at most one change event. During the loop
// eventFilter swallows the bar's ActionChanged events and keeps the last action; one event for it
// is sent afterwards, or none if nothing on the bar changed. A native menu bar gets each event as
// it comes.
void MainMenuBar::setMenusEnabled(std::initializer_list<const char*> names, bool enabled) {
    const bool batch = !m_bar->isNativeMenuBar();
    if (batch) {
        m_batch = true;
        m_bar->installEventFilter(this);
    }
    for (const char* name : names)
        setMenuEnabled(name, enabled);
    if (!batch) return;
    // The filter has to be off before the event below is sent, or it would be swallowed too.
    m_bar->removeEventFilter(this);
    m_batch = false;
    if (QAction* last = std::exchange(m_heldBack, nullptr)) {
        QActionEvent changed(QEvent::ActionChanged, last);
        QCoreApplication::sendEvent(m_bar, &changed);
    }
}

bool MainMenuBar::eventFilter(QObject* watched, QEvent* event) {
    // Only events sent to the bar itself are held back, which concerns the top-level menus; items
    // inside a menu notify that menu as usual.
    if (m_batch && watched == m_bar && event->type() == QEvent::ActionChanged) {
        m_heldBack = static_cast<QActionEvent*>(event)->action();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// The caption is used as given: string-table codes are not resolved, and key text after a tab is
// lost unless the new caption contains it.
void MainMenuBar::setMenuCaption(const char* name, const QString& caption) {
    if (QMenu* m = menu(QString::fromLatin1(name)))
        m->setTitle(caption);
    else if (QAction* a = action(QString::fromLatin1(name)))
        a->setText(caption);
}

void MainMenuBar::setMenuVisible(const char* name, bool visible) {
    if (QAction* a = action(QString::fromLatin1(name))) a->setVisible(visible);
}

void MainMenuBar::setMruEnabled(bool enabled) {
    for (int i : indices(QStringLiteral("mnuFileMRU")))
        if (QAction* a = item(QStringLiteral("mnuFileMRU"), i)) a->setEnabled(enabled);
}

// The loaded indices in ascending order, leaving out those whose action has since been deleted
// elsewhere.
QList<int> MainMenuBar::indices(const QString& arrayName) const {
    QList<int> out;
    for (int i : m_loadedIndices.value(arrayName))
        if (item(arrayName, i)) out.append(i);
    return out;
}

void MainMenuBar::noteLoaded(const QString& arrayName, int index) {
    // Keeps the list sorted and free of duplicates, which loadItem needs to find the right place:
    // 3 added to 0, 1, 4 goes before 4.
    QList<int>& loaded = m_loadedIndices[arrayName];
    const auto at = std::lower_bound(loaded.begin(), loaded.end(), index);
    if (at == loaded.end() || *at != index) loaded.insert(at, index);
}

// Adds an element to an array and returns it, or null when the index is already loaded or the
// array has no live element whose menu could be used.
QAction* MainMenuBar::loadItem(const QString& arrayName, int index) {
    if (item(arrayName, index)) return nullptr;
    const QList<int> loaded = indices(arrayName);
    if (loaded.isEmpty()) return nullptr;
    QAction* first = item(arrayName, loaded.first());
    QMenu* parentMenu = first ? qobject_cast<QMenu*>(first->parent()) : nullptr;
    if (!parentMenu) return nullptr;
    // Place it before the first loaded element with a higher index, else after the last.
    QAction* before = nullptr;
    for (int i : loaded) {
        if (i > index) {
            before = item(arrayName, i);
            break;
        }
    }
    // With 0, 1, 4 loaded, index 3 goes before 4. Index 5 has no higher neighbour, so it goes
    // before whatever follows 4 in the menu, keeping the array together; if nothing follows,
    // before stays null and the item is appended.
    if (!before) {
        QAction* last = item(arrayName, loaded.last());
        const QList<QAction*> siblings = parentMenu->actions();
        const qsizetype pos = siblings.indexOf(last);
        if (pos >= 0 && pos + 1 < siblings.size()) before = siblings.at(pos + 1);
    }
    Entry e;
    e.name = arrayName;
    e.index = index;
    // Only checkability is taken over from the first element; caption, shortcut and tag are not
    // copied, so the caller has to set the text.
    e.checkable = first->isCheckable();
    QAction* a = makeItem(parentMenu, e, before);
    m_actions.insert(elementName(arrayName, index), a);
    noteLoaded(arrayName, index);
    return a;
}

// Removes an element added by loadItem. Returns false, changing nothing, for an element of the
// design or one that is not loaded.
bool MainMenuBar::unloadItem(const QString& arrayName, int index) {
    if (m_storedIndices.value(arrayName).contains(index)) return false;
    QAction* a = item(arrayName, index);
    if (!a) return false;
    m_actions.remove(elementName(arrayName, index));
    m_loadedIndices[arrayName].removeOne(index);
    if (auto* parentMenu = qobject_cast<QMenu*>(a->parent())) parentMenu->removeAction(a);
    delete a;
    return true;
}

} // namespace halvane
