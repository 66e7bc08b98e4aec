/*
 * Puts shared rules around message boxes, input boxes and file choosers, and leaves the showing to
 * the virtual show methods of the current Dialogs object. Each request first asks TickGuard
 * whether it may open; a refused one returns the answer a cancelling user would give. File
 * choosers also get a starting folder and pass the chosen file's folder to LastFolder for next
 * time. The installed objects are kept as plain pointers that this code never deletes, so their
 * owners must keep them alive or reset them.
 */
#include "platform/Dialogs.h"

#include "platform/LastFolder.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace platform {

namespace {
Dialogs* g_installed = nullptr;
Dialogs* g_default = nullptr;
LastFolder* g_lastFolder = nullptr;

/// Keeps the folder of a chosen file.
void keepFolderOf(const std::optional<QString>& chosen) {
    // A cancelled chooser leaves the kept folder as it was. Choosing "/data/run.txt" keeps
    // "/data".
    if (chosen && !chosen->isEmpty() && g_lastFolder) g_lastFolder->setFolder(QFileInfo(*chosen).absolutePath());
}

// Without a GUI there is nobody to ask: messages go to stderr and every
// question is answered with its first button.
class ConsoleDialogs : public Dialogs {
protected:
    int showMsgBox(const QString& text, int style, const QString&) override {
        qWarning().noquote() << text;
        // style carries other flags besides the button set, so it is masked before the comparison.
        switch (style & Msg::ButtonMask) {
        case Msg::OKCancel:
            return Msg::OK;
        case Msg::AbortRetryIgnore:
            return Msg::Abort;
        case Msg::YesNoCancel:
        case Msg::YesNo:
            return Msg::Yes;
        case Msg::RetryCancel:
            return Msg::Retry;
        default:
            return Msg::OK;
        }
    }
    std::optional<QString> showInputBox(const QString&, const QString&, const QString&) override {
        // No value reads as a cancelled box, so callers need no special case for running without a
        // GUI.
        return std::nullopt;
    }
    std::optional<QString> showOpenFile(const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> showSaveFile(const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};
} // namespace

// Inside a tick, a box with just an OK button is postponed and OK is returned before anyone has
// seen it. A box that asks something cannot wait, since the caller needs its answer now, so it
// goes on to the opening check.
int Dialogs::msgBox(const QString& text, int style, const QString& title) {
    const QString what = QStringLiteral("message \"%1\"").arg(text);
    if (TickGuard::inTick() && (style & Msg::ButtonMask) == Msg::OKOnly) {
        // Nothing to answer: shown once the tick has returned.
        TickGuard::deferred(what);
        // The lambda copies its values and looks up the instance again when it runs, so it does
        // not depend on this object still being there.
        TickGuard::afterTick(QCoreApplication::instance(),
                             [text, style, title] { Dialogs::instance().msgBox(text, style, title); });
        return Msg::OK;
    }
    if (TickGuard::opening(what)) return cancelAnswer(style);
    return showMsgBox(text, style, title);
}

// Picks the most cautious button the box has: Cancel where there is one, No for Yes/No, Abort for
// Abort/Retry/Ignore. ConsoleDialogs differs, answering Yes to a Yes/No question.
int Dialogs::cancelAnswer(int style) {
    switch (style & Msg::ButtonMask) {
    case Msg::OKCancel:
    case Msg::YesNoCancel:
    case Msg::RetryCancel:
        return Msg::Cancel;
    case Msg::YesNo:
        return Msg::No;
    case Msg::AbortRetryIgnore:
        return Msg::Abort;
    default:
        return Msg::OK;
    }
}

std::optional<QString> Dialogs::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    // A refused box looks the same to the caller as one the user cancelled.
    if (TickGuard::opening(QStringLiteral("input box \"%1\"").arg(prompt))) return std::nullopt;
    return showInputBox(prompt, title, defaultText);
}

std::optional<QString> Dialogs::openFileName(const QString& title, const QString& folder, const QString& filter,
                                             const QString& defaultSuffix) {
    if (TickGuard::opening(QStringLiteral("file chooser \"%1\"").arg(title))) return std::nullopt;
    const std::optional<QString> chosen = showOpenFile(title, startingAt(folder), filter, defaultSuffix);
    keepFolderOf(chosen);
    return chosen;
}

std::optional<QString> Dialogs::saveFileName(const QString& title, const QString& suggested, const QString& filter,
                                             const QString& defaultSuffix) {
    if (TickGuard::opening(QStringLiteral("file chooser \"%1\"").arg(title))) return std::nullopt;
    const std::optional<QString> chosen = showSaveFile(title, startingAt(suggested), filter, defaultSuffix);
    keepFolderOf(chosen);
    return chosen;
}

// Falls back from the kept folder to the documents folder and then to the home folder. The kept
// one is tested at each call because it may have been removed since it was stored.
QString Dialogs::startFolder() {
    if (g_lastFolder) {
        const QString kept = g_lastFolder->folder();
        if (!kept.isEmpty() && QFileInfo(kept).isDir()) return QDir::cleanPath(kept);
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

// With a start folder of "/data", an empty text gives "/data", "run.txt" gives "/data/run.txt",
// and an absolute path passes through unchanged.
QString Dialogs::startingAt(const QString& folderOrName) {
    if (folderOrName.isEmpty()) return startFolder();
    if (QDir::isAbsolutePath(folderOrName)) return folderOrName;
    return QDir(startFolder()).filePath(folderOrName);
}

// Passing nullptr turns remembering off; startFolder then begins with the documents folder.
void Dialogs::setLastFolder(LastFolder* kept) { g_lastFolder = kept; }

// An object from setInstance wins over one from setDefault, and the console version serves when
// neither is set. Clearing the installed one with nullptr therefore brings the default back.
Dialogs& Dialogs::instance() {
    if (g_installed)
        return *g_installed;
    if (g_default)
        return *g_default;
    static ConsoleDialogs console;
    return console;
}

void Dialogs::setInstance(Dialogs* dialogs) { g_installed = dialogs; }
void Dialogs::setDefault(Dialogs* dialogs) { g_default = dialogs; }

} // namespace platform
