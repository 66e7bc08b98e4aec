#pragma once
// The desktop's document viewer and the real modal show.

#include "halvane/foundation/HelpViewer.h"

namespace halvane {

class SystemHelpViewer : public HelpViewer {
public:
    bool openUrl(const QUrl& url) override;
    int showModal(QDialog& box) override;
};

} // namespace halvane
