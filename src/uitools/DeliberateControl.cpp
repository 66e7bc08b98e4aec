#include "uitools/DeliberateControl.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

namespace uitools {

namespace {

constexpr char kDeliberate[] = "halvaneDeliberate";
constexpr char kGuarded[] = "halvaneNoDeliberateDefault";

// The keys with which a button presses itself where the keyboard is (a push button on Return or
// Enter while it is a default or auto-default one).
bool pressesAButton(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

// A deliberate control swallows those keys itself, whatever focus policy or default state code
// gives it after it was made deliberate (a panel that sets the tab stops of its enabled controls):
// the rule does not rest on every later caller keeping its keyboard focus away.
class NoPressingKey : public QObject {
public:
    explicit NoPressingKey(QAbstractButton* control) : QObject(control), m_control(control) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return watched == m_control && isDeliberate(m_control) && pressesAButton(event);
    }

private:
    QAbstractButton* m_control;
};

// Lets a held button go when it is disabled, hidden or its window deactivates while down.
class LetGo : public QObject {
public:
    LetGo(QAbstractButton* button, std::function<void()> end) : QObject(button), m_button(button), m_end(std::move(end)) {
        button->installEventFilter(this);
        QObject::connect(button, &QAbstractButton::released, this, [this] { m_end(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_button) return false;
        const QEvent::Type t = event->type();
        const bool away = t == QEvent::Hide || t == QEvent::WindowDeactivate ||
                          (t == QEvent::EnabledChange && !m_button->isEnabled());
        if (away && m_button->isDown()) {
            // setDown() emits nothing: the end runs here, once.
            m_button->setDown(false);
            m_end();
        }
        return false;
    }

private:
    QAbstractButton* m_button;
    std::function<void()> m_end;
};

// A dialog presses its default button on Return or Enter, and makes a button it once had as its
// default the default again whenever the keyboard leaves another button. Before the dialog
// sees such a key, no deliberate button of it is its default.
class NoDeliberateDefault : public QObject {
public:
    explicit NoDeliberateDefault(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        dialog->installEventFilter(this);
    }
    static void guard(QWidget* window) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog || dialog->property(kGuarded).toBool()) return;
        dialog->setProperty(kGuarded, true);
        new NoDeliberateDefault(dialog);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_dialog || event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        for (QPushButton* b : m_dialog->findChildren<QPushButton*>())
            if (b->isDefault() && isDeliberate(b)) b->setDefault(false);
        return false;
    }

private:
    QDialog* m_dialog;
};

} // namespace

void makeDeliberate(QAbstractButton* control) {
    if (!control) return;
    if (!control->findChild<NoPressingKey*>(QString(), Qt::FindDirectChildrenOnly)) new NoPressingKey(control);
    // It gives up the keyboard it has, or would get when its window becomes active.
    if (control->hasFocus() || control->window()->focusWidget() == control) control->clearFocus();
    control->setFocusPolicy(Qt::NoFocus);
    if (auto* push = qobject_cast<QPushButton*>(control)) {
        push->setAutoDefault(false);
        push->setDefault(false);
        NoDeliberateDefault::guard(push->window());
    }
    control->setProperty(kDeliberate, true);
}

void makeDeliberate(std::initializer_list<QAbstractButton*> controls) {
    for (QAbstractButton* c : controls) makeDeliberate(c);
}

void setDeliberate(QAbstractButton* control, bool on, Qt::FocusPolicy whenOff) {
    if (!control) return;
    if (on) {
        makeDeliberate(control);
        return;
    }
    // Its key filter stays and lets the keys through while the mark is off.
    control->setProperty(kDeliberate, false);
    control->setFocusPolicy(whenOff);
}

bool isDeliberate(const QWidget* control) { return control && control->property(kDeliberate).toBool(); }

void endsWhenLetGo(QAbstractButton* control, std::function<void()> end) {
    if (!control) return;
    makeDeliberate(control);
    new LetGo(control, std::move(end));
}

} // namespace uitools
