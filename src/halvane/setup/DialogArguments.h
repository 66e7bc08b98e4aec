#pragma once
// What a setup dialog is given besides the attach when the shell opens it, each
// the contract of the dialogs that take it (their registrations hand it over).

#include <cstdint>

namespace halvane {

/// A dialog told which dialog asked for it (0 its menu entry, 1 the node-stop dialog).
class CalledDialog {
public:
    virtual ~CalledDialog() = default;
    virtual void setCaller(std::int32_t caller) = 0;
};

/// A dialog with a short form, shown when another dialog asks for it.
class ShortFormDialog {
public:
    virtual ~ShortFormDialog() = default;
    virtual void setShortForm(bool shortForm) = 0;
};

} // namespace halvane
