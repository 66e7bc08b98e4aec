/*
 * Builds a modal dialog in code, fills it and places it. The constructor makes the widgets and
 * layouts first and then runs Form_Load, which sets the fixed texts, sizes the window and centres
 * it; showEvent centres it again. Accepting and rejecting both end in done(), which clears the
 * network pointer before QDialog finishes. The logo is painted at run time rather than loaded, and
 * the system text comes from the driver library through a buffer that grows until the text fits.
 */
#include "halvane/foundation/AboutForm.h"

#include "halvane/foundation/ProductInfo.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/SkipFailure.h"

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>

namespace halvane {

const QString AboutForm::kFileDescription =
    QStringLiteral("Set-up, tuning and diagnostics of integrated servo motors");
const QString AboutForm::kLegalCopyright = QStringLiteral("Copyright \u00A9 Dalvor. All rights reserved.");

namespace {

/// The product logo, drawn once.
QPixmap productLogo() {
    QPixmap logo(96, 96);
    // A new QPixmap holds undefined pixels, so it is cleared before painting; transparent keeps
    // the area outside the rounded square see-through.
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 96, 96);
    fill.setColorAt(0, QColor(0x1E, 0x5A, 0x9C));
    fill.setColorAt(1, QColor(0x0B, 0x2A, 0x4A));
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 16, 16);
    // A motor shaft seen end-on: ring and hub.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xF2, 0xB1, 0x34), 6));
    p.drawEllipse(QPointF(48, 48), 28, 28);
    p.setBrush(QColor(0xF2, 0xB1, 0x34));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(48, 48), 9, 9);
    QPainterPath key;
    // The key overlaps the ring: it runs from y 20 to 34, while the ring's pen, 6 wide on radius
    // 28, covers y 17 to 23 at the top. It ends 5 above the hub, whose top edge is at y 39.
    key.addRect(QRectF(45, 20, 6, 14));
    p.drawPath(key);
    return logo;
}

} // namespace

AboutForm::AboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setModal(true);

    Panel3D1 = new QFrame(this);
    Panel3D1->setObjectName(QStringLiteral("Panel3D1"));
    Panel3D1->setFrameShape(QFrame::Panel);
    Panel3D1->setFrameShadow(QFrame::Raised);

    DisplayLogo = new QLabel(Panel3D1);
    DisplayLogo->setObjectName(QStringLiteral("DisplayLogo"));
    DisplayLogo->setPixmap(productLogo());
    DisplayLogo->setVisible(false);

    // The panel becomes the parent and owner of the label, so Panel3D1 must exist before this is
    // called. A pointSize of 0 keeps the font size the label already has.
    auto makeLabel = [this](const char* name, int pointSize, bool bold) {
        auto* label = new QLabel(Panel3D1);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont font = label->font();
        if (pointSize > 0) font.setPointSize(pointSize);
        font.setBold(bold);
        label->setFont(font);
        return label;
    };
    TitleLabel = makeLabel("TitleLabel", 14, true);
    Description = makeLabel("Description", 0, false);
    CopyrightLbl = makeLabel("CopyrightLbl", 0, false);
    SystemInfoLbl = makeLabel("SystemInfoLbl", 0, false);
    ProgLbl = makeLabel("ProgLbl", 0, false);

    auto makeLine = [this](const char* name) {
        auto* line = new QFrame(Panel3D1);
        line->setObjectName(QString::fromLatin1(name));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    Line1 = makeLine("Line1");
    Line2 = makeLine("Line2");

    OkButton = new QPushButton(QStringLiteral("Close"), Panel3D1);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    // accept() goes through done(), as Esc does by way of reject(), so the button needs no
    // clean-up of its own.
    connect(OkButton, &QPushButton::clicked, this, [this] { netlib::skipFailure([this] { accept(); }); });

    auto* head = new QHBoxLayout;
    head->addWidget(DisplayLogo, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->addWidget(TitleLabel);
    titles->addWidget(Description);
    titles->addWidget(CopyrightLbl);
    titles->addStretch(1);
    head->addLayout(titles, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);

    auto* panel = new QVBoxLayout(Panel3D1);
    panel->addLayout(head);
    panel->addWidget(Line1);
    panel->addWidget(SystemInfoLbl);
    panel->addWidget(ProgLbl);
    panel->addWidget(Line2);
    panel->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(Panel3D1);
    setMinimumWidth(460);

    // Must come last: Form_Load writes to the labels and takes the window size from the finished
    // layouts.
    Form_Load();
}

AboutForm::~AboutForm() = default;

void AboutForm::Form_Load() {
    TitleLabel->setText(PROJECT::ProductName() + QStringLiteral(" ") + XmlRegFormShimware::AppVersionText());
    Description->setText(kFileDescription);
    DisplayLogo->setVisible(true);
    CopyrightLbl->setText(kLegalCopyright);
    setWindowTitle(QString());
    SystemInfoLbl->setText(osVersionText());
    // Size first, then place: the centred position depends on the size the new texts need.
    adjustSize();
    centre();
}

void AboutForm::centre() {
    XmlRegFormShimware::CenterFormOn(this, parentWidget());
}

void AboutForm::showEvent(QShowEvent* event) {
    // The size is final only once the window is about to show.
    centre();
    QDialog::showEvent(event);
}

// Tries buffers of 150, 600, 2400, 9600 and 38400 bytes; the next step, 153600, is past the limit
// and ends the loop.
QString AboutForm::osVersionText() {
    // The library fills a NUL-terminated text into the buffer it is given; a
    // text that fills the buffer may have been cut, so ask again with more room.
    for (int size = 150; size <= 65536; size *= 4) {
        QByteArray buffer(size, '\0');
        if (netlib::infcOSversionA(buffer.data(), size) != 0) return {};
        // The count is bounded by the buffer size, so it stops inside the buffer even if no NUL
        // was written.
        const int length = static_cast<int>(qstrnlen(buffer.constData(), static_cast<uint>(size)));
        // With 150 bytes a length of 148 counts as complete, but 149 is also what a cut text would
        // give, so the 600-byte buffer is tried next.
        if (length < size - 1) return QString::fromLocal8Bit(buffer.constData(), length).trimmed();
    }
    // Reached when the text fills even the largest buffer; the caller sees the same empty text as
    // after a failed call.
    return {};
}

// The dialog does not own the object: the QPointer turns null by itself when the object is
// destroyed, and done() clears it earlier.
void AboutForm::setNetworkRef(netlib::NetLib* vNewValue) {
    m_net = vNewValue;
}

netlib::NetLib* AboutForm::networkRef() const {
    return m_net.data();
}

QString AboutForm::ProgressTxt() const {
    return ProgLbl->text();
}

void AboutForm::setProgressTxt(const QString& newTxt) {
    ProgLbl->setText(newTxt);
    // The new text may need another height, so the window is resized, but it is not centred again
    // here.
    adjustSize();
    repaint();
}

// isHidden() reports the button's own setting; isVisible() would also be false while the dialog
// itself is not yet shown.
bool AboutForm::ShowCloseUI() const {
    return !OkButton->isHidden();
}

void AboutForm::setShowCloseUI(bool newState) {
    OkButton->setVisible(newState);
}

void AboutForm::done(int result) {
    m_net = nullptr; // closing by any means drops the network reference
    QDialog::done(result);
}

} // namespace halvane
