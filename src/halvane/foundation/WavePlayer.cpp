/*
 * Plays numbered wave resources through a replaceable output. PlayWaveRes stops the current sound,
 * turns the id into a "#number" name and passes it to soundOutput(), which is the installed output
 * or else the Qt one. When the output refuses the name, a beep takes its place. The installed
 * pointer and the busy mark are plain globals without a lock.
 */
#include "halvane/foundation/WavePlayer.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/SkipFailure.h"
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtMultimedia/QSoundEffect>
#include <QtWidgets/QApplication>
#include <memory>

namespace halvane::WavePlayer {

namespace {

// Qt Multimedia behind the play-sound call; one sound at a time.
class QtSoundOutput : public SoundOutput {
public:
    bool playSound(const QString& name, std::int32_t flags) override {
        if (name.isEmpty()) {
            if (m_effect) m_effect->stop();
            return true;
        }
        // Only names such as "#12" with the resource flag are played; a false result makes
        // PlayWaveRes beep.
        if ((flags & SND_RESOURCE) != SND_RESOURCE || !name.startsWith(QLatin1Char('#'))) return false;
        bool ok = false;
        const int id = name.mid(1).toInt(&ok);
        const QString path = waveResourcePath(id);
        // ok is tested here, after the path is built: a name that is no number gave id 0.
        if (!ok || !QFile::exists(path)) return false;
        if (!m_effect) m_effect = std::make_unique<QSoundEffect>();
        m_effect->stop();
        // QFile takes ":/sounds/12.wav", while the URL form needs the scheme:
        // "qrc:/sounds/12.wav".
        m_effect->setSource(QUrl(QStringLiteral("qrc") + path));
        m_effect->setLoopCount((flags & SND_LOOP) ? QSoundEffect::Infinite : 1);
        m_effect->play();
        // A looping sound never finishes by itself, so it is not waited for even without the async
        // flag.
        if (!(flags & SND_ASYNC) && !(flags & SND_LOOP)) {
            // Synchronous play: wait until the sound has finished (at most a few seconds).
            QEventLoop loop;
            // Bounds the wait to 3 s, even if no playing change arrives; a longer sound plays on
            // after the return.
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(m_effect.get(), &QSoundEffect::playingChanged, &loop, [&] {
                // A sound still loading is not playing yet, which must not count as finished.
                if (!m_effect->isPlaying() && m_effect->status() != QSoundEffect::Loading) loop.quit();
            });
            guard.start(3000);
            loop.exec();
        }
        return m_effect->status() != QSoundEffect::Error;
    }
    void beep() override {
        // QApplication::beep needs a widget application; under a plain core application nothing
        // sounds.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
    }

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

// Not owned: whoever installs an output must keep it alive until another, or null, replaces it.
SoundOutput* g_installed = nullptr;
bool g_busy = false;

} // namespace

SoundOutput& soundOutput() {
    if (g_installed) return *g_installed;
    static QtSoundOutput qtOutput;
    return qtOutput;
}

void setSoundOutput(SoundOutput* output) {
    g_installed = output;
}

QString waveResourcePath(int id) {
    return QStringLiteral(":/sounds/%1.wav").arg(id);
}

void StopWave(std::int32_t flags) {
    soundOutput().playSound(QString(), flags);
}

void PlayWaveRes(const QVariant& id, std::int32_t flags) {
    // A synchronous play runs an event loop, so an event may call in again; that request is
    // dropped, not queued.
    if (g_busy) return;
    g_busy = true;
    try {
        StopWave(0);
        bool numeric = false;
        const qlonglong number = id.toLongLong(&numeric);
        // The number 7 and the text "7" both give "#7"; other text is passed on as it is.
        const QString name = QStringLiteral("#") + (numeric ? QString::number(number) : id.toString());
        if (!soundOutput().playSound(name, flags)) soundOutput().beep();
    } catch (...) {
        DebuggingFlags::DebugTrace(QStringLiteral("WavePlayer.PlayWaveRes err=") +
                                       netlib::currentFailureDescription(),
                                   -1);
    }
    // Reached after a failure too, since the handler above does not rethrow; a mark left set would
    // silence every later sound.
    g_busy = false;
}

} // namespace halvane::WavePlayer
