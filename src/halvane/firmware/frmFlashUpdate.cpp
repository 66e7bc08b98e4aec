/*
 * Shows the firmware-update dialog and runs the update from it. AttachFrame must come first: it
 * stores the network, node and adapter and connects the flasher's signals. The start button then
 * runs a FlashFirmwareProc inside the click handler, and while it runs the flasher calls back here
 * to move the bar, enter the boot loader and leave it again through m_utils. Two flags guard this:
 * m_busy refuses a second start, cancelling and closing, and m_flashing lets the boot-loader
 * handlers act only during this dialog's own run. When the run ends, unload drops the references
 * and closes the window.
 */
#include "halvane/firmware/frmFlashUpdate.h"
#include "uitools/DeliberateControl.h"

#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/Indicators.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "platform/DebugOutput.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <cmath>

namespace halvane {

namespace {

// The value does not fit a positive 32-bit integer; as the signed code it reads -2147221504.
constexpr std::int32_t ErrNotOnAdapter = static_cast<std::int32_t>(0x80040000u);

/// Places w at a rectangle given in twips (within its parent).
using common::Twips::placeChild;

} // namespace

frmFlashUpdate::frmFlashUpdate(QWidget* parent) : ToolWindow(parent) {
    setObjectName(QStringLiteral("frmFlashUpdate"));
    setWindowTitle(QStringLiteral(":18530:Flash Update"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);
    setFont(arial);

    m_warning = new QLabel(QStringLiteral(":5102:Dire Warnings"), this);
    m_warning->setObjectName(QStringLiteral("direWarningLbl"));
    m_warning->setWordWrap(true);
    m_warning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeChild(m_warning, 150, 135, 7890, 4110); // the last line with its descenders

    m_count = new QLabel(QStringLiteral("Updating 1 of x"), this);
    m_count->setObjectName(QStringLiteral("multiProgressLbl"));
    placeChild(m_count, 135, 4320, 4275, 240);
    // Stays hidden until ShowNodeCount is called with a total of two or more.
    m_count->setVisible(false);

    m_frame = new QGroupBox(QStringLiteral("Flash: Idle"), this);
    m_frame->setObjectName(QStringLiteral("FlashFrame"));
    placeChild(m_frame, 120, 4590, 4305, 795);
    m_bar = new controls::ARProgressBar(m_frame);
    m_bar->setObjectName(QStringLiteral("FlashProgressBar"));
    placeChild(m_bar, 120, 300, 4005, 315);

    m_multi = new QCheckBox(QStringLiteral("Flash update all nodes on this network"), this);
    m_multi->setObjectName(QStringLiteral("multiFlashChk"));
    placeChild(m_multi, 4575, 4305, 3570, 300);

    m_start = new QPushButton(QStringLiteral(":18532:&Start Firmware Update"), this);
    m_start->setObjectName(QStringLiteral("startCmd"));
    placeChild(m_start, 4575, 4680, 2385, 690);
    // Applied to the start button only; cancelling stays an ordinary click.
    uitools::makeDeliberate(m_start); // the update restarts the motors
    m_cancel = new QPushButton(QStringLiteral(":18531:Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelCmd"));
    placeChild(m_cancel, 7005, 4680, 1080, 690);
    connect(m_start, &QPushButton::clicked, this, [this] { startCmd_Click(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { CancelCmd_Click(); });

    setFixedSize(common::Twips::toPixelsX(8235), common::Twips::toPixelsY(5520));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    XmlRegFormShimware::LocalizeForm(this);
    XmlRegFormShimware::CenterForm(this);
    // Must follow the creation of the bar and the frame, since it writes to both.
    ShowFlashStatus(0, common::LoadResString(5096));
}

frmFlashUpdate::~frmFlashUpdate() = default;

// The top byte is the major number, the next byte the minor and the low 16 bits the build:
// 0x01060003 gives "1.6.3" and 0x04000014 gives "4.0.20".
QString frmFlashUpdate::VersStrFromCode32(std::uint32_t code) {
    return QStringLiteral("%1.%2.%3").arg(code >> 24).arg((code >> 16) & 0xFF).arg(code & 0xFFFF);
}

void frmFlashUpdate::setSleeper(FlashUtilsModule::Sleeper sleeper) {
    m_utils.setSleeper(std::move(sleeper));
}

// ---- attach ------------------------------------------------------------------------------------

void frmFlashUpdate::AttachFrame(netlib::NetLib* net, netlib::PhysDriveObj*& node, QWidget* app, QObject* extra) {
    // The overload below takes its arguments by reference. Here net, app and extra are by-value
    // copies, so callers may pass temporaries or nullptr for them, while node still refers to the
    // caller's own pointer.
    uitools::UIsubForm* sub = NetRef();
    sub->AttachFrame(net, node, app, extra);
}

void frmFlashUpdate::AttachFrame(netlib::NetLib*& theNet, netlib::PhysDriveObj*& theNode, QWidget*&, QObject*&) {
    // A dialog attached again would otherwise stay connected to the earlier flasher, or be
    // connected twice to the same one and handle each signal twice.
    if (m_flasher) disconnect(m_flasher, nullptr, this, nullptr);
    m_netRef = theNet;
    m_flasher = theNet ? theNet->Flasher() : nullptr;
    // The adapter is taken from the node, so a null node leaves both null and hides the check box
    // for all nodes.
    m_nodeRef = theNode;
    m_adapterRef = theNode ? theNode->Adapter() : nullptr;
    if (m_flasher) {
        connect(m_flasher, &netlib::Flasher::Progress, this, &frmFlashUpdate::onProgress);
        connect(m_flasher, &netlib::Flasher::StartBooter, this, &frmFlashUpdate::onStartBooter);
        connect(m_flasher, &netlib::Flasher::Finished, this, &frmFlashUpdate::onFinished);
    }
    // Refuses closing while busy, ahead of any filter the host installed before.
    removeEventFilter(this);
    installEventFilter(this);

    // Counts from 1 while the loop walks the network's nodes: the third node ends with index 3.
    m_nodeIndex = 1;
    // Only the nodes of this node's adapter can be updated together.
    m_multi->setVisible(m_adapterRef && m_adapterRef->AdapterNodes().Count() > 1);
    bool found = false;
    if (theNet) {
        for (netlib::PhysDriveObj* n : theNet->Nodes()) {
            if (n == theNode) {
                ShowNodeCaption();
                TraceOut(QStringLiteral("Using node @ index %1").arg(m_nodeIndex), -1);
                found = true;
                break;
            }
            ++m_nodeIndex;
        }
    }
    // A null network ends here as well, because no node could be searched.
    if (!found)
        throw netlib::OutsideError(ErrNotOnAdapter, QStringLiteral("frmFlashUpdate"),
                                   QStringLiteral("Node to flash is not on this adapter!"));
}

void frmFlashUpdate::ReleaseFrame() {}

// ---- display -----------------------------------------------------------------------------------

void frmFlashUpdate::ShowFlashStatus(int percent, const QString& text) {
    // Values outside the range are cut off, so 110 shows as 100% and a negative one as 0%.
    const int shown = std::clamp(percent, 0, 100);
    m_bar->setBarValue(shown);
    m_bar->setCaption(QStringLiteral("%1%").arg(shown));
    // The update runs inside a click handler, so normal painting would wait for it; repaint draws
    // at once.
    m_bar->repaint();
    m_frame->setTitle(common::LoadResString(18533) + text);
    m_frame->repaint();
    emit statusShown(shown, m_frame->title());
    // Lets waiting events through during the run. Clicks, keys and close requests can therefore
    // arrive in the middle of an update, which is why their handlers test m_busy.
    QCoreApplication::processEvents();
}

void frmFlashUpdate::DisableButtons(bool disable) {
    m_start->setEnabled(!disable);
    m_cancel->setEnabled(!disable);
}

void frmFlashUpdate::ShowNodeCaption() {
    const QString id = m_nodeRef ? m_nodeRef->UserID() : QString();
    setWindowTitle(common::LoadResString(18530) + QStringLiteral(": ") + id);
    update();
}

void frmFlashUpdate::ShowNodeCount(int n, int total) {
    m_count->setText(QStringLiteral("Updating %1 of %2").arg(n).arg(total));
    m_count->repaint();
    m_count->setVisible(total >= 2);
}

bool frmFlashUpdate::multiFlash() const {
    // isHidden tells whether the box itself was hidden, while isVisible would also be false when
    // the dialog is not on screen. A tick left on a box that AttachFrame has hidden does not
    // count.
    return !m_multi->isHidden() && m_multi->isChecked();
}

void frmFlashUpdate::TraceOut(const QString& text, std::int32_t mask) const {
    // A mask of -1 writes the line as soon as any debug flag is set; with no flags set nothing is
    // written.
    if ((mask & DebuggingFlags::GetDebugFlags()) == 0) return;
    const double stamp = m_netRef ? m_netRef->TimeStamp() : 0.0;
    platform::DebugOutput::write(QString::number(stamp, 'f', 1) + QStringLiteral(" frmFlashUpdate") + text +
                                 QStringLiteral("\r\n"));
}

// ---- buttons and closing -----------------------------------------------------------------------

void frmFlashUpdate::startCmd_Click() {
    // A second click can arrive through the event processing in ShowFlashStatus while the first
    // run is still going.
    if (m_busy) return;
    m_busy = true;
    m_flashing = true;
    {
        // The enclosing block ends the run object's life before the flags are reset and unload
        // clears the members it was built from.
        FlashFirmwareProc run(*this, m_netRef, m_nodeRef, m_adapterRef, m_flasher, m_busy);
        if (!m_firmwareFolder.isEmpty()) run.setFirmwareFolder(m_firmwareFolder);
        if (!m_recoveryFolder.isEmpty()) run.setRecoveryFolder(m_recoveryFolder);
        // Lets onFinished attach warnings to the run in progress. The pointer is to a local
        // object, so it is reset before the block ends, also after a caught exception.
        m_run = &run;
        try {
            run.run();
        } catch (const std::exception& e) {
            // The exception stops here and is only traced, so the flags below are still reset and
            // the dialog can close.
            TraceOut(QStringLiteral(" update run: ") + QString::fromLocal8Bit(e.what()), -1);
        }
        m_run = nullptr;
    }
    m_flashing = false;
    // Must be reset before unload, because close() is refused while it is set.
    m_busy = false;
    unload();
}

void frmFlashUpdate::CancelCmd_Click() {
    if (m_busy) return;
    unload();
}

void frmFlashUpdate::unload() {
    // Done while m_flasher still points to the flasher; once the members are cleared, the dialog
    // needs a new AttachFrame before another run.
    if (m_flasher) disconnect(m_flasher, nullptr, this, nullptr);
    m_netRef = nullptr;
    m_flasher = nullptr;
    m_nodeRef = nullptr;
    m_adapterRef = nullptr;
    close();
}

bool frmFlashUpdate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Close && m_busy) {
        // Ignoring the event is what makes close() report a refusal; returning true alone would
        // only keep the event from the window.
        event->ignore();
        return true; // nobody else sees a refused close
    }
    return ToolWindow::eventFilter(watched, event);
}

void frmFlashUpdate::closeEvent(QCloseEvent* event) {
    // Repeats the test because the filter is installed only by AttachFrame and a subclass or host
    // may remove it.
    if (m_busy) {
        event->ignore();
        return;
    }
    ToolWindow::closeEvent(event);
}

void frmFlashUpdate::keyPressEvent(QKeyEvent* event) {
    // Escape takes the same way as the cancel button, so it has no effect during a run.
    if (event->key() == Qt::Key_Escape) {
        CancelCmd_Click();
        return;
    }
    ToolWindow::keyPressEvent(event);
}

// ---- flasher events ----------------------------------------------------------------------------

void frmFlashUpdate::onProgress(int percent, const QString& message) {
    // The flasher's 0 to 100 fills only the first 90 percent of the bar, 50 showing as 45, and
    // leaves the rest for the steps after the flash.
    ShowFlashStatus(static_cast<int>(std::nearbyint(percent * 0.9)), message);
}

void frmFlashUpdate::onStartBooter(netlib::PhysDriveObj*, bool& failed, int) {
    // The flasher belongs to the network object, so its signals may come from a flash that this
    // dialog did not start.
    if (!m_flashing) return;
    try {
        // Acts on m_nodeRef, not on the node the signal carries. The handler only ever sets failed
        // to true, and it turns exceptions into that flag so that none passes through the
        // flasher's signal call.
        if (!m_utils.FlashEnterBootLoader(m_nodeRef, m_netRef, m_flasher)) {
            TraceOut(QStringLiteral(" Start Booter: a driver call of the boot-loader entry failed"), -1);
            failed = true;
        }
    } catch (const netlib::OutsideError& e) {
        TraceOut(QStringLiteral(" Start Booter: ") + e.description(), -1);
        failed = true;
    } catch (const std::exception& e) {
        TraceOut(QStringLiteral(" Start Booter: ") + QString::fromLocal8Bit(e.what()), -1);
        failed = true;
    }
}

void frmFlashUpdate::onFinished(const QString& msg) {
    if (!m_flashing) return;
    TraceOut(QStringLiteral(" Final Flash: ") + msg, -1);
    try {
        bool failed = false;
        // The exit takes the pointer by reference, so it works on a local copy that is stored back
        // only when the call returns normally.
        netlib::PhysDriveObj* channel = m_nodeRef;
        m_utils.FlashExitSerialMode(m_netRef, channel, failed);
        m_nodeRef = channel;
        if (failed) {
            TraceOut(QStringLiteral(".m_flasher failed exit serial mode"), -1);
            // A failed exit does not stop the run; it becomes a warning on it, next to the trace
            // line.
            if (m_run)
                m_run->addWarning(QStringLiteral(
                    "The network could not leave the boot-loader serial mode; check the node and restart the network."));
        }
    } catch (const std::exception& e) {
        // An OutsideError carries its text in description(); other exceptions have only what(),
        // read in the local 8-bit encoding.
        const QString text = dynamic_cast<const netlib::OutsideError*>(&e)
                                 ? static_cast<const netlib::OutsideError&>(e).description()
                                 : QString::fromLocal8Bit(e.what());
        TraceOut(QStringLiteral(" Final Flash: ") + text, -1);
        if (m_run) m_run->addWarning(QStringLiteral("Leaving the boot loader failed: ") + text);
    }
    update();
}

} // namespace halvane
