/*
 * Carries a calibration run from start to end around the motor's journal, which keeps the values
 * to put back. startRefusal comes first and claims the journal; the hold methods then record
 * settings before the run writes them. end resets the run's state, requests the disable and closes
 * the journal, and retry repeats what did not get through.
 */
#include "halvane/tuning/CalibrationRun.h"

#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "halvane/tuner/TunerBinding.h"

#include <utility>

namespace halvane::calib {

namespace {

constexpr int kMoveAccel = 159, kMoveVel = 161;

/// The move generator of node (a failure when it has none).
netlib::StimGenObj& generator(netlib::PhysDriveObj& node) {
    return need(node.StimGen());
}

} // namespace

// Enabled is tested before ready, so a motor that is neither is reported as disabled. Empty text
// means the run may go on.
QString stoppedText(netlib::PhysDriveObj& node, const QString& during) {
    if (!node.IsEnabled()) return withLatchedAlerts(QStringLiteral("The motor was disabled during ") + during, &node);
    if (!node.IsReady()) return withLatchedAlerts(QStringLiteral("The motor was stopped during ") + during, &node);
    return {};
}

CalibrationRun::CalibrationRun(QString owner) : m_owner(std::move(owner)) {
}
CalibrationRun::~CalibrationRun() = default;

void CalibrationRun::setJournals(MotorJournals* journals) {
    m_journals = journals;
}

// Given journals take precedence over the run's own set, which is made on first use. Set them
// before the first hold: values held in the own set are no longer reached from here afterwards.
MotorJournal& CalibrationRun::journal(netlib::PhysDriveObj& node) {
    if (m_journals) return m_journals->of(node);
    if (!m_own) m_own = std::make_unique<MotorJournals>();
    return m_own->of(node);
}

void CalibrationRun::hold(netlib::PhysDriveObj& node, int number) {
    netlib::ValueObj& p = need(node.Param(number));
    MotorJournal& j = journal(node);
    // The first record stands: a second hold, after the run's write, would take the run's own
    // value for the motor's.
    if (j.holds(p)) return;
    reread(&p, QStringLiteral("CalibrationRun:hold"));
    j.hold(p);
}

void CalibrationRun::holdMoveSettings(netlib::PhysDriveObj& node) {
    MotorJournal& j = journal(node);
    // The motion interface and the parameter that shows it go back together.
    const struct {
        int number;
        void (netlib::MotionObj::*set)(double);
    } settings[] = {{kMoveAccel, &netlib::MotionObj::setMoveAccel}, {kMoveVel, &netlib::MotionObj::setPosnMoveVel}};
    for (const auto& s : settings) {
        netlib::ValueObj& p = need(node.Param(s.number));
        if (j.holds(p)) continue;
        reread(&p, QStringLiteral("CalibrationRun:holdMoveSettings"));
        // Number and setter are copied because the put-back runs later, when this table no longer
        // exists.
        const int n = s.number;
        const auto set = s.set;
        j.holdValue(MotorJournal::keyOf(p), MotorJournal::keyOf(p), p.Value()->DblValue(),
                    [n, set](netlib::PhysDriveObj& nd, double v) {
                        (need(nd.Motion()).*set)(v);
                        nd.Param(n)->Value()->setDblValue(v);
                    });
    }
}

void CalibrationRun::holdGenerator(netlib::PhysDriveObj& node) {
    MotorJournal& j = journal(node);
    netlib::StimGenObj& gen = generator(node);
    // Put back the latest held first: the type goes back last, after the values that belong to it.
    j.holdValue(QStringLiteral("move generator type"), QStringLiteral("the move generator's type"),
                gen.StimMode(), [](netlib::PhysDriveObj& nd, double v) {
                    // The journal carries doubles, so the integer type travels as one and is cast
                    // back.
                    generator(nd).setStimMode(static_cast<int>(v));
                });
    const struct {
        const char* key;
        const char* label;
        netlib::ValueObj* (netlib::StimGenObj::*value)() const;
    } values[] = {{"move generator distance", "the move generator's distance", &netlib::StimGenObj::StimDistance},
                  {"move generator velocity", "the move generator's velocity", &netlib::StimGenObj::StimVel},
                  {"move generator acceleration", "the move generator's acceleration",
                   &netlib::StimGenObj::StimAccel}};
    for (const auto& v : values) {
        // The getter is kept instead of the value object, so the put-back looks the value up on
        // the node it is handed.
        const auto get = v.value;
        j.holdValue(QString::fromLatin1(v.key), QString::fromLatin1(v.label), (gen.*get)()->Value()->DblValue(),
                    [get](netlib::PhysDriveObj& nd, double x) { (generator(nd).*get)()->Value()->setDblValue(x); });
    }
}

QString CalibrationRun::startRefusal(netlib::PhysDriveObj& node) {
    MotorJournal& j = journal(node);
    // Leftovers of an earlier run go back first. While some still wait the start is refused, as
    // holding now could record them as the motor's own settings.
    j.retry();
    if (j.waiting()) return j.notBackText();
    // Another procedure under way on this motor (a tuning run, the wizard's area page, the other
    // calibration) holds its settings: a calibration would change them under it.
    if (QString other = j.heldByOtherText(m_owner); !other.isEmpty()) return other;
    j.claim(m_owner);
    return {};
}

bool CalibrationRun::end(netlib::PhysDriveObj* node, long how, const QString& text, MotorJournal::End journalEnd) {
    // Taken before both fields are overwritten. A run at state 0 whose result is still Running
    // counts as running, so its motor is disabled too.
    const bool wasRunning = state != 0 || result == Running;
    state = 0;
    result = how;
    errText = text;
    capturePending = false;
    if (userScope.kept()) userScope.putBack();
    if (!wasRunning || !node) return wasRunning;
    // A failed disable request is remembered for retry, and does not keep the journal from being
    // ended.
    m_disablePending = !netlib::skipFailure([&] { node->setEnableReq(false); });
    journal(*node).end(journalEnd);
    return true;
}

void CalibrationRun::retry(netlib::PhysDriveObj* node) {
    // The scope needs no node, so it goes back even when node is null.
    if (userScope.kept()) userScope.putBack();
    if (!node) return;
    if (m_disablePending) m_disablePending = !netlib::skipFailure([&] { node->setEnableReq(false); });
    journal(*node).retry();
}

} // namespace halvane::calib
