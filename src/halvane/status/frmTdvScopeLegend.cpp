/*
 * Paints small samples of the scope's lines and colours and sets each beside a caption that says
 * what it means. The constructor creates all frames, headings and items once. The first show then
 * runs load(), which reads the two flags, shows or hides items, rewords some texts and stacks the
 * frames. Closing saves the position and clears m_loaded, so the next show loads again with the
 * flags as they are then. The trace colours come from the scope panel's own headers, so a change
 * there reaches the legend too.
 */
#include "halvane/status/frmTdvScopeLegend.h"

#include "common/Twips.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/SkipFailure.h"
#include "panels/scope/osc/ScopeColours.h"
#include "panels/scope/osc/StripChart.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <exception>
#include <functional>

namespace halvane {

// With the drive frame at 1890 and 2700 high, an I/O height of 1380 and a button of 375, ioTop is
// 4650, closeTop 6120 and formHeight 7080. Each value builds on the one before, so a taller drive
// frame pushes everything below it down by the same amount.
ScopeLegendStack stackScopeLegend(double driveTop, double driveHeight, double ioHeight, double closeHeight) {
    ScopeLegendStack s;
    s.ioTop = driveTop + driveHeight + 60;
    s.closeTop = s.ioTop + ioHeight + 90;
    s.formHeight = s.closeTop + closeHeight + 585;
    return s;
}

namespace {

// Design positions (twips).
constexpr double kMargin = 120;
constexpr double kColumn = 3900;
// Three columns and a margin on either side: 120 + 11700 + 120 = 11940 twips.
constexpr double kFrameWidth = kMargin + 3 * kColumn + kMargin;
constexpr double kHeadingTop = 300;
constexpr double kFirstRow = 600;
constexpr double kRowPitch = 330;
constexpr double kImageWidth = 600;
constexpr double kImageHeight = 240;
constexpr double kCaptionLeft = 720;
constexpr double kCaptionHeight = 285;
constexpr double kMoveTop = 120;
// Three rows of items: 600 + 990 + 120 = 1710, which puts kDriveTop at 120 + 1710 + 60 = 1890.
constexpr double kMoveHeight = kFirstRow + 3 * kRowPitch + 120;
constexpr double kDriveTop = kMoveTop + kMoveHeight + 60;
// Tall enough for row 6, the negative limit, whose caption ends at 600 + 6 * 330 - 15 + 285 =
// 2850. The other height, 2700, would cut that row off, so it suits only the layout that hides the
// limits.
constexpr double kDriveHeightVyq = 3075;
constexpr double kDriveHeightOther = kFirstRow + 6 * kRowPitch + 120; // rows 0 to 5 (the limits hidden)
constexpr double kIoHeight = kFirstRow + 2 * kRowPitch + 120;
constexpr double kCloseWidth = 1215;
constexpr double kCloseHeight = 375;
constexpr double kNonClientHeight = 405;

// Positions are summed in twips and turned into pixels last, so rounding does not add up from row
// to row.
int px(double twips) {
    return common::Twips::toPixelsX(twips);
}
int py(double twips) {
    return common::Twips::toPixelsY(twips);
}

// A new QPixmap holds undefined pixels, so the white fill has to come before any drawing.
QPixmap canvas() {
    QPixmap p(px(kImageWidth), py(kImageHeight));
    p.fill(Qt::white);
    return p;
}

// The grey frame goes on last, over whatever the callback painted up to the edge, and sets its own
// pen because the callback leaves its pen behind. The callback must not leave a brush set, or
// drawRect would fill the whole sample. The rectangle is one pixel smaller each way because its
// outline would otherwise fall outside the pixmap.
QPixmap drawn(const std::function<void(QPainter&, int w, int h)>& draw) {
    QPixmap p = canvas();
    QPainter g(&p);
    draw(g, p.width(), p.height());
    g.setPen(QColor(160, 160, 160));
    g.drawRect(0, 0, p.width() - 1, p.height() - 1);
    return p;
}

QPixmap cursorImage(const QColor& colour, Qt::PenStyle style) {
    return drawn([&](QPainter& g, int w, int h) {
        g.setPen(QPen(colour, 2, style));
        g.drawLine(w / 2, 1, w / 2, h - 2);
    });
}

// A move-row sample: the level line (with its marker or band) as the strip chart draws it.
QPixmap moveImage(int state) {
    const panels::osc::MoveLook look = panels::osc::moveStateToVolts(state);
    return drawn([&](QPainter& g, int w, int h) {
        // Maps levels 0 to 2.6 onto the height with two pixels kept free at both ends, upside down
        // because y grows downwards. With h = 16, level 0 gives 14, level 2.6 gives 2, and 1.25
        // gives 16 - 2 - 5 = 9.
        const auto yOf = [&](double level) { return h - 2 - static_cast<int>(level / 2.6 * (h - 4)); };
        // The band is filled first so that the level line stays visible on it, and that line turns
        // black because look.colour would vanish against the band.
        if (look.band) g.fillRect(0, 2, w, h - 4, look.colour);
        g.setPen(QPen(look.band ? Qt::black : look.colour, 2));
        g.drawLine(0, yOf(look.level), w, yOf(look.level));
        if (look.marker) {
            g.setPen(QPen(panels::osc::kMoveMarkerColour, 3));
            g.drawLine(w / 2, yOf(1.25), w / 2, yOf(look.level));
        }
    });
}

// A drive-row sample: the segment colour of a drive state, or the plain line of state 0.
QPixmap driveImage(int state) {
    const panels::osc::DriveLook look = panels::osc::exceptionToVolts(state, 0);
    return drawn([&](QPainter& g, int w, int h) {
        // State 0 has no coloured segment: it is a black line near the bottom, and the early
        // return leaves only this callback, so drawn() still adds the frame.
        if (state == 0) {
            g.setPen(QPen(Qt::black, 2));
            g.drawLine(0, h - 4, w, h - 4);
            return;
        }
        g.fillRect(0, 3, w, h - 6, look.colour);
    });
}

QPixmap inputImage(bool asserted) {
    return drawn([&](QPainter& g, int w, int h) {
        if (asserted) g.fillRect(0, 3, w, h - 6, panels::osc::kInputAssertedColour);
        g.setPen(QPen(panels::osc::kInputReleasedColour, 2));
        // An asserted input has its line at the top edge of the filled block, a released one near
        // the bottom: y is 3 or, with h = 16, 12.
        const int y = asserted ? 3 : h - 4;
        g.drawLine(0, y, w, y);
    });
}

QPixmap stepsImage() {
    return drawn([&](QPainter& g, int w, int h) {
        g.fillRect(0, 3, w, h - 6, panels::osc::kStepsDetectedColour);
    });
}

QPixmap triggerImage() {
    return drawn([&](QPainter& g, int w, int h) {
        g.setPen(QPen(Qt::black, 2));
        // A vertical line with two short strokes that meet at h / 2 + 2, which makes an arrowhead
        // pointing down.
        g.drawLine(w / 2, 2, w / 2, h - 3);
        g.drawLine(w / 2 - 4, h / 2 - 3, w / 2, h / 2 + 2);
        g.drawLine(w / 2 + 4, h / 2 - 3, w / 2, h / 2 + 2);
    });
}

} // namespace

frmTdvScopeLegend::frmTdvScopeLegend(QWidget* parent) : uitools::ToolWindow(parent) {
    build();
}

frmTdvScopeLegend::~frmTdvScopeLegend() = default;

// The object name "heading" keeps these labels out of caption(), which searches by the name
// "caption". The width stops 60 twips short of the next column.
QLabel* frmTdvScopeLegend::addHeading(QGroupBox* frame, int column, const QString& text) {
    auto* l = new QLabel(text, frame);
    l->setObjectName(QStringLiteral("heading"));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setGeometry(px(kMargin + column * kColumn), py(kHeadingTop), px(kColumn - 60), py(255));
    return l;
}

// The image must already carry its pixmap, since its size is read from there. Column 1, row 2 puts
// the image at 4020, 1260 and the caption at 4740, 1245; the caption is 45 twips taller, so
// starting 15 higher roughly centres it on the image.
void frmTdvScopeLegend::placeItem(QLabel* image, QLabel* caption, int column, int row) {
    const double left = kMargin + column * kColumn;
    const double top = kFirstRow + row * kRowPitch;
    image->setGeometry(px(left), py(top), image->pixmap().width(), image->pixmap().height());
    caption->setGeometry(px(left + kCaptionLeft), py(top - 15), px(kColumn - kCaptionLeft - 60), py(kCaptionHeight));
}

QLabel* frmTdvScopeLegend::addItem(QGroupBox* frame, int column, int row, const QPixmap& image, const QString& text) {
    auto* img = new QLabel(frame);
    img->setObjectName(QStringLiteral("sample"));
    img->setPixmap(image);
    auto* cap = new QLabel(text, frame);
    cap->setObjectName(QStringLiteral("caption"));
    // This property is the only link from a caption to its image; sample(), setItemShown() and
    // load() all find the image through it. Both labels belong to the frame and are deleted with
    // it.
    cap->setProperty("sample", QVariant::fromValue(static_cast<QObject*>(img)));
    placeItem(img, cap, column, row);
    return cap;
}

void frmTdvScopeLegend::build() {
    setObjectName(QStringLiteral("frmTdvScopeLegend"));
    setWindowTitle(QStringLiteral("Legend - Scope Traces"));

    MoveFrame = new QGroupBox(QStringLiteral("Move Status"), this);
    MoveFrame->setObjectName(QStringLiteral("MoveFrame"));
    MoveFrame->setGeometry(px(kMargin), py(kMoveTop), px(kFrameWidth), py(kMoveHeight));
    addHeading(MoveFrame, 0, QStringLiteral("Cursors"));
    addItem(MoveFrame, 0, 0, cursorImage(panels::osc::kTriggerCursorColour, Qt::DashLine), QStringLiteral("Trigger Point"));
    addItem(MoveFrame, 0, 1, cursorImage(panels::osc::kX1CursorColour, Qt::SolidLine), QStringLiteral("'A' Cursor"));
    addItem(MoveFrame, 0, 2, cursorImage(panels::osc::kX2CursorColour, Qt::SolidLine), QStringLiteral("'B' Cursor"));
    addHeading(MoveFrame, 1, QStringLiteral("Move Command "));
    addItem(MoveFrame, 1, 0, moveImage(0), QStringLiteral("Idle"));
    addItem(MoveFrame, 1, 1, moveImage(3), QStringLiteral("Positive"));
    addItem(MoveFrame, 1, 2, moveImage(1), QStringLiteral("Negative"));
    perfHeading = addHeading(MoveFrame, 2, QStringLiteral("Performance"));
    // Code 6 is state 2 (done) plus 4 for not in range; the next item shows the same state without
    // the 4.
    addItem(MoveFrame, 2, 0, moveImage(6), QStringLiteral("Not In Range"));
    addItem(MoveFrame, 2, 1, moveImage(2), QStringLiteral("Qualifying Move Done"));

    // The samples are drawn from the codes the motor sends in its scope records:
    // drive states 0 disabled, 2 over-speed, 3 torque + voltage saturation,
    // 4 torque saturation, 5 enabled, 6 voltage saturation, 7 regen active,
    // 8/9 positive/negative limit, 13 shutdown or move lock, 14 low bus power,
    // 15 hard-stop home; move states 0 idle, 1 negative, 2 done, 3 positive,
    // plus 4 while not in range (above).
    DriveFrame = new QGroupBox(QStringLiteral("Drive Events"), this);
    DriveFrame->setObjectName(QStringLiteral("DriveFrame"));
    DriveFrame->setGeometry(px(kMargin), py(kDriveTop), px(kFrameWidth), py(kDriveHeightOther));
    addHeading(DriveFrame, 0, QStringLiteral("Alerts"));
    addItem(DriveFrame, 0, 0, driveImage(2), QStringLiteral("Over-Speed"));
    addItem(DriveFrame, 0, 1, driveImage(3), QStringLiteral("Torque + Voltage Saturation"));
    addItem(DriveFrame, 0, 2, driveImage(4), QStringLiteral("Torque Saturation"));
    addItem(DriveFrame, 0, 3, driveImage(6), QStringLiteral("Voltage Saturation"));
    addItem(DriveFrame, 0, 4, driveImage(7), QStringLiteral("Pqx Regen Active"));
    addHeading(DriveFrame, 1, QStringLiteral("Operational States"));
    addItem(DriveFrame, 1, 0, driveImage(5), QStringLiteral("Enable/OK"));
    addItem(DriveFrame, 1, 1, driveImage(0), QStringLiteral("Disabled"));
    posLimitCaption = addItem(DriveFrame, 1, 2, driveImage(8), QStringLiteral("Positive Limit"));
    addItem(DriveFrame, 1, 3, driveImage(14), QStringLiteral("Low Bus Power"));
    hardStopCaption = addItem(DriveFrame, 1, 4, driveImage(15), QStringLiteral("Hard stop home"));
    shutdownCaption = addItem(DriveFrame, 1, 5, driveImage(13), QStringLiteral("Shutdown or Move Lock"));
    negLimitCaption = addItem(DriveFrame, 1, 6, driveImage(9), QStringLiteral("Negative Limit"));

    IOFrame = new QGroupBox(QStringLiteral("I/O lines"), this);
    IOFrame->setObjectName(QStringLiteral("IOFrame"));
    IOFrame->setGeometry(px(kMargin), py(kDriveTop + kDriveHeightOther + 60), px(kFrameWidth), py(kIoHeight));
    ioHeading = addHeading(IOFrame, 0, QStringLiteral("Logical state"));
    // Widened across all three columns, because load() may put a much longer text here.
    ioHeading->setGeometry(px(kMargin), py(kHeadingTop), px(3 * kColumn - 60), py(255));
    addItem(IOFrame, 0, 0, inputImage(true), QStringLiteral("Asserted"));
    addItem(IOFrame, 0, 1, inputImage(false), QStringLiteral("De-Asserted"));
    stepsCaption = addItem(IOFrame, 1, 0, stepsImage(), QStringLiteral("Steps detected"));
    triggerCaption =
        addItem(IOFrame, 1, 1, triggerImage(), QStringLiteral("Trigger detected (enbl only in IncPosn and Burst modes)"));
    // The I/O captions of the second column may take the rest of the frame.
    for (QLabel* wide : {stepsCaption, triggerCaption})
        wide->setGeometry(wide->x(), wide->y(), px(2 * kColumn - kCaptionLeft - 60), wide->height());

    ExitCmd = new QPushButton(QStringLiteral(":18852:Close"), this);
    ExitCmd->setObjectName(QStringLiteral("ExitCmd"));
    connect(ExitCmd, &QPushButton::clicked, this, [this] { close(); });
    // The top of 0 is provisional: load() sets the real one and keeps this x, which lines the
    // button's right edge up with the frames.
    ExitCmd->setGeometry(px(kMargin + kFrameWidth - kCloseWidth), 0, px(kCloseWidth), py(kCloseHeight));
    setFixedWidth(px(kMargin + kFrameWidth + kMargin));
}

// Compares the text as it stands now, so an item that load() has reworded is found only by its new
// text.
QLabel* frmTdvScopeLegend::caption(const QString& text) const {
    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("caption")))
        if (l->text() == text) return l;
    return nullptr;
}

QLabel* frmTdvScopeLegend::sample(const QString& captionText) const {
    QLabel* c = caption(captionText);
    return c ? qobject_cast<QLabel*>(c->property("sample").value<QObject*>()) : nullptr;
}

void frmTdvScopeLegend::setItemShown(QLabel* cap, bool on) {
    cap->setVisible(on);
    if (QLabel* img = qobject_cast<QLabel*>(cap->property("sample").value<QObject*>())) img->setVisible(on);
}

// Needs the widgets from build() and the flags already set. Localizing comes before the Vyq texts,
// so those are written last.
void frmTdvScopeLegend::load() {
    m_loaded = true;
    netlib::skipFailure([this] { XmlRegFormShimware::LocalizeForm(this); });
    // Each item is set both ways, not just hidden, because an earlier load with other flags may
    // have hidden it. Hiding leaves the other rows where they are.
    setItemShown(stepsCaption, m_showSteps);
    setItemShown(triggerCaption, !m_isForVyq);
    setItemShown(posLimitCaption, m_isForVyq);
    setItemShown(negLimitCaption, m_isForVyq);
    double driveHeight = kDriveHeightOther;
    if (m_isForVyq) {
        driveHeight = kDriveHeightVyq;
        ioHeading->setText(QStringLiteral("Logical state for input A, input B and enable"));
        // The stored caption doubles the ampersand so that it shows as one.
        stepsCaption->setText(QStringLiteral("Steps detected (input B only in S&&D mode)").replace(
            QStringLiteral("&&"), QStringLiteral("&")));
        perfHeading->setText(QStringLiteral("Performance Status"));
        hardStopCaption->setText(QStringLiteral("Qualifying hard stop home"));
        shutdownCaption->setText(QStringLiteral("Shutdown, Move Lock, or Warning"));
        const QLabel* img = qobject_cast<QLabel*>(hardStopCaption->property("sample").value<QObject*>());
        // Moves the caption down from 15 twips above its image to level with it.
        hardStopCaption->setGeometry(hardStopCaption->x(), img ? img->y() : hardStopCaption->y(),
                                     hardStopCaption->width(), shutdownCaption->height());
    }
    hardStopCaption->setWordWrap(true);
    DriveFrame->setGeometry(px(kMargin), py(kDriveTop), px(kFrameWidth), py(driveHeight));
    // The Vyq height of 3075 gives an outer height of 7455 and, less the 405, a client height of
    // 7050; otherwise it is 7080 and 6675.
    const ScopeLegendStack s = stackScopeLegend(kDriveTop, driveHeight, kIoHeight, kCloseHeight);
    IOFrame->move(px(kMargin), py(s.ioTop));
    ExitCmd->move(ExitCmd->x(), py(s.closeTop));
    // The outer height includes the title bar and the border (405 twips).
    setFixedHeight(py(s.formHeight - kNonClientHeight));
    netlib::skipFailure([this] { XmlRegFormShimware::RestoreFormLoc(this, 0); });
}

// Show events also come when a minimized window is restored; m_loaded keeps those from loading
// again. Loading first means the size and position are set before the base class handles the
// event.
void frmTdvScopeLegend::showEvent(QShowEvent* e) {
    if (!m_loaded) load();
    uitools::ToolWindow::showEvent(e);
}

// A window closed without ever being shown has no position worth keeping, so nothing is saved for
// it.
void frmTdvScopeLegend::closeEvent(QCloseEvent* e) {
    if (m_loaded) {
        netlib::skipFailure([this] { XmlRegFormShimware::SaveFormLoc(this); });
        m_loaded = false;
    }
    uitools::ToolWindow::closeEvent(e);
}

} // namespace halvane
