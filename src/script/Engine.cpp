/*
 * Runs scripts for a host program: source text is compiled into a Program, executed by a Machine,
 * and any exception is turned into a Result. While a run is in progress the engine refuses a
 * second one and queues changes to the registered objects, which it applies in order once the
 * machine is gone. Control returns to the host through breathe and sleepFor, and that is where a
 * stop request turns into a StopSignal that unwinds the run. The error state and the random
 * sequence live in the engine; a run clears the first at its start but lets the second continue.
 */
#include "script/Engine.h"

#include "script/Compiler.h"
#include "script/Machine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtCore/QTime>

#include <cstring>
#include <limits>

namespace script {

void ScriptHost::sleep(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Naps last at most 5 ms, so events are handled promptly during a long wait. The lower
        // bound matters because the deadline may pass while events are processed.
        QThread::msleep(std::min<qint64>(5, std::max<qint64>(0, deadline.remainingTime())));
    }
}

double ScriptHost::secondsSinceMidnight() const {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

// Borrows ScriptError's own formatting, so a stored result reads like the exception it came from.
QString Engine::Result::message() const {
    ScriptError e(errorNumber, errorText, errorLine);
    e.file = errorFile;
    return status == Failed ? e.message() : QString();
}

namespace {

/// An error number as a script gives it: a 32-bit whole number (Overflow beyond).
int errorNumber(const Value& v) {
    const qint64 n = v.toLong();
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw ScriptError(Err::Overflow, Err::standardText(Err::Overflow));
    return int(n);
}

/// The Err object of a run: Number, Description, Clear, Raise.
class ErrObject : public HostObject {
public:
    explicit ErrObject(Engine& e) : m_engine(e) {}
    QString typeName() const override { return QStringLiteral("ErrObject"); }
    // The empty name stands for the default member, which get treats as Number.
    bool hasMember(const QString& name) const override {
        const QString k = name.toLower();
        return k == QLatin1String("number") || k == QLatin1String("description") || k == QLatin1String("clear")
            || k == QLatin1String("raise") || k.isEmpty();
    }
    Value get(const QString& name, QList<Value>& args) override {
        const QString k = name.toLower();
        if ((k == QLatin1String("number") || k.isEmpty()) && args.isEmpty())
            return Value(qint64(m_engine.err.number));
        if (k == QLatin1String("description") && args.isEmpty())
            return Value(m_engine.err.description);
        if (k == QLatin1String("clear") && args.isEmpty()) {
            m_engine.err = {};
            return Value();
        }
        // Takes one to three arguments: the first is the number, the third the description, and
        // the second is accepted but not used. Raising works by throwing, so the error takes the
        // same path as one found by the machine.
        if (k == QLatin1String("raise") && !args.isEmpty() && args.size() <= 3) {
            const int n = errorNumber(args[0]);
            // 0 is no error: raising it is an invalid call.
            if (n == 0)
                throw ScriptError(Err::InvalidCall, Err::standardText(Err::InvalidCall));
            // Without a description, the number's standard one.
            const bool described = args.size() > 2 && !args[2].isEmpty();
            throw ScriptError(n, described ? args[2].toString() : Err::standardText(n));
        }
        // Also reached by a known name with the wrong number of arguments, which hasMember does
        // not check.
        noMember(name);
    }
    void set(const QString& name, const QList<Value>& args, const Value& v) override {
        const QString k = name.toLower();
        if (k == QLatin1String("number") && args.isEmpty())
            m_engine.err.number = errorNumber(v);
        else if (k == QLatin1String("description") && args.isEmpty())
            m_engine.err.description = v.toString();
        else
            noMember(name);
    }

private:
    // The error state is kept in the engine, not here, so run can reset it without touching this
    // object. The engine must outlive every use of the reference.
    Engine& m_engine;
};

} // namespace

Engine::Engine(ScriptHost* host) : m_host(host) {
    m_errObject = std::make_shared<ErrObject>(*this);
    randomize();
}

namespace {

constexpr quint32 kRndMask = 0xFFFFFF;

/// A seed of the Rnd sequence made of x: every bit of the number counts (0 and -0 are one).
quint32 seedOf(double x) {
    // -0 compares equal to 0 but has a different sign bit, which the copy of the raw bytes below
    // would turn into another seed.
    if (x == 0) x = 0;
    quint64 z = 0;
    std::memcpy(&z, &x, sizeof z);
    // The finaliser of splitmix64: nearby numbers give unrelated seeds.
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return quint32(z) & kRndMask;
}

} // namespace

// A negative x reseeds and then steps, so the same negative x gives the same number each time; 0
// repeats the last number; anything else just steps. The 32-bit product may wrap harmlessly, since
// only the low 24 bits are kept. From state 0 a step gives 0xC39EC3, that is 12820163 / 16777216,
// about 0.764; the result is at least 0 and below 1.
double Engine::random(std::optional<double> x) {
    if (x && *x < 0) m_rndState = seedOf(*x);
    if (!x || *x != 0) m_rndState = (m_rndState * 0x43FD43FDu + 0xC39EC3u) & kRndMask;
    return double(m_rndState) / double(kRndMask + 1);
}

// Sets the state without stepping, so randomize(-1) followed by random() gives the same number as
// random(-1).
void Engine::randomize(std::optional<double> seed) {
    m_rndState = seed ? seedOf(*seed) : QRandomGenerator::system()->generate() & kRndMask;
}

Engine::~Engine() = default;

// Accepts "*" or a name written "=Name."; "=App." is stored as "app". True means the registration
// was accepted, but during a run it takes effect only when that run ends.
bool Engine::registerObject(const QString& name, const Value& object) {
    if (!object.isObject() || object.isNothing())
        return false;
    QString key;
    if (name == QLatin1String("*")) {
        key = name;
    } else if (name.size() > 2 && name.startsWith(QLatin1Char('=')) && name.endsWith(QLatin1Char('.'))) {
        key = name.mid(1, name.size() - 2).toLower();
        for (QChar c : key)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
                return false;
        if (!key[0].isLetter())
            return false;
    } else {
        return false;
    }
    Pending p{false, key, object};
    if (m_running)
        m_pending.append(p);
    else
        applyRegistration(p);
    return true;
}

void Engine::removeRegistrations(const QString& name) {
    QString key = name;
    if (name.startsWith(QLatin1Char('=')) && name.endsWith(QLatin1Char('.')))
        key = name.mid(1, name.size() - 2).toLower();
    Pending p{true, key, Value()};
    if (m_running)
        m_pending.append(p);
    else
        applyRegistration(p);
}

void Engine::applyRegistration(const Pending& p) {
    // An empty name clears every registration, those under "*" included.
    if (p.remove) {
        if (p.name.isEmpty())
            m_registrations.clear();
        else
            m_registrations.removeIf([&](const Registration& r) { return r.name == p.name; });
        return;
    }
    // A named object replaces its predecessor and moves to the end of the list, while several "*"
    // entries can stand side by side.
    if (p.name != QLatin1String("*"))
        m_registrations.removeIf([&](const Registration& r) { return r.name == p.name; });
    m_registrations.append({p.name, p.object});
}

// Replays the queued changes on a copy, so the answer during a run already shows what will hold
// after it. The replay must follow the same rules as applyRegistration.
QStringList Engine::registeredNames() const {
    QList<Registration> regs = m_registrations;
    QStringList out;
    auto apply = [&](const Pending& p) {
        if (p.remove) {
            if (p.name.isEmpty())
                regs.clear();
            else
                regs.removeIf([&](const Registration& r) { return r.name == p.name; });
        } else {
            if (p.name != QLatin1String("*"))
                regs.removeIf([&](const Registration& r) { return r.name == p.name; });
            regs.append({p.name, p.object});
        }
    };
    for (const Pending& p : m_pending)
        apply(p);
    for (const Registration& r : regs)
        out.append(r.name == QLatin1String("*") ? r.name : QStringLiteral("=%1.").arg(r.name));
    return out;
}

Engine::Result Engine::check(const QString& source, const QString& fileName) {
    Result r;
    try {
        Compiler::compile(source);
    } catch (const ScriptError& e) {
        r.status = Result::Failed;
        r.errorNumber = e.number;
        r.errorText = e.description;
        r.errorLine = e.line;
        r.errorFile = fileName;
    }
    return r;
}

Engine::Result Engine::run(const QString& source, const QString& fileName) {
    Result r;
    r.errorFile = fileName;
    // Host code called during a run can get back here, for example while messages are processed.
    if (m_running) {
        r.status = Result::Failed;
        r.errorNumber = Err::InvalidCall;
        r.errorText = QStringLiteral("A script is already running");
        return r;
    }
    m_running = true;
    m_stop = false;
    err = {};
    // Must be started before the machine runs, because breathe measures against it.
    m_sinceProcess.start();
    auto fail = [&](int number, const QString& text, int line) {
        r.status = Result::Failed;
        r.errorNumber = number;
        r.errorText = text;
        r.errorLine = line;
    };
    try {
        const std::unique_ptr<Program> program = Compiler::compile(source);
        Machine machine(*this, *program);
        // The inner try keeps the machine alive in its handlers, which need currentLine for errors
        // that carry no line of their own.
        try {
            machine.run();
        } catch (const ScriptError& e) {
            fail(e.number, e.description, e.line > 0 ? e.line : machine.currentLine());
        } catch (const StopSignal&) {
            // A StopSignal without a stop request counts as a normal end.
            r.status = m_stop ? Result::Stopped : Result::Completed;
        } catch (const std::exception& e) {
            // an outside object failed in a way of its own: report it, never crash the program
            fail(51, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())), machine.currentLine());
        }
    } catch (const ScriptError& e) {
        fail(e.number, e.description, e.line);
    } catch (const std::exception& e) {
        fail(51, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())), 0);
    }
    m_running = false;
    m_stop = false;
    // The list is emptied as it is taken, so the next run does not apply these changes again.
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending& p : pending)
        applyRegistration(p);
    return r;
}

void Engine::breathe() {
    // Cheap enough to call often: until the interval has passed it does nothing, so a stop request
    // is noticed only after the next round of messages.
    if (m_sinceProcess.elapsed() < m_processIntervalMs)
        return;
    m_sinceProcess.restart();
    m_host->processMessages();
    if (m_stop)
        throw StopSignal{};
}

// Waits in slices of at most 50 ms, so 120 becomes 50, 50 and 20, and a stop request is checked
// after each slice. Zero or less returns at once.
void Engine::sleepFor(qint64 ms) {
    while (ms > 0) {
        const int slice = int(std::min<qint64>(ms, 50));
        m_host->sleep(slice);
        ms -= slice;
        m_sinceProcess.restart();
        if (m_stop)
            throw StopSignal{};
    }
}

} // namespace script
