#pragma once
// The tuner while this version has none: it takes the node it is given and
// raises no events.

#include "halvane/tuner/AutoTuner.h"

#include <QtCore/QObject>

namespace halvane {

class TunerPlaceholder : public QObject, public AutoTuner {
    Q_OBJECT
public:
    explicit TunerPlaceholder(QObject* parent = nullptr) : QObject(parent) {}

    void NetRefs(netlib::PhysDriveObj*, netlib::NetLib*) override {}
    void setEvents(AutoTunerEvents*) override {}
};

} // namespace halvane
