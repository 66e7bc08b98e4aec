#pragma once
// The program's About window: product name and version, the file description
// and copyright of the program's version information, the logo, the operating
// system's version text and one free line the caller fills (ProgressTxt).
// It centres itself on the window that owns it (its parent; the primary screen
// when it has none) when it loads and shows, and closes with Close.

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace netlib {
class NetLib;
}

namespace halvane {

class AboutForm : public QDialog {
    Q_OBJECT
public:
    /// The file description and legal copyright of the program's version information.
    static const QString kFileDescription;
    static const QString kLegalCopyright;

    explicit AboutForm(QWidget* parent = nullptr);
    ~AboutForm() override;

    /// Keeps the network object (write-only in use; the getter serves tests).
    void setNetworkRef(netlib::NetLib* vNewValue);
    netlib::NetLib* networkRef() const;

    /// The free text line; setting it repaints the window at once.
    QString ProgressTxt() const;
    void setProgressTxt(const QString& newTxt);

    /// Whether the Close button shows.
    bool ShowCloseUI() const;
    void setShowCloseUI(bool newState);

    /// The operating system's version text as the driver library gives it,
    /// complete however long it is (empty when the library fails).
    static QString osVersionText();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void centre();

    QFrame* Panel3D1 = nullptr;
    QLabel* DisplayLogo = nullptr;
    QLabel* TitleLabel = nullptr;
    QLabel* Description = nullptr;
    QLabel* CopyrightLbl = nullptr;
    QLabel* SystemInfoLbl = nullptr;
    QLabel* ProgLbl = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    QPushButton* OkButton = nullptr;
    QPointer<netlib::NetLib> m_net;
};

} // namespace halvane
