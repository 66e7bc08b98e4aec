#pragma once
// Colouring of the BASIC dialect in the script editor: keywords, strings, comments
// and numbers. Nothing spans a line in the dialect, so each line is coloured alone.

#include <Qsci/qscilexercustom.h>

namespace halvane {

class GvbLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    enum Style { Default = 0, Keyword = 1, String = 2, Comment = 3, Number = 4 };

    explicit GvbLexer(QObject* parent = nullptr);
    const char* language() const override { return "Pivotra Basic"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    void styleText(int start, int end) override;

    /// The styles of one line of text, one per byte of its UTF-8 form.
    static QVector<int> styleLine(const QByteArray& line);
};

} // namespace halvane
