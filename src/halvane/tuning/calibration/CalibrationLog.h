#pragma once
// The data log of a calibration: a logger of the network library of its own with
// the calibration's file name ("accEnhData.log", "ROData.log"), made the first time
// logging is switched on; lines are written only while it is on.

#include <QtCore/QString>
#include <memory>

namespace netlib {
class LoggerObj;
}

namespace halvane {

class CalibrationLog {
public:
    explicit CalibrationLog(QString fileName);
    ~CalibrationLog();

    void setLogging(bool on);
    bool logging() const { return m_on; }
    /// Appends one line while logging is on; a failing log never stops the caller.
    void write(const QString& line);

private:
    QString m_fileName;
    std::unique_ptr<netlib::LoggerObj> m_logger;
    bool m_on = false;
};

} // namespace halvane
