#pragma once
// The mark of a failure that no statement-by-statement skipping may swallow (skipFailure raises it
// again, with or without an onError): a hold the motor's journal refused must stop the procedure
// that met it, with its own words, however the procedure's statements are wrapped.

namespace netlib {

class Unskippable {
public:
    virtual ~Unskippable() = default;
};

} // namespace netlib
