#pragma once
// What the tuning wizard holds of its node: the parameters and fields it reads
// and writes, the set-area marks derived from the counts per revolution, the jog
// speed it edits (a local value shown in the node's velocity units) and, for a
// node of type 95, the object through which it takes the node's inputs. Bound at
// attach with each reference the node lacks left null; let go at release, except
// the Volts-Q fields and parameters 70, 267 and 381, which a closing wizard still
// writes. It keeps no operating mode of its own: the mode the start gains and a run
// change goes back through the motor's journal, as every other setting does.

#include "halvane/tuning/wizard/WizardMotion.h"
#include "halvane/tuning/wizard/WizardTexts.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <memory>

class QObject;

namespace netlib {
class FieldObj;
class NetLib;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class jogAndSwInputs;

struct WizardRefs {
    QPointer<netlib::ValueObj> statusReg, posnVal, trqLimitVal, countsPerRevVal, enableReqVal;
    QPointer<netlib::ValueObj> alertReg, param381Val, param70Val;
    QPointer<netlib::FieldObj> fldEnableReq, fldUserStop, fldVoltsQ, fldStopWhenNeg, fldStopWhenPos;
    QPointer<netlib::FieldObj> fldDisabled;
    double startPosn = 0;
    /// 45 degrees (the smallest stroke that lets the user go on), 4 and 50 revolutions.
    double minStroke = 0, fourRevs = 0, fiftyRevs = 0;
    std::unique_ptr<netlib::ValueObj> jogVelocity;
    jogAndSwInputs* jogIo = nullptr;

    /// Binds every reference of node (each failing one skipped) and, for a node of type 95,
    /// takes its inputs through a new jogAndSwInputs owned by owner.
    void bind(netlib::NetLib* net, netlib::PhysDriveObj* node, QObject* owner);
    /// Lets go of the node's references and gives its inputs back to its connector.
    void release();
    /// The references the motion works with.
    WizardMotion::Refs motionRefs(netlib::PhysDriveObj* node) const;

    /// A shutdown is latched: an alert that stops the motor, or "User Stop".
    bool isShutdownPresent(netlib::PhysDriveObj* node) const;
    /// The alert register's fields, read anew.
    QList<WizardTexts::AlertField> alertFields() const;
    /// The jog speed (0 without one).
    double jogSpeed() const;

private:
    void bindJogVelocity(netlib::PhysDriveObj* node);
    bool isAlertShutdown(netlib::PhysDriveObj* node) const;
};

} // namespace halvane
