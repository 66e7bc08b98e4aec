#pragma once
#include "platform/FileWorker.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace testsupport {

/// The logs' lines a test handed over are in their files before the next test begins: no line of
/// one test is written under the next one's file calls or into a folder it has removed.
class WrittenLogs : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { platform::LogAppender::flush(); }
};

/// The library log's folder (HALVANE_LOG_DIR) pointed at a test's own folder for as long as it
/// lives. The log worker writes behind: as it goes, every line handed over is written, while the
/// folder is still there (a line written later would make the removed folder again).
class LogFolder {
public:
    explicit LogFolder(const QString& folder) : m_env("HALVANE_LOG_DIR", folder) {}
    ~LogFolder() { platform::LogAppender::flush(); }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

private:
    ScopedEnv m_env;
};

} // namespace testsupport
