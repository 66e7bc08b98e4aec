#pragma once
// The standard error message box.

#include <QtCore/QString>
#include <cstdint>

namespace halvane::GeneralMsgs {

/// The text ShowErrorMsg shows for a code: 1 the fixed "mode changed while enabled"
/// text (text unused), 2 the text unchanged, 3 "Internal Error: " and the text,
/// any other "Error: ", the code, "; " and the text.
QString ErrorMsgText(std::int32_t code, const QString& text);
/// Shows that text in one message box with the exclamation icon and an OK button, titled title.
void ShowErrorMsg(std::int32_t code, const QString& text, const QString& title);

} // namespace halvane::GeneralMsgs
