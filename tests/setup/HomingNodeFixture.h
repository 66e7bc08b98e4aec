#pragma once
// "Axis A" of the built-in network on the manual clock, with what the homing and
// operating mode tests read and set on it and what they look for in its record.

#include "PanelTestHost.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <gtest/gtest.h>

class HomingNodeFixture : public ::testing::Test {
protected:
    using Entry = netlib::sim::SimNode::LogEntry;

    void SetUp() override {
        node = host.node(1);
        sim = host.simNode(1);
        ASSERT_TRUE(node && sim);
    }
    void TearDown() override { host.release(); }

    void enable() {
        node->setEnableReq(true);
        host.ticks(4);
    }
    void setValue(int number, double v) { node->Param(number)->Value()->setDblValue(v); }
    void setField(int number, const char* name, std::int64_t v) {
        node->Param(number)->Field(QString::fromLatin1(name))->setFieldVal(v);
    }
    /// The node's field as it reads now.
    std::int64_t field(int number, const char* name) {
        node->Param(number)->Refresh();
        return node->Param(number)->Field(QString::fromLatin1(name))->FieldVal();
    }
    double position() {
        node->Param(68)->Refresh();
        return node->Param(68)->Value()->DblValue();
    }
    /// The written parameters in order (a field write is a write of its parameter).
    QList<int> writes() const {
        QList<int> out;
        for (const Entry& e : sim->log())
            if (e.kind == Entry::Write) out << e.number;
        return out;
    }
    /// The motion entries of the record as "Command number value".
    QStringList motions() const {
        QStringList out;
        for (const Entry& e : sim->log())
            if (e.kind == Entry::Motion)
                out << QStringLiteral("%1 %2 %3").arg(e.command).arg(e.number).arg(e.value, 0, 'f', 0);
        return out;
    }

    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;
};
