/*
 * Builds the widgets of the tuning wizard's pages, numbered 0 to 13, and works out how large those
 * pages must be. build makes the empty frames first, has a builder fill each one, adds the heading
 * and navigation buttons to the window itself and ends by measuring. The builders connect no
 * signals; some labels start empty and some parts start hidden, to be filled and shown from
 * outside. Rich texts get fixed sizes derived from one shared text width, so that width is set
 * before any page is built. The pages share one size except page 7, whose height follows its
 * result and is measured apart.
 */
#include "halvane/tuning/wizard/WizardPages.h"
#include "uitools/DeliberateControl.h"

#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/SSCheck.h"
#include "controls/SSOption.h"
#include "halvane/tuner/TuningParam.h"
#include "halvane/tuning/wizard/SetAreaMeter.h"
#include "halvane/tuning/wizard/WizardResultView.h"
#include "halvane/tuning/wizard/WizardTexts.h"

#include <QtGui/QPixmap>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

using common::LoadResString;

namespace {

/// The designed page: width and smallest height, in twips.
constexpr double kPageWidthTwips = 8400;
constexpr double kPageMinHeightTwips = 4800;
/// Margin inside a page, in pixels.
constexpr int kMargin = 8;
/// Indent of the text under an option, in pixels.
constexpr int kIndent = 24;

// Word wrap makes the label's height depend on its width, which is what neededHeight asks the
// layout about. Callers that put a short caption beside a field switch the wrap off again. An
// empty name leaves the object name unset.
QLabel* label(QWidget* parent, const QString& text, const QString& name = {}) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

QGroupBox* group(QWidget* parent, int titleId, const QString& name = {}) {
    auto* g = new QGroupBox(LoadResString(titleId), parent);
    if (!name.isEmpty()) g->setObjectName(name);
    return g;
}

// The box still has its default size on return. fitRichText has to run after this, because it
// measures the text that is set here.
controls::RichTextBox* richText(QWidget* parent, const QString& name, const QString& rtf) {
    auto* box = new controls::RichTextBox(parent);
    box->setObjectName(name);
    box->setTextRTF(rtf);
    return box;
}

// The left and right margins set here are the 2 * kMargin that build takes off the page width to
// get m_textWidth. If one changes without the other, the fixed-width rich texts no longer fill the
// column exactly.
QVBoxLayout* column(QWidget* p) {
    auto* v = new QVBoxLayout(p);
    v->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    return v;
}

/// The look of the red ESC button (also its picture on the "About to Begin" page).
const char* kEscStyle =
    "QPushButton, QLabel { background-color: #d42020; color: white; font-weight: bold; font-size: 14pt;"
    " border: 2px solid #8a0f0f; border-radius: 6px; padding: 4px 10px; }"
    "QPushButton:pressed { background-color: #a81515; }"
    "QPushButton:disabled { background-color: #e8c4c4; color: #f6eaea; border-color: #d0a8a8; }";

} // namespace

// Turns a text browser into something that looks and behaves like a label: no frame, no scroll
// bars, no keyboard focus, and the page showing through. With the scroll bars off, text beyond the
// fixed size would simply be cut, so the height is taken from the document itself. A later change
// of text or font needs another call.
void WizardPages::fitRichText(controls::RichTextBox* box, int width) {
    box->setFrameShape(QFrame::NoFrame);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFocusPolicy(Qt::NoFocus);
    box->viewport()->setAutoFillBackground(false);
    box->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    QTextDocument* doc = box->document();
    doc->setDocumentMargin(0); // its text lines up with the labels of the page
    // The width must be set before the size is read, since the line breaks and so the height
    // follow from it. The cast drops the fraction and the 2 pixels more than make up for it: a
    // document 83.6 high gives a box of 85.
    doc->setTextWidth(width);
    box->setFixedSize(width, static_cast<int>(doc->size().height()) + 2);
}

// The frame is returned for the stack and also kept in WizardStepFrame, where the builders and the
// measuring code find it by step number. It has no layout until its builder runs.
QWidget* WizardPages::page(int step, QWidget* window) {
    auto* frame = new QFrame(window);
    frame->setObjectName(QStringLiteral("WizardStepFrame%1").arg(step));
    frame->setFrameShape(QFrame::NoFrame);
    WizardStepFrame[step] = frame;
    return frame;
}

// To be called once, before anything else uses the members: the measuring functions and
// headingHeight dereference widgets that are created here.
void WizardPages::build(QWidget* window) {
    // Must come before the builders, which pass this width to fitRichText. At 15 twips a pixel the
    // page is 560 pixels wide, which leaves 544 for text.
    m_textWidth = common::Twips::toPixelsX(kPageWidthTwips) - 2 * kMargin;
    stack = new QStackedWidget(window);
    stack->setObjectName(QStringLiteral("WizardSteps"));
    // Frames are added in step order, so a page's index in the stack equals its step number.
    // Inserting a page in the middle would shift both the indexes and the fixed numbers used
    // below, in sizePages and in fitFinishPage.
    for (int step = 0; step < 14; ++step)
        stack->addWidget(page(step, stack));
    buildSafety(WizardStepFrame[0]);
    buildTorqueLimit(WizardStepFrame[1]);
    buildMechanicalLimits(WizardStepFrame[2]);
    buildSetArea(WizardStepFrame[3]);
    buildSummary(WizardStepFrame[4]);
    buildAboutToBegin(WizardStepFrame[5]);
    buildRun(WizardStepFrame[6]);
    buildFinish(WizardStepFrame[7]);
    buildShutdown(WizardStepFrame[8]);
    buildNote(WizardStepFrame[9], QStringLiteral("enabledLbl"), 19061);
    buildNote(WizardStepFrame[10], QStringLiteral("usbLostLbl"), 19131);
    buildAreaByHand(WizardStepFrame[11]);
    buildAreaUnderPower(WizardStepFrame[12]);
    buildDisable(WizardStepFrame[13]);
    buildButtons(window);
    // Last, because the layouts can only be measured once every page has its contents.
    sizePages();
}

// Layouts give no room to widgets that are explicitly hidden, such as the refusal text of page 1
// or the hand buttons of page 11. The result therefore holds for what is shown at the time of the
// call, and has to be worked out again if a page is to make room for more.
void WizardPages::sizePages() {
    // Every page as wide as designed and as high as the highest page needs.
    const int width = common::Twips::toPixelsX(kPageWidthTwips);
    int height = common::Twips::toPixelsY(kPageMinHeightTwips);
    // Page 7 is left out so that a long result does not stretch all the other pages. The designed
    // height is only a floor: at 15 twips a pixel it is 320, and a page that needs 350 raises the
    // common height to 350.
    for (int step = 0; step < 14; ++step)
        if (step != 7) height = qMax(height, neededHeight(WizardStepFrame[step]));
    // Stored before fitFinishPage runs, which takes its starting width and its least height from
    // m_pageSize.
    m_pageSize = QSize(width, height);
    fitFinishPage();
}

// Gives the height a page's layout needs at the given width; a width of 0 or less stands for the
// common page width. A page without a layout needs 0, so it never raises a maximum.
int WizardPages::neededHeight(QFrame* page, int width) const {
    QLayout* l = page->layout();
    if (!l) return 0;
    // Layouts cache their size hints. Without this step a text changed since the last measurement
    // could still be counted at its old height.
    l->invalidate();
    l->activate();
    if (width <= 0) width = m_pageSize.width();
    // A layout with wrapping labels needs more height the narrower it is, so its plain size hint
    // would be wrong for this width. The minimum size is a lower bound in either case.
    const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    return qMax(h, l->totalMinimumSize().height());
}

// Works on the contents as they stand, so it has to be called again after the result on page 7
// changes. An invalid room means that no screen limit is known: the width then stays at its
// starting value and only the height follows the contents.
void WizardPages::fitFinishPage(const QSize& room) {
    // As wide as the other pages (or as the table of the gains, whose names are never wrapped) and
    // as high as its result needs. Where the screen has no room for that height, the page grows
    // wider instead (its texts then take fewer lines) until it fits, or as wide as the screen
    // allows.
    constexpr int kWidenStep = 16;
    QFrame* finish = WizardStepFrame[7];
    int width = m_pageSize.width();
    if (QLayout* l = finish->layout()) {
        l->invalidate();
        l->activate();
        width = qMax(width, l->totalMinimumSize().width());
    }
    int height = neededHeight(finish, width);
    if (room.isValid()) {
        // If the room is narrower than the page already is, widest equals width and the loop does
        // not run: the page is never made narrower than its contents allow.
        const int widest = qMax(width, room.width());
        while (height > room.height() && width < widest) {
            // The last step is cut to the limit. From 560 with a room 600 wide the widths tried
            // are 576, 592 and 600. The height is measured again after each step, so the loop
            // stops at the first width that fits. If none does, the page ends at the widest and is
            // still higher than the room.
            width = qMin(widest, width + kWidenStep);
            height = neededHeight(finish, width);
        }
    }
    // The page is never lower than the others, even when its result is short or the room is
    // smaller than they are.
    m_finishSize = QSize(width, qMax(m_pageSize.height(), height));
}

// ---------------------------------------------------------------- the pages

void WizardPages::buildSafety(QWidget* p) {
    auto* v = column(p);
    warning = richText(p, QStringLiteral("warning"), WizardTexts::warningRtf());
    fitRichText(warning, m_textWidth);
    v->addWidget(warning);
    v->addSpacing(6);
    warnCheck = new controls::SSCheck(LoadResString(19001), 0, p);
    warnCheck->setObjectName(QStringLiteral("warnCheck"));
    v->addWidget(warnCheck);
    // Empty and hidden from the start, so it takes no space in the layout until it is given a text
    // and shown.
    descLbl = label(p, QString(), QStringLiteral("descLbl"));
    descLbl->hide();
    v->addWidget(descLbl);
    v->addStretch(1);
}

void WizardPages::buildTorqueLimit(QWidget* p) {
    auto* v = column(p);
    auto* row = new QHBoxLayout;
    QLabel* capability = label(p, LoadResString(19011), QStringLiteral("Label19011"));
    // Without wrapping, the caption keeps its full width on one line, and the bold value next to
    // it takes the rest of the row through its stretch of 1.
    capability->setWordWrap(false);
    row->addWidget(capability, 0);
    peakTrqLbl = new QLabel(p);
    peakTrqLbl->setObjectName(QStringLiteral("peakTrqLbl"));
    QFont bold = peakTrqLbl->font();
    bold.setBold(true);
    peakTrqLbl->setFont(bold);
    row->addWidget(peakTrqLbl, 1);
    v->addLayout(row);
    v->addSpacing(10);
    v->addWidget(label(p, LoadResString(19012), QStringLiteral("Label19012")));
    v->addSpacing(10);
    auto* edit = new QHBoxLayout;
    trqLimLbl = label(p, LoadResString(19013), QStringLiteral("trqLimLbl"));
    trqLimLbl->setWordWrap(false);
    edit->addWidget(trqLimLbl);
    trqLimitEdit = new controls::ParamEditor(p);
    trqLimitEdit->setObjectName(QStringLiteral("trqLimitEdit"));
    trqLimitEdit->setParameter(TuningParam::TrqLim);
    trqLimitEdit->setEditorWidth(common::Twips::toPixelsX(900));
    // The label beside it names the value; the value's own short name is not shown.
    if (auto* d = trqLimitEdit->findChild<QLabel*>(QStringLiteral("description"))) d->hide();
    edit->addWidget(trqLimitEdit);
    edit->addStretch(1);
    v->addLayout(edit);
    v->addSpacing(10);
    // Why an entry was refused (the window fills it; hidden while nothing is refused).
    trqRefusedLbl = label(p, QString(), QStringLiteral("trqRefusedLbl"));
    QPalette pal = trqRefusedLbl->palette();
    pal.setColor(QPalette::WindowText, QColor(160, 0, 0));
    trqRefusedLbl->setPalette(pal);
    trqRefusedLbl->hide();
    v->addWidget(trqRefusedLbl);
    v->addStretch(1);
}

// Two independent choices, each in its own group box. An option's index is used for the array, the
// control and the object name alike, so distLimOpt[1] is also found as "distLimOpt1"; keep the
// three together when adding a choice.
void WizardPages::buildMechanicalLimits(QWidget* p) {
    auto* v = column(p);
    distLimFrame = group(p, 19021, QStringLiteral("distLimFrame"));
    auto* d = new QVBoxLayout(distLimFrame);
    d->addWidget(label(distLimFrame, LoadResString(19022), QStringLiteral("Label19022")));
    const QString distCaptions[2] = {LoadResString(19023), LoadResString(19024)};
    for (int i = 0; i < 2; ++i) {
        distLimOpt[i] = new controls::SSOption(distCaptions[i], i, distLimFrame);
        distLimOpt[i]->setObjectName(QStringLiteral("distLimOpt%1").arg(i));
        d->addWidget(distLimOpt[i]);
    }
    v->addWidget(distLimFrame);
    v->addSpacing(6);
    dirLimFrame = group(p, 19025, QStringLiteral("dirLimFrame"));
    auto* r = new QVBoxLayout(dirLimFrame);
    dirLimLbl = label(dirLimFrame, LoadResString(19026), QStringLiteral("dirLimLbl"));
    r->addWidget(dirLimLbl);
    const QString dirCaptions[3] = {LoadResString(19027), LoadResString(19028), LoadResString(19029)};
    for (int i = 0; i < 3; ++i) {
        dirLimOpt[i] = new controls::SSOption(dirCaptions[i], i, dirLimFrame);
        dirLimOpt[i]->setObjectName(QStringLiteral("dirLimOpt%1").arg(i));
        r->addWidget(dirLimOpt[i]);
    }
    v->addWidget(dirLimFrame);
    v->addStretch(1);
}

void WizardPages::buildSetArea(QWidget* p) {
    auto* v = column(p);
    setAreaLblMain = richText(p, QStringLiteral("setAreaLblMain"), WizardTexts::setAreaMainRtf());
    fitRichText(setAreaLblMain, m_textWidth);
    v->addWidget(setAreaLblMain);
    v->addSpacing(6);
    v->addWidget(label(p, LoadResString(19103), QStringLiteral("Label19103")));
    const QString ways[2] = {LoadResString(19104), LoadResString(19105)};
    for (int i = 0; i < 2; ++i) {
        setAreaOpt[i] = new controls::SSOption(ways[i], i, p);
        setAreaOpt[i]->setObjectName(QStringLiteral("setAreaOpt%1").arg(i));
    }
    setAreaLblSub = richText(p, QStringLiteral("setAreaLblSub"), WizardTexts::setAreaSubRtf());
    // The indent in front of this box and its reduced width add up to the full text width: 24 +
    // 520 = 544.
    fitRichText(setAreaLblSub, m_textWidth - kIndent);
    auto* under = label(p, LoadResString(19106), QStringLiteral("Label19106"));
    // This label wraps and has no fixed size, so a left margin is enough to indent it; the rich
    // text above needs a row of its own with a spacer.
    under->setContentsMargins(kIndent, 0, 0, 0);
    v->addWidget(setAreaOpt[0]);
    auto* sub = new QHBoxLayout;
    sub->addSpacing(kIndent);
    sub->addWidget(setAreaLblSub);
    v->addLayout(sub);
    v->addWidget(setAreaOpt[1]);
    v->addWidget(under);
    v->addStretch(1);
}

void WizardPages::buildSummary(QWidget* p) {
    auto* v = column(p);
    auto* g = group(p, 19041, QStringLiteral("summaryFrame"));
    auto* h = new QHBoxLayout(g);
    // Captions and values are two separate labels that match only line by line. Both are therefore
    // aligned to the top and neither wraps: a wrapped line on one side would push the lines below
    // it out of step with the other side.
    sumLeft = new QLabel(LoadResString(19042), g);
    sumLeft->setObjectName(QStringLiteral("sumLeft"));
    sumRight = new QLabel(g);
    sumRight->setObjectName(QStringLiteral("sumRight"));
    QFont bold = sumRight->font();
    bold.setBold(true);
    sumRight->setFont(bold);
    for (QLabel* l : {sumLeft, sumRight})
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    h->addWidget(sumLeft);
    h->addSpacing(24);
    h->addWidget(sumRight, 1);
    v->addWidget(g);
    v->addStretch(1);
}

void WizardPages::buildAboutToBegin(QWidget* p) {
    auto* v = column(p);
    auto* next = group(p, 19051, QStringLiteral("nextFrame"));
    auto* n = new QVBoxLayout(next);
    aboutToBeginLbl0 = richText(next, QStringLiteral("aboutToBeginLbl0"), WizardTexts::aboutToBeginRtf());
    // The box sits inside a group box here, so the group's own margins and frame come off the text
    // width as well: 544 - 16 - 4 = 524.
    fitRichText(aboutToBeginLbl0, m_textWidth - 2 * kMargin - 4);
    n->addWidget(aboutToBeginLbl0);
    v->addWidget(next);
    auto* stop = group(p, 19052, QStringLiteral("stopFrame"));
    auto* s = new QHBoxLayout(stop);
    auto* picture = new QLabel(QStringLiteral("ESC"), stop);
    picture->setObjectName(QStringLiteral("escPicture"));
    picture->setStyleSheet(QString::fromLatin1(kEscStyle));
    picture->setAlignment(Qt::AlignCenter);
    // Measured after the style is set, so that its larger font, border and padding count. The
    // result is at least 64 by 36 pixels and grows if the styled text needs more.
    picture->setFixedSize(picture->sizeHint().expandedTo(QSize(64, 36)));
    s->addWidget(picture, 0, Qt::AlignTop);
    s->addSpacing(8);
    s->addWidget(label(stop, LoadResString(19053), QStringLiteral("Label19053")), 1);
    v->addWidget(stop);
    v->addStretch(1);
}

void WizardPages::buildRun(QWidget* p) {
    auto* v = column(p);
    auto* g = group(p, 19111, QStringLiteral("runFrame"));
    auto* grid = new QGridLayout(g);
    startCmd = new controls::SSCommand(g);
    startCmd->setObjectName(QStringLiteral("startCmd"));
    startCmd->setText(QStringLiteral("Run"));
    startCmd->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
    // Only Run is passed to makeDeliberate on this page; Pause and ESC are not.
    uitools::makeDeliberate(startCmd); // it starts the run
    pauseCmd = new controls::SSCommand(g);
    pauseCmd->setObjectName(QStringLiteral("pauseCmd"));
    pauseCmd->setText(QStringLiteral("Pause"));
    pauseCmd->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPause));
    eStopCmd = new QPushButton(QStringLiteral("ESC"), g);
    eStopCmd->setObjectName(QStringLiteral("eStopCmd"));
    eStopCmd->setStyleSheet(QString::fromLatin1(kEscStyle));
    const QSize runSize(common::Twips::toPixelsX(1200), common::Twips::toPixelsY(540));
    // The casts bring the three pointers to one type, which a braced list in a range-based for
    // needs in order to compile.
    for (QPushButton* b :
         {static_cast<QPushButton*>(startCmd), static_cast<QPushButton*>(pauseCmd), eStopCmd})
        b->setMinimumSize(runSize);
    grid->addWidget(startCmd, 0, 0);
    grid->addWidget(pauseCmd, 0, 1);
    // The empty third column takes all spare width, which keeps ESC at the right edge, apart from
    // Run and Pause. The captions in row 1 follow the same columns, the first of them spanning
    // both buttons.
    grid->setColumnStretch(2, 1);
    grid->addWidget(eStopCmd, 0, 3);
    auto* runPause = new QLabel(LoadResString(19113), g);
    runPause->setObjectName(QStringLiteral("Label19113"));
    runPause->setAlignment(Qt::AlignCenter);
    grid->addWidget(runPause, 1, 0, 1, 2);
    auto* stopLbl = new QLabel(LoadResString(19114), g);
    stopLbl->setObjectName(QStringLiteral("Label19114"));
    stopLbl->setAlignment(Qt::AlignCenter);
    grid->addWidget(stopLbl, 1, 3);
    v->addWidget(g);
    v->addSpacing(4);
    v->addWidget(label(p, LoadResString(19112), QStringLiteral("Label19112")));
    v->addSpacing(8);
    v->addWidget(label(p, LoadResString(19115), QStringLiteral("Label19115")));
    progBar = new controls::ARProgressBar(p);
    progBar->setObjectName(QStringLiteral("progBar"));
    progBar->setCaption(QStringLiteral("0%"));
    v->addWidget(progBar);
    auto* state = new QHBoxLayout;
    Label9 = new QLabel(QStringLiteral("Current step:"), p);
    Label9->setObjectName(QStringLiteral("Label9"));
    lblTuneState = label(p, QString(), QStringLiteral("lblTuneState"));
    state->addWidget(Label9);
    state->addWidget(lblTuneState, 1);
    v->addLayout(state);
    v->addStretch(1);
}

void WizardPages::buildFinish(QWidget* p) {
    auto* v = column(p);
    auto* fine = group(p, 19081, QStringLiteral("fineTuningFrame"));
    (new QVBoxLayout(fine))->addWidget(label(fine, LoadResString(19082), QStringLiteral("Label19082")));
    v->addWidget(fine);
    auto* identity = group(p, 19083, QStringLiteral("motorIdFrame"));
    auto* i = new QVBoxLayout(identity);
    i->addWidget(label(identity, LoadResString(19084), QStringLiteral("Label19084")));
    motorIdCheck = new controls::SSCheck(LoadResString(19085), 0, identity);
    motorIdCheck->setObjectName(QStringLiteral("motorIdCheck"));
    i->addWidget(motorIdCheck);
    v->addWidget(identity);
    // The result view is what makes this page's size vary, and the reason fitFinishPage measures
    // it separately.
    resultView = new WizardResultView(p);
    v->addWidget(resultView);
    v->addStretch(1);
}

void WizardPages::buildShutdown(QWidget* p) {
    auto* v = column(p);
    v->addWidget(label(p, LoadResString(19071), QStringLiteral("Label19071")));
    AlertTxt = new QPlainTextEdit(p);
    AlertTxt->setObjectName(QStringLiteral("AlertTxt"));
    AlertTxt->setReadOnly(true);
    // Room for about four lines; the 12 pixels cover frame and margins. With a line spacing of 16
    // that makes 76 pixels. Longer alert texts scroll instead of making the page higher.
    AlertTxt->setFixedHeight(AlertTxt->fontMetrics().lineSpacing() * 4 + 12);
    v->addWidget(AlertTxt);
    v->addSpacing(6);
    Label8 = label(p, QString(), QStringLiteral("Label8"));
    v->addWidget(Label8);
    v->addStretch(1);
}

// For pages that consist of one text. The name is given to the label, not to the page.
void WizardPages::buildNote(QWidget* p, const QString& name, int textId) {
    auto* v = column(p);
    v->addWidget(label(p, LoadResString(textId), name));
    v->addStretch(1);
}

void WizardPages::buildAreaByHand(QWidget* p) {
    auto* v = column(p);
    meterFrameMan = new SetAreaMeter(QStringLiteral("setAreaProgBar0"), p);
    meterFrameMan->setObjectName(QStringLiteral("meterFrameMan"));
    // The bar belongs to its meter; the array only gives both meters' bars one index, 0 for the
    // page by hand and 1 for the page under power.
    setAreaProgBar[0] = meterFrameMan->bar();
    v->addWidget(label(p, LoadResString(19100), QStringLiteral("Label19100")));
    v->addSpacing(12);
    v->addWidget(meterFrameMan);
    // Where the motor lets the program turn its shaft, two buttons do what a hand on it
    // would: one step a click, and steps while held.
    handFrame = new QFrame(p);
    handFrame->setObjectName(QStringLiteral("handFrame"));
    auto* row = new QHBoxLayout(handFrame);
    row->setContentsMargins(0, 8, 0, 0);
    QLabel* handLbl = label(handFrame, QStringLiteral("Turn the shaft from here:"), QStringLiteral("handLbl"));
    handLbl->setWordWrap(false);
    row->addWidget(handLbl);
    const QString captions[2] = {QStringLiteral("Turn CW (-)"), QStringLiteral("Turn CCW (+)")};
    const QString names[2] = {QStringLiteral("handCwCmd"), QStringLiteral("handCcwCmd")};
    for (int i = 0; i < 2; ++i) {
        handCmd[i] = new QPushButton(captions[i], handFrame);
        handCmd[i]->setObjectName(names[i]);
        uitools::makeDeliberate(handCmd[i]); // it turns the shaft
        // While the button is down, Qt repeats pressed, released and clicked: first after 300 ms,
        // then every 50 ms, so about 15 clicks in the first second. A released signal therefore
        // does not mean that the button was let go; QPushButton::isDown tells that.
        handCmd[i]->setAutoRepeat(true);
        handCmd[i]->setAutoRepeatDelay(300);
        handCmd[i]->setAutoRepeatInterval(50);
        row->addWidget(handCmd[i]);
    }
    row->addStretch(1);
    // Hidden until the window finds that the motor can be turned this way.
    handFrame->hide();
    v->addWidget(handFrame);
    v->addStretch(1);
}

void WizardPages::buildAreaUnderPower(QWidget* p) {
    auto* v = column(p);
    setAreaPowWarn =
        richText(p, QStringLiteral("setAreaPowWarn"), WizardTexts::setAreaPowWarnRtf(LoadResString(19095)));
    fitRichText(setAreaPowWarn, m_textWidth);
    v->addWidget(setAreaPowWarn);
    setAreaPowInfo = richText(p, QStringLiteral("setAreaPowInfo"), WizardTexts::setAreaPowInfoRtf());
    fitRichText(setAreaPowInfo, m_textWidth);
    v->addWidget(setAreaPowInfo);

    powFrame = new QFrame(p);
    powFrame->setObjectName(QStringLiteral("powFrame"));
    powFrame->setFrameShape(QFrame::NoFrame);
    auto* grid = new QGridLayout(powFrame);
    grid->setContentsMargins(0, 4, 0, 4);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(QStringLiteral("Max Speed"), powFrame));
    MaxSpeedScroll = new QScrollBar(Qt::Horizontal, powFrame);
    MaxSpeedScroll->setObjectName(QStringLiteral("MaxSpeedScroll"));
    // The values are read as RPM, while WizardMotion::setMaxJogSpeed takes counts per second, so
    // they need converting on the way. The range starts at 10 because with a limit of 0 a push
    // would lower its command as soon as the axis moved. Setting the range also lifts the bar's
    // initial value from 0 to 10.
    MaxSpeedScroll->setRange(10, 1000);
    MaxSpeedScroll->setSingleStep(10);
    MaxSpeedScroll->setPageStep(50);
    MaxSpeedScroll->setMinimumWidth(common::Twips::toPixelsX(2400));
    speedRow->addWidget(MaxSpeedScroll, 1);
    maxSpeedLbl = new QLabel(powFrame);
    maxSpeedLbl->setObjectName(QStringLiteral("maxSpeedLbl"));
    // Sized for the longest reading, so the scroll bar beside it does not change its length while
    // the number changes.
    maxSpeedLbl->setMinimumWidth(maxSpeedLbl->fontMetrics().horizontalAdvance(QStringLiteral("1000 RPM")));
    speedRow->addWidget(maxSpeedLbl);
    grid->addLayout(speedRow, 0, 0, 1, 3);
    cwCmd = new QPushButton(LoadResString(19096), powFrame);
    cwCmd->setObjectName(QStringLiteral("cwCmd"));
    ccwCmd = new QPushButton(LoadResString(19097), powFrame);
    ccwCmd->setObjectName(QStringLiteral("ccwCmd"));
    const QSize moveSize(common::Twips::toPixelsX(1500), common::Twips::toPixelsY(600));
    // No auto-repeat here, unlike the hand buttons of page 11. A push lasts from press to release,
    // and repeated released signals would start WizardMotion's braking ramp while the button is
    // still held.
    for (QPushButton* b : {cwCmd, ccwCmd}) {
        b->setMinimumSize(moveSize);
        uitools::makeDeliberate(b); // it moves the motor
    }
    auto* middle = new QVBoxLayout;
    EnabledIndicatorLbl = new QLabel(QStringLiteral("Disabled"), powFrame);
    EnabledIndicatorLbl->setObjectName(QStringLiteral("EnabledIndicatorLbl"));
    EnabledIndicatorLbl->setAlignment(Qt::AlignCenter);
    // A label does not paint its palette's background by itself; without this a background colour
    // set to show the state would not be seen.
    EnabledIndicatorLbl->setAutoFillBackground(true);
    EnabledIndicatorLbl->setMinimumWidth(
        EnabledIndicatorLbl->fontMetrics().horizontalAdvance(QStringLiteral("Disabled")) + 24);
    auto* hold = new QLabel(LoadResString(19107), powFrame);
    hold->setObjectName(QStringLiteral("Label19107"));
    hold->setAlignment(Qt::AlignCenter);
    middle->addWidget(EnabledIndicatorLbl, 0, Qt::AlignHCenter);
    middle->addWidget(hold);
    grid->addWidget(cwCmd, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(ccwCmd, 1, 2);
    v->addWidget(powFrame);
    UpgradeFWTxt = label(p, QStringLiteral("Firmware upgrade needed to use powered jogging"),
                         QStringLiteral("UpgradeFWTxt"));
    UpgradeFWTxt->setAlignment(Qt::AlignCenter);
    // WizardMotion::poweredMovesAvailable tells whether a node can be pushed under power at all.
    UpgradeFWTxt->hide();
    v->addWidget(UpgradeFWTxt);
    meterFramePow = new SetAreaMeter(QStringLiteral("setAreaProgBar1"), p);
    meterFramePow->setObjectName(QStringLiteral("meterFramePow"));
    setAreaProgBar[1] = meterFramePow->bar();
    v->addWidget(meterFramePow);
    v->addStretch(1);
}

void WizardPages::buildDisable(QWidget* p) {
    auto* v = column(p);
    auto* off = group(p, 19141, QStringLiteral("servoOffFrame"));
    auto* o = new QHBoxLayout(off);
    disableCmd = new QPushButton(QStringLiteral("Disable"), off);
    disableCmd->setObjectName(QStringLiteral("disableCmd"));
    disableCmd->setMinimumSize(common::Twips::toPixelsX(1200), common::Twips::toPixelsY(540));
    o->addWidget(disableCmd, 0, Qt::AlignTop);
    o->addSpacing(kMargin);
    disableTxt = richText(off, QStringLiteral("disableTxt"), WizardTexts::disableRtf());
    // Uses the button's minimum width, which therefore has to be set first. With a button of 80
    // pixels the text gets 544 - 80 - 40 - 4 = 420, the 40 and 4 covering margins, spacing and
    // frame.
    fitRichText(disableTxt, m_textWidth - disableCmd->minimumWidth() - 5 * kMargin - 4);
    o->addWidget(disableTxt, 1);
    v->addWidget(off);
    auto* jog = group(p, 19142, QStringLiteral("jogFrame"));
    auto* j = new QHBoxLayout(jog);
    const auto picture = [&](const QString& name, const char* file, const QString& tip) {
        auto* l = new QLabel(jog);
        l->setObjectName(name);
        l->setPixmap(QPixmap(QString::fromLatin1(file)));
        l->setToolTip(tip);
        return l;
    };
    // The index order is not the order on screen. Even indexes turn clockwise and odd ones
    // counter-clockwise, and 2 and 3 are the fast pair, so indexes 0 to 3 match the multipliers
    // -1, 1, -5 and 5 of WizardMotion::StartJog. The layout below places them as 2, 0, speed, 1,
    // 3.
    const QString captions[4] = {QStringLiteral("-"), QStringLiteral("+"), QStringLiteral("-5x"),
                                 QStringLiteral("+5x")};
    for (int i = 0; i < 4; ++i) {
        jogCmd[i] = new QPushButton(captions[i], jog);
        jogCmd[i]->setObjectName(QStringLiteral("jogCmd%1").arg(i));
        uitools::makeDeliberate(jogCmd[i]); // it jogs the motor
        jogCmd[i]->setFixedWidth(common::Twips::toPixelsX(600));
    }
    // Unlike the torque limit's editor, this one is given no parameter here, so that is left to
    // the code that uses the page.
    jogVelocityTxt = new controls::ParamEditor(jog);
    jogVelocityTxt->setObjectName(QStringLiteral("jogVelocityTxt"));
    jogVelocityTxt->setEditorWidth(common::Twips::toPixelsX(1200));
    j->addWidget(picture(QStringLiteral("cwPicture"), ":/icons/jog-cw.png", QStringLiteral("Clockwise (-)")));
    j->addWidget(jogCmd[2]);
    j->addWidget(jogCmd[0]);
    j->addStretch(1);
    j->addWidget(jogVelocityTxt);
    j->addStretch(1);
    j->addWidget(jogCmd[1]);
    j->addWidget(jogCmd[3]);
    j->addWidget(picture(QStringLiteral("ccwPicture"), ":/icons/jog-ccw.png",
                         QStringLiteral("Counter-clockwise (+)")));
    v->addWidget(jog);
    v->addStretch(1);
}

// Height of the strip for the heading: the taller of the 32-pixel icon and the text, plus 8
// pixels. A text 24 high gives 40, one 36 high gives 44. Valid only after buildButtons has made
// the label.
int WizardPages::headingHeight() const {
    return qMax(32, headingLbl->sizeHint().height()) + 8;
}

// These widgets are children of the window and not of the stack, so they stay in view on every
// page. They are put in no layout; placing them is up to the window.
void WizardPages::buildButtons(QWidget* window) {
    headingIcon = new QLabel(window);
    headingIcon->setObjectName(QStringLiteral("headingIcon"));
    headingIcon->setFixedSize(32, 32);
    headingLbl = new QLabel(window);
    headingLbl->setObjectName(QStringLiteral("headingLbl"));
    QFont big = headingLbl->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.35);
    headingLbl->setFont(big);
    cmdBack = new QPushButton(QStringLiteral("< &Back"), window);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdNext = new QPushButton(QStringLiteral("&Next"), window);
    cmdNext->setObjectName(QStringLiteral("cmdNext"));
    CmdCancel = new QPushButton(QStringLiteral("Cancel"), window);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    const QSize size(common::Twips::toPixelsX(1215), common::Twips::toPixelsY(375));
    for (QPushButton* b : {cmdBack, cmdNext, CmdCancel}) {
        // In a dialog, push buttons are auto-default, and Enter pressed in an edit field could
        // then trigger Back, Next or Cancel.
        b->setAutoDefault(false);
        // The designed size is a minimum: at 15 twips a pixel it is 81 by 25, and a button whose
        // caption needs more in the present font and style gets more.
        b->resize(size.expandedTo(b->sizeHint()));
    }
    errorLbl = new QLabel(window);
    errorLbl->setObjectName(QStringLiteral("errorLbl"));
    errorLbl->setWordWrap(true);
    QPalette pal = errorLbl->palette();
    pal.setColor(QPalette::WindowText, QColor(180, 0, 0));
    errorLbl->setPalette(pal);
    errorLbl->hide();
}

} // namespace halvane
