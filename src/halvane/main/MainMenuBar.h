#pragma once
// The main window's menu bar: every menu, submenu, item and separator of the
// window's design, built once into a QMenuBar and never rebuilt. At run time
// only captions, check marks, Enabled and Visible change, and elements of the
// item arrays are loaded or unloaded.
//
// Names. Every entry carries its design name as objectName: a plain entry its
// name ("mnuEStopItem"), an element of an item array its array name and index
// in parentheses ("mnuUnitsSel(1)", see elementName). A menu or submenu is a
// QMenu of that name whose menuAction() has the same name, so the window finds
// both with findChild. Item arrays keep their index in the property "Index";
// every entry has a "Tag" text property (empty unless the design gives one).
//
// Captions. A caption stored as a string-table code (":17100:&File") is
// replaced by the table's text when the bar is built (the same resolution
// LocalizeForm applies; running it again changes nothing). Other captions are
// shown literally.
//
// Check marks. Entries whose check marks the program sets are checkable; the
// automatic toggle of a checkable QAction is undone before the click is
// reported, so check marks change only when a procedure sets them. The
// elements of the arrays whose choices exclude each other (units, AC source
// type, access level) share one action group each: at most one of them is
// checked.
//
// Clicks. Every command entry reports its click through entryTriggered(name,
// index): the array name and the element's index for item arrays, the entry's
// name and -1 otherwise. Menus, submenus and separators report nothing.

#include "halvane/main/MenuSwitches.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QAction;
class QMenu;
class QActionGroup;
class QMenuBar;

namespace halvane {

class MainMenuBar : public QObject, public MenuSwitches {
    Q_OBJECT
public:
    /// Fills bar with the complete menu bar of the main window.
    explicit MainMenuBar(QMenuBar* bar, QObject* parent = nullptr);

    QMenuBar* bar() const { return m_bar; }

    /// The entry of that object name (an item, a separator, or a menu's menuAction), or null.
    QAction* action(const QString& name) const;
    /// Element index of item array name, or null while it is not loaded.
    QAction* item(const QString& arrayName, int index) const;
    /// The menu or submenu of that object name ("mnuSetupNew", "actionBrake(0)"), or null.
    QMenu* menu(const QString& name) const;
    /// The submenu that is element index of an array of submenus ("actionBrake", 1), or null.
    QMenu* menu(const QString& arrayName, int index) const;

    /// Indices of the loaded elements of an item array, ascending.
    QList<int> indices(const QString& arrayName) const;

    // The entries switched by name (nothing happens for a name that is not loaded).
    void setMenuEnabled(const char* name, bool enabled) override;
    /// Each change of a top-level menu lays the whole bar out again; the bar (unless the desktop
    /// shows it natively) is told of these changes once, after them all.
    void setMenusEnabled(std::initializer_list<const char*> names, bool enabled) override;
    void setMenuCaption(const char* name, const QString& caption) override;
    void setMenuVisible(const char* name, bool visible) override;
    void setMruEnabled(bool enabled) override;
    /// Loads element index of an item array at run time, placed in index order among
    /// its siblings and set up like the array's first stored element (checkable, no
    /// check mark, visible, enabled, empty caption and Tag). Returns null when the
    /// element is already loaded or the array has no stored element.
    QAction* loadItem(const QString& arrayName, int index);
    /// Unloads a run-time element. Stored elements are never unloaded (returns false).
    bool unloadItem(const QString& arrayName, int index);

    /// The action group of an array whose elements exclude each other (null for other arrays
    /// and before its first element exists).
    QActionGroup* group(const QString& arrayName) const;

    /// "mnuUnitsSel(1)".
    static QString elementName(const QString& arrayName, int index);
    static QString tagOf(const QAction* entry);
    static void setTag(QAction* entry, const QString& tag);
    /// The element index of an array entry, -1 for other entries.
    static int indexOf(const QAction* entry);

    /// One stored entry of the design (resources/menus/MainMenuBar.tsv), in menu order.
    struct Entry {
        QString parent;  ///< object name of the containing menu; empty for the bar
        QString name;    ///< design name (array name for array elements)
        int index = -1;  ///< element index, -1 when not an array element
        QString caption; ///< stored caption; "-" for a separator; ":NNNN:" codes resolved at build
        QString shortcut; ///< portable key sequence text bound to the entry, empty for none
        QString keys;     ///< key text shown in the shortcut column only (the key is handled elsewhere)
        bool submenu = false; ///< a menu or submenu rather than an item
        bool visible = true;
        bool enabled = true;
        bool checkable = false; ///< the program sets its check mark
        QString tag;
    };
    /// The design as the program's resources hold it (read once).
    static const QList<Entry>& design();
    /// Reads a design text; throws std::runtime_error naming the line of the first fault.
    static QList<Entry> parseDesign(const QString& text);
    static constexpr const char* kDesignResource = ":/menus/MainMenuBar.tsv";

signals:
    void entryTriggered(const QString& name, int index);

private:
    void build();
    QAction* makeItem(QMenu* parentMenu, const Entry& e, QAction* before = nullptr);
    void connectItem(QAction* a, const QString& name, int index);
    void joinGroup(QAction* a, const QString& arrayName);

    bool eventFilter(QObject* watched, QEvent* event) override;

    QMenuBar* m_bar;
    /// While several entries change in one go: the last top-level entry whose change the bar has
    /// not been told of yet (it lays itself out once, after them all).
    bool m_batch = false;
    QPointer<QAction> m_heldBack;
    QHash<QString, QPointer<QAction>> m_actions;
    QHash<QString, QPointer<QMenu>> m_menus;
    /// The action group of each array whose elements exclude each other.
    QHash<QString, QPointer<QActionGroup>> m_groups;
    /// Stored element indices per array (never unloaded).
    QHash<QString, QList<int>> m_storedIndices;
    /// The indices of the elements each array has loaded, ascending (stored and loaded ones).
    QHash<QString, QList<int>> m_loadedIndices;
    void noteLoaded(const QString& arrayName, int index);
};

} // namespace halvane
