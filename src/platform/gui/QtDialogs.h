#pragma once
#include "platform/Dialogs.h"

#include <QtCore/QObject>

class QFileDialog;
class QWidget;

namespace platform {

/// While it lives, every modal window shown (QDialog::exec and its kin included) is reported to
/// TickGuard::opening, so one opened inside the network's tick does not go unseen.
class ModalShowWatch : public QObject {
public:
    ModalShowWatch();
    ~ModalShowWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// The program's dialogs: QMessageBox, QInputDialog and QFileDialog.
class QtDialogs : public Dialogs {
public:
    /// The file dialog the choosers show (owned by the caller): open (an existing
    /// file) or save, starting at start (a folder, or a file name to select).
    static QFileDialog* makeFileDialog(QWidget* parent, const QString& title, const QString& start,
                                       const QString& filter, const QString& defaultSuffix, bool save);

protected:
    int showMsgBox(const QString& text, int style, const QString& title) override;
    std::optional<QString> showInputBox(const QString& prompt, const QString& title,
                                        const QString& defaultText) override;
    std::optional<QString> showOpenFile(const QString& title, const QString& folder, const QString& filter,
                                        const QString& defaultSuffix) override;
    std::optional<QString> showSaveFile(const QString& title, const QString& suggested, const QString& filter,
                                        const QString& defaultSuffix) override;

private:
    ModalShowWatch m_modalWatch;
};

} // namespace platform
