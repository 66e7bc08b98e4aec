// Outside objects in scripts: the QObject adapter, "*" and "=name." registrations,
// by-reference out arguments, For Each over a collection, and registrations that
// change while a script runs.

#include "ScriptTestHost.h"

#include "script/QObjectHost.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>

#include <gtest/gtest.h>

using namespace script;

// A test object that scripts reach through its meta-object. Q_PROPERTY entries and Q_INVOKABLE
// methods are visible there, while the plain field touched is read only from C++.
class Gadget : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Level READ level WRITE setLevel)
    Q_PROPERTY(QString Label READ label)
    Q_PROPERTY(int Count READ count WRITE setCount)
public:
    double level() const { return m_level; }
    void setLevel(double v) { m_level = v; }
    QString label() const { return QStringLiteral("gadget"); }
    int count() const { return m_count; }
    void setCount(int c) { m_count = c; }
    Q_INVOKABLE int Twice(int x) const { return 2 * x; }
    // The two non-const references are the out arguments that a script variable must receive.
    // int(v) cuts toward zero, so 3.25 gives whole 3 and frac 0.25.
    Q_INVOKABLE void Split(double v, int& whole, double& frac) const {
        whole = int(v);
        frac = v - whole;
    }
    // The default argument makes moc publish a second, shorter signature, which is why a script
    // may call Join("a") and get "a!".
    Q_INVOKABLE QString Join(const QString& a, const QString& b = QStringLiteral("!")) const { return a + b; }
    // QList::value returns 0 for an index out of range instead of asserting, so a bad index from a
    // script is harmless here.
    Q_INVOKABLE double Slot(int i) const { return m_slots.value(i); }
    // The write half of Slot: the script's g.Slot(2) = 9.5 has to arrive here as setSlot(2, 9.5).
    // Indexes outside 0 to 3 are ignored, so the list keeps its four entries.
    Q_INVOKABLE void setSlot(int i, double v) {
        if (i >= 0 && i < 4)
            m_slots[i] = v;
    }
    Q_INVOKABLE void Touch() { ++touched; }

    int touched = 0;

private:
    double m_level = 1.5;
    int m_count = 0;
    QList<double> m_slots{0, 0, 0, 0};
};

// The two class infos name the method behind rack(2) and the one that supplies the elements for
// For Each.
class Rack : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Item")
    Q_CLASSINFO("Enumerate", "Items")
    Q_PROPERTY(int Count READ count)
public:
    Rack() {
        for (int i = 0; i < 3; ++i) {
            auto* g = new Gadget;
            // The rack owns its gadgets as their QObject parent, so m_items holds plain pointers
            // that need no deleting.
            g->setParent(this);
            g->setLevel(i + 1);
            m_items.append(g);
        }
    }
    int count() const { return int(m_items.size()); }
    // Indexes start at 1: Item(1) is m_items[0], and Item(0) or Item(4) gives a null pointer.
    Q_INVOKABLE QObject* Item(int i) const { return i >= 1 && i <= count() ? m_items[i - 1] : nullptr; }
    Q_INVOKABLE QVariantList Items() const {
        QVariantList l;
        // Going through QObject* makes each variant hold a QObject* and not a Gadget*.
        for (QObject* o : m_items)
            l.append(QVariant::fromValue(o));
        return l;
    }
    QList<Gadget*> m_items;
};

namespace {

// Members are destroyed in reverse order: the rack and gadget go first, then the engine, then the
// host it points to. Keep host declared before engine.
struct Bound : ::testing::Test {
    ScriptTestHost host;
    Engine engine{&host};
    Gadget gadget;
    Rack rack;
    void SetUp() override {
        ASSERT_TRUE(engine.registerObject(QStringLiteral("=g."), QObjectHost::wrap(&gadget)));
        ASSERT_TRUE(engine.registerObject(QStringLiteral("=rack."), QObjectHost::wrap(&rack)));
    }
    // Returns the printed lines joined by "|", or the error text alone if the run failed.
    // host.lines is not cleared here, so a second successful run in one test would also return the
    // lines of the first.
    QString run(const char* src) {
        const auto r = engine.run(QString::fromUtf8(src), QStringLiteral("h.gvb"));
        if (r.status == Engine::Result::Failed)
            return QStringLiteral("FAILED: ") + r.message();
        return host.lines.join(QLatin1Char('|'));
    }
};

TEST_F(Bound, PropertiesAndMethods) {
    EXPECT_EQ(run("g.Level = g.level * 2 : Print g.LEVEL, g.Label, g.Twice(21), g.Join(\"a\"), g.Join(\"a\", \"b\")"),
              QStringLiteral("3\tgadget\t42\ta!\tab"));
    EXPECT_EQ(gadget.level(), 3.0);
}

TEST_F(Bound, WholeNumberPropertiesRoundHalfToEven) {
    // 2.5 lies halfway and goes to the even 2, not 3. The string "7" is converted to a number on
    // assignment.
    EXPECT_EQ(run("g.Count = 2.5 : Print g.Count : g.Count = \"7\" : Print g.Count"), QStringLiteral("2|7"));
}

TEST_F(Bound, ByReferenceOutArgumentsReachTheScript) {
    EXPECT_EQ(run("Dim w, f\ng.Split 3.25, w, f\nPrint w, f"), QStringLiteral("3\t0.25"));
}

TEST_F(Bound, ByReferenceOutArgumentIsBoundOnce) {
    // the index is worked out once: the result lands where the call was told to put it
    EXPECT_EQ(run("Function Idx()\ncalls = calls + 1\nIdx = calls\nEnd Function\n"
                  "Dim w(3), f\ncalls = 0\ng.Split 7.5, w(Idx()), f\nPrint w(1), \"[\" & w(2) & \"]\", calls"),
              QStringLiteral("7\t[]\t1"));
}

TEST_F(Bound, IndexedPropertyReadAndWrite) {
    EXPECT_EQ(run("g.Slot(2) = 9.5 : Print g.Slot(2), g.Slot(1)"), QStringLiteral("9.5\t0"));
}

TEST_F(Bound, MethodAsStatementWithoutArguments) {
    EXPECT_EQ(run("g.Touch : g.Touch"), QString());
    EXPECT_EQ(gadget.touched, 2);
}

TEST_F(Bound, DefaultMemberAndNestedForEach) {
    // The levels are 1, 2 and 3, so the nested loops add up to (1+2+3) * (1+2+3) = 36, which fails
    // if the inner loop disturbs the outer one's position. The Is checks need two separate fetches
    // of one gadget to count as the same object.
    EXPECT_EQ(run("Print rack(2).Level, rack.Count\n"
                  "n = 0\nFor Each a In rack\nFor Each b In rack\nn = n + a.Level * b.Level\nNext\nNext\nPrint n\n"
                  "Set x = rack.Item(1) : Print x Is rack(1), x Is rack(2)"),
              QStringLiteral("2\t3|36|True\tFalse"));
}

TEST_F(Bound, ErrorsNameTheMember) {
    const QString out = run("x = 1\ng.Nope = 3");
    EXPECT_TRUE(out.contains(QStringLiteral("h.gvb(2)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Gadget.Nope"))) << out.toStdString();
    EXPECT_TRUE(run("g.Label = \"x\"").contains(QStringLiteral("read-only")));
    EXPECT_TRUE(run("Print g.Twice(1, 2)").contains(QStringLiteral("Wrong number of arguments")));
    EXPECT_TRUE(run("Print g.Twice(\"abc\")").contains(QStringLiteral("Type mismatch")));
}

TEST_F(Bound, StarRegistrationLendsMembersAsGlobalNames) {
    Gadget other;
    ASSERT_TRUE(engine.registerObject(QStringLiteral("*"), QObjectHost::wrap(&other)));
    // Level must reach the property of other and not create a script variable; the two C++ checks
    // below tell these cases apart.
    EXPECT_EQ(run("Level = 8 : Print Level, Twice(4)"), QStringLiteral("8\t8"));
    EXPECT_EQ(other.level(), 8.0);
    EXPECT_EQ(gadget.level(), 1.5);
}

TEST_F(Bound, RegistrationNamesAreChecked) {
    // Refused in turn: no "=", no closing dot, a name starting with a digit, nothing as the
    // object, and a plain number. The name list afterwards shows that a refused call leaves no
    // entry behind.
    EXPECT_FALSE(engine.registerObject(QStringLiteral("g"), QObjectHost::wrap(&gadget)));
    EXPECT_FALSE(engine.registerObject(QStringLiteral("=g"), QObjectHost::wrap(&gadget)));
    EXPECT_FALSE(engine.registerObject(QStringLiteral("=1x."), QObjectHost::wrap(&gadget)));
    EXPECT_FALSE(engine.registerObject(QStringLiteral("=x."), Value::nothing()));
    EXPECT_FALSE(engine.registerObject(QStringLiteral("=x."), Value(5)));
    EXPECT_EQ(engine.registeredNames(), (QStringList{QStringLiteral("=g."), QStringLiteral("=rack.")}));
    engine.removeRegistrations(QString());
    EXPECT_TRUE(engine.registeredNames().isEmpty());
}

TEST_F(Bound, ADeletedObjectIsAnErrorNotACrash) {
    auto* temp = new Gadget;
    ASSERT_TRUE(engine.registerObject(QStringLiteral("=t."), QObjectHost::wrap(temp)));
    // The hook deletes the object between the two Print lines. std::exchange nulls the pointer, so
    // another Sleep would only delete null.
    host.onSleep = [&](int) { delete std::exchange(temp, nullptr); };
    const QString out = run("Print t.Level\nSleep 10\nPrint t.Level");
    EXPECT_TRUE(out.contains(QStringLiteral("h.gvb(3)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("no longer exists"))) << out.toStdString();
}

TEST_F(Bound, RegistrationChangesDuringARunWaitForItsEnd) {
    // a network change pumped inside Sleep removes everything and registers anew
    host.onSleep = [&](int) {
        engine.removeRegistrations(QString());
        engine.registerObject(QStringLiteral("=rack."), QObjectHost::wrap(&rack));
    };
    // The second Print still finds g although the hook has removed it; the new set of names shows
    // only after the run.
    EXPECT_EQ(run("Print g.Level\nSleep 10\nPrint g.Level"), QStringLiteral("1.5|1.5"));
    EXPECT_EQ(engine.registeredNames(), QStringList{QStringLiteral("=rack.")});
}

} // namespace

#include "HostBindingTest.moc"
