#pragma once
// The "Shutdown Tool" window: the alerts latched in the attached node, each with
// its name and explanation as rich text, a light on the node's "HW Failure"
// status field and a "User Error" light. It reads the node only and writes
// nothing to it; File > Print prints the selection or the whole text.
//
// The host feeds it through MyApp(network, node): on attach, on a node change
// and, with no network and no node, on release. Alert changes only mark the text
// for a rebuild; the next TimerTick rebuilds it, at most once per tick, and a
// tick with nothing changed reads and redraws nothing. A released window shows
// nothing of the node it had.

#include "halvane/windowkit/SetupDialog.h"
#include "halvane/status/AppBoundWindow.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QPrinter;
class QTextDocument;

namespace controls {
class DalFieldLED;
class LEDcontrol;
class RichTextBox;
} // namespace controls

namespace halvane {

class LiveWindowLink;

class frmShutdowns : public SetupDialog, public AppBoundWindow {
    Q_OBJECT
public:
    explicit frmShutdowns(QWidget* parent = nullptr);
    ~frmShutdowns() override;

    /// Attaches the window to a network object and a node; with either missing the
    /// window lets go of the node it had and shows nothing.
    void MyApp(netlib::NetLib* net, netlib::PhysDriveObj* node) override;

    /// File > Print: the printer dialog (selection offered while text is selected),
    /// then the selection or, unless the user chose it, the whole text. Cancel or
    /// any failure ends the print quietly.
    void printItem_Click();
    /// Chooses the printer and what to print: false when the user cancelled. The
    /// chooser sets the printer's range to Selection to print the selection only.
    /// The default shows the printer dialog.
    using PrinterChooser = std::function<bool(QPrinter& printer, bool selectionOffered)>;
    void setPrinterChooser(PrinterChooser chooser) { m_chooser = std::move(chooser); }
    /// What a print puts on paper: the selected text, or the whole text.
    std::unique_ptr<QTextDocument> documentToPrint(bool selectionOnly) const;

    LiveWindowLink& live() const { return *m_live; }
    netlib::ValueObj* alertRegister() const { return m_alertReg; }
    netlib::FieldObj* hwFailureField() const { return m_fldHWerror; }
    /// How often the text was rebuilt since the window was made.
    int rebuildCount() const { return m_rebuilds; }

    QSize sizeHint() const override;

    controls::DalFieldLED* hwErrorLED = nullptr;
    controls::LEDcontrol* UseErrorLED = nullptr;
    controls::RichTextBox* AlertBox = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* fileMenu = nullptr;
    QAction* printItem = nullptr;

protected:
    /// Any attach is the window's MyApp.
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build();
    /// Lets go of the register, the status field and the ticks, and empties the box.
    void dropNodeBindings();
    void RebuildText();
    void timerTick();
    void layoutClient();
    bool defaultChoosePrinter(QPrinter& printer, bool selectionOffered);

    QWidget* m_client = nullptr;
    LiveWindowLink* m_live = nullptr;
    QPointer<netlib::ValueObj> m_alertReg;
    QPointer<netlib::ValueObj> m_statusReg;
    QPointer<netlib::FieldObj> m_fldHWerror;
    QMetaObject::Connection m_alertWatch;
    bool m_refreshPending = false;
    int m_rebuilds = 0;
    PrinterChooser m_chooser;
};

} // namespace halvane
