/*
 * Runs a control's write with the mark of a user's edit and deals with its refusal. attempt()
 * calls write once; a Refused exception leads to restore, then showRefusal, and its text is
 * returned, while other exceptions pass through to the caller. The reason goes to the nearest
 * RefusalArea, or else to a delayed message box.
 */
#include "controls/UserWrite.h"

#include "controls/RefusalArea.h"
#include "netlib/api/EditGuard.h"
#include "platform/Dialogs.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace controls {

namespace {

RefusalArea* areaOf(QWidget* control) {
    // The search starts at control itself, so the innermost area wins; a null control gives null.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* area = dynamic_cast<RefusalArea*>(w)) return area;
    return nullptr;
}

} // namespace

QString UserWrite::attempt(QWidget* control, const std::function<void(const netlib::UserEdit&)>& write,
                           const std::function<void()>& restore) {
    try {
        const netlib::UserEdit user;
        write(user);
    } catch (const netlib::EditGuard::Refused& refused) {
        if (restore) restore();
        showRefusal(control, refused.description(), refused.recheck());
        return refused.description();
    }
    if (RefusalArea* area = areaOf(control)) area->showRefusal({}, {});
    return {};
}

void UserWrite::showRefusal(QWidget* control, const QString& reason, const std::function<QString()>& recheck) {
    // An area that returns false leaves the reason to the message box below.
    if (RefusalArea* area = areaOf(control); area && area->showRefusal(reason, recheck)) return;
    // After the event that made the edit: a modal message inside it would hold a drag, a hot
    // key's dispatch or the network's tick.
    QWidget* window = control ? control->window() : nullptr;
    const QString title = window ? window->windowTitle() : QString();
    if (!control) return;
    // No message appears if control is destroyed first, since it is the timer's context object.
    QTimer::singleShot(0, control, [text = messageText(reason), title] {
        platform::Dialogs::instance().msgBox(text, platform::Msg::OKOnly | platform::Msg::Exclamation, title);
    });
}

QString UserWrite::messageText(const QString& reason) {
    return QStringLiteral("Your change was not made; the motor keeps its value.\n\n") + reason;
}

} // namespace controls
