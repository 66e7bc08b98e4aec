#pragma once
#include "platform/Dialogs.h"
#include "platform/gui/WindowOwners.h"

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

/// The program's dialogs: QMessageBox, QInputDialog and QFileDialog. Each stands over its owner,
/// centred on it and on its screen: the modal window that is open (only it can have asked), else
/// the active window, else the window active last; on the primary screen when there is none. Its
/// width leaves its title whole in the title bar. While it lives, every top-level window of the
/// program belongs to the window that opened it, and gives it the keyboard back as it closes
/// (WindowOwners).
///
/// The file choosers show one file dialog, kept until the QtDialogs goes (the
/// end of the program): Qt writes its file dialogs' state (QtProject.conf, synced to the disk) when
/// one is destroyed, which would hold the GUI thread, the network's tick and the stop keys, at the
/// moment the dialog closes. Between uses it has no parent, so no window takes it along. It is made
/// with the QtDialogs (the program's start), so the first chooser does not make it either.
class QtDialogs : public Dialogs {
public:
    QtDialogs();
    ~QtDialogs() override;

    /// Sets d up as the file chooser: open (an existing file) or save, starting at start (a
    /// folder, or a file name to select), over parent. What the last use chose is forgotten.
    static void prepareFileDialog(QFileDialog* d, QWidget* parent, const QString& title, const QString& start,
                                  const QString& filter, const QString& defaultSuffix, bool save);
    /// A new file dialog (owned by the caller) set up as prepareFileDialog sets the kept one up.
    static QFileDialog* makeFileDialog(QWidget* parent, const QString& title, const QString& start,
                                       const QString& filter, const QString& defaultSuffix, bool save);
    /// The file dialog the choosers show (made on first use, kept).
    QFileDialog* fileDialog();

protected:
    int showMsgBox(const QString& text, int style, const QString& title) override;
    std::optional<QString> showInputBox(const QString& prompt, const QString& title,
                                        const QString& defaultText) override;
    std::optional<QString> showOpenFile(const QString& title, const QString& folder, const QString& filter,
                                        const QString& defaultSuffix) override;
    std::optional<QString> showSaveFile(const QString& title, const QString& suggested, const QString& filter,
                                        const QString& defaultSuffix) override;

private:
    /// The window a dialog belongs to.
    QWidget* owner() const;

    /// Shows the kept file dialog set up as asked; the chosen file, or nothing when cancelled.
    std::optional<QString> runFileDialog(const QString& title, const QString& start, const QString& filter,
                                         const QString& defaultSuffix, bool save);

    ModalShowWatch m_modalWatch;
    WindowOwners m_owners;
    QPointer<QFileDialog> m_fileDialog;
};

} // namespace platform
