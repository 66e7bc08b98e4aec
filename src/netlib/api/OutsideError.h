#pragma once
// The one error type of the network library and the values library: an
// HRESULT-style number, the source ("Class:Member") and a description.

#include <QtCore/QString>
#include <cstdint>
#include <exception>
#include <string>

namespace netlib {

class OutsideError : public std::exception {
public:
    OutsideError(std::int32_t number, QString source, QString description);

    std::int32_t number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::int32_t m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};

} // namespace netlib
