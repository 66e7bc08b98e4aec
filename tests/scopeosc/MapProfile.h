#pragma once
// The oscilloscope's settings profile in memory: what it reads and what it was
// told to write, in order.

#include "panels/scope/osc/Oscilloscope.h"

#include <map>
#include <utility>
#include <vector>

struct MapProfile : panels::osc::OscProfile {
    std::map<QString, QString> values;
    std::vector<std::pair<QString, QString>> writes;
    mutable int reads = 0;
    QString read(const QString& name, const QString& fallback) const override {
        ++reads;
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    void write(const QString& name, const QString& value) override {
        values[name] = value;
        writes.emplace_back(name, value);
    }
    int writesOf(const QString& name) const {
        int n = 0;
        for (const auto& w : writes) n += w.first == name;
        return n;
    }
};
