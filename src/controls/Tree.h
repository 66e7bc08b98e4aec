#pragma once
// The tree-list control: a list of rows with cells, each row carrying a text
// of row data, found again by that data. Rows are addressed by handles (an int
// above 0; 0 means "no row") that stay valid until the rows are removed.
// Colours are BGR Longs as the form runtime writes them (0xFF is red); a value
// with the top bit set names a system colour (0x80000005 = window background).
// Images are numbered from 1 in the order they were added to the image list;
// a cell whose image number has no image shows none.
//
// In-place editing starts only through EditCell: BeforeCellEdit may cancel it
// or change the text the editor starts with; AfterCellEdit carries the text
// the user confirmed and does not change the cell (the handler decides what
// the cell shows). A closed editor whose text was not confirmed (Esc, focus
// lost) raises CellEditCancelled instead.
//
// Click is raised by a mouse click on a row and by a key that moves the focused
// row to another one (arrow keys, Home, End, Page Up/Down, a typed letter), so
// that the keyboard picks a row as the mouse does; a row set by the program
// (SelectRow) raises nothing.

#include <QtCore/QHash>
#include <QtGui/QIcon>
#include <QtWidgets/QTreeWidget>
#include <cstdint>

namespace controls {

class Tree : public QTreeWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "Tree")
public:
    explicit Tree(QWidget* parent = nullptr);

    QString typeName() const { return QStringLiteral("Tree"); }

    // Columns. Removing the columns removes every row as well.
    void RemoveAllColumns();
    void AddColumn(const QString& caption);
    int ColumnCount() const { return columnCount(); }

    // Rows.
    /// Inserts a top-level row after the last one; returns its handle.
    int AddRow(const QString& rowData, const QString& caption);
    QString RowData(int row) const;
    /// The row whose data equals rowData exactly, 0 when none.
    int FindRow(const QString& rowData) const;
    int RowCount() const { return topLevelItemCount(); }
    /// Handle of the row at a 0-based position, 0 when out of range.
    int RowAt(int position) const;
    int FocusedRow() const;
    int SelectedCount() const;
    /// Handle of the selected row at a 0-based position among the selected rows.
    int SelectedRow(int index) const;
    void SelectRow(int row);
    /// Starts in-place editing of a cell (see the class comment).
    void EditCell(int row, int col);
    bool IsEditing() const { return m_editRow != 0; }

    // Cells.
    QString CellCaption(int row, int col) const;
    void SetCellCaption(int row, int col, const QString& caption);
    void SetCellImage(int row, int col, int imageNumber);
    /// The image number last set on the cell, 0 when none.
    int CellImage(int row, int col) const;
    void SetCellForeColor(int row, int col, std::int64_t color);
    void SetCellBackColor(int row, int col, std::int64_t color);
    QColor CellForeColor(int row, int col) const;
    QColor CellBackColor(int row, int col) const;
    void SetCellBold(int row, int col, bool bold);

    // Image list.
    void ClearImages();
    void AddImage(const QIcon& icon);
    int ImageCount() const { return static_cast<int>(m_images.size()); }

    // Update bracket: drawing is held from the first BeginUpdate to the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    /// A BGR Long (or system colour) as a colour; invalid for a system colour
    /// that means "the control's default".
    static QColor colorFromLong(std::int64_t color);

signals:
    /// The user picked a row: a click on it, or a key that moved the focused row to it.
    void Click();
    /// keyCode as the form runtime numbers keys (13 Enter, 27 Esc, 65 A ...);
    /// shift: 1 Shift, 2 Ctrl, 4 Alt.
    void KeyDown(int keyCode, int shift);
    void BeforeCellEdit(int row, int col, QString& value, bool& cancel);
    void AfterCellEdit(int row, int col, const QString& newCaption);
    void CellEditCancelled(int row, int col);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TreeEditDelegate;
    QTreeWidgetItem* item(int row) const;
    int handleOf(const QTreeWidgetItem* item) const;
    void editorCommitted(const QString& text);
    void editorClosed();

    QHash<int, QTreeWidgetItem*> m_rows;
    /// The first row added with each row data (FindRow).
    QHash<QString, int> m_rowsByData;
    int m_nextHandle = 1;
    QList<QIcon> m_images;
    /// Counts the changes of the image list: a cell shows its image of the list it was set from.
    int m_imagesRevision = 0;
    int m_updateDepth = 0;
    int m_editRow = 0;
    int m_editCol = 0;
    bool m_editCommitted = false;
    QString m_editInitial;
};

} // namespace controls
