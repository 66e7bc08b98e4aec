#pragma once
// Message boxes, input boxes and file dialogs behind one interface, so that
// every window asks the user through the same door: Qt dialogs in the program,
// a scripted fake in tests.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace platform {

/// Message-box style bits and answers, numbered as the old form runtime numbered them.
namespace Msg {
enum Buttons : int { OKOnly = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum Icon : int { Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum Default : int { DefaultButton1 = 0, DefaultButton2 = 256, DefaultButton3 = 512 };
enum Answer : int { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
constexpr int ButtonMask = 0x7;
constexpr int IconMask = 0x70;
} // namespace Msg

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Each question first tells platform::TickGuard what opens (a dialog inside the network's
    // tick holds every motor's tick until it is answered), then asks the implementation.

    /// Shows text with the style bits of Msg (buttons | icon | default); an empty
    /// title means the program's title. Returns a Msg::Answer.
    int msgBox(const QString& text, int style = Msg::OKOnly, const QString& title = {});

    /// Asks for one line of text; nullopt when the user cancels.
    std::optional<QString> inputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {});

    /// File choosers; filter in Qt's form ("Motor files (*.mtr);;All files (*)").
    /// defaultSuffix (without the dot, may be empty) is added to a typed name that
    /// has none. nullopt when the user cancels.
    std::optional<QString> openFileName(const QString& title, const QString& folder, const QString& filter,
                                        const QString& defaultSuffix = {});
    std::optional<QString> saveFileName(const QString& title, const QString& suggested, const QString& filter,
                                        const QString& defaultSuffix = {});

    /// The program-wide instance (Qt dialogs unless a test installed another).
    static Dialogs& instance();
    static void setInstance(Dialogs* dialogs);
    /// Set by the program at start-up; QtCore-only code has no widgets to show.
    static void setDefault(Dialogs* dialogs);

protected:
    virtual int showMsgBox(const QString& text, int style, const QString& title) = 0;
    virtual std::optional<QString> showInputBox(const QString& prompt, const QString& title,
                                                const QString& defaultText) = 0;
    virtual std::optional<QString> showOpenFile(const QString& title, const QString& folder, const QString& filter,
                                                const QString& defaultSuffix) = 0;
    virtual std::optional<QString> showSaveFile(const QString& title, const QString& suggested,
                                                const QString& filter, const QString& defaultSuffix) = 0;
};

} // namespace platform
