#include "halvane/tuner/SavedNodeSettings.h"

#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/SoundSettingsObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

namespace {

template <class Fn> void statement(bool skipFailures, Fn&& fn) {
    if (skipFailures)
        netlib::skipFailure(std::forward<Fn>(fn));
    else
        fn();
}

} // namespace

void SavedNodeSettings::putBackAcquisition(TunerCapture& capture, bool skipFailures) const {
    statement(skipFailures, [&] { capture.SetupScopeCapture(trigSource, trigLocation, acqMode); });
    statement(skipFailures, [&] { capture.SetCaptureSweep(timeBase, false); });
    statement(skipFailures, [&] { capture.SetMonitorPort(monVar, monGain, monFilter); });
    capture.acquisitionPutBack();
}

void SavedNodeSettings::putBackLimitSwitchBit(const TunerBinding& binding, bool skipFailures) const {
    if (!limitSwitchBitSet) return;
    statement(skipFailures, [&] {
        netlib::ValueObj& p171 = binding.held(171);
        netlib::FieldObj& mode = need(p171.Field(QStringLiteral("Limit Switch Mode")));
        mode.setFieldVal(mode.FieldVal() | 4);
    });
}

void SavedNodeSettings::putBackSoundMask(const TunerBinding& binding, bool skipFailures) const {
    if (!binding.net()) return;
    statement(skipFailures, [&] { binding.net()->SoundSettings()->setSoundMask(soundMask); });
}

void SavedNodeSettings::putBackNodeSettings(const TunerBinding& binding, bool skipFailures) const {
    netlib::PhysDriveObj* node = binding.node();
    if (!node) return;
    statement(skipFailures, [&] { binding.held(23).Value()->setDblValue(trackLimit); });
    statement(skipFailures, [&] { node->Param(187)->Value()->setDblValue(2000); });
    netlib::StimGenObj* stim = node->StimGen();
    statement(skipFailures, [&] { need(stim).Stop(); });
    statement(skipFailures, [&] { need(stim).setStimMode(3); });
    statement(skipFailures, [&] { need(stim).StimValue1()->Value()->setDblValue(stimValue1); });
    statement(skipFailures, [&] { need(stim).StimValue2()->Value()->setDblValue(stimValue2); });
    statement(skipFailures, [&] { need(stim).setStimMode(stimMode); });
    statement(skipFailures, [&] { binding.heldMotion().setMoveSetting2(moveSetting2); });
    statement(skipFailures, [&] { binding.heldMotion().setMoveAccel(moveAccel); });
    statement(skipFailures, [&] { binding.heldMotion().setMoveSetting3(moveSetting3); });
    statement(skipFailures, [&] {
        if (netlib::FieldObj* pqx = node->Param(170)->Field(QStringLiteral("Pqx Enable")))
            pqx->setFieldVal(pqxEnable);
    });
}

} // namespace halvane
