#pragma once
// The file choosers' last folder, kept in the program's settings store under "Files\LastFolder"
// (nothing while no store is open).

#include "platform/LastFolder.h"

namespace halvane {

class SettingsLastFolder : public platform::LastFolder {
public:
    static constexpr const char* kKey = "Files\\LastFolder";
    QString folder() const override;
    void setFolder(const QString& folder) override;
};

} // namespace halvane
