#pragma once
// One COM port of the simulated world and the network behind it: a scenario hub
// with its nodes, a real serial port without a motor network (state 0), or a port
// that does not exist (state 6). It runs the network-state sequence of its adapter
// on the network ticks: 9 searching -> 5 testing -> 1 online (or 0 / 6); a reset
// goes 2 -> 5 -> 1.

#include "netlib/api/HubBackend.h"
#include "netlib/sim/Scenario.h"

#include <memory>
#include <optional>
#include <vector>

namespace netlib {
class NetAdapter;
}

namespace netlib::sim {

class SimNetwork;
class SimNode;

class SimHub : public HubBackend {
public:
    enum class Phase {
        Closed,
        Pending,
        Searching,
        Testing,
        Online,
        NoComm,
        Unavailable,
        ResetPending,
        Resetting
    };

    /// setup null: a port without a simulated hub.
    SimHub(SimNetwork* network, int port, const HubSpec* setup);
    ~SimHub() override;

    SimNetwork* network() const { return m_network; }
    NetAdapter* adapter() const { return m_adapter.get(); }
    int port() const { return m_port; }
    bool hasHub() const { return m_spec.has_value(); }
    const std::vector<std::unique_ptr<SimNode>>& nodes() const { return m_nodes; }
    Phase phase() const { return m_phase; }
    bool isOpen() const { return m_phase != Phase::Closed; }
    bool isOnline() const { return m_phase == Phase::Online; }
    bool isBusy() const;
    int networkNumber() const;

    void open();
    void close();
    void restart() override;
    /// Puts a new node object made from setup where node was (as a new firmware does at a
    /// restart) and returns it; the old object is retired.
    SimNode* replaceNode(const SimNode* node, const NodeSpec& setup);
    void requestReset();
    /// Returns true when it raised a transition (the background step then waits a tick).
    bool timerStep();
    void backgroundStep();

    /// Raises a NetworkError record (node address, negative for none; HRESULT code).
    void raiseNetworkError(int address, std::int32_t code);

    // Hub outputs.
    int brakeMode(int brake) const override;
    void setBrakeMode(int brake, int mode) override;
    bool powered24V() const override { return m_powered; }
    void setPowered24V(bool on) { m_powered = on; }

    // Test hooks.
    void setCablePulled(bool pulled);
    bool cablePulled() const { return m_cablePulled; }

private:
    void raise(int state);
    bool portPresent() const;
    void goOnline();
    void goOffline();
    /// Lists the nodes that are powered and drops the others; true when that changed the list.
    bool updateNodePresence();

    SimNetwork* m_network;
    int m_port;
    std::optional<HubSpec> m_spec;
    std::unique_ptr<NetAdapter> m_adapter;
    std::vector<std::unique_ptr<SimNode>> m_nodes;
    /// Node objects replaced at a restart (a new firmware makes a new node); kept so that
    /// the program's pointers to their node objects stay valid (they no longer answer).
    std::vector<std::unique_ptr<SimNode>> m_retired;
    Phase m_phase = Phase::Closed;
    bool m_cablePulled = false;
    bool m_powered = true;
    int m_brake[2] = {0, 0};
};

} // namespace netlib::sim
