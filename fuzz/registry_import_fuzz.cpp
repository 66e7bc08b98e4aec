// libFuzzer target: registry-editor text through the import parser, and every
// text it accepts written into the hive inside a transaction that is then
// rolled back (so nothing reaches the disk).

#include "common/CRegistry.h"
#include "common/RegistryImportText.h"
#include "netlib/api/OutsideError.h"
#include "platform/RegistryHive.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace platform::winreg;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir* folder = [] {
        auto* dir = new QTemporaryDir();
        RegistryHive::setFolder(dir->path());
        return dir;
    }();
    (void)folder;

    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<RegistryImportText::Entry> entries;
    try {
        entries = RegistryImportText::parse(text, HKEY_CURRENT_USER);
    } catch (const netlib::OutsideError&) {
        return 0;
    }
    // What the parser accepts stays inside the tree of its first key header.
    const RegistryImportText::Entry* top = nullptr;
    for (const auto& e : entries) {
        if (e.kind != RegistryImportText::Entry::Key) continue;
        if (!top) {
            top = &e;
            continue;
        }
        if (e.root != top->root) std::abort();
    }
    {
        RegistryHive::Transaction transaction;
        CRegistry writer;
        try {
            for (const auto& e : entries) {
                if (e.kind == RegistryImportText::Entry::Key)
                    writer.OpenKey(e.root, e.path, true);
                else
                    writer.WriteValue(e.name, e.text);
            }
            if (writer.isOpen()) (void)writer.SaveRegistry();
        } catch (const netlib::OutsideError&) {
        }
    }
    if (RegistryHive::openHandles() != 0) std::abort();
    return 0;
}
