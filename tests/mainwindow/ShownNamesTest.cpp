// What a user reads names a parameter by the name the node gives it, never by the
// short key that code and motor files use ("TrkLim", "HomingVel", "KpOut"): every
// window the program's registry makes and the panels of the main window, attached
// to "Axis A" of the built-in network and shown, and every message they show on
// the way, are read for the keys.

#include "support/ClippedText.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"

#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "halvane/main/WindowRegistration.h"
#include "halvane/status/AppBoundWindow.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "panels/motor/DalZorbCtl.h"
#include "panels/scope/ScopeFormOwz.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "panels/tunemode/DalQrmTuneModeCtl.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testsupport::PanelTestHost;

/// The motor's own vocabulary, which names may carry as words: the gain symbols (the
/// descriptions carry them in parentheses and the tuning panel's stored captions show
/// them) and keys that are plain words.
const QStringList kWords = {
    QStringLiteral("Kv"),     QStringLiteral("Kfv"),      QStringLiteral("Kfa"),     QStringLiteral("Kfj"),
    QStringLiteral("Kip"),    QStringLiteral("Kii"),      QStringLiteral("Knv"),     QStringLiteral("Kr"),
    QStringLiteral("Kp0"),    QStringLiteral("Ki0"),      QStringLiteral("RO"),      QStringLiteral("Ke"),
    QStringLiteral("Vmt"),    QStringLiteral("Poles"),    QStringLiteral("Units"),   QStringLiteral("Status"),
    QStringLiteral("Alerts"), QStringLiteral("Warnings"), QStringLiteral("Requests")};

/// The short keys of the node's values that have a name of their own for the user.
QStringList shortKeys(netlib::PhysDriveObj* node) {
    QStringList keys;
    auto add = [&](const netlib::ValueObj* v) {
        if (v && !v->Description().isEmpty() && v->ParamName() != v->Description() &&
            !kWords.contains(v->ParamName()))
            keys << v->ParamName();
    };
    for (netlib::ValueObj* v : node->ParamsByName())
        add(v);
    if (netlib::StimGenObj* g = node->StimGen())
        for (const netlib::ValueObj* v : {g->RunMode(), g->Amplitude(), g->VelLimit(), g->AccLimit(),
                                          g->Period(), g->MovePeriod(), g->TrackingLimit()})
            add(v);
    if (netlib::DataAcq* live = node->Scope()->LiveAcq())
        for (const netlib::ValueObj* v :
             {live->TimeBaseValue(), live->TriggerLocationValue(), live->TriggerSourceValue()})
            add(v);
    if (netlib::MonitorPortObj* port = node->MonitorPort(0))
        for (const netlib::ValueObj* v : {port->VariableValue(), port->GainValue(), port->FilterValue()})
            add(v);
    return keys;
}

/// Every text a user can read on a shown window: captions, labels, buttons, lists, editors'
/// captions and units, rich and plain text, tool tips, menus and the title.
QList<std::pair<QString, QString>> shownTexts(QWidget* window) {
    QList<std::pair<QString, QString>> texts; // (where, text)
    auto add = [&](const QWidget* w, const QString& text) {
        if (!text.trimmed().isEmpty())
            texts.append({w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                    : w->objectName(),
                          text});
    };
    add(window, window->windowTitle());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window)) continue;
        add(w, w->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w)) add(w, l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(w, b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(w, g->title());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                add(w, c->itemText(i));
        if (auto* e = qobject_cast<controls::ParamEditor*>(w)) {
            add(w, e->descriptionText());
            add(w, e->unitText());
        }
        if (auto* f = qobject_cast<controls::DalFieldEditor*>(w)) add(w, f->descriptionText());
        if (auto* r = qobject_cast<controls::THBRotatedLabel*>(w)) add(w, r->Caption());
        if (auto* t = qobject_cast<QTextEdit*>(w)) add(w, t->toPlainText());
        if (auto* t = qobject_cast<QPlainTextEdit*>(w)) add(w, t->toPlainText());
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* a : bar->actions()) {
                add(w, a->text());
                if (QMenu* m = a->menu())
                    for (QAction* item : m->actions())
                        add(w, item->text());
            }
    }
    return texts;
}

/// The keys found as whole words in the texts, as "where: text".
QStringList keysIn(const QList<std::pair<QString, QString>>& texts, const QStringList& keys) {
    QStringList found;
    for (const QString& key : keys) {
        const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9])") + QRegularExpression::escape(key) +
                                      QStringLiteral("(?![A-Za-z0-9])"));
        for (const auto& [where, text] : texts)
            if (word.match(text).hasMatch()) found << QStringLiteral("%1 (%2): %3").arg(key, where, text);
    }
    return found;
}

class ShownNames : public ::testing::Test {
protected:
    ShownNames() {
        // The windows keep and restore their places in the settings store, as in the program.
        store.Open(QStringLiteral("Halvane"), settingsDir.path());
        halvane::XmlRegShimware::SetSettingsStore(&store);
    }
    ~ShownNames() override { halvane::XmlRegShimware::SetSettingsStore(nullptr); }

    PanelTestHost host;
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir settingsDir;
    netlib::XmlRegStore store;

    netlib::PhysDriveObj* axisA() const { return host.node(1); }

    /// Makes every window of the program's registry, attaches it to Axis A as the main
    /// window attaches it (whichever way the window takes), shows it and hands it to
    /// look; returns how many windows were looked at.
    int forEveryWindow(const std::function<void(QWidget*, const QString&)>& look) {
        QWidget mainWindow;
        const halvane::ToolWindowRegistry registry = halvane::productionRegistry();
        int windows = 0;
        for (const QString& type : registry.typeNames()) {
            SCOPED_TRACE(type.toStdString());
            QPointer<uitools::ToolWindow> w = registry.create(type);
            if (!w) continue;
            ++windows;
            for (int way = 0; way < 2 && w; ++way) {
                try {
                    if (way == 0)
                        w->AttachControl(&host.net(), axisA(), &mainWindow, QStringLiteral("Halvane"),
                                         QStringLiteral("V1.0"));
                    else
                        halvane::windowAs<halvane::AppBoundWindow>(*w, "MyApp").MyApp(&host.net(), axisA());
                } catch (const std::exception&) {
                    // A window that does not take this way of attaching.
                }
            }
            if (!w) continue; // it closed itself during the attach
            w->show();
            // Bindings and views that wait for a tick, or for a background tick (every fifth): two
            // of those pass whichever window came before, so each window shows what it shows
            // bound to its node (Tuning Setup binds its panel at a background tick).
            host.ticks(11);
            if (w) look(w, type);
            if (w) {
                w->ReleaseControl();
                w->hide();
                delete w.data();
            }
        }
        return windows;
    }

    void expectNoKeys(QWidget* window, const QString& name) {
        const QStringList found = keysIn(shownTexts(window), shortKeys(axisA()));
        EXPECT_TRUE(found.isEmpty()) << name.toStdString() << " shows short keys:\n"
                                     << found.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(ShownNames, EveryWindowOfTheRegistryOnAxisAShowsNoShortKey) {
    ASSERT_NE(axisA(), nullptr);
    ASSERT_EQ(axisA()->UserID(), QStringLiteral("Axis A"));
    ASSERT_GT(shortKeys(axisA()).size(), 100) << "the node's keys are known";
    EXPECT_GE(forEveryWindow([&](QWidget* w, const QString& type) { expectNoKeys(w, type); }), 20);
    // Messages shown on the way name no key either.
    for (const auto& m : dialogs.shown) {
        const QStringList found = keysIn({{QStringLiteral("message"), m.text}}, shortKeys(axisA()));
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ShownNames, EveryWindowOfTheRegistryOnAxisAShowsItsTextsWhole) {
    // Opened as the program opens it, each window has the room its captions, options,
    // lists and fields need: nothing is cut off.
    EXPECT_GE(forEveryWindow([&](QWidget* w, const QString& type) {
                  const QStringList found = testsupport::clippedTexts(w);
                  EXPECT_TRUE(found.isEmpty()) << type.toStdString() << " cuts off:\n"
                                               << found.join(QLatin1Char('\n')).toStdString();
              }),
              20);
}

TEST_F(ShownNames, ThePanelsOnAxisAShowNoShortKey) {
    // The motor panel, the scope panel, the tuning-mode panel and the template panel with its
    // sample editors, each with every section shown.
    const auto check = [&](QWidget* panel, const QString& name) {
        panel->resize(panel->sizeHint().expandedTo(QSize(900, 600)));
        panel->show();
        host.attach(panel, axisA());
        host.ticks(4);
        expectNoKeys(panel, name);
        host.release();
    };
    auto motor = std::make_unique<panels::DalZorbCtl>();
    check(motor.get(), QStringLiteral("DalZorbCtl"));
    auto scope = std::make_unique<panels::ScopeFormOwz>();
    check(scope.get(), QStringLiteral("ScopeFormOwz"));
    auto tuning = std::make_unique<panels::DalQrmTuneModeCtl>();
    check(tuning.get(), QStringLiteral("DalQrmTuneModeCtl"));
    auto placeholder = std::make_unique<panels::DalOwzTemplateCtl>();
    placeholder->setTemplateItemsShow(true);
    check(placeholder.get(), QStringLiteral("DalOwzTemplateCtl"));

    // Every generator type's editors: the period, the limits and the amplitude or distance.
    auto motorAgain = std::make_unique<panels::DalZorbCtl>();
    motorAgain->show();
    host.attach(motorAgain.get(), axisA());
    host.ticks(2);
    ASSERT_NE(axisA()->StimTypeList(), nullptr);
    for (netlib::ValNumObj* item : *axisA()->StimTypeList()) {
        SCOPED_TRACE(item->ItemName().toStdString());
        axisA()->StimGen()->SelectType(item->ItemNumber());
        host.ticks(3);
        expectNoKeys(motorAgain.get(), QStringLiteral("DalZorbCtl"));
    }
    host.release();
}

} // namespace
