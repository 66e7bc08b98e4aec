#pragma once
// The last step before a save (platform::writeWhole): the new content is
// complete and is about to replace the old file. A gate given to the object
// that saves decides whether it may; without one it always may. Tests give one
// that refuses, as a crash at that moment would, or that counts the files
// written.

class QString;

namespace platform {

class SaveGate {
public:
    virtual ~SaveGate() = default;
    /// True: the new content of filePath replaces the old file; false: the save
    /// stops there and the old file stays as it was.
    virtual bool mayReplace(const QString& filePath) = 0;
};

} // namespace platform
