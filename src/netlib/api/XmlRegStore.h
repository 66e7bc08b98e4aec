#pragma once
// The settings store: text values under backslash-separated keys
// ("VadezOro\mruCnt"), kept per application title in one XML file,
// <user configuration folder>/Dalvor/<application title>.xml.
//
// A key is a path of segments; empty segments are ignored and the letter case is
// kept and compared exactly. A key may hold a value and sub-keys at once
// ("FormLoc\frmX" and "FormLoc\frmX\1"). A SetValue or RemoveKey changes the
// value in memory at once (it is read back at once) and hands the file's write to
// the store's file worker (platform::FileWorker), so the caller (a click in the
// tree, a network tick) never waits for the disk. The worker writes the file
// whole (platform::writeWhole: the old file is replaced only once the new one is
// on the disk whole), with every change made by then, and at most about three
// times a second: changes that come faster are written together, the last of
// them once the gap has passed, and Flush() (the end of the program) writes what
// waits at once. A write that fails (a full disk, a read-only folder) keeps the
// old file and the changes in memory, and is told to the user once
// (platform::SettingsNotice); the next SetValue or RemoveKey, or Flush(), writes
// the file again with every change kept. A file that cannot be
// read is renamed to "<file>.damaged-<date>-<time>", a line on the debugger
// output says so, and the store starts empty.
//
// Numbers are text in the user's number format (QLocale(), no digit grouping);
// reading also accepts the plain C format, so a file written under another
// number format still reads. A stored text that is no number reads as the
// caller's default.
//
// File format (version 1):
//   <settings application="Halvane" version="1">
//     <key name="FormLoc"><key name="frmHalvaneMain" value="1200 2400 6000 4500 0"/></key>
//   </settings>
// A name or value holding characters that XML cannot carry is written as
// name64/value64, the Base64 of its UTF-8 bytes.
//
// Errors are raised as OutsideError with source "XmlRegStore:<member>".

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <atomic>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class FileWorker;
class SaveGate;
}

namespace netlib {

class XmlRegStore {
public:
    /// Error numbers (object-error base plus a small code).
    static constexpr qint32 ErrNotOpen = static_cast<qint32>(0x80040000u + 1);
    static constexpr qint32 ErrBadKey = static_cast<qint32>(0x80040000u + 2);
    static constexpr qint32 ErrWriteFailed = static_cast<qint32>(0x80040000u + 3);

    XmlRegStore();
    ~XmlRegStore();
    XmlRegStore(const XmlRegStore&) = delete;
    XmlRegStore& operator=(const XmlRegStore&) = delete;

    /// Opens the settings of appTitle: reads its file from folder (default: the
    /// user configuration folder + "/Dalvor"). A store opened again drops what it held.
    void Open(const QString& appTitle, const QString& folder = {});
    bool IsOpen() const;
    /// The file of the open store.
    QString FilePath() const;
    /// What happened to a damaged file at the last Open (empty when nothing did).
    QString RecoveryNote() const;
    /// Where the damaged file found by the last Open is now: the name it was
    /// moved to, or FilePath when it could not be moved (then nothing is saved).
    /// Empty when the last Open found no damaged file.
    QString DamagedFileKeptAs() const { return m_damagedKeptAs; }

    double GetValueDbl(const QString& key, double defaultValue) const;
    qint32 GetValueLng(const QString& key, qint32 defaultValue) const;
    QString GetValue(const QString& key, const QString& defaultValue) const;
    /// Stores value under key, creating every missing segment; the file is written behind.
    /// Raises ErrWriteFailed only when the file cannot be written at all (a damaged file that
    /// could not be moved aside); a failed write is told by platform::SettingsNotice.
    void SetValue(const QString& key, const QString& value);
    /// Removes the key with its value and sub-keys; the file is written behind. A missing key is
    /// no error.
    void RemoveKey(const QString& key);
    /// Writes at once what waits for the worker, and the file again when a write failed, and
    /// waits for it. True when the file holds every change; raises nothing.
    bool Flush();

    /// A number as text in the user's number format (shortest form, no grouping).
    static QString numberText(double value);
    static QString numberText(qint32 value);
    /// A text as a number: the user's number format first, then the C format.
    static std::optional<double> parseNumber(const QString& text);

    /// Removes what saves of the file by a copy that was killed left beside it
    /// (platform::InterruptedSaves::removeFor), on the store's worker before any write it is handed
    /// after this call: a write of the file never finds its own temporary file taken away. Call it
    /// once the program holds its single-instance lock.
    void RemoveInterruptedSaves();

    /// Asked before each write replaces the file, on the worker's thread (null: none; not owned).
    void setSaveGate(platform::SaveGate* gate) { m_saveGate = gate; }

    /// One key of the tree (defined in the implementation).
    struct Node;

private:
    const Node* find(const QString& key, const char* member) const;
    /// Hands the file's write to the worker.
    void save(const char* member);
    /// The file's text from the tree (under m_treeMutex).
    QByteArray fileText() const;
    /// Writes the file (on the worker).
    void writeFile();
    void requireOpen(const char* member) const;

    /// Held by the GUI thread while it changes the tree and by the worker while it makes the text.
    std::mutex m_treeMutex;
    std::unique_ptr<Node> m_root;
    QString m_title;
    QString m_path;
    QString m_recoveryNote;
    QString m_damagedKeptAs;
    bool m_open = false;
    bool m_readOnly = false;
    std::atomic<quint64> m_changes{0}; ///< changes made since Open
    std::atomic<quint64> m_saved{0};   ///< changes the file holds
    std::atomic<bool> m_failed{false}; ///< the last write failed: memory holds changes the file lacks
    platform::SaveGate* m_saveGate = nullptr;
    std::unique_ptr<platform::FileWorker> m_worker; ///< last: its jobs end before the members above go
};

} // namespace netlib
