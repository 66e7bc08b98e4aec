#pragma once
#include "platform/Dialogs.h"

class QFileDialog;
class QWidget;

namespace platform {

/// The program's dialogs: QMessageBox, QInputDialog and QFileDialog.
class QtDialogs : public Dialogs {
public:
    int msgBox(const QString& text, int style = Msg::OKOnly, const QString& title = {}) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title = {},
                                    const QString& defaultText = {}) override;
    std::optional<QString> openFileName(const QString& title, const QString& folder, const QString& filter,
                                        const QString& defaultSuffix = {}) override;
    std::optional<QString> saveFileName(const QString& title, const QString& suggested, const QString& filter,
                                        const QString& defaultSuffix = {}) override;

    /// The file dialog the choosers show (owned by the caller): open (an existing
    /// file) or save, starting at start (a folder, or a file name to select).
    static QFileDialog* makeFileDialog(QWidget* parent, const QString& title, const QString& start,
                                       const QString& filter, const QString& defaultSuffix, bool save);
};

} // namespace platform
