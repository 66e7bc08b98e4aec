#include "halvane/main/ToolWindowRegistry.h"

#include "halvane/files/MotorFileProcs.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/toolAutoTune.h"
#include "panels/motor/MotorPanelPlaceholder.h"
#include "panels/scope/ScopePlaceholder.h"
#include "uitools/ToolWindow.h"

#include <algorithm>

namespace halvane {

void ToolWindowRegistry::add(const QString& typeName, WindowFactory factory) {
    m_windows.insert(typeName, std::move(factory));
}

bool ToolWindowRegistry::has(const QString& typeName) const {
    const auto it = m_windows.constFind(typeName);
    return it != m_windows.cend() && *it;
}

QStringList ToolWindowRegistry::typeNames() const {
    QStringList names = m_windows.keys();
    std::sort(names.begin(), names.end());
    return names;
}

uitools::ToolWindow* ToolWindowRegistry::create(const QString& typeName) const {
    if (!has(typeName)) return nullptr;
    uitools::ToolWindow* w = m_windows.value(typeName)();
    if (!w) return nullptr;
    w->setWindowFlag(Qt::Window, true);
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

AutoTuner* ToolWindowRegistry::createTuner(QObject* parent) const {
    if (m_tuner) return m_tuner(parent);
    return new toolAutoTune(tuningPhases(), parent);
}

std::unique_ptr<MotorFileCommands> ToolWindowRegistry::createMotorFiles(halvane::MotorFileHost& host) const {
    if (m_files) return m_files();
    return std::make_unique<halvane::MotorFileProcs>(host);
}

} // namespace halvane
