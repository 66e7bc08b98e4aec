#pragma once
// A small file-system object of the scripting runtime: file and folder tests.

#include "netlib/api/NetObject.h"

namespace netlib {

class FileSystemObject : public NetObject {
    Q_OBJECT
public:
    explicit FileSystemObject(QObject* parent = nullptr) : NetObject(parent) {}
    QString typeName() const override { return QStringLiteral("FileSystemObject"); }

    bool FileExists(const QString& path) const;
    bool FolderExists(const QString& path) const;
    QString GetFileName(const QString& path) const;
    QString GetParentFolderName(const QString& path) const;
    QString BuildPath(const QString& folder, const QString& name) const;
};

} // namespace netlib
