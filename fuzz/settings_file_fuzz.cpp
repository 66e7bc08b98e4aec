// libFuzzer target: the settings store reading its file. Any file either opens
// or is set aside with a recovery note; a file that opens is written again after
// the next change (behind it, on the store's worker; Flush waits for it) and must
// then open cleanly with that change in it.

#include "netlib/api/OutsideError.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/DebugOutput.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir* folder = [] {
        platform::DebugOutput::setSink([](const QString&) {}); // one line per damaged file
        return new QTemporaryDir();
    }();
    QDir dir(folder->path());
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(f);
    {
        QFile file(dir.filePath(QStringLiteral("Fuzz.xml")));
        if (!file.open(QIODevice::WriteOnly)) std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    netlib::XmlRegStore store;
    store.Open(QStringLiteral("Fuzz"), dir.path());
    if (!store.IsOpen()) std::abort();
    if (!store.RecoveryNote().isEmpty()) return 0; // set aside: nothing more to check
    try {
        store.SetValue(QStringLiteral("fuzz\\probe"), QStringLiteral("written"));
    } catch (const netlib::OutsideError&) {
        return 0; // the folder cannot be written: not the reader's concern
    }
    if (!store.Flush()) return 0; // written behind: on the disk now, or the folder cannot take it
    netlib::XmlRegStore again;
    again.Open(QStringLiteral("Fuzz"), dir.path());
    if (!again.RecoveryNote().isEmpty() ||
        again.GetValue(QStringLiteral("fuzz\\probe"), QString()) != QStringLiteral("written")) {
        std::fprintf(stderr, "rewritten settings file does not read back: %s\n",
                     again.RecoveryNote().toUtf8().constData());
        std::abort();
    }
    return 0;
}
