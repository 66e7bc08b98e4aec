/*
 * Stands in for the network, hub and node sides of the netlib API, so that what the API asks of
 * them can be compared as one list of strings. The three recording classes hold a reference to one
 * CallLog, which puts their entries in a single sequence, and that log must outlive them. Most
 * commands append a line and, where a getter has to show the effect later, also store the value.
 * Getters answer from fields, many of them public so that a test can change them between two API
 * calls, and leave no line.
 */
#pragma once
// A network backend that is not the simulator: it keeps what a test gives it and
// records every call the API makes into it, in order, as text ("openPorts 3,5").
// The seam tests link only netlib_api, so the API must work on this alone.

#include "netlib/api/HubBackend.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetworkBackend.h"
#include "netlib/api/NodeBackend.h"
#include "netlib/api/NodeReportSource.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QStringList>
#include <memory>
#include <vector>

// Shared by reference between the recorders, so the order of the entries is the order of the calls
// even when they land on different objects.
class CallLog {
public:
    void add(const QString& call) { m_calls.append(call); }
    // Returns the entries and empties the log, so each check sees just the calls made since the
    // previous take(). A second take() with no call in between returns an empty list.
    QStringList take() {
        QStringList c = m_calls;
        m_calls.clear();
        return c;
    }

private:
    QStringList m_calls;
};

class RecordingNetwork : public netlib::NetworkBackend {
public:
    explicit RecordingNetwork(CallLog& log) : m_log(log) {}

    const netlib::NetList<netlib::NetAdapter>& networks() const override { return adapters; }
    const netlib::NetList<netlib::PhysDriveObj>& nodes() const override { return nodeList; }
    // The ports are joined with commas in the order given: 3, 5 and 7 become "openPorts 3,5,7". An
    // empty list leaves "openPorts " with its trailing space.
    void openPorts(const QList<int>& ports) override {
        QStringList p;
        for (int port : ports)
            p.append(QString::number(port));
        m_log.add(QStringLiteral("openPorts ") + p.join(QLatin1Char(',')));
    }
    void closePorts() override { m_log.add(QStringLiteral("closePorts")); }
    void restart() override { m_log.add(QStringLiteral("restart")); }
    void resetAll() override { m_log.add(QStringLiteral("resetAll")); }
    bool busy() const override { return isBusy; }
    void holdOff(double ms) override { m_log.add(QStringLiteral("holdOff %1").arg(ms)); }
    double nowMs() const override { return now; }
    // The name is logged before fn runs, so a handler that fails still leaves its "guard" line,
    // followed by a "handler error" line. The function runs synchronously, inside this call.
    // Exceptions other than OutsideError pass through to the caller.
    void guard(const char* what, const std::function<void()>& fn) const override {
        m_log.add(QStringLiteral("guard ") + QLatin1String(what));
        try {
            fn();
        } catch (const netlib::OutsideError& e) {
            // The error ends here as text and is not thrown again, so the code that raised the
            // event continues as if the handler had returned normally.
            m_log.add(QStringLiteral("handler error ") + e.description());
        }
    }

    // Both lists are handed out by reference, so what a test appends after the network was created
    // is seen by the next networks() or nodes() call.
    netlib::NetList<netlib::NetAdapter> adapters;
    netlib::NetList<netlib::PhysDriveObj> nodeList;
    bool isBusy = false;
    double now = 0;

private:
    CallLog& m_log;
};

class RecordingHub : public netlib::HubBackend {
public:
    explicit RecordingHub(CallLog& log) : m_log(log) {}
    // The brake number is used directly as an index into the two slots, so it must be 0 or 1.
    int brakeMode(int brake) const override { return brakes[brake]; }
    // Logs and stores: after setBrakeMode(1, 2) the log holds "setBrakeMode 1 2" and brakeMode(1)
    // returns 2.
    void setBrakeMode(int brake, int mode) override {
        m_log.add(QStringLiteral("setBrakeMode %1 %2").arg(brake).arg(mode));
        brakes[brake] = mode;
    }
    bool powered24V() const override { return powered; }
    // The "hub " prefix keeps this entry apart from the network's own "restart" in the shared log.
    void restart() override { m_log.add(QStringLiteral("hub restart")); }

    int brakes[2] = {0, 0};
    bool powered = true;

private:
    CallLog& m_log;
};

// A node with no setup texts, history or input-limit choices.
class EmptyReportSource : public netlib::NodeReportSource {
public:
    netlib::SetupTextObj* setupText() const override { return nullptr; }
    netlib::LineSetupObj* lineSetup() const override { return nullptr; }
    netlib::TextBlockObj* textBlock() const override { return nullptr; }
    // Null stands for no history at all, while inputLimitChoices() returns a reference and so
    // needs a real empty list, m_none, to refer to.
    const netlib::NetList<netlib::NetObject>* exceptionHistory() const override { return nullptr; }
    const netlib::NetList<netlib::ValNumObj>& inputLimitChoices() const override { return m_none; }
    int inputLimitChoice() const override { return 0; }
    bool showGroup11() const override { return false; }
    QString modeLineActionText() const override { return {}; }
    QString summaryText() const override { return {}; }

private:
    netlib::NetList<netlib::ValNumObj> m_none;
};

// A node whose answers are fixed or set by the test. It serves both as the backend of the node
// object and, through addParam(), as the backend of the parameters, so value writes and node
// commands end up in the same log.
class RecordingNode : public netlib::NodeBackend {
public:
    RecordingNode(CallLog& log, netlib::NetAdapter* adapter) : m_log(log), m_adapter(adapter) {
        // The identity texts differ from one another, so a getter that returned the wrong field
        // would fail its comparison.
        ident.className = QStringLiteral("nodeTestClass");
        ident.nodeType = 7;
        ident.firmware = 0x02030004;
        ident.firmwareChip = QStringLiteral("CHIP-7");
        ident.firmwareText = QStringLiteral("2.3.4");
        ident.hardwareId = QStringLiteral("HW-7");
        ident.modelText = QStringLiteral("MODEL-7");
        ident.modelClass = 2;
        // The motion object is given this node as its backend, so a call such as MovePosn(4000, 1)
        // on it arrives in movePosn() below and is logged there.
        m_motion = std::make_unique<netlib::MotionObj>(this);
    }

    /// Adds a node parameter bound to this backend.
    netlib::ValueObj* addParam(int number, const QString& name, double value) {
        auto v = std::make_unique<netlib::ValueObj>();
        v->setNumber(number);
        v->setParamName(name);
        // The starting value leaves no line in the log: after addParam(1, "Kv", 5) the first entry
        // belongs to the test's own write.
        v->setInitialValue(value);
        v->bindBackend(this);
        // The raw pointer stays valid after the move on the next line, because moving a unique_ptr
        // or growing the vector does not move the object it owns.
        m_byName.append(v.get(), name);
        m_params.push_back(std::move(v));
        // The local pointer is null after the move, so the result is taken from the vector. The
        // node keeps ownership.
        return m_params.back().get();
    }

    // ValueBackend.
    int accessLevel() const override { return access; }
    // The attempt is logged before it is judged, so a refused write still leaves its "checkWrite"
    // line. Refusal is the exception; returning normally lets the write go on.
    void checkWrite(const netlib::ValueObj& v, double newValue) override {
        m_log.add(QStringLiteral("checkWrite %1 %2").arg(v.Number()).arg(newValue));
        if (refuseWrites)
            throw netlib::OutsideError(0x8004020B, QStringLiteral("RecordingNode"),
                                       QStringLiteral("refused"));
    }
    // By now the value already holds the new number, so the old one has to be passed in. A write
    // of 7 over 5 on parameter 1 logs "valueWritten 1 5 -> 7".
    void valueWritten(netlib::ValueObj& v, double oldValue) override {
        m_log.add(QStringLiteral("valueWritten %1 %2 -> %3").arg(v.Number()).arg(oldValue).arg(v.raw()));
    }
    // Logs the request and returns 0 without touching the value, so a parameter keeps what it was
    // last given.
    std::int32_t reread(netlib::ValueObj& v) override {
        m_log.add(QStringLiteral("reread %1").arg(v.Number()));
        return 0;
    }
    void commit(netlib::ValueObj& v, double value) override {
        m_log.add(QStringLiteral("commit %1 %2").arg(v.Number()).arg(value));
    }

    // NodeBackend.
    netlib::NodeIdentity identity() const override { return ident; }
    // Searches in the order of adding, so of two parameters with the same number the first is
    // found. An unknown number gives null, which the node object turns into its "not supported"
    // error.
    netlib::ValueObj* param(int number) const override {
        for (const auto& v : m_params)
            if (v->Number() == number) return v.get();
        return nullptr;
    }
    const netlib::NetList<netlib::ValueObj>& paramsByName() const override { return m_byName; }
    int address() const override { return 0x12; }
    QString userId() const override { return m_userId; }
    void setUserId(const QString& id) override {
        m_log.add(QStringLiteral("setUserId ") + id);
        m_userId = id;
    }
    QString configFileName() const override { return m_configFile; }
    void setConfigFileName(const QString& name) override { m_configFile = name; }
    bool configModified() const override { return false; }
    netlib::DriveInfoObj* driveInfo() const override { return nullptr; }
    const netlib::NodeReportSource& reportSource() const override { return m_report; }
    netlib::LockLevelObj* lockLevel() const override { return m_lock.get(); }
    int treeState() const override { return m_treeState; }
    void setTreeState(int state) override { m_treeState = state; }
    bool updatingFirmware() const override { return m_updating; }
    // The flag is logged as a number: true appears as "setUpdatingFirmware 1".
    void setUpdatingFirmware(bool on) override {
        m_log.add(QStringLiteral("setUpdatingFirmware %1").arg(on));
        m_updating = on;
    }
    int baudRate() const override { return m_baud; }
    void setBaudRate(int baud) override { m_baud = baud; }
    bool channelSwitch() const override { return false; }
    void setChannelSwitch(bool) override {}
    netlib::NetAdapter* adapter() const override { return m_adapter; }
    // A node made without an adapter reports port 0 instead of following a null pointer.
    int portNumber() const override { return m_adapter ? m_adapter->PortNumber() : 0; }

    netlib::MotionObj* motion() const override { return m_motion.get(); }
    netlib::ScopeObj* scope() const override { return nullptr; }
    netlib::StimGenObj* stimGen() const override { return nullptr; }
    netlib::MonitorPortObj* monitorPort() const override { return nullptr; }
    // This getter and the three after it return references, so they share one empty list that
    // lives as long as the node.
    const netlib::NetList<netlib::ValNumObj>& stimTypes() const override { return m_empty; }
    const netlib::NetList<netlib::ValNumObj>& monitorVariables() const override { return m_empty; }
    const netlib::NetList<netlib::ValNumObj>& monitorFilters() const override { return m_empty; }
    const netlib::NetList<netlib::ValNumObj>& vmtLevels() const override { return m_empty; }

    bool reachable() const override { return online; }
    int nodeState() const override { return state; }
    bool enableReq() const override { return m_enableReq; }
    void setEnableReq(bool on) override {
        m_log.add(QStringLiteral("setEnableReq %1").arg(on));
        m_enableReq = on;
    }
    // Follows the request at once, with no delay as a real drive would have.
    bool isEnabled() const override { return m_enableReq; }
    bool isReady() const override { return online; }
    bool alertPresent() const override { return false; }
    void clearAlerts() override { m_log.add(QStringLiteral("clearAlerts")); }
    void clearShutdown() override { m_log.add(QStringLiteral("clearShutdown")); }
    void requestReset() override { m_log.add(QStringLiteral("requestReset")); }
    void resetAllNodes() override { m_log.add(QStringLiteral("resetAllNodes")); }
    void updateStatus() override { m_log.add(QStringLiteral("updateStatus")); }

    void nodeStop(int code) override { m_log.add(QStringLiteral("nodeStop %1").arg(code)); }
    void movePosn(double target, int mode) override {
        m_log.add(QStringLiteral("movePosn %1 %2").arg(target).arg(mode));
    }
    void moveVelocity(double velocity) override {
        m_log.add(QStringLiteral("moveVelocity %1").arg(velocity));
    }
    void addToPosition(double delta) override { m_log.add(QStringLiteral("addToPosition %1").arg(delta)); }
    double moveAccel() const override { return m_accel; }
    // The move rates are stored without a log line, so a test checks them by reading them back.
    void setMoveAccel(double v) override { m_accel = v; }
    double moveDecel() const override { return m_decel; }
    void setMoveDecel(double v) override { m_decel = v; }
    double posnMoveVel() const override { return m_vel; }
    void setPosnMoveVel(double v) override { m_vel = v; }
    double moveSetting3() const override { return 0; }
    void setMoveSetting3(double) override {}
    // This and the next two getters share one flag, so a test switches them together.
    bool moveDone() const override { return done; }
    bool moveSettled() const override { return done; }
    bool motionComplete() const override { return done; }

    void storeGains(int set) override { m_log.add(QStringLiteral("storeGains %1").arg(set)); }
    void recallGains(int set) override { m_log.add(QStringLiteral("recallGains %1").arg(set)); }
    // Stays false even after storeGains(), which just logs.
    bool gainSetStored(int) const override { return false; }

    netlib::NodeIdentity ident;
    int access = 2;
    bool refuseWrites = false;
    bool online = true;
    int state = 3;
    bool done = true;

private:
    CallLog& m_log;
    netlib::NetAdapter* m_adapter;
    // Starts at level 2, like the access field, but the two are separate: lowering the adapter's
    // level changes this object, while accessLevel() keeps returning the field.
    std::unique_ptr<netlib::LockLevelObj> m_lock = std::make_unique<netlib::LockLevelObj>(2);
    std::unique_ptr<netlib::MotionObj> m_motion;
    // Owns the parameters. The list by name points to the same objects, and being declared later
    // it is destroyed first.
    std::vector<std::unique_ptr<netlib::ValueObj>> m_params;
    netlib::NetList<netlib::ValueObj> m_byName;
    EmptyReportSource m_report;
    netlib::NetList<netlib::ValNumObj> m_empty;
    QString m_userId;
    QString m_configFile;
    int m_treeState = 0;
    bool m_updating = false;
    int m_baud = 115200;
    bool m_enableReq = false;
    double m_accel = 1000;
    double m_decel = 1000;
    double m_vel = 100;
};
