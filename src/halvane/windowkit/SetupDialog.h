#pragma once
// The one base of every setup dialog and status window the main window opens
// for the selected node. It gives them their shared life cycle:
//
//   construction  construct(): the window's own steps with the busy flag set; an
//                 error writes "<name>.Form_Initialize: err=<description>\r\n" to
//                 the debugger output;
//   load          at every opening (attach or show, whichever comes first): the
//                 stored placement, the captions localised and the window's
//                 designed state (resetDesign), so a reused instance looks freshly
//                 loaded;
//   attach        AttachControl: the node binding step (Node / BindNode) and the
//                 network binding step (MyApp / BindNetwork); the dictionary
//                 variant makes new working copies at every attach and binds the
//                 editor array in index order;
//   edit right    NodeLockLevel()->Level() >= 2 (signed); the supervisor's
//                 AccessLevelChanged acts only for the node's very own adapter;
//   editing       an editor is enabled only where the node's access level reaches
//                 its parameter's lock level;
//   refused entry an entry a parameter editor refused stays in view, and the
//                 window names it and the reason under its editors (refusedLbl);
//                 OK first confirms typing not yet confirmed, and with a refused
//                 entry it writes nothing, says which and the window stays open;
//   OK            commitCopies(): every copy the user changed (its value differs
//                 from the one copied from the node) that the node has, in
//                 insertion order, skipping each failing write or stopping at the
//                 first; a failure is reported in one message and the window
//                 stays open. Every write of OK is the user's (it carries a
//                 netlib::UserEdit), and before any is made the dialog asks
//                 whether a procedure holds what it would change: then nothing is
//                 written, the note under the controls says which procedure holds
//                 what, and a copy refused shows the motor's value again;
//   the note      every window has it, with room made for it whatever the window
//                 does with its own size (NoteRoom); a modal window's note of a
//                 held setting also says to close this window first;
//   Cancel, close box, Esc   nothing is written (Esc closes a modal dialog; the
//                 hot key has E-stopped the motors before the window sees it);
//   unload        the release routine (where the window releases at unload),
//                 then the placement is saved.
//
// The working copies are local values filled from the node by CopyTo; a copy
// whose CopyTo failed is not stored, bound or written.

#include "netlib/api/SkipFailure.h"
#include "controls/RefusalArea.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QBoxLayout;
class QCloseEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QShowEvent;

namespace controls {
class ParamEditor;
}
namespace netlib {
class CTimerMM;
class NetAdapter;
class NetLib;
class NetSupervisor;
class PhysDriveObj;
class UserEdit;
class ValueObj;
} // namespace netlib

namespace halvane {

class NoteRoom;

class SetupDialog : public uitools::ToolWindow, public controls::RefusalArea {
    Q_OBJECT
public:
    /// How OK treats a failing write.
    enum class CommitRule {
        SkipFailing, ///< the other copies are still written
        StopAtFirst, ///< nothing after the failing write is written
    };

    ~SetupDialog() override;

    QString typeName() const override { return m_typeName; }
    /// The window as its attach interface.
    uitools::UIuserControl* UIRef() { return this; }
    uitools::UIuserControl* UIinfc() { return this; }

    // ---- UIuserControl ---------------------------------------------------
    /// Loads the window when it is not loaded, then binds the node and the network
    /// (attachSteps; errors skipped step by step unless a dialog says otherwise).
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    /// The release routine.
    void ReleaseControl() override;

    // ---- the host's binding members ---------------------------------------
    /// The node binding step.
    void Node(netlib::PhysDriveObj* node) { BindNode(node); }
    /// The network binding step ("MyApp" of the dialogs: it receives the network object).
    void setMyApp(netlib::NetLib* net) { BindNetwork(net); }

    netlib::PhysDriveObj* node() const;
    netlib::NetLib* net() const;
    bool canEdit() const { return m_canEdit; }
    bool isBusy() const { return m_busy; }
    bool isLoaded() const { return m_loaded; }

    // ---- working copies ---------------------------------------------------
    bool HasWorkingCopy(int num) const;
    /// The copy of parameter num, or null.
    netlib::ValueObj* GetWorkingCopy(int num) const;
    /// Adds a copy of param under its number unless one exists; returns the stored
    /// copy, or null when param is null or its CopyTo failed (then nothing is stored).
    netlib::ValueObj* AddWorkingCopy(netlib::ValueObj* param);
    /// The copies in insertion order.
    QList<netlib::ValueObj*> workingCopies() const;
    /// Runs show (with the dialog busy, so that a control it sets writes nothing back) each time the
    /// copy's views are refreshed: a control of the dialog's own that shows a copy's value (not a
    /// parameter view) shows it again when the copy is reset, e.g. to the motor's value after a
    /// refusal.
    void followCopy(netlib::ValueObj* copy, std::function<void()> show);
    /// Keeps the value a copy holds now as the one the node gave it (AddWorkingCopy
    /// does so for its copies; a dialog that fills a copy of its own calls it).
    void rememberOriginal(const netlib::ValueObj* copy);
    /// The copy's value differs from the one the node gave it (true for a copy
    /// whose original is not known).
    bool copyChanged(const netlib::ValueObj* copy) const;
    /// The node's access level reaches the lock level of its parameter number.
    bool levelAllows(int number) const;

    // ---- the buttons ----------------------------------------------------------
    /// OK as the button does: the dialog's commit; the window unloads when it succeeded.
    void OKCmd_Click();
    /// Cancel: unloads without writing anything.
    void CancelCmd_Click();

    /// The edit right a node gives: its lock level, signed, 2 or higher.
    static bool editRightOf(netlib::PhysDriveObj* node);
    /// The caption colour of a frame whose contents follow the edit right.
    static void colourFrameCaption(QWidget* frame, bool canEdit);

    /// The text of the message shown when OK finds the node released.
    static QString nothingWrittenText();
    /// The line a modal window adds to the note of a setting a procedure holds: the window the
    /// note names for ending it takes no click until this one is closed (cancel: the caption of
    /// the window's Cancel button, empty when it has none).
    static QString modalNoteText(const QString& cancel);

    /// The refused entries of the window's parameter editors, one line each
    /// ("<description>: "<entry>" - <reason>"); empty when there is none.
    QStringList refusedEntries() const;
    /// The label under the editors that names the refused entries (every window has it once
    /// loaded: addButtons places it, or the window kit does, ensureNote).
    QLabel* refusedLabel() const { return m_refusedLbl; }
    /// A refused edit of a control (controls::UserWrite) is shown in the same label, under the
    /// refused entries, until the next edit is made or, with recheck, until the edit would be
    /// made (the procedure has ended and its values are back: asked a few times a second while
    /// the note shows, never in the network's tick; a reason that changed, a value waiting to go
    /// back, replaces the note's). In a modal window the note of a held setting also says that
    /// this window must be closed first (modalNoteText). Always true: every window has the note.
    bool showRefusal(const QString& reason, const Recheck& recheck) override;
    /// Asks again why the refused edit the note names is refused and follows the answer.
    void recheckRefusal();

signals:
    /// The window has unloaded (after its placement was saved).
    void unloaded();

protected:
    explicit SetupDialog(const QString& typeName, QWidget* parent = nullptr);

    /// Runs the window's construction steps with the busy flag set; an error
    /// writes the debugger line and restores the flag.
    void construct(const std::function<void()>& steps, const QString& traceName = {});

    // ---- steps a dialog gives ----------------------------------------------
    /// Attach: by default Node then MyApp, each error skipped.
    virtual void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode);
    /// The node binding step. The default is the dictionary variant: new copies,
    /// the node, the edit right, the editor array bound (editors()), then bindMore().
    virtual void BindNode(netlib::PhysDriveObj* node);
    /// Further binding of the dictionary variant, with the busy flag set.
    virtual void bindMore() {}
    /// The network binding step; subscribes the supervisor when followsAccessLevel().
    virtual void BindNetwork(netlib::NetLib* net);
    /// The release routine: network, node and supervisor dropped, new copy store,
    /// every ParamEditor and FieldRadioGrpEditor unbound, option buttons disabled.
    virtual void ReleaseNodeRefs();
    /// Enabling from the edit right.
    virtual void UpdateEnabling() {}
    /// The supervisor reported a new access level for the node's adapter (the
    /// edit right is already updated). Default: UpdateEnabling.
    virtual void accessLevelChanged() { UpdateEnabling(); }
    /// Puts the controls back into their designed state (at every load).
    virtual void resetDesign() {}
    /// OK's writes; true when the window may unload. Default: commitCopies over
    /// every copy with commitRule(), with the edit right where followsAccessLevel().
    virtual bool commit();
    /// Unload: by default the release routine; the placement is saved after it.
    virtual void unloadSteps() { ReleaseNodeRefs(); }

    /// The editor array of the dictionary variant, in index order.
    virtual QList<controls::ParamEditor*> editors() const { return {}; }
    /// The edit right the attached node gives (default: editRightOf the node).
    virtual bool nodeEditRight() const;
    /// The dialog follows the node's access level (edit right, supervisor).
    virtual bool followsAccessLevel() const { return false; }
    virtual CommitRule commitRule() const { return CommitRule::SkipFailing; }

    // ---- building the controls ----------------------------------------------
    /// A parameter editor for parameter number (0: none stored) at index of its
    /// array, with its stored edit-field width in twips and its description and unit
    /// (empty: the value's own).
    controls::ParamEditor* makeEditor(QWidget* parent, const QString& name, int number, int index, int widthTwips,
                                      const QString& description = {}, const QString& unit = {});
    /// A word-wrapped label.
    QLabel* makeLabel(const QString& name, const QString& caption, QWidget* parent = nullptr);
    /// Replaces the stored string-table captions of the window (at construction).
    void localizeCaptions();
    /// Adds the label of refused entries and, below it, the OK and Cancel buttons
    /// (OKCmd, CancelCmd), wired to OKCmd_Click and CancelCmd_Click, at the right of
    /// a row at the bottom of layout.
    void addButtons(QBoxLayout* layout, const QString& okCaption = QStringLiteral(":18003:"),
                    const QString& cancelCaption = QStringLiteral(":18004:"));

    // ---- helpers -------------------------------------------------------------
    /// Binds each active editor whose parameter the node has to a new working
    /// copy; the others are unbound. Bound editors are enabled, unbound disabled.
    void bindEditors(const QList<controls::ParamEditor*>& list);
    /// m_canEdit from the node's lock level (false without a node).
    void refreshEditRight();
    /// Lets go of the network object and the supervisor.
    void dropNetwork();
    /// A new empty copy store.
    void clearWorkingCopies();
    /// Writes the copies into the node (numeric value, copies the node lacks are
    /// skipped), as runWrites does; returns true when everything was written.
    bool commitCopies(const QList<netlib::ValueObj*>& copies, CommitRule rule);
    /// One write of OK: a name for the message, the statement (it passes the mark it is
    /// given to its write calls: the user's write), and why the user may not make it now
    /// (a procedure holds what it changes; empty when it may), asked before anything of
    /// OK is written; none for a write of nothing a procedure can hold. copy: the working
    /// copy it writes, shown at the motor's value again when the write is refused.
    struct Write {
        QString what;
        std::function<void(const netlib::UserEdit&)> run;
        std::function<QString()> refusal = {};
        QPointer<netlib::ValueObj> copy = {};
    };
    /// The write of raw (main view) into parameter number of the node.
    Write paramWrite(int number, double raw);
    /// The write of value into field of parameter number (what: the name the message uses,
    /// by default the parameter's and the field's); a field the node lacks fails the write.
    Write fieldWrite(int number, const QString& field, std::int64_t value, const QString& what = {});
    /// The writes of the copies the user changed (every copy with everyCopy) that the node has, in
    /// their order.
    std::vector<Write> copyWrites(const QList<netlib::ValueObj*>& copies, bool everyCopy = false);
    /// Why the user's write of parameter number to raw would be refused now (empty when it
    /// would be made, or the node lacks the parameter).
    QString heldRefusal(int number, double raw) const;
    /// Why the user's write of value into field of parameter number would be refused now.
    QString heldFieldRefusal(int number, const QString& field, std::int64_t value) const;
    /// Asks every write why it would be refused: when one is, the note under the controls
    /// names what a procedure holds (each once, until none is held any more), a refused copy
    /// shows the motor's value again, and true is returned (the caller writes nothing).
    bool refuseHeld(const std::vector<Write>& writes);
    /// refuseHeld first: nothing is written when a write is refused (false). Otherwise runs
    /// the writes by the rule as the user's; one message names every write that failed or was
    /// not reached; true when all succeeded.
    bool runWrites(const std::vector<Write>& writes, CommitRule rule);
    /// The node is gone since the dialog was attached: says that nothing was
    /// written and returns true (the caller unloads without writing).
    bool reportReleased();
    /// Unloads the window (as its close box does).
    void unload();
    /// The name a write reports (the parameter's description or its number).
    QString paramName(int number) const;

    /// Sets the busy flag for its life and restores the previous value.
    class BusyGuard {
    public:
        explicit BusyGuard(SetupDialog& d) : m_d(d), m_was(d.m_busy) { d.m_busy = true; }
        ~BusyGuard() { m_d.m_busy = m_was; }
        BusyGuard(const BusyGuard&) = delete;
        BusyGuard& operator=(const BusyGuard&) = delete;

    private:
        SetupDialog& m_d;
        bool m_was;
    };

    /// Makes the label of refused entries (hidden while there is none); the window places it.
    QLabel* makeRefusedLabel(QWidget* parent = nullptr);
    /// Shows the refused entries in the label.
    void updateRefusedLabel();
    /// Back to the height the window had before a refusal note made it taller.
    void giveBackNoteRoom();
    /// Makes the note and its room (NoteRoom) unless the window has them: placed where the window
    /// put the note, else at the foot of its layout, else under its controls.
    void ensureNote();
    /// A window a note made taller stays wholly on the screen's work area (it moves up).
    void keepNoteOnScreen();
    /// A mouse button is down on the program (a click whose press ended an edit): the note
    /// keeps its room until the button is released, so that what the press was on (OK)
    /// stays under the pointer for the release; true while it does.
    bool holdNoteForClick();
    bool eventFilter(QObject* watched, QEvent* e) override;

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::NetLib> m_net;
    QPointer<netlib::NetSupervisor> m_netSuper;
    bool m_busy = false;
    bool m_canEdit = false;
    /// The last attach gave a node (OK then knows the node was released since).
    bool m_hadNode = false;

    /// Loads the window (placement, captions, designed state) unless it is loaded.
    void ensureLoaded();

private:
    void netSuperAccessLevelChanged(netlib::NetAdapter* adapter);

    QString m_typeName;
    bool m_loaded = false;
    bool m_sized = false;
    bool m_unloading = false;
    std::vector<std::pair<QString, std::unique_ptr<netlib::ValueObj>>> m_copies;
    /// The value each copy was given by the node, by copy.
    QHash<const netlib::ValueObj*, std::pair<double, QString>> m_originals;
    QLabel* m_refusedLbl = nullptr;
    QString m_refusal; ///< the last refused edit of a control (showRefusal)
    Recheck m_recheck; ///< asks again why that edit is refused
    netlib::CTimerMM* m_recheckTimer = nullptr; ///< runs while a note has a recheck
    NoteRoom* m_noteRoom = nullptr; ///< the note's room (made with the note)
    bool m_noteHeldForClick = false; ///< the note waits for a mouse button's release (holdNoteForClick)
    QList<QPointer<controls::ParamEditor>> m_watchedEditors;
    /// Follows the refusals of every parameter editor of the window.
    void watchEditors();
};

} // namespace halvane
