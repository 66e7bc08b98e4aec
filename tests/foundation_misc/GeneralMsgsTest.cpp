/*
 * Runs a table of codes and texts through ShowErrorMsg under one caption, then checks in call
 * order the text, style and title the scripted dialogs recorded.
 */
#include "halvane/foundation/GeneralMsgs.h"

#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

using namespace halvane;

TEST(GeneralMsgs, ShowErrorMsgTextsByCode) {
    struct Case {
        int code;
        QString text;
        QString shown;
    };
    // Code 1 replaces the caller's text, 2 shows it unchanged and 3 puts a prefix before it; the
    // remaining codes, zero and negative included, show number and text.
    const std::vector<Case> cases = {
        {1, "ignored",
         "Mode was changed while the drive was enabled. \r\n\r\nDisable the drive and try again."},
        {2, "Unsupported Operational Mode", "Unsupported Operational Mode"},
        {3, "bad state", "Internal Error: bad state"},
        {7, "something", "Error: 7; something"},
        {0, "", "Error: 0; "},
        {-5, "neg", "Error: -5; neg"},
    };
    testsupport::ScriptedDialogs dialogs;
    for (const auto& c : cases)
        GeneralMsgs::ShowErrorMsg(c.code, c.text, "Node Rejected Request");
    // Stops here on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(dialogs.shown.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(dialogs.shown[i].text, cases[i].shown) << cases[i].code;
        EXPECT_EQ(dialogs.shown[i].style, int(platform::Msg::OKOnly) | int(platform::Msg::Exclamation));
        EXPECT_EQ(dialogs.shown[i].title, "Node Rejected Request");
    }
}
