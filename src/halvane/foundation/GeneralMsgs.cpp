/*
 * Turns an error code and its text into the wording of a message box and shows it; the wording is
 * a separate function that needs no dialog.
 */
#include "halvane/foundation/GeneralMsgs.h"

#include "platform/Dialogs.h"

namespace halvane::GeneralMsgs {

QString ErrorMsgText(std::int32_t code, const QString& text) {
    switch (code) {
    case 1:
        return QStringLiteral(
            "Mode was changed while the drive was enabled. \r\n\r\nDisable the drive and try again.");
    case 2:
        return text;
    case 3:
        return QStringLiteral("Internal Error: ") + text;
    // Zero and negative codes land here too: code 7 with "Timeout" gives "Error: 7; Timeout".
    default:
        return QStringLiteral("Error: ") + QString::number(code) + QStringLiteral("; ") + text;
    }
}

void ShowErrorMsg(std::int32_t code, const QString& text, const QString& title) {
    platform::Dialogs::instance().msgBox(ErrorMsgText(code, text),
                                         int(platform::Msg::OKOnly) | int(platform::Msg::Exclamation), title);
}

} // namespace halvane::GeneralMsgs
