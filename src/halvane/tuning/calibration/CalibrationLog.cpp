/*
 * Forwards a calibration's lines to a logger that is kept once made, so switching off and on again
 * reuses it under the same file name.
 */
#include "halvane/tuning/calibration/CalibrationLog.h"

#include "netlib/api/LoggerObj.h"
#include "netlib/api/SkipFailure.h"

namespace halvane {

CalibrationLog::CalibrationLog(QString fileName) : m_fileName(std::move(fileName)) {
}

CalibrationLog::~CalibrationLog() = default;

void CalibrationLog::setLogging(bool on) {
    m_on = on;
    if (on && !m_logger) {
        m_logger = std::make_unique<netlib::LoggerObj>();
        m_logger->setLogFileName(m_fileName);
    }
    // Before the first switch-on there is no logger to tell.
    if (m_logger) m_logger->setLogging(on);
}

void CalibrationLog::write(const QString& line) {
    if (m_on && m_logger) netlib::skipFailure([&] { m_logger->LogData(line); });
}

} // namespace halvane
