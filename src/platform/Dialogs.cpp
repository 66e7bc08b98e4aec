#include "platform/Dialogs.h"

#include <QtCore/QDebug>

namespace platform {

namespace {
Dialogs* g_installed = nullptr;
Dialogs* g_default = nullptr;

// Without a GUI there is nobody to ask: messages go to stderr and every
// question is answered with its first button.
class ConsoleDialogs : public Dialogs {
public:
    int msgBox(const QString& text, int style, const QString&) override {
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
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFileName(const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};
} // namespace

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
