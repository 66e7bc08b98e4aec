#pragma once
// Which windows this program has: each window's registration (its type name,
// menu entry, factory and set-up, WindowRegistration.h) in the order the folders
// registered them, and the factories of the hosted panels, the tuner and the
// motor-file procedures.
//
// The main window is given a registry; it makes every tool window, dialog and
// prompt through it. A type with no factory has no window in this version: its
// menu entry is disabled ("Not available in this version"). The program's
// start-up gives it productionRegistry() (halvane/ProductionRegistry.h), where
// each subsystem registers its windows; tests register recording windows.

#include "halvane/main/WindowRegistration.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

namespace panels {
class MotorPanel;
}
class QObject;
class QWidget;
namespace panels {
class ScopePanel;
}

namespace uitools {
class ToolWindow;
}

namespace halvane {

class AutoTuner;
class MotorJournals;
class MotorFileCommands;
class MotorFileHost;

class ToolWindowRegistry {
public:
    using WindowFactory = std::function<uitools::ToolWindow*()>;
    /// Each makes its object with the given parent (panels: the host widget).
    using ScopeFactory = std::function<panels::ScopePanel*(QWidget* parent)>;
    using MotorPanelFactory = std::function<panels::MotorPanel*(QWidget* parent)>;
    /// The tuner's with the program's journals of the motors' temporary changes too.
    using TunerFactory = std::function<AutoTuner*(QObject* parent, MotorJournals& journals)>;
    using MotorFilesFactory = std::function<std::unique_ptr<MotorFileCommands>()>;

    /// Registers a window (a registration of the same type is replaced).
    void add(WindowRegistration registration);
    /// Replaces the factory of a registered window type; an unregistered type gets a
    /// registration of its own with no menu entry and no set-up.
    void add(const QString& typeName, WindowFactory factory);
    /// Every registration, in the order of registration.
    const QList<WindowRegistration>& registrations() const { return m_windows; }
    /// The registration of a type, or of the window a menu entry opens; null when none.
    const WindowRegistration* registration(const QString& typeName) const;
    const WindowRegistration* registrationOfMenu(const QString& menuName) const;
    /// The type name of the window that plays role (empty when none does).
    QString typeOf(ShellRole role) const;
    /// Every registration as the tests' stand-ins take it: each factory and hook goes through edit.
    void editEach(const std::function<void(WindowRegistration&)>& edit);
    bool has(const QString& typeName) const;
    QStringList typeNames() const;
    /// A new window of that type (a top-level window), or null when none is registered.
    uitools::ToolWindow* create(const QString& typeName) const;
    /// The modal handler every window made from now on is given (tests play the
    /// user of the modal shows with it); an empty function: the real modal loop.
    void setModalHandler(std::function<void(uitools::ToolWindow&)> handler) {
        m_modalHandler = std::move(handler);
    }

    void setScopePanel(ScopeFactory f) { m_scope = std::move(f); }
    void setMotorPanel(MotorPanelFactory f) { m_motor = std::move(f); }
    void setTuner(TunerFactory f) { m_tuner = std::move(f); }
    void setMotorFiles(MotorFilesFactory f) { m_files = std::move(f); }
    /// The registered panel or object, or the placeholder of this version (the tuner: the real one).
    panels::ScopePanel* createScopePanel(QWidget* parent) const;
    panels::MotorPanel* createMotorPanel(QWidget* parent) const;
    AutoTuner* createTuner(QObject* parent, MotorJournals& journals) const;
    /// The motor-file procedures: the registered ones, or the File commands on host.
    std::unique_ptr<MotorFileCommands> createMotorFiles(halvane::MotorFileHost& host) const;

private:
    QList<WindowRegistration> m_windows;
    std::function<void(uitools::ToolWindow&)> m_modalHandler;
    ScopeFactory m_scope;
    MotorPanelFactory m_motor;
    TunerFactory m_tuner;
    MotorFilesFactory m_files;
};

} // namespace halvane
