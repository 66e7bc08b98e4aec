#pragma once
// The contract of every tool window, setup dialog and prompt the main window
// opens: a widget with the attach protocol, the members the main window sets
// before or after the attach, the modal show, and the chaining events by which
// one dialog asks the main window to open another.
//
// A member a window does not have raises the error a late-bound call would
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

    // ---- members the main window sets ---------------------------------------
    /// The window is for the supported motor.
    virtual void setIsForVyq(bool on);
    /// The scope panel's transient-exception text, for the status legend.
    virtual void UpdateTransientExceptions(const QString& newMsg);
    /// The legend shows the step rows.
    virtual void setShowSteps(bool on);
    /// Closes an open tuning wizard.
    virtual void CloseWizard();
    /// The firmware window's attach: the network object, the node (which the
    /// window may hand back replaced), the main window and an extra object.
    virtual void AttachFrame(netlib::NetLib* net, netlib::PhysDriveObj*& node, QWidget* app, QObject* extra);
    virtual void ReleaseFrame();
    /// How a prompt was left (the prompt's own codes).
    virtual int ExitType() const;

    /// Shows the window modally and returns when the user has closed it.
    virtual void ShowModal();
    /// Plays the user of a modal show: called with the shown window; when it
    /// returns, a window still open is closed as by its close box.
    using ModalHandler = std::function<void(ToolWindow&)>;
    /// The handler of this window's later modal shows, given by whoever makes the
    /// window (tests take the modal show over with it); an empty function: the real loop.
    void setModalHandler(ModalHandler handler) { m_modalHandler = std::move(handler); }

    /// Raises the "member not supported" error for member (also for a member of
    /// a contract the window does not implement).
    [[noreturn]] void notSupported(const char* member) const;

private:
    ModalHandler m_modalHandler;
};

} // namespace uitools
