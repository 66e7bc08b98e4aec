#pragma once
// The tuning wizard's run control, without a window: the run page's Run, Pause
// and red ESC, and what the tuner reports of its runs (its state, its progress,
// why it stopped, a refused start). ESC stops the motor as the Esc key does and
// leaves the ending of the run to the tuner's own drive check, so the run (running or
// paused) ends as every run whose drive stopped ends. While the wizard asks whether
// it may close, a running run is paused.

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class AutoTuner;
class MotorJournals;
struct WizardRefs;
struct WizardScreen;
struct WizardState;

class WizardRun : public QObject {
    Q_OBJECT
public:
    WizardRun(WizardState& state, WizardScreen& screen, WizardRefs& refs, QObject* parent = nullptr);
    ~WizardRun() override;

    /// The tuner whose runs the wizard drives; kept until the wizard goes.
    void setTuner(AutoTuner* tuner);
    /// The tuner while it lives (its events' object goes with it).
    AutoTuner* tuner() const { return m_tunerAlive ? m_autoTuner : nullptr; }
    /// The program's journals of the motors' temporary changes, which outlive the wizard.
    void setJournals(MotorJournals* journals) { m_journals = journals; }
    MotorJournals* journals() const { return m_journals; }

    /// Run on node (the wizard's node).
    void run(netlib::PhysDriveObj* node);
    void pause();
    /// The red ESC button on node.
    void eStop(netlib::PhysDriveObj* node);
    /// A question about closing is about to be asked: a running run pauses while it is open
    /// (true when it did).
    bool pauseForQuestion();
    /// The wizard stays open: the run paused for the question goes on.
    void resumeAfterQuestion();
    /// The wizard closes with the question answered Yes ("All auto-tuning progress and settings
    /// will be lost"): a run under way ends and keeps nothing of what it found.
    void loseRun();
    /// The tuner holds a paused run.
    bool runPaused() const;

signals:
    void changed();

private:
    void runStateChanged(int theState);
    void tuneStateChanged(const QString& enumStr, int progressPct);
    void showTuneState(const QString& text, bool error);
    void startRefused(const QString& text);

    WizardState& m_s;
    WizardScreen& m_screen;
    WizardRefs& m_refs;
    AutoTuner* m_autoTuner = nullptr;
    MotorJournals* m_journals = nullptr;
    QPointer<QObject> m_tunerAlive;
    QList<QMetaObject::Connection> m_tunerConnections;
    bool m_starting = false;
    /// The tuner's state as it told it last, and its words.
    QString m_toldState;
    QString m_toldStep;
};

} // namespace halvane
