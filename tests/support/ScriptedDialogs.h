#pragma once
// A Dialogs fake for tests: records every message and answers from a script.

#include "platform/Dialogs.h"

#include <QtCore/QStringList>
#include <deque>
#include <functional>

namespace testsupport {

class ScriptedDialogs : public platform::Dialogs {
public:
    struct Shown {
        QString text;
        int style;
        QString title;
    };

    /// Installs itself as the program-wide Dialogs; uninstalls on destruction.
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    /// Answers for the next message boxes, in order; when the script runs out
    /// the first button's answer is given.
    void answer(int msgAnswer) { m_answers.push_back(msgAnswer); }
    void answerInput(std::optional<QString> text) { m_inputs.push_back(std::move(text)); }
    void answerFile(std::optional<QString> path) { m_files.push_back(std::move(path)); }

    /// Runs while each message or input box is open (before it is answered): what goes on meanwhile.
    std::function<void()> whileShown;
    std::vector<Shown> shown;   ///< every message box, in order
    QStringList prompts;        ///< every input box and file dialog title, in order
    QStringList fileStarts;     ///< every file dialog's starting folder or name, in order
    QStringList fileSuffixes;   ///< every file dialog's default suffix, in order

protected:
    int showMsgBox(const QString& text, int style, const QString& title) override;
    std::optional<QString> showInputBox(const QString& prompt, const QString& title,
                                        const QString& defaultText) override;
    std::optional<QString> showOpenFile(const QString& title, const QString& folder, const QString& filter,
                                        const QString& defaultSuffix) override;
    std::optional<QString> showSaveFile(const QString& title, const QString& suggested, const QString& filter,
                                        const QString& defaultSuffix) override;

private:
    std::deque<int> m_answers;
    std::deque<std::optional<QString>> m_inputs;
    std::deque<std::optional<QString>> m_files;
};

} // namespace testsupport
