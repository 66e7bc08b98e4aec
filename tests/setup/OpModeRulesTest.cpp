// The operating mode dialog's rules, by table.
#include "halvane/setup/logic/OpModeRules.h"

#include <gtest/gtest.h>
#include <vector>

using namespace halvane::opmode;

// Checks the dialog's rules as plain functions, without a node or a window. One table maps a
// node's mode and step format to an option, a second maps an option back to the values to write,
// and each written pair must lead back to its option. The speed warning is then checked for when
// it applies, the speed it names and its exact text.
TEST(OpModeRules, OptionOfTheNodesModeAndWhatEachOptionWrites) {
    struct Case {
        int mode;
        bool stepFormatQuad;
        Option option;
    };
    // The format flag matters only for mode 11: 20 stays software command with it set. A mode with
    // no option of its own, such as 8, falls back to software command.
    for (const Case& c : std::vector<Case>{{20, false, SoftwareCommand},
                                           {11, false, StepAndDirection},
                                           {13, false, Quadrature},
                                           {11, true, Quadrature},
                                           {20, true, SoftwareCommand},
                                           {8, false, SoftwareCommand}})
        EXPECT_EQ(optionOfMode(c.mode, c.stepFormatQuad), c.option) << c.mode << c.stepFormatQuad;

    struct Write {
        Option option;
        bool hasStepFormat;
        int mode;
        // Empty when the option gives no step format to write, which differs from writing 0.
        std::optional<int> format;
    };
    // Quadrature has two forms: mode 11 with format 1 where the node has a step format, otherwise
    // mode 13.
    for (const Write& w : std::vector<Write>{{SoftwareCommand, true, 20, std::nullopt},
                                             {StepAndDirection, true, 11, 0},
                                             {StepAndDirection, false, 11, std::nullopt},
                                             {Quadrature, true, 11, 1},
                                             {Quadrature, false, 13, std::nullopt}}) {
        const ModeWrite m = modeWriteOf(w.option, w.hasStepFormat);
        EXPECT_EQ(m.operationalMode, w.mode) << w.option << w.hasStepFormat;
        EXPECT_EQ(m.stepFormat, w.format) << w.option << w.hasStepFormat;
        // What an option writes opens the same option again.
        EXPECT_EQ(optionOfMode(m.operationalMode, m.stepFormat.value_or(0) == 1), w.option);
    }
}

TEST(OpModeRules, SpeedWarning) {
    struct Case {
        const char* what;
        Option option;
        double res;
        double f;
        int modelClass;
        bool applies;
        // Expected even where no warning applies, as in the first row; it is 0 for software
        // command and for resolution 0.
        std::int64_t max;
    };
    // The speed is f * 60 / res, times 4 for quadrature: 50000 * 60 / 750 = 4000, which still
    // warns for class 0, while 749 gives 4005 and does not. For class 1, 50000 * 240 / 4800 = 2500
    // meets its limit exactly.
    const std::vector<Case> cases = {
        {"S&D fast", StepAndDirection, 800, 500000, 0, false, 37500},
        {"quadrature slow", Quadrature, 8000, 50000, 0, true, 1500},
        {"equal to the limit warns", StepAndDirection, 750, 50000, 0, true, 4000},
        {"just above the limit", StepAndDirection, 749, 50000, 0, false, 4005},
        {"class 1 limit 2500", Quadrature, 4800, 50000, 1, true, 2500},
        {"class 2 limit 0", Quadrature, 8000, 50000, 2, false, 1500},
        {"software command", SoftwareCommand, 8000, 50000, 0, false, 0},
        {"resolution 0: no division", Quadrature, 0, 50000, 0, false, 0},
    };
    for (const Case& c : cases) {
        const SpeedWarning w = speedWarning(c.option, c.res, c.f, c.modelClass);
        EXPECT_EQ(w.applies, c.applies) << c.what;
        EXPECT_EQ(w.maxRpm, c.max) << c.what;
        // Text and flag must agree, so an empty text can stand for no warning.
        EXPECT_EQ(w.text.isEmpty(), !c.applies) << c.what;
        EXPECT_FALSE(w.text.contains(QStringLiteral(" 0 RPM"))) << c.what;
    }
    EXPECT_EQ(speedWarning(Quadrature, 8000, 50000, 0).text,
              QStringLiteral("The selected resolution of 8000 quad counts / rev, along with the input frequency of "
                             "50kHz, will limit the maximum speed to 1500 RPM."));
    // 12500 * 60 / 2000 = 375, without the factor 4. The unit changes to pulses, and the frequency
    // keeps its fraction in kHz.
    EXPECT_EQ(speedWarning(StepAndDirection, 2000, 12500, 1).text,
              QStringLiteral("The selected resolution of 2000 pulses / rev, along with the input frequency of "
                             "12.5kHz, will limit the maximum speed to 375 RPM."));
}
