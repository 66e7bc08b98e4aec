// The motor plants of scenario files: constants out of physical range are refused
// with the file and the key named; the shipped loads state their true values.

#include "netlib/api/OutsideError.h"
#include "netlib/sim/Scenario.h"

#include <gtest/gtest.h>

using netlib::sim::Scenario;

namespace {

QByteArray withPlant(const char* plant, const char* params = "{}") {
    return QByteArray(R"({"format":"halvane-scenario","version":1,"hubs":[{"port":4,"nodes":[{"plant":)") +
           plant + R"(,"params":)" + params + "}]}]}";
}

} // namespace

TEST(ScenarioPlant, PhysicallyImpossibleConstantsAreRefusedNamingFileAndKey) {
    const struct {
        const char* plant;
        const char* params;
        const char* key;
    } cases[] = {
        {R"({"motorInertia":-1e-5})", "{}", "motorInertia"},
        {R"({"loadInertia":-2e-5})", "{}", "loadInertia"},
        {R"({"resonanceHz":250,"couplingDampingRatio":1})", "{}", "couplingDampingRatio"},
        {R"({"preset":"B","couplingDampingRatio":1.5})", "{}", "couplingDampingRatio"},
        // the servo samples at 8 kHz unless the node says otherwise: a line at 4 kHz or above is refused
        {R"({"resonanceHz":4000})", "{}", "resonanceHz"},
        {R"({"resonanceHz":2500})", R"({"14":4000})", "resonanceHz"},
        // the stiffest point of a varying coupling counts
        {R"({"resonanceHz":3000,"stiffnessVariation":0.9})", "{}", "resonanceHz"},
        {R"({"couplingStiffness":1e6})", "{}", "couplingStiffness"},
    };
    for (const auto& c : cases) {
        try {
            Scenario::fromJson(withPlant(c.plant, c.params), QStringLiteral("loads.json"));
            ADD_FAILURE() << c.plant << " was accepted";
        } catch (const netlib::OutsideError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("loads.json")))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QLatin1String(c.key))) << e.description().toStdString();
        }
    }
    // within range: a lightly damped line below half the servo rate, also at a faster servo
    for (const auto& [plant, params] :
         {std::pair{R"({"resonanceHz":3900,"couplingDampingRatio":0.99})", "{}"},
          std::pair{R"({"resonanceHz":7000})", R"({"14":16000})"}})
        EXPECT_NO_THROW(Scenario::fromJson(withPlant(plant, params), QStringLiteral("loads.json"))) << plant;
}

TEST(ScenarioPlant, ShippedLoadsStateTheirTrueValues) {
    const struct {
        const char* name;
        double totalInertia;
        double resonanceHz;
        double coulomb;
        double loadTorque;
    } loads[] = {
        {"inertia-mismatch", 1.24e-3, 0, 0.015, 0.03}, {"resonance-250", 1e-4, 250, 0.015, 0.03},
        {"resonance-700", 1e-4, 700, 0.015, 0.03},     {"varying-stiffness", 1e-4, 300, 0.015, 0.03},
        {"high-friction", 1e-4, 0, 0.08, 0.1},
    };
    for (const auto& l : loads) {
        const Scenario s = Scenario::load(QString::fromLatin1(l.name));
        ASSERT_EQ(s.hubs.size(), 1) << l.name;
        const auto& plant = s.hubs[0].nodes.at(0).plant;
        EXPECT_NEAR(plant.totalInertia(), l.totalInertia, 1e-9) << l.name;
        EXPECT_NEAR(plant.resonanceHz(), l.resonanceHz, 1e-6) << l.name;
        EXPECT_DOUBLE_EQ(plant.coulombFriction, l.coulomb) << l.name;
        EXPECT_DOUBLE_EQ(plant.loadTorque, l.loadTorque) << l.name;
    }
    // the friction of the sticky load is beyond what the position loop's integrator should carry alone
    const auto sticky = Scenario::load(QStringLiteral("high-friction")).hubs[0].nodes[0].plant;
    EXPECT_GT((sticky.loadTorque + sticky.coulombFriction) / sticky.peakTorque(), 0.2);
}
