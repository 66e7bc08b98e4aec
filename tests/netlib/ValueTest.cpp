/*
 * Exercises parameter values of a simulated node: which signals a write raises, which writes are
 * refused, and how fields, working copies and unit-converted views relate to the raw value. The
 * tests open the node through the fixture, take a value by its parameter number, act on it, then
 * compare the state and the recorded signals. Refusals surface as OutsideError, whose number is
 * matched against NetErrors. Recorded events accumulate over a test, so later size checks depend
 * on everything written before them.
 */
#include "NetFixture.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"

namespace {

/// Records the events of a value and of its fields, in order.
struct Recorder {
    // Holds "V" plus the new value, "C", "CC" and "U:" plus a field name, so one list comparison
    // checks order as well as count.
    QStringList events;
    // The lambdas capture this, so a Recorder must stay at one address while the value can still
    // emit.
    explicit Recorder(netlib::ValueObj* v) {
        QObject::connect(v, &netlib::ValueObj::ValueChanged,
                         [this](double x) { events << QStringLiteral("V%1").arg(x); });
        QObject::connect(v, &netlib::ValueObj::Changed, [this](double) { events << QStringLiteral("C"); });
        QObject::connect(v, &netlib::ValueObj::ContentChanged,
                         [this](double) { events << QStringLiteral("CC"); });
        for (netlib::FieldObj* f : v->Fields())
            QObject::connect(f, &netlib::FieldObj::UpdateView, [this](netlib::FieldObj* x) {
                events << QStringLiteral("U:") + x->FieldName();
            });
    }
};

// Returns the code carried by the OutsideError, or 0 when fn completes without throwing. Other
// exception types pass through and fail the test.
std::int32_t errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const netlib::OutsideError& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST_F(NetFixture, WritesRaiseEventsOnlyOnARealChange) {
    openOnline(QStringLiteral("3"));
    netlib::ValueObj* kv = node(1)->Param(1);
    EXPECT_EQ(node(1)->Param(1), kv);
    EXPECT_EQ(node(1)->ParamsByName().Find(QStringLiteral("Kv")), kv);
    Recorder rec(kv);
    kv->Value()->setDblValue(12000);
    EXPECT_EQ(rec.events, (QStringList{"V12000", "C", "CC"}));
    // Writing the value already held adds no events through either setter, so the count stays at
    // the three from the first write.
    kv->Value()->setDblValue(12000);
    kv->Value()->StoreDbl(12000);
    EXPECT_EQ(rec.events.size(), 3);
    // The expected 3 matches the three writes to kv above, two of which raised no event.
    EXPECT_EQ(node(1)->Param(58)->Value()->DblValue(), 3); // non-volatile writes count

    const struct {
        int number;
        double value;
        std::int32_t code;
    } refused[] = {
        {1, 70000, netlib::NetErrors::ValueOutOfRange}, // above MaxValue
        {14, 4000, netlib::NetErrors::ReadOnly},        // measured / fixed
        {41, 9, netlib::NetErrors::AccessDenied},       // factory level 8
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.number);
        netlib::ValueObj* v = node(1)->Param(r.number);
        // Read before the attempt, so the check after it proves that a refused write leaves the
        // old value in place.
        const double before = v->Value()->DblValue();
        EXPECT_EQ(errorOf([&] { v->Value()->setDblValue(r.value); }), r.code);
        EXPECT_EQ(v->Value()->DblValue(), before);
    }
    // The first row writes to parameter 1, the one rec listens to, so an unchanged count shows
    // that a refused write is silent too.
    EXPECT_EQ(rec.events.size(), 3);

    // RangeCheck off lets a value outside the limits through (DisableNow writes 0 into P410).
    netlib::ValueObj* delay = node(1)->Param(410);
    EXPECT_EQ(errorOf([&] { delay->Value()->setDblValue(0); }), netlib::NetErrors::ValueOutOfRange);
    delay->setRangeCheck(false);
    delay->Value()->setDblValue(0);
    EXPECT_EQ(delay->Value()->DblValue(), 0);

    // Lookups differ on a miss: Param throws, ParamExists returns false, and Field returns a null
    // pointer.
    EXPECT_EQ(errorOf([&] { node(1)->Param(2); }), netlib::NetErrors::ParamMissing);
    EXPECT_FALSE(node(1)->ParamExists(2));
    EXPECT_EQ(kv->Field(QStringLiteral("No Such Field")), nullptr);
}

TEST_F(NetFixture, FieldWritesMaskAndRaiseOnlyTheirOwnView) {
    openOnline(QStringLiteral("3"));
    netlib::ValueObj* app = node(1)->Param(171);
    Recorder rec(app);
    netlib::FieldObj* limits = app->Field(QStringLiteral("Limit Switch Mode"));
    limits->setFieldVal(-1); // "true" written as -1: masked to the 4-bit width
    EXPECT_EQ(limits->FieldVal(), 15);
    // The field starts at bit 5, so 15 << 5 = 480 joins the 20 in the low bits, giving 500. The
    // neighbouring field keeps its 20.
    EXPECT_EQ(static_cast<std::uint32_t>(app->Value()->DblValue()), 20u | (15u << 5));
    EXPECT_EQ(rec.events,
              (QStringList{QStringLiteral("V%1").arg(20 | (15 << 5)), "C", "CC", "U:Limit Switch Mode"}));
    EXPECT_EQ(app->Field(QStringLiteral("Operational Mode"))->ValueText(),
              QStringLiteral("Move to Sensor Position"));

    // The 12-byte alert register: a field in byte 11 and the raw bytes.
    simNode(1)->latchAlert(QStringLiteral("Bus Below Operating Voltage"));
    const QByteArray bytes = node(1)->Param(175)->Value()->RawBytes();
    ASSERT_EQ(bytes.size(), 12);
    // Field number 88 is 11 * 8 + 0, hence bit 0 of byte 11, which makes that byte 1.
    EXPECT_EQ(bytes[11], 1);
    EXPECT_EQ(node(1)->Param(175)->Field(QStringLiteral("Bus Below Operating Voltage"))->FieldNumber(), 88);
    EXPECT_TRUE(node(1)->AlertPresent());

    // Changing the operating mode while enabled is refused with UpdateError.
    node(1)->ClearNodeAlerts();
    node(1)->setEnableReq(true);
    advance(100);
    netlib::FieldObj* mode = app->Field(QStringLiteral("Operational Mode"));
    std::int32_t refused = 0;
    // A refused field write reports twice: through this signal and through the exception. The slot
    // stores the code so both can be checked.
    QObject::connect(mode, &netlib::FieldObj::UpdateError,
                     [&](std::int32_t code, const QString&) { refused = code; });
    EXPECT_THROW(mode->setFieldVal(11), netlib::OutsideError);
    EXPECT_EQ(refused, netlib::NetErrors::FieldWriteRefused);
    EXPECT_EQ(mode->FieldVal(), 20);
}

TEST_F(NetFixture, WorkingCopiesChangeOnlyThemselvesUntilWrittenThrough) {
    openOnline(QStringLiteral("3"));
    netlib::ValueObj* source = node(1)->Param(171);
    netlib::ValueObj copy;
    source->CopyTo(&copy);
    EXPECT_EQ(copy.Number(), 171);
    EXPECT_FALSE(copy.isNodeValue());
    EXPECT_EQ(copy.linkedSource(), source);
    EXPECT_EQ(copy.Fields().Count(), source->Fields().Count());

    // Listens to the source rather than the copy, to prove that editing the copy's field raises
    // nothing on the node's value.
    Recorder sourceRec(source);
    int copyViews = 0;
    QObject::connect(copy.Field(QStringLiteral("Disable Behavior")), &netlib::FieldObj::UpdateView,
                     [&](netlib::FieldObj*) { ++copyViews; });
    copy.Field(QStringLiteral("Disable Behavior"))->setFieldVal(2);
    EXPECT_EQ(copyViews, 1);
    EXPECT_EQ(source->Field(QStringLiteral("Disable Behavior"))->FieldVal(), 0);
    EXPECT_TRUE(sourceRec.events.isEmpty());

    // A later read of the whole copy sees the field write; WriteValue writes the node.
    copy.Value()->WriteValue(copy.Value()->DblValue());
    EXPECT_EQ(source->Field(QStringLiteral("Disable Behavior"))->ValueText(),
              QStringLiteral("Coast to Stop"));
    EXPECT_FALSE(sourceRec.events.isEmpty());

    // A stand-alone value with its own limits and display format.
    netlib::ValueObj local;
    // With limits 0 to 100, 12.5 is accepted and shown with two decimals, while 101 throws.
    local.setLimits(0, 100);
    local.Value()->setDisplayFormat(QStringLiteral("#,##0.00"));
    local.Value()->setDblValue(12.5);
    EXPECT_EQ(local.Value()->Text(), QStringLiteral("12.50"));
    EXPECT_THROW(local.Value()->setDblValue(101), netlib::OutsideError);
}

TEST_F(NetFixture, DisplayViewFollowsTheUnitsSetting) {
    openOnline(QStringLiteral("3"));
    netlib::ValueObj* vel = node(1)->Param(161);
    EXPECT_EQ(vel->DisplayValue()->UnitText(), QStringLiteral("counts/sec"));
    int contentChanges = 0;
    QObject::connect(vel, &netlib::ValueObj::ContentChanged, [&](double) { ++contentChanges; });
    node(1)->Param(268)->Value()->setDblValue(0); // RPM
    // Only the units parameter was written, yet vel announces a content change because its
    // displayed form is now different.
    EXPECT_EQ(contentChanges, 1);
    EXPECT_EQ(vel->DisplayValue()->UnitText(), QStringLiteral("RPM"));
    // 100000 counts/sec * 60 / 8000 = 750 RPM.
    EXPECT_DOUBLE_EQ(vel->DisplayValue()->DblValue(), 100000 * 60.0 / 8000);
    vel->DisplayValue()->setDblValue(600);
    // Writing through the view converts back: 600 RPM * 8000 / 60 = 80000 counts/sec in the raw
    // value.
    EXPECT_DOUBLE_EQ(vel->Value()->DblValue(), 80000);
}
