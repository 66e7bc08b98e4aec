#pragma once
// The program's wave sounds, stored as resources ":/sounds/<id>.wav" (ids 101,
// 102 and 200 to 203), played through a sound output that mirrors the system's
// play-sound call: Qt Multimedia in the program, a recording fake in tests.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <cstdint>

namespace halvane::WavePlayer {

/// Flags of the play-sound call.
inline constexpr std::int32_t SND_SYNC = 0x0;
inline constexpr std::int32_t SND_ASYNC = 0x1;
inline constexpr std::int32_t SND_NODEFAULT = 0x2;
inline constexpr std::int32_t SND_LOOP = 0x8;
inline constexpr std::int32_t SND_PURGE = 0x40;
inline constexpr std::int32_t SND_RESOURCE = 0x40004;

/// The play-sound call: name "#<id>" with SND_RESOURCE plays that wave resource,
/// an empty name stops what is playing. Returns false when the sound cannot be played.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual bool playSound(const QString& name, std::int32_t flags) = 0;
    /// The system beep.
    virtual void beep() = 0;
};

/// The program-wide output (Qt Multimedia unless a test installed another).
SoundOutput& soundOutput();
/// Installs output (not owned); nullptr restores the default.
void setSoundOutput(SoundOutput* output);

/// The resource path of a wave id.
QString waveResourcePath(int id);

/// Plays the wave resource "#" + id. A call made while another is being handled
/// is dropped; a sound that cannot be played gives a beep. Never raises.
void PlayWaveRes(const QVariant& id, std::int32_t flags);
/// Stops the sound that is playing.
void StopWave(std::int32_t flags);

} // namespace halvane::WavePlayer
