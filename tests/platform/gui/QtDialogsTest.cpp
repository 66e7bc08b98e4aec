// The program's own message and input boxes: where they stand and how wide they are.

#include "platform/gui/QtDialogs.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct Shown {
    QRect frame;
    QWidget* owner = nullptr;
    QString title;
};

/// Runs ask, which opens one of the program's boxes, and notes the box while it is open (then closes it).
Shown whileOpen(const std::function<void()>& ask) {
    Shown shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = {box->frameGeometry(), box->parentWidget(), box->windowTitle()};
        box->reject();
    });
    ask();
    return shown;
}

class ProgramBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Dialogs::setInstance(&m_dialogs);
        // The main window off the screen's centre, so that a box centred on the screen is told apart.
        m_main.setGeometry(20, 40, 500, 320);
        m_main.show();
        m_main.activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override { platform::Dialogs::setInstance(nullptr); }
    platform::QtDialogs m_dialogs;
    QMainWindow m_main;
};

TEST_F(ProgramBoxes, EveryBoxStandsOverTheWindowTheUserWorksIn) {
    // The first box is asked while the main window is active; the second right after the first
    // closed, before any window is active again: both stand over the main window, centred on it.
    ASSERT_EQ(QApplication::activeWindow(), &m_main);
    const Shown input = whileOpen([] { platform::Dialogs::instance().inputBox(QStringLiteral("Enter access key")); });
    QApplication::processEvents();
    const Shown message = whileOpen([] { platform::Dialogs::instance().msgBox(QStringLiteral("Invalid Key")); });
    for (const Shown* s : {&input, &message}) {
        SCOPED_TRACE(s == &input ? "input box" : "message box");
        EXPECT_EQ(s->owner, &m_main);
        const QPoint off = s->frame.center() - m_main.frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 4) << "centred at " << s->frame.center().x() << "," << s->frame.center().y();
    }
}

TEST_F(ProgramBoxes, ABoxIsWideEnoughForItsTitle) {
    const QString title = QStringLiteral("You Have Entered a Bad Neighborhood...leave now");
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
    const Shown input = whileOpen([&] { platform::Dialogs::instance().inputBox(QStringLiteral("Enter access key"), title); });
    const Shown message = whileOpen([&] {
        platform::Dialogs::instance().msgBox(QStringLiteral("OK?"), platform::Msg::OKCancel | platform::Msg::Critical, title);
    });
    for (const Shown* s : {&input, &message}) {
        SCOPED_TRACE(s == &input ? "input box" : "message box");
        EXPECT_EQ(s->title, title);
        // The title and the window manager's icon and buttons beside it.
        EXPECT_GE(s->frame.width(), titleWidth + 100);
    }
}

} // namespace
