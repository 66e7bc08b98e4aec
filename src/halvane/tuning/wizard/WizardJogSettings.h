#pragma once
// The motor's jog settings that the disable page changes for its jogs: parameter 213
// (jog velocity) becomes twice parameter 18 and parameter 214 (jog acceleration) the
// E-stop deceleration, parameter 102. The motor keeps them, live and over a power cycle,
// for its own jogs (the motor panel's), so the page holds them in the motor's one journal
// (MotorJournals::of(node), as the tuner, MotorJournal.h) before it writes them: a program
// killed on the page has the next start put the user's values back and say so. Whichever
// way the page is left (Back, Next, Cancel, close, a shutdown, the Enable input, the node
// let go), the user's values go back at once and the journal lets go of these two settings
// only. Where the node does not answer at that moment, they wait in the journal and go back
// as everything that waits does: on the first tick on which the motor answers
// (MotorJournals::tick), also when the wizard is gone by then, or at the next start.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace netlib {
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class MotorJournals;

class WizardJogSettings {
public:
    /// What the page does, as the journal's notices name it.
    static constexpr const char* kProcedure = "the tuning wizard's disable page";

    /// The program's journals of the motors (none: the page changes nothing).
    void setJournals(MotorJournals* journals) { m_journals = journals; }
    /// The disable page was entered: holds the user's values in the motor's journal, then writes
    /// the page's. Nothing is written when the journal refuses (another procedure holds the motor,
    /// values of an earlier end still wait to go back, the journal cannot be written) or when there
    /// are no journals; a value that cannot be read is not written either.
    void enter(netlib::PhysDriveObj* node);
    /// The page was left, or the wizard closes or lets go of the node: the held values go back now,
    /// or wait in the journal until the node answers. Nothing happens when nothing is held.
    void leave();

private:
    MotorJournals* m_journals = nullptr;
    QPointer<netlib::PhysDriveObj> m_node;
    /// The journal's keys of what the page holds (empty off the page).
    QStringList m_keys;
    /// The journal's procedure before the page named its own.
    QString m_procedureBefore;
};

} // namespace halvane
