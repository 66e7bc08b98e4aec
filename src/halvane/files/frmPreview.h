#pragma once
// The print preview: one white sheet at a time and a "Next Page" command.

#include <QtGui/QImage>
#include <QtWidgets/QMainWindow>

class QLabel;
class QAction;

namespace halvane {

class frmPreview : public QMainWindow {
    Q_OBJECT
public:
    explicit frmPreview(QWidget* parent = nullptr);
    void showSheet(const QImage& sheet);
    QAction* nextMenu() const { return m_nextMenu; }
    const QImage& sheet() const { return m_sheet; }

signals:
    void NextPage();
    void Unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_page;
    QAction* m_nextMenu;
    QImage m_sheet;
};

} // namespace halvane
