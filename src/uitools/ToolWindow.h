#pragma once
// The contract of every tool window, setup dialog and prompt the main window
// opens: a widget with the attach protocol, its type name and the modal show.
// What a single window is given besides the attach, and the events it raises,
// are contracts of its own folder that its registration uses.
//
// A contract a window does not have raises the error a late-bound call would
// raise (438, "Object doesn't support this property or method"); the main
// window's show procedures skip such failures statement by statement.

#include "uitools/UIuserControl.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <functional>

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace uitools {

class ToolWindow : public QWidget, public UIuserControl {
    Q_OBJECT
public:
    explicit ToolWindow(QWidget* parent = nullptr);
    ~ToolWindow() override;

    /// The window's type name, which the main window's finders look for.
    virtual QString typeName() const = 0;

    /// Shows the window modally and returns when the user has closed it.
    virtual void ShowModal();
    /// Plays the user of a modal show: called with the shown window; when it
    /// returns, a window still open is closed as by its close box.
    using ModalHandler = std::function<void(ToolWindow&)>;
    /// The handler of this window's later modal shows, given by whoever makes the
    /// window (tests take the modal show over with it); an empty function: the real loop.
    void setModalHandler(ModalHandler handler) { m_modalHandler = std::move(handler); }

    /// A window of its own (no parent) is shown as a window of the dialog type, so that the window
    /// manager keeps it over the window that opened it and gives that window the keyboard back when
    /// it closes (the program's window owners make the opener its transient parent).
    void setVisible(bool visible) override;

    /// In a dialog (takesReturnAsDialog), Return or Enter that no control took (a one-line field, a
    /// list, a box) presses the push button that has the keyboard, or else the window's default
    /// button, as in any dialog. A multi-line field keeps its Return.
    void keyPressEvent(QKeyEvent* e) override;
    /// The window takes Return as a dialog does: it has a default button (its OK), whether it is
    /// shown modally or left open beside the others, or it is shown modally. A window without a
    /// default button left open beside the others (a monitor, a status window) leaves a field's
    /// Return to the field.
    bool takesReturnAsDialog() const;

    /// Raises the "member not supported" error for member (also for a member of
    /// a contract the window does not implement).
    [[noreturn]] void notSupported(const char* member) const;

private:
    ModalHandler m_modalHandler;
};

} // namespace uitools
