/*
 * Writes the kept sound mask straight to the network and leaves the scope to ScopeSettings, so the
 * scope part alone reports whether something is still waiting to go back.
 */
#include "halvane/tuner/SavedNodeSettings.h"

#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/SoundSettingsObj.h"

namespace halvane {

namespace {

template <class Fn> void statement(bool skipFailures, Fn&& fn) {
    // Without skipFailures an exception out of fn reaches the caller.
    if (skipFailures)
        netlib::skipFailure(std::forward<Fn>(fn));
    else
        fn();
}

} // namespace

bool SavedNodeSettings::putBackScope(TunerCapture& capture) {
    capture.acquisitionPutBack();
    return userScope.putBack();
}

void SavedNodeSettings::putBackSoundMask(const TunerBinding& binding, bool skipFailures) const {
    if (!binding.net()) return;
    statement(skipFailures, [&] { binding.net()->SoundSettings()->setSoundMask(soundMask); });
}

} // namespace halvane
