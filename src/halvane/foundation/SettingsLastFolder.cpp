/*
 * Reads and writes the choosers' last folder through the settings store, as a convenience whose
 * failure must not stop a file dialog.
 */
#include "halvane/foundation/SettingsLastFolder.h"

#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/SkipFailure.h"

namespace halvane {

QString SettingsLastFolder::folder() const {
    QString kept;
    // kept is assigned only when the read succeeds; otherwise the result stays empty.
    if (XmlRegShimware::HasSettingsStore())
        netlib::skipFailure([&] { kept = XmlRegShimware::XmlGetSetting(QString::fromLatin1(kKey), QString()); });
    return kept;
}

void SettingsLastFolder::setFolder(const QString& folder) {
    if (XmlRegShimware::HasSettingsStore())
        netlib::skipFailure([&] { XmlRegShimware::XmlSaveSetting(QString::fromLatin1(kKey), folder); });
}

} // namespace halvane
