#pragma once
// What a network adapter asks of the hub behind its port (the driver functions
// for brakes, the 24 V supply and restarting the network use it).

namespace netlib {

class HubBackend {
public:
    virtual ~HubBackend() = default;

    virtual int brakeMode(int brake) const = 0;
    virtual void setBrakeMode(int brake, int mode) = 0;
    virtual bool powered24V() const = 0;
    /// Restarts the network (it searches and loads its nodes again).
    virtual void restart() = 0;
};

} // namespace netlib
