// A control that clears an E-stop or starts motion: no key typed where the keyboard is
// presses it, and a held one ends however it stops being held.

#include "uitools/DeliberateControl.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct DialogWithGo {
    DialogWithGo() {
        auto* layout = new QVBoxLayout(&dialog);
        field = new QLineEdit(&dialog);
        go = new QPushButton(QStringLiteral("Go"), &dialog);
        other = new QPushButton(QStringLiteral("Other"), &dialog);
        layout->addWidget(field);
        layout->addWidget(go);
        layout->addWidget(other);
        QObject::connect(go, &QPushButton::clicked, [this] { ++goes; });
    }
    QDialog dialog;
    QLineEdit* field;
    QPushButton* go;
    QPushButton* other;
    int goes = 0;
};

TEST(DeliberateControl, NoKeyWhereTheKeyboardIsPressesIt) {
    DialogWithGo d;
    d.go->setDefault(true); // even a button that was the dialog's default
    d.go->setFocus();
    uitools::makeDeliberate(d.go);
    d.dialog.show();
    QApplication::setActiveWindow(&d.dialog);
    QApplication::processEvents();
    EXPECT_FALSE(d.go->hasFocus()) << "it gave up the keyboard it had";
    EXPECT_FALSE(d.go->isDefault());
    EXPECT_FALSE(d.go->autoDefault());
    EXPECT_TRUE(uitools::isDeliberate(d.go));
    EXPECT_FALSE(uitools::isDeliberate(d.other));
    // Tab goes round every control that takes the keyboard, never to it.
    d.field->setFocus();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), d.go);
    }
    d.field->setFocus();
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
        const int before = d.goes;
        QTest::keyClick(QApplication::focusWidget(), k);
        EXPECT_EQ(d.goes, before) << "key " << k;
    }
    EXPECT_EQ(d.goes, 0);
    EXPECT_TRUE(d.dialog.isVisible());
    // A click does it; and afterwards the keyboard is still not on it.
    d.field->setFocus();
    QTest::mouseClick(d.go, Qt::LeftButton);
    EXPECT_EQ(d.goes, 1);
    EXPECT_NE(QApplication::focusWidget(), d.go);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(d.goes, 1);
}

TEST(DeliberateControl, NoKeyPressesItEvenWhereLaterCodeGaveItTheKeyboard) {
    // Code that runs after the mark and sets focus policies or defaults (a panel that sets the tab
    // stops of the controls it enables) does not let a key press it.
    DialogWithGo d;
    uitools::makeDeliberate(d.go);
    d.go->setFocusPolicy(Qt::StrongFocus);
    d.go->setAutoDefault(true);
    d.dialog.show();
    QApplication::setActiveWindow(&d.dialog);
    QApplication::processEvents();
    d.go->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), d.go);
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
        QTest::keyClick(d.go, k);
        EXPECT_EQ(d.goes, 0) << "key " << k;
    }
    EXPECT_TRUE(d.dialog.isVisible());
    QTest::mouseClick(d.go, Qt::LeftButton);
    EXPECT_EQ(d.goes, 1) << "a click still does";
}

TEST(DeliberateControl, AControlDeliberateInOneStateOnlyTakesKeysAgainOutsideIt) {
    // The tuning wizard's Next clears an E-stop on "Motor Shutdown" only: there no key presses
    // it, elsewhere it is an ordinary button again, and back there no key does again.
    DialogWithGo d;
    d.dialog.show();
    QApplication::setActiveWindow(&d.dialog);
    QApplication::processEvents();
    const auto keysPress = [&] {
        const int before = d.goes;
        d.go->setFocus();
        for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select})
            QTest::keyClick(d.go, k);
        return d.goes != before;
    };
    for (const bool on : {true, false, true, false}) {
        SCOPED_TRACE(on ? "deliberate" : "ordinary");
        uitools::setDeliberate(d.go, on);
        EXPECT_EQ(uitools::isDeliberate(d.go), on);
        EXPECT_EQ(d.go->focusPolicy(), on ? Qt::NoFocus : Qt::StrongFocus);
        EXPECT_EQ(keysPress(), !on);
        const int before = d.goes;
        QTest::mouseClick(d.go, Qt::LeftButton);
        EXPECT_EQ(d.goes, before + 1) << "a click does, either way";
    }
}

TEST(DeliberateControl, AHeldControlEndsOnceHoweverItIsLetGo) {
    const struct {
        const char* what;
        std::function<void(QWidget& window, QPushButton& held)> letGo;
    } ways[] = {
        {"released", [](QWidget&, QPushButton& b) { QTest::mouseRelease(&b, Qt::LeftButton); }},
        {"disabled", [](QWidget&, QPushButton& b) { b.setEnabled(false); }},
        {"hidden", [](QWidget&, QPushButton& b) { b.hide(); }},
        {"its window hidden", [](QWidget& w, QPushButton&) { w.hide(); }},
        {"its window deactivated",
         [](QWidget& w, QPushButton&) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(&w, &deactivate);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        QWidget window;
        auto* held = new QPushButton(QStringLiteral("+"), &window);
        int ends = 0;
        uitools::endsWhenLetGo(held, [&] { ++ends; });
        EXPECT_EQ(held->focusPolicy(), Qt::NoFocus);
        window.show();
        QApplication::setActiveWindow(&window);
        QTest::mousePress(held, Qt::LeftButton);
        ASSERT_TRUE(held->isDown());
        EXPECT_EQ(ends, 0);
        way.letGo(window, *held);
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(held->isDown());
        // Nothing more ends later (a stray mouse-up, the window shown again).
        QTest::mouseRelease(held, Qt::LeftButton);
        window.show();
        EXPECT_EQ(ends, 1);
    }
}

} // namespace
