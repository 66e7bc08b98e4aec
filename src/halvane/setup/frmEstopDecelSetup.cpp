/*
 * Edits a node's E-stop deceleration rate, parameter 102, in a working copy, and shows a text
 * listing five kinds of stop with those not set up in grey. AttachControl copies the rate,
 * connects the editor to the copy, reads the node's stop settings and turns them into flags for
 * the text. commit sends the copy back to the node. m_copyFilled links these steps: it is true
 * while the copy holds the attached node's rate, and without it the editor is disabled and nothing
 * is written.
 */
#include "halvane/setup/frmEstopDecelSetup.h"

#include "common/ControlTypes.h"
#include "common/StringTable.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QPalette>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <limits>

namespace halvane {

namespace {

/// The whole-number conversion of the forms: nearest integer, halves to the even one.
std::int32_t toLong(double v) {
    // With the default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
    const double r = std::nearbyint(v);
    // The range test is written as a negation so that NaN, which fails every comparison, also ends
    // in the overflow error and does not reach the cast.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        throw netlib::OutsideError(6, QStringLiteral("frmEstopDecelSetup"), QStringLiteral("Overflow"));
    return static_cast<std::int32_t>(r);
}

const QString kPlaceholder = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\fs17 rtfInfo\\par}");

} // namespace

frmEstopDecelSetup::frmEstopDecelSetup(QWidget* parent)
    : SetupDialog(QStringLiteral("frmEstopDecelSetup"), parent), m_workingCopy(std::make_unique<netlib::ValueObj>()) {
    setWindowTitle(QStringLiteral(":17610:"));
    auto* top = new QVBoxLayout(this);
    m_editor = makeEditor(this, QStringLiteral("estopDecelEditor"), 102, 0, 1000, QStringLiteral(":17611:"));
    m_editor->setParamKey(QStringLiteral("EStopDec"));
    top->addWidget(m_editor);
    m_rtfInfoFrame = new QGroupBox(this);
    m_rtfInfoFrame->setObjectName(QStringLiteral("rtfInfoFrame"));
    auto* inFrame = new QVBoxLayout(m_rtfInfoFrame);
    m_rtfInfo = new controls::RichTextBox(m_rtfInfoFrame);
    m_rtfInfo->setObjectName(QStringLiteral("rtfInfo"));
    m_rtfInfo->setMinimumHeight(190);
    {
        // The panel's grey marks the stops that are not set up (its note says so); without the
        // edit right the panel is disabled, and that must not grey the stops that are set up.
        QPalette pal = m_rtfInfo->palette();
        pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
        m_rtfInfo->setPalette(pal);
    }
    inFrame->addWidget(m_rtfInfo);
    top->addWidget(m_rtfInfoFrame, 1);
    auto* info = makeLabel(QStringLiteral("infoLbl"), QStringLiteral(":17612:"));
    info->hide(); // lies under the panel in the stored layout
    addButtons(top);
    setMinimumWidth(480);
    // The editor shows the copy once it holds the node's rate (until then "N/A").
}

// The members, the working copy among them, are destroyed before the base class deletes the child
// widgets. The editor is therefore taken off the copy first, or it would outlive the object it
// refers to.
frmEstopDecelSetup::~frmEstopDecelSetup() {
    m_editor->setValueObjRef(nullptr);
}

// Puts back what AttachControl and UpdateEnabling change: the panel's text, the frame's look and
// the enabled state of the child widgets.
void frmEstopDecelSetup::resetDesign() {
    m_rtfInfo->setTextRTF(kPlaceholder);
    m_rtfInfoFrame->setFlat(false);
    m_rtfInfoFrame->setStyleSheet(QString());
    for (auto* w : findChildren<QWidget*>())
        w->setEnabled(true);
}

// The first three stops count as set up for every node. The fourth needs caller 1, or stop style 1
// with node stop 1 and at least one of bits 6 to 9 in the sources: 64 (0x40) qualifies, 63 does
// not. The sources are converted last, so an out-of-range value raises the overflow error just
// when the earlier tests leave the decision to it.
std::array<bool, 5> frmEstopDecelSetup::itemFlags(const ItemInputs& in) {
    std::array<bool, 5> flags{true, true, true, false, false};
    flags[3] = in.caller == 1 ||
               (in.stopStyle == 1 && in.nodeStop == 1 && (toLong(in.nodeStopSources) & 0x3C0) != 0);
    // Only the lowest bit of the mode matters here: 1 and 3 pass, 2 does not.
    flags[4] = in.limitStopType == 1 && (in.limitSwitchMode & 1) != 0;
    return flags;
}

QString frmEstopDecelSetup::infoDocument(const std::array<bool, 5>& flags) {
    const QString crlf = QStringLiteral("\r\n");
    const QString first = common::LoadResString(17612);
    // Splitting at "* " leaves the text before the first bullet at index 0, which is not used; the
    // five items are pieces 1 to 5. A missing piece comes back from value as an empty string, so a
    // shorter text gives an empty bullet and no out-of-range access.
    const QStringList pieces = common::LoadResString(17613).split(QStringLiteral("* "));
    const QString note = common::LoadResString(17614);
    QString doc = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 "
                                 "Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}");
    // The empty entry before the first semicolon is colour 0, the default, which makes the grey
    // colour 1.
    doc += QStringLiteral("{\\colortbl ;\\red165\\green165\\blue165;}");
    doc += QStringLiteral("\\viewkind4\\pard\\slmult1\\fs17 ") + first + QStringLiteral("\\par\\par") + crlf;
    for (int i = 1; i <= 5; ++i) {
        QString line = QStringLiteral("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
                                      "\\sa90\\fi-220\\li220\\f0\\fs17 ") +
                       pieces.value(i) + QStringLiteral("\\par") + crlf;
        // Item i has its flag at i - 1. The line is wrapped in the grey colour and then set back
        // to the default, so the next item is not grey as well.
        if (!flags[std::size_t(i - 1)]) line = QStringLiteral("\\cf1 ") + line + QStringLiteral("\\cf0");
        doc += line;
    }
    doc += QStringLiteral("\\viewkind4\\pard\\slmult1\\fs17\\par ") + note;
    doc += QStringLiteral("}") + crlf;
    return doc;
}

void frmEstopDecelSetup::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget*,
                                       const QString&, const QString&) {
    // Load, then the steps in order; the first failing step ends the attach and
    // reaches the main window.
    ensureLoaded();
    BindNetwork(theNet);
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    // Cleared before anything that can throw, so an attach that fails before the copy is filled
    // leaves commit with nothing to write.
    m_copyFilled = false;
    m_editor->setValueObjRef(nullptr);
    if (!theNode)
        throw netlib::OutsideError(91, QStringLiteral("frmEstopDecelSetup"), QStringLiteral("Object variable not set"));
    theNode->Param(102)->CopyTo(m_workingCopy.get());
    // Taken straight after the copy, while it still equals the node's rate and before the editor
    // can change it.
    rememberOriginal(m_workingCopy.get());
    m_copyFilled = true;
    m_editor->setValueObjRef(m_workingCopy.get());
    m_workingCopy->RefreshViews();
    ItemInputs in;
    in.caller = m_caller;
    in.stopStyle = theNode->Param(186)->Field(QStringLiteral("Stop Style"))->FieldVal();
    in.nodeStop = theNode->Param(390)->Field(QStringLiteral("Node Stop"))->FieldVal();
    in.nodeStopSources = theNode->Param(396)->Value()->DblValue();
    netlib::ValueObj* p171 = theNode->Param(171);
    in.limitStopType = p171->Field(QStringLiteral("Limit Stop Type"))->FieldVal();
    in.limitSwitchMode = p171->Field(QStringLiteral("Limit Switch Mode"))->FieldVal();
    m_rtfInfo->setTextRTF(infoDocument(itemFlags(in)));
    m_rtfInfo->setSelStart(0);
    m_rtfInfoFrame->setFlat(true);
    m_rtfInfoFrame->setStyleSheet(QStringLiteral("QGroupBox#rtfInfoFrame { border: none; }"));
    // UpdateEnabling works from m_canEdit, so the edit right is refreshed first.
    refreshEditRight();
    UpdateEnabling();
}

// Chooses widgets by type name, and the cast to ParamEditor relies on that name. The editor needs
// a filled copy as well as the edit right; labels and the text panel need the right alone. Other
// widgets, such as the buttons, are left as they are.
void frmEstopDecelSetup::UpdateEnabling() {
    for (auto* w : findChildren<QWidget*>()) {
        const QString type = common::ControlTypes::TypeName(w);
        if (type == QLatin1String("ParamEditor"))
            static_cast<controls::ParamEditor*>(w)->setEditorEnabled(m_canEdit && m_copyFilled);
        else if (type == QLatin1String("Label") || type == QLatin1String("RichTextBox"))
            w->setEnabled(m_canEdit);
    }
}

bool frmEstopDecelSetup::commit() {
    if (!m_node) {
        reportReleased();
        return true;
    }
    // No edit-right test: without it the unchanged rate is written back. A copy
    // that never received the node's rate is not written.
    if (!m_copyFilled) return true;
    return commitCopies({m_workingCopy.get()}, CommitRule::SkipFailing);
}

void frmEstopDecelSetup::ReleaseNodeRefs() {
    dropNetwork();
    m_node = nullptr;
    // What the editor shows no longer belongs to an attached node.
    m_copyFilled = false;
    // The editor lets go of the copy, and both conditions are false before UpdateEnabling runs, so
    // it disables the editor, the labels and the panel.
    m_editor->setValueObjRef(nullptr);
    m_canEdit = false;
    UpdateEnabling();
}

} // namespace halvane
