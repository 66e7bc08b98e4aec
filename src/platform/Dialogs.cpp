#include "platform/Dialogs.h"

#include "platform/TickGuard.h"

#include <QtCore/QDebug>

namespace platform {

namespace {
Dialogs* g_installed = nullptr;
Dialogs* g_default = nullptr;

// Without a GUI there is nobody to ask: messages go to stderr and every
// question is answered with its first button.
class ConsoleDialogs : public Dialogs {
protected:
    int showMsgBox(const QString& text, int style, const QString&) override {
        qWarning().noquote() << text;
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

int Dialogs::msgBox(const QString& text, int style, const QString& title) {
    TickGuard::opening(QStringLiteral("message \"%1\"").arg(text));
    return showMsgBox(text, style, title);
}

std::optional<QString> Dialogs::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    TickGuard::opening(QStringLiteral("input box \"%1\"").arg(prompt));
    return showInputBox(prompt, title, defaultText);
}

std::optional<QString> Dialogs::openFileName(const QString& title, const QString& folder, const QString& filter,
                                             const QString& defaultSuffix) {
    TickGuard::opening(QStringLiteral("file chooser \"%1\"").arg(title));
    return showOpenFile(title, folder, filter, defaultSuffix);
}

std::optional<QString> Dialogs::saveFileName(const QString& title, const QString& suggested, const QString& filter,
                                             const QString& defaultSuffix) {
    TickGuard::opening(QStringLiteral("file chooser \"%1\"").arg(title));
    return showSaveFile(title, suggested, filter, defaultSuffix);
}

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
