#pragma once
// The message log window: one read-only text that the main window fills with
// time-stamped lines whether or not the window is shown, and a File menu to
// save, print or clear it. Closing it by its close box only hides it while
// CloseForReal is False.
//
// The log is kept as the exact text (lines end in CR LF); the text box shows it, taking the lines
// that came while the window was hidden when it shows (or when it is asked for).
// When the log has reached 16,384 characters it is cut to its part from
// character 8,192 on before the next text is added.
//
// Placement: a stored placement is restored at load. Without one, the window
// shows the first time sized to its lines (within a part of the screen) and
// centred on the window that was active when it opened (the main window).

#include <QtWidgets/QMainWindow>
#include <functional>

class QAction;
class QDateTime;
class QLocale;
class QMenu;
class QPlainTextEdit;
class QPagedPaintDevice;
class QPrinter;

namespace halvane {

class MsgForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kCutLength = 16384;
    static constexpr int kKeepFrom = 8192; // 1-based character position kept after a cut

    explicit MsgForm(QWidget* parent = nullptr);
    ~MsgForm() override;

    /// When False, a close by the user only hides the window (True at creation).
    void setCloseForReal(bool on) { m_closeForReal = on; }
    bool closeForReal() const { return m_closeForReal; }

    /// Appends text followed by CR LF.
    void ShowLine(const QString& newText);
    /// Appends text at the end of the log: backspaces take the character before
    /// them, line feeds are dropped and every carriage return becomes CR LF.
    void AppendStr(const QString& text);

    /// The whole log.
    QString LogText() const { return m_log; }

    // File menu.
    void saveItem_Click();
    void printItem_Click();
    void clearItem_Click();

    /// Writes the log and one CR LF into path, replacing the file as a whole.
    /// Returns false and sets error when it could not be written.
    bool SaveLogTo(const QString& path, QString* error = nullptr) const;
    /// Prints the whole log as one text on device (a printer, or PrintedFile's PDF in memory).
    void PrintLog(QPagedPaintDevice& device) const;

    /// Finds the printer to print on; false when there is none (the print is
    /// dropped). The default takes the system's current printer and otherwise
    /// shows the printer dialog.
    using PrinterChooser = std::function<bool(QPrinter&)>;
    void setPrinterChooser(PrinterChooser chooser) { m_chooser = std::move(chooser); }

    /// Shown, the text box takes the lines that came while the window was hidden.
    void setVisible(bool visible) override;

    /// The text box, holding the whole log.
    QPlainTextEdit* MsgText() const {
        catchUpText();
        return m_text;
    }

    /// The time stamp of a log line: the short date and the time with seconds
    /// in the local time of when, written as locale writes them, without the
    /// name of the time zone.
    static QString timeStamp(const QDateTime& when, const QLocale& locale);
    static QString timeStamp(const QDateTime& when);

    /// Resizes the window so the text shows every line of the log without
    /// scrolling, within 80 % of the screen's width and 60 % of its height.
    void fitToLines();

signals:
    /// Raised whenever the window is asked to close.
    void ClosingDown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    void layoutText();
    /// The text box takes the whole log when lines came while the window was hidden.
    void catchUpText() const;
    bool defaultChoosePrinter(QPrinter& printer);

    QPlainTextEdit* m_text = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_saveItem = nullptr;
    QAction* m_printItem = nullptr;
    QAction* m_clearItem = nullptr;
    QString m_log;
    bool m_closeForReal = true;
    bool m_unloaded = false;
    bool m_placed = false; ///< a stored placement was restored, or the window was shown once
    bool m_shown = false;  ///< the window was shown: only then is its placement stored
    bool m_followEnd = true; ///< the newest line is in view: new lines keep it there
    // Lines came while the window was hidden: the text box has not taken them yet (a hidden log
    // costs its lines no layout; the network's tick writes many of them).
    mutable qsizetype m_textBehindFrom = -1; ///< the box lacks the log from here on (-1: nothing)
    mutable bool m_textWhole = false;        ///< the log was cut: the box takes it whole
    PrinterChooser m_chooser;
};

} // namespace halvane
