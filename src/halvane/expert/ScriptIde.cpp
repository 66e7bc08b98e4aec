/*
 * Provides a tabbed script editor with file handling, find and replace, an output pane and a
 * button to run the current script. Each tab holds one editor, whose dynamic properties "path" and
 * "untitled" say which file it belongs to or what it is called until it is saved; titles, captions
 * and dialogs are built from them. Document indexes start at 1, and 0 means none. A run passes
 * from execute through requestRun and the event loop to runCurrent, which stays inside the engine
 * until the script ends. Stop requests arrive meanwhile through setRunFlag or stopForEStop.
 */
#include "halvane/expert/ScriptIde.h"
#include "uitools/DeliberateControl.h"

#include "halvane/expert/GvbLexer.h"
#include "platform/Dialogs.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <Qsci/qsciscintilla.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStringDecoder>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

namespace {
// The marker number shared by makeEditor, which defines the arrow, and runCurrent, which sets and
// clears it.
constexpr int kErrorMarker = 1;
// 4 MiB, or 4194304 bytes; readScript accepts a file of exactly this size.
constexpr qint64 kMaxScriptBytes = 4 * 1024 * 1024;

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}
} // namespace

// Builds the button bar, the hidden find bar and the splitter with the tabs above the output pane,
// then connects them. The tab signal is connected after the widgets exist, because its handler
// reads the current editor.
ScriptIde::ScriptIde(QWidget* parent) : QWidget(parent), m_engine(this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* newButton = toolButton(bar, QStringLiteral("cmdNew"), QStringLiteral("New"), QStringLiteral("A new script"));
    auto* openButton = toolButton(bar, QStringLiteral("cmdOpen"), QStringLiteral("Open..."), QStringLiteral("Open a script file"));
    m_recentMenu = new QMenu(openButton);
    openButton->setMenu(m_recentMenu);
    openButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto* saveButton = toolButton(bar, QStringLiteral("cmdSave"), QStringLiteral("Save"), QStringLiteral("Save the script"));
    auto* saveAsButton = toolButton(bar, QStringLiteral("cmdSaveAs"), QStringLiteral("Save As..."), QStringLiteral("Save the script under a new name"));
    auto* closeDocButton = toolButton(bar, QStringLiteral("cmdCloseDoc"), QStringLiteral("Close"), QStringLiteral("Close the script"));
    m_runButton = toolButton(bar, QStringLiteral("cmdRun"), QStringLiteral("Run (F5)"), QStringLiteral("Run the script"));
    uitools::makeDeliberate(m_runButton); // a script may enable or move a motor (F5 stays)
    m_stopButton = toolButton(bar, QStringLiteral("cmdStop"), QStringLiteral("Stop"), QStringLiteral("Stop the running script"));
    m_stopButton->setEnabled(false);
    auto* findButton = toolButton(bar, QStringLiteral("cmdFind"), QStringLiteral("Find (Ctrl+F)"), QStringLiteral("Find text"));
    auto* replaceButton = toolButton(bar, QStringLiteral("cmdReplace"), QStringLiteral("Replace (Ctrl+R)"), QStringLiteral("Replace text"));
    for (QWidget* w : {static_cast<QWidget*>(newButton), static_cast<QWidget*>(openButton), static_cast<QWidget*>(saveButton),
                       static_cast<QWidget*>(saveAsButton), static_cast<QWidget*>(closeDocButton),
                       static_cast<QWidget*>(m_runButton), static_cast<QWidget*>(m_stopButton),
                       static_cast<QWidget*>(findButton), static_cast<QWidget*>(replaceButton)})
        barLayout->addWidget(w);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    // find and replace bar, hidden until asked for
    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("findBar"));
    auto* findLayout = new QVBoxLayout(m_findBar);
    findLayout->setContentsMargins(4, 0, 4, 0);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(QStringLiteral("Find:"), m_findBar));
    m_findText = new QLineEdit(m_findBar);
    m_findText->setObjectName(QStringLiteral("txtFind"));
    findRow->addWidget(m_findText, 1);
    auto* nextButton = toolButton(m_findBar, QStringLiteral("cmdFindNext"), QStringLiteral("Find Next (F3)"), QString());
    findRow->addWidget(nextButton);
    auto* hideButton = toolButton(m_findBar, QStringLiteral("cmdHideFind"), QStringLiteral("Hide"), QString());
    findRow->addWidget(hideButton);
    findLayout->addLayout(findRow);
    m_replaceRow = new QWidget(m_findBar);
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->addWidget(new QLabel(QStringLiteral("Replace with:"), m_replaceRow));
    m_replaceText = new QLineEdit(m_replaceRow);
    m_replaceText->setObjectName(QStringLiteral("txtReplace"));
    replaceRow->addWidget(m_replaceText, 1);
    auto* replaceOneButton = toolButton(m_replaceRow, QStringLiteral("cmdReplaceOne"), QStringLiteral("Replace"), QString());
    auto* replaceAllButton = toolButton(m_replaceRow, QStringLiteral("cmdReplaceAll"), QStringLiteral("Replace All"), QString());
    replaceRow->addWidget(replaceOneButton);
    replaceRow->addWidget(replaceAllButton);
    findLayout->addWidget(m_replaceRow);
    m_findBar->hide();
    layout->addWidget(m_findBar);

    m_split = new QSplitter(Qt::Vertical, this);
    m_tabs = new QTabWidget(m_split);
    m_tabs->setObjectName(QStringLiteral("tabDocuments"));
    m_tabs->setDocumentMode(true);
    m_debug = new QPlainTextEdit(m_split);
    m_debug->setObjectName(QStringLiteral("txtDebug"));
    m_debug->setReadOnly(true);
    m_debug->setPlaceholderText(QStringLiteral("Output of Print and script errors appear here."));
    m_split->addWidget(m_tabs);
    m_split->addWidget(m_debug);
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 1);
    layout->addWidget(m_split, 1);

    connect(newButton, &QToolButton::clicked, this, &ScriptIde::newDocument);
    connect(openButton, &QToolButton::clicked, this, &ScriptIde::openWithDialog);
    // The index is read when the button is clicked, so the button acts on the tab shown then. With
    // no tab it is 0, which saveDocument refuses.
    connect(saveButton, &QToolButton::clicked, this, [this] { saveDocument(selectedDocument()); });
    connect(saveAsButton, &QToolButton::clicked, this, &ScriptIde::saveCurrentAs);
    connect(closeDocButton, &QToolButton::clicked, this, [this] { closeDocument(selectedDocument()); });
    connect(m_runButton, &QToolButton::clicked, this, [this] { execute(Run); });
    connect(m_stopButton, &QToolButton::clicked, this, [this] { setRunFlag(false); });
    connect(findButton, &QToolButton::clicked, this, [this] { execute(Find); });
    connect(replaceButton, &QToolButton::clicked, this, [this] { execute(Replace); });
    connect(nextButton, &QToolButton::clicked, this, [this] { findNext(); });
    connect(m_findText, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(hideButton, &QToolButton::clicked, m_findBar, &QWidget::hide);
    connect(replaceOneButton, &QToolButton::clicked, this, &ScriptIde::replaceOne);
    connect(replaceAllButton, &QToolButton::clicked, this, &ScriptIde::replaceAll);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        announceCaption();
        Q_EMIT openFilesChanged();
    });
    updateRecentMenu();
}

ScriptIde::~ScriptIde() {
    m_engine.requestStop();
}

// Stores the font for editors made later, and sets it on the lexers of the open ones, since the
// lexer decides the font of the text it styles. The output pane gets the same font.
void ScriptIde::setEditorFont(const QString& family, int pointSize) {
    m_fontFamily = family;
    m_fontSize = pointSize;
    for (int i = 1; i <= documentCount(); ++i) {
        QFont f(family, pointSize);
        f.setStyleHint(QFont::Monospace);
        editorAt(i)->lexer()->setFont(f);
    }
    QFont f(family, pointSize);
    f.setStyleHint(QFont::Monospace);
    m_debug->setFont(f);
}

int ScriptIde::debugPaneHeight() const {
    const QList<int> sizes = m_split->sizes();
    return sizes.size() > 1 ? sizes[1] : 0;
}

void ScriptIde::setDebugPaneHeight(int pixels) {
    // Leaves the tabs at least 60 pixels in the request: with a height of 300 and 280 asked for,
    // total is 340 and the sizes are 60 and 280. QSplitter scales them to the room it really has.
    const int total = std::max(m_split->height(), pixels + 60);
    m_split->setSizes({std::max(0, total - pixels), std::max(0, pixels)});
}

void ScriptIde::setRunFlag(bool on) {
    // only a running script can be asked to stop; a run starts with execute(Run)
    if (on)
        return;
    // A run that is queued but not begun is cancelled here: the queued call finds the flag cleared
    // and returns. A script already running is asked to stop through the engine, and runCurrent
    // reports the result once the engine returns.
    m_runPending = false;
    if (m_engine.isRunning())
        m_engine.requestStop();
}

void ScriptIde::stopForEStop() {
    if (!runFlag())
        return;
    // Recorded before the stop is requested, because runCurrent reads it after the engine returns
    // to choose the message. Its next run clears it again.
    m_stoppedByEStop = m_engine.isRunning();
    setRunFlag(false);
}

// Makes an editor that is not yet in a tab; the callers add it and set its path or untitled name.
// The lexer is a child of the editor and is deleted with it.
QsciScintilla* ScriptIde::makeEditor() {
    auto* ed = new QsciScintilla;
    auto* lexer = new GvbLexer(ed);
    QFont f(m_fontFamily, m_fontSize);
    f.setStyleHint(QFont::Monospace);
    lexer->setFont(f);
    ed->setLexer(lexer);
    ed->setUtf8(true);
    ed->setMarginType(0, QsciScintilla::NumberMargin);
    // The margin is made wide enough for five digits.
    ed->setMarginWidth(0, QStringLiteral("00000"));
    ed->setMarginLineNumbers(0, true);
    ed->setAutoIndent(true);
    ed->setIndentationsUseTabs(false);
    ed->setIndentationWidth(4);
    ed->markerDefine(QsciScintilla::RightArrow, kErrorMarker);
    ed->setMarkerBackgroundColor(QColor(220, 40, 40), kErrorMarker);
    ed->setCaretLineVisible(true);
    ed->setCaretLineBackgroundColor(QColor(245, 245, 255));
    connect(ed, &QsciScintilla::modificationChanged, this, [this, ed](bool) {
        // Looked up at each change because closing another tab shifts the positions. The editor
        // has no position before it is added or after its tab is removed, and then there is no
        // title to update.
        const int i = m_tabs->indexOf(ed);
        if (i < 0)
            return;
        const QString path = ed->property("path").toString();
        const QString name = path.isEmpty() ? ed->property("untitled").toString() : QFileInfo(path).fileName();
        m_tabs->setTabText(i, ed->isModified() ? name + QLatin1Char('*') : name);
    });
    return ed;
}

QsciScintilla* ScriptIde::editorAt(int index) const {
    // The cast relies on the tab widget holding nothing but editors from makeEditor; a page of
    // another type must not be added. An index outside 1 to the count gives null, which the
    // callers test.
    return index >= 1 && index <= m_tabs->count() ? static_cast<QsciScintilla*>(m_tabs->widget(index - 1)) : nullptr;
}

QsciScintilla* ScriptIde::currentEditor() const { return static_cast<QsciScintilla*>(m_tabs->currentWidget()); }

int ScriptIde::documentCount() const { return m_tabs->count(); }

QString ScriptIde::documentFileName(int index) const {
    QsciScintilla* ed = editorAt(index);
    return ed ? ed->property("path").toString() : QString();
}

// Reads a whole UTF-8 script file. On failure it returns false with a message in error; text may
// already have been overwritten by then, so callers must go by the return value.
bool ScriptIde::readScript(const QString& path, QString& text, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    // Checked before reading, so an oversized file is never loaded into memory.
    if (f.size() > kMaxScriptBytes) {
        error = QStringLiteral("%1 is too large for a script (%2 bytes)").arg(QDir::toNativeSeparators(path)).arg(f.size());
        return false;
    }
    const QByteArray bytes = f.readAll();
    QStringDecoder decode(QStringDecoder::Utf8);
    text = decode(bytes);
    // A zero byte is valid UTF-8 and would pass the decoder, so it is looked for separately. The
    // decoder's error state means something only after the conversion above.
    if (bytes.contains('\0') || decode.hasError()) {
        error = QStringLiteral("%1 is not a text file").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// Loads a file into an existing document, replacing its text without asking, or into a new tab
// when index is one past the last. With two documents open, 3 adds a tab and 4 is refused.
bool ScriptIde::setDocumentFileName(int index, const QString& path) {
    if (index < 1 || index > documentCount() + 1)
        return false;
    QString text, error;
    // Reading comes before any change to the tabs, so a file that cannot be read leaves the
    // documents as they were and adds no empty tab.
    if (!readScript(path, text, error)) {
        appendDebug(error, true);
        return false;
    }
    QsciScintilla* ed = editorAt(index);
    if (!ed) {
        ed = makeEditor();
        m_tabs->addTab(ed, QString());
    }
    ed->setText(text);
    // Loading counts as an edit to the editor, so the modified state is reset after setText.
    ed->setModified(false);
    ed->setProperty("path", QFileInfo(path).absoluteFilePath());
    // The title is set directly, because the modificationChanged handler ran while the editor
    // still had its former path, or none.
    m_tabs->setTabText(index - 1, QFileInfo(path).fileName());
    m_tabs->setTabToolTip(index - 1, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    addRecent(QFileInfo(path).absoluteFilePath());
    // Needed even though a tab change announces the caption too: the first tab becomes current
    // inside addTab, before its path is known, and reloading the current tab changes no tab at
    // all.
    announceCaption();
    Q_EMIT openFilesChanged();
    return true;
}

// QTabWidget reports -1 when it has no tabs, which becomes 0 here.
int ScriptIde::selectedDocument() const { return m_tabs->currentIndex() + 1; }

void ScriptIde::setSelectedDocument(int index) {
    if (index >= 1 && index <= documentCount())
        m_tabs->setCurrentIndex(index - 1);
}

QString ScriptIde::documentText(int index) const {
    QsciScintilla* ed = editorAt(index);
    return ed ? ed->text() : QString();
}

void ScriptIde::setDocumentText(int index, const QString& text) {
    if (QsciScintilla* ed = editorAt(index))
        ed->setText(text);
}

bool ScriptIde::isModified(int index) const {
    QsciScintilla* ed = editorAt(index);
    return ed && ed->isModified();
}

void ScriptIde::newDocument() {
    QsciScintilla* ed = makeEditor();
    // The counter only goes up, so a name is not used twice even after its tab is closed: Script1
    // is followed by Script2.
    const QString name = QStringLiteral("Script%1.%2").arg(++m_untitled).arg(m_extension);
    // Set before addTab, since adding the first tab fires currentChanged, whose handler reads this
    // name for the caption.
    ed->setProperty("untitled", name);
    m_tabs->addTab(ed, name);
    m_tabs->setCurrentWidget(ed);
    announceCaption();
    Q_EMIT openFilesChanged();
}

bool ScriptIde::openFile(const QString& path) {
    const QString abs = QFileInfo(path).absoluteFilePath();
    // A file that is already open is brought to the front rather than loaded again, which keeps
    // its unsaved edits. The absolute paths are compared exactly, including upper and lower case.
    for (int i = 1; i <= documentCount(); ++i)
        if (documentFileName(i) == abs) {
            setSelectedDocument(i);
            return true;
        }
    // One past the last index asks for a new tab. On success the count has grown, so
    // documentCount() below is the index of that tab.
    if (!setDocumentFileName(documentCount() + 1, path))
        return false;
    setSelectedDocument(documentCount());
    return true;
}

void ScriptIde::openWithDialog() {
    // The folder of the script shown when it has one; else the choosers' start folder.
    const QFileInfo shown(documentFileName(selectedDocument()));
    const auto path = platform::Dialogs::instance().openFileName(
        QStringLiteral("Open Script"), shown.isAbsolute() ? shown.absolutePath() : QString(),
        QStringLiteral("%1 scripts (*.%2);;All files (*)").arg(m_language, m_extension));
    if (path)
        openFile(*path);
}

// Saves to the given path, else to the document's own, else to one the user chooses. False means
// that nothing was saved, whether by cancelling or by a failed write; closeDocument and
// unloadConfirmation rely on this to keep the script open.
bool ScriptIde::saveDocument(int index, const QString& path) {
    QsciScintilla* ed = editorAt(index);
    if (!ed)
        return false;
    QString target = path.isEmpty() ? ed->property("path").toString() : path;
    if (target.isEmpty()) {
        const auto chosen = platform::Dialogs::instance().saveFileName(
            QStringLiteral("Save Script"), ed->property("untitled").toString(),
            QStringLiteral("%1 scripts (*.%2);;All files (*)").arg(m_language, m_extension));
        if (!chosen)
            return false;
        target = *chosen;
    }
    int error = 0;
    QString why;
    // Written as UTF-8, the encoding readScript expects. If it fails, the path and the modified
    // mark stay as they were and the reason goes to the output pane.
    if (!platform::writeWholeWaiting(target, ed->text().toUtf8(), error, why, {.userFile = true})) {
        appendDebug(platform::notSavedText(target, error), true);
        return false;
    }
    const QString abs = QFileInfo(target).absoluteFilePath();
    // Compared before the property is overwritten. A first save counts as a rename, since the path
    // was empty until then.
    const bool renamed = abs != ed->property("path").toString();
    ed->setProperty("path", abs);
    // The path is already the new one here, so the title handler this may trigger uses the new
    // file name. The title is still set below, because an unmodified editor triggers nothing.
    ed->setModified(false);
    m_tabs->setTabText(index - 1, QFileInfo(abs).fileName());
    m_tabs->setTabToolTip(index - 1, QDir::toNativeSeparators(abs));
    addRecent(abs);
    if (renamed) {
        announceCaption();
        Q_EMIT openFilesChanged();
    }
    return true;
}

void ScriptIde::saveCurrentAs() {
    QsciScintilla* ed = currentEditor();
    if (!ed)
        return;
    const QString current = ed->property("path").toString();
    const auto chosen = platform::Dialogs::instance().saveFileName(
        QStringLiteral("Save Script As"), current.isEmpty() ? ed->property("untitled").toString() : current,
        QStringLiteral("%1 scripts (*.%2);;All files (*)").arg(m_language, m_extension));
    if (chosen)
        saveDocument(selectedDocument(), *chosen);
}

void ScriptIde::closeDocument(int index) {
    QsciScintilla* ed = editorAt(index);
    if (!ed)
        return;
    if (ed->isModified()) {
        const int answer = platform::Dialogs::instance().msgBox(
            QStringLiteral("Save the changes to %1?").arg(m_tabs->tabText(index - 1).remove(QLatin1Char('*'))),
            platform::Msg::YesNoCancel | platform::Msg::Question);
        // Cancel keeps the tab, and so does Yes when the save fails or its file dialog is
        // cancelled. With No the save is not attempted and the changes are dropped.
        if (answer == platform::Msg::Cancel || (answer == platform::Msg::Yes && !saveDocument(index)))
            return;
    }
    m_tabs->removeTab(index - 1);
    // removeTab takes the page out of the widget but does not delete it. Deletion waits for the
    // event loop, and runCurrent holds a guarded pointer in case the script being closed is the
    // one running.
    ed->deleteLater();
    announceCaption();
    Q_EMIT openFilesChanged();
}

// Asks about each modified document in turn and closes none of them. The first Cancel or failed
// save ends it with false, though documents saved before that stay saved. After No, the document
// remains modified and the next one is asked about.
bool ScriptIde::unloadConfirmation() {
    for (int i = 1; i <= documentCount(); ++i) {
        if (!isModified(i))
            continue;
        setSelectedDocument(i);
        // Asked at the program's end, the window may lie behind another one: in front, its tab
        // shows which script the question is about and its pane why a save failed. The question
        // belongs to the window that is active when it opens, and the window manager activates a
        // window only later: the program's own active window is set at once, so the question
        // opens over this window (a question over another window brings that one to the front).
        QWidget* top = window();
        if (top->isVisible()) {
            if (top->isMinimized()) top->showNormal();
            top->raise();
            top->activateWindow();
            QApplication::setActiveWindow(top);
        }
        const int answer = platform::Dialogs::instance().msgBox(
            QStringLiteral("Save the changes to %1?").arg(m_tabs->tabText(i - 1).remove(QLatin1Char('*'))),
            platform::Msg::YesNoCancel | platform::Msg::Question);
        if (answer == platform::Msg::Cancel)
            return false;
        if (answer == platform::Msg::Yes && !saveDocument(i))
            return false;
    }
    return true;
}

void ScriptIde::addRecent(const QString& path) {
    if (path.isEmpty())
        return;
    // Removing first moves a known path to the front instead of listing it twice: A, B, C becomes
    // B, A, C when B is added.
    m_recent.removeAll(path);
    m_recent.prepend(path);
    // With a list size of 0 the entry just added is dropped as well, so the list stays empty.
    while (m_recent.size() > m_recentSize)
        m_recent.removeLast();
    updateRecentMenu();
    Q_EMIT recentFilesChanged();
}

void ScriptIde::setRecentListSize(int n) {
    // A size outside 0 to 32 is brought to the nearer end, and a smaller size drops the oldest
    // entries at once.
    m_recentSize = std::clamp(n, 0, 32);
    while (m_recent.size() > m_recentSize)
        m_recent.removeLast();
    updateRecentMenu();
}

void ScriptIde::updateRecentMenu() {
    m_recentMenu->clear();
    if (m_recent.isEmpty()) {
        m_recentMenu->addAction(QStringLiteral("(no recent scripts)"))->setEnabled(false);
        return;
    }
    for (int i = 0; i < m_recent.size(); ++i) {
        const QString path = m_recent[i];
        // The access keys are 1 to 9 for the first nine entries and 0 for the tenth.
        QAction* a = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1 == 10 ? 0 : i + 1).arg(QDir::toNativeSeparators(path)));
        a->setObjectName(QStringLiteral("mnuRecent%1").arg(i));
        connect(a, &QAction::triggered, this, [this, path] { openFile(path); });
    }
}

void ScriptIde::announceCaption() {
    QsciScintilla* ed = currentEditor();
    if (!ed) {
        Q_EMIT captionText(QStringLiteral("?"));
        return;
    }
    const QString path = ed->property("path").toString();
    Q_EMIT captionText(path.isEmpty() ? ed->property("untitled").toString() : QFileInfo(path).fileName());
}

QString ScriptIde::debugText() const { return m_debug->toPlainText(); }

void ScriptIde::clearDebug() { m_debug->clear(); }

// Errors go in as HTML to get their colour, so their text is escaped; otherwise a < in a message
// would be read as a tag. Other text is added as plain text and needs no escaping.
void ScriptIde::appendDebug(const QString& text, bool error) {
    if (error)
        m_debug->appendHtml(QStringLiteral("<span style=\"color:#c00000\">%1</span>").arg(text.toHtmlEscaped()));
    else
        m_debug->appendPlainText(text);
}

void ScriptIde::print(const QString& line) {
    // control characters other than tab would garble the pane
    QString clean = line;
    // A line feed is below 32 too, so a line break inside the text shows as a replacement
    // character and the output stays on one line.
    for (QChar& c : clean)
        if (c.unicode() < 32 && c != QLatin1Char('\t'))
            c = QChar(0xFFFD);
    appendDebug(clean);
}

// Does no event handling itself; the receiver of the signal decides what is done.
void ScriptIde::processMessages() { Q_EMIT processMessagesRequested(); }

void ScriptIde::execute(int command) {
    switch (command) {
    case Run: requestRun(); break;
    case Find: showFindBar(false); break;
    case Replace: showFindBar(true); break;
    // With nothing to search for yet, the bar is opened instead of reporting a failed search.
    case FindAgain:
        if (m_findText->text().isEmpty())
            showFindBar(false);
        else
            findNext();
        break;
    default: break;
    }
}

void ScriptIde::showFindBar(bool withReplace) {
    m_replaceRow->setVisible(withReplace);
    m_findBar->show();
    // A selection within one line becomes the search text; one that spans lines is ignored, as the
    // field holds a single line.
    if (QsciScintilla* ed = currentEditor(); ed && ed->hasSelectedText() && !ed->selectedText().contains(QLatin1Char('\n')))
        m_findText->setText(ed->selectedText());
    m_findText->setFocus();
    m_findText->selectAll();
}

bool ScriptIde::findNext(bool fromStart) {
    QsciScintilla* ed = currentEditor();
    if (!ed || m_findText->text().isEmpty())
        return false;
    if (fromStart)
        ed->setCursorPosition(0, 0);
    // The flags mean plain text, either case, parts of words allowed, wrapping at the end and
    // searching forward. Because of the wrap, a sole match is found again when it is already
    // selected.
    if (ed->findFirst(m_findText->text(), false, false, false, true, true))
        return true;
    appendDebug(QStringLiteral("\"%1\" was not found").arg(m_findText->text()));
    return false;
}

void ScriptIde::replaceOne() {
    QsciScintilla* ed = currentEditor();
    if (!ed || m_findText->text().isEmpty())
        return;
    // Replaces only when the selection is a match, ignoring case as findNext does. With anything
    // else selected, the first click just moves to the next match and the second replaces it.
    if (ed->hasSelectedText() && ed->selectedText().compare(m_findText->text(), Qt::CaseInsensitive) == 0)
        ed->replaceSelectedText(m_replaceText->text());
    findNext();
}

void ScriptIde::replaceAll() {
    QsciScintilla* ed = currentEditor();
    if (!ed || m_findText->text().isEmpty())
        return;
    int n = 0;
    // Groups the replacements so that a single undo takes them all back; it must be paired with
    // endUndoAction below, which is why the loop leaves by break and not by return.
    ed->beginUndoAction();
    ed->setCursorPosition(0, 0);
    // Unlike findNext this does not wrap. If it did, replacing a with aa would keep finding its
    // own output until the count limit below ended the loop.
    while (ed->findFirst(m_findText->text(), false, false, false, false, true)) {
        ed->replace(m_replaceText->text());
        if (++n > 1000000)
            break;
    }
    ed->endUndoAction();
    appendDebug(QStringLiteral("%1 replaced").arg(n));
}

void ScriptIde::requestRun() {
    if (runFlag())
        return;
    m_runPending = true;
    // The run starts from the event loop, so the click or key handler that asked for it returns
    // first instead of waiting for the whole script. With this as the context object, the call is
    // dropped if the widget is destroyed before it is delivered.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_runPending)
                return; // stopped before it began
            // Cleared before the run, because from here on the engine's own state says whether a
            // script is running.
            m_runPending = false;
            runCurrent();
        },
        Qt::QueuedConnection);
}

// Runs the current editor's script to its end and reports how it went. It can find nothing to do,
// since the last tab may have been closed while the request was queued.
void ScriptIde::runCurrent() {
    QsciScintilla* ed = currentEditor();
    if (!ed || m_engine.isRunning())
        return;
    m_stoppedByEStop = false;
    const QString path = ed->property("path").toString();
    const QString name = path.isEmpty() ? ed->property("untitled").toString() : QFileInfo(path).fileName();
    // Removes the arrow of an earlier failure from this editor; other tabs keep theirs.
    ed->markerDeleteAll(kErrorMarker);
    m_errorLine = 0;
    appendDebug(QStringLiteral("Running %1").arg(name));
    m_runButton->setEnabled(false);
    m_stopButton->setEnabled(true);
    // Events can be handled while the script runs, which is how the Stop button works, so the tab
    // or this whole widget may be gone when the engine returns. Both are therefore held by guarded
    // pointers.
    const QPointer<ScriptIde> alive(this);
    const QPointer<QsciScintilla> editor(ed);
    const script::Engine::Result r = m_engine.run(ed->text(), name);
    // Must come before any member is touched. When the widget is gone, runFinished is not sent
    // either.
    if (!alive)
        return;
    m_lastResult = r;
    m_runButton->setEnabled(true);
    m_stopButton->setEnabled(false);
    switch (r.status) {
    case script::Engine::Result::Completed: appendDebug(QStringLiteral("Done")); break;
    case script::Engine::Result::Stopped:
        // An E-stop is shown in the error colour, an ordinary stop as normal output.
        appendDebug(m_stoppedByEStop ? QStringLiteral("Stopped by the E-stop") : QStringLiteral("Stopped"), m_stoppedByEStop);
        break;
    case script::Engine::Result::Failed:
        // the number too: it is what On Error and Err.Number see
        appendDebug(QStringLiteral("%1 (error %2)").arg(r.message()).arg(r.errorNumber), true);
        m_errorLine = r.errorLine;
        if (editor && r.errorLine > 0) {
            editor->markerAdd(r.errorLine - 1, kErrorMarker);
            editor->setCursorPosition(r.errorLine - 1, 0);
            editor->ensureLineVisible(r.errorLine - 1);
        }
        break;
    }
    // Sent last, so a receiver already finds the result, the buttons and the error line up to
    // date.
    Q_EMIT runFinished();
}

} // namespace halvane
