#include "halvane/main/MsgForm.h"

#include "halvane/files/PrintedFile.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/Dialogs.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QtMath>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <exception>

namespace halvane {

namespace {
const QString kTitle = QStringLiteral("Messages");
constexpr int kTextLeftTwips = 75;

/// The log as the text box shows it (CR LF as one line break).
QString shown(const QString& text) {
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

QString errorText(const std::exception& e) {
    if (const auto* oe = dynamic_cast<const netlib::OutsideError*>(&e)) return oe->description();
    return QString::fromLocal8Bit(e.what());
}

QFont logFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    return f;
}
} // namespace

MsgForm::MsgForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MsgForm"));
    setWindowTitle(kTitle);
    resize(480, 320);

    auto* central = new QWidget(this);
    setCentralWidget(central);
    m_text = new QPlainTextEdit(central);
    m_text->setObjectName(QStringLiteral("MsgText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(logFont());
    // The log opens at its newest line and follows new lines, unless the user scrolled away from the end.
    QScrollBar* bar = m_text->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (m_followEnd) bar->setValue(bar->maximum());
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followEnd = value == bar->maximum(); });

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    m_saveItem = m_fileMenu->addAction(QStringLiteral("&Save"), this, &MsgForm::saveItem_Click);
    m_saveItem->setObjectName(QStringLiteral("saveItem"));
    m_printItem = m_fileMenu->addAction(QStringLiteral("&Print"), this, &MsgForm::printItem_Click);
    m_printItem->setObjectName(QStringLiteral("printItem"));
    QAction* nil1 = m_fileMenu->addSeparator();
    nil1->setObjectName(QStringLiteral("NIL1"));
    m_clearItem = m_fileMenu->addAction(QStringLiteral("&Clear"), this, &MsgForm::clearItem_Click);
    m_clearItem->setObjectName(QStringLiteral("clearItem"));

    m_chooser = [this](QPrinter& printer) { return defaultChoosePrinter(printer); };
    Form_Load();
}

MsgForm::~MsgForm() = default;

void MsgForm::Form_Load() {
    try {
        m_placed =
            XmlRegShimware::HasSettingsStore() &&
            !XmlRegShimware::SettingsStore().GetValue(FormFuncsXML::placementKey(this, 0), {}).isEmpty();
        XmlRegFormShimware::RestoreFormLoc(this, 0);
    } catch (const std::exception& e) {
        halvane::DebuggingFlags::DebugTrace(QStringLiteral("MsgForm.Form_Load err=") + errorText(e), -1);
    }
    layoutText();
}

void MsgForm::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    // A window never shown has no placement of the user's to keep.
    if (!m_shown) return;
    try {
        XmlRegFormShimware::SaveFormLoc(this);
    } catch (const std::exception& e) {
        halvane::DebuggingFlags::DebugTrace(QStringLiteral("MsgForm.Form_Unload err=") + errorText(e), -1);
    }
}

void MsgForm::closeEvent(QCloseEvent* event) {
    emit ClosingDown();
    // A close from the window's close box while the log is to be kept only hides it.
    if (event->spontaneous() && !m_closeForReal) {
        event->ignore();
        hide();
        return;
    }
    Form_Unload();
    event->accept();
}

void MsgForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) layoutText();
}

void MsgForm::showEvent(QShowEvent* event) {
    m_shown = true;
    // A stored placement over the main window's menu bar hides the menus: it is not kept.
    if (m_placed && FormFuncsXML::coversOwnerMenuBar(this)) {
        m_placed = false;
        FormFuncsXML::DropPendingPlacement(this);
    }
    if (!m_placed) {
        m_placed = true;
        fitToLines();
        XmlRegFormShimware::CenterFormOn(this, QApplication::activeWindow());
    }
    QMainWindow::showEvent(event);
}

void MsgForm::fitToLines() {
    ensurePolished();
    if (layout()) layout()->activate();
    layoutText();
    const QFontMetrics fm(m_text->font());
    int widest = 0;
    const QStringList lines = shown(m_log).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        widest = qMax(widest, fm.horizontalAdvance(line));
    const int rows = qMax(1, m_text->document()->blockCount()); // the text box does not wrap
    const QTextBlock first = m_text->document()->firstBlock();
    const int lineHeight =
        first.isValid() ? qCeil(m_text->document()->documentLayout()->blockBoundingRect(first).height())
                        : fm.lineSpacing();
    const int margins = 2 * qCeil(m_text->document()->documentMargin());
    // Everything around the text's viewport stays as it is now.
    const QSize chrome = size() - m_text->viewport()->size();
    QSize want = chrome + QSize(widest + margins + m_text->cursorWidth() + 2, rows * lineHeight + margins);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (const QWidget* owner = QApplication::activeWindow()) screen = owner->screen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        want = want.boundedTo(QSize(avail.width() * 8 / 10, avail.height() * 6 / 10));
    }
    resize(want.expandedTo(QSize(400, 160)));
}

QString MsgForm::timeStamp(const QDateTime& when, const QLocale& locale) {
    // The locale's long time format, less its time-zone fields ("t" ... outside quotes).
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString time;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) continue;
        time += c;
    }
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), time.simplified());
}

QString MsgForm::timeStamp(const QDateTime& when) {
    return timeStamp(when, QLocale::system());
}

void MsgForm::layoutText() {
    QWidget* area = centralWidget();
    const int left = (kTextLeftTwips * logicalDpiX() + 720) / 1440;
    m_text->setGeometry(left, 0, qMax(0, area->width() - left), area->height());
}

void MsgForm::ShowLine(const QString& newText) {
    AppendStr(newText + QStringLiteral("\r\n"));
}

void MsgForm::AppendStr(const QString& text) {
    bool cut = false;
    if (m_log.size() >= kCutLength) {
        m_log = m_log.mid(kKeepFrom - 1);
        cut = true;
    }

    QString add = text;
    for (qsizetype p = add.indexOf(QChar(8)); p >= 0; p = add.indexOf(QChar(8))) {
        if (p == 0)
            add.remove(0, 1);
        else
            add.remove(p - 1, 2);
    }
    add.remove(QChar(10));
    add.replace(QChar(13), QStringLiteral("\r\n"));

    // Always at the end of the log, whatever its length.
    m_log += add;
    if (!isVisible()) {
        // The box takes these lines when the window shows: after its last line, or the whole log
        // when the log was cut.
        if (cut)
            m_textWhole = true;
        else if (m_textBehindFrom < 0)
            m_textBehindFrom = m_log.size() - add.size();
        return;
    }
    catchUpText();
    if (cut) {
        m_text->setPlainText(shown(m_log));
    } else if (!add.isEmpty()) {
        QTextCursor c(m_text->document());
        c.movePosition(QTextCursor::End);
        c.insertText(shown(add));
    }
}

void MsgForm::catchUpText() const {
    if (m_textWhole || (m_textBehindFrom >= 0 && m_text->document()->isEmpty())) {
        m_text->setPlainText(shown(m_log));
    } else if (m_textBehindFrom >= 0) {
        // Added at the end, as each line would have been: the view stays where the user left it.
        QTextCursor c(m_text->document());
        c.movePosition(QTextCursor::End);
        c.insertText(shown(m_log.mid(m_textBehindFrom)));
    }
    m_textWhole = false;
    m_textBehindFrom = -1;
}

void MsgForm::setVisible(bool visible) {
    // The text box takes the lines while the window is still hidden, as it takes them when they
    // come: the window's first showing sizes it to them.
    if (visible) catchUpText();
    QMainWindow::setVisible(visible);
}

void MsgForm::clearItem_Click() {
    m_log.clear();
    m_textWhole = false;
    m_textBehindFrom = -1;
    m_text->clear();
}

bool MsgForm::SaveLogTo(const QString& path, QString* error) const {
    const QByteArray data = (m_log + QStringLiteral("\r\n")).toLocal8Bit();
    int code = 0;
    QString why;
    if (platform::writeWholeWaiting(path, data, code, why, {.userFile = true})) return true;
    if (error) *error = platform::notSavedText(path, code);
    return false;
}

void MsgForm::saveItem_Click() {
    auto& dialogs = platform::Dialogs::instance();
    const auto chosen = dialogs.saveFileName(QStringLiteral("Save Window To"), QStringLiteral("*.txt"),
                                             QStringLiteral("*.txt"));
    if (!chosen || chosen->trimmed().isEmpty()) return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    QString error;
    if (!SaveLogTo(path, &error)) dialogs.msgBox(error, platform::Msg::OKOnly, kTitle);
}

bool MsgForm::defaultChoosePrinter(QPrinter& printer) {
    if (!QPrinterInfo::defaultPrinter().isNull()) return true;
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
}

void MsgForm::PrintLog(QPagedPaintDevice& device) const {
    QTextDocument doc;
    doc.setDefaultFont(logFont());
    doc.setPlainText(shown(m_log));
    doc.print(&device);
}

void MsgForm::printItem_Click() {
    QPrinter printer;
    if (!m_chooser || !m_chooser(printer)) return;
    // A file the printer prints to is painted in memory and saved whole or not at all (the one
    // there kept).
    PrintedFile printed(printer);
    PrintLog(printed.device());
    if (const QString notSaved = printed.finish(); !notSaved.isEmpty())
        platform::Dialogs::instance().msgBox(notSaved, platform::Msg::OKOnly, kTitle);
}

} // namespace halvane
