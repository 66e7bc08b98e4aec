#pragma once
// A part of the program whose commands are menu entries: it runs the entry it
// knows by name. The main window hands each click to its parts in turn.

#include <QtCore/QString>

namespace halvane {

class MenuCommandPart {
public:
    virtual ~MenuCommandPart() = default;
    /// Runs the command of the entry name (index: the element of an entry array);
    /// false when the entry is not this part's.
    virtual bool handleClick(const QString& name, int index) = 0;
};

} // namespace halvane
