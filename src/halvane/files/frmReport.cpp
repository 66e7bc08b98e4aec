/*
 * Shows a report in a scrollable window and sends it to a printer or a preview. The texts live in
 * m_content; syncView turns them into label widgets, and fitSheet stretches the sheet and its
 * section bars to the view. Keys and wheel go through scrollKey, which works in twips, while
 * widgets and scroll bar use pixels. Printing and preview both run a ReportPrinter over a copy of
 * the labels. The preview waits in a nested event loop, so this window can be closed or rebuilt
 * meanwhile; flags and guarded pointers deal with that.
 */
#include "halvane/files/frmReport.h"

#include "common/StringTable.h"
#include "common/Twips.h"
#include "halvane/files/PainterReportSurface.h"
#include "halvane/files/PrintedFile.h"
#include "halvane/files/ReportScroll.h"
#include "halvane/files/frmPreview.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/SkipFailure.h"
#include "platform/Dialogs.h"

#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace halvane {

namespace {

QFont qtFont(const ReportFont& f) {
    QFont font(f.face);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}

// A code whose top byte is FF carries its own colour: 0xFF112233 gives red 11, green 22 and blue
// 33 in hex. Other codes name a palette role, and one not listed here falls back to the button
// text colour.
QColor colorOf(std::uint32_t code, const QPalette& pal) {
    if ((code & 0xFF000000u) == 0xFF000000u) return QColor::fromRgb(code & 0xFFFFFFu);
    switch (code) {
    case ReportContent::kHighlight: return pal.color(QPalette::Highlight);
    case ReportContent::kHighlightText: return pal.color(QPalette::HighlightedText);
    case ReportContent::kButtonFace: return pal.color(QPalette::Button);
    default: return pal.color(QPalette::ButtonText);
    }
}

QString dateTimeText() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc;
    return loc.toString(now.date(), QLocale::ShortFormat) + u' ' + loc.toString(now.time(), QLocale::ShortFormat);
}

} // namespace

double QtReportMetrics::lineHeight(const ReportFont& font) {
    return common::Twips::fromPixelsY(QFontMetricsF(qtFont(font)).height());
}

double QtReportMetrics::wrappedHeight(const ReportFont& font, const QString& text, double width) {
    const QFontMetricsF fm(qtFont(font));
    // Empty text is measured as one line of letters, so it still takes up a line. Folding CR LF
    // into one break matches what syncView puts into the label.
    const QString shown = text.isEmpty() ? QStringLiteral("Mj") : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QRectF r = fm.boundingRect(QRectF(0, 0, common::Twips::toPixelsX(width), 1e6), Qt::TextWordWrap, shown);
    return common::Twips::fromPixelsY(std::max(r.height(), fm.height()));
}

double QtReportMetrics::textWidth(const ReportFont& font, const QString& text) {
    return common::Twips::fromPixelsX(QFontMetricsF(qtFont(font)).horizontalAdvance(text));
}

frmReport::frmReport(QWidget* parent) : QMainWindow(parent), m_content(&m_metrics) {
    setObjectName(QStringLiteral("frmReport"));
    setAttribute(Qt::WA_DeleteOnClose);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    const auto item = [&](const char* name, const QString& caption, const QKeySequence& key, auto slot) {
        QAction* a = file->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item("fileRefreshItem", QStringLiteral("&Refresh"), {}, &frmReport::fileRefreshItem_Click);
    file->addSeparator()->setObjectName(QStringLiteral("fileNil1"));
    m_previewItem = item("mnuFilePrintPreview", QStringLiteral("Print Pre&view..."), QKeySequence(Qt::CTRL | Qt::Key_R),
                         &frmReport::mnuFilePrintPreview_Click);
    item("mnuFilePrint", QStringLiteral("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P), &frmReport::mnuFilePrint_Click);
    item("fileSaveItem", QStringLiteral("&Save..."), QKeySequence(Qt::CTRL | Qt::Key_S), &frmReport::fileSaveItem_Click);
    item("fileCloseItem", QStringLiteral("&Close"), {}, [this] { close(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("SSScroll1"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without focus here, the arrow and page keys reach keyPressEvent of the window instead of
    // moving the scroll area directly.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_sheet = new QWidget;
    m_sheet->setAutoFillBackground(true);
    m_scroll->setWidget(m_sheet);
    setCentralWidget(m_scroll);

    // Load: centred, hidden preview item, cascaded below other report windows.
    resize(common::Twips::toPixelsX(ReportContent::kDesignWidth + 600), common::Twips::toPixelsY(7000));
    XmlRegFormShimware::CenterForm(this);
    m_previewItem->setVisible(false);
    // This window is already among the top-level widgets, so the first report counts 1 and gets
    // offset 0, the second 400 and the third 800.
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmReport*>(w)) ++open;
    m_instance = std::max(1, open);
    XmlRegFormShimware::RestoreFormLoc(this, static_cast<float>((m_instance - 1) * 400));
    // Has to follow the creation of m_scroll, whose scroll bar it resets.
    ClearForm();
}

frmReport::~frmReport() {
    // The preview is created without a parent widget, so it would outlive this window if it were
    // not closed here.
    if (m_pagePreview) m_pagePreview->close();
}

double frmReport::printerHalfWidth() {
    // Without an installed printer the report still prints, to PDF on the
    // default page: size the columns for that page, so the two columns of a
    // sheet do not run into each other.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    std::unique_ptr<QPrinter> printer = info.isNull() || QPrinterInfo::availablePrinters().isEmpty()
                                            ? std::make_unique<QPrinter>()
                                            : std::make_unique<QPrinter>(info);
    // Points become twips at 20 each, and dividing by 2.2 leaves a little less than half the
    // sheet: 595 points are 11900 twips, which gives about 5409.
    return printer->pageLayout().fullRect(QPageLayout::Point).width() * 20 / 2.2;
}

void frmReport::ShowMe() {
    syncView();
    show();
}

void frmReport::setReportTitle(const QString& title) {
    m_content.setReportTitle(title);
    setWindowTitle(title);
}

// Empties the content and goes back to the top; the label widgets already built stay until the
// next syncView.
void frmReport::ClearForm() {
    m_content.ClearForm(printerHalfWidth());
    m_scroll->verticalScrollBar()->setValue(0);
}

void frmReport::setNet(netlib::NetLib* net) {
    m_net = net;
    m_adapter = nullptr;
    // The count is checked before item 1 is read; a null net, a missing supervisor or an empty
    // list leaves m_adapter null.
    if (net && net->NetSupervisor() && net->NetSupervisor()->Adapters().Count() > 0)
        m_adapter = net->NetSupervisor()->Adapters().Item(1);
}

void frmReport::syncView() {
    if (!windowTitle().isEmpty() || !m_content.ReportTitle().isEmpty()) setWindowTitle(m_content.ReportTitle());
    // The widgets are kept when generation, item count and heading count all match the last build,
    // so calling this again costs little.
    if (m_shownGeneration == m_content.generation() && m_shownItems == m_content.itemCount() &&
        m_shownHeadings == m_content.headingCount())
        return;
    m_shownGeneration = m_content.generation();
    m_shownItems = m_content.itemCount();
    m_shownHeadings = m_content.headingCount();
    // m_bars points to some of these labels, so it must be emptied together with them, before
    // fitSheet walks it again.
    qDeleteAll(m_sheet->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
    m_bars.clear();
    const QPalette pal = palette();
    double widest = 0;
    for (const ReportLabel* l : m_content.bodyLabels()) {
        if (!l->visible) continue;
        auto* lbl = new QLabel(m_sheet);
        lbl->setObjectName(l->kind == LabelKind::Heading ? QStringLiteral("MajorHeadingLbl")
                           : l->kind == LabelKind::Left  ? QStringLiteral("leftTxtLbl")
                                                         : QStringLiteral("rightTxtLbl"));
        lbl->setFont(qtFont(l->font));
        lbl->setText(QString(l->text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Plain text keeps a label with angle brackets from being read as markup.
        lbl->setTextFormat(Qt::PlainText);
        lbl->setWordWrap(l->kind != LabelKind::Heading);
        const Qt::Alignment h = l->align == LabelAlign::Right    ? Qt::AlignRight
                                : l->align == LabelAlign::Centre ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
        lbl->setAlignment(h | Qt::AlignTop);
        QPalette lp = lbl->palette();
        lp.setColor(QPalette::WindowText, colorOf(l->textColor, pal));
        if (l->kind == LabelKind::Heading) {
            lp.setColor(QPalette::Window, colorOf(l->backColor, pal));
            lbl->setAutoFillBackground(true);
        }
        lbl->setPalette(lp);
        lbl->setGeometry(common::Twips::toPixelsX(l->left + kSheetMargin), common::Twips::toPixelsY(l->top),
                         common::Twips::toPixelsX(l->width), common::Twips::toPixelsY(l->height) + 1);
        // The bar's report width is stored because fitSheet overwrites the label's width and needs
        // the original as its lower limit.
        if (l->kind == LabelKind::Heading) m_bars.push_back({lbl, lbl->width()});
        widest = std::max(widest, l->left + l->width + 2 * kSheetMargin);
        // A child added to a parent that is already visible stays hidden until it is shown.
        lbl->show();
    }
    m_sheetWidth = common::Twips::toPixelsX(widest);
    fitSheet();
}

void frmReport::fitSheet() {
    // The sheet fills the view; the section bars run to its right margin (as wide as the left one),
    // never narrower than the report's columns.
    const int width = std::max(m_sheetWidth, m_scroll->viewport()->width());
    m_sheet->resize(width, std::max(common::Twips::toPixelsY(m_content.range()), m_scroll->viewport()->height()));
    const int margin = common::Twips::toPixelsX(kSheetMargin);
    // With a margin of 10 pixels and a bar at x 10 that is 600 wide in the report, a sheet of 800
    // gives 780; a sheet of 620 gives 600.
    for (const SectionBar& bar : m_bars)
        bar.label->resize(std::max(bar.reportWidth, width - margin - bar.label->x()), bar.label->height());
}

double frmReport::scrollPosition() const {
    return common::Twips::fromPixelsY(m_scroll->verticalScrollBar()->value());
}

void frmReport::scrollTo(double twips) {
    m_scroll->verticalScrollBar()->setValue(common::Twips::toPixelsY(twips));
}

void frmReport::scrollKey(int key, double wheel) {
    // Wheel is the starting value, so a key not listed below, such as the -1 from wheelEvent, is
    // taken as a wheel step.
    ReportScrollKey k = ReportScrollKey::Wheel;
    switch (key) {
    case Qt::Key_Home: k = ReportScrollKey::Home; break;
    case Qt::Key_End: k = ReportScrollKey::End; break;
    case Qt::Key_Up: k = ReportScrollKey::Up; break;
    case Qt::Key_Down: k = ReportScrollKey::Down; break;
    case Qt::Key_PageUp: k = ReportScrollKey::PageUp; break;
    case Qt::Key_PageDown: k = ReportScrollKey::PageDown; break;
    default: break;
    }
    const double view = common::Twips::fromPixelsY(m_scroll->viewport()->height());
    // The range is the sheet widget's height, which fitSheet keeps at least as high as the view,
    // so a short report does not scroll.
    const double range = common::Twips::fromPixelsY(m_sheet->height());
    scrollTo(reportScrollTarget(k, scrollPosition(), view, range, m_content.scrollLine(), wheel));
}

void frmReport::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape: close(); break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: scrollKey(event->key()); break;
    // Returns before accept, so the base class decides what becomes of other keys.
    default: QMainWindow::keyPressEvent(event); return;
    }
    event->accept();
}

void frmReport::wheelEvent(QWheelEvent* event) {
    // The wheel angle is used directly as twips: one notch away from the user, 120, moves the
    // position from 1000 to 880.
    scrollKey(-1, event->angleDelta().y());
    event->accept();
}

void frmReport::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    fitSheet();
    // This step serves clicks beside the scroll bar's handle: 540 pixels for a view 600 high. Page
    // Up and Page Down take their distance from reportScrollTarget instead.
    m_scroll->verticalScrollBar()->setPageStep(static_cast<int>(0.9 * m_scroll->viewport()->height()));
}

void frmReport::closeEvent(QCloseEvent* event) {
    if (m_previewRunning) {
        // The preview run waits inside this window: end it first, close after.
        m_closeAfterPreview = true;
        // Set here as well as by the Unloaded signal, so the waiting loop ends even if the preview
        // is already gone. Ignoring the event keeps this window alive while
        // mnuFilePrintPreview_Click is still on the stack; that method closes it afterwards.
        m_previewClosed = true;
        if (m_pagePreview) m_pagePreview->close();
        event->ignore();
        return;
    }
    // A placement the settings file cannot take (it is kept, and told once) does not keep the window open.
    netlib::skipFailure([this] { XmlRegFormShimware::SaveFormLoc(this); });
    emit Closing();
    event->accept();
}

void frmReport::fileRefreshItem_Click() {
    // Read before the signal, because a receiver that calls ClearForm sets the scroll bar back to
    // the top.
    const double pos = scrollPosition();
    emit RebuildContents();
    syncView();
    // Comes after syncView, which gives the sheet its new height and so the scroll bar its new
    // limit. If the report has become too short for the old position, no scrolling is done here.
    if (pos < m_content.range()) scrollTo(pos);
}

void frmReport::fileSaveItem_Click() {
    const std::optional<QString> chosen = platform::Dialogs::instance().saveFileName(
        QStringLiteral("Save File..."), QStringLiteral("nodeReport.txt"),
        QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    if (!chosen) return;
    QString path = *chosen;
    // A name without a suffix gets one: "report" becomes "report.txt", while "report.log", an
    // empty path or one ending in a slash is passed on unchanged. Writing the file is left to the
    // receiver of SaveReport.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty() && !path.endsWith(u'/')) path += QStringLiteral(".txt");
    emit SaveReport(path);
}

void frmReport::reportPrintFailure(const QString& failure) {
    halvane::DebuggingFlags::DebugTrace(QStringLiteral("frmReport.PrintMe err=%1").arg(failure), -1);
    platform::Dialogs::instance().msgBox(failure, platform::Msg::OKOnly | platform::Msg::Exclamation);
}

// pageNum is a copy, so the numbers PrintMe counts up do not reach the caller. A null printer
// gives a result with no sheets and no failure text.
PrintResult frmReport::ExternalPrint(QPrinter* printer, int pageNum) {
    PrintResult result;
    if (!printer) return result;
    // Puts the origin at the corner of the printable area, as the surface's coordinates expect.
    printer->setFullPage(false);
    // A file the printer prints to is painted in memory and saved whole or not at all (the one
    // there kept).
    PrintedFile printed(*printer);
    {
        // The surface lives in its own block because its painting must have ended before
        // printed.finish() is called.
        PrinterReportSurface surface(&printed.device(), printed.chosen());
        if (surface.isOpen()) {
            ReportPrinter run(m_content);
            result = run.PrintMe(surface, pageNum, dateTimeText());
        } else {
            result.failure = surface.failure();
        }
    } // the painting ends here
    const QString notSaved = printed.finish();
    // A failed save replaces an earlier failure of the run, so the user gets one message.
    if (!notSaved.isEmpty()) result.failure = notSaved;
    if (!result.failure.isEmpty()) reportPrintFailure(result.failure);
    return result;
}

void frmReport::mnuFilePrint_Click() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    ExternalPrint(&printer, 1);
}

void frmReport::mnuFilePrintPreview_Click() {
    // The menu stays usable while a preview waits; a second request brings the open one to the
    // front instead of starting a nested run.
    if (m_previewRunning) {
        if (m_pagePreview) m_pagePreview->raise();
        return;
    }
    m_pagePreview = new frmPreview;
    m_nextPage = false;
    m_previewClosed = false;
    connect(m_pagePreview, &frmPreview::NextPage, this, [this] { m_nextPage = true; });
    connect(m_pagePreview, &frmPreview::Unloaded, this, [this] { m_previewClosed = true; });
    m_pagePreview->show();
    // Both windows delete themselves on closing, which can happen while the loop below handles
    // events. These guarded pointers turn null then, and the local copies outlive the members.
    QPointer<frmReport> self(this);
    QPointer<frmPreview> preview(m_pagePreview);
    ImageReportSurface surface(
        common::Twips::toPixelsX(1440),
        [preview](const QImage& sheet) {
            if (preview) preview->showSheet(sheet);
        },
        [this, self, preview](bool) {
            // Drops a Next Page click made before this sheet began to wait, so that it does not
            // skip the sheet.
            m_nextPage = false;
            QEventLoop wait;
            // self is tested first: m_nextPage and m_previewClosed belong to this window and must
            // not be read once it is gone. WaitForMoreEvents sleeps between events instead of
            // spinning.
            while (self && preview && !m_nextPage && !m_previewClosed)
                wait.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
            if (!self || !preview || m_previewClosed) return false;
            m_nextPage = false;
            return true;
        });
    // The run prints a copy of the labels: the report may be rebuilt meanwhile.
    ReportPrinter run(m_content);
    // Must be set before PrintMe, whose waiting lets close and menu events in; closeEvent and this
    // method both check it.
    m_previewRunning = true;
    int page = 1;
    run.PrintMe(surface, page, dateTimeText());
    // The window may have been destroyed during the run, so no member may be touched before this
    // test.
    if (!self) return;
    // Cleared before close() is called below; otherwise closeEvent would take the preview as still
    // running and ignore the request again.
    m_previewRunning = false;
    // After the last sheet's Next Page the preview is still open, and this closes it.
    if (preview) preview->close();
    if (m_closeAfterPreview) close();
}

} // namespace halvane
