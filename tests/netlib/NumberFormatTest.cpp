// The values library's number formats in scientific form, as the tuner's amplitude
// thresholds are shown ("0.00e-0"), and the rounding of a fixed number of decimals.
#include "netlib/api/NumberFormat.h"

#include <cmath>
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

TEST(NumberFormat, AnExactTieRoundsToEvenAndItsNeighboursToTheNearest) {
    using netlib::NumberFormat::FormatNumber;
    const struct {
        double value;
        const char* format;
        const char* tie;   // the value itself: half-way, to the even neighbour
        const char* below; // the double just below it
        const char* above; // the double just above it
    } cases[] = {
        {0.5, "0", "0", "0", "1"},                {2.5, "0", "2", "2", "3"},
        {0.125, "0.00", "0.12", "0.12", "0.13"},  {0.375, "0.00", "0.38", "0.37", "0.38"},
        {0.625, "0.00", "0.62", "0.62", "0.63"},  {1.125, "0.00", "1.12", "1.12", "1.13"},
        {0.0625, "0.000", "0.062", "0.062", "0.063"}, {0.1875, "0.000", "0.188", "0.187", "0.188"},
        {47.8125, "0.000", "47.812", "47.812", "47.813"}, {1048576.5, "#,##0", "1,048,576", "1,048,576", "1,048,577"},
        {0.125, "0.0#", "0.12", "0.12", "0.13"},
    };
    for (const auto& c : cases) {
        const QString format = QString::fromLatin1(c.format);
        EXPECT_EQ(FormatNumber(c.value, format).toStdString(), c.tie) << c.value << " " << c.format;
        EXPECT_EQ(FormatNumber(std::nextafter(c.value, 0.0), format).toStdString(), c.below) << c.value;
        EXPECT_EQ(FormatNumber(std::nextafter(c.value, 1e300), format).toStdString(), c.above) << c.value;
    }
    // Near a tie by its written digits only: 2.675 is stored a little below, 1.005 too.
    EXPECT_EQ(FormatNumber(2.675, QStringLiteral("0.00")), QStringLiteral("2.67"));
    EXPECT_EQ(FormatNumber(1.005, QStringLiteral("0.00")), QStringLiteral("1.00"));
    EXPECT_EQ(FormatNumber(47.8614, QStringLiteral("0.000")), QStringLiteral("47.861"));
}
