#include "uitools/ToolWindow.h"

#include "netlib/api/OutsideError.h"

#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

namespace uitools {

namespace {
/// Error number of a member the object does not have.
constexpr std::int32_t kNotSupported = 438;

/// Ends a nested event loop when the watched window hides (a close it accepted hides
/// it; a close it refused, because its user chose to stay, leaves it shown and modal).
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget* w, QEventLoop& loop) : m_loop(loop) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) m_loop.quit();
        return false;
    }

private:
    QEventLoop& m_loop;
};
} // namespace

ToolWindow::ToolWindow(QWidget* parent) : QWidget(parent) {
}

ToolWindow::~ToolWindow() = default;

bool ToolWindow::takesReturnAsDialog() const {
    if (!isWindow()) return false;
    if (windowModality() != Qt::NonModal) return true;
    // A window left open beside the others is a dialog when it has a default button (its OK);
    // without one (a monitor, a status window) a field's Return only confirms the field.
    for (const QPushButton* b : findChildren<QPushButton*>())
        if (b->isDefault() && b->window() == this) return true;
    return false;
}

void ToolWindow::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!enter || (e->modifiers() & ~Qt::KeypadModifier) || !takesReturnAsDialog()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // A multi-line field keeps its Return (it never reaches its window).
    auto pressable = [this](QPushButton* b) {
        return b && b->window() == this && b->isVisible() && b->isEnabled();
    };
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (!pressable(button)) {
        button = nullptr;
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isDefault() && pressable(b)) {
                button = b;
                break;
            }
    }
    if (!button) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    button->click();
}

void ToolWindow::setVisible(bool visible) {
    if (visible && !isVisible() && isWindow() && !parentWidget() && windowType() == Qt::Window)
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    QWidget::setVisible(visible);
}

void ToolWindow::notSupported(const char* member) const {
    throw netlib::OutsideError(kNotSupported, typeName() + QLatin1Char(':') + QString::fromLatin1(member),
                               QStringLiteral("Object doesn't support this property or method"));
}


void ToolWindow::ShowModal() {
    // The network ticks keep arriving while the window is open, as in any modal show.
    setWindowModality(Qt::ApplicationModal);
    if (const ModalHandler handler = m_modalHandler) {
        QPointer<ToolWindow> self(this);
        show();
        handler(*this);
        if (self && self->isVisible()) self->close();
        return;
    }
    QEventLoop loop;
    HideWatcher watcher(this, loop);
    QPointer<ToolWindow> self(this);
    show();
    raise();
    activateWindow();
    if (self && isVisible()) loop.exec();
}

} // namespace uitools
