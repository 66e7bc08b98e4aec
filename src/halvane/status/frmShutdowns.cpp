/*
 * Shows a drive node's latched alerts as rich text beside two lights, and prints that text. MyApp
 * drops the earlier bindings, binds the alert register and the hardware failure field, and
 * subscribes to ticks. From then on a register change sets m_refreshPending, and timerTick turns
 * that flag into one RebuildText, which fills the box and sets the User Error light; the other
 * light is bound to its field directly. Attach and release share dropNodeBindings. Printing runs
 * apart from this: the chooser picks printer and range, documentToPrint makes the document and
 * PrintedFile takes the painting.
 */
#include "halvane/status/frmShutdowns.h"

#include "common/Twips.h"
#include "controls/Indicators.h"
#include "halvane/files/PrintedFile.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/status/ShutdownsText.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtCore/QEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

namespace {

namespace Twips = common::Twips;

// The lights sit in the band above the alert box.
constexpr int kLightTopTwips = 150;
constexpr int kLightLeftTwips = 120;
// Measured from the right edge of the first light to the left edge of the second. A twip is 1/1440
// inch, so at 96 dpi 15 twips make a pixel and this gap is 32 pixels.
constexpr int kLightGapTwips = 480;
// The designed size of the window's inside.
constexpr int kDesignWidthTwips = 6600;
// Height without the menu bar, which sizeHint() adds. At 96 dpi the inside comes to 440 by 320
// pixels.
constexpr int kDesignHeightTwips = 4800;

} // namespace

frmShutdowns::frmShutdowns(QWidget* parent) : SetupDialog(QStringLiteral("frmShutdowns"), parent) {
    // printItem_Click() treats an empty chooser like a cancelled dialog, so a default is set
    // before anything else runs.
    m_chooser = [this](QPrinter& printer, bool selectionOffered) {
        return defaultChoosePrinter(printer, selectionOffered);
    };
    construct([this] { build(); });
}

frmShutdowns::~frmShutdowns() {
    // The connected lambda writes to a member of this window. QObject's own destructor would cut
    // the connection too, but only after the members are gone.
    disconnect(m_alertWatch);
}

void frmShutdowns::build() {
    setObjectName(QStringLiteral("frmShutdowns"));
    setWindowTitle(QStringLiteral("Shutdown Tool"));
    setWindowFlag(Qt::Tool, false);
    m_live = new LiveWindowLink(this, this);
    connect(m_live, &LiveWindowLink::ticked, this, &frmShutdowns::timerTick);

    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    fileMenu = menuBar->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    printItem = fileMenu->addAction(QStringLiteral("&Print"));
    printItem->setObjectName(QStringLiteral("printItem"));
    connect(printItem, &QAction::triggered, this, [this] { printItem_Click(); });

    // The inside of the window is laid out in twips by layoutClient().
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    // The layout resizes the client, and those resize events go to the client, not to this window.
    // The filter is how layoutClient() hears of them.
    m_client->installEventFilter(this);

    hwErrorLED = new controls::DalFieldLED(m_client);
    hwErrorLED->setObjectName(QStringLiteral("hwErrorLED"));
    hwErrorLED->setFieldKey(QStringLiteral("HW Failure"));
    hwErrorLED->setCaption(QStringLiteral("HW Failure"));
    hwErrorLED->setToolTipText(QStringLiteral("The drive reports a hardware failure"));
    hwErrorLED->setOnColor(QColor(255, 0, 0));
    hwErrorLED->setAttribute(Qt::WA_TransparentForMouseEvents);

    // No field key here: this light is not bound to a field but switched by RebuildText(), from
    // the number of latched alerts and the hardware failure value.
    UseErrorLED = new controls::LEDcontrol(m_client);
    UseErrorLED->setObjectName(QStringLiteral("UseErrorLED"));
    UseErrorLED->setCaption(QStringLiteral("User Error"));
    UseErrorLED->setToolTipText(QStringLiteral("Alerts are latched and the drive reports no hardware failure"));
    UseErrorLED->setOnColor(QColor(255, 185, 0));
    UseErrorLED->setAttribute(Qt::WA_TransparentForMouseEvents);

    AlertBox = new controls::RichTextBox(m_client);
    AlertBox->setObjectName(QStringLiteral("AlertBox"));
    AlertBox->setFrameShape(QFrame::StyledPanel);
    AlertBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    AlertBox->viewport()->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As the layout's menu bar it stays outside the client, so the twips positions in
    // layoutClient() count from below the menu.
    layout->setMenuBar(menuBar);
    layout->addWidget(m_client, 1);
    resize(sizeHint());
    // Qt holds back the resize event of a hidden widget until it is shown, so the children get
    // their first places here.
    layoutClient();
    localizeCaptions();
}

QSize frmShutdowns::sizeHint() const {
    // Counts the menu as 0 while build() has not made it yet.
    const int menu = menuBar ? menuBar->sizeHint().height() : 0;
    return {Twips::toPixelsX(kDesignWidthTwips), Twips::toPixelsY(kDesignHeightTwips) + menu};
}

// ---------------------------------------------------------------- attach and release

void frmShutdowns::MyApp(netlib::NetLib* net, netlib::PhysDriveObj* node) {
    m_net = net;
    m_node = node;
    m_hadNode = node != nullptr;
    // Released (or attached to nothing): nothing of the previous node stays shown.
    dropNodeBindings();
    // The return comes before ensureLoaded(), so a release does not load the window just to empty
    // it.
    if (!net || !node) return;
    ensureLoaded();
    // Each step on its own: a node without a register or status field still gets
    // the rest, and the text is built on the next tick.
    netlib::skipFailure([&] {
        // Without this register m_alertReg stays null and timerTick() skips the rebuild: the box
        // stays empty and the User Error light off.
        if (!node->ParamExists(175)) return;
        netlib::ValueObj* reg = node->Param(175);
        m_alertReg = reg;
        // The handler only sets a flag, so five changes between two ticks cost one rebuild. The
        // connection is kept for dropNodeBindings() to cut.
        m_alertWatch = connect(reg, &netlib::ValueObj::ContentChanged, this, [this] { m_refreshPending = true; });
    });
    netlib::skipFailure([&] {
        netlib::ValueObj* status = node->Param(181);
        m_statusReg = status;
        if (status->Fields().Exists(QStringLiteral("HW Failure")))
            m_fldHWerror = status->Field(QStringLiteral("HW Failure"));
    });
    // Runs even if the field was not found: m_fldHWerror is then still null from
    // dropNodeBindings().
    netlib::skipFailure([&] { hwErrorLED->setFieldObj(m_fldHWerror); });
    netlib::skipFailure([&] { m_live->subscribe(net, LiveWindowLink::TimerTicks); });
    // Set by hand because the alerts already latched at attach need not raise a change. It must
    // follow dropNodeBindings(), which clears the flag.
    m_refreshPending = true;
}

void frmShutdowns::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    MyApp(theNet, theNode);
}

void frmShutdowns::dropNodeBindings() {
    // Cut first, so that no change of the old register can set m_refreshPending again after it is
    // cleared below.
    disconnect(m_alertWatch);
    m_alertReg = nullptr;
    m_statusReg = nullptr;
    m_fldHWerror = nullptr;
    m_refreshPending = false;
    // The null tests here and below are needed because MyApp() calls this before ensureLoaded().
    if (m_live) m_live->unsubscribe();
    if (hwErrorLED) hwErrorLED->setFieldObj(nullptr);
    if (UseErrorLED) UseErrorLED->setState(false);
    if (AlertBox) AlertBox->setTextRTF(QString());
}

void frmShutdowns::ReleaseNodeRefs() {
    dropNodeBindings();
    SetupDialog::ReleaseNodeRefs();
}

void frmShutdowns::resetDesign() {
    // While a register is attached the text belongs to RebuildText() and is left alone.
    if (AlertBox && !m_alertReg) AlertBox->setTextRTF(QString());
}

// ---------------------------------------------------------------- the text

void frmShutdowns::timerTick() {
    if (!m_refreshPending) return;
    // Cleared before the rebuild: a change that arrives while the text is being built sets it
    // again and is picked up by the next tick.
    m_refreshPending = false;
    if (m_alertReg) RebuildText();
}

void frmShutdowns::RebuildText() {
    ++m_rebuilds;
    QStringList latched;
    // If the read fails the list stays empty, and the box gets the text for no alerts instead of
    // keeping the old one.
    netlib::skipFailure([&] { latched = ShutdownsText::latchedDescriptions(m_alertReg); });
    AlertBox->setTextRTF(ShutdownsText::alertsRtf(latched));
    // Stays without a value when there is no field or its read fails, so userErrorLight() can tell
    // "not known" from a value of 0.
    std::optional<long long> hwFailure;
    if (m_fldHWerror) netlib::skipFailure([&] { hwFailure = m_fldHWerror->FieldVal(); });
    UseErrorLED->setState(ShutdownsText::userErrorLight(static_cast<int>(latched.size()), hwFailure));
}

// ---------------------------------------------------------------- printing

bool frmShutdowns::defaultChoosePrinter(QPrinter& printer, bool selectionOffered) {
    // The dialog keeps its PDF file entry: on this platform that is how a text
    // prints where no printer is installed.
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selectionOffered);
    // The dialog stores the user's choice in the printer, where printItem_Click() reads it back
    // through printRange().
    return dialog.exec() == QDialog::Accepted;
}

std::unique_ptr<QTextDocument> frmShutdowns::documentToPrint(bool selectionOnly) const {
    // clone() without a parent leaves the copy to the caller, hence the unique_ptr. The box's own
    // document is not touched by the print.
    if (!selectionOnly) return std::unique_ptr<QTextDocument>(AlertBox->document()->clone());
    auto doc = std::make_unique<QTextDocument>();
    // Text in the fragment that names no font of its own falls back to the document's default, so
    // the new document takes over the box's.
    doc->setDefaultFont(AlertBox->document()->defaultFont());
    QTextCursor(doc.get()).insertFragment(AlertBox->textCursor().selection());
    return doc;
}

void frmShutdowns::printItem_Click() {
    netlib::skipFailure([&] {
        QPrinter printer;
        printer.setPrintRange(QPrinter::AllPages);
        if (!m_chooser || !m_chooser(printer, AlertBox->SelLength() > 0)) return;
        // The selection is tested again, since a chooser may set the range to Selection with
        // nothing selected; the whole text is printed then. With 12 characters selected and the
        // range left at AllPages, the whole text is printed too.
        const bool selection = printer.printRange() == QPrinter::Selection && AlertBox->SelLength() > 0;
        if (!selection) AlertBox->setSelLength(0);
        // A file the printer prints to is painted in memory and saved whole or not at all (the
        // one there kept).
        PrintedFile printed(printer);
        documentToPrint(selection)->print(&printed.device());
        // finish() must follow the painting. A text that is not empty is the message for the user;
        // an empty one means there is nothing to report.
        if (const QString notSaved = printed.finish(); !notSaved.isEmpty())
            platform::Dialogs::instance().msgBox(notSaved, platform::Msg::OKOnly | platform::Msg::Exclamation);
    });
}

// ---------------------------------------------------------------- size and layout

void frmShutdowns::resizeEvent(QResizeEvent* e) {
    SetupDialog::resizeEvent(e);
    // The test is strict, so a window exactly at the minimum is not resized again from inside its
    // own resize event. Width and height are guarded apart: if one fails, the other is still held.
    netlib::skipFailure([&] {
        if (Twips::formWidth(this) < ShutdownsText::kMinimumTwips)
            Twips::setFormWidth(this, ShutdownsText::kMinimumTwips);
    });
    netlib::skipFailure([&] {
        if (Twips::formHeight(this) < ShutdownsText::kMinimumTwips)
            Twips::setFormHeight(this, ShutdownsText::kMinimumTwips);
    });
}

bool frmShutdowns::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_client && e->type() == QEvent::Resize) layoutClient();
    return SetupDialog::eventFilter(watched, e);
}

void frmShutdowns::layoutClient() {
    if (!m_client) return;
    // Goes from pixels to twips because alertBoxTwips() works in twips; placeChild() takes the
    // result in the same unit.
    const QRect box = ShutdownsText::alertBoxTwips(qRound(Twips::fromPixelsX(m_client->width())),
                                                   qRound(Twips::fromPixelsY(m_client->height())));
    Twips::placeChild(AlertBox, box.x(), box.y(), box.width(), box.height());
    const QSize hw = hwErrorLED->sizeHint();
    hwErrorLED->setGeometry(Twips::toPixelsX(kLightLeftTwips), Twips::toPixelsY(kLightTopTwips), hw.width(),
                            hw.height());
    const QSize user = UseErrorLED->sizeHint();
    // QRect::right() is left + width - 1, hence the + 1. At 96 dpi, a first light 100 pixels wide
    // at x = 8 has right() = 107, so the second starts at 107 + 1 + 32 = 140.
    UseErrorLED->setGeometry(hwErrorLED->geometry().right() + 1 + Twips::toPixelsX(kLightGapTwips),
                             Twips::toPixelsY(kLightTopTwips), user.width(), user.height());
}

} // namespace halvane
