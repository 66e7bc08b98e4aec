#pragma once
// What the firmware-update window's run tells the rest of the program: the tool
// windows pass its events on to the one who answers them (the motor commands,
// which show the flashing notice in the offline view).

namespace halvane {

class FlashingEvents {
public:
    virtual ~FlashingEvents() = default;
    /// The firmware-update window begins to write firmware.
    virtual void FlashingStarted() = 0;
};

} // namespace halvane
