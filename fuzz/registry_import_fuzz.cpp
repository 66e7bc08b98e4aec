// libFuzzer target: the bytes of a registry-editor file through decoding, the
// import parser and common::CRegistry::LoadRegistry, inside a transaction that is
// rolled back (so nothing reaches the disk). Whatever an import leaves in the
// registry must export, import and export again to the same text.

#include "common/CRegistry.h"
#include "common/RegistryImportText.h"
#include "netlib/api/OutsideError.h"
#include "platform/RegistryHive.h"

#include <QtCore/QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace platform::winreg;

namespace {

// The first key header of a parsed text (the top of its tree), if any.
const common::RegistryImportText::Entry* topKey(const std::vector<common::RegistryImportText::Entry>& entries) {
    for (const auto& e : entries)
        if (e.kind == common::RegistryImportText::Entry::Key || e.kind == common::RegistryImportText::Entry::DeleteKey)
            return &e;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir* folder = [] {
        auto* dir = new QTemporaryDir();
        RegistryHive::setFolder(dir->path());
        return dir;
    }();
    (void)folder;

    QString text;
    std::vector<common::RegistryImportText::Entry> entries;
    try {
        text = common::RegistryImportText::decode(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        entries = common::RegistryImportText::parse(text, 0); // a loader that never opened a key has root 0
    } catch (const netlib::OutsideError&) {
        return 0;
    }
    // Each header stands under its own root (an unknown root name would fall back
    // to the loader's own root; this loader has none, so the parse refuses it);
    // which roots may be written is the loader's check.
    const common::RegistryImportText::Entry* top = topKey(entries);
    {
        RegistryHive::Transaction outer; // never committed
        common::CRegistry loader;
        try {
            loader.LoadRegistry(text);
        } catch (const netlib::OutsideError&) {
            return 0;
        }
        if (!top || top->root != HKEY_CURRENT_USER) return 0;
        common::CRegistry reg;
        reg.OpenKey(top->root, top->path);
        if (!reg.isOpen()) return 0; // the text deleted its own top key
        QString first;
        try {
            first = reg.SaveRegistry();
        } catch (const netlib::OutsideError&) {
            return 0; // a value too large or a name with a line break: refused, not written wrong
        }
        reg.CloseKey();
        RegDeleteTreeA(top->root, toAnsi(top->path).constData());
        try {
            loader.LoadRegistry(first);
        } catch (const netlib::OutsideError& e) {
            std::fprintf(stderr, "export not importable: %s\n%s\n", e.what(), first.toUtf8().constData());
            std::abort();
        }
        reg.OpenKey(top->root, top->path);
        if (!reg.isOpen() || reg.SaveRegistry() != first) {
            std::fprintf(stderr, "export changed by a round trip:\n%s\n", first.toUtf8().constData());
            std::abort();
        }
    }
    if (RegistryHive::openHandles() != 0) std::abort();
    return 0;
}
