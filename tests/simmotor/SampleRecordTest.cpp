/*
 * Pins the size, alignment and field offsets of the sample record, so that code reaching a field
 * by its byte offset finds it, and checks with a two-element array that the stride is 48 bytes
 * too.
 */
#include "netlib/sim/motor/AcqSampleRec.h"

#include <gtest/gtest.h>

using netlib::sim::AcqSampleRec;

TEST(AcqSampleRec, LayoutMatchesTheReadersOffsets) {
    EXPECT_EQ(sizeof(AcqSampleRec), 48u);
    EXPECT_EQ(alignof(AcqSampleRec), 8u);
    EXPECT_EQ(offsetof(AcqSampleRec, timeMs), 0u);
    EXPECT_EQ(offsetof(AcqSampleRec, channel0), 8u);
    EXPECT_EQ(offsetof(AcqSampleRec, moveState), 24u);
    EXPECT_EQ(offsetof(AcqSampleRec, driveState), 28u);
    EXPECT_EQ(offsetof(AcqSampleRec, flag34), 34u);
    EXPECT_EQ(offsetof(AcqSampleRec, channel0Valid), 38u);
    // an array of records is packed without gaps
    AcqSampleRec recs[2];
    EXPECT_EQ(reinterpret_cast<char*>(&recs[1]) - reinterpret_cast<char*>(&recs[0]), 48);
}
