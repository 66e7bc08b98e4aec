#pragma once
// What the help procedures need from the desktop: a viewer for documents and a
// way to show a box modally. The program gives them the system's
// (SystemHelpViewer); tests give a recording one.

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
};

} // namespace halvane
