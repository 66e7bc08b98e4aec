#include "controls/Indicators.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/SkipFailure.h"

#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QPalette>

namespace controls {

// ---- LEDcontrol ------------------------------------------------------------

LEDcontrol::LEDcontrol(QWidget* parent) : QWidget(parent) {}

void LEDcontrol::setState(bool on) {
    if (on == m_state) return;
    m_state = on;
    update();
}
void LEDcontrol::setOnColor(const QColor& c) {
    m_on = c;
    update();
}
void LEDcontrol::setOffColor(const QColor& c) {
    m_off = c;
    update();
}
void LEDcontrol::setCaption(const QString& text) {
    m_caption = text;
    updateGeometry();
    update();
}

QSize LEDcontrol::sizeHint() const {
    const int d = fontMetrics().height();
    const int w = m_caption.isEmpty() ? d + 2 : d + 6 + fontMetrics().horizontalAdvance(m_caption);
    return {w, d + 2};
}

void LEDcontrol::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = qMin(height() - 2, fontMetrics().height());
    const QRectF light(1, (height() - d) / 2.0, d, d);
    QColor c = m_state ? m_on : m_off;
    if (!isEnabled()) c = c.darker(150);
    QRadialGradient g(light.center() - QPointF(d / 5.0, d / 5.0), d / 1.5);
    g.setColorAt(0, c.lighter(160));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.drawEllipse(light);
    if (!m_caption.isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(QRectF(d + 6, 0, width() - d - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    }
}

// ---- DalFieldLED -----------------------------------------------------------

DalFieldLED::DalFieldLED(QWidget* parent) : LEDcontrol(parent) {}

void DalFieldLED::setFieldObj(netlib::FieldObj* field) {
    if (m_field) disconnect(m_field, nullptr, this, nullptr);
    m_field = field;
    if (field) {
        connect(field, &netlib::FieldObj::UpdateView, this, &DalFieldLED::Refresh);
        connect(field, &QObject::destroyed, this, &DalFieldLED::Refresh, Qt::QueuedConnection);
    }
    Refresh();
}

void DalFieldLED::Refresh() {
    bool lit = false;
    if (m_field) {
        netlib::skipFailure([&] { lit = m_field->FieldVal() != 0; });
    }
    setState(lit);
}

// ---- ARProgressBar ---------------------------------------------------------

ARProgressBar::ARProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setForeColor(m_fore);
}

void ARProgressBar::setCaption(const QString& text) {
    if (text == m_caption) return;
    m_caption = text;
    update();
}

void ARProgressBar::setForeColor(const QColor& c) {
    // Set again each tick by their windows: an unchanged colour changes no palette.
    if (c == m_fore && palette().color(QPalette::Highlight) == c) return;
    m_fore = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, c);
    setPalette(pal);
}

void ARProgressBar::setBarValue(int value) {
    // The bar repaints with the next paint of its window: a new value asks for a repaint and
    // never paints at once (the progress bar of the platform would), so a tick that moves it
    // stays short.
    const int v = qBound(minimum(), value, maximum());
    if (v == this->value()) return;
    setUpdatesEnabled(false);
    setValue(v);
    setUpdatesEnabled(true);
}

QString ARProgressBar::text() const {
    return m_caption;
}

// ---- SSCommand -------------------------------------------------------------

SSCommand::SSCommand(QWidget* parent) : QPushButton(parent) {}

void SSCommand::setPicture(const QPixmap& picture) {
    m_picture = picture;
    setIcon(QIcon(picture));
    if (!picture.isNull()) setIconSize(picture.size());
}

void SSCommand::setForeColor(const QColor& c) {
    m_fore = c;
    // The enabled states only: disabled the button keeps the disabled text colour.
    const QPalette& now = palette();
    const auto holds = [&](QPalette::ColorGroup g) {
        return now.isBrushSet(g, QPalette::ButtonText) && now.color(g, QPalette::ButtonText) == c;
    };
    if (holds(QPalette::Active) && holds(QPalette::Inactive)) return; // already so (a tick sets it each time)
    QPalette pal = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) pal.setColor(g, QPalette::ButtonText, c);
    setPalette(pal);
}

void SSCommand::setEmphasis(bool on) {
    if (font().bold() == on && (font().resolveMask() & QFont::WeightResolved)) return; // already so
    QFont f = font();
    f.setBold(on);
    setFont(f);
}

// ---- THBRotatedLabel -------------------------------------------------------

THBRotatedLabel::THBRotatedLabel(QWidget* parent) : QWidget(parent) {}

void THBRotatedLabel::setCaption(const QString& text) {
    m_caption = text;
    updateGeometry();
    update();
}
void THBRotatedLabel::setForeColor(const QColor& c) {
    m_fore = c;
    update();
}
void THBRotatedLabel::setBackColor(const QColor& c) {
    m_back = c;
    update();
}

QSize THBRotatedLabel::sizeHint() const {
    return {fontMetrics().height() + 4, fontMetrics().horizontalAdvance(m_caption) + 8};
}

void THBRotatedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_back);
    // Disabled it reads as disabled, whatever its text colour.
    p.setPen(isEnabled() ? m_fore : palette().color(QPalette::Disabled, QPalette::WindowText));
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, m_caption);
}

// ---- RichTextBox -----------------------------------------------------------

RichTextBox::RichTextBox(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // A box that only shows text: the mouse selects (for copying), the keyboard does not,
    // so the box never draws a text cursor as if it took typing.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void RichTextBox::setTextRTF(const QString& rtf) {
    m_rtf = rtf;
    setHtml(rtfToHtml(rtf));
}

int RichTextBox::SelStart() const {
    return textCursor().selectionStart();
}

void RichTextBox::setSelStart(int position) {
    QTextCursor c = textCursor();
    c.setPosition(qBound(0, position, document()->characterCount() - 1));
    setTextCursor(c);
    ensureCursorVisible();
}

int RichTextBox::SelLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void RichTextBox::setSelLength(int length) {
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(qBound(start, start + length, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString RichTextBox::SelText() const {
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

QString RichTextBox::rtfToHtml(const QString& rtf) {
    // Groups carry their own character format; destinations ("{\fonttbl", "{\*...")
    // hold no text. The colour table is read for \cfN. Paragraph formatting (\li,
    // \fi, \sa, \sl, \qc and \ql, reset by \pard) applies to the paragraph a \par ends; a \par
    // with nothing before it is an empty line.
    struct Format {
        bool bold = false, italic = false, underline = false, skip = false, colorTable = false;
        bool bullet = false; // inside a \pntext group
        int color = 0;     // index into the colour table, 0 = automatic
        int halfPoints = 0; // 0 = the box's own size
    };
    struct Para {
        int leftTwips = 0, firstTwips = 0, afterTwips = 0, lineTwips = 0;
        bool centred = false; // \qc (\ql: left again)
    };
    QList<Format> stack{Format{}};
    QList<QColor> colors; // entry 0 of a table is usually empty: the automatic colour
    int red = 0, green = 0, blue = 0;
    bool anyComponent = false;
    Para para;
    QString html;
    QString paraHtml;
    // The bullet text of a \pntext group: a bulleted paragraph draws its bullet in
    // the paragraph's own character format, so the text waits for the first
    // character of the paragraph (or its end).
    QString pendingBullet;
    bool paraOpen = false;
    bool open = false; // a <span> for the present format is open
    Format shown;
    const auto closeSpan = [&] {
        if (open) paraHtml += QStringLiteral("</span>");
        open = false;
    };
    const auto sameLook = [](const Format& a, const Format& b) {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.color == b.color &&
               a.halfPoints == b.halfPoints;
    };
    const auto emitText = [&](const QString& text) {
        const Format& f = stack.last();
        if (f.skip || text.isEmpty()) return;
        if (f.bullet) {
            pendingBullet += text;
            return;
        }
        const QString t = pendingBullet + text;
        pendingBullet.clear();
        paraOpen = true;
        if (!open || !sameLook(f, shown)) {
            closeSpan();
            QString style = QStringLiteral("font-weight:%1;font-style:%2;text-decoration:%3")
                                .arg(f.bold ? QStringLiteral("bold") : QStringLiteral("normal"),
                                     f.italic ? QStringLiteral("italic") : QStringLiteral("normal"),
                                     f.underline ? QStringLiteral("underline") : QStringLiteral("none"));
            if (f.color > 0 && f.color < colors.size() && colors[f.color].isValid())
                style += QStringLiteral(";color:%1").arg(colors[f.color].name());
            if (f.halfPoints > 0) style += QStringLiteral(";font-size:%1pt").arg(f.halfPoints / 2.0);
            paraHtml += QStringLiteral("<span style=\"%1\">").arg(style);
            open = true;
            shown = f;
        }
        paraHtml += t.toHtmlEscaped();
    };
    // Emits a waiting bullet text in the present format (then the paragraph's text follows).
    const auto takeBullet = [&] {
        if (pendingBullet.isEmpty() || stack.last().bullet || stack.last().skip) return;
        const QString b = pendingBullet;
        pendingBullet.clear();
        emitText(b);
    };
    const auto px = [](int twips) { return qRound(twips / 15.0); };
    const auto endParagraph = [&] {
        takeBullet();
        closeSpan();
        QString style = QStringLiteral("margin-top:0px;margin-bottom:%1px").arg(px(para.afterTwips));
        if (para.leftTwips) style += QStringLiteral(";margin-left:%1px").arg(px(para.leftTwips));
        if (para.firstTwips) style += QStringLiteral(";text-indent:%1px").arg(px(para.firstTwips));
        if (para.lineTwips > 0) style += QStringLiteral(";line-height:%1px").arg(px(para.lineTwips));
        if (para.centred) style += QStringLiteral(";text-align:center");
        html += QStringLiteral("<p style=\"%1\">%2</p>").arg(style, paraOpen ? paraHtml : QStringLiteral("&nbsp;"));
        paraHtml.clear();
        paraOpen = false;
    };
    const auto lineBreak = [&] {
        if (stack.last().skip) return;
        closeSpan();
        paraHtml += QStringLiteral("<br/>");
        paraOpen = true;
    };
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        if (c == u'{') {
            stack.append(stack.last());
        } else if (c == u'}') {
            if (stack.size() > 1) stack.removeLast();
        } else if (c == u';' && stack.last().colorTable) {
            colors << (anyComponent ? QColor(red, green, blue) : QColor());
            red = green = blue = 0;
            anyComponent = false;
        } else if (c == u'\\') {
            if (i + 1 >= rtf.size()) break;
            const QChar n = rtf[i + 1];
            if (n == u'\\' || n == u'{' || n == u'}') {
                emitText(QString(n));
                ++i;
            } else if (n == u'\'') {
                bool ok = false;
                const int code = rtf.mid(i + 2, 2).toInt(&ok, 16);
                // In a bullet text, B7 is the symbol font's bullet.
                if (ok) emitText(QString(QChar(code == 0xB7 && stack.last().bullet ? 0x2022 : code)));
                i += 3;
            } else if (n == u'*') {
                stack.last().skip = true;
                ++i;
            } else if (n.isLetter()) {
                qsizetype j = i + 1;
                while (j < rtf.size() && rtf[j].isLetter())
                    ++j;
                const QString word = rtf.mid(i + 1, j - i - 1);
                qsizetype k = j;
                if (k < rtf.size() && (rtf[k] == u'-' || rtf[k].isDigit())) ++k;
                while (k < rtf.size() && rtf[k].isDigit())
                    ++k;
                const QString arg = rtf.mid(j, k - j);
                if (k < rtf.size() && rtf[k] == u' ') ++k; // the delimiter blank belongs to the word
                i = k - 1;
                const bool off = arg == QLatin1String("0");
                const int num = arg.toInt();
                Format& f = stack.last();
                if (word == QLatin1String("b"))
                    f.bold = !off;
                else if (word == QLatin1String("i"))
                    f.italic = !off;
                else if (word == QLatin1String("ul"))
                    f.underline = !off;
                else if (word == QLatin1String("ulnone"))
                    f.underline = false;
                else if (word == QLatin1String("plain"))
                    f.bold = f.italic = f.underline = false, f.color = 0, f.halfPoints = 0;
                else if (word == QLatin1String("cf"))
                    f.color = num;
                else if (word == QLatin1String("fs"))
                    f.halfPoints = num;
                else if (word == QLatin1String("red"))
                    red = num, anyComponent = true;
                else if (word == QLatin1String("green"))
                    green = num, anyComponent = true;
                else if (word == QLatin1String("blue"))
                    blue = num, anyComponent = true;
                else if (word == QLatin1String("pard"))
                    para = Para{};
                else if (word == QLatin1String("li"))
                    para.leftTwips = num;
                else if (word == QLatin1String("fi"))
                    para.firstTwips = num;
                else if (word == QLatin1String("qc"))
                    para.centred = true;
                else if (word == QLatin1String("ql"))
                    para.centred = false;
                else if (word == QLatin1String("sa"))
                    para.afterTwips = num;
                else if (word == QLatin1String("sl"))
                    para.lineTwips = num;
                else if (word == QLatin1String("par")) {
                    if (!f.skip) endParagraph();
                } else if (word == QLatin1String("line"))
                    lineBreak();
                else if (word == QLatin1String("tab"))
                    emitText(QStringLiteral("\u2003"));
                else if (word == QLatin1String("colortbl")) {
                    f.skip = true;
                    f.colorTable = true;
                } else if (word == QLatin1String("pntext")) {
                    f.bullet = true;
                } else if (word == QLatin1String("fonttbl") || word == QLatin1String("stylesheet") ||
                           word == QLatin1String("info"))
                    f.skip = true;
            } else {
                ++i; // a control symbol without meaning here
            }
        } else if (c == u'\r' || c == u'\n') {
            // line ends in RTF source are not text
        } else {
            emitText(QString(c));
        }
    }
    // A trailing paragraph mark ends the text; it adds no empty line.
    if (paraOpen) endParagraph();
    return html;
}

} // namespace controls
