#pragma once
// The report window: shows one report (its ReportContent) in a scrolling area,
// prints it two columns to a sheet, previews it, and asks its host to rebuild
// or save it.

#include "halvane/files/ReportContent.h"
#include "halvane/files/ReportPrinter.h"
#include "halvane/files/frmPreview.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;

namespace netlib {
class NetAdapter;
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class frmPreview;

/// Label heights from the screen fonts' word wrap.
class QtReportMetrics : public ReportTextMetrics {
public:
    double lineHeight(const ReportFont& font) override;
    double wrappedHeight(const ReportFont& font, const QString& text, double width) override;
    double textWidth(const ReportFont& font, const QString& text) override;
};

class frmReport : public QMainWindow {
    Q_OBJECT
public:
    explicit frmReport(QWidget* parent = nullptr);
    ~frmReport() override;

    ReportContent& content() { return m_content; }
    const ReportContent& content() const { return m_content; }

    void ShowMe();
    QString ReportTitle() const { return m_content.ReportTitle(); }
    void setReportTitle(const QString& title);
    void ClearForm();
    QString GenericContents() const { return m_content.GenericContents(); }
    void setNet(netlib::NetLib* net);
    netlib::NetLib* Net() const { return m_net; }
    netlib::NetAdapter* adapter() const { return m_adapter; }
    void setNode(netlib::PhysDriveObj* node) { m_node = node; }
    netlib::PhysDriveObj* Node() const { return m_node; }

    /// Prints on printer (a print job or PDF); the result tells whether it failed.
    PrintResult ExternalPrint(QPrinter* printer, int pageNum = 1);
    /// The page width / 2.2 of the current printer, or 0 without one.
    static double printerHalfWidth();

    /// Brings the labels on screen up to the contents.
    void syncView();
    /// The sheet as wide as the view (at least the report), the section bars to its right margin.
    void fitSheet();
    void scrollTo(double twips);
    double scrollPosition() const;
    bool previewRunning() const { return m_previewRunning; }
    frmPreview* preview() const { return m_pagePreview; }

    // Menu commands (public for tests).
    void fileRefreshItem_Click();
    void fileSaveItem_Click();
    void mnuFilePrint_Click();
    void mnuFilePrintPreview_Click();

signals:
    void SaveReport(QString& filePath);
    void Closing();
    void RebuildContents();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reportPrintFailure(const QString& failure);
    void scrollKey(int key, double wheel = 0);

    QtReportMetrics m_metrics;
    ReportContent m_content;
    QScrollArea* m_scroll;
    QWidget* m_sheet;
    /// The room the report's elements take with the margins on both sides (pixels).
    int m_sheetWidth = 0;
    /// The sheet's margin left of the report, and right of it (twips).
    static constexpr double kSheetMargin = 120;
    /// A section bar on the sheet and the report's own width of it (pixels).
    struct SectionBar {
        QLabel* label;
        int reportWidth;
    };
    /// The section bars of the labels shown (syncView makes them all anew).
    QList<SectionBar> m_bars;
    QAction* m_previewItem;
    netlib::NetLib* m_net = nullptr;
    netlib::NetAdapter* m_adapter = nullptr;
    netlib::PhysDriveObj* m_node = nullptr;
    int m_instance = 1;
    std::uint64_t m_shownGeneration = ~0ull;
    int m_shownItems = -1, m_shownHeadings = -1;
    QPointer<frmPreview> m_pagePreview;
    bool m_nextPage = false;
    bool m_previewClosed = false;
    bool m_previewRunning = false;
    bool m_closeAfterPreview = false;
};

} // namespace halvane
