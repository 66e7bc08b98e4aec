#pragma once
// An acquisition engine that a test drives by hand, for the live acquisition of a scope
// container: it records what the oscilloscope asks of it and delivers the captures the
// test scripts, record by record.

#include "netlib/api/AcqSampleRec.h"
#include "netlib/api/AcquisitionBackend.h"

#include <functional>
#include <vector>

/// An acquisition engine the test drives by hand: it records what the panel asks of it
/// and delivers the captures the test scripts.
struct ScriptedEngine : netlib::AcquisitionBackend {
    Callbacks cb;
    int mode = 0;
    bool running = false;
    int state = Idle;
    bool forceArmed = false;
    int forceTriggers = 0;
    int stops = 0;
    double tb = 1.0;
    double period = 0.125;
    std::vector<netlib::AcqSampleRec> buf;
    double start = 0;
    bool has = false;
    std::vector<int> modeWrites;
    /// The capture filling now was started to be taken once (a forced capture while
    /// stopped): it ends without arming the next one, whatever the mode is by then.
    bool once = false;

    Callbacks& callbacks() override { return cb; }
    int acquireMode() const override { return mode; }
    void setAcquireMode(int m) override {
        modeWrites.push_back(m);
        const bool changed = m != mode;
        mode = m;
        if (changed && cb.triggerModeChanged) cb.triggerModeChanged(m);
    }
    void startAcq() override {
        const bool was = running;
        running = true;
        if (state != Filling) state = Armed;
        if (!was && cb.startAcquire) cb.startAcquire();
    }
    void stopAcq() override {
        ++stops;
        const bool was = running;
        running = false;
        state = Idle;
        if (was && cb.stopAcquire) cb.stopAcquire();
    }
    bool acqRunning() const override { return running; }
    int acqState() const override { return state; }
    bool armed() const override { return state == Armed; }
    bool forceArm() const override { return forceArmed; }
    void setForceArm(bool on) override { forceArmed = on; }
    void forceTrigger() override { ++forceTriggers; }
    void setTriggerSource(int) override {}
    void setTriggerLevel(double) override {}
    void setTriggerLocation(double) override {}
    double timeBaseMs() const override { return tb; }
    bool setTimeBaseMs(double ms) override {
        if (!(ms > 0) || ms > 400) return false;
        tb = ms;
        return true;
    }
    double samplePeriodMs() const override { return period; }
    bool hasSamples() const override { return has; }
    double dataStart() const override { return start; }
    const std::vector<netlib::AcqSampleRec>& buffer() const override { return buf; }
    std::vector<netlib::AcqSampleRec> getSamples(double, double) const override { return buf; }
    void clearData() override {
        buf.clear();
        has = false;
    }

    static netlib::AcqSampleRec rec(double t, float value, bool valid = true) {
        netlib::AcqSampleRec r;
        r.timeMs = t;
        r.channel0 = value;
        r.channel0Valid = valid ? -1 : 0;
        return r;
    }
    /// The trigger: the capture starts filling at `from` with its first record.
    void trigger(double from, float firstValue = 0) {
        state = Filling;
        start = from;
        has = false;
        buf = {rec(from, firstValue)};
        if (cb.triggerArmed) cb.triggerArmed(false);
        cb.triggered();
        deliver({buf[0]});
    }
    void deliver(std::vector<netlib::AcqSampleRec> block) {
        if (buf.empty() || buf.back().timeMs != block.front().timeMs)
            buf.insert(buf.end(), block.begin(), block.end());
        cb.progressBlock(block);
    }
    /// More records following the last one, values from f(i).
    void fill(int n, const std::function<float(int)>& f) {
        std::vector<netlib::AcqSampleRec> block;
        const double t0 = buf.back().timeMs;
        for (int i = 1; i <= n; ++i) block.push_back(rec(t0 + i * period, f(i)));
        deliver(block);
    }
    void complete() {
        has = true;
        state = (running && !once && (mode == 1 || mode == 4)) ? Armed : Complete;
        once = false;
        cb.bufferComplete();
    }
};
