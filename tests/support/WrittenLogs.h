#pragma once
#include "platform/FileWorker.h"

#include <gtest/gtest.h>

namespace testsupport {

/// The logs' lines a test handed over are in their files before the next test begins: no line of
/// one test is written under the next one's file calls or into a folder it has removed.
class WrittenLogs : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { platform::LogAppender::flush(); }
};

} // namespace testsupport
