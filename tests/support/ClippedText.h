#pragma once
// Texts a user cannot read whole: every shown label, button, check box, option,
// frame caption, combo box, edit field and rich-text box of a window whose text
// needs more room than its widget has, and every shown widget that its parent cuts
// off. One line per finding: "object name (class): text - needs N px, has M px".

#include <QtGui/QFontMetrics>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace testsupport {

namespace clipped {

/// The widest line of text as drawn in w's font (the mnemonic '&' of a button not counted).
inline int textWidth(const QWidget* w, QString text, bool mnemonic) {
    if (mnemonic) text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    const QFontMetrics fm = w->fontMetrics();
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

inline QString where(const QWidget* w, const QString& text) {
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(no name)") : w->objectName();
    return QStringLiteral("%1 (%2): \"%3\"").arg(name, QString::fromLatin1(w->metaObject()->className()), text);
}

} // namespace clipped

/// What the shown widgets under window (the window itself included) cut off.
inline QStringList clippedTexts(QWidget* window) {
    using clipped::textWidth;
    using clipped::where;
    QStringList found;
    auto check = [&](const QWidget* w, const QString& text, int need, int has) {
        if (need > has)
            found << QStringLiteral("%1 - needs %2 px, has %3 px").arg(where(w, text)).arg(need).arg(has);
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) || w->width() <= 0) continue;
        // A widget that its parent cuts off (a scrolled area's contents aside).
        if (QWidget* p = w->parentWidget(); p && !w->isWindow() && p->inherits("QWidget") &&
                                             !p->objectName().startsWith(QLatin1String("qt_scrollarea"))) {
            const QRect inParent = w->geometry();
            if (!p->rect().contains(inParent) && !inParent.intersected(p->rect()).isEmpty() &&
                !qobject_cast<QLineEdit*>(w) && !w->objectName().startsWith(QLatin1String("qt_")))
                found << QStringLiteral("%1 - cut off by its parent %2 (%3 in %4x%5)")
                             .arg(where(w, QString()), p->objectName())
                             .arg(QStringLiteral("%1,%2 %3x%4")
                                      .arg(inParent.x())
                                      .arg(inParent.y())
                                      .arg(inParent.width())
                                      .arg(inParent.height()))
                             .arg(p->width())
                             .arg(p->height());
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString text = l->text();
            if (text.trimmed().isEmpty() || !l->pixmap().isNull() || Qt::mightBeRichText(text)) continue;
            const QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            if (l->wordWrap())
                check(l, text, l->heightForWidth(l->width()), l->height());
            else
                check(l, text, textWidth(l, text, false), r.width());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            const QString text = b->text();
            if (text.trimmed().isEmpty()) continue;
            int need = textWidth(b, text, true);
            if (!b->icon().isNull()) need += b->iconSize().width() + 4;
            if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
                const bool check = qobject_cast<QCheckBox*>(b) != nullptr;
                need += b->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                                nullptr, b) +
                        b->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                                      : QStyle::PM_RadioButtonLabelSpacing,
                                                nullptr, b);
            } else {
                need += 12; // the frame of a push button and a little room either side of its text
            }
            check(b, text, need, b->width());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (!g->title().trimmed().isEmpty()) check(g, g->title(), textWidth(g, g->title(), true) + 4, g->width());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (c->currentText().isEmpty()) continue;
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            check(c, c->currentText(), textWidth(c, c->currentText(), false), field.width());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal) continue;
            QStyleOptionFrame opt;
            opt.initFrom(e);
            const QRect field = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
            check(e, e->text(), textWidth(e, e->text(), false) + 4, field.width());
        } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
            // A rich text that shows no scroll bar must fit its box.
            if (t->toPlainText().trimmed().isEmpty() || t->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) continue;
            QTextDocument* doc = t->document();
            check(t, t->toPlainText(), static_cast<int>(doc->idealWidth()), t->viewport()->width());
            check(t, t->toPlainText(), static_cast<int>(doc->size().height()), t->viewport()->height());
        }
    }
    return found;
}

} // namespace testsupport
