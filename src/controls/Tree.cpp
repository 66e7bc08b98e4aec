#include "controls/Tree.h"

#include "uitools/HotKeyObj.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

namespace controls {

namespace {
constexpr int kRowDataRole = Qt::UserRole;
constexpr int kHandleRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kImageRevisionRole = Qt::UserRole + 3;

/// Qt key as the form runtime's key code (0 when it has none).
int formKeyCode(const QKeyEvent* e) { return uitools::virtualKeyOf(e->key(), e->modifiers()); }

int formShift(Qt::KeyboardModifiers m) { return uitools::shiftMaskOf(m); }
} // namespace

/// Opens a line editor on the text the before-edit handler chose and reports
/// the confirmed text instead of writing it into the cell.
class TreeEditDelegate : public QStyledItemDelegate {
public:
    explicit TreeEditDelegate(Tree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("treeCellEditor"));
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex&) const override {
        static_cast<QLineEdit*>(editor)->setText(m_tree->m_editInitial);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        m_tree->editorCommitted(static_cast<QLineEdit*>(editor)->text());
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        m_tree->editorClosed();
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    /// A row as high as its caption needs at the column's width (a long caption wraps).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const int iconRoom = opt.features & QStyleOptionViewItem::HasDecoration ? opt.decorationSize.width() + 8 : 4;
        const int width = m_tree->columnWidth(index.column()) - iconRoom - 6;
        if (width > 0 && !opt.text.isEmpty()) {
            const QRect text = opt.fontMetrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, opt.text);
            size.setHeight(std::max(size.height(), text.height() + 4));
        }
        return size;
    }

private:
    Tree* m_tree;
};

Tree::Tree(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    // A caption longer than the tree is wide (a network's port, hub, power and state) wraps
    // onto a second line instead of being cut off.
    setUniformRowHeights(false);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    setItemDelegate(new TreeEditDelegate(this));
    setHeaderHidden(true);
    setColumnCount(0);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { emit Click(); });
}

QTreeWidgetItem* Tree::item(int row) const {
    return row > 0 ? m_rows.value(row, nullptr) : nullptr;
}

int Tree::handleOf(const QTreeWidgetItem* it) const {
    return it ? it->data(0, kHandleRole).toInt() : 0;
}

void Tree::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // The rows' heights follow the width their captions wrap at.
    scheduleDelayedItemsLayout();
}

void Tree::RemoveAllColumns() {
    clear();
    m_rows.clear();
    m_rowsByData.clear();
    setColumnCount(0);
    setHeaderLabels({});
    setHeaderHidden(true);
}

void Tree::AddColumn(const QString& caption) {
    const int n = columnCount();
    setColumnCount(n + 1);
    headerItem()->setText(n, caption);
    bool anyCaption = false;
    for (int c = 0; c <= n; ++c)
        anyCaption = anyCaption || !headerItem()->text(c).isEmpty();
    setHeaderHidden(!anyCaption);
}

int Tree::AddRow(const QString& rowData, const QString& caption) {
    if (columnCount() == 0) setColumnCount(1);
    auto* it = new QTreeWidgetItem(this);
    const int handle = m_nextHandle++;
    it->setData(0, kHandleRole, handle);
    it->setData(0, kRowDataRole, rowData);
    it->setText(0, caption);
    it->setFlags(it->flags() | Qt::ItemIsEditable);
    m_rows.insert(handle, it);
    if (!m_rowsByData.contains(rowData)) m_rowsByData.insert(rowData, handle); // the first row of that data
    return handle;
}

QString Tree::RowData(int row) const {
    const auto* it = item(row);
    return it ? it->data(0, kRowDataRole).toString() : QString();
}

int Tree::FindRow(const QString& rowData) const {
    // Rows are only added, or removed all at once: the first row added with that data is the
    // first in the list (the network's background tick looks its rows up several times a second).
    return m_rowsByData.value(rowData, 0);
}

int Tree::RowAt(int position) const {
    if (position < 0 || position >= topLevelItemCount()) return 0;
    return handleOf(topLevelItem(position));
}

int Tree::FocusedRow() const {
    return handleOf(currentItem());
}

int Tree::SelectedCount() const {
    return static_cast<int>(selectedItems().size());
}

int Tree::SelectedRow(int index) const {
    const auto sel = selectedItems();
    if (index < 0 || index >= sel.size()) return 0;
    return handleOf(sel[index]);
}

void Tree::SelectRow(int row) {
    auto* it = item(row);
    if (!it) return;
    setCurrentItem(it);
    it->setSelected(true);
    scrollToItem(it);
}

void Tree::EditCell(int row, int col) {
    auto* it = item(row);
    if (!it || col < 0 || col >= columnCount() || m_editRow != 0) return;
    QString value = it->text(col);
    bool cancel = false;
    emit BeforeCellEdit(row, col, value, cancel);
    if (cancel || !item(row)) return;
    m_editInitial = value;
    m_editRow = row;
    m_editCol = col;
    m_editCommitted = false;
    setCurrentItem(it, col);
    editItem(it, col);
    if (state() != QAbstractItemView::EditingState && m_editRow != 0) {
        // The view did not open an editor (for example while it is hidden).
        m_editRow = 0;
        emit CellEditCancelled(row, col);
    }
}

void Tree::editorCommitted(const QString& text) {
    if (m_editRow == 0) return;
    m_editCommitted = true;
    emit AfterCellEdit(m_editRow, m_editCol, text);
}

void Tree::editorClosed() {
    if (m_editRow == 0) return;
    const int r = m_editRow, c = m_editCol;
    const bool committed = m_editCommitted;
    m_editRow = 0;
    m_editCommitted = false;
    if (!committed) emit CellEditCancelled(r, c);
}

QString Tree::CellCaption(int row, int col) const {
    const auto* it = item(row);
    return it ? it->text(col) : QString();
}

void Tree::SetCellCaption(int row, int col, const QString& caption) {
    if (auto* it = item(row)) it->setText(col, caption);
}

void Tree::SetCellImage(int row, int col, int imageNumber) {
    auto* it = item(row);
    if (!it) return;
    // The same image again changes nothing: no icon set again, no repaint, no accessibility event.
    const QVariant shown = it->data(col, kImageRole);
    if (shown.isValid() && shown.toInt() == imageNumber && it->data(col, kImageRevisionRole).toInt() == m_imagesRevision)
        return;
    it->setData(col, kImageRole, imageNumber);
    it->setData(col, kImageRevisionRole, m_imagesRevision);
    if (imageNumber >= 1 && imageNumber <= m_images.size())
        it->setIcon(col, m_images[imageNumber - 1]);
    else
        it->setIcon(col, QIcon());
}

int Tree::CellImage(int row, int col) const {
    const auto* it = item(row);
    return it ? it->data(col, kImageRole).toInt() : 0;
}

QColor Tree::colorFromLong(std::int64_t color) {
    const auto c = static_cast<std::uint32_t>(color);
    if (c & 0x80000000u) return {};
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

void Tree::SetCellForeColor(int row, int col, std::int64_t color) {
    auto* it = item(row);
    if (!it) return;
    const QColor q = colorFromLong(color);
    it->setData(col, Qt::ForegroundRole, q.isValid() ? QVariant(QBrush(q)) : QVariant());
}

void Tree::SetCellBackColor(int row, int col, std::int64_t color) {
    auto* it = item(row);
    if (!it) return;
    const QColor q = colorFromLong(color);
    it->setData(col, Qt::BackgroundRole, q.isValid() ? QVariant(QBrush(q)) : QVariant());
}

QColor Tree::CellForeColor(int row, int col) const {
    const auto* it = item(row);
    const QVariant v = it ? it->data(col, Qt::ForegroundRole) : QVariant();
    return v.isValid() ? v.value<QBrush>().color() : QColor();
}

QColor Tree::CellBackColor(int row, int col) const {
    const auto* it = item(row);
    const QVariant v = it ? it->data(col, Qt::BackgroundRole) : QVariant();
    return v.isValid() ? v.value<QBrush>().color() : QColor();
}

void Tree::SetCellBold(int row, int col, bool bold) {
    auto* it = item(row);
    if (!it) return;
    QFont f = it->font(col);
    f.setBold(bold);
    it->setFont(col, f);
}

void Tree::ClearImages() {
    m_images.clear();
    ++m_imagesRevision;
}

void Tree::AddImage(const QIcon& icon) {
    m_images.append(icon);
    ++m_imagesRevision;
}

void Tree::BeginUpdate() {
    if (m_updateDepth++ == 0) setUpdatesEnabled(false);
}

void Tree::EndUpdate() {
    if (m_updateDepth == 0) return;
    if (--m_updateDepth == 0) setUpdatesEnabled(true);
}

void Tree::keyPressEvent(QKeyEvent* event) {
    const QTreeWidgetItem* before = currentItem();
    emit KeyDown(formKeyCode(event), formShift(event->modifiers()));
    QTreeWidget::keyPressEvent(event);
    // A row the keyboard moved to (arrow keys, Home, End, Page Up/Down, a typed letter) is
    // clicked, as the mouse would click it; an edit the key started or ended moves nothing.
    if (!IsEditing() && currentItem() && currentItem() != before) emit Click();
}

} // namespace controls
