// The scope panel's settings profile: key paths, numbers that read back exactly,
// defaults for anything that is not a finite number, and per-node independence.

#include "panels/scope/ProfileIO32.h"

#include "common/CRegistry.h"
#include "netlib/api/OutsideError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace P = panels::scopepanel::ProfileIO32;

namespace {

class Profile : public ::testing::Test {
protected:
    void SetUp() override { P::setApplication(QStringLiteral("ProfileTest"), QStringLiteral("V1.0")); }
    void TearDown() override { P::setApplication({}, {}); }
    /// Stores a raw text as the registry holds it.
    static void store(const QString& path, const QString& name, const QString& text) {
        common::CRegistry reg;
        reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, path, true);
        reg.WriteValue(name, text);
        reg.CloseKey();
    }
};

TEST_F(Profile, KeysWithEitherSeparatorAddressTheSameValue) {
    QString name;
    EXPECT_EQ(P::SplitProfileKey(QStringLiteral("sweepSetting"), name), "Software\\Dalvor\\ProfileTest\\V1.0");
    EXPECT_EQ(name, "sweepSetting");
    EXPECT_EQ(P::SplitProfileKey(QStringLiteral("3\\trigLoc"), name), "Software\\Dalvor\\ProfileTest\\V1.0\\3");
    EXPECT_EQ(name, "trigLoc");
    EXPECT_EQ(P::SplitProfileKey(QStringLiteral("3/trigLoc"), name), "Software\\Dalvor\\ProfileTest\\V1.0\\3");
    EXPECT_EQ(name, "trigLoc");

    P::WriteProfileString(QStringLiteral("4/refA"), QStringLiteral("0"));
    EXPECT_EQ(P::ReadProfileString(QStringLiteral("4\\refA"), QStringLiteral("-1")), "0");
}

TEST_F(Profile, BeforeAnyAttachTheBasePathEndsInTwoBackslashes) {
    P::setApplication({}, {});
    EXPECT_EQ(P::ProfileBasePath(), "Software\\Dalvor\\\\");
    // The registry takes no key with an empty name: reads give the default, writes say they failed.
    EXPECT_EQ(P::ReadProfileNumber(QStringLiteral("sweepSetting"), 25), 25);
    EXPECT_THROW(P::WriteProfileNumber(QStringLiteral("sweepSetting"), 20), netlib::OutsideError);
}

TEST_F(Profile, NumbersRoundTripExactlyInTheCLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German)); // decimal comma must not reach the store
    for (double v : {0.1, 1.0 / 3, -2.5e-7, 25.0, 1e21}) {
        P::WriteProfileNumber(QStringLiteral("7\\trigLevel"), v);
        EXPECT_EQ(P::ReadProfileNumber(QStringLiteral("7\\trigLevel"), 0), v);
    }
    P::WriteProfileNumber(QStringLiteral("7\\trigLoc"), 0.1);
    EXPECT_EQ(P::ReadProfileString(QStringLiteral("7\\trigLoc"), {}), "0.1");
    QLocale::setDefault(before);
}

TEST_F(Profile, ReadsOfBadTextsGiveTheDefault) {
    const QString node = P::ProfileBasePath() + QStringLiteral("\\9");
    const char* bad[] = {"fast", "", "nan", "NaN", "inf", "-inf", "1e999", "12abc", "0,5"};
    for (const char* text : bad) {
        store(node, QStringLiteral("sweepSetting"), QString::fromLatin1(text));
        EXPECT_EQ(P::ReadProfileNumber(QStringLiteral("9\\sweepSetting"), 50), 50) << text;
    }
    store(node, QStringLiteral("sweepSetting"), QStringLiteral(" 20 "));
    EXPECT_EQ(P::ReadProfileNumber(QStringLiteral("9\\sweepSetting"), 50), 20);
    // A value too long for the registry's read buffer.
    store(node, QStringLiteral("refA"), QString(common::CRegistry::ValueBufferSize + 10, QLatin1Char('1')));
    EXPECT_EQ(P::ReadProfileString(QStringLiteral("9\\refA"), QStringLiteral("-1")), "-1");
    EXPECT_EQ(P::ReadProfileNumber(QStringLiteral("9\\missing"), 4), 4);
    EXPECT_EQ(P::ReadProfileString(QStringLiteral("9\\missing"), QStringLiteral("d")), "d");
}

TEST_F(Profile, EachNodeKeepsItsOwnValues) {
    P::WriteProfileNumber(QStringLiteral("1\\sweepSetting"), 10);
    P::WriteProfileNumber(QStringLiteral("2\\sweepSetting"), 100);
    P::WriteProfileNumber(QStringLiteral("1\\sweepSetting"), 5);
    EXPECT_EQ(P::ReadProfileNumber(QStringLiteral("1\\sweepSetting"), 50), 5);
    EXPECT_EQ(P::ReadProfileNumber(QStringLiteral("2\\sweepSetting"), 50), 100);
    EXPECT_EQ(P::ReadProfileNumber(QStringLiteral("3\\sweepSetting"), 50), 50);
}

TEST_F(Profile, AFailedWriteReachesTheCaller) {
    // The machine-wide hive opens for reading only: the write must fail loudly.
    EXPECT_THROW(P::WriteProfileString(QStringLiteral("1\\sweepSetting"), QStringLiteral("10"), false),
                 netlib::OutsideError);
}

} // namespace
