#pragma once
// The script editor and runner the script window is built around: documents as
// tabs of a colouring editor, a debug pane for Print output and errors, a find and
// replace bar, a recent-file list, and the BASIC engine with its registrations.
// Its operations and events are the ones the script window drives:
//   execute(6) run, (26) find, (27) replace, (28) find again;
//   closeQuery(): -1 while a script runs or is about to (ask again later), 0 ready;
//   events: processMessagesRequested (while a script runs), unloadRequested,
//   captionText (the current document, "?" for none), openFilesChanged, recentFilesChanged.

#include "script/Engine.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolButton;
class QsciScintilla;

namespace halvane {

class ScriptIde : public QWidget, public script::ScriptHost {
    Q_OBJECT
public:
    enum Command { Run = 6, Find = 26, Replace = 27, FindAgain = 28 };

    explicit ScriptIde(QWidget* parent = nullptr);
    ~ScriptIde() override;

    script::Engine& engine() { return m_engine; }

    QString caption() const { return m_caption; }
    void setCaption(const QString& text) { m_caption = text; }
    void setEditorFont(const QString& family, int pointSize);
    QString languageName() const { return m_language; }
    void setLanguageName(const QString& name) { m_language = name; }
    QString fileExtension() const { return m_extension; }
    void setFileExtension(const QString& ext) { m_extension = ext; }
    int debugPaneHeight() const;
    void setDebugPaneHeight(int pixels);

    /// True while a script runs or is about to start; setting False asks the script to stop
    /// (and drops a run not yet started).
    bool runFlag() const { return m_engine.isRunning() || m_runPending; }
    void setRunFlag(bool on);
    int closeQuery() const { return runFlag() ? -1 : 0; }
    /// Stops the script with the motors: the debug pane says why.
    void stopForEStop();
    /// Asks about modified documents (save, discard or cancel); true lets the window unload.
    bool unloadConfirmation();

    bool registerObject(const QString& name, const script::Value& object) { return m_engine.registerObject(name, object); }
    void removeRegistrations(const QString& name) { m_engine.removeRegistrations(name); }
    /// Runs a command. Run (F5, the Run button) only asks for the run: the script starts
    /// from the event loop once the caller (a hot key's dispatch inside the network
    /// library's tick, a click) has returned, so the tick and the E-stop go on beside it.
    void execute(int command);

    // documents, 1-based
    int documentCount() const;
    QString documentFileName(int index) const;
    /// Opens path as document index (count + 1 adds one); false when it cannot be read.
    bool setDocumentFileName(int index, const QString& path);
    int selectedDocument() const;
    void setSelectedDocument(int index);
    QString documentText(int index) const;
    void setDocumentText(int index, const QString& text);
    bool isModified(int index) const;
    void newDocument();
    bool openFile(const QString& path);
    /// Saves document index to its file (or to path); false and a debug line on failure.
    bool saveDocument(int index, const QString& path = QString());
    void closeDocument(int index);

    // recent files, 1-based, entry 1 the most recent
    int recentCount() const { return int(m_recent.size()); }
    QString recentEntry(int index) const { return m_recent.value(index - 1); }
    void addRecent(const QString& path);
    int recentListSize() const { return m_recentSize; }
    void setRecentListSize(int n);

    /// The text of the debug pane.
    QString debugText() const;
    void clearDebug();
    /// The line (1-based) marked as the place of the last error, 0 for none.
    int errorLine() const { return m_errorLine; }
    /// The outcome of the last run.
    script::Engine::Result lastResult() const { return m_lastResult; }
    QLineEdit* findBox() const { return m_findText; }
    QLineEdit* replaceBox() const { return m_replaceText; }
    QsciScintilla* currentEditor() const;

    // ScriptHost
    void print(const QString& line) override;
    void processMessages() override;

Q_SIGNALS:
    /// A run ended (whatever its outcome).
    void runFinished();
    void processMessagesRequested();
    void unloadRequested();
    void captionText(const QString& text);
    void openFilesChanged();
    void recentFilesChanged();

private:
    QsciScintilla* editorAt(int index) const;
    QsciScintilla* makeEditor();
    void appendDebug(const QString& text, bool error = false);
    void showFindBar(bool withReplace);
    bool findNext(bool fromStart = false);
    void replaceOne();
    void replaceAll();
    void requestRun();
    void runCurrent();
    void updateRecentMenu();
    void announceCaption();
    void openWithDialog();
    void saveCurrentAs();
    static bool readScript(const QString& path, QString& text, QString& error);

    script::Engine m_engine;
    QString m_caption, m_language, m_extension = QStringLiteral("gvb");
    QString m_fontFamily = QStringLiteral("Courier New");
    int m_fontSize = 10;
    QSplitter* m_split = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPlainTextEdit* m_debug = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findText = nullptr;
    QLineEdit* m_replaceText = nullptr;
    QWidget* m_replaceRow = nullptr;
    QToolButton* m_runButton = nullptr;
    QToolButton* m_stopButton = nullptr;
    QMenu* m_recentMenu = nullptr;
    QStringList m_recent;
    int m_recentSize = 10;
    int m_errorLine = 0;
    int m_untitled = 0;
    bool m_runPending = false;
    bool m_stoppedByEStop = false;
    script::Engine::Result m_lastResult;
};

} // namespace halvane
