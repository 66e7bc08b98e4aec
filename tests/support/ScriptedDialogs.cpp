/*
 * Answers dialogs from queues filled by the test, so nothing waits for a user. Construction
 * installs the object as the program's Dialogs; each request is noted first and then takes the
 * front entry of its queue. An empty queue gives a default: a button chosen from the style, or no
 * value for input and file requests.
 */
#include "ScriptedDialogs.h"

namespace testsupport {

ScriptedDialogs::ScriptedDialogs() { platform::Dialogs::setInstance(this); }
ScriptedDialogs::~ScriptedDialogs() { platform::Dialogs::setInstance(nullptr); }

int ScriptedDialogs::showMsgBox(const QString& text, int style, const QString& title) {
    shown.push_back({text, style, title});
    // Runs after the box is noted and before the queue is read, so the callback can inspect this
    // box and still queue its answer.
    if (whileShown) whileShown();
    if (!m_answers.empty()) {
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    // The mask leaves just the button set, so icon or other style bits do not affect the default.
    // YesNo gives Yes, for example.
    switch (style & platform::Msg::ButtonMask) {
    case platform::Msg::AbortRetryIgnore:
        return platform::Msg::Abort;
    case platform::Msg::YesNoCancel:
    case platform::Msg::YesNo:
        return platform::Msg::Yes;
    case platform::Msg::RetryCancel:
        return platform::Msg::Retry;
    default:
        return platform::Msg::OK;
    }
}

std::optional<QString> ScriptedDialogs::showInputBox(const QString& prompt, const QString&, const QString&) {
    prompts << prompt;
    if (whileShown) whileShown();
    if (m_inputs.empty())
        return std::nullopt;
    auto v = m_inputs.front();
    m_inputs.pop_front();
    return v;
}

std::optional<QString> ScriptedDialogs::showOpenFile(const QString& title, const QString& start, const QString&,
                                                     const QString& defaultSuffix) {
    prompts << title;
    fileStarts << start;
    fileSuffixes << defaultSuffix;
    // File dialogs do not run whileShown.
    if (m_files.empty())
        return std::nullopt;
    auto v = m_files.front();
    m_files.pop_front();
    return v;
}

std::optional<QString> ScriptedDialogs::showSaveFile(const QString& title, const QString& start,
                                                     const QString& filter, const QString& defaultSuffix) {
    // Open and save requests share one queue, so answers must be queued in the order in which both
    // kinds appear.
    return showOpenFile(title, start, filter, defaultSuffix);
}

} // namespace testsupport
