#pragma once
// What the help menu needs from the desktop: a viewer for documents and a way
// to show a box modally. The program uses the system's viewer and exec();
// tests install a recording viewer.

class QDialog;
class QUrl;

namespace halvane {

class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    /// Opens a document with the system's viewer; false when no viewer opened it.
    virtual bool openUrl(const QUrl& url) = 0;
    /// Shows box modally; returns its result.
    virtual int showModal(QDialog& box) = 0;

    /// The program-wide viewer (the system's unless another was installed).
    static HelpViewer& instance();
    /// Installs viewer as the program-wide one; null restores the system's.
    static void setInstance(HelpViewer* viewer);
};

} // namespace halvane
