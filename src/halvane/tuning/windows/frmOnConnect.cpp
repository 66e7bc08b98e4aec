/*
 * Asks whether a motor's mechanical system is still the one stored in its description, and lets
 * the user turn the question off for that motor. attachSteps fills in the name, the description
 * and the check box from the node; the two buttons end the prompt through the base class. The
 * check box does not wait for an answer: each click goes straight to the field on the motor.
 * m_suppressClick keeps changes made by the code from being taken as the user's.
 */
#include "halvane/tuning/windows/frmOnConnect.h"
#include "halvane/tuner/TuningParam.h"

#include "controls/CheckCaption.h"
#include "controls/Indicators.h"
#include "controls/UserWrite.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>
#include <utility>

namespace halvane {

namespace {

constexpr int kWidth = 430; // pixels of the fixed window's contents

QFont arial9(bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    f.setBold(bold);
    return f;
}

} // namespace

// The controls are built first, then connected, then localized. The separate caption of the check
// box is made after localizeCaptions, when the box has its final text.
frmOnConnect::frmOnConnect(QWidget* parent)
    : ConnectPrompt(QStringLiteral("frmOnConnect"), 2, /*errorMeansLost=*/true, parent) {
    construct([this] {
        setWindowTitle(QStringLiteral(":17780:Verify Tuning"));
        auto* top = new QVBoxLayout(this);
        top->setSizeConstraint(QLayout::SetFixedSize);
        top->setSpacing(8);

        auto* intro =
            makeLabel(QStringLiteral("Label1"), QStringLiteral(":17781:Brixel motors can be tuned..."));
        intro->setFont(arial9());
        intro->setFixedWidth(kWidth);
        top->addWidget(intro);

        auto* thisMotor = makeLabel(QStringLiteral("Label2"), QStringLiteral("This motor:"));
        thisMotor->setFont(arial9());
        top->addWidget(thisMotor);
        nameLbl = makeLabel(QStringLiteral("nameLbl"), QString());
        nameLbl->setFont(arial9(true));
        nameLbl->setContentsMargins(16, 0, 0, 0);
        // Lets the user select the part number and name with the mouse to copy them.
        nameLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
        top->addWidget(nameLbl);

        auto* tunedFor =
            makeLabel(QStringLiteral("Label3"), QStringLiteral(":17784:is currently tuned for..."));
        tunedFor->setFont(arial9());
        top->addWidget(tunedFor);
        descLbl = makeLabel(QStringLiteral("descLbl"), QString());
        descLbl->setFont(arial9());
        descLbl->setFrameShape(QFrame::StyledPanel);
        descLbl->setFrameShadow(QFrame::Sunken);
        descLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        descLbl->setMargin(4);
        descLbl->setFixedWidth(kWidth);
        // Four lines of text plus 10 pixels, 70 with a line spacing of 15. The height is fixed, so
        // the window keeps its size whatever the description holds.
        descLbl->setFixedHeight(4 * QFontMetrics(descLbl->font()).lineSpacing() + 10);
        top->addWidget(descLbl);

        textBox = new controls::RichTextBox(this);
        textBox->setObjectName(QStringLiteral("textBox"));
        textBox->setFrameShape(QFrame::NoFrame);
        textBox->setFixedWidth(kWidth);
        // Two lines in the bold font of the question. The scroll bars are off, so a longer
        // question would need more height here.
        textBox->setFixedHeight(2 * QFontMetrics(arial9(true)).lineSpacing() + 8);
        textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        textBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The question is only read, so the Tab key passes it by.
        textBox->setFocusPolicy(Qt::NoFocus);
        QPalette pal = textBox->palette();
        // Gives the text area the colour of the window, so that it looks like a label and not like
        // an input box.
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        textBox->setPalette(pal);
        top->addWidget(textBox);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        yesCmd = new QPushButton(QStringLiteral(":17782:&Yes"), this);
        yesCmd->setObjectName(QStringLiteral("yesCmd"));
        yesCmd->setFont(arial9());
        // Enter answers Yes.
        yesCmd->setDefault(true);
        noCmd = new QPushButton(QStringLiteral(":17783:&No"), this);
        noCmd->setObjectName(QStringLiteral("noCmd"));
        noCmd->setFont(arial9());
        buttons->addWidget(yesCmd);
        buttons->addSpacing(12);
        buttons->addWidget(noCmd);
        buttons->addStretch(1);
        top->addLayout(buttons);

        dontOptimizeChk = new QCheckBox(QStringLiteral(":17785:Do not ask again..."), this);
        dontOptimizeChk->setObjectName(QStringLiteral("dontOptimizeChk"));
        auto* chkRow = new QHBoxLayout;
        chkRow->addWidget(dontOptimizeChk, 0, Qt::AlignTop);
        top->addLayout(chkRow);

        connect(yesCmd, &QPushButton::clicked, this, [this] { yesCmd_Click(); });
        connect(noCmd, &QPushButton::clicked, this, [this] { noCmd_Click(); });
        // Only the user's click writes the field (setting the box from the node does not).
        connect(dontOptimizeChk, &QCheckBox::clicked, this, [this](bool on) { dontOptimizeChk_Click(on); });
        localizeCaptions();
        // The long caption wraps beside the box.
        auto* caption = new controls::CheckCaption(dontOptimizeChk, this);
        caption->setFont(arial9());
        chkRow->addWidget(caption, 1);
    });
}

frmOnConnect::~frmOnConnect() = default;

// The size in RTF is in half points: fs18 is 9 points, the same as arial9, from which the height
// of textBox is worked out. Change both together. The question is bold, with only the word
// "current" in italics.
QString frmOnConnect::questionRtf() {
    return QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
        "{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
        "\\viewkind4\\pard\\slmult1"
        " \\fs18\\b1 Is the \\i1 current \\i0 mechanical system the same one described above?"
        "}\r\n");
}

// The check box starts disabled and is enabled only once attachSteps has found its field.
// Unticking it here writes nothing, because setChecked does not emit clicked.
void frmOnConnect::resetDesign() {
    ConnectPrompt::resetDesign();
    textBox->setTextRTF(questionRtf());
    nameLbl->clear();
    descLbl->clear();
    dontOptimizeChk->setChecked(false);
    dontOptimizeChk->setEnabled(false);
}

// Goes no further when bindPrompt returns false. Otherwise each read stands alone: a description
// that cannot be read still leaves the name and the check box filled in.
void frmOnConnect::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    // Every step runs on; a step that fails is skipped.
    if (!bindPrompt(theNet, theNode)) return;
    netlib::skipFailure([&] {
        m_dontAskFld =
            theNode->Param(TuningParam::TuneCfg)->Field(QStringLiteral("Don't Ask About Load Change"));
    });
    // Saved and restored, not simply cleared, so that an outer caller's suppression survives.
    const bool was = m_suppressClick;
    m_suppressClick = true;
    netlib::skipFailure([&] {
        nameLbl->setText(QStringLiteral("Part#: ") + theNode->ModelText() + QStringLiteral("\nUser Name: ") +
                         theNode->UserID());
    });
    // A motor without parameter 388 shows "N/A"; a read that fails leaves the label as it was.
    netlib::skipFailure([&] {
        descLbl->setText(theNode->ParamExists(388) ? theNode->Param(388)->Value()->Text()
                                                   : QStringLiteral("N/A"));
    });
    // Must come before the next step, which takes an enabled box as proof that m_dontAskFld is not
    // null.
    netlib::skipFailure([&] { dontOptimizeChk->setEnabled(m_dontAskFld != nullptr); });
    netlib::skipFailure([&] {
        if (dontOptimizeChk->isEnabled()) dontOptimizeChk->setChecked(m_dontAskFld->FieldVal() != 0);
    });
    m_suppressClick = was;
}

// Writes the field at once, -1 for ticked and 0 for unticked. In two's complement -1 has every bit
// set, which is why the reads test for nonzero and not for a certain value. The last function
// passed to attempt sets the box back to what the field holds, with m_suppressClick set meanwhile.
void frmOnConnect::dontOptimizeChk_Click(bool checked) {
    if (!m_dontAskFld || m_suppressClick) return;
    netlib::skipFailure([&] {
        controls::UserWrite::attempt(
            dontOptimizeChk, [&](const netlib::UserEdit& user) { m_dontAskFld->setFieldVal(checked ? -1 : 0, user); }, [&] {
                const bool was = std::exchange(m_suppressClick, true);
                dontOptimizeChk->setChecked(m_dontAskFld->FieldVal() != 0);
                m_suppressClick = was;
            });
    });
}

// Yes hands the base class the answer 1, while No only closes the prompt and gives no answer; a
// ticked box has been dealt with before either.
void frmOnConnect::yesCmd_Click() {
    answer(1);
}

void frmOnConnect::noCmd_Click() {
    ClosePrompt();
}

// The field is cleared after the base class has let go of the node, so a later attach whose lookup
// fails finds null and leaves the check box disabled.
void frmOnConnect::ReleaseNodeRefs() {
    ConnectPrompt::ReleaseNodeRefs();
    m_dontAskFld = nullptr;
}

} // namespace halvane
