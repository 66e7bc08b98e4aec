#pragma once
// The contents of one report, without a window: the title, section headings and
// item lines of one or two columns, stacked top to bottom. All positions and
// sizes are twips. The report window shows these labels, the printer reads them
// back, and GenericContents turns them into plain text.

#include <QtCore/QString>
#include <QtGui/QRgb>

#include <memory>
#include <vector>

namespace halvane {

struct ReportFont {
    QString face = QStringLiteral("Arial");
    double size = 9;
    bool bold = false;
    bool italic = false;
};

enum class LabelKind { Caption, Heading, Left, Right };
enum class LabelAlign { Left = 0, Right = 1, Centre = 2 };

struct ReportLabel {
    LabelKind kind = LabelKind::Left;
    QString text;
    ReportFont font;
    LabelAlign align = LabelAlign::Left;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool visible = false;
    bool grey = false;
    int itemIndex = -1; // headings: item lines added before it; items: their line
    // Colours: 0xFFxxxxxx literal RGB, otherwise a system colour code.
    std::uint32_t textColor = 0x80000012u;
    std::uint32_t backColor = 0x8000000Fu;
    double bottom() const { return top + height; }
};

/// How tall a text is once wrapped; the window uses the GUI's font metrics,
/// tests a fixed fake.
class ReportTextMetrics {
public:
    virtual ~ReportTextMetrics() = default;
    /// Height of one line ("Mj") in the font.
    virtual double lineHeight(const ReportFont& font) = 0;
    /// Height of text word-wrapped to width (at least one line).
    virtual double wrappedHeight(const ReportFont& font, const QString& text, double width) = 0;
    virtual double textWidth(const ReportFont& font, const QString& text) = 0;
};

class ReportContent {
public:
    /// Width of the heading template as designed, used without a printer.
    static constexpr double kDesignWidth = 5625;
    static constexpr std::uint32_t kHighlightText = 0x8000000Eu;
    static constexpr std::uint32_t kHighlight = 0x8000000Du;
    static constexpr std::uint32_t kButtonText = 0x80000012u;
    static constexpr std::uint32_t kButtonFace = 0x8000000Fu;
    static constexpr std::uint32_t kGrey = 0xFF7F7F7Fu;

    explicit ReportContent(ReportTextMetrics* metrics);

    /// Empties the report; halfPageWidth is the printer's page width / 2.2, or
    /// <= 0 when there is no printer (the heading template keeps its width).
    void ClearForm(double halfPageWidth = 0);

    QString ReportTitle() const;
    void setReportTitle(const QString& title);
    QString FootingCenter() const { return m_footing; }
    void setFootingCenter(const QString& footing) { m_footing = footing; }
    bool NumberedItems() const { return m_numbered; }
    void setNumberedItems(bool on) { m_numbered = on; }
    bool LeftJustifyLeft() const { return m_leftJustifyLeft; }
    void setLeftJustifyLeft(bool on) { m_leftJustifyLeft = on; }
    double LeftColWidth() const { return m_leftColWidth; }
    void setLeftColWidth(double w) { m_leftColWidth = w; }
    double RightColWidth() const { return m_rightColWidth; }
    void setRightColWidth(double w) { m_rightColWidth = w; }
    double ColGap() const { return m_colGap; }
    void setColGap(double g) { m_colGap = g; }

    void AddMajorHeader(const QString& text, std::uint32_t textColor = kHighlightText, int alignment = 0,
                        std::uint32_t back = kHighlight);
    void AddItemLine(const QString& leftText, const QString& rightText, const QString& typeFace = QStringLiteral("Arial"),
                     double typeSize = 9, bool typeBold = false, bool typeItalic = false, bool typeGray = false,
                     double leading = 0, double leftMargin = 0);
    void AddSingleItem(const QString& text, const QString& typeFace = QStringLiteral("Arial"), double typeSize = 9,
                       bool typeBold = false, double leading = 0, double extraLeftMargin = 0,
                       std::uint32_t typeColor = kButtonText, std::uint32_t typeBackColor = kButtonFace);
    void AddTwoItemsLine(const QString& leftText, double leftLoc, const QString& rightText, double rightLoc,
                         const QString& typeFace = QStringLiteral("Arial"), double typeSize = 9, bool typeBold = false,
                         double leading = 0);
    /// Reserves height twips for a picture (hundredths of a millimetre converted).
    void AddPicture(double widthHmm, double heightHmm);
    double CalcTextWidth(const QString& text, const QString& typeFace = QStringLiteral("Arial"), double typeSize = 9,
                         bool typeBold = false);

    /// The report as plain text (item lines with their headings, CR LF between).
    QString GenericContents() const;

    /// Every label in the order it was created (the caption and the three
    /// templates first).
    const std::vector<ReportLabel>& labels() const { return m_labels; }
    const ReportLabel& caption() const { return m_labels[0]; }
    /// Labels that belong to the report now (the title excluded), in creation
    /// order: headings and item labels in use.
    std::vector<const ReportLabel*> bodyLabels() const;
    /// Bottom of the last element + 100 (the scroll range).
    double range() const { return m_range; }
    int itemCount() const { return m_itemCount; }
    int headingCount() const { return m_headingCount; }
    /// Height of "Mj" in the font of the last item line.
    double lineHeight() const { return m_lineHeight; }
    /// Height of "M" in that font (the scroll step of Up and Down).
    double scrollLine() const;
    std::uint64_t generation() const { return m_generation; }

private:
    ReportLabel& heading(int i);
    ReportLabel& leftLabel(int i);
    ReportLabel& rightLabel(int i);
    void ensureItem(int i);
    QString numbered(const QString& text);
    double baseLeft() const { return leftLabel(0).left; }
    const ReportLabel& leftLabel(int i) const;
    void fitHeight(ReportLabel& l);
    /// Starts the current item's row in this font (the row's line height follows it).
    ReportFont beginRow(const QString& typeFace, double typeSize, bool typeBold, bool typeItalic);
    /// Shows l as a label of the current row, its height following its text.
    void placeLabel(ReportLabel& l, const QString& text, const ReportFont& font, LabelAlign align, bool grey,
                    double left, double width);
    /// Ends the current row: the next one starts height + leading below its top.
    void endRow(double height, double leading);

    ReportTextMetrics* m_metrics;
    std::vector<ReportLabel> m_labels;
    std::vector<int> m_headingIdx, m_leftIdx, m_rightIdx;
    int m_headingCount = 0;
    int m_itemCount = 0;
    int m_pictureCount = 0;
    int m_itemNumber = 0;
    double m_nextTop = 0;
    double m_lineHeight = 0;
    ReportFont m_lastFont;
    QString m_footing = QStringLiteral(" ");
    double m_leftColWidth = 0, m_rightColWidth = 0, m_colGap = 0;
    double m_headingWidth = kDesignWidth;
    bool m_numbered = false;
    bool m_leftJustifyLeft = false;
    double m_range = 0;
    std::uint64_t m_generation = 0;
};

} // namespace halvane
