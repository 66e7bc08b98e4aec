#pragma once
// What the scope panel tells its host window.

#include <QtCore/QString>

namespace panels {

class ScopePanelEvents {
public:
    virtual ~ScopePanelEvents() = default;
    /// The panel's height in twips changed (the host resizes around it).
    virtual void ScopeHeightChanged(int newHeight) = 0;
    /// The user asked for the trace legend.
    virtual void ShowLegend() = 0;
    /// The user asked for the status legend.
    virtual void ShowStatusLegend() = 0;
    /// The panel's transient-exception text changed.
    virtual void UpdateTransientException(const QString& newMsg) = 0;
};

} // namespace panels
