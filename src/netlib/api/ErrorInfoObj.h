#pragma once
// The description of a caught library error, for message boxes.

#include "netlib/api/NetObject.h"

#include <cstdint>

namespace netlib {

class OutsideError;

class ErrorInfoObj : public NetObject {
    Q_OBJECT
public:
    explicit ErrorInfoObj(QObject* parent = nullptr);
    QString typeName() const override { return QStringLiteral("ErrorInfoObj"); }

    void SetFromErr(const OutsideError& err);
    std::int32_t ErrCode() const { return m_code; }
    QString ErrText() const { return m_text; }
    QString ErrCaption() const { return m_caption; }

private:
    std::int32_t m_code = 0;
    QString m_text;
    QString m_caption;
};

} // namespace netlib
