#pragma once
// Message boxes, input boxes and file dialogs behind one interface, so that
// every window asks the user through the same door: Qt dialogs in the program,
// a scripted fake in tests.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace platform {

class LastFolder;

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

    // A dialog inside the network's tick would hold every motor's tick until it is answered, so
    // inside a tick (platform::TickGuard) nothing opens: a message with only OK is shown once the
    // tick has returned (traced, OK returned at once); a question, an input box or a file chooser
    // is reported to TickGuard::opening (a failed test; in the program a trace line, and a stop in
    // a debug build) and answered as cancelled (cancelAnswer, nullopt). Outside a tick each asks
    // the implementation.

    /// Shows text with the style bits of Msg (buttons | icon | default); an empty
    /// title means the program's title. Returns a Msg::Answer.
    int msgBox(const QString& text, int style = Msg::OKOnly, const QString& title = {});

    /// Asks for one line of text; nullopt when the user cancels.
    std::optional<QString> inputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {});

    /// File choosers; filter in Qt's form ("Motor files (*.mtr);;All files (*)").
    /// defaultSuffix (without the dot, may be empty) is added to a typed name that
    /// has none. nullopt when the user cancels. An empty or relative folder or suggested name
    /// starts in startFolder(); the folder of a chosen file is kept as the last folder.
    std::optional<QString> openFileName(const QString& title, const QString& folder, const QString& filter,
                                        const QString& defaultSuffix = {});
    std::optional<QString> saveFileName(const QString& title, const QString& suggested, const QString& filter,
                                        const QString& defaultSuffix = {});

    /// The answer of a message box of style closed without a choice: Cancel where it has one,
    /// else No, Abort, or OK.
    static int cancelAnswer(int style);

    /// Where a chooser given no folder starts: the last folder used (kept by the LastFolder set,
    /// while it exists), else the user's documents folder (QStandardPaths::DocumentsLocation,
    /// while it exists; nothing is created), else the home folder.
    static QString startFolder();
    /// folderOrName in startFolder() when it is empty or relative; an absolute one as it is.
    static QString startingAt(const QString& folderOrName);
    /// Who keeps the last folder used (null: nobody; the choosers start in the documents folder).
    static void setLastFolder(LastFolder* kept);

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
