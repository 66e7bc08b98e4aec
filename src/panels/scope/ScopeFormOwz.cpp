#include "panels/scope/ScopeFormOwz.h"

#include "panels/scope/ProfileIO32.h"
#include "panels/scope/ScopePanelEvents.h"
#include "panels/scope/ScopeFormParts.h"
#include "panels/scope/osc/ScopeOscilloscope.h"

#include "common/ControlTypes.h"
#include "common/ControlUtils.h"
#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/Indicators.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/DebugOutput.h"
#include "platform/RegistryHive.h"
#include "platform/TickParts.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QEvent>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace panels {

#ifndef DALQRMSCOPE_VERSION_MAJOR
#define DALQRMSCOPE_VERSION_MAJOR 1
#define DALQRMSCOPE_VERSION_MINOR 0
#define DALQRMSCOPE_VERSION_PATCH 0
#endif

using namespace scopepanel;

namespace {

const QColor kOrange(255, 128, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);
const QString kNoReading = QStringLiteral("- - - - - - - - - - - -");

QRect twips(int left, int top, int width, int height) {
    return common::Twips::toPixelsRect(left, top, width, height);
}

QFont arial(double points, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

/// A readout whose text changes with the tick (the bus voltage with every one). Its size is its
/// own, so a new text asks its parent for no layout pass, and it paints its whole rectangle itself:
/// first the colour of what lies beneath it (the nearest widget that paints its own background,
/// in that widget's present state), then the text. So a new text repaints the label alone and not
/// the frames and the window beneath it, with the panel enabled or disabled (it is disabled
/// whenever the main window is not the active one), and it looks as a label that paints no
/// background of its own would.
///
/// The text is plain, on one line, without frame, margin or indent: the label draws it itself with
/// the one painter of its paint, as the style draws a label's text (the same rectangle, alignment
/// and colour), instead of a second painter and the label's own paint around it. A label set up
/// otherwise (a frame, a style sheet, ...) is painted by QLabel after the background.
class ReadoutLabel : public QLabel {
public:
    ReadoutLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Numbers are never rich text: a new text is not searched for markup.
        setTextFormat(Qt::PlainText);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(this);
        painter.fillRect(e->rect(), backgroundBeneath());
        if (!drawsTextItself()) {
            painter.end();
            QLabel::paintEvent(e);
            return;
        }
        const QString& t = text();
        const int align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
        style()->drawItemText(&painter, contentsRect(), align | Qt::TextForceLeftToRight, palette(), isEnabled(), t,
                              foregroundRole());
    }

private:
    /// What QLabel would draw is the text alone, in the rectangle, alignment and colours used here.
    bool drawsTextItself() const {
        if (frameShape() != QFrame::NoFrame || margin() != 0 || indent() > 0 || wordWrap() || buddy() ||
            testAttribute(Qt::WA_StyleSheet) || textFormat() != Qt::PlainText ||
            (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
            return false;
        const QString& t = text();
        for (QChar c : t)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) return false;
        return !t.isRightToLeft();
    }

    QBrush backgroundBeneath() const {
        // QWidget::palette() answers in the widget's present colour group (disabled, inactive).
        for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (w->autoFillBackground() || w->isWindow()) return w->palette().brush(w->backgroundRole());
        return palette().brush(backgroundRole());
    }
};

/// The error a missing object gives when a statement reaches through it.
[[noreturn]] void objectNotSet(const char* what) {
    throw netlib::OutsideError(91, QStringLiteral("ScopeFormOwz"),
                               QStringLiteral("Object variable not set (%1)").arg(QLatin1String(what)));
}

template <class T> T* need(T* p, const char* what) {
    if (!p) objectNotSet(what);
    return p;
}
template <class T> T* need(const QPointer<T>& p, const char* what) {
    return need(p.data(), what);
}

/// The node's scope settings as the oscilloscope reads and writes them: the panel's
/// profile under the node's number. A value the registry refuses is traced, and the
/// oscilloscope goes on with the value it has.
///
/// Each value is read from the registry once and kept (the oscilloscope reads its cursors' places
/// with every capture it draws, inside the network's tick); what is written is kept as written.
/// forget() lets the next reads see the registry again (a node is bound).
class NodeProfile final : public osc::OscProfile {
public:
    explicit NodeProfile(const ScopeFormOwz& panel) : m_panel(panel) {}
    QString read(const QString& name, const QString& fallback) const override {
        const QString& stored = kept(m_panel.NodeKey(name));
        return stored == kAbsent ? fallback : stored;
    }
    void write(const QString& name, const QString& value) override {
        const QString key = m_panel.NodeKey(name);
        // The scope stores its mode again at the end of every capture, mostly the value it
        // already has; a write saves the whole settings file, so an unchanged value is left.
        if (kept(key) == value) return;
        m_kept.insert(key, value);
        // Most writes come from a network tick (the mode at the end of a capture):
        // the file write goes to the registry's writer thread, and a read sees the value at once.
        platform::winreg::RegistryHive::WriteBehind behind;
        try {
            ProfileIO32::WriteProfileString(key, value);
        } catch (const std::exception& e) {
            platform::DebugOutput::write(QStringLiteral("ScopeFormOwz profile write %1 err=%2\r\n")
                                             .arg(name, QString::fromUtf8(e.what())));
            m_kept.remove(key); // the registry has what it had: read it again
        }
    }
    void forget() { m_kept.clear(); }

private:
    /// A value the registry does not hold.
    static inline const QString kAbsent = QStringLiteral("\x01");
    const QString& kept(const QString& key) const {
        auto it = m_kept.constFind(key);
        if (it == m_kept.constEnd()) it = m_kept.insert(key, ProfileIO32::ReadProfileString(key, kAbsent));
        return it.value();
    }

    const ScopeFormOwz& m_panel;
    mutable QHash<QString, QString> m_kept;
};

void setColours(QLabel* label, const QColor& back, const QColor& fore) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, fore);
    label->setPalette(p);
}
void setFore(QLabel* label, const QColor& fore) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, fore);
    label->setPalette(p);
}
void setBack(QLabel* label, const QColor& back) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, back);
    label->setPalette(p);
}
QColor foreOf(const QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}
QColor backOf(const QLabel* l) {
    return l->palette().color(QPalette::Window);
}

/// A frame's caption in the disabled text colour (grey) or back in the normal one; the
/// controls inside that are disabled show the disabled colour anyway.
void greyCaption(QWidget* frame, bool grey) {
    const QPalette app = QApplication::palette();
    QPalette pal = frame->palette();
    const QColor c = app.color(grey ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
    if (pal.color(QPalette::Active, QPalette::WindowText) == c) return;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) pal.setColor(g, QPalette::WindowText, c);
    frame->setPalette(pal);
}

bool fieldOn(const netlib::FieldObj* f) {
    return need(f, "field")->FieldVal() == 1;
}

} // namespace

template <class Obj, class Signal, class Slot>
void ScopeFormOwz::sink(QPointer<Obj>& member, Obj* obj, Signal signal, Slot slot) {
    if (auto old = m_sinks.take(&member)) disconnect(old);
    member = obj;
    if (obj) m_sinks.insert(&member, connect(obj, signal, this, slot));
}

// ---- creation ----------------------------------------------------------------

ScopeFormOwz::ScopeFormOwz(QWidget* parent) : QWidget(parent) {
    setObjectName(typeName());
    // The host hears the panel's events through its events interface.
    connect(this, &ScopeFormOwz::ShowLegend, this, [this] {
        if (m_events.legends) m_events.legends->ShowLegend();
    });
    connect(this, &ScopeFormOwz::ShowStatusLegend, this, [this] {
        if (m_events.legends) m_events.legends->ShowStatusLegend();
    });
    connect(this, &ScopeFormOwz::ScopeHeightChanged, this, [this](int h) {
        if (m_events.height) m_events.height->ScopeHeightChanged(h);
    });
    connect(this, &ScopeFormOwz::UpdateTransientException, this, [this](const QString& msg) {
        if (m_events.legends) m_events.legends->UpdateTransientException(msg);
    });
    // 1 to 5: errors of each step are ignored.
    m_initializing = true;
    netlib::skipFailure([&] { buildControls(); });
    netlib::skipFailure([&] { common::ControlUtils::LocalizeForm(this); });
    netlib::skipFailure([&] {
        for (QFrame* f : {MotorStatusFrame, StatusLightsFrame})
            f->setFrameShape(QFrame::NoFrame);
        MoveProbLbl->setFrameShape(QFrame::NoFrame);
    });
    netlib::skipFailure([&] {
        m_ownScope = new netlib::ScopeObj(this);
        m_scope = m_ownScope;
        m_dataAcq = m_scope->LiveAcq();
    });
    // 6 on: the first error ends creation.
    try {
        m_updatingUI = true;
        // No node and no profile section yet: the values directly under the base path.
        netlib::DataAcq* live = need(m_dataAcq, "live acquisition");
        live->setTriggerLocation(ProfileIO32::ReadProfileNumber(NodeKey(QStringLiteral("trigLoc")), 10.0 / 100));
        live->setTimeBaseMs(ProfileIO32::ReadProfileNumber(NodeKey(QStringLiteral("sweepSetting")), 25));
        live->setTriggerLevel(ProfileIO32::ReadProfileNumber(NodeKey(QStringLiteral("trigLevel")), 0));
        FormActivate(true);
        m_rmsPeak_ContentChanged(nullptr);
        m_updatingUI = false;
        UpdateOnlineLbl();
        m_osc->showState(osc::SCOPE_NONE, false, false);
        raiseScopeHeight(true);
    } catch (...) {
        ScopeTrace(QStringLiteral(".Initialize err=") + netlib::currentFailureDescription(), -1);
        m_updatingUI = false;
    }
}

ScopeFormOwz::~ScopeFormOwz() {
    ScopeTrace(QStringLiteral("Terminating"), -1);
    // Keys still registered would be left with the dispatcher after the panel is gone.
    netlib::skipFailure([&] {
        if (!m_released) UnRegisterFKeys();
    });
    netlib::skipFailure([&] { UnbindNode(); });
    ScopeTrace(QStringLiteral("Terminated"), -1);
}

void ScopeFormOwz::buildControls() {
    setFont(arial(8.25, false));
    const QFont bold = arial(8.25, true);
    const QFont readout = arial(9, true);

    ScopeFrame = new QFrame(this);
    ScopeFrame->setObjectName(QStringLiteral("ScopeFrame"));
    ScopeFrame->setFrameShape(QFrame::Box);
    ScopeFrame->setGeometry(twips(0, 0, 9300, 1260));

    auto label = [&](QWidget* parent, const char* name, const QString& text, const QRect& r, const QFont& font) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        l->setFont(font);
        return l;
    };
    auto readoutLabel = [&](QWidget* parent, const char* name, const QString& text, const QRect& r) {
        QLabel* l = new ReadoutLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        l->setFixedSize(r.size());
        l->setFont(readout);
        return l;
    };

    // -- motor status ------------------------------------------------------------
    MotorStatusFrame = new QFrame(ScopeFrame);
    MotorStatusFrame->setObjectName(QStringLiteral("MotorStatusFrame"));
    MotorStatusFrame->setGeometry(twips(60, 30, 9180, 870));

    OnlineLbl = label(MotorStatusFrame, "OnlineLbl", QString(), twips(60, 75, 1590, 390), bold);
    OnlineLbl->setAlignment(Qt::AlignCenter);
    OnlineLbl->setWordWrap(true);
    OnlineLbl->setAutoFillBackground(true);
    OnlineLbl->setFrameShape(QFrame::Panel);
    OnlineLbl->setFrameShadow(QFrame::Sunken);
    OnlineLbl->installEventFilter(this);

    RMSpeakLbl = label(MotorStatusFrame, "RMSpeakLbl", QStringLiteral(":6175:RMS Max: "), twips(1755, 0, 1305, 225), bold);
    RMSpeakLbl->setToolTip(QStringLiteral(":7503:Click label to reset RMS max"));
    RMSpeakLbl->installEventFilter(this);
    RMSlevelLbl = new controls::ARProgressBar(MotorStatusFrame);
    RMSlevelLbl->setObjectName(QStringLiteral("RMSlevelLbl"));
    RMSlevelLbl->setGeometry(twips(1755, 225, 1305, 270));
    RMSlevelLbl->setRange(0, 100);
    RMSlevelLbl->setBarValue(0);
    RMSlevelLbl->setForeColor(QColor(0, 240, 0));
    RMSlevelLbl->setToolTip(QStringLiteral(":7503:Click label to reset RMS max"));
    RMSlevelLbl->setFont(arial(8.25, false));
    RMSpeakLine = new Line(MotorStatusFrame);
    RMSpeakLine->setObjectName(QStringLiteral("RMSpeakLine"));
    RMSpeakLine->setFrameShape(QFrame::NoFrame);
    RMSpeakLine->setAutoFillBackground(true);
    {
        QPalette p = RMSpeakLine->palette();
        p.setColor(QPalette::Window, kRed);
        RMSpeakLine->setPalette(p);
    }
    RMSpeakLine->setGeometry(QRect(RMSlevelLbl->x(), RMSlevelLbl->y(), 1, RMSlevelLbl->height()));

        // The bus voltage gives the position and the velocity the room their captions with units
    // ("Position (counts)", "Velocity (counts/s)") need in the font a machine without Arial
    // falls back on too.
    BusVoltsLbl = label(MotorStatusFrame, "BusVoltsLbl", QStringLiteral(":6123:Bus Volts"), twips(3165, 0, 960, 255), bold);
    BusMeasLbl = readoutLabel(MotorStatusFrame, "BusMeasLbl", kNoReading, twips(3165, 225, 960, 270));
    PosUnitLbl = label(MotorStatusFrame, "PosUnitLbl", QStringLiteral(":6111:Position"), twips(4215, 0, 1620, 255), bold);
    PosnMeasLbl = readoutLabel(MotorStatusFrame, "PosnMeasLbl", QStringLiteral("+4,888,888,888"), twips(4215, 225, 1365, 270));
    VelUnitLbl = label(MotorStatusFrame, "VelUnitLbl", QStringLiteral(":6112:Velocity"), twips(5865, 0, 1740, 240), bold);
    VelMeasLbl = readoutLabel(MotorStatusFrame, "VelMeasLbl", kNoReading, twips(5865, 225, 1665, 270));
    for (QLabel* l : {PosUnitLbl, PosnMeasLbl, VelUnitLbl, VelMeasLbl}) l->installEventFilter(this);

    // Inputs A and B a little right of their design places: the velocity caption needs its room.
    inALbl = label(MotorStatusFrame, "inALbl", QStringLiteral(":8002:Input A"), twips(7620, 0, 780, 240), bold);
    inBLbl = label(MotorStatusFrame, "inBLbl", QStringLiteral(":8003:Input B"), twips(8430, 0, 720, 240), bold);
    const int ledX[2] = {7860, 8640};
    for (int i = 0; i < 2; ++i) {
        inputLed[i] = new controls::LEDcontrol(MotorStatusFrame);
        inputLed[i]->setObjectName(QStringLiteral("inputLed_%1").arg(i));
        inputLed[i]->setGeometry(twips(ledX[i], 210, 300, 300));
    }
    auto warnMark = [&](const char* border, const char* mark, int left) {
        QLabel* b = label(MotorStatusFrame, border, QString(), twips(left - 15, 240, 195, 240), bold);
        b->setAutoFillBackground(true);
        const QColor greyText = palette().color(QPalette::Disabled, QPalette::WindowText);
        setColours(b, greyText, greyText);
        b->hide();
        QLabel* m = label(MotorStatusFrame, mark, QStringLiteral("?"), twips(left, 255, 165, 210), bold);
        m->setAlignment(Qt::AlignCenter);
        m->setAutoFillBackground(true);
        setColours(m, scopepanel::faceColour(), greyText);
        m->hide();
        return std::pair{b, m};
    };
    std::tie(inAWarnBorder, inAWarn) = warnMark("inAWarnBorder", "inAWarn", 8205);
    std::tie(inBWarnBorder, inBWarn) = warnMark("inBWarnBorder", "inBWarn", 8985);

    ExcStatusLbl = label(MotorStatusFrame, "ExcStatusLbl", QStringLiteral(":6113:Exceptions"), twips(60, 540, 1590, 240), bold);
    StatusLightsFrame = new PictureBox(MotorStatusFrame);
    StatusLightsFrame->setObjectName(QStringLiteral("StatusLightsFrame"));
    // The row runs to the "?" at the frame's right edge: a shutdown text and a move problem
    // come together ("User Stop" and "Move Attempted When E-Stopped") and each needs its room.
    StatusLightsFrame->setGeometry(twips(1755, 540, 7125, 270));
    auto light = [&](const char* name, const QString& text, int left, const QColor& back, const QColor& fore) {
        QLabel* l = label(StatusLightsFrame, name, text, twips(left, 0, 1140, 225), bold);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        setColours(l, back, fore);
        l->hide();
        return l;
    };
    // Warning lies over Torque Sat and Over Temp over Voltage Sat when both show.
    StatLblTrqSat = light("StatLblTrqSat", QStringLiteral("Torque Sat"), 75, kOrange, Qt::black);
    StatLblVoltSat = light("StatLblVoltSat", QStringLiteral("Voltage Sat"), 1365, kOrange, Qt::black);
    StatLblOvrSpd = light("StatLblOvrSpd", QStringLiteral("Over Speed"), 2745, kOrange, Qt::black);
    StatLblWarn = light("StatLblWarn", QStringLiteral("Warning"), 75, kYellow, kRed);
    StatLblOvrTmp = light("StatLblOvrTmp", QStringLiteral("Over Temp"), 1365, kYellow, kRed);
    StatLblHrdStp = light("StatLblHrdStp", QStringLiteral("Hard Stop"), 2745, kYellow, kRed);
    shutdownLbl = label(StatusLightsFrame, "shutdownLbl", QString(), twips(15, 180, 3915, 240), bold);
    shutdownLbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFore(shutdownLbl, kRed);
    shutdownLbl->hide();
    MoveProbLbl = label(StatusLightsFrame, "MoveProbLbl", QString(), twips(645, 150, 3915, 240), bold);
    setFore(MoveProbLbl, kRed);
    MoveProbLbl->hide();
    MoveProbLbl->installEventFilter(this);
    StatusLegendCmd = new controls::SSCommand(MotorStatusFrame);
    StatusLegendCmd->setObjectName(QStringLiteral("StatusLegendCmd"));
    StatusLegendCmd->setText(QStringLiteral("?"));
    StatusLegendCmd->setToolTip(QStringLiteral("Status legend"));
    StatusLegendCmd->setGeometry(twips(8910, 540, 225, 270));
    connect(StatusLegendCmd, &QPushButton::clicked, this, [this] {
        if (!m_updatingUI) Q_EMIT ShowStatusLegend();
    });

    // -- the frame text, and the oscilloscope's sections with their buttons under it --
    FWwarnLbl = label(ScopeFrame, "FWwarnLbl", QString(), twips(60, 945, 7260, 240), bold);
    setFore(FWwarnLbl, kRed);
    m_osc = new osc::ScopeOscilloscope(ScopeFrame);
    m_osc->setObjectName(QStringLiteral("ScopeOscilloscope"));
    m_osc->setSectionButtonEnabled(false);
    m_osc->setTrace([this](const QString& text) { ScopeTrace(text, -1); });
    m_osc->setLogError([this](const QString& where, const QString& text) {
        if (m_theNet && m_theNet->Logger()) m_theNet->Logger()->LogLine(where + QStringLiteral(" err=") + text);
    });
    m_profile = std::make_unique<NodeProfile>(*this);
    m_osc->setProfile(m_profile.get());
    CursorsYLbl = m_osc->findChild<QLabel*>(QStringLiteral("CursorsYLbl"));
    inALblChart = m_osc->findChild<QLabel*>(QStringLiteral("inALblChart"));
    inBLblChart = m_osc->findChild<QLabel*>(QStringLiteral("inBLblChart"));
    connect(m_osc, &osc::ScopeOscilloscope::ShowLegend, this, [this] { Q_EMIT ShowLegend(); });
    // The sections change on the oscilloscope's buttons; the panel follows at once.
    connect(&m_osc->logic(), &osc::Oscilloscope::changed, this, [this] { layoutSections(); });
    layoutSections();

    resize(ScopeFrame->size());
}

void ScopeFormOwz::ScopeTrace(const QString& text, std::int32_t mask) const {
    if ((mask & m_traceMask) != 0)
        platform::DebugOutput::write(typeName() + QLatin1Char(' ') + text + QStringLiteral("\r\n"));
}

void ScopeFormOwz::raiseScopeHeight(bool force) {
    const int newHeight = m_osc->logic().view().section.hostHeight();
    if (newHeight == m_lastHostHeight && !force) return;
    m_lastHostHeight = newHeight;
    Q_EMIT ScopeHeightChanged(newHeight);
}

void ScopeFormOwz::layoutSections() {
    // Motor status on top; under it the oscilloscope (only its section button while
    // the scope is hidden, else the scope and advanced sections); the frame text
    // under the sections, or beside the lone button while they are hidden.
    const int top = MotorStatusFrame->y() + common::Twips::toPixelsY(810);
    // Within the host's room the oscilloscope takes what the frame text under it leaves.
    if (m_room) m_osc->setRoom(std::max(0, *m_room - top - FWwarnLbl->height() - 5));
    m_osc->setGeometry(4, top, ScopeFrame->width() - 8, m_osc->height());
    const bool hidden = !m_osc->logic().scopeVisible();
    const int textTop = hidden ? top + 2 : m_osc->geometry().bottom() + 1;
    FWwarnLbl->move(FWwarnLbl->x(), textTop);
    const int height = std::max(m_osc->geometry().bottom(), FWwarnLbl->geometry().bottom()) + 4;
    if (ScopeFrame->height() != height) ScopeFrame->resize(ScopeFrame->width(), height);
    if (this->height() < height) resize(width(), height);
}

ScopeFormOwz::SCOPE_STATE ScopeFormOwz::ScopeState() const {
    return static_cast<SCOPE_STATE>(m_osc->scopeState());
}

void ScopeFormOwz::setRoom(int pixels) {
    if (m_room == pixels) return;
    m_room = pixels;
    netlib::skipFailure([&] { layoutSections(); });
}

int ScopeFormOwz::attachedHeight() const {
    return osc::sectionLayout(m_osc->scopeState()).hostHeight();
}

int ScopeFormOwz::pendingAcqMode() const {
    return m_osc->logic().pendingAcqMode();
}

bool ScopeFormOwz::optimizerRunning() const {
    return m_fldOptimizerRunning && m_fldOptimizerRunning->FieldVal() != 0;
}

void ScopeFormOwz::RequestMonFrameUpdate() {
    m_osc->logic().requestMonitorFrame();
}

void ScopeFormOwz::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ScopeTrace(QStringLiteral("UserControl.Resizing"), -1);
    netlib::skipFailure([&] {
        ScopeFrame->setGeometry(0, 0, width(), ScopeFrame->height());
        layoutSections();
    });
    ScopeTrace(QStringLiteral("UserControl.Resizing done"), -1);
}

// ---- published members --------------------------------------------------------

QString ScopeFormOwz::VersionStr() const {
    return common::ControlUtils::ControlVersionStr({DALQRMSCOPE_VERSION_MAJOR, DALQRMSCOPE_VERSION_MINOR,
                                                    DALQRMSCOPE_VERSION_PATCH, QStringLiteral("DalQrmScopeCtl"),
                                                    reinterpret_cast<const void*>(&ScopeFormOwz::typeName)});
}

QObject* ScopeFormOwz::ControlVersionList() const {
    return common::ControlUtils::NoControlVersionList(this);
}

QString ScopeFormOwz::FrameText() const {
    return FWwarnLbl->text();
}

void ScopeFormOwz::setFrameText(const QString& text) {
    FWwarnLbl->setText(text);
}

void ScopeFormOwz::setEnabledState(bool on) {
    m_enabled = on;
    netlib::skipFailure([&] { FormActivate(on); });
}

void ScopeFormOwz::UpdateDriveStateEarly() {
    netlib::skipFailure([&] { UpdateOnlineLbl(); });
}

void ScopeFormOwz::setMoveProblem(const QString& text) {
    netlib::skipFailure([&] { MoveProbLbl->setText(text); });
    netlib::skipFailure([&] { setFore(MoveProbLbl, kRed); });
    netlib::skipFailure([&] { MoveProbLbl->show(); });
    netlib::skipFailure([&] { placeExceptionTexts(); });
    m_moveProbTicks = 30;
    netlib::skipFailure([&] { Q_EMIT UpdateTransientException(text); });
}

void ScopeFormOwz::SetupHKey(uitools::HotKeyObj* hk, int keyCon, int shift, bool /*allForms*/) {
    m_hotKeys.append(hk);
    hk->setKeyCode(keyCon);
    hk->setShiftState(shift);
    // The keys belong to the window that holds the panel: F3 to F6 pressed in another window
    // (the script window runs and finds with them) leave the scope alone.
    hk->setOwnerForm(window());
}

void ScopeFormOwz::ReRegisterFKeys() {
    if (!m_theNet) return;
    try {
        for (uitools::HotKeyObj* k : m_hotKeys) m_theNet->RegisterHotKey(k);
    } catch (...) {
        ScopeTrace(QStringLiteral(".ReRegisterFKeys err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::UnRegisterFKeys() {
    if (!m_theNet) return;
    try {
        for (uitools::HotKeyObj* k : m_hotKeys) m_theNet->UnRegisterHotKey(k);
    } catch (...) {
        ScopeTrace(QStringLiteral(".UnRegisterFKeys err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::dropHotKeys() {
    const QList<uitools::HotKeyObj*> keys = std::exchange(m_hotKeys, {});
    for (uitools::HotKeyObj* k : keys) k->deleteLater();
}

// ---- attach and release ----------------------------------------------------------

void ScopeFormOwz::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* /*theAppObj*/,
                                 const QString& regName, const QString& regSect) {
    // A second attach without a release: the keys of the first one leave the
    // network object before their objects go, so no key fires twice or dangles.
    if (!m_released && !m_hotKeys.isEmpty()) {
        UnRegisterFKeys();
        dropHotKeys();
    }
    try {
        m_enabled = true;
        m_released = false;
        m_attached = true;
        m_theNet = theNet;
        need(theNet, "network object");
        sink(m_zuqAppEvts, theNet->AppEvents(), &netlib::AppEvents::TimerTick, &ScopeFormOwz::m_zuqAppEvts_TimerTick);
        static const char techSupportSink = 0;
        if (auto old = m_sinks.take(&techSupportSink)) disconnect(old);
        m_sinks.insert(&techSupportSink,
                       connect(theNet->AppEvents(), &netlib::AppEvents::TechSupportChanged, this,
                               [this](bool) { RequestMonFrameUpdate(); }));
        sink(m_drvEvts, theNet->DrvEvents(), &netlib::DrvEvents::DriveStateChange,
             [this](netlib::PhysDriveObj*) { UpdateDriveState(); });
        m_netSupervisor = theNet->NetSupervisor();
        ProfileIO32::setApplication(regName, regSect);
        scopeAssignNode(theNode);
        // The controls follow the state set above: a host that switched the panel off
        // while it still showed the node before (a prompt open over the main window)
        // would otherwise leave them off under a panel that reports itself enabled.
        netlib::skipFailure([&] { FormActivate(m_enabled); });
        dropHotKeys();
        m_osc->logic().requestRedraw(true);
        QPointer<uitools::HotKeyObj>* members[] = {&m_hkMonF3, &m_hkMonF4, &m_hkMonF5, &m_hkMonF6};
        for (int i = 0; i < 4; ++i) {
            auto* key = new uitools::HotKeyObj(this);
            *members[i] = key;
            SetupHKey(key, 114 + i, 0, false);
            // F3..F6 pick the monitor variable tagged with the key (only while the scope shows).
            const int fKey = 3 + i;
            connect(key, &uitools::HotKeyObj::Hit, this,
                    [this, fKey] { netlib::skipFailure([&] { m_osc->hotKey(fKey); }); });
        }
        ReRegisterFKeys();
        Q_EMIT InitializeFocus();
        m_osc->showState(m_osc->scopeState(), optimizerRunning(), false);
        m_osc->setSectionButtonEnabled(true);
        m_initializing = false;
    } catch (...) {
        ScopeTrace(QStringLiteral(".UIuserControl_AttachControl err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::ReleaseControl() {
    m_released = true;
    m_attached = false;
    netlib::skipFailure([&] { UnRegisterFKeys(); });
    netlib::skipFailure([&] { UnbindNode(); });
    m_theNet = nullptr;
    netlib::skipFailure([&] { disconnectSinks(); });
    m_zuqAppEvts = nullptr;
    m_drvEvts = nullptr;
    m_netSupervisor = nullptr;
    netlib::skipFailure([&] { UpdateOnlineLbl(); });
    m_pwrReg = nullptr;
    m_pwrType = nullptr;
    m_pwrLogicPwrPresent = nullptr;
    netlib::skipFailure([&] { m_osc->showState(osc::SCOPE_NONE, false, false); });
    netlib::skipFailure([&] { m_osc->setSectionButtonEnabled(false); });
    netlib::skipFailure([&] { raiseScopeHeight(true); });
}

void ScopeFormOwz::disconnectSinks() {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) disconnect(*it);
    m_sinks.clear();
}

netlib::PhysDriveObj* ScopeFormOwz::boundNode() const {
    return m_theNode.data();
}

netlib::ScopeObj* ScopeFormOwz::scopeObj() const {
    return m_scope.data();
}

QString ScopeFormOwz::NodeKey(const QString& valueName) const {
    if (!m_theNode) return valueName;
    return QString::number(m_theNode->NodeNumber()) + QLatin1Char('\\') + valueName;
}

// ---- binding --------------------------------------------------------------------

void ScopeFormOwz::CheckValueError(netlib::ValueObj* val) {
    need(val, "value")->Refresh();
    if (val->LastErrorCode() != 0 && !val->BoolValue())
        throw netlib::OutsideError(val->LastErrorCode(), val->ParamName(), val->LastErrorText());
}

void ScopeFormOwz::scopeAssignNode(netlib::PhysDriveObj* theNode) {
    // Every statement on its own: a failure is logged and binding goes on.
    auto step = [this](auto&& f) {
        netlib::skipFailure(f, [this](const QString& description) {
            if (m_theNet && m_theNet->Logger())
                m_theNet->Logger()->LogLine(QStringLiteral("frmTdvscope.scopeAssignNode err=") + description);
        });
    };
    m_theNode = theNode;
    if (!theNode) return;
    // The node's stored settings are read anew for this binding.
    static_cast<NodeProfile*>(m_profile.get())->forget();
    bool haveScope = false;
    step([&] {
        m_scope = theNode->Scope();
        haveScope = m_scope && m_scope->LiveAcq();
    });
    if (!haveScope) return;
    m_updatingUI = true;
    step([&] {
        sink(m_appLock, theNode->NodeLockLevel(), &netlib::LockLevelObj::Changed,
             [this] { netlib::skipFailure([&] { FormActivate(m_enabled); }); });
    });
    step([&] {
        int style = 4;
        netlib::ValueObj* timeBase = need(m_scope, "scope")->LiveAcq()->TimeBaseValue();
        need(timeBase, "time base")->ValueStyle(style);
        timeBase->setValueFlags(22);
    });
    step([&] { m_dataAcq = m_scope->LiveAcq(); });
    // The stored time base, trigger, references and mode: the oscilloscope restores
    // them and comes up stopped, the stored mode waiting for a tick.
    step([&] { bindOscilloscope(theNode); });

    // Position and velocity.
    step([&] { sink(m_posnMeas, theNode->PositionParam(), &netlib::ValueObj::ContentChanged,
                    [this] { m_readoutsDirty = true; }); });
    step([&] { CheckValueError(m_posnMeas); });
    step([&] { PosnMeasLbl->setText(need(m_posnMeas, "position")->DisplayValue()->Text()); });
    step([&] { m_lastPosn = need(m_posnMeas, "position")->Value()->DblValue(); });
    step([&] {
        PosUnitLbl->setText(common::LoadResString(6111) + QStringLiteral(" (") +
                            need(m_posnMeas, "position")->DisplayValue()->UnitText(0) + QLatin1Char(')'));
    });
    step([&] { sink(m_velMeas, theNode->VelocityParam(), &netlib::ValueObj::ContentChanged,
                    [this] { m_readoutsDirty = true; }); });
    step([&] { CheckValueError(m_velMeas); });
    step([&] { VelMeasLbl->setText(need(m_velMeas, "velocity")->DisplayValue()->Text()); });
    step([&] { m_lastVel = need(m_velMeas, "velocity")->Value()->DblValue(); });
    step([&] {
        VelUnitLbl->setText(common::LoadResString(6112) + QStringLiteral(" (") +
                            velocityUnit(need(m_velMeas, "velocity")->DisplayValue()->UnitText(0)) + QLatin1Char(')'));
    });

    // RMS levels, peak and bus voltage.
    step([&] {
        const bool slow = theNode->ParamExists(449);
        sink(m_rmsLvlSlow, slow ? theNode->Param(449) : nullptr, &netlib::ValueObj::ContentChanged,
             [this] { UpdateRMSeffective(); });
        if (slow) CheckValueError(m_rmsLvlSlow);
    });
    step([&] { sink(m_rmsLvl, theNode->Param(71), &netlib::ValueObj::ContentChanged, [this] { UpdateRMSeffective(); }); });
    step([&] { CheckValueError(m_rmsLvl); });
    step([&] { UpdateRMSeffective(); });
    step([&] {
        sink(m_rmsPeak, theNode->Param(103), &netlib::ValueObj::ContentChanged,
             [this] { m_rmsPeak_ContentChanged(m_rmsPeak); });
    });
    step([&] { m_rmsPeak_ContentChanged(m_rmsPeak); });
    step([&] { sink(m_busVMeas, theNode->Param(74), &netlib::ValueObj::ContentChanged,
                    [this] { m_busVMeas_ContentChanged(); }); });
    step([&] { CheckValueError(m_busVMeas); });
    step([&] {
        m_busVoltsChanged = false;
        m_busVoltsText = need(m_busVMeas, "bus voltage")->DisplayValue()->Text();
    });
    step([&] { BusMeasLbl->setText(m_busVoltsText); });
    step([&] {
        BusMeasLbl->setToolTip(QString());
        BusVoltsLbl->setToolTip(QString());
    });
    step([&] {
        if (netlib::FieldObj* platform = theNode->Param(62)->Field(QStringLiteral("Hardware Platform")))
            BusVoltsLbl->setText(common::LoadResString(platform->FieldVal() == 1 ? 6124 : 6123));
    });

    // Inputs and their functions.
    auto requestFuncs = [this] { RequestInputFuncsRefresh(); };
    step([&] {
        if (theNode->ParamExists(413))
            sink(m_inputActions, theNode->Param(413), &netlib::ValueObj::ContentChanged, requestFuncs);
    });
    const struct {
        QPointer<netlib::ValueObj>* member;
        int number;
    } functions[] = {{&m_xpsAtHome, 400}, {&m_xpsInLimPos, 403}, {&m_xpsInLimNeg, 404},
                     {&m_xpsTrqLimPos, 401}, {&m_xpsTrqLimNeg, 402}};
    for (const auto& f : functions)
        step([&] {
            if (theNode->ParamExists(f.number))
                sink(*f.member, theNode->Param(f.number), &netlib::ValueObj::ContentChanged, requestFuncs);
        });
    step([&] { RequestInputFuncsRefresh(); });
    step([&] {
        if (!theNode->ParamExists(428)) return;
        netlib::ValueObj* pwr = theNode->Param(428);
        m_pwrReg = pwr;
        auto pwrChanged = [this] { m_pwrChanged = true; };
        sink(m_pwrType, pwr->Field(QStringLiteral("AC Phase Active")), &netlib::FieldObj::UpdateView, pwrChanged);
        sink(m_pwrLogicPwrPresent, pwr->Field(QStringLiteral("Logic Power Present")), &netlib::FieldObj::UpdateView,
             pwrChanged);
        pwr->Refresh();
        m_pwrChanged = true;
    });
    step([&] {
        for (controls::LEDcontrol* led : inputLed) {
            led->setOnColor(QColor(0, 185, 255));
            led->setOffColor(QColor(0, 0, 0));
        }
    });
    auto field = [&](int number, const char* name) { return theNode->Param(number)->Field(QLatin1String(name)); };
    auto noHandler = [] {};
    step([&] { sink(m_fldDisabled, field(180, "Amp Disabled"), &netlib::FieldObj::UpdateView, noHandler); });
    step([&] { sink(m_fldShutdown, field(180, "Shutdown State"), &netlib::FieldObj::UpdateView, noHandler); });
    step([&] { sink(m_fldInA, field(180, "InA"), &netlib::FieldObj::UpdateView, [this] { m_fldInA_UpdateView(); }); });
    step([&] { sink(m_fldInB, field(180, "InB"), &netlib::FieldObj::UpdateView, [this] { UpdateInputBLed(); }); });
    step([&] { sink(m_fldStepsActive, field(180, "Step+Dir Active"), &netlib::FieldObj::UpdateView,
                    [this] { UpdateInputBLed(); }); });
    step([&] { m_fldInA_UpdateView(); });
    step([&] { UpdateInputBLed(); });
    step([&] { sink(m_fldQuadMode, field(170, "Step Position Format"), &netlib::FieldObj::UpdateView,
                    [this] { UpdateInputLabels(); }); });
    step([&] { UpdateDriveState(); });
    step([&] { RequestMonFrameUpdate(); });

    // Warnings and alerts.
    const struct {
        QPointer<netlib::FieldObj>* member;
        const char* name;
        HeldLight* light;
    } warnings[] = {{&m_trqSatWarnFld, "Trq Sat", &m_trqSat},        {&m_voltSatWarnFld, "Volt Sat", &m_voltSat},
                    {&m_ovrSpdWarnFld, "Mtr Overspeed", &m_ovrSpd}, {&m_ovrTmpWarnFld, "Drive Hot", &m_ovrTmp},
                    {&m_ovrTmpStatorWarnFld, "Stator Hot", &m_ovrTmp}};
    for (const auto& w : warnings)
        step([&] {
            HeldLight* light = w.light;
            sink(*w.member, field(178, w.name), &netlib::FieldObj::UpdateView, [light] { light->changed = true; });
        });
    step([&] { sink(m_alertReg, theNode->Param(175), &netlib::ValueObj::ContentChanged,
                    [this] { m_alertsChanged = true; }); });
    step([&] { need(m_alertReg, "alert register")->Refresh(); });
    step([&] { m_alertsChanged = true; });
    const struct {
        QPointer<netlib::FieldObj>* member;
        const char* name;
    } alerts[] = {{&m_bufUnderrunAlertFld, "Move Underrun"},
                  {&m_zeroBoundsAlertFld, "Limit Switch activated"},
                  {&m_limitBoundsAlertFld, "Soft Limit Exceeded"},
                  {&m_rangeAlertFld, "Move Target to Large"}};
    // The Warning light reads these fields on every tick; their notifications draw nothing.
    for (const auto& a : alerts)
        step([&] { sink(*a.member, field(175, a.name), &netlib::FieldObj::UpdateView, noHandler); });
    step([&] { m_fldOptimizerRunning = field(168, "Optimizer Running"); });
    step([&] { sink(m_opMode, field(171, "Operational Mode"), &netlib::FieldObj::UpdateView,
                    [this] { m_opMode_UpdateView(); }); });
    step([&] { m_opMode_UpdateView(); });
    step([&] { sink(m_invDir, field(171, "Invert Direction"), &netlib::FieldObj::UpdateView,
                    [this] { UpdateInputLabels(); }); });
    step([&] { UpdateInputLabels(); });
    m_moveProbTicks = 0;
    m_updatingUI = false;
}

void ScopeFormOwz::UnbindNode() {
    const bool wasUpdating = std::exchange(m_updatingUI, true);
    netlib::skipFailure([&] {
        if (m_theNode && m_theNode->Scope()) m_theNode->Scope()->Release();
    });
    // Drop the node's objects with their notifications; the power register, its
    // fields and "Step+Dir Active" stay until the next binding replaces them.
    const auto keptSinks = QHash<const void*, QMetaObject::Connection>{
        {&m_pwrType, m_sinks.value(&m_pwrType)},
        {&m_pwrLogicPwrPresent, m_sinks.value(&m_pwrLogicPwrPresent)},
        {&m_fldStepsActive, m_sinks.value(&m_fldStepsActive)}};
    for (auto it = m_sinks.begin(); it != m_sinks.end();) {
        if (keptSinks.contains(it.key())) {
            ++it;
            continue;
        }
        disconnect(*it);
        it = m_sinks.erase(it);
    }
    m_theNet = nullptr;
    m_theNode = nullptr;
    m_zuqAppEvts = nullptr;
    m_drvEvts = nullptr;
    m_fldDisabled = m_fldShutdown = m_fldInA = m_fldInB = nullptr;
    netlib::skipFailure([&] {
        for (controls::LEDcontrol* led : inputLed)
            led->setState(false);
    });
    m_appLock = nullptr;
    m_scope = nullptr;
    m_dataAcq = nullptr;
    netlib::skipFailure([&] { m_osc->release(); });
    m_posnMeas = m_velMeas = m_rmsLvl = m_rmsLvlSlow = m_busVMeas = m_rmsPeak = nullptr;
    m_monPort = nullptr;
    m_inputActions = m_xpsAtHome = m_xpsInLimPos = m_xpsInLimNeg = m_xpsTrqLimPos = m_xpsTrqLimNeg = nullptr;
    m_alertReg = nullptr;
    m_trqSatWarnFld = m_voltSatWarnFld = m_ovrSpdWarnFld = m_ovrTmpWarnFld = m_ovrTmpStatorWarnFld = nullptr;
    m_opMode = m_invDir = nullptr;
    m_bufUnderrunAlertFld = m_zeroBoundsAlertFld = m_limitBoundsAlertFld = m_rangeAlertFld = nullptr;
    m_fldOptimizerRunning = m_fldQuadMode = nullptr;
    netlib::skipFailure([&] {
        for (QLabel* l : {PosnMeasLbl, VelMeasLbl, BusMeasLbl})
            l->setText(kNoReading);
    });
    netlib::skipFailure([&] {
        RMSlevelLbl->setBarValue(0);
        RMSlevelLbl->setCaption(kNoReading);
    });
    netlib::skipFailure([&] { shutdownLbl->hide(); });
    netlib::skipFailure([&] {
        StatusLegendCmd->setForeColor(Qt::black);
        StatusLegendCmd->setEmphasis(false);
    });
    netlib::skipFailure([&] { RMSpeakLbl->setText(common::LoadResString(6175) + QStringLiteral("---%")); });
    netlib::skipFailure([&] { BusVoltsLbl->setText(common::LoadResString(6123)); });
    dropHotKeys();
    netlib::skipFailure([&] {
        auto* fresh = new netlib::ScopeObj(this);
        if (m_ownScope) m_ownScope->deleteLater();
        m_ownScope = fresh;
        m_scope = fresh;
    });
    m_enabled = false;
    m_updatingUI = wasUpdating;
}

// ---- status lights and alerts ---------------------------------------------------

bool ScopeFormOwz::OverTempActive() const {
    bool result = fieldOn(m_ovrTmpWarnFld);
    if (m_ovrTmpStatorWarnFld) result = result || fieldOn(m_ovrTmpStatorWarnFld);
    return result;
}

void ScopeFormOwz::statusLightStep() {
    bool anyActive = false;
    netlib::skipFailure([&] {
        for (const netlib::FieldObj* f :
             {m_limitBoundsAlertFld.data(), m_bufUnderrunAlertFld.data(), m_rangeAlertFld.data(), m_zeroBoundsAlertFld.data()})
            if (f && f->FieldVal() == 1) anyActive = true;
        StatLblWarn->setVisible(anyActive);
        placeExceptionTexts();
    });
    struct Light {
        HeldLight& state;
        QLabel* label;
        std::function<bool()> on;
        QColor back, fore;
    };
    Light lights[] = {
        {m_trqSat, StatLblTrqSat, [this] { return fieldOn(m_trqSatWarnFld); }, kOrange, buttonTextColour()},
        {m_voltSat, StatLblVoltSat, [this] { return fieldOn(m_voltSatWarnFld); }, kOrange, buttonTextColour()},
        {m_ovrSpd, StatLblOvrSpd, [this] { return fieldOn(m_ovrSpdWarnFld); }, kOrange, buttonTextColour()},
        {m_ovrTmp, StatLblOvrTmp, [this] { return OverTempActive(); }, kYellow, kRed},
    };
    for (Light& l : lights)
        netlib::skipFailure([&] {
            bool show = false;
            switch (l.state.beforeCountdown(l.on(), show, anyActive)) {
            case HeldLight::Paint::Active:
                setColours(l.label, l.back, l.fore);
                break;
            case HeldLight::Paint::Fading:
                setBack(l.label, faceColour());
                break;
            case HeldLight::Paint::Unchanged:
                break;
            }
            if (show) l.label->show();
        });
    for (Light& l : lights)
        netlib::skipFailure([&] {
            if (!l.state.countdown(anyActive)) l.label->hide();
        });
    netlib::skipFailure([&] {
        const bool red = shutdownLbl->isVisibleTo(this) || anyActive;
        StatusLegendCmd->setForeColor(red ? kRed : QColor(Qt::black));
        StatusLegendCmd->setEmphasis(red);
    });
    netlib::skipFailure([&] {
        if (m_moveProbTicks > 0) {
            --m_moveProbTicks;
            if (foreOf(MoveProbLbl) == kRed && m_moveProbTicks == 0) {
                setFore(MoveProbLbl, kGrey);
                m_moveProbTicks = 30;
            }
            m_moveProbShown = true;
        }
        if (m_moveProbTicks <= 0) {
            MoveProbLbl->hide();
            if (m_moveProbShown) {
                m_moveProbShown = false;
                Q_EMIT UpdateTransientException(QString());
            }
        }
    });
}

void ScopeFormOwz::UpdateShutdownMsg() {
    if (!m_alertReg) return;
    try {
        QList<AlertField> fields;
        for (netlib::FieldObj* f : m_alertReg->Fields())
            fields.append({f->FieldName(), f->FieldVal(), f->FieldDescription()});
        const QString text = shutdownText(fields);
        if (!text.isEmpty()) {
            shutdownLbl->show();
            m_shutdownText = text;
            placeExceptionTexts();
            for (QLabel* l : {StatLblTrqSat, StatLblVoltSat, StatLblOvrSpd, StatLblOvrTmp}) l->hide();
        } else {
            shutdownLbl->hide();
        }
    } catch (...) {
        ScopeTrace(QStringLiteral(".UpdateShutdownMsg err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::placeExceptionTexts() {
    // One line on the strip, left to right: the Warning light, the shutdown text, the move
    // problem, each text as wide as it is, so none is drawn over another. A shutdown text longer
    // than the room the move problem leaves ends in "..." and is shown whole in its tool tip.
    const int gap = common::Twips::toPixelsX(120);
    const int height = twips(0, 0, 0, 240).height();
    const int room = StatusLightsFrame->width();
    const bool warning = StatLblWarn->isVisibleTo(this);
    auto textWidth = [](const QLabel* l, const QString& text) {
        return l->fontMetrics().horizontalAdvance(text) + (l->width() - l->contentsRect().width()) + 1;
    };
    int x = warning ? StatLblWarn->geometry().right() + 1 + gap : 0;
    const bool problem = MoveProbLbl->isVisibleTo(this);
    if (shutdownLbl->isVisibleTo(this)) {
        const int left = warning ? x : common::Twips::toPixelsX(15);
        const int space = std::max(0, room - left - (problem ? textWidth(MoveProbLbl, MoveProbLbl->text()) + gap : 0));
        const int need = textWidth(shutdownLbl, m_shutdownText);
        const QString shown = need <= space ? m_shutdownText
                                            : shutdownLbl->fontMetrics().elidedText(m_shutdownText, Qt::ElideRight,
                                                                                    space - (need - shutdownLbl->fontMetrics().horizontalAdvance(m_shutdownText)));
        if (shutdownLbl->text() != shown) shutdownLbl->setText(shown);
        const QString tip = shown == m_shutdownText ? QString() : m_shutdownText;
        if (shutdownLbl->toolTip() != tip) shutdownLbl->setToolTip(tip);
        const int width = std::min(need, space);
        shutdownLbl->setGeometry(left, 0, width, height);
        x = left + width + gap;
    }
    MoveProbLbl->setGeometry(x, 0, std::max(0, room - x), height);
}

void ScopeFormOwz::ClearAlerts() {
    if (!m_theNode) return;
    netlib::skipFailure([&] {
        if (m_theNode->typeName() != QLatin1String("nodeBrixelMotor")) {
            netlib::skipFailure([&] { need(m_theNode->Motion(), "motion")->ClearNodeStop(); });
            netlib::skipFailure([&] { m_theNode->ClearNodeAlerts(); });
        }
    });
    for (QLabel* l : {StatLblTrqSat, StatLblVoltSat, StatLblOvrSpd, StatLblOvrTmp})
        netlib::skipFailure([&] { l->hide(); });
    for (HeldLight* l : {&m_trqSat, &m_voltSat, &m_ovrSpd, &m_ovrTmp}) l->hold = 0;
}

// ---- inputs -----------------------------------------------------------------------

void ScopeFormOwz::m_fldInA_UpdateView() {
    netlib::skipFailure([&] { inputLed[0]->setState(need(m_fldInA, "InA")->FieldVal() != 0); });
    netlib::skipFailure([&] { UpdateInputLabels(); });
}

void ScopeFormOwz::UpdateInputBLed() {
    if (!m_opMode || !m_fldStepsActive || !m_fldInB) return;
    netlib::skipFailure([&] {
        const bool on = m_opMode->FieldVal() == 11 ? m_fldStepsActive->FieldVal() != 0 : m_fldInB->FieldVal() != 0;
        inputLed[1]->setState(on);
    });
}

void ScopeFormOwz::UpdateInputLabels() {
    if (!m_opMode || !m_invDir || !m_fldInA) return;
    try {
        const std::int64_t format = m_opMode->FieldVal() == 11 ? need(m_fldQuadMode, "step format")->FieldVal() : 0;
        const InputCaptions c = inputCaptions(m_opMode->FieldVal(), format, m_invDir->FieldVal(), m_fldInA->FieldVal());
        inALbl->setText(c.inA);
        inBLbl->setText(c.inB);
        inALblChart->setText(c.chartA);
        inBLblChart->setText(c.chartB);
    } catch (...) {
        ScopeTrace(QStringLiteral(".UpdateInputLabels err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::m_opMode_UpdateView() {
    netlib::skipFailure([&] { UpdatePosnDisplay(); });
    netlib::skipFailure([&] { UpdateInputLabels(); });
    netlib::skipFailure([&] { UpdateInputBLed(); });
    netlib::skipFailure([&] { RequestInputFuncsRefresh(); });
}

void ScopeFormOwz::RequestInputFuncsRefresh() {
    if (m_enabled)
        m_inputFuncsChanged = true;
    else
        m_inputFuncsDeferred = true;
}

QString ScopeFormOwz::BuildInputWarningText(bool isA) const {
    try {
        if (!m_inputActions || !m_xpsAtHome) return {};
        const auto v = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_inputActions->Value()->DblValue()));
        const auto bits = static_cast<std::uint16_t>(isA ? (v & 0xFFFF) : ((v & 0xFFFF0000u) >> 16));
        const QString x = isA ? QStringLiteral("Input A") : QStringLiteral("Input B");
        const QString notX = QStringLiteral("Not ") + x;
        auto sense = [&](const QPointer<netlib::ValueObj>& reg) -> std::optional<InputSense> {
            if (!reg) return std::nullopt;
            const netlib::FieldObj* on = reg->Field(x);
            const netlib::FieldObj* off = reg->Field(notX);
            if (!on || !off) return std::nullopt;
            return InputSense{on->FieldVal(), off->FieldVal()};
        };
        const InputFunctionRegisters regs{sense(m_xpsAtHome), sense(m_xpsTrqLimPos), sense(m_xpsTrqLimNeg),
                                          sense(m_xpsInLimPos), sense(m_xpsInLimNeg)};
        return buildInputWarningText(bits, regs, [](int id) { return common::StringTable::instance().find(id); });
    } catch (...) {
        ScopeTrace(QStringLiteral(".BuildInputWarningText err=") + netlib::currentFailureDescription(), -1);
        return {};
    }
}

void ScopeFormOwz::UpdateInputWarningsProc() {
    if (!m_opMode || !m_inputActions) return;
    try {
        QLabel* marks[2] = {inAWarn, inBWarn};
        QLabel* borders[2] = {inAWarnBorder, inBWarnBorder};
        if (m_opMode->FieldVal() == 11) {
            inAWarn->hide();
            inBWarn->hide();
        } else {
            inAWarn->show();
            inBWarn->show();
            const auto v = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_inputActions->Value()->DblValue()));
            const std::uint64_t bits[2] = {v & 0xFFFF, (v & 0xFFFF0000u) >> 16};
            for (int i = 0; i < 2; ++i) {
                QLabel* mark = marks[i];
                if (bits[i] == 0) {
                    mark->setToolTip((i == 0 ? QStringLiteral("Input A") : QStringLiteral("Input B")) +
                                     common::LoadResString(7249));
                    setColours(mark, faceColour(), palette().color(QPalette::Disabled, QPalette::WindowText));
                    continue;
                }
                const QString tip = BuildInputWarningText(i == 0);
                mark->setToolTip(tip);
                if (!tip.contains(QLatin1Char('#')))
                    setColours(mark, palette().color(QPalette::ToolTipBase), palette().color(QPalette::WindowText));
            }
        }
        for (int i = 0; i < 2; ++i) {
            borders[i]->setVisible(marks[i]->isVisibleTo(this));
            borders[i]->setToolTip(marks[i]->toolTip());
            setBack(borders[i], foreOf(marks[i]));
        }
    } catch (...) {
        ScopeTrace(QStringLiteral(".UpdateInputWarningsProc err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::UpdatePowerSourceTip() {
    if (!m_pwrLogicPwrPresent || !m_pwrType) return;
    QString tip;
    netlib::skipFailure([&] { tip = common::LoadResString(10900) + m_pwrType->ValueText(); });
    netlib::skipFailure([&] {
        if (m_pwrLogicPwrPresent->FieldVal() == 1) tip += common::LoadResString(10901);
    });
    netlib::skipFailure([&] { BusVoltsLbl->setToolTip(tip); });
    netlib::skipFailure([&] { BusMeasLbl->setToolTip(tip); });
}

// ---- readouts ------------------------------------------------------------------------

void ScopeFormOwz::UpdateRMSeffective() {
    try {
        const double fast = m_rmsLvl ? m_rmsLvl->Value()->DblValue() : 0;
        const double slow = m_rmsLvlSlow ? m_rmsLvlSlow->Value()->DblValue() : 0;
        const RmsBar bar = rmsBar(fast, slow);
        RMSlevelLbl->setBarValue(bar.barValue); // the bar holds 0..100; the caption keeps the true level
        RMSlevelLbl->setCaption(bar.caption);
        RMSlevelLbl->setForeColor(bar.colour);
    } catch (...) {
        ScopeTrace(QStringLiteral(".UpdateRMSeffective err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::m_rmsPeak_ContentChanged(netlib::ValueObj* newVal) {
    try {
        double peak = 0;
        if (!newVal) {
            RMSpeakLbl->setText(common::LoadResString(6175) + QStringLiteral("---%"));
        } else {
            peak = newVal->Value()->DblValue();
            RMSpeakLbl->setText(common::LoadResString(6175) + QString::number(static_cast<std::int64_t>(std::trunc(peak))) +
                                QLatin1Char('%'));
        }
        const int inset = rmsMarkerInset(RMSpeakLine->width(), common::Twips::perPixelX());
        const double x = rmsMarkerX(common::Twips::fromPixelsX(RMSlevelLbl->x()), common::Twips::fromPixelsX(RMSlevelLbl->width()),
                                    inset, peak);
        RMSpeakLine->move(common::Twips::toPixelsX(x), RMSpeakLine->y());
        RMSpeakLine->raise();
    } catch (...) {
        ScopeTrace(QStringLiteral(".x err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::ResetRmsPeak() {
    if (!m_theNode) return;
    netlib::skipFailure([&] { need(m_rmsLvl, "RMS level")->Refresh(); });
    if (!m_rmsLvlSlow) {
        netlib::skipFailure(
            [&] { need(m_rmsPeak, "RMS peak")->Value()->StoreDouble(m_rmsLvl->Value()->DblValue()); });
        return;
    }
    netlib::skipFailure([&] { m_rmsLvlSlow->Refresh(); });
    netlib::skipFailure([&] {
        const double fast = need(m_rmsLvl, "RMS level")->Value()->DblValue();
        const double slow = m_rmsLvlSlow->Value()->DblValue();
        need(m_rmsPeak, "RMS peak")->Value()->StoreDouble(slow > fast ? slow : fast);
    });
}

void ScopeFormOwz::m_busVMeas_ContentChanged() {
    try {
        // Formatted once here; the tick shows it only when the text differs from what shows.
        const QString text = need(m_busVMeas, "bus voltage")->DisplayValue()->Text();
        m_busVoltsChanged = text != m_busVoltsText;
        if (m_busVoltsChanged) m_busVoltsPending = text;
    } catch (...) {
        ScopeTrace(QStringLiteral(".m_busVMeas_ContentChanged err=") + netlib::currentFailureDescription(), -1);
    }
}

void ScopeFormOwz::UpdatePosnDisplay() {
    if (!m_opMode) {
        PosUnitLbl->setToolTip(QString());
        return;
    }
    const PositionRule rule = positionRule(m_opMode->ValueText());
    PosUnitLbl->setVisible(rule.shown);
    m_posnZeroable = rule.zeroable;
    PosnMeasLbl->setVisible(PosUnitLbl->isVisibleTo(this));
    PosUnitLbl->setToolTip(rule.zeroable ? common::LoadResString(7500) : QString());
}

void ScopeFormOwz::zeroPosition() {
    // Only with a node that answers, and never out of the double-click.
    netlib::skipFailure([&] {
        if (!m_theNode || !m_theNode->IsOnline() || !m_posnZeroable || !m_posnMeas) return;
        const double p = m_posnMeas->DisplayValue()->DblValue();
        m_theNode->AdjustPosition(-p);
    });
}

bool ScopeFormOwz::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == OnlineLbl) {
            netlib::skipFailure([&] {
                if (m_theNode && m_theNode->IsOnline()) ClearAlerts();
            });
            return true;
        }
        if (watched == MoveProbLbl) {
            netlib::skipFailure([&] {
                MoveProbLbl->hide();
                m_moveProbTicks = 0;
                Q_EMIT UpdateTransientException(QString());
                m_moveProbShown = false;
            });
            return true;
        }
        if (watched == PosnMeasLbl || watched == PosUnitLbl || watched == VelMeasLbl || watched == VelUnitLbl) {
            zeroPosition();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == RMSpeakLbl) {
        netlib::skipFailure([&] { ResetRmsPeak(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- refresh ---------------------------------------------------------------------------

void ScopeFormOwz::UpdateOnlineLbl() {
    const auto paint = [this](const QString& text, const LabelColours& c, bool always) {
        if (always || OnlineLbl->text() != text || foreOf(OnlineLbl) != c.fore || backOf(OnlineLbl) != c.back) {
            OnlineLbl->setText(text);
            setColours(OnlineLbl, c.back, c.fore);
            // Painted as soon as the tick returns, in the same pass of the event loop. A repaint inside
            // the tick would paint everything else the window has pending as well: about 16 ms when the
            // tuning wizard has just opened and the main window waits to be painted disabled.
            OnlineLbl->update();
        }
    };
    bool fromNode = false;
    netlib::skipFailure([&] { fromNode = m_theNet && !m_theNet->NetworkBusy() && m_theNode; });
    if (fromNode) {
        netlib::skipFailure(
            [&] { paint(m_theNode->OnlineStateText(), onlineColours(m_theNode->NodeState()), false); });
        return;
    }
    const OfflineDisplay d = offlineDisplay(m_initializing, m_foundExar);
    netlib::skipFailure([&] { paint(d.text, d.colours, true); });
}

namespace {
/// A readout takes a text only when it is another (a new number of the same text repaints nothing).
void setTextIfOther(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}
} // namespace

void ScopeFormOwz::readoutsStep() {
    // Rewritten only when the raw number or the units changed.
    netlib::skipFailure([&] {
        const double p = need(m_posnMeas, "position")->Value()->DblValue();
        if (p != m_lastPosn || m_readoutsDirty) {
            setTextIfOther(PosnMeasLbl, m_posnMeas->DisplayValue()->Text());
            m_lastPosn = m_posnMeas->Value()->DblValue();
        }
    });
    netlib::skipFailure([&] {
        const double v = need(m_velMeas, "velocity")->Value()->DblValue();
        if (v != m_lastVel || m_readoutsDirty) {
            setTextIfOther(VelMeasLbl, m_velMeas->DisplayValue()->Text());
            m_lastVel = m_velMeas->Value()->DblValue();
        }
    });
    if (m_readoutsDirty) {
        netlib::skipFailure([&] {
            PosUnitLbl->setText(common::LoadResString(6111) + QStringLiteral(" (") +
                                need(m_posnMeas, "position")->DisplayValue()->UnitText(0) + QLatin1Char(')'));
        });
        netlib::skipFailure([&] {
            VelUnitLbl->setText(common::LoadResString(6112) + QStringLiteral(" (") +
                                velocityUnit(need(m_velMeas, "velocity")->DisplayValue()->UnitText(0)) +
                                QLatin1Char(')'));
        });
        m_readoutsDirty = false;
    }
    if (m_busVoltsChanged) {
        m_busVoltsText = m_busVoltsPending;
        m_busVoltsChanged = false;
        netlib::skipFailure([&] { setTextIfOther(BusMeasLbl, m_busVoltsText); });
    }
}

void ScopeFormOwz::m_zuqAppEvts_TimerTick() {
    platform::TickPart part("scope");
    // The height of the sections shown, with or without a node.
    netlib::skipFailure([&] { raiseScopeHeight(false); });
    // The rest only with a node that answers.
    if (!nodeOnline()) return;
    // 3 to 12. The oscilloscope: acquisition mode, trigger, dragged cursors, the
    // stored mode once the scope shows and the optimizer idles, redraws, monitor frame; with
    // the cursors' difference that follows the redraw, then the readouts. A capture's redraw, its
    // repaint, the controls' showing and the readouts' texts are the display's work: the motors'
    // tick does not wait for them.
    m_osc->logic().stepAfterTick([this] {
        if (!nodeOnline()) return;
        netlib::skipFailure([&] { oscilloscopeStep(); });
        netlib::skipFailure([&] { cursorDifferenceStep(); });
        readoutsStep();
    });
    if (m_driveStateChanged) {
        platform::TickPart part("drive state");
        netlib::skipFailure([&] { UpdateOnlineLbl(); });
        m_driveStateChanged = false;
    }
    if (m_alertsChanged) {
        platform::TickPart part("alerts");
        netlib::skipFailure([&] { UpdateShutdownMsg(); });
        m_alertsChanged = false;
    }
    {
        platform::TickPart part("status");
        netlib::skipFailure([&] { statusLightStep(); });
    }
    if (m_inputFuncsChanged) {
        platform::TickPart part("input warnings");
        netlib::skipFailure([&] { UpdateInputWarningsProc(); });
        m_inputFuncsChanged = false;
    }
    if (m_pwrChanged) {
        platform::TickPart part("power source");
        netlib::skipFailure([&] { UpdatePowerSourceTip(); });
        m_pwrChanged = false;
    }
}

void ScopeFormOwz::bindOscilloscope(netlib::PhysDriveObj* theNode) {
    osc::Oscilloscope::Node node;
    node.scope = need(m_scope, "scope");
    m_monPort = theNode->MonitorPort(0);
    node.monitorPort = m_monPort;
    for (netlib::ValNumObj* v : theNode->MonitorVariables()) node.monitorVariables.emplace_back(v->ItemNumber(), v->ItemName());
    for (netlib::ValNumObj* v : theNode->MonitorFilters()) node.monitorFilters.emplace_back(v->ItemNumber(), v->ItemName());
    // A tuning run owns the monitor output while its flag is up (the panel's own copy of the
    // flag is bound later in the binding).
    netlib::skipFailure([&] {
        netlib::FieldObj* running =
            theNode->ParamExists(168) ? theNode->Param(168)->Field(QStringLiteral("Optimizer Running")) : nullptr;
        node.restoreMonitor = !(running && running->FieldVal() != 0);
    });
    m_osc->attach(node);
}

bool ScopeFormOwz::nodeOnline() const {
    bool online = false;
    netlib::skipFailure([&] { online = m_theNode && m_theNode->IsOnline(); });
    return online;
}

void ScopeFormOwz::oscilloscopeStep() {
    m_osc->tick(optimizerRunning());
    // The section state may have changed with the tick's work.
    raiseScopeHeight(false);
}

void ScopeFormOwz::cursorDifferenceStep() {
    // From the cursors' numbers themselves, never from their formatted captions.
    m_cursorValueX1 = m_osc->logic().cursorValue(1);
    m_cursorValueX2 = m_osc->logic().cursorValue(2);
    const QString format = m_dataAcq ? m_dataAcq->ValueFormat() : QString();
    if (!CursorsYLbl) return;
    if (const std::optional<QString> text = m_cursorDelta.step(m_cursorValueX1, m_cursorValueX2, format))
        CursorsYLbl->setText(*text);
}

// ---- enabling ----------------------------------------------------------------------------

bool ScopeFormOwz::controlEnabled(const QWidget* control) {
    const QVariant v = control->property("Enabled");
    return v.isValid() ? v.toBool() : control->isEnabled();
}

void ScopeFormOwz::FormActivate(bool enable) {
    if (!m_theNet || !m_theNode) return;
    if (enable && m_inputFuncsDeferred) {
        m_inputFuncsChanged = true;
        m_inputFuncsDeferred = false;
    }
    activateChildren(this);
    m_osc->setPanelEnabled(m_enabled);
}

void ScopeFormOwz::activateChildren(QWidget* container) {
    static const QStringList kDisplayTypes = {
        QStringLiteral("Frame"),      QStringLiteral("NTGraph"),     QStringLiteral("SftTabs"),
        QStringLiteral("Label"),      QStringLiteral("LEDcontrol"),  QStringLiteral("RichTextBox"),
        QStringLiteral("SSTab"),      QStringLiteral("THBRotatedLabel"), QStringLiteral("DalFieldLED")};
    static const QStringList kKept = {QStringLiteral("OnlineLbl"),   QStringLiteral("inAWarn"),
                                      QStringLiteral("inBWarn"),     QStringLiteral("RefValsAndRanges"),
                                      QStringLiteral("monUnitsBox"), QStringLiteral("sweepLblBox"),
                                      QStringLiteral("timeLblBox"),  QStringLiteral("amplLblBox")};
    const auto children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* c : children) {
        const QString type = common::ControlTypes::TypeName(c);
        const QString name = c->objectName();
        try {
            auto triggerLevelOn = [&] {
                if (!m_dataAcq) return false;
                const int source = m_dataAcq->TriggerSource();
                return (source == 13 || source == 14) && m_enabled;
            };
            if (common::ControlUtils::IsInputControl(c)) {
                bool e = m_enabled;
                if (name == QLatin1String("Ref0OnOffCmd") || name == QLatin1String("Ref1OnOffCmd")) {
                    netlib::DataAcq* ref = !m_scope ? nullptr
                                           : name == QLatin1String("Ref0OnOffCmd") ? m_scope->RefTrace0()
                                                                                 : m_scope->RefTrace1();
                    bool samples = false;
                    if (ref) ref->HasSamples(1, samples);
                    e = m_scope && samples && m_enabled;
                } else if (name == QLatin1String("TriggerForcedCmd") || name == QLatin1String("TriggerSrcCombo")) {
                    e = m_dataAcq && m_enabled;
                } else if (name == QLatin1String("TriggerLvlTxt")) {
                    e = triggerLevelOn();
                }
                c->setEnabled(e);
                // The control's own state: the host may hold the whole panel off for a while
                // (its window inactive), and the tab order must not follow that.
                c->setFocusPolicy(c->isEnabledTo(this) ? Qt::StrongFocus : Qt::NoFocus);
            } else if (name == QLatin1String("TriggerLvlLbl")) {
                c->setEnabled(triggerLevelOn());
            } else if (kKept.contains(name)) {
                // keeps its state
            } else if (type == QLatin1String("Frame")) {
                // A Qt frame switched off would take every control inside with it,
                // the ones the rules keep live included: it keeps the state as a property,
                // and its caption takes the disabled colour.
                c->setProperty("Enabled", m_enabled);
                greyCaption(c, !m_enabled);
            } else if (kDisplayTypes.contains(type)) {
                c->setEnabled(m_enabled);
            }
        } catch (...) {
            ScopeTrace(typeName() + QStringLiteral(".FormActivate err=") + netlib::currentFailureDescription() +
                           QStringLiteral(" on a ") + type,
                       -1);
        }
        if (type == QLatin1String("Frame") || type == QLatin1String("PictureBox") || c == m_osc) activateChildren(c);
    }
}

} // namespace panels
