#include "halvane/tuning/calibration/CalibrationRun.h"

#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "halvane/foundation/ObjectRef.h"

#include <utility>

namespace halvane::calib {

namespace {

constexpr int kMoveAccel = MotorJournal::kMoveAccelParam, kMoveVel = MotorJournal::kMoveVelParam;

/// The move generator of node (a failure when it has none).
netlib::StimGenObj& generator(netlib::PhysDriveObj& node) {
    return need(node.StimGen());
}

} // namespace

QString stoppedText(netlib::PhysDriveObj& node, const QString& during) {
    if (!node.IsEnabled()) return withLatchedAlerts(QStringLiteral("The motor was disabled during ") + during, &node);
    if (!node.IsReady()) return withLatchedAlerts(QStringLiteral("The motor was stopped during ") + during, &node);
    return {};
}

CalibrationRun::CalibrationRun(QString owner, QString howToEnd)
    : m_owner(std::move(owner)), m_howToEnd(std::move(howToEnd)) {
}
CalibrationRun::~CalibrationRun() = default;

void CalibrationRun::setJournals(MotorJournals* journals) {
    m_journals = journals;
}

MotorJournal& CalibrationRun::journal(netlib::PhysDriveObj& node) {
    if (!m_journals) throw netlib::OutsideError(91, m_owner, QStringLiteral("Object variable not set (the journals)"));
    return m_journals->of(node);
}

void CalibrationRun::hold(netlib::PhysDriveObj& node, int number) {
    netlib::ValueObj& p = need(node.Param(number));
    MotorJournal& j = journal(node);
    if (j.holds(p)) return;
    reread(&p, QStringLiteral("CalibrationRun:hold"));
    j.hold(p);
}

void CalibrationRun::holdEnable(netlib::PhysDriveObj& node) {
    journal(node).holdEnable(node);
}

void CalibrationRun::holdMoveSettings(netlib::PhysDriveObj& node) {
    MotorJournal& j = journal(node);
    // The motion interface and the parameter that shows it go back together; held as data, so
    // that a program killed during the run has them put back by the next one.
    for (const int n : {kMoveAccel, kMoveVel}) {
        netlib::ValueObj& p = need(node.Param(n));
        if (j.holds(p)) continue;
        reread(&p, QStringLiteral("CalibrationRun:holdMoveSettings"));
        j.holdRecipe(MotorJournal::keyOf(p), MotorJournal::labelOf(p), p.Value()->DblValue(),
                     {MotorJournal::Recipe::Kind::MoveParam, n, {}});
    }
}

void CalibrationRun::holdGenerator(netlib::PhysDriveObj& node) {
    MotorJournal& j = journal(node);
    netlib::StimGenObj& gen = generator(node);
    using Kind = MotorJournal::Recipe::Kind;
    // Put back the latest held first: the type goes back last, after the values that belong to it.
    j.holdRecipe(QStringLiteral("move generator type"), QStringLiteral("the move generator's type"), gen.StimMode(),
                 {Kind::GeneratorType, 0, {}});
    const struct {
        const char* name;
        netlib::ValueObj* (netlib::StimGenObj::*value)() const;
    } values[] = {{"distance", &netlib::StimGenObj::StimDistance},
                  {"velocity", &netlib::StimGenObj::StimVel},
                  {"acceleration", &netlib::StimGenObj::StimAccel}};
    for (const auto& v : values) {
        const QString name = QString::fromLatin1(v.name);
        j.holdRecipe(QStringLiteral("move generator ") + name, QStringLiteral("the move generator's ") + name,
                     (gen.*v.value)()->Value()->DblValue(), {Kind::GeneratorValue, 0, name});
    }
}

void CalibrationRun::letGo(netlib::PhysDriveObj& node, std::initializer_list<int> numbers) {
    if (!m_journals) return;
    QStringList keys{QString::fromLatin1(MotorJournal::kEnableKey)};
    for (const int n : numbers)
        keys << MotorJournal::keyOfParam(n);
    journal(node).letGoUnchanged(keys);
}

QString CalibrationRun::startRefusal(netlib::PhysDriveObj& node) {
    // Without the journals nothing it writes could go back: it writes nothing.
    if (!m_journals) return QStringLiteral("%1 has no journal of the motor's settings to hold them in").arg(m_owner);
    MotorJournal& j = journal(node);
    j.retry();
    if (j.waiting()) return j.notBackText();
    // Another procedure under way on this motor (a tuning run, the wizard's area page, the other
    // calibration) holds its settings: a calibration would change them under it.
    if (QString other = j.heldByOtherText(m_owner); !other.isEmpty()) return other;
    j.claim(m_owner, m_howToEnd);
    return {};
}

bool CalibrationRun::end(netlib::PhysDriveObj* node, long how, const QString& text, MotorJournal::End journalEnd) {
    const bool wasRunning = state != 0 || result == Running;
    state = 0;
    result = how;
    errText = text;
    capturePending = false;
    if (userScope.kept()) userScope.putBack();
    if (!wasRunning || !node) return wasRunning;
    // The enable request goes back with the rest, as the user had it (the journal disables the motor
    // the run enabled, before its mode and settings go back).
    if (m_journals) journal(*node).end(journalEnd);
    return true;
}

bool CalibrationRun::watch(netlib::PhysDriveObj& node, bool motorWatched, const QString& during,
                           const PerformanceTimerObj& captureTimer,
                           const std::function<void(const QString&)>& fail) const {
    // A motor that was switched off or reset under the run would measure nothing.
    if (motorWatched) {
        if (const QString why = stoppedText(node, during); !why.isEmpty()) {
            fail(why);
            return false;
        }
    }
    if (!capturePending) return true;
    if (captureTimer.IsTimedOut())
        fail(QStringLiteral("The capture did not complete within %1 s").arg(captureTimer.TimeoutMS() / 1000.0, 0, 'f', 1));
    return false;
}

void CalibrationRun::retry(netlib::PhysDriveObj* node) {
    if (userScope.kept()) userScope.putBack();
    if (!node) return;
    if (m_journals) journal(*node).retry();
}

} // namespace halvane::calib
