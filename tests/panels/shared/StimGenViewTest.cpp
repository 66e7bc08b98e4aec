// The move-generator group shared by the motor and tuning-mode panels: the type
// list by each panel's options, the view's editor rules, the direction of a
// start, the tracking limit and the deferred view requests.

#include "panels/shared/StimGenView.h"

#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/ProcedureWrites.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "panels/shared/PanelControls.h"
#include "support/PanelTestHost.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Drives the shared move-generator view without either of its panels. FakeHost answers the view's
// questions from plain fields that a test can set, and counts the requests to refresh the move and
// stop buttons. The fixture supplies a simulated node; make() builds the view for one panel's
// options, and bind() attaches the generator and brings the view up to date. Generator events
// leave a request pending, so tests call UpdateStimView() themselves after changing the generator.
// The tracking and caption tests use a bare generator with no node.
struct FakeHost : panels::StimGenViewHost {
    netlib::PhysDriveObj* node = nullptr;
    bool updating = false;
    bool enabled = true;
    bool full = true;
    bool allowed = true;
    int moveStopRuns = 0;
    netlib::PhysDriveObj* stimNode() const override { return node; }
    bool& updatingFlag() override { return updating; }
    bool enabledState() const override { return enabled; }
    bool fullAccess() const override { return full; }
    bool stimAllowed() const override { return allowed; }
    void updateMoveStopEnable() override { ++moveStopRuns; }
};

// Reads the type numbers from the item data in list order, so comparing the result also checks the
// order of the entries.
QList<int> entries(const QComboBox* c) {
    QList<int> out;
    for (int i = 0; i < c->count(); ++i) out << c->itemData(i).toInt();
    return out;
}

// No selection gives -1, which keeps it apart from the "N/A" entry, whose number reads as 0.
int selectedType(const QComboBox* c) {
    return c->currentIndex() < 0 ? -1 : c->currentData().toInt();
}

struct ListCase {
    const char* name;
    QList<int> offered; // empty with noList: the node has no type list
    bool noList;
    int current;
    bool tuning;
    QList<int> expected;
    // Tells whether the node offers the current type, not whether the list shows it: the motor
    // panel skips 3 yet expects true for it, while 7 is not offered and gives false.
    bool found;
};

TEST(StimGenView, TypeListFromTheNodesTypes) {
    // In these rows the motor panel leaves out types 1 to 4 and the tuning panel only 4, so an
    // offer of 2, 4, 6 becomes 2, 6 for tuning.
    const ListCase cases[] = {
        {"motor: types 1-6, current 3", {1, 2, 3, 4, 5, 6}, false, 3, false, {5, 6}, true},
        {"motor: types 1-6, current 7", {1, 2, 3, 4, 5, 6}, false, 7, false, {5, 6}, false},
        {"motor: 2, 5, 6 running 2", {2, 5, 6}, false, 2, false, {5, 6}, true},
        {"motor: no list", {}, true, 2, false, {0}, false},
        {"tuning: 1, 2, 5, 6 running 2", {1, 2, 5, 6}, false, 2, true, {1, 2, 5, 6}, true},
        {"tuning: type 4 listed and current", {2, 4, 6}, false, 4, true, {2, 6}, true},
        {"tuning: no list", {}, true, 5, true, {0}, false},
    };
    for (const ListCase& c : cases) {
        // The vector owns the entries and the list gets bare pointers. Growing the vector moves
        // the owners but not the objects, so earlier pointers stay valid, and being declared first
        // it outlives the list.
        std::vector<std::unique_ptr<netlib::ValNumObj>> items;
        netlib::NetList<netlib::ValNumObj> list;
        for (int n : c.offered) {
            items.push_back(std::make_unique<netlib::ValNumObj>(n, QStringLiteral("Type %1").arg(n)));
            list.append(items.back().get());
        }
        QComboBox combo;
        const auto opts = c.tuning ? panels::StimGenViewOptions::tuningPanel()
                                   : panels::StimGenViewOptions::motorPanel();
        const bool found =
            panels::StimGenView::fillTypeList(&combo, c.noList ? nullptr : &list, c.current, opts.skippedTypes);
        EXPECT_EQ(entries(&combo), c.expected) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
        if (c.noList) EXPECT_EQ(combo.itemText(0), QStringLiteral("N/A")) << c.name;
    }
}

class StimGenViewOnNode : public ::testing::Test {
protected:
    // The scenario has to be complete before the host is built from it, which is why the flag
    // comes in through the constructor and not through SetUp().
    explicit StimGenViewOnNode(bool stimStatusByMode = false) : host(scenario(stimStatusByMode)) {}
    static netlib::sim::Scenario scenario(bool byMode) {
        auto s = netlib::sim::Scenario::builtIn();
        for (auto& hub : s.hubs) hub.stimStatusByMode = byMode;
        return s;
    }
    // A failed ASSERT here leaves only make(); the test body that called it goes on.
    void make(const panels::StimGenViewOptions& options) {
        fake.node = host.node();
        ASSERT_NE(fake.node, nullptr);
        view = std::make_unique<panels::StimGenView>(&container, fake, options);
        gen = fake.node->StimGen();
        ASSERT_NE(gen, nullptr);
    }
    // The view is updated last, after the generator and a fallback type are in place. A test that
    // needs a certain type at binding calls SelectType() first.
    void bind() {
        view->bindGenerator(fake.node);
        view->selectFallbackType();
        view->UpdateStimView();
    }
    // Members are destroyed in reverse order, so the view goes before the fake, the container and
    // the simulated node it was built on.
    testsupport::PanelTestHost host;
    QWidget container;
    FakeHost fake;
    std::unique_ptr<panels::StimGenView> view;
    netlib::StimGenObj* gen = nullptr;
};

TEST_F(StimGenViewOnNode, MotorListFollowsTheGeneratorsType) {
    make(panels::StimGenViewOptions::motorPanel());
    gen->SelectType(2);
    bind();
    QComboBox* combo = view->stimTypeCombo;
    // The last entry is cut off before the search, because that is where the view puts its
    // temporary entry for the running type.
    EXPECT_FALSE(entries(combo).mid(0, combo->count() - 1).contains(2)) << "2 is not bound into the list";
    EXPECT_EQ(selectedType(combo), 2) << "the view appends the node's entry for 2 and selects it";
    EXPECT_EQ(combo->currentText(), QStringLiteral("Torque Square Wave"));
    const int withTwo = combo->count();

    gen->SelectType(6);
    view->UpdateStimView();
    EXPECT_EQ(selectedType(combo), 6);
    EXPECT_FALSE(entries(combo).contains(2)) << "the temporary entry for 2 is removed";
    EXPECT_EQ(combo->count(), withTwo - 1);

    // Type 4 has no name to show in this list, so its temporary entry carries the number. It goes
    // away in turn once type 5 is selected.
    gen->SelectType(4);
    view->UpdateStimView();
    EXPECT_EQ(combo->currentText(), QStringLiteral("Internal Mode: 4"));
    gen->SelectType(5);
    view->UpdateStimView();
    EXPECT_FALSE(entries(combo).contains(4));
    EXPECT_EQ(selectedType(combo), 5);
    EXPECT_FALSE(fake.updating) << "the guard is given back";
}

TEST_F(StimGenViewOnNode, TuningListOnlySelects) {
    make(panels::StimGenViewOptions::tuningPanel());
    gen->SelectType(2);
    bind();
    QComboBox* combo = view->stimTypeCombo;
    const QList<int> bound = entries(combo);
    EXPECT_TRUE(bound.contains(1) && bound.contains(2) && bound.contains(3));
    EXPECT_EQ(selectedType(combo), 2);
    // Type 4 is the one the tuning list leaves out. The motor panel would append an entry for it;
    // here the selection is cleared instead.
    gen->SelectType(4);
    view->UpdateStimView();
    EXPECT_EQ(combo->currentIndex(), -1) << "a type the list lacks leaves it without selection";
    EXPECT_EQ(entries(combo), bound) << "the list never grows or shrinks";
}

TEST_F(StimGenViewOnNode, StoppedReRunsMoveStopOnlyOnTheTuningPanel) {
    make(panels::StimGenViewOptions::motorPanel());
    bind();
    // With the request cleared and the light switched on by hand, the checks below can only pass
    // through what Stopped does.
    view->clearStimViewPending();
    view->stimIndicator->setState(true);
    const int before = fake.moveStopRuns;
    emit gen->Stopped();
    EXPECT_EQ(fake.moveStopRuns, before);
    EXPECT_TRUE(view->stimViewPending());
    EXPECT_FALSE(view->stimIndicator->State());

    // This second view shares the fake and the generator with the first, so the next Stopped
    // reaches both. The motor view has just been seen to add nothing, so the single extra run is
    // the tuning view's.
    panels::StimGenView tuning(&container, fake, panels::StimGenViewOptions::tuningPanel());
    tuning.setStimGen(gen);
    emit gen->Stopped();
    EXPECT_EQ(fake.moveStopRuns, before + 1);
    EXPECT_TRUE(tuning.stimViewPending());
}

TEST_F(StimGenViewOnNode, EventsOnlyRequestTheView) {
    make(panels::StimGenViewOptions::motorPanel());
    bind();
    // Binding may leave a request of its own, so it is cleared before the events are sent.
    view->clearStimViewPending();
    emit gen->ProfileStop(1);
    EXPECT_TRUE(view->profileStopping());
    emit gen->UpdateView();
    emit gen->ModeChanged();
    EXPECT_TRUE(view->stimViewPending());
    // profileStopping() holds from ProfileStop until Stopped ends it; the events in between do
    // not.
    emit gen->Stopped();
    EXPECT_FALSE(view->profileStopping());
}

TEST_F(StimGenViewOnNode, StartSetsTheDirectionFromTheButton) {
    make(panels::StimGenViewOptions::motorPanel());
    gen->SelectType(6);
    bind();
    netlib::NumberObj* amp = gen->Amplitude()->Value();
    // "+" and "–" set the sign and keep the size: "+" turns -3 into 3 and leaves 3 alone. For type
    // 5 the "<>" button reverses whatever sign is there, so -3 becomes 3 and 3 becomes -3. Zero
    // has no sign to turn and stays 0.
    struct Case {
        int type;
        double before;
        int click; // 0 "–", 1 "+", 2 the stop/"<>" button
        double after;
    } cases[] = {{6, -3, 1, 3}, {6, 3, 0, -3}, {6, 0, 0, 0}, {6, 3, 1, 3}, {5, -3, 2, 3}, {5, 3, 2, -3}, {5, 0, 2, 0}};
    for (const Case& c : cases) {
        gen->SelectType(c.type);
        amp->setDblValue(c.before);
        // The view has to see the new type and amplitude before the click, since button texts and
        // the bold mark are set from them.
        view->UpdateStimView();
        if (c.type == 5) {
            EXPECT_EQ(view->stopCmd0->text(), QStringLiteral("<>"));
            // With a negative amplitude the next "<>" goes positive, so "+" is the bold one.
            EXPECT_EQ(view->moveCmd[1]->font().bold(), c.before < 0) << "bold shows where <> goes next";
        }
        if (c.click == 2)
            view->stopCmd_Click(0);
        else
            view->moveCmd_Click(c.click);
        EXPECT_DOUBLE_EQ(amp->DblValue(), c.after) << "type " << c.type << " from " << c.before;
        // The click started the generator; stopping it lets the next row begin at rest.
        gen->Stop();
    }
}

TEST_F(StimGenViewOnNode, AHeldGeneratorRefusesTheUsersTypeValuesAndDirectionUntilLetGo) {
    make(panels::StimGenViewOptions::motorPanel());
    gen->SelectType(6);
    gen->Amplitude()->Value()->setDblValue(3);
    bind();
    // A procedure holds this generator (the journals answer as the network's edit policy).
    struct Held : netlib::EditGuard::Policy {
        const netlib::StimGenObj* gen = nullptr;
        bool held = true;
        // An empty text means no objection, so edits of ordinary values pass and only the
        // generator as a whole is guarded.
        QString refusal(const netlib::ValueObj&, double) const override { return {}; }
        QString refusal(const netlib::NetObject& owner, netlib::EditGuard::NodeSetting setting) const override {
            // There is no current writer outside a procedure, so the pointer is tested before its
            // name is compared.
            const QString* writer = netlib::ProcedureWrites::current();
            const bool tuners = writer && *writer == QLatin1String("The tuner");
            // All four conditions must hold for a refusal: still held, not written by the tuner
            // itself, this very generator, and the generator setting.
            return held && !tuners && &owner == gen && setting == netlib::EditGuard::NodeSetting::Generator
                       ? QStringLiteral("The tuner holds the stimulus generator until it ends")
                       : QString();
        }
    } policy;
    policy.gen = gen;
    // The policy reads its own flag on each query, so changing it through this reference takes
    // effect at once, without setting the policy again.
    bool& held = policy.held;
    host.net().setEditPolicy(&policy);
    // One snapshot covers the type and all four values, so a refused action that changed a
    // different value than the one it aimed at is caught too.
    const auto values = [&] {
        return std::vector<double>{double(gen->StimType()), gen->Amplitude()->raw(), gen->VelLimit()->raw(),
                                   gen->AccLimit()->raw(), gen->Period()->raw()};
    };
    const std::vector<double> before = values();
    QComboBox* combo = view->stimTypeCombo;
    // Type 7 has to be in the list for the choice to mean anything; findData gives -1 when it is
    // not.
    const int other = combo->findData(7);
    ASSERT_GE(other, 0);
    const struct {
        const char* action;
        std::function<void()> act;
    } rows[] = {
        {"type list", [&] { combo->setCurrentIndex(other); view->stimTypeCombo_Click(); }},
        {"amplitude", [&] { testsupport::PanelTestHost::typeAndEnter(view->stimAmplitudeTxt, QStringLiteral("5")); }},
        {"velocity limit", [&] { testsupport::PanelTestHost::typeAndEnter(view->stimVelLimitTxt, QStringLiteral("555")); }},
        {"acceleration limit", [&] { testsupport::PanelTestHost::typeAndEnter(view->stimAccLimitTxt, QStringLiteral("5555")); }},
        {"\u2013 (turns the amplitude)", [&] { view->moveCmd_Click(0); }},
    };
    // Nothing is reset between the rows: each must leave the generator as it was, so one slip also
    // shows up in the rows after it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        row.act();
        EXPECT_EQ(values(), before) << "nothing written";
        // The first row has moved the list to type 7 by itself, so the view must set it back to 6
        // after the refusal.
        EXPECT_EQ(selectedType(combo), 6) << "the list shows the generator's type";
        EXPECT_FALSE(gen->Running()) << "a refused direction starts nothing";
    }
    // The program's writes are refused too, but for the procedure's own.
    EXPECT_THROW(gen->Amplitude()->Value()->setDblValue(4), netlib::EditGuard::Refused);
    EXPECT_EQ(values(), before);
    {
        // The writer's name applies while this object lives, so the braces limit the exemption to
        // these two writes. The second puts the amplitude back to 3.
        const netlib::ProcedureWrites tuners(QStringLiteral("The tuner"));
        gen->Amplitude()->Value()->setDblValue(4);
        gen->Amplitude()->Value()->setDblValue(3);
    }
    // Once let go, the same actions are taken.
    held = false;
    combo->setCurrentIndex(other);
    view->stimTypeCombo_Click();
    EXPECT_EQ(gen->StimType(), 7);
    gen->SelectType(6);
    view->UpdateStimView();
    testsupport::PanelTestHost::typeAndEnter(view->stimAmplitudeTxt, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(gen->Amplitude()->raw(), 5);
    // The typed 5 was accepted, so "–" now turns it into -5 and starts the generator.
    view->moveCmd_Click(0);
    EXPECT_DOUBLE_EQ(gen->Amplitude()->raw(), -5);
    gen->Stop();
    // The network was given a plain pointer to a local object, so it is taken back before the
    // policy goes out of scope; the host lives longer than this function.
    host.net().setEditPolicy(nullptr);
}

TEST(StimGenViewTracking, LimitFromTheAmplitude) {
    QWidget container;
    FakeHost fake;
    panels::StimGenView view(&container, fake, panels::StimGenViewOptions::motorPanel());
    netlib::StimGenObj gen;
    view.setStimGen(&gen);
    // The expected limits fit 1.25 times the size of the amplitude with a floor of 20: -40 gives
    // 50, 16 gives exactly 20, and 10 would give 12.5 and is raised to 20. Only run mode 3 is
    // handled.
    struct Case {
        int runMode;
        double amplitude;
        double limit; // expected; -1: untouched
    } cases[] = {{3, 10, 20}, {3, -40, 50}, {3, 16, 20}, {3, 0, 20}, {0, 40, -1}, {6, 40, -1}, {4, 40, -1}};
    for (const Case& c : cases) {
        // 7 is not a result of any row, so finding it afterwards proves the limit was left alone.
        gen.TrackingLimit()->setFromNode(7);
        // The guard is set first so that the check at the end of the loop can tell whether it was
        // put back after the write.
        gen.TrackingLimit()->setGuardFlag(true);
        gen.RunMode()->setFromNode(c.runMode);
        gen.Amplitude()->setFromNode(c.amplitude);
        bool handled = false;
        // The view answers through the bool reference while the signal is being sent, so the
        // result can be read on the next line.
        emit gen.TrackingLimSetup(handled);
        if (c.limit < 0) {
            EXPECT_DOUBLE_EQ(gen.TrackingLimit()->Value()->DblValue(), 7) << "run mode " << c.runMode;
            EXPECT_FALSE(handled);
        } else {
            EXPECT_DOUBLE_EQ(gen.TrackingLimit()->Value()->DblValue(), c.limit) << "amplitude " << c.amplitude;
            EXPECT_TRUE(handled);
        }
        EXPECT_TRUE(gen.TrackingLimit()->GuardFlag()) << "the guard comes back";
    }
}

// The editors by type group and run state, in both forms of the busy test.
class StimGenViewEditors : public StimGenViewOnNode, public ::testing::WithParamInterface<bool> {
protected:
    StimGenViewEditors() : StimGenViewOnNode(GetParam()) {}
};

TEST_P(StimGenViewEditors, ByTypeGroupAndRunState) {
    const bool byMode = GetParam();
    // The run modes below are set by hand; re-selecting the type would ask the
    // generator's engine, which answers with its own (idle) run mode.
    auto options = panels::StimGenViewOptions::motorPanel();
    options.reselectType = false;
    make(options);
    bind();
    gen->bindEngine(nullptr); // the run modes are the test's, not the motor model's
    // Run modes 3 and 4 are where the two forms differ: by mode they count as busy and lock the
    // editors, otherwise the editors stay open. Run mode 6 locks them in both forms. The light's
    // column is checked only in the by-mode form.
    struct Case {
        int type;
        int runMode;
        bool moveEditors; // acceleration, velocity, amplitude
        bool period;
        bool ledByMode;   // LED in the by-mode form
    } cases[] = {
        {6, 0, true, true, false},  {6, 6, false, false, true}, {5, 0, true, false, false},
        {2, 2, false, true, true},  {6, 3, !byMode, !byMode, true}, {10, 4, !byMode, !byMode, true},
    };
    for (const Case& c : cases) {
        gen->SelectType(c.type);
        gen->RunMode()->setFromNode(c.runMode);
        view->UpdateStimView();
        const std::string where = "type " + std::to_string(c.type) + " run mode " + std::to_string(c.runMode);
        // Type 2 has its own expectations: its amplitude and period stay open even in run mode 2,
        // while the acceleration limit is closed. The moveEditors and period columns are not read
        // for it.
        if (c.type == 2) {
            EXPECT_FALSE(panels::ctlEnabled(view->stimAccLimitTxt)) << where;
            EXPECT_TRUE(panels::ctlEnabled(view->stimAmplitudeTxt)) << where << ": amplitude types stay editable";
            EXPECT_TRUE(panels::ctlEnabled(view->stimPeriodTxt)) << where;
            EXPECT_EQ(view->stimAmplitudeTxt->UserDescription(), QStringLiteral("Amplitude"));
        } else {
            EXPECT_EQ(panels::ctlEnabled(view->stimAccLimitTxt), c.moveEditors) << where;
            EXPECT_EQ(panels::ctlEnabled(view->stimVelLimitTxt), c.moveEditors) << where;
            EXPECT_EQ(panels::ctlEnabled(view->stimAmplitudeTxt), c.moveEditors) << where;
            EXPECT_EQ(panels::ctlEnabled(view->stimPeriodTxt), c.period && c.type != 5) << where;
            EXPECT_EQ(view->stimAmplitudeTxt->UserDescription(), QStringLiteral("Distance"));
            // Outside the amplitude types the period editor is bound to the move period, so what
            // the user types goes to a different value.
            EXPECT_EQ(view->stimPeriodTxt->ValueObjRef(), gen->MovePeriod());
        }
        // The tab stop follows the enabled state, so the keyboard passes over a closed editor.
        for (auto* e : {view->stimAccLimitTxt, view->stimVelLimitTxt, view->stimAmplitudeTxt, view->stimPeriodTxt})
            EXPECT_EQ(panels::tabStop(e), panels::ctlEnabled(e)) << where;
        if (byMode) EXPECT_EQ(view->stimIndicator->State(), c.ledByMode) << where;
        // The type can be chosen only in run mode 0, in both forms.
        EXPECT_EQ(panels::ctlEnabled(view->stimTypeCombo), c.runMode == 0) << where;
        // Back to idle, so the next row's type is not selected under this row's run mode.
        gen->RunMode()->setFromNode(0);
    }
}

// The name function makes the two runs show as ByRunMode and ByRunning in the results instead of
// as numbers.
INSTANTIATE_TEST_SUITE_P(BothForms, StimGenViewEditors, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ByRunMode" : "ByRunning"; });

} // namespace

namespace {

// The two panels start with different captions, but the first message replaces either with the
// common name, and clearing the message does not bring "Tuning Stimulus" back.
TEST(StimGenViewCaption, ErrorMessagesInTheFrame) {
    // The generator has one name, "Move Generator", in both panels and with or without a message.
    const struct {
        const char* panel;
        panels::StimGenViewOptions options;
        const char* stored;
    } panelsCases[] = {{"motor panel", panels::StimGenViewOptions::motorPanel(), "Move Generator"},
                       {"tuning panel", panels::StimGenViewOptions::tuningPanel(), "Tuning Stimulus"}};
    for (const auto& c : panelsCases) {
        SCOPED_TRACE(c.panel);
        QWidget container;
        FakeHost fake;
        panels::StimGenView view(&container, fake, c.options);
        netlib::StimGenObj gen;
        view.setStimGen(&gen);
        EXPECT_EQ(view.stimGenFrame->title(), QString::fromLatin1(c.stored))
            << "the stored caption until the first message";
        // Taken before any message, since the red set by a serious one stays until it is cleared.
        const QColor normal = view.stimGenFrame->palette().color(QPalette::WindowText);
        emit gen.ErrorMsg(true, QStringLiteral("Move refused"));
        EXPECT_EQ(view.stimGenFrame->title(), QStringLiteral("Move Generator: Move refused"));
        EXPECT_EQ(view.stimGenFrame->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        emit gen.ErrorMsg(false, QStringLiteral("note"));
        EXPECT_EQ(view.stimGenFrame->title(), QStringLiteral("Move Generator: note"));
        EXPECT_EQ(view.stimGenFrame->palette().color(QPalette::WindowText), QColor(255, 0, 0))
            << "a message that is not serious keeps the colour";
        // An empty text ends the message: the title loses its suffix and the colour returns to
        // normal, which the note before it did not do.
        emit gen.ErrorMsg(false, QString());
        EXPECT_EQ(view.stimGenFrame->title(), QStringLiteral("Move Generator"));
        EXPECT_EQ(view.stimGenFrame->palette().color(QPalette::WindowText), normal);
    }
}

} // namespace
