/*
 * Answers questions about paths and joins them through Qt's QFileInfo and QDir, keeping no state.
 * The two tests look at the disk; the other methods work on the text of the path alone.
 */
#include "netlib/api/FileSystemObject.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace netlib {

bool FileSystemObject::FileExists(const QString& path) const {
    return QFileInfo(path).isFile();
}

bool FileSystemObject::FolderExists(const QString& path) const {
    return QFileInfo(path).isDir();
}

QString FileSystemObject::GetFileName(const QString& path) const {
    return QFileInfo(path).fileName();
}

QString FileSystemObject::GetParentFolderName(const QString& path) const {
    return QFileInfo(path).path();
}

QString FileSystemObject::BuildPath(const QString& folder, const QString& name) const {
    // An absolute name is returned as it is, without the folder.
    return QDir(folder).filePath(name);
}

} // namespace netlib
