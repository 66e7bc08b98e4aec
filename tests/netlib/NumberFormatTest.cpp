// The values library's number formats in scientific form, as the tuner's amplitude
// thresholds are shown ("0.00e-0").
#include "netlib/api/NumberFormat.h"

#include <gtest/gtest.h>

TEST(NumberFormat, Scientific) {
    using netlib::NumberFormat::FormatNumber;
    const struct {
        double value;
        const char* format;
        const char* text;
    } cases[] = {
        {0.006, "0.00e-0", "6.00e-3"},    {0.001, "0.00e-0", "1.00e-3"}, {0.0123456, "0.00e-0", "1.23e-2"},
        {0.009996, "0.00e-0", "1.00e-2"}, {1234.5, "0.00e-0", "1.23e3"}, {1234.5, "0.0E+00", "1.2E+03"},
        {0.05, "0.0E+00", "5.0E-02"},     {0, "0.00e-0", "0.00e0"},      {-0.0025, "0.00e-0", "-2.50e-3"},
        {0.00125, "0.0#e-0", "1.25e-3"},  {0.001, "0.0#e-0", "1.0e-3"},  {0.006, "0.00e-0 A", "6.00e-3 A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value, QString::fromLatin1(c.format)).toStdString(), c.text)
            << c.value << " " << c.format;
}
