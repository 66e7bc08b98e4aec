// The value-bound controls on a simulated node's parameters: what they show,
// how they follow the node, what a confirmed entry writes, and that bad input,
// a refused write or a vanished value write nothing.

#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/nTextBox.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "support/PanelTestHost.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QLocale>
#include <QtGui/QFocusEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using Log = netlib::sim::SimNode::LogEntry;
using testsupport::PanelTestHost;

constexpr int kAttack = 209;   // a plain number in ms, 0..1000
constexpr int kSculpt = 211;   // a register with the named field "Mode"
constexpr int kAppCfg = 171;   // "Operational Mode", refused while the motor is enabled

// Entries every value editor must refuse, with the node's value kept.
const char* const kBadEntries[] = {"abc", "", "   ", "1e999", "nan", "inf", "12abc", "1001", "-1"};

// A parameter is reached from two sides. param(n) is the value object that controls bind to and
// write through, while sim->param(n) plays the node reporting a new value. Only the first way is
// expected to add to the write count.
class OnNode : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes the framework skip the test body, so the tests can use
        // the node and sim without checking them again.
        ASSERT_NE(host.node(), nullptr);
        sim = host.simNode();
        ASSERT_NE(sim, nullptr);
        window.resize(400, 200);
        new QVBoxLayout(&window);
    }
    // The default locale belongs to the whole process, and one test switches it to German. Without
    // this reset, later tests would read and show numbers with a decimal comma.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    netlib::ValueObj* param(int n) const { return host.node()->Param(n); }
    // Counts since the last clearLog(), so a test clears the log first when it wants an absolute
    // number.
    int writes(int n) const { return sim->logCount(Log::Write, n); }

    // Members are destroyed in reverse order: the window goes first, with any editors it owns,
    // while the host still holds the values they are bound to.
    PanelTestHost host;
    netlib::sim::SimNode* sim = nullptr;
    QWidget window;
};

// Follows one editor through its life: unbound, bound, moved by the node, edited by the user,
// cancelled with Esc and unbound again. The steps build on each other, as the write count is not
// reset after the first clearLog().
TEST_F(OnNode, ParamEditorShowsFollowsAndWritesAConfirmedEntry) {
    auto* editor = new controls::ParamEditor(&window);
    window.layout()->addWidget(editor);
    editor->setIndex(3);
    EXPECT_EQ(editor->text(), QStringLiteral("N/A")) << "unbound";
    // Created before the binding on purpose of the later count: exactly one signal is expected
    // after the typed 300, so binding and the node's 250 and 260 must have raised none.
    QSignalSpy changes(editor, &controls::ParamEditor::Change);

    editor->setValueObjRef(param(kAttack));
    EXPECT_EQ(editor->text(), param(kAttack)->DisplayValue()->Text());
    EXPECT_EQ(editor->unitText(), QStringLiteral("ms"));

    sim->clearLog();
    sim->param(kAttack)->setFromNode(250);
    EXPECT_EQ(editor->text(), QStringLiteral("250"));
    EXPECT_EQ(writes(kAttack), 0) << "a value from the node is not written back";

    // The same value shown again leaves the field as it is: the user's selection stays.
    editor->editor()->selectAll();
    // QLineEdit drops its selection when its text is set, even to the same text. The surviving
    // selection therefore shows that the refresh left the field alone.
    editor->RefreshValue();
    EXPECT_EQ(editor->editor()->selectedText(), QStringLiteral("250"));
    sim->param(kAttack)->setFromNode(260);
    EXPECT_EQ(editor->text(), QStringLiteral("260"));

    PanelTestHost::typeAndEnter(editor, QStringLiteral("300"));
    EXPECT_EQ(param(kAttack)->raw(), 300);
    EXPECT_EQ(writes(kAttack), 1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 3) << "the change carries the editor's index";
    EXPECT_EQ(editor->text(), QStringLiteral("300"));

    // The entry is compared with the current value before anything is sent: 300 typed over 300
    // leaves the count at 1.
    PanelTestHost::typeAndEnter(editor, QStringLiteral("300"));
    EXPECT_EQ(writes(kAttack), 1) << "an unchanged entry writes nothing";

    PanelTestHost::typeAndPress(editor, QStringLiteral("777"), Qt::Key_Escape);
    EXPECT_EQ(editor->text(), QStringLiteral("300")) << "Esc puts the node's value back";
    EXPECT_EQ(writes(kAttack), 1);

    editor->setValueObjRef(nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("N/A"));
    sim->param(kAttack)->setFromNode(10);
    EXPECT_EQ(editor->text(), QStringLiteral("N/A")) << "an unbound editor no longer follows";
}

TEST_F(OnNode, ParamEditorShowsWhatTheNetworksTickChangedOnceTheTickHasReturned) {
    // A procedure writes a setting twice in one tick and the node reports it: the field takes the
    // last value once the tick has returned, one text for the tick; the next tick shows nothing.
    controls::ParamEditor editor(&window);
    editor.setValueObjRef(param(kAttack));
    sim->param(kAttack)->setFromNode(100);
    netlib::AppEvents* events = host.net().AppEvents();
    bool write = true;
    QString shownInTick;
    // Runs inside the tick itself, so the two writes reach the editor while the tick is still in
    // progress. It captures locals by reference.
    const QMetaObject::Connection inTick = QObject::connect(events, &netlib::AppEvents::TimerTick, [&] {
        if (write) {
            sim->param(kAttack)->setFromNode(120);
            sim->param(kAttack)->setFromNode(130);
        }
        // Read after both writes but before the tick returns: the field must still show the old
        // 100.
        shownInTick = editor.text();
    });
    // textChanged fires for changes made by the program too. Showing 120 on the way to 130 would
    // count 2, so a count of 1 proves that the middle value was never displayed.
    QSignalSpy texts(editor.editor(), &QLineEdit::textChanged);
    host.ticks(1);
    host.advanceClock(0.001); // what waits for the tick's return (on this clock: 1 us later)
    EXPECT_EQ(shownInTick, QStringLiteral("100")) << "shown inside the network's tick";
    EXPECT_EQ(editor.text(), QStringLiteral("130"));
    EXPECT_EQ(texts.count(), 1);
    write = false;
    host.ticks(1);
    host.advanceClock(0.001);
    EXPECT_EQ(texts.count(), 1);
    // The event source belongs to the fixture and outlives this function's locals, which the
    // lambda refers to, so the connection is cut here.
    QObject::disconnect(inTick);
    // Outside a tick (the user's own entry, a click) the field follows at once.
    sim->param(kAttack)->setFromNode(140);
    EXPECT_EQ(editor.text(), QStringLiteral("140"));
}

TEST_F(OnNode, ParamEditorWritesWhenTheUserLeavesTheField) {
    controls::ParamEditor editor(&window);
    editor.setValueObjRef(param(kAttack));
    sim->param(kAttack)->setFromNode(40);
    QLineEdit* field = editor.editor();
    field->selectAll();
    // Key presses mark the field as edited, which setText() would not; the selection made before
    // them lets 60 replace the 40.
    QTest::keyClicks(field, QStringLiteral("60"));
    sim->clearLog();
    sim->param(kAttack)->setFromNode(45); // the node moves while the user types
    // Sent straight to the field, so the test does not depend on the window being shown or active.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
    // The typed 60 wins over the 45 that arrived meanwhile: an incoming value must not overwrite
    // an entry that is still being typed.
    EXPECT_EQ(param(kAttack)->raw(), 60);
    EXPECT_EQ(writes(kAttack), 1);

    // Views redrawn on request: a unit change of the value shows at once.
    param(kAttack)->setDisplayScale(1.0, QStringLiteral("msec"));
    // The scale stays 1.0, so the number does not change and only the unit differs. The redraw
    // must therefore not be skipped just because the value is the same.
    param(kAttack)->RefreshViews();
    EXPECT_EQ(editor.unitText(), QStringLiteral("msec"));
}

// The entries cover text, blanks, overflow (1e999), non-finite words, trailing letters and the
// values just outside 0..1000. Each one must raise a single Error and no Change, leaving 40 in the
// node.
TEST_F(OnNode, ParamEditorRefusesBadEntriesAndWritesNothing) {
    controls::ParamEditor editor(&window);
    editor.setToolTipText(QStringLiteral("Attack time"));
    editor.setValueObjRef(param(kAttack));
    sim->param(kAttack)->setFromNode(40);
    QSignalSpy errors(&editor, &controls::ParamEditor::Error);
    QSignalSpy changes(&editor, &controls::ParamEditor::Change);
    sim->clearLog();
    for (const char* bad : kBadEntries) {
        PanelTestHost::typeAndEnter(&editor, QString::fromUtf8(bad));
        // Even an empty or blank entry stays as typed, so the user can see and correct it. The
        // numeric text box behaves differently and puts its last good value back.
        EXPECT_EQ(editor.text(), QString::fromUtf8(bad)) << "the refused entry stays in view";
        EXPECT_TRUE(editor.Refused()) << bad;
        EXPECT_FALSE(editor.RefusedReason().isEmpty()) << bad;
        EXPECT_NE(editor.editor()->toolTip(), QStringLiteral("Attack time")) << "the reason is the tool tip: " << bad;
    }
    // Esc ends the refused state as a whole: the flag, the text and the tool tip that had been
    // replaced by the reason.
    QTest::keyClick(editor.editor(), Qt::Key_Escape);
    EXPECT_FALSE(editor.Refused());
    EXPECT_EQ(editor.text(), QStringLiteral("40")) << "Esc shows the node's value again";
    EXPECT_EQ(editor.editor()->toolTip(), QStringLiteral("Attack time"));
    EXPECT_EQ(writes(kAttack), 0);
    EXPECT_EQ(param(kAttack)->raw(), 40);
    EXPECT_EQ(errors.count(), static_cast<int>(std::size(kBadEntries)));
    EXPECT_EQ(changes.count(), 0);

    // The other way out of a refusal: a valid entry restores the normal tool tip without Esc.
    PanelTestHost::typeAndEnter(&editor, QStringLiteral("41"));
    EXPECT_EQ(editor.editor()->toolTip(), QStringLiteral("Attack time")) << "a good entry takes the reason away";
}

TEST_F(OnNode, ParamEditorTakesTheDecimalCommaOfTheUsersLocale) {
    // Set before the editor is made and the text is typed, so both reading and showing use the
    // German rules.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    controls::ParamEditor editor(&window);
    editor.setValueObjRef(param(kAttack));
    PanelTestHost::typeAndEnter(&editor, QStringLiteral("12,5"));
    EXPECT_DOUBLE_EQ(param(kAttack)->raw(), 12.5);
    // In German the point groups thousands, yet this must be read as 7.25 and not as 725.
    PanelTestHost::typeAndEnter(&editor, QStringLiteral("7.25"));
    EXPECT_DOUBLE_EQ(param(kAttack)->raw(), 7.25) << "the plain form is still understood";
}

TEST_F(OnNode, ParamEditorShowsTheNodesRefusalAndKeepsTheValue) {
    controls::ParamEditor editor(&window);
    editor.setValueObjRef(param(kAttack));
    sim->param(kAttack)->setFromNode(40);
    // 500 lies within the limits, so the editor's own checks let it through and the refusal comes
    // from the write itself.
    sim->failWrite(kAttack, netlib::NetErrors::NodeNotResponding);
    QSignalSpy errors(&editor, &controls::ParamEditor::Error);
    sim->clearLog();
    // The entry is handled inside Qt's event delivery, where an exception must not escape; the
    // editor has to turn the failure into its Error signal.
    EXPECT_NO_THROW(PanelTestHost::typeAndEnter(&editor, QStringLiteral("500")));
    // A refused attempt is not logged as a write, so the count stays at zero although the editor
    // did try.
    EXPECT_EQ(writes(kAttack), 0);
    EXPECT_EQ(editor.text(), QStringLiteral("500")) << "the refused entry stays in view";
    EXPECT_TRUE(editor.Refused());
    EXPECT_EQ(param(kAttack)->raw(), 40);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toInt(), netlib::NetErrors::NodeNotResponding);
    EXPECT_FALSE(editor.editor()->toolTip().isEmpty());
}

TEST_F(OnNode, ParamEditorOfAMeasurementTakesNoTyping) {
    // P433 (drive temperature) is only reported by the node.
    controls::ParamEditor editor(&window);
    editor.setValueObjRef(param(433));
    ASSERT_TRUE(param(433)->IsReadOnly());
    // The shown text is remembered rather than written out, so the test does not depend on the
    // temperature the simulated node starts with.
    const QString shown = editor.text();
    QSignalSpy errors(&editor, &controls::ParamEditor::Error);
    sim->clearLog();
    PanelTestHost::typeAndEnter(&editor, QStringLiteral("99"));
    EXPECT_EQ(editor.text(), shown);
    EXPECT_EQ(writes(433), 0);
    EXPECT_EQ(errors.count(), 0) << "nothing was typed, so nothing is refused";
    // Bound to a writable value again, it takes typing.
    editor.setValueObjRef(param(kAttack));
    PanelTestHost::typeAndEnter(&editor, QStringLiteral("41"));
    EXPECT_EQ(param(kAttack)->raw(), 41);
}

// Neither editor is told to unbind; both must notice the destruction by themselves. The input that
// follows would otherwise reach a freed object.
TEST_F(OnNode, AnEditorWhoseValueIsDestroyedShowsTheInitialText) {
    controls::ParamEditor editor(&window);
    controls::DalFieldEditor fields(&window);
    auto* local = new netlib::ValueObj();
    local->addField(QStringLiteral("Mode"), 0, 2)->addValueName(1, QStringLiteral("One"));
    editor.setValueObjRef(local);
    fields.setFieldKey(QStringLiteral("Mode"));
    fields.setValueRef(local);
    delete local;
    // Lets any work queued by the destruction run before the state is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.ValueObjRef(), nullptr);
    EXPECT_EQ(editor.text(), QStringLiteral("N/A"));
    EXPECT_NO_THROW(PanelTestHost::typeAndEnter(&editor, QStringLiteral("5")));
    EXPECT_EQ(editor.text(), QStringLiteral("N/A"));
    EXPECT_EQ(fields.list()->count(), 0);
    // Raised by hand, since an empty list offers nothing to choose. Index 0 is out of range here
    // and must be ignored.
    EXPECT_NO_THROW(emit fields.list()->activated(0));
}

// Separates values the program sets from values the user confirms: only the second kind raises
// Change, and only when the entry is a number within the limits.
TEST_F(OnNode, NumericTextBoxRaisesChangeOnlyForAConfirmedEntry) {
    controls::nTextBox box(&window);
    box.setLimits(-100, 100);
    QSignalSpy changes(&box, &controls::nTextBox::Change);
    box.setDisplayedValue(5);
    box.setDisplayedValue(6);
    EXPECT_EQ(changes.count(), 0) << "a value the program sets raises nothing";
    EXPECT_EQ(box.text(), QStringLiteral("6"));

    PanelTestHost::typeAndEnter(&box, QStringLiteral("7.5"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_DOUBLE_EQ(box.EnteredValue(), 7.5);

    // 101 and -100.5 lie just outside the limits of -100 and 100; the rest cannot be read as
    // finite numbers.
    for (const char* bad : {"abc", "", "1e999", "nan", "101", "-100.5"}) {
        PanelTestHost::typeAndEnter(&box, QString::fromUtf8(bad));
        // The refused text is replaced by the last good value, and the tool tip says that
        // something was wrong.
        EXPECT_EQ(box.text(), QStringLiteral("7.5")) << bad;
        EXPECT_FALSE(box.toolTip().isEmpty()) << bad;
    }
    EXPECT_EQ(changes.count(), 1) << "refused entries raise nothing";
    EXPECT_DOUBLE_EQ(box.EnteredValue(), 7.5);

    box.setDisplayFormat(QStringLiteral("#,##0;-#,##0;OFF"));
    box.setDisplayedValue(0);
    EXPECT_EQ(box.text(), QStringLiteral("OFF"));
    // Far below the lower limit of -100 and still shown: the limits apply to typed entries, not to
    // values the program sets.
    box.setDisplayedValue(-12345);
    EXPECT_EQ(box.text(), QStringLiteral("-12,345"));
    EXPECT_EQ(changes.count(), 1);
}

// A list and a group of radio buttons are bound to the same field, so a choice made in one must
// appear in the other through the value, without a second write.
TEST_F(OnNode, FieldEditorsShowFollowAndWriteTheirField) {
    controls::DalFieldEditor list(&window);
    controls::FieldRadioGrpEditor radios(&window);
    // The casts give both pointers one common type, which the braced list needs.
    for (controls::FieldEditorBase* e : {static_cast<controls::FieldEditorBase*>(&list),
                                         static_cast<controls::FieldEditorBase*>(&radios)}) {
        e->setFieldKey(QStringLiteral("Mode"));
        e->setValueRef(param(kSculpt));
    }
    netlib::FieldObj* mode = param(kSculpt)->Field(QStringLiteral("Mode"));
    ASSERT_NE(mode, nullptr);
    // Sets the lowest eight bits to 1, which the field names Vmt. The radio buttons use the
    // field's value as their id, so button 1 must be checked.
    sim->param(kSculpt)->setBitsFromNode(0, 8, 1);
    EXPECT_EQ(list.list()->currentText(), QStringLiteral("Vmt"));
    EXPECT_EQ(radios.buttons()->checkedId(), 1);
    EXPECT_EQ(list.list()->count(), 3);

    sim->clearLog();
    sim->param(kSculpt)->setBitsFromNode(0, 8, 2);
    EXPECT_EQ(list.list()->currentText(), QStringLiteral("Lunfar"));
    EXPECT_EQ(radios.buttons()->checkedId(), 2);
    EXPECT_EQ(writes(kSculpt), 0) << "no echo write";

    // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the signal
    // is raised by hand. The index is looked up by text and does not rely on the order of the
    // entries.
    emit list.list()->activated(list.list()->findText(QStringLiteral("Off")));
    EXPECT_EQ(mode->FieldVal(), 0);
    EXPECT_EQ(radios.buttons()->checkedId(), 0);
    radios.buttons()->button(1)->click();
    EXPECT_EQ(mode->FieldVal(), 1);
    EXPECT_EQ(list.list()->currentText(), QStringLiteral("Vmt"));
    // One write for each of the two choices. An editor that wrote back what it had just been shown
    // would raise this number.
    EXPECT_EQ(writes(kSculpt), 2);
}

// Three ways to be without a field: a key the value does not have, a value taken away, and a key
// changed to an unknown one while the value stays bound.
TEST_F(OnNode, FieldEditorsWriteNothingWithoutTheirField) {
    controls::DalFieldEditor list(&window);
    list.setFieldKey(QStringLiteral("No Such Field"));
    list.setValueRef(param(kSculpt));
    EXPECT_EQ(list.list()->count(), 0) << "a missing field shows nothing";

    controls::FieldRadioGrpEditor radios(&window);
    radios.setFieldKey(QStringLiteral("Mode"));
    radios.setValueRef(param(kSculpt));
    QAbstractButton* off = radios.buttons()->button(0);
    ASSERT_NE(off, nullptr);
    // Changing the key while a value is bound fills the list again, which the lookup on the next
    // line needs.
    list.setFieldKey(QStringLiteral("Mode"));
    // Taken while the list is still filled. After the unbinding below, the index is stale, which
    // is just what the signal then delivers.
    const int lunfar = list.list()->findText(QStringLiteral("Lunfar"));
    list.setValueRef(nullptr);
    radios.setFieldKey(QStringLiteral("Gone"));

    sim->clearLog();
    emit list.list()->activated(lunfar);
    emit radios.buttons()->idClicked(0);
    EXPECT_EQ(writes(kSculpt), 0);
}

TEST_F(OnNode, AFieldWriteTheNodeRefusesIsReportedAndShowsTheNodesValue) {
    controls::DalFieldEditor list(&window);
    list.setFieldKey(QStringLiteral("Operational Mode"));
    list.setValueRef(param(kAppCfg));
    netlib::FieldObj* mode = param(kAppCfg)->Field(QStringLiteral("Operational Mode"));
    const std::int64_t before = mode->FieldVal();
    sim->failWrite(kAppCfg, netlib::NetErrors::FieldWriteRefused);
    QSignalSpy errors(&list, &controls::FieldEditorBase::Error);
    // Picks an entry that is not the current one, so the choice is a real change and a write is
    // attempted: from 0 it takes 1, from anything else 0.
    const int other = list.list()->currentIndex() == 0 ? 1 : 0;
    EXPECT_NO_THROW(emit list.list()->activated(other));
    EXPECT_EQ(mode->FieldVal(), before);
    // Each list entry carries its field value as data. After the refusal the selection must point
    // to the old value again, unlike the parameter editor, which keeps the refused text in view.
    EXPECT_EQ(list.list()->currentData().toLongLong(), before);
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(OnNode, FieldLedFollowsItsField) {
    controls::DalFieldLED led(&window);
    netlib::FieldObj* homing = param(kAppCfg)->Field(QStringLiteral("Initial Homing"));
    ASSERT_NE(homing, nullptr);
    // Clears bit 20 before the binding, so the first check does not depend on the node's starting
    // value.
    sim->param(kAppCfg)->setBitsFromNode(20, 1, 0);
    led.setFieldObj(homing);
    EXPECT_FALSE(led.State());
    sim->param(kAppCfg)->setBitsFromNode(20, 1, 1);
    EXPECT_TRUE(led.State());
    // The bit in the node is still 1 at this point, so the LED goes dark because it has no field,
    // not because the field changed.
    led.setFieldObj(nullptr);
    EXPECT_FALSE(led.State());
}

TEST_F(OnNode, TemplatePanelBindsItsSampleEditorsThroughTheAttach) {
    panels::DalOwzTemplateCtl panel;
    // Called before the attach, so the sample editors are wanted by the time the panel receives
    // its node.
    panel.setTemplateItemsShow(true);
    host.attach(&panel, host.node());
    auto* editor = PanelTestHost::find<controls::ParamEditor>(&panel, QStringLiteral("ParamItems_0"));
    ASSERT_NE(editor, nullptr);
    // Attaching alone does not bind the editors: until the next tick they show their unbound text.
    EXPECT_EQ(editor->text(), QStringLiteral("N/A")) << "bound on the next tick";
    host.ticks(1);
    EXPECT_EQ(editor->ValueObjRef(), param(kAppCfg));
    EXPECT_EQ(editor->text(), param(kAppCfg)->DisplayValue()->Text());
    auto* radios = PanelTestHost::find<controls::FieldRadioGrpEditor>(&panel, QStringLiteral("FieldRadioGrps_0"));
    ASSERT_NE(radios, nullptr);
    EXPECT_EQ(radios->ValueRef(), param(kAppCfg));

    // Sent outside a tick, so the editor must have taken the new text by the time the call
    // returns.
    sim->param(kAppCfg)->setBitsFromNode(20, 1, 1);
    EXPECT_EQ(editor->text(), param(kAppCfg)->DisplayValue()->Text()) << "follows the node";
    panel.setEnabledState(true);
    PanelTestHost::save(&panel, QStringLiteral("DalOwzTemplateCtl-samples"));
}

} // namespace

namespace {

// The editor's three views of one value (raw 300 counts/s, shown as 150 rpm in the
// application view) and what an entry in each view writes.
TEST(ParamEditorViews, EachDisplayModeShowsAndWritesItsView) {
    const struct {
        int mode;
        double raw;            // the value before
        const char* text;      // what the field shows
        const char* unit;      // the unit shown
        const char* entry;     // typed and confirmed
        // Compared as an exact double, which is sound because each expected number is a whole one.
        // Where it equals the value before, the entry had to be refused.
        double written;        // the raw value after (the value before: refused)
    } rows[] = {
        {controls::ParamEditor::ApplicationView, 300, "150", "rpm", "200", 400},
        {controls::ParamEditor::ConfigFileView, 300, "300", "counts/s", "200", 200},
        {controls::ParamEditor::ConfigFileView, 300, "300", "counts/s", "1001", 300}, // above the limits
        {controls::ParamEditor::DriveView, 300, "0x0000012C", "", "0x10", 16},
        {controls::ParamEditor::DriveView, 300, "0x0000012C", "", "20", 20},
        {controls::ParamEditor::DriveView, -1, "0xFFFFFFFF", "", "0xFFFFFFFE", -2}, // a signed register
        {controls::ParamEditor::DriveView, 300, "0x0000012C", "", "0x3E9", 300},   // 1001: above the limits
        {controls::ParamEditor::DriveView, 300, "0x0000012C", "", "0xZZ", 300},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.entry);
        netlib::ValueObj value;
        value.setUnits(QStringLiteral("counts/s"));
        // Shown value = raw value times 0.5, so 300 is shown as 150. An entry goes the other way:
        // 200 typed in the application view writes 400, while the same 200 in the configuration
        // view writes 200.
        value.setDisplayScale(0.5, QStringLiteral("rpm"));
        // The limits are checked against the raw value whatever the notation: 0x3E9 is 1001 and is
        // refused. 0xFFFFFFFE is read as a signed 32-bit number, -2, and so passes.
        value.setLimits(-1000, 1000);
        value.writeRaw(r.raw);
        controls::ParamEditor editor;
        EXPECT_EQ(editor.DisplayMode(), controls::ParamEditor::ApplicationView) << "the default view";
        editor.setValueObjRef(&value);
        // Set after the value is bound, so the change of mode must itself redraw the text and the
        // unit.
        editor.setDisplayMode(r.mode);
        EXPECT_EQ(editor.DisplayMode(), r.mode);
        EXPECT_EQ(editor.text(), QString::fromLatin1(r.text));
        EXPECT_EQ(editor.unitText(), QString::fromLatin1(r.unit));
        PanelTestHost::typeAndEnter(&editor, QString::fromLatin1(r.entry));
        EXPECT_EQ(value.raw(), r.written);
        editor.setValueObjRef(nullptr);
    }
}

TEST(ParamEditorViews, AnotherModeIsIgnoredAndAChangeDropsUnconfirmedTyping) {
    netlib::ValueObj value;
    value.setDisplayScale(0.5, QStringLiteral("rpm"));
    value.writeRaw(300);
    controls::ParamEditor editor;
    editor.setValueObjRef(&value);
    editor.setDisplayMode(controls::ParamEditor::DriveView);
    // Neither 3 nor -1 is a mode. Both calls must leave the drive view in place rather than fall
    // back to the default.
    editor.setDisplayMode(3);
    editor.setDisplayMode(-1);
    EXPECT_EQ(editor.DisplayMode(), controls::ParamEditor::DriveView);
    editor.editor()->setText(QStringLiteral("77"));
    // setText() clears the modified flag, so it has to be set afterwards for the 77 to look like
    // typing that was not confirmed.
    editor.editor()->setModified(true);
    editor.setDisplayMode(controls::ParamEditor::ApplicationView);
    EXPECT_EQ(editor.text(), QStringLiteral("150"));
    // An editor that still held unconfirmed typing would keep its text when a new value arrives.
    // Showing 50, which is 100 times 0.5, proves that the mode change discarded the 77.
    value.writeRaw(100); // the node's value shows again, nothing was written from the typing
    EXPECT_EQ(editor.text(), QStringLiteral("50"));
    editor.setValueObjRef(nullptr);
}

} // namespace
