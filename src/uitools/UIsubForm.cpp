/*
 * Stateless defaults for the sub-panel interface, so calling them in any order or repeatedly
 * changes nothing.
 */
#include "uitools/UIsubForm.h"

namespace uitools {

void UIsubForm::setFormFocus(bool) {
}
bool UIsubForm::FormFocus() const {
    return false;
}
std::int32_t UIsubForm::hWndForm() const {
    return 0;
}
QObject* UIsubForm::FrameRef() const {
    return nullptr;
}
void UIsubForm::ClearIOlabels() {
}
// The references stay untouched, so a host reading theNode back finds what it passed.
void UIsubForm::AttachFrame(netlib::NetLib*&, netlib::PhysDriveObj*&, QWidget*&, QObject*&) {
}
void UIsubForm::ReleaseFrame() {
}
QWidget* UIsubForm::ParentForm() const {
    return nullptr;
}
void UIsubForm::Resize(float, float, float, float, float) {
}

} // namespace uitools
