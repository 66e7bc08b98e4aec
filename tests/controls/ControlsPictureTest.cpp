// One of each control, bound to the first simulated motor: the picture
// build/screens/controls.png.

#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/nTextBox.h"
#include "support/PanelTestHost.h"

#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace {

// Fills a form with controls, ties some of them to parameters of the host's simulated drive node
// and gives the rest fixed values. The host's ticks then carry the node's state to the window, and
// the test checks both directions: a change on the simulated motor must reach the field LED, and
// typed text must reach the raw parameter. The picture is saved last, so it shows the window after
// those changes.
TEST(ControlsPicture, OneOfEachBoundToTheSimulatedMotor) {
    // Declared before the window, so it is destroyed after it and outlives the controls bound to
    // its node's parameters.
    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = host.node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->UserID(), QStringLiteral("Axis A"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Controls"));
    // The layout belongs to the window, and addRow makes the window the parent of what it is
    // given, so the controls created with new go when the window does.
    auto* form = new QFormLayout(&window);

    auto* editor = new controls::ParamEditor;
    editor->setUserDescription(QStringLiteral("Move acceleration"));
    editor->setEditorWidth(110);
    editor->setValueObjRef(node->Param(159));
    form->addRow(editor);
    auto* list = new controls::DalFieldEditor;
    list->setFieldKey(QStringLiteral("Operational Mode"));
    list->setValueRef(node->Param(171));
    form->addRow(QStringLiteral("Operational mode"), list);
    auto* radios = new controls::FieldRadioGrpEditor;
    radios->setCaption(QStringLiteral("Sculpt mode"));
    radios->setFieldKey(QStringLiteral("Mode"));
    radios->setValueRef(node->Param(211));
    form->addRow(radios);
    auto* led = new controls::LEDcontrol;
    led->setCaption(QStringLiteral("Enabled"));
    led->setState(true);
    form->addRow(led);
    auto* fieldLed = new controls::DalFieldLED;
    fieldLed->setCaption(QStringLiteral("Enable requested"));
    // Bound to one field of parameter 181, not to its whole value.
    fieldLed->setFieldObj(node->Param(181)->Field(QStringLiteral("Enable Req")));
    form->addRow(fieldLed);
    auto* box = new controls::nTextBox;
    box->setDisplayFormat(QStringLiteral("#,##0.###"));
    box->setDisplayedValue(1234.5);
    form->addRow(QStringLiteral("Trigger level"), box);
    auto* bar = new controls::ARProgressBar;
    bar->setCaption(QStringLiteral("RMS 42%"));
    bar->setBarValue(42);
    form->addRow(QStringLiteral("RMS load"), bar);
    auto* command = new controls::SSCommand;
    command->setText(QStringLiteral("Stop"));
    command->setEmphasis(true);
    command->setForeColor(QColor(160, 0, 0));
    form->addRow(command);
    auto* rotated = new controls::THBRotatedLabel;
    rotated->setCaption(QStringLiteral("Scope"));
    rotated->setBackColor(QColor(220, 230, 245));
    rotated->setMinimumHeight(70);
    auto* rich = new controls::RichTextBox;
    // The \par must come out as the line break checked at the end, while the font table and the
    // bold switches leave no text behind.
    rich->setTextRTF(QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\b Position\\b0\\par counts}"));
    rich->setFixedHeight(44);
    form->addRow(rotated, rich);

    window.resize(420, 480);
    window.show();
    host.ticks(2);
    // Without this check for false, the later check for true would not show that the LED changed.
    EXPECT_FALSE(fieldLed->State());
    // Set on the simulated motor rather than on the node, so the LED has to learn of it through
    // the ticks that follow.
    host.simNode()->setEnableReq(true);
    host.ticks(20);
    EXPECT_TRUE(fieldLed->State()) << "the field LED follows the motor";
    testsupport::PanelTestHost::typeAndEnter(editor, QStringLiteral("2000000"));
    EXPECT_EQ(node->Param(159)->raw(), 2000000);
    // Compared with the parameter's own display text, so the check holds however 2000000 is
    // formatted.
    EXPECT_EQ(editor->text(), node->Param(159)->DisplayValue()->Text());
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("Position\ncounts"));
    testsupport::PanelTestHost::save(&window, QStringLiteral("controls"));
}

} // namespace
