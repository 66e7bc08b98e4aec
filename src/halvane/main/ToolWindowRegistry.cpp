/*
 * Keeps a list of window registrations and finds one by type name, menu name or role with a linear
 * search in which the first match wins. Both add methods replace on a matching type, so adding
 * leaves one entry per type. create asks has and registration before it calls the factory, while
 * the panel, tuner and motor-file makers use the factory that was set or fall back to a built-in
 * class.
 */
#include "halvane/main/ToolWindowRegistry.h"

#include "halvane/files/MotorFileProcs.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/toolAutoTune.h"
#include "panels/motor/MotorPanelPlaceholder.h"
#include "panels/scope/ScopePlaceholder.h"
#include "uitools/ToolWindow.h"

#include <algorithm>

namespace halvane {

void ToolWindowRegistry::add(WindowRegistration registration) {
    for (WindowRegistration& r : m_windows)
        if (r.type == registration.type) {
            // The new registration takes the old one's place in the list, so the order seen
            // through registrations() does not change.
            r = std::move(registration);
            return;
        }
    m_windows.append(std::move(registration));
}

void ToolWindowRegistry::add(const QString& typeName, WindowFactory factory) {
    for (WindowRegistration& r : m_windows)
        if (r.type == typeName) {
            // The entry's menu, role and hooks stay as they were.
            r.factory = std::move(factory);
            return;
        }
    WindowRegistration r;
    r.type = typeName;
    r.factory = std::move(factory);
    m_windows.append(std::move(r));
}

const WindowRegistration* ToolWindowRegistry::registration(const QString& typeName) const {
    for (const WindowRegistration& r : m_windows)
        if (r.type == typeName) return &r;
    return nullptr;
}

const WindowRegistration* ToolWindowRegistry::registrationOfMenu(const QString& menuName) const {
    // Entries added by type name alone have no menu; without this test an empty name would match
    // the first of them.
    if (menuName.isEmpty()) return nullptr;
    for (const WindowRegistration& r : m_windows)
        if (r.menu == menuName) return &r;
    return nullptr;
}

QString ToolWindowRegistry::typeOf(ShellRole role) const {
    for (const WindowRegistration& r : m_windows)
        if (r.role == role) return r.type;
    return {};
}

void ToolWindowRegistry::editEach(const std::function<void(WindowRegistration&)>& edit) {
    for (WindowRegistration& r : m_windows)
        edit(r);
}

// A type can be registered with no factory: registration still finds it, but create answers null.
bool ToolWindowRegistry::has(const QString& typeName) const {
    const WindowRegistration* r = registration(typeName);
    return r && r->factory;
}

QStringList ToolWindowRegistry::typeNames() const {
    QStringList names;
    for (const WindowRegistration& r : m_windows)
        if (r.factory) names << r.type;
    // Sorted by name, unlike registrations(), which keeps the order of adding.
    std::sort(names.begin(), names.end());
    return names;
}

uitools::ToolWindow* ToolWindowRegistry::create(const QString& typeName) const {
    if (!has(typeName)) return nullptr;
    uitools::ToolWindow* w = registration(typeName)->factory();
    if (!w) return nullptr;
    // A window of its own, of the dialog type: it stands over the window that opens it
    // (uitools::ToolWindow::setVisible).
    w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    if (m_modalHandler) w->setModalHandler(m_modalHandler);
    return w;
}

panels::ScopePanel* ToolWindowRegistry::createScopePanel(QWidget* parent) const {
    if (m_scope) return m_scope(parent);
    return new panels::ScopePlaceholder(parent);
}

panels::MotorPanel* ToolWindowRegistry::createMotorPanel(QWidget* parent) const {
    if (m_motor) return m_motor(parent);
    return new panels::MotorPanelPlaceholder(parent);
}

AutoTuner* ToolWindowRegistry::createTuner(QObject* parent, MotorJournals& journals) const {
    if (m_tuner) return m_tuner(parent, journals);
    return new toolAutoTune(tuningPhases(), journals, parent);
}

std::unique_ptr<MotorFileCommands> ToolWindowRegistry::createMotorFiles(halvane::MotorFileHost& host) const {
    // A registered factory takes no argument, so host reaches just the built-in procedures.
    if (m_files) return m_files();
    return std::make_unique<halvane::MotorFileProcs>(host);
}

} // namespace halvane
