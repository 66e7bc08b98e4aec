#pragma once
// A user's file saved through a QIODevice: what is written goes to memory, and commit() saves it
// whole (platform::writeWhole, named among the saves in progress while it runs). Nothing reaches
// the file before commit(); a failed commit leaves the file as it was, with the reason in
// errorString(). For code that writes through a device; code that has its bytes calls writeWhole.

#include "platform/FileCalls.h"

#include <QtCore/QBuffer>

namespace platform {

class SaveFile : public QBuffer {
public:
    explicit SaveFile(const QString& name) : m_name(name) { setBuffer(&m_bytes); }
    QString fileName() const { return m_name; }
    /// Saves what was written; false (errorString() says why) when the file is not on the disk whole.
    bool commit() {
        if (isOpen()) close();
        if (m_cancelled) return false;
        int error = 0;
        QString why;
        if (writeWhole(m_name, m_bytes, error, why, {.userFile = true})) return true;
        setErrorString(errorText(error));
        return false;
    }
    /// The next commit() saves nothing.
    void cancelWriting() {
        m_cancelled = true;
        setErrorString(QStringLiteral("Writing canceled by application"));
    }

private:
    QString m_name;
    QByteArray m_bytes;
    bool m_cancelled = false;
};

} // namespace platform
