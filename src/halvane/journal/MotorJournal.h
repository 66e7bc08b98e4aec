#pragma once
// The one owner of every temporary change to a motor: a journal per motor that
// records the user's value of each setting at the first temporary write by any
// procedure (a tuning run, a pass of a repeated run, a one-shot test, the tuning
// wizard's area page and disable page, a calibration), and forgets it only once that value is
// back in the motor or the procedure has declared it a result.
//
// Contract for every procedure that writes test values into a motor:
//   1. Before a temporary write, hold the setting in the motor's journal
//      (MotorJournals::of(node)): hold(p), holdSecondView(p), hold(field) or
//      holdValue(key, ...) for what is no parameter (the enable request, the move
//      settings of the motion interface). A setting already held keeps the value
//      first held: a second procedure, or a second run, continues the journal and
//      never takes its "before" from a value the journal holds. A hold that begins
//      holding returns only once its line is in the journals' record of changes; when
//      the record cannot be written it holds nothing and raises Refused, and the
//      procedure makes no write for it: it does not start, or it ends at once and its
//      end puts back what it changed (everything it held before is on the record).
//   2. What the procedure keeps when it ends well is declared with markResult
//      (a gain found). A later test that writes the same setting holds it first:
//      the journal records the result's value then, and the test value is a
//      temporary change against it. end(End::Complete) and, for the gains found
//      so far, end(End::UserStop) write each result back (the recorded value of
//      one under test, never what the test left in it) and commit it;
//      end(End::Error) puts every held value back, results included. A result
//      marked again (a later search found it again) is no longer under test.
//   3. Every end calls end(): completion, error, a stop by the user, Esc, close,
//      Back or Cancel from a page, a lost node, a node reset. Everything not kept
//      goes back in this order, so that the motor takes every write and keeps over a
//      power cycle what it shows:
//        a. "Optimizer Running" is cleared first: a node keeps no gain written while
//           it is set, so with it set nothing that goes back after it would survive
//           a power cycle;
//        b. the enable request next: the motor refuses a change of its operating mode
//           while it is enabled, so a motor the procedure enabled is disabled before
//           its mode goes back. The mode goes back only into a disabled motor: one
//           that stays enabled (the user's own enable, or a completion that keeps the
//           motor enabled for the page after it) keeps the mode waiting until it is
//           disabled, without a failure;
//        c. everything else that is not kept, the latest held first: the changes are
//           undone in the reverse order of making them, so each write meets the motor
//           as the procedure found it when it made that change;
//        d. the results last, each with the value found (a result a later test holds
//           gets the value it had when the test held it, never what the test left in
//           it) and committed. A completion is all or nothing: with raiseOnFailure
//           the first write that does not land makes every result go back as the user
//           had it (the procedure ends in an error and keeps nothing), and the failure
//           is raised.
//      A value is back when the motor shows it and keeps it over a power cycle. A node
//      that does not answer (cable, silent, resetting) gets nothing; its values wait. A
//      value the node refuses for now waits too (notBack() names it) and is tried again
//      by MotorJournals::tick() on every tick on which its motor answers, whichever
//      motor is bound; a value the parameter can never take (read-only, missing, out
//      of range) is dropped, and the user hears that it was not put back and why (a
//      notice, JournalNotice). A refused write of a value the motor keeps already
//      leaves nothing missing: it counts as back and no message names it. That is a
//      setting the procedure held but never changed (JournalWatch): a setting that
//      shows the user's value only because another write made it so (the motion
//      interface's move settings show in P159 and P161 without being kept; a gain
//      written while "Optimizer Running" was set is not kept) is not back until its
//      own write lands.
//   4. While anything waits to go back (waiting()), no procedure starts on that
//      motor: it refuses with notBackText(), which names the values.
//   5. Each item belongs to the procedure that held it (its owner: the tuner, whose
//      runs, passes, one-shots and wizard pages continue one another, or a
//      calibration). A procedure claims the journal when it starts; while items of
//      another owner are held and not ended (heldByOtherText()), it refuses to start
//      and writes nothing, so that no end puts values back under another procedure.
//   6. The journal outlives runs and windows: MotorJournals keys it by the motor
//      (its network and node number), not by a node object, so a motor attached
//      again, or reached through a new node object after its network was opened
//      again, finds its journal. The program has one MotorJournals: its start-up
//      (PROJECT::Main) makes it before the main window and releases it after, and
//      the main window hands it to the tuner and to every window that takes it
//      (JournalWindow: the calibrations, the tuning wizard, the auto-tune monitor).
//      A test makes its own.
//
// The simulated node keeps over a power cycle every write made while "Optimizer
// Running" is clear, so putting a value back with the bit clear makes both the
// live and the kept value the user's; after a node reset or a power loss the
// journal writes every held value again once the node answers.
//
// The journal outlives the program too: MotorJournals keeps every held item that
// can be described as data (a parameter's main or second view, a bit field, the
// enable request, the stimulus generator, the move settings) in the user's data
// folder (JournalFile.h): each change is appended to a record of changes before the
// call that made it returns, so before the procedure's test write reaches the motor,
// and costs the network's tick nothing more; a snapshot of everything held follows at
// most every MotorJournals::kSnapshotMs, serialised and written on a thread of its
// own; the files are removed once nothing is held. A program that was killed, or that
// crashed, during a procedure finds the files at its next start: each item in it goes back as if the
// procedure had ended in an error (results included), on the ticks on which its
// motor answers, "Optimizer Running" first. The file names the motor's serial
// number: the motor is found by it (also under another port name), a different
// motor found at the same network and node number gets nothing, and values kept
// without a serial number go into no motor. A damaged file is set aside and not
// used. Each of these is told to the user (takeNotices: the message log and a
// notice), not only traced: after a restart, which motor, which procedure the program
// ended during (setProcedure, kept in the file), what went back with its value as the
// windows show it, what did not and why, and what still waits (JournalNotice).
//
// The journal's pieces, one class each in this folder: JournalItem (a held item and
// how it goes back), MotorJournal (one motor's items, their owners and results, and
// the put-back order), MotorJournals (the journals by motor, and what the file kept
// taken in at the start), JournalFile (the file), JournalEditPolicy (why a user's
// edit is refused, and the names of the settings in its messages), JournalNotice (what
// the user is told of a put-back) and JournalWatch (whether a held setting left the
// value held). Neither of the two journal classes' headers includes the other: a journal tells
// the journals it belongs to of its changes through JournalChanges.

#include "halvane/journal/JournalChanges.h"
#include "halvane/journal/JournalEditPolicy.h"
#include "halvane/journal/JournalItem.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/ProcedureWrites.h"
#include "netlib/api/Unskippable.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace netlib {
class FieldObj;
class MotionObj;
class NetObject;
class PhysDriveObj;
class StimGenObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class MotorJournal {
public:
    /// Writes a held value back into the motor (node: the motor's node object now).
    using Writer = JournalWriter;
    /// How a held item is written back, as data (kept in the journals' file).
    using Recipe = JournalRecipe;
    /// How a procedure ended.
    enum class End {
        Complete, ///< completed: its results stay, everything else goes back
        UserStop, ///< stopped by the user (Stop, Cancel, Back, close): the results found so far stay
        Error,    ///< an error, Esc, a lost or reset node: everything goes back
    };

    /// What a hold raises when the journals' file cannot record it (a full disk, a read-only folder,
    /// another copy of the program holding the folder): nothing was held, and the setting must not be
    /// written. A procedure takes it as it takes a refusal to start: it writes nothing more and ends,
    /// and its end puts back what it held before (its what() is text()). It is Unskippable: no
    /// netlib::skipFailure around a hold swallows it.
    class Refused : public std::runtime_error, public netlib::Unskippable {
    public:
        Refused(QString why, const QString& setting);
        /// Why the journal cannot record it, and what to do (MotorJournals::unwritable()).
        const QString& why() const { return m_why; }
        /// "Stopped before changing <setting>: <why>".
        const QString& text() const { return m_text; }

    private:
        QString m_why;
        QString m_text;
    };

    explicit MotorJournal(QString motorKey);
    ~MotorJournal();
    MotorJournal(const MotorJournal&) = delete;
    MotorJournal& operator=(const MotorJournal&) = delete;

    /// The motor's key (network and node number).
    const QString& motorKey() const { return m_key; }
    /// The motor as the user knows it: its name as the tree shows it, with the key in brackets
    /// ("Axis A (COM3 node 0)"); the key alone while no name is known.
    QString motorName() const;
    /// The motor's node object now (null when it went with its network).
    netlib::PhysDriveObj* node() const;
    void setNode(netlib::PhysDriveObj* node);
    /// The node answers: online and not in the middle of a reset.
    bool answers() const;

    // -- recording (before the temporary write) --------------------------------
    // Each hold that begins holding raises Refused when the journals' file cannot record it
    // (point 1 above): it then holds nothing.
    /// Holds p's main view as it is now. True when this call began holding it; false when
    /// the journal holds it already (its first value stays). The parameters that show the motion
    /// interface's acceleration and velocity (kMoveAccelParam, kMoveVelParam) set through the motion
    /// interface alone keep another value than they show: the value they keep is held, and the move
    /// settings as they are before it, so that a put-back leaves both what the motor keeps and what
    /// it shows as they were.
    bool hold(netlib::ValueObj& p);
    /// The one way a procedure changes a setting: holds p's main view (hold(p): when the journals'
    /// file cannot record the hold, Refused is raised and nothing is written), then, its hold on the
    /// record, writes value (as p's main view shows it) as the owner that claimed the journal.
    void holdAndWrite(netlib::ValueObj& p, double value);
    /// The same for a bit field (hold(f), then its value).
    void holdAndWrite(netlib::FieldObj& f, std::int64_t value);
    /// The same with value as the value every end writes (holdAt(p, atEnd)).
    void holdAtAndWrite(netlib::ValueObj& p, double atEnd, double value);
    /// Holds p's main view with value as the value it gets back (not the value now): a
    /// setting every end leaves at a fixed value.
    bool holdAt(netlib::ValueObj& p, double value);
    /// Holds p's second (display) view.
    bool holdSecondView(netlib::ValueObj& p);
    /// Holds a bit field of a parameter. "Optimizer Running" goes back before anything else.
    bool hold(netlib::FieldObj& f);
    /// Holds what is no parameter: key names it in the journal, label in messages, value is
    /// the user's value now, write puts a value back.
    bool holdValue(const QString& key, const QString& label, double value, Writer write);
    /// Holds each of params that can be written (not read-only, not at factory level 8, not
    /// excluded): the tuning parameters before a run changes any of them.
    /// Returns the keys it began holding.
    QStringList holdAll(const std::vector<netlib::ValueObj*>& params);
    /// Lets go of the items of keys (held, not ended, no result) whose setting still holds the
    /// value held: a procedure that did not start after all (nothing is written), or a change the
    /// procedure wrote back itself (the tuning wizard's push under power).
    void letGoUnchanged(const QStringList& keys);
    /// Holds the enable request (kEnableKey). Putting it back only ever disables: a motor
    /// the procedure enabled is disabled again, one the user had enabled stays as it is
    /// (never enabled by a put-back, say after a reset).
    bool holdEnable(netlib::PhysDriveObj& node);
    /// Holds the stimulus generator's mode and two values (kGeneratorKey); it goes back
    /// stopped, its values written in mode 3, then its mode.
    bool holdGenerator(netlib::StimGenObj& stim);
    /// Holds the motion interface's move settings (kMoveSettingsKey).
    bool holdMoveSettings(netlib::MotionObj& motion);
    static constexpr const char* kEnableKey = "Enable request";
    static constexpr const char* kGeneratorKey = "Stimulus generator";
    static constexpr const char* kMoveSettingsKey = "Move settings";
    bool holds(const QString& key) const;

    // -- owners ---------------------------------------------------------------------
    /// The tuner, as the owner of what its runs, passes, one-shots and wizard pages hold.
    static constexpr const char* kTunerOwner = "The tuner";
    /// While it lasts the writes are the tuner's (netlib::ProcedureWrites): its runs, passes,
    /// one-shots, wizard pages and monitor write what they hold, and no one else does. The tuner's
    /// calls and tick make one; so do the tuning wizard's and the auto-tune monitor's own actions.
    static netlib::ProcedureWrites tunersWrites() { return netlib::ProcedureWrites(QString::fromLatin1(kTunerOwner)); }
    /// How the tuner's procedures end, for the refusals of other procedures.
    static constexpr const char* kTunerEnding =
        "Stop in the auto-tune monitor, or ESC or Cancel in the tuning wizard";
    /// owner (a name for messages: "The tuner") starts a procedure: what is held from now on is
    /// its; howToEnd tells the user how it ends ("Abort in the RO setup window"). Call it only
    /// once heldByOtherText(owner) is empty.
    void claim(const QString& owner, const QString& howToEnd = {});
    /// The owner of what is held from now on (empty: none claimed the journal yet).
    const QString& owner() const { return m_owner; }
    /// What the owner does now, in words for the notices ("an auto-tune run", "the one-shot test
    /// Tune Trq"); kept in the journals' file for the notice after a restart. A claim by another
    /// owner, or one while nothing is held (a new procedure), forgets it.
    void setProcedure(const QString& what) { m_procedure = what; }
    /// The procedure under way as the notices name it: setProcedure's text, else the owner's name
    /// within a sentence ("the RO setup"), else "a procedure".
    QString procedureText() const;
    /// Why owner may not start a procedure: another procedure holds settings it has not ended
    /// ("The RO setup is using the motor: end it first (Abort in the RO setup window). It holds
    /// P16, P285"; settings held outside any procedure: "Another procedure ..."), or, for a procedure
    /// not under way yet, that the journals' file cannot be written (MotorJournals::unwritable()).
    /// Empty when it may.
    QString heldByOtherText(const QString& owner) const;
    bool holds(const netlib::ValueObj& p) const { return holds(keyOf(p)); }
    bool holds(const netlib::FieldObj& f) const { return holds(keyOf(f)); }
    /// The user's value held under key.
    std::optional<double> userValue(const QString& key) const;
    static QString keyOf(const netlib::ValueObj& p);
    /// The key of parameter n's main view ("P296").
    static QString keyOfParam(int n);
    static QString keyOfSecondView(const netlib::ValueObj& p);
    static QString keyOf(const netlib::FieldObj& f);
    /// The setting as the windows and messages name it: "Velocity Gain (Kv, P1)", "Tracking Error
    /// Limit (P23)"; "P1" when the library has no name.
    static QString labelOf(const netlib::ValueObj& p) { return JournalEditPolicy::labelOf(p); }

    // -- results ------------------------------------------------------------------
    /// The value now in p (main view) is a result of the procedure: a completion or a stop by
    /// the user commits it and forgets the user's value; an error puts the user's value back.
    /// Held again by a later test, the result is the value p had then: the end writes that
    /// value back, not the test's. Marking it again ends the test (the value found then counts).
    void markResult(const netlib::ValueObj& p);
    void markResult(const QString& key);
    /// Parameter n (main view) is a result (see markResult).
    void markResultParam(int n);
    bool isResult(const QString& key) const;
    /// The parameters (main view) held and declared results now, in the order held.
    std::vector<int> resultParams() const;
    /// The procedure under way keeps key (held now or later) when it completes, and only then:
    /// a stop or an error puts it back (the wizard keeps the motor enabled after its run, for
    /// the page that jogs it and has the user disable it). Forgotten at the procedure's end.
    void keepOnCompletion(const QString& key);

    // -- ends ---------------------------------------------------------------------
    /// The procedure ended: its results are written back as found and kept (Complete,
    /// UserStop) and everything else goes back (now when the node answers, else when it
    /// answers again). With raiseOnFailure (a completion) the first write that fails raises
    /// and the procedure keeps nothing: every result goes back as the user had it with what
    /// failed or was not reached, which stays held (notBack() names it); otherwise every write
    /// is tried.
    void end(End how, bool raiseOnFailure = false);
    /// The items of keys (held, not results) go back now while the procedure goes on, as they would
    /// at its end: what lands leaves the journal, what the node does not take yet waits (waiting())
    /// and is tried again as everything that waits (retry()). A part of a procedure that changes
    /// settings only while it lasts (the tuning wizard's disable page and its jog settings) ends so.
    void endItems(const QStringList& keys);
    /// Tries again what waits to go back, when the node answers. True when something landed
    /// or was dropped.
    bool retry();
    /// Something waits to go back: a procedure ended and its value did not land yet.
    bool waiting() const;
    /// Anything is held (a procedure under way, or values waiting).
    bool empty() const { return m_items.empty(); }
    /// The labels of what waits to go back ("P296", "Optimizer Running"), in the order held.
    QStringList notBack() const;
    /// The labels of everything held.
    QStringList heldLabels() const;
    /// The keys of everything held, in the order held.
    QStringList heldKeys() const;
    /// Why writer (the owner whose writes are made now, netlib::ProcedureWrites; null: no
    /// procedure's) may not change p (a parameter of this motor) to newValue: a procedure other than
    /// writer holds it (or a part of it, a bit field) and its end would write its own value over the
    /// writer's, or its value waits to go back. Empty when the edit changes nothing held, and for
    /// the put-back (kPutBackWriter). The move settings held as a whole (holdMoveSettings) cover the
    /// parameters that show them (kMoveAccelParam, kMoveVelParam).
    QString editRefusal(const netlib::ValueObj& p, double newValue, const QString* writer = nullptr) const;
    /// Why writer may not change setting (the move settings, the stimulus generator's type and
    /// values) of this motor: another procedure holds it, or a part of it, or it waits to go back.
    QString editRefusal(netlib::EditGuard::NodeSetting setting, const QString* writer = nullptr) const;
    /// The writer of every put-back (a netlib::ProcedureWrites of it lasts while the journal
    /// writes back): it may write whatever is held or waits.
    static constexpr const char* kPutBackWriter = "The journal's put-back";
    /// The parameters that show the move acceleration and the position-move velocity.
    static constexpr int kMoveAccelParam = JournalEditPolicy::kMoveAccelParam;
    static constexpr int kMoveVelParam = JournalEditPolicy::kMoveVelParam;
    /// Why nothing starts while values wait: which procedure ended without them landing, what
    /// lets them land, then "Not back in the motor yet: Position Gain (Kp, P296), Optimizer Running" (empty when
    /// nothing waits).
    QString notBackText() const;
    /// What keeps the motor from taking back what waits, when the motor said so: "the access level is
    /// too low; choose a higher one in the Access menu" when it refused one of them for the access
    /// level; empty otherwise.
    QString notBackCause() const;
    /// Forgets everything (the motor's network went away for good).
    void forget();

    // -- the journals' file ---------------------------------------------------------
    /// Holds what recipe writes back, with value as the user's value: key names it in the journal,
    /// label in messages. Kept in the journals' file, so that it goes back after a restart too. A
    /// MoveParam whose parameter keeps another value than it shows is held as hold(p) holds it.
    bool holdRecipe(const QString& key, const QString& label, double value, Recipe recipe);

    /// A write that failed with code may land later (the node did not answer or refused it
    /// for now); a value the parameter can never take (read-only, missing, out of range) may not.
    static bool worthRetrying(std::int32_t code);

private:
    friend class MotorJournals;
    static Writer writerOf(const Recipe& r);
    using Item = JournalItem;
    bool add(Item item);
    /// key is held already; a result held again is under test from now on (see markResult).
    bool heldAlready(const QString& key);
    bool add(QString key, QString label, double value, Recipe recipe);
    /// What is held changed: the journals' file follows (its record of changes before this returns).
    void changed();
    /// What hold(p) holds of p, which shows shown: the value p keeps when it is a parameter of the
    /// motion interface that keeps another value than it shows (the move settings are held first);
    /// shown otherwise.
    double valueToHold(netlib::ValueObj& p, double shown);
    /// value (of p's main view) with the bits of each field of p held already set to the field's
    /// held value.
    double withHeldFields(const netlib::ValueObj& p, double value) const;
    /// The items of keys were just added and changed() has tried to record them: when the record
    /// could not be written they are taken out again (their keys dropped from the file) and Refused
    /// is raised, naming label (a copy: the label of an item taken out goes with it).
    void recordedOrRefused(const QStringList& keys, QString label);
    /// The items of keys are no longer held (for the journals' file).
    void tellDropped(const QStringList& keys);
    /// The item goes into the journals' file (it can be described as data).
    static bool kept(const Item& item) { return item.recipe.kind != Recipe::Kind::None; }
    /// The serial number of the motor (P59), when the node tells it.
    std::optional<double> nodeSerial() const;
    /// What became of an item in one put-back.
    struct Landing {
        enum State {
            Waits,   ///< not written, or refused for now: it stays held and is tried again
            Back,    ///< the motor shows and keeps the value it went back to
            Failed,  ///< failed for good: it leaves the journal, not back, and the user hears why
            Changed, ///< changed since the procedure ended (changedSinceLeft): it leaves the journal, the
                     ///< motor's value stays, and the user hears of both
        };
        State state = Waits;
        QString why; ///< Failed: the motor's reason
    };
    /// Writes back every returning item in the put-back order (the contract above, 3): what went
    /// back or failed for good leaves the journal, with the notices it calls for; with
    /// raiseOnFailure the first write that does not land makes the results go back as the user had
    /// them and is raised.
    void writeBack(netlib::PhysDriveObj& node, bool raiseOnFailure);
    /// The returning items (their places in m_items) in the put-back order: rankOf, then the latest
    /// held first.
    std::vector<std::size_t> putBackOrder() const;
    /// What each result not under test shows now, before anything goes back (by place in m_items).
    std::vector<std::optional<double>> shownAtEnd(const std::vector<std::size_t>& order) const;
    /// Writes item back: the user's value, or a result's value (found, or shown at the end) committed.
    static void writeItem(netlib::PhysDriveObj& node, const Item& item, const std::optional<double>& shown);
    /// The write of item failed (why: the reason; mayLandLater: the motor refuses it for now): traced
    /// once; back when the motor keeps the value already (keptAlready), else it waits or failed for good.
    Landing afterFailure(Item& item, const QString& why, bool mayLandLater);
    /// Every result goes back as the user had it: none is kept, and none has landed.
    void keepNoResult(std::vector<Landing>& landings);
    /// Takes what went back or failed for good out of the journal, and tells it (JournalNotice).
    void dropLanded(netlib::PhysDriveObj& node, const std::vector<Landing>& landings);
    /// text (when any) to the trace (after trace's prefix) and to the user.
    void tell(const QString& trace, const QString& text);
    /// The place of item in the put-back order: 0 "Optimizer Running", 1 the enable request,
    /// 2 the rest, 3 the results.
    static int rankOf(const Item& item);
    /// item would change the operating mode (its field, or all of P171) of a motor that is
    /// enabled: the motor refuses that, so it waits until the motor is disabled.
    static bool changesModeWhileEnabled(netlib::PhysDriveObj& node, const Item& item);
    /// The value item's setting holds now in the node (none for what is no parameter, field or
    /// enable request).
    std::optional<double> valueNow(const Item& item) const;
    /// The motor keeps the value item goes back to already, live and over a power cycle: it shows
    /// it, and the setting never left it while it was held (JournalWatch; a setting the procedure
    /// never changed), so a refused write of it leaves nothing missing; the enable request, which the
    /// motor does not keep, when it shows it. Not known of the other settings that are no parameter,
    /// of what the journals' file kept, nor of a result (which is committed).
    bool keptAlready(const Item& item) const;
    /// Watches item's setting (a parameter's view or field of the node) for a change away from the
    /// value held.
    void watch(Item& item) const;
    /// Writes back every item not kept; what does not land stays (returning). True when what is
    /// held changed (something landed, was dropped or kept).
    bool putBack(bool keepResults, bool raiseOnFailure);

    QString m_key;
    QPointer<netlib::PhysDriveObj> m_node;
    std::vector<Item> m_items;
    /// The owner of what is held from now on.
    QString m_owner;
    /// How each owner that claimed the journal ends (for the refusals).
    JournalEditPolicy::HowToEnd m_howToEnd;
    /// Keys kept on completion that are not held yet.
    QStringList m_keptOnCompletion;
    /// The motor's name when its node was last met (kept in the journals' file for a notice
    /// given before the node answers).
    QString m_name;
    /// What the owner does now (setProcedure), and what the program that wrote the journals' file
    /// was doing when it ended (for the notice after a restart).
    QString m_procedure;
    QString m_fileProcedure;
    /// The motor's serial number, once known.
    std::optional<double> m_serial;
    /// The serial number the journals' file named, until the node it was found on has been asked.
    std::optional<double> m_fileSerial;
    /// What the motor showed, by parameter, at a start that could not take the journals' file in:
    /// what the procedure the file names left in it (JournalLeftValues). Empty when none did.
    std::map<int, double> m_leftInMotor;
    /// item is from the file and the motor no longer shows what the procedure left in it
    /// (m_leftInMotor): the setting was changed since, and its put-back would write over that change.
    bool changedSinceLeft(const Item& item) const;
    /// What the put-back left as the motor has it (changedSinceLeft), told to the user.
    void tellLeftAsItIs(netlib::PhysDriveObj& node, const std::vector<const Item*>& items);
    /// Items found in the file go back only into the motor the file names.
    void checkFileSerial();
    /// Who hears of each change and of what the user must hear (the MotorJournals the journal
    /// belongs to; none for a journal read from the file).
    JournalChanges* m_changes = nullptr;
    /// holdAll under way: one change at its end.
    bool m_batch = false;
};

} // namespace halvane
