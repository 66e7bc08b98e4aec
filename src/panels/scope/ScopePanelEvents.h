#pragma once
// What the scope panel tells the program, in two parts with two listeners: its
// height goes to the host window (which lays out around it), the legends it asks
// for and the exception text they show go to whoever owns the legend windows.

#include <QtCore/QString>

namespace panels {

/// The panel's height (the host window's geometry).
class ScopeHeightEvents {
public:
    virtual ~ScopeHeightEvents() = default;
    /// The panel's height in twips changed (the host resizes around it).
    virtual void ScopeHeightChanged(int newHeight) = 0;
};

/// The legend windows the panel asks for.
class ScopeLegendEvents {
public:
    virtual ~ScopeLegendEvents() = default;
    /// The user asked for the trace legend.
    virtual void ShowLegend() = 0;
    /// The user asked for the status legend.
    virtual void ShowStatusLegend() = 0;
    /// The panel's transient-exception text changed.
    virtual void UpdateTransientException(const QString& newMsg) = 0;
};

/// Where the panel's events go (a null listener: nowhere).
struct ScopePanelEvents {
    ScopeHeightEvents* height = nullptr;
    ScopeLegendEvents* legends = nullptr;
};

} // namespace panels
