#include "panels/scope/osc/ScopeOscilloscope.h"

#include "common/StringTable.h"
#include "controls/ButtonFace.h"
#include "controls/Indicators.h"
#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "controls/nTextBox.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/ScopeObj.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace panels::osc {

namespace {

const int kModeTags[4] = {0, 4, 3, 1}; // Stop, Normal, Single, Auto
const QColor kArmedGreen(0, 255, 0);   // Single or Normal while armed, waiting for the trigger

/// Refills a combo box only when its list changed, so an open list is not reset under the user.
/// True when the box asks for another width (the sections are measured again then).
bool fillCombo(QComboBox* box, const ListModel& list, ListModel& shown) {
    if (list == shown && box->count() == static_cast<int>(list.entries.size())) return false;
    // The same entries with another one chosen (the tuner picks a variable and a trigger source for
    // each capture): only the choice moves, the box is not filled again.
    if (list.entries == shown.entries && box->count() == static_cast<int>(list.entries.size())) {
        shown.selected = list.selected;
        box->setCurrentIndex(list.selected);
        return false;
    }
    shown = list;
    box->clear();
    int widest = 0;
    for (const ListEntry& e : list.entries) {
        box->addItem(e.text, e.data);
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(e.text));
    }
    box->setCurrentIndex(list.selected);
    // The box asks for the room of its longest entry, in any font: the captions beside it wrap first.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    const int width =
        box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, box->fontMetrics().height()), box).width();
    if (box->minimumWidth() == width) return false;
    box->setMinimumWidth(width);
    return true;
}

void setCheckedIfOther(QAbstractButton* button, bool checked) {
    if (button->isChecked() != checked) button->setChecked(checked);
}

/// Shows a number only when it changed, so typing in the box is not overwritten by a repaint.
void showNumber(controls::nTextBox* box, double value, double& shown) {
    if (value == shown) return;
    shown = value;
    box->setDisplayedValue(value);
}

/// A two-line rich-text caption in its box (heading bold, detail smaller), sized to its text.
controls::RichTextBox* captionBox(QWidget* parent, const char* boxName, const char* name, const QString& heading,
                                  const QString& detail) {
    auto* box = new QFrame(parent); // a borderless box: the panel's enabling walks into it
    box->setFrameShape(QFrame::NoFrame);
    box->setObjectName(QLatin1String(boxName));
    auto* text = new controls::RichTextBox(box);
    text->setObjectName(QLatin1String(name));
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setFocusPolicy(Qt::NoFocus);
    text->document()->setDocumentMargin(0);
    setCaption(text, heading, detail);
    return text;
}

} // namespace

QString levelCaptionShown(const QString& caption, const QFontMetrics& metrics, int width) {
    const qsizetype unit = caption.indexOf(QStringLiteral(" ("));
    if (unit < 0 || metrics.horizontalAdvance(caption) <= width) return caption;
    return caption.left(unit) + QLatin1Char('\n') + caption.mid(unit + 1);
}

bool setCaption(controls::RichTextBox* text, const QString& heading, const QString& detail) {
    const QString rtf = captionRtf(heading, detail);
    if (text->TextRTF() == rtf) return false;
    text->setTextRTF(rtf);
    // The box takes exactly the room of its two lines.
    text->document()->setTextWidth(-1);
    const QSize size(static_cast<int>(std::ceil(text->document()->idealWidth())) + 2,
                     static_cast<int>(std::ceil(text->document()->size().height())) + 1);
    if (text->minimumSize() == size && text->maximumSize() == size) return false; // the same room
    text->setFixedSize(size);
    text->parentWidget()->setFixedSize(size);
    return true;
}

ScopeOscilloscope::ScopeOscilloscope(QWidget* parent) : QWidget(parent) {
    build();
    m_logic = new Oscilloscope(*m_graph, *m_strip, &common::LoadResString, this);
    connect(m_logic, &Oscilloscope::changed, this, &ScopeOscilloscope::sync);
    m_logic->initializeGraph(QPixmap(QStringLiteral(":/icons/300.png")), QPixmap(QStringLiteral(":/icons/301.png")));
    m_logic->showState(SCOPE_NONE, false, false);
    sync();
}

ScopeOscilloscope::~ScopeOscilloscope() {
    m_logic->release();
}

void ScopeOscilloscope::build() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto* sections = new QVBoxLayout;
    sections->setSpacing(2);
    outer->addLayout(sections, 1);

    // ---- scope section
    m_scopeFrame = new QGroupBox(this);
    m_scopeFrame->setObjectName(QStringLiteral("InScopeFrame"));
    m_scopeFrame->setFixedHeight(px(kScopeSectionTwips));
    auto* scopeLay = new QHBoxLayout(m_scopeFrame);
    scopeLay->setContentsMargins(4, 2, 4, 4);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    // The graph with its captions: the amplitude with its unit running up beside the value
    // axis, the time under the time axis.
    auto* graphRow = new QHBoxLayout;
    graphRow->setSpacing(0);
    m_amplLbl = new controls::THBRotatedLabel(m_scopeFrame);
    m_amplLbl->setObjectName(QStringLiteral("THBRotatedLabel1"));
    m_amplLbl->setFixedWidth(m_amplLbl->fontMetrics().height() + 2);
    m_amplLbl->setBackColor(palette().color(QPalette::Window));
    graphRow->addWidget(m_amplLbl);
    m_graph = new controls::NTGraph(m_scopeFrame);
    m_graph->setObjectName(QStringLiteral("VariableGraph"));
    graphRow->addWidget(m_graph, 1);
    left->addLayout(graphRow, 1);
    m_timeLbl = captionBox(m_scopeFrame, "timeLblBox", "timeLbl", common::LoadResString(6114), QStringLiteral("(ms)"));
    left->addWidget(m_timeLbl->parentWidget(), 0, Qt::AlignHCenter);
    left->addSpacing(2);

    // Cursors under the graph.
    auto* cursorsBox = new QGroupBox(QStringLiteral("Cursors"), m_scopeFrame);
    cursorsBox->setObjectName(QStringLiteral("CursorsFrame"));
    auto* cl = new QGridLayout(cursorsBox);
    cl->setContentsMargins(4, 2, 4, 2);
    cl->setVerticalSpacing(1);
    m_x1 = new controls::nTextBox(cursorsBox);
    m_x2 = new controls::nTextBox(cursorsBox);
    m_x1->setObjectName(QStringLiteral("X1txt"));
    m_x2->setObjectName(QStringLiteral("X2txt"));
    m_x1->setStyleSheet(QStringLiteral("color: rgb(255,0,255);"));
    m_x2->setStyleSheet(QStringLiteral("color: rgb(0,192,255);"));
    m_x1Lbl = new QLabel(cursorsBox);
    m_x2Lbl = new QLabel(cursorsBox);
    m_x1Lbl->setObjectName(QStringLiteral("X1ValLbl"));
    m_x2Lbl->setObjectName(QStringLiteral("X2ValLbl"));
    m_x1Lbl->setStyleSheet(QStringLiteral("color: rgb(255,0,255);"));
    m_x2Lbl->setStyleSheet(QStringLiteral("color: rgb(0,160,230);"));
    m_diffLbl = new QLabel(cursorsBox);
    m_diffLbl->setObjectName(QStringLiteral("CursorsXLbl"));
    m_yDiffLbl = new QLabel(cursorsBox);
    m_yDiffLbl->setObjectName(QStringLiteral("CursorsYLbl"));
    m_showCursors = new QPushButton(QStringLiteral("Show"), cursorsBox);
    m_showCursors->setObjectName(QStringLiteral("ShowCursorsCmd"));
    // Each readout keeps the room of the widest text it shows: a value of a range of 1,000,000 counts
    // or counts/sec (negative, marked at the range's end), the difference of two such values, or
    // "[n/a]"; the time fields take the room of a time such as "3333.335", "Show" the room of its caption.
    const QFontMetrics fm = cursorsBox->fontMetrics();
    int readoutWidth = 0;
    for (const char* widest : {"-1,000,000?", "-2,000,000", "[n/a]"})
        readoutWidth = std::max(readoutWidth, fm.horizontalAdvance(QLatin1String(widest)) + 1);
    for (QLabel* readout : {m_x1Lbl, m_x2Lbl, m_yDiffLbl}) readout->setMinimumWidth(readoutWidth);
    const int fieldWidth = fm.horizontalAdvance(QStringLiteral("3333.335")) + 8;
    m_x1->setFixedWidth(fieldWidth);
    m_x2->setFixedWidth(fieldWidth);
    m_showCursors->setFixedWidth(fm.horizontalAdvance(m_showCursors->text()) + 20);
    cl->setHorizontalSpacing(3);
    // Two rows: each cursor's time and value; to the right their differences and "Show". The
    // cursors are named A (X1) and B (X2), as the trace legend and the pointer over each name them.
    cl->addWidget(new QLabel(QStringLiteral("A (ms):"), cursorsBox), 0, 0);
    cl->addWidget(m_x1, 0, 1);
    cl->addWidget(m_x1Lbl, 0, 2);
    cl->addWidget(new QLabel(QStringLiteral("B (ms):"), cursorsBox), 1, 0);
    cl->addWidget(m_x2, 1, 1);
    cl->addWidget(m_x2Lbl, 1, 2);
    cl->addWidget(new QLabel(QStringLiteral("B − A:"), cursorsBox), 0, 3);
    cl->addWidget(m_diffLbl, 0, 4);
    cl->addWidget(m_yDiffLbl, 1, 3);
    cl->addWidget(m_showCursors, 1, 4);
    cl->setColumnStretch(2, 1);
    cl->setColumnStretch(4, 1);
    left->addWidget(cursorsBox);
    scopeLay->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    auto* modeBox = new QGroupBox(QStringLiteral("Trigger Mode"), m_scopeFrame);
    auto* ml = new QGridLayout(modeBox);
    ml->setContentsMargins(4, 2, 4, 2);
    const char* captions[4] = {"Stop", "Normal", "Single", "Auto"};
    const int places[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    auto* modeGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        m_modes[i] = new QRadioButton(QString::fromLatin1(captions[i]), modeBox);
        m_modes[i]->setProperty("Tag", QString::number(kModeTags[i]));
        modeGroup->addButton(m_modes[i], i);
        ml->addWidget(m_modes[i], places[i][0], places[i][1]);
        connect(m_modes[i], &QRadioButton::clicked, this, [this, i] {
            if (!m_syncing) m_logic->chooseMode(kModeTags[i]);
        });
    }
    m_force = new QPushButton(QStringLiteral("Force"), modeBox);
    m_force->setObjectName(QStringLiteral("TriggerForcedCmd"));
    ml->addWidget(m_force, 0, 2, 2, 1);
    connect(m_force, &QPushButton::clicked, this, [this] { m_logic->force(); });
    right->addWidget(modeBox);

    auto* trig = new QGridLayout;
    trig->setVerticalSpacing(1);
    m_source = new QComboBox(m_scopeFrame);
    m_source->setObjectName(QStringLiteral("TriggerSrcCombo"));
    auto* sourceLbl = new QLabel(QStringLiteral("Trigger Source:"), m_scopeFrame);
    trig->addWidget(sourceLbl, 0, 0);
    trig->addWidget(m_source, 0, 1);
    m_levelLbl = new QLabel(QStringLiteral("Trigger Level:"), m_scopeFrame);
    m_levelLbl->setObjectName(QStringLiteral("TriggerLvlLbl"));
    m_level = new controls::nTextBox(m_scopeFrame);
    m_level->setObjectName(QStringLiteral("TriggerLvlTxt"));
    trig->addWidget(m_levelLbl, 1, 0);
    trig->addWidget(m_level, 1, 1);
    m_sweep = new controls::ParamEditor(m_scopeFrame);
    m_sweep->setObjectName(QStringLiteral("SweepMStxt"));
    m_sweep->setUserDescription(QStringLiteral(" ")); // captioned by the rich text beside it
    m_sweepLbl = captionBox(m_scopeFrame, "sweepLblBox", "sweepLbl", QStringLiteral("Timebase"), QStringLiteral("(ms/div)"));
    trig->addWidget(m_sweepLbl->parentWidget(), 2, 0);
    trig->addWidget(m_sweep, 2, 1);
    m_variable = new QComboBox(m_scopeFrame);
    m_variable->setObjectName(QStringLiteral("monPointCombo"));
    auto* variableLbl = new QLabel(QStringLiteral("Scope Variable:"), m_scopeFrame);
    trig->addWidget(variableLbl, 3, 0);
    // The captions' column is as wide as its one-line captions; the trigger level's, with its unit the
    // longest, takes a second line for the unit where it is wider (levelCaptionShown).
    m_captionsWidth = std::max(sourceLbl->sizeHint().width(), variableLbl->sizeHint().width());
    trig->addWidget(m_variable, 3, 1);
    m_range = new controls::ParamEditor(m_scopeFrame);
    m_range->setObjectName(QStringLiteral("monAmplitudeTxt"));
    m_range->setUserDescription(QStringLiteral(" ")); // captioned by the rich text beside it
    m_monUnits = captionBox(m_scopeFrame, "monUnitsBox", "monUnits", QStringLiteral("Range "), QStringLiteral("()"));
    trig->addWidget(m_monUnits->parentWidget(), 4, 0);
    trig->addWidget(m_range, 4, 1);
    right->addLayout(trig);
    connect(m_source, &QComboBox::activated, this, [this](int i) { if (!m_syncing) m_logic->chooseSource(i); });
    connect(m_variable, &QComboBox::activated, this, [this](int i) { if (!m_syncing) m_logic->chooseVariable(i); });
    connect(m_level, &controls::nTextBox::Change, this, [this] {
        if (!m_logic->typeLevel(m_level->EnteredValue())) m_level->setDisplayedValue(m_shownLevel);
    });

    auto* refBox = new QGroupBox(QStringLiteral("References"), m_scopeFrame);
    auto* rl = new QGridLayout(refBox);
    rl->setContentsMargins(4, 2, 4, 2);
    const QColor refColours[2] = {QColor(255, 128, 128), QColor(0, 192, 192)};
    for (int r = 0; r < 2; ++r) {
        m_refStore[r] = new QPushButton(QStringLiteral("STO %1").arg(r), refBox);
        m_refOnOff[r] = new QPushButton(QStringLiteral("On"), refBox);
        m_refStore[r]->setObjectName(QStringLiteral("Ref%1StoCmd").arg(r));
        m_refOnOff[r]->setObjectName(QStringLiteral("Ref%1OnOffCmd").arg(r));
        controls::setButtonFace(m_refStore[r], refColours[r]);
        controls::setButtonFace(m_refOnOff[r], refColours[r]);
        rl->addWidget(m_refStore[r], 0, 2 * r);
        rl->addWidget(m_refOnOff[r], 0, 2 * r + 1);
        connect(m_refStore[r], &QPushButton::clicked, this, [this, r] { m_logic->refStore(r); });
        connect(m_refOnOff[r], &QPushButton::clicked, this, [this, r] { if (!m_syncing) m_logic->refOnOff(r); });
    }
    m_clearRefs = new QPushButton(QStringLiteral("Clr"), refBox);
    rl->addWidget(m_clearRefs, 0, 4);
    // The buttons ask for the room of their captions only (a push button asks for 80 pixels at
    // least), so the graph and its cursors get the room of the section's other half.
    for (QPushButton* b : {m_refStore[0], m_refOnOff[0], m_refStore[1], m_refOnOff[1], m_clearRefs}) {
        const QFontMetrics fm = b->fontMetrics();
        b->setMinimumWidth(std::max({fm.horizontalAdvance(b->text()), fm.horizontalAdvance(QStringLiteral("Off"))}) + 12);
    }
    connect(m_clearRefs, &QPushButton::clicked, this, [this] { if (!m_syncing) m_logic->clearRefs(); });
    m_refInfo = new QLabel(refBox);
    m_refInfo->setObjectName(QStringLiteral("RefValsAndRanges"));
    m_refInfo->setFrameShape(QFrame::Box);
    // One line per stored reference, wrapped where the panel is too narrow for it (a velocity
    // at a range of 1,000,000 counts/sec under "Falling Level"): both summaries stay readable whole.
    // At least the room of the two summaries' lines; the box takes the section's spare height
    // (a small screen leaves none) and grows where the summaries wrap (sync).
    m_refInfo->setWordWrap(true);
    m_refInfo->setMinimumHeight(2 * m_refInfo->fontMetrics().lineSpacing() + 2 * m_refInfo->frameWidth() + 4);
    m_refInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rl->addWidget(m_refInfo, 1, 0, 1, 5);
    rl->setRowStretch(1, 1);
    right->addWidget(refBox, 1);
    scopeLay->addLayout(right);
    sections->addWidget(m_scopeFrame);

    // ---- advanced section
    m_advFrame = new QGroupBox(common::LoadResString(7240), this);
    m_advFrame->setObjectName(QStringLiteral("AdvScopeFrame"));
    m_advFrame->setFixedHeight(px(kAdvancedSectionTwips));
    auto* al = new QHBoxLayout(m_advFrame);
    al->setContentsMargins(4, 2, 4, 2);
    al->setSpacing(2);
    // The row labels stand level with their rows, placed once the strip chart is laid out;
    // the column keeps their room.
    const char* rowNames[5][2] = {{"move", "moveLblChart"},
                                  {"drive", "driveLblChart"},
                                  {"inputB", "inBLblChart"},
                                  {"inputA", "inALblChart"},
                                  {"enable", "enableLblChart"}};
    int labelWidth = 0;
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(QString::fromLatin1(rowNames[i][0]), m_advFrame);
        l->setObjectName(QLatin1String(rowNames[i][1]));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rowLabels[static_cast<std::size_t>(i)] = l;
        labelWidth = std::max(labelWidth, l->fontMetrics().horizontalAdvance(QStringLiteral("inputA")) + 6);
    }
    al->addSpacing(labelWidth);
    m_strip = new controls::NTGraph(m_advFrame);
    m_strip->setObjectName(QStringLiteral("IOGraph"));
    m_strip->setValueLabelsShown(false);
    al->addWidget(m_strip, 1);
    connect(m_strip, &controls::NTGraph::LaidOut, this, &ScopeOscilloscope::placeRowLabels);
    auto* advRight = new QVBoxLayout;
    auto* pl = new QHBoxLayout;
    pl->setSpacing(4);
    pl->addWidget(new QLabel(QStringLiteral("Trigger Position (%):"), m_advFrame));
    auto* posGroup = new QButtonGroup(this);
    const char* posCaptions[3] = {"10", "50", "90"};
    for (int i = 0; i < 3; ++i) {
        m_trigPos[i] = new QRadioButton(QString::fromLatin1(posCaptions[i]), m_advFrame);
        posGroup->addButton(m_trigPos[i], i);
        pl->addWidget(m_trigPos[i]);
        connect(m_trigPos[i], &QRadioButton::clicked, this, [this, i] {
            if (!m_syncing) m_logic->chooseTriggerPosition(i);
        });
    }
    advRight->addLayout(pl);
    auto* fl = new QHBoxLayout;
    fl->addWidget(new QLabel(QStringLiteral("Scope Filter:"), m_advFrame));
    m_filter = new QComboBox(m_advFrame);
    m_filter->setObjectName(QStringLiteral("ScopeFilterCombo"));
    fl->addWidget(m_filter);
    advRight->addLayout(fl);
    m_legend = new QPushButton(common::LoadResString(7237), m_advFrame);
    m_legend->setObjectName(QStringLiteral("LegendCmd"));
    advRight->addWidget(m_legend);
    connect(m_legend, &QPushButton::clicked, this, &ScopeOscilloscope::ShowLegend);
    al->addLayout(advRight);
    connect(m_filter, &QComboBox::activated, this, [this](int i) { if (!m_syncing) m_logic->chooseFilter(i); });
    connect(m_range, &controls::ParamEditor::Change, this, [this] { m_logic->rangeEntered(); });
    sections->addWidget(m_advFrame);
    sections->addStretch(1);

    // ---- section buttons at the right edge: the scope button at the top, the advanced button at
    // the foot of the scope section, or level with the strip chart while that is shown (fitSections)
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    m_showScope = new QPushButton(this);
    m_showAdv = new QPushButton(this);
    m_showScope->setObjectName(QStringLiteral("ShowScopeCmd"));
    m_showAdv->setObjectName(QStringLiteral("ShowAdvScopeCmd"));
    m_showScope->setFixedSize(px(240) + 2, px(270));
    m_showAdv->setFixedSize(px(240) + 2, px(240));
    buttons->addWidget(m_showScope);
    m_advButtonGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    buttons->addSpacerItem(m_advButtonGap);
    buttons->addWidget(m_showAdv);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    connect(m_showScope, &QPushButton::clicked, this, [this] { m_logic->scopeButton(m_optimizerRunning); });
    connect(m_showAdv, &QPushButton::clicked, this, [this] { m_logic->advancedButton(); });

    connect(m_graph, &controls::NTGraph::CursorMoved, this, [this](int c, double x, double) { m_logic->cursorMoved(c, x); });
    connect(m_graph, &controls::NTGraph::Panned, this, [this](double dx, double) { m_logic->panned(dx); });
    connect(m_x1, &controls::nTextBox::Change, this, [this] {
        if (!m_logic->typeCursor(1, m_x1->EnteredValue())) m_x1->setDisplayedValue(m_shownX1);
    });
    connect(m_x2, &controls::nTextBox::Change, this, [this] {
        if (!m_logic->typeCursor(2, m_x2->EnteredValue())) m_x2->setDisplayedValue(m_shownX2);
    });
    connect(m_showCursors, &QPushButton::clicked, this, [this] { m_logic->showCursors(); });
}

void ScopeOscilloscope::placeRowLabels() {
    // Row centres on the strip chart's value axis: enable, input A, input B, drive, move.
    static const double kCentres[5] = {15.25, 11.85, 8.5, 5.0, 1.5};
    for (int i = 0; i < 5; ++i) {
        QLabel* l = m_rowLabels[static_cast<std::size_t>(i)];
        const int h = l->fontMetrics().height();
        const int y = m_strip->y() + m_strip->valueToPixel(kCentres[i]) - h / 2;
        const int w = m_strip->x() - 2 - 4;
        l->setGeometry(4, y, w, h);
    }
}

void ScopeOscilloscope::setRoom(int pixels) {
    if (pixels == m_room) return;
    m_room = pixels;
    fitSections();
}

int ScopeOscilloscope::titleWidth(const QString& title) {
    // The tuner captions each capture with its variable: a handful of titles, each measured once
    // in the frame's font.
    if (m_titleWidthsFont != m_scopeFrame->font()) {
        m_titleWidthsFont = m_scopeFrame->font();
        m_titleWidths.clear();
    }
    if (const auto it = m_titleWidths.constFind(title); it != m_titleWidths.constEnd()) return *it;
    if (m_titleWidths.size() >= kTitleWidthsKept) m_titleWidths.clear();
    const int width = m_scopeFrame->fontMetrics().horizontalAdvance(title);
    m_titleWidths.insert(title, width);
    return width;
}

void ScopeOscilloscope::fitSections() {
    const SectionLayout& section = m_logic->view().section;
    int scopeHeight = px(kScopeSectionTwips);
    int advHeight = px(kAdvancedSectionTwips);
    if (section.scopeShown) {
        // Less room than designed: the scope graph gives up height first, then the strip chart, each
        // down to what its section's controls need; below that the lowest rows stay outside.
        const int design = scopeHeight + 2 + (section.advancedShown ? advHeight + 2 : 0);
        int cut = std::max(0, design - m_room);
        const auto giveUp = [&cut](int& height, const QGroupBox* frame) {
            const int least = std::min(height, frame->minimumSizeHint().height());
            const int given = std::min(cut, height - least);
            height -= given;
            cut -= given;
        };
        giveUp(scopeHeight, m_scopeFrame);
        if (section.advancedShown) giveUp(advHeight, m_advFrame);
    }
    m_scopeFrame->setFixedHeight(scopeHeight);
    m_advFrame->setFixedHeight(advHeight);
    // The advanced button: at the foot of the scope section, or level with the strip chart's top.
    const int buttonsTop = m_showScope->height();
    int advTop = scopeHeight - m_showAdv->height();
    if (section.advancedShown) {
        const int stripTop = m_advFrame->contentsRect().top() + m_advFrame->layout()->contentsMargins().top();
        advTop = scopeHeight + 2 + stripTop;
    }
    // The spacer tells no layout of its change: the buttons' column is laid out again only when the
    // gap is another (sync calls this for every showing of the view, in the library's tick).
    const int gap = std::max(0, advTop - buttonsTop);
    if (m_advButtonGap->sizeHint().height() != gap) {
        m_advButtonGap->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
        if (layout()) layout()->invalidate();
    }
    setFixedHeight((section.scopeShown ? scopeHeight + 2 : px(270)) + (section.advancedShown ? advHeight + 2 : 0));
}

void ScopeOscilloscope::setSectionButtonEnabled(bool on) {
    m_showScope->setEnabled(on);
}

void ScopeOscilloscope::setPanelEnabled(bool on) {
    m_logic->setEnabled(on);
}

void ScopeOscilloscope::attach(const Oscilloscope::Node& node) {
    m_logic->attach(node);
    if (!m_logic->attached()) return;
    auto* live = node.scope->LiveAcq();
    m_sweep->setValueObjRef(live->TimeBaseValue());
    if (node.monitorPort) m_range->setValueObjRef(node.monitorPort->GainValue());
    sync();
}

void ScopeOscilloscope::release() {
    m_sweep->setValueObjRef(nullptr);
    m_range->setValueObjRef(nullptr);
    m_logic->release();
}

void ScopeOscilloscope::showState(ScopeState state, bool optimizerRunning, bool remember) {
    m_logic->showState(state, optimizerRunning, remember);
}

void ScopeOscilloscope::tick(bool optimizerRunning) {
    m_optimizerRunning = optimizerRunning;
    if (m_logic->tick(optimizerRunning)) emit ScopeHeightChanged(m_logic->view().section.hostHeight());
}

void ScopeOscilloscope::sync() {
    if (m_syncing) return;
    m_syncing = true;
    const OscView& v = m_logic->view();
    // The view comes with every tick that drew a capture; only what differs from the view shown
    // last reaches the controls (a caption, a tooltip or a list set again costs its measuring and
    // its events), and the sections are measured again only when a text that sizes them changed.
    // What a click can change on its own (an option's check, a button's enabling) is set each time:
    // a refused choice shows the view's again.
    const OscView* was = m_shown ? &*m_shown : nullptr;
    const auto differs = [was, &v](auto member) { return !was || !(v.*member == was->*member); };
    bool relayout = !was;
    // Sections.
    if (differs(&OscView::section)) {
        relayout = true;
        m_showScope->setText(v.section.scopeButtonMinus ? common::LoadResString(6117) : common::LoadResString(6118));
        m_showScope->setToolTip(v.section.scopeButtonMinus ? common::LoadResString(6121) : common::LoadResString(6119));
        m_showAdv->setText(v.section.advButtonMinus ? common::LoadResString(6117) : common::LoadResString(6118));
        m_showAdv->setToolTip(v.section.advButtonMinus ? common::LoadResString(6122) : common::LoadResString(6120));
    }
    m_scopeFrame->setVisible(v.section.scopeShown);
    m_advFrame->setVisible(v.section.advancedShown);
    m_legend->setVisible(v.section.advancedShown);
    m_showAdv->setVisible(v.section.advButtonShown);
    // Acquisition.
    if (differs(&OscView::caption)) {
        // A title of another width (the tuner's captures are captioned each with its variable).
        const QString title = v.caption.isEmpty() ? common::LoadResString(7205) : v.caption;
        if (titleWidth(title) != titleWidth(m_scopeFrame->title())) relayout = true;
        m_scopeFrame->setTitle(title);
    }
    // A button is set only when it shows otherwise: setting a check it has already tells the
    // accessibility clients of it again.
    for (int i = 0; i < 4; ++i) {
        setCheckedIfOther(m_modes[i], kModeTags[i] == v.shownMode);
        const bool green = (i == 2 && v.singleGreen) || (i == 1 && v.normalGreen);
        // Through the palette: a style sheet would also give the option another font. An
        // option button fills its background with its Button role.
        if (m_modes[i]->autoFillBackground() != green) {
            QPalette pal = m_modes[i]->palette();
            const QColor back = green ? kArmedGreen : palette().color(QPalette::Button);
            pal.setColor(QPalette::Button, back);
            pal.setColor(QPalette::Window, green ? kArmedGreen : palette().color(QPalette::Window));
            m_modes[i]->setPalette(pal);
            m_modes[i]->setAutoFillBackground(green);
        }
    }
    if (v.shownMode < 0) {
        for (auto* b : m_modes) {
            if (!b->isChecked()) continue;
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
    }
    m_force->setEnabled(v.forceEnabled);
    // The lists: measured again only when a box asks for another width (not when only the choice
    // moved, as the tuner's captures do).
    if (differs(&OscView::sources) && fillCombo(m_source, v.sources, m_shownSources)) relayout = true;
    if (differs(&OscView::levelCaption)) {
        const QString levelCaption = levelCaptionShown(v.levelCaption, m_levelLbl->fontMetrics(), m_captionsWidth);
        if (m_levelLbl->text() != levelCaption) {
            relayout = true;
            m_levelLbl->setText(levelCaption);
        }
    }
    m_levelLbl->setEnabled(v.levelEnabled);
    m_level->setEnabled(v.levelEnabled);
    if (differs(&OscView::levelEnabled)) m_level->setFocusPolicy(v.levelEnabled ? Qt::StrongFocus : Qt::NoFocus);
    if (m_level->DisplayFormat() != v.levelFormat) m_level->setDisplayFormat(v.levelFormat);
    if (differs(&OscView::levelLimit)) m_level->setLimits(-v.levelLimit, v.levelLimit);
    showNumber(m_level, v.levelValue, m_shownLevel);
    m_trigPos[0]->setText(v.trigPos.caption0);
    setCheckedIfOther(m_trigPos[v.trigPos.selected], true);
    // Monitor frame.
    if (differs(&OscView::variables) && fillCombo(m_variable, v.variables, m_shownVariables)) relayout = true;
    if (differs(&OscView::filters) && fillCombo(m_filter, v.filters, m_shownFilters)) relayout = true;
    if (differs(&OscView::rangeUnit) &&
        setCaption(m_monUnits, QStringLiteral("Range "), QStringLiteral("(%1)").arg(v.rangeUnit)))
        relayout = true;
    // The value axis in the chosen unit, captioned beside it.
    if (differs(&OscView::valueScale)) m_graph->setValueAxisScale(v.valueScale);
    if (differs(&OscView::valueUnit) || differs(&OscView::rangeUnit)) {
        const QString amplitude =
            QStringLiteral("Amplitude (%1)").arg(v.valueUnit.isEmpty() ? v.rangeUnit : v.valueUnit);
        if (m_amplLbl->Caption() != amplitude) m_amplLbl->setCaption(amplitude);
    }
    // References.
    m_refOnOff[0]->setText(v.ref0Caption);
    m_refOnOff[1]->setText(v.ref1Caption);
    m_refOnOff[0]->setEnabled(v.ref0Enabled);
    m_refOnOff[1]->setEnabled(v.ref1Enabled);
    if (differs(&OscView::refLines) || differs(&OscView::refToolTip) || differs(&OscView::refToolTipEmpty)) {
        // The room the summaries need is measured below, when their text changed and the box has
        // its width.
        if (m_refInfo->width() <= 0) relayout = true;
        m_refInfo->setText(v.refLines.isEmpty() ? v.refToolTip : v.refLines.join(QLatin1Char('\n')));
        m_refInfo->setToolTip(v.refToolTip);
        // A style sheet set again re-styles the widget even when it is the same text.
        const QString refInfoStyle = v.refToolTipEmpty ? QStringLiteral("color: palette(mid);") : QString();
        if (m_refInfo->styleSheet() != refInfoStyle) m_refInfo->setStyleSheet(refInfoStyle);
    }
    // Room for the summaries as they wrap at the box's width (measured again only when the text or
    // the width changed).
    if (m_refInfo->width() > 0 &&
        (m_refInfo->text() != m_refInfoFitText || m_refInfo->width() != m_refInfoFitWidth)) {
        relayout = true;
        m_refInfoFitText = m_refInfo->text();
        m_refInfoFitWidth = m_refInfo->width();
        const int need = m_refInfo->heightForWidth(m_refInfo->width());
        if (need > m_refInfo->minimumHeight()) m_refInfo->setMinimumHeight(need);
    }
    // Cursors: the readouts take a text only when it is another.
    showNumber(m_x1, v.x1, m_shownX1);
    showNumber(m_x2, v.x2, m_shownX2);
    if (differs(&OscView::x1Label)) m_x1Lbl->setText(v.x1Label);
    if (differs(&OscView::x2Label)) m_x2Lbl->setText(v.x2Label);
    if (differs(&OscView::cursorsDiff)) m_diffLbl->setText(v.cursorsDiff);
    m_shown = v;
    // The sections' heights, now that the captions and summaries of this state are in: measured
    // only when a text that sizes them or the sections themselves changed.
    if (relayout) fitSections();
    m_syncing = false;
}

} // namespace panels::osc
