#pragma once
// Plays the user of the modal on-connect prompt in tests that start the whole
// program (or a main window with the real tuning windows) on a network whose
// motors ask whether their tuning still fits: it answers "Yes" so that the start
// goes on with the motor as it is. Any other modal window is closed as by its
// close box. registry() is the program's registry with this answer as its modal
// handler, for PROJECT::Main or the main window; a fixture that needs its own
// handler calls answer() from it.

#include "halvane/ProductionRegistry.h"
#include "uitools/ToolWindow.h"

#include <QtWidgets/QAbstractButton>

namespace testsupport {

class OnConnectAnswer {
public:
    OnConnectAnswer() = default;
    OnConnectAnswer(const OnConnectAnswer&) = delete;
    OnConnectAnswer& operator=(const OnConnectAnswer&) = delete;

    /// The program's windows, their modal shows answered here.
    halvane::ToolWindowRegistry registry() {
        halvane::ToolWindowRegistry r = halvane::productionRegistry();
        r.setModalHandler([this](uitools::ToolWindow& w) { answer(w); });
        return r;
    }

    /// Presses "Yes" on an on-connect prompt; true when w was one.
    bool answer(uitools::ToolWindow& w) {
        if (w.typeName() != QLatin1String("frmOnConnect")) return false;
        ++prompts;
        if (auto* yes = w.findChild<QAbstractButton*>(QStringLiteral("yesCmd"))) yes->click();
        return true;
    }

    /// Prompts answered so far.
    int prompts = 0;
};

} // namespace testsupport
