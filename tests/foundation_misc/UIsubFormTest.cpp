/*
 * Calls the base interface directly to pin down its do-nothing defaults, then finds the interface
 * again from a plain widget pointer.
 */
#include "uitools/UIsubForm.h"

#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

namespace {
// A sub-panel that only names its host, as a window implementing the interface would.
class SubPanel : public QWidget, public uitools::UIsubForm {
public:
    explicit SubPanel(QWidget* host) : m_host(host) {}
    QWidget* ParentForm() const override { return m_host; }

private:
    QWidget* m_host;
};
} // namespace

TEST(UIsubForm, TheInterfaceItselfDoesNothingAndAnswersFalseZeroOrNull) {
    uitools::UIsubForm plain;
    // The base class keeps no focus state, so the value set here is not read back.
    plain.setFormFocus(true);
    EXPECT_FALSE(plain.FormFocus());
    EXPECT_EQ(plain.hWndForm(), 0);
    EXPECT_EQ(plain.FrameRef(), nullptr);
    EXPECT_EQ(plain.ParentForm(), nullptr);
    netlib::NetLib* net = nullptr;
    netlib::PhysDriveObj* node = nullptr;
    QWidget host;
    QWidget* parent = &host;
    QObject* app = nullptr;
    // The arguments are variables so that parent can be compared afterwards: the call must leave
    // it pointing at host.
    plain.AttachFrame(net, node, parent, app);
    EXPECT_EQ(parent, &host);
    plain.Resize(1, 2, 3, 4, 5);
    plain.ClearIOlabels();
    plain.ReleaseFrame();

    SubPanel panel(&host);
    QWidget* active = &panel;
    // QWidget and UIsubForm are unrelated types, so only a dynamic_cast can cross from one to the
    // other through the SubPanel object.
    auto* sub = dynamic_cast<uitools::UIsubForm*>(active);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->ParentForm(), &host);
}
