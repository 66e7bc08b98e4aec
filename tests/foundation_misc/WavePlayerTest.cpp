/*
 * Checks WavePlayer without a sound device. A recording output takes the place of the real one and
 * logs the calls and beeps that each request causes, which shows the stop before each play, the
 * beep for a missing sound and the dropping of nested requests. The last test reads the wave files
 * themselves and compares their headers with a table.
 */
#include "halvane/foundation/WavePlayer.h"

#include <QtCore/QFile>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace halvane;

namespace {

struct Call {
    QString name;
    int flags;
    bool operator==(const Call&) const = default;
};

// Installs itself for its own lifetime and leaves no output set when it goes, so a test needs just
// one, created before the first request.
class RecordingOutput : public WavePlayer::SoundOutput {
public:
    RecordingOutput() { WavePlayer::setSoundOutput(this); }
    ~RecordingOutput() override { WavePlayer::setSoundOutput(nullptr); }
    bool playSound(const QString& name, std::int32_t flags) override {
        calls.push_back({name, flags});
        // Skipped for the empty name, which means stop, so the hook runs only while a named sound
        // is being started.
        if (duringPlay && !name.isEmpty()) duringPlay();
        // Succeeds for a stop and for a resource that has a file: "#200" loses its first
        // character, and the file for 200 is looked up.
        return name.isEmpty() || QFile::exists(WavePlayer::waveResourcePath(name.mid(1).toInt()));
    }
    void beep() override { ++beeps; }
    std::vector<Call> calls;
    int beeps = 0;
    std::function<void()> duringPlay;
};

struct WaveFormat {
    int channels, rate, bits;
    double seconds;
};

WaveFormat readFormat(const QByteArray& wav) {
    auto u16 = [&](int at) {
        // Going through quint8 keeps bytes from 0x80 up from turning negative: 44100 is stored as
        // 0x44, 0xAC and must come out as 0xAC44.
        return static_cast<int>(static_cast<quint8>(wav[at]) | static_cast<quint8>(wav[at + 1]) << 8);
    };
    auto u32 = [&](int at) { return u16(at) | (u16(at + 2) << 16); };
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(u16(20), 1); // PCM
    const int channels = u16(22), rate = u32(24), bits = u16(34);
    EXPECT_EQ(wav.mid(36, 4), "data");
    const int dataBytes = u32(40);
    // Length is data bytes over bytes per second: two channels at 44100 Hz and 16 bits use 176400
    // bytes a second, so 21168 bytes last 0.12 s.
    return {channels, rate, bits, static_cast<double>(dataBytes) / (channels * rate * bits / 8)};
}

} // namespace

TEST(WavePlayer, PlaysTheResourceAfterStoppingTheCurrentSound) {
    RecordingOutput out;
    WavePlayer::PlayWaveRes(200, 0x40005);
    WavePlayer::PlayWaveRes(QVariant(QStringLiteral("101")), 0x40005);
    EXPECT_EQ(out.calls, (std::vector<Call>{{"", 0}, {"#200", 0x40005}, {"", 0}, {"#101", 0x40005}}));
    EXPECT_EQ(out.beeps, 0);
    WavePlayer::StopWave(0x40);
    EXPECT_EQ(out.calls.back(), (Call{"", 0x40}));
}

TEST(WavePlayer, AMissingSoundBeepsOnceAndClearsBusy) {
    RecordingOutput out;
    // There is no file for 999, so the output reports failure and the player beeps.
    WavePlayer::PlayWaveRes(999, 0x40005);
    EXPECT_EQ(out.beeps, 1);
    WavePlayer::PlayWaveRes(102, 0x40005); // not left busy
    EXPECT_EQ(out.calls.back(), (Call{"#102", 0x40005}));
    EXPECT_EQ(out.beeps, 1);
}

TEST(WavePlayer, ARequestWhileAnotherIsHandledIsDropped) {
    RecordingOutput out;
    out.duringPlay = [&] {
        out.duringPlay = nullptr;
        WavePlayer::PlayWaveRes(203, 0x40005);
    };
    WavePlayer::PlayWaveRes(202, 0x40005);
    // The request for 203 leaves no trace, not even a stop.
    EXPECT_EQ(out.calls, (std::vector<Call>{{"", 0}, {"#202", 0x40005}}));
}

TEST(WavePlayer, TheSixWaveResourcesHaveTheirFormats) {
    const std::map<int, WaveFormat> expected = {
        {101, {1, 22050, 8, 0.45}},  {102, {1, 22050, 8, 0.47}}, {200, {1, 22050, 16, 0.11}},
        {201, {2, 44100, 16, 0.12}}, {202, {1, 22050, 8, 0.14}}, {203, {1, 11025, 16, 0.47}},
    };
    QByteArray previous;
    for (const auto& [id, want] : expected) {
        QFile f(WavePlayer::waveResourcePath(id));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << id;
        const QByteArray wav = f.readAll();
        const WaveFormat got = readFormat(wav);
        EXPECT_EQ(got.channels, want.channels) << id;
        EXPECT_EQ(got.rate, want.rate) << id;
        EXPECT_EQ(got.bits, want.bits) << id;
        EXPECT_NEAR(got.seconds, want.seconds, 0.001) << id;
        EXPECT_NE(wav, previous);
        previous = wav;
    }
}
