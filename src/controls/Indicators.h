#pragma once
// Display controls of the panels: the LED indicator, the LED of a bound bit
// field, the progress bar, the 3-D command button, the rotated label and the
// rich-text box for two-line captions.

#include "netlib/api/FieldObj.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QWidget>

namespace netlib {
class FieldObj;
}

namespace controls {

/// A round light with a caption to its right: lit (on colour) while State is True.
class LEDcontrol : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "LEDcontrol")
    Q_PROPERTY(bool State READ State WRITE setState)
    Q_PROPERTY(QColor OnColor READ OnColor WRITE setOnColor)
    Q_PROPERTY(QColor OffColor READ OffColor WRITE setOffColor)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
public:
    explicit LEDcontrol(QWidget* parent = nullptr);
    bool State() const { return m_state; }
    void setState(bool on);
    QColor OnColor() const { return m_on; }
    void setOnColor(const QColor& c);
    QColor OffColor() const { return m_off; }
    void setOffColor(const QColor& c);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& text);
    QString ToolTipText() const { return toolTip(); }
    void setToolTipText(const QString& text) { setToolTip(text); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_state = false;
    QColor m_on{0, 220, 0};
    QColor m_off{64, 0, 0};
    QString m_caption;
};

/// An LED lit while its bound field is non-zero; it follows the field's UpdateView.
class DalFieldLED : public LEDcontrol {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "DalFieldLED")
    Q_PROPERTY(QString FieldKey READ FieldKey WRITE setFieldKey)
public:
    explicit DalFieldLED(QWidget* parent = nullptr);
    QString FieldKey() const { return m_fieldKey; }
    void setFieldKey(const QString& key) { m_fieldKey = key; }
    netlib::FieldObj* FieldObj() const { return m_field.data(); }
    /// Binds the field (null unbinds: dark).
    void setFieldObj(netlib::FieldObj* field);
    void Refresh();

private:
    QPointer<netlib::FieldObj> m_field;
    QString m_fieldKey;
};

/// A progress bar from 0 to 100 with a caption on the bar and its own bar colour.
class ARProgressBar : public QProgressBar {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "ARProgressBar")
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
public:
    explicit ARProgressBar(QWidget* parent = nullptr);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& text);
    QColor ForeColor() const { return m_fore; }
    void setForeColor(const QColor& c);
    QString ToolTipText() const { return toolTip(); }
    void setToolTipText(const QString& text) { setToolTip(text); }
    /// Sets the value, held inside the bar's range; the bar is repainted later, never at once.
    void setBarValue(int value);
    QString text() const override;

private:
    QString m_caption;
    QColor m_fore{0, 0, 160};
};

/// A command button with a picture, its own text colour and an emphasis (bold).
class SSCommand : public QPushButton {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "SSCommand")
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(QString ToolTipText READ toolTip WRITE setToolTip)
    Q_PROPERTY(QPixmap Picture READ Picture WRITE setPicture)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(bool Emphasis READ Emphasis WRITE setEmphasis)
public:
    explicit SSCommand(QWidget* parent = nullptr);
    QPixmap Picture() const { return m_picture; }
    void setPicture(const QPixmap& picture);
    QColor ForeColor() const { return m_fore; }
    void setForeColor(const QColor& c);
    bool Emphasis() const { return font().bold(); }
    void setEmphasis(bool on);

private:
    QPixmap m_picture;
    QColor m_fore;
};

/// A label whose text runs upwards, with a text and a back colour.
class THBRotatedLabel : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "THBRotatedLabel")
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
public:
    explicit THBRotatedLabel(QWidget* parent = nullptr);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& text);
    QColor ForeColor() const { return m_fore; }
    void setForeColor(const QColor& c);
    QColor BackColor() const { return m_back; }
    void setBackColor(const QColor& c);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_caption;
    QColor m_fore{Qt::black};
    QColor m_back{Qt::transparent};
};

/// A read-only rich-text box; TextRTF takes a whole RTF text: font and colour
/// tables, \cfN colours, \b, \i, \ul, \fsN sizes, paragraphs with \li, \fi, \sa,
/// \sl and \qc (centred; reset by \pard), \par, \line, \tab, escaped characters (\'B7) and
/// bullet texts (\pntext). The user can select its text; print() prints it.
class RichTextBox : public QTextBrowser {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "RichTextBox")
    Q_PROPERTY(QString TextRTF READ TextRTF WRITE setTextRTF)
    Q_PROPERTY(int SelStart READ SelStart WRITE setSelStart)
    Q_PROPERTY(int SelLength READ SelLength WRITE setSelLength)
    Q_PROPERTY(QString SelText READ SelText)
public:
    explicit RichTextBox(QWidget* parent = nullptr);
    QString TextRTF() const { return m_rtf; }
    void setTextRTF(const QString& rtf);
    /// The selection's start (characters from the beginning); setting it clears
    /// the selection and shows that place.
    int SelStart() const;
    void setSelStart(int position);
    int SelLength() const;
    void setSelLength(int length);
    QString SelText() const;
    /// The HTML of an RTF text (what TextRTF shows).
    static QString rtfToHtml(const QString& rtf);

private:
    QString m_rtf;
};

} // namespace controls
