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
    /// A title for the error's message box, in words: "Motor File" for an error of a motor file
    /// (source "MotorFile"), "Motor" for one of a node; otherwise the words of the source's object.
    QString ErrCaption() const { return m_caption; }
    /// The caption of an error of source.
    static QString captionOf(const QString& source);

private:
    std::int32_t m_code = 0;
    QString m_text;
    QString m_caption;
};

} // namespace netlib
