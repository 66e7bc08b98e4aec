#pragma once
// The BASIC interpreter: compiles a script into flat code (Compiler) and runs it
// (Machine). Outside objects are reached through registrations: an object registered
// under "*" lends its members to the script as global names (EnableReq = True), one
// registered under "=name." is the object "name" (nodes.Count). Registration changes
// made while a script runs wait until the run ends, so a script never loses an object
// it is using in the middle of a statement.
//
// Neither compiling nor running recurses on the C++ stack, so a script nests its
// expressions, blocks and calls as deeply as the limits allow (Compiler::kExpressionDepth,
// Compiler::kBlockDepth, Machine::kMaxCalls) and gets a script error beyond them.

#include "script/HostObject.h"
#include "script/Value.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace script {

/// What the interpreter needs from the program around it.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    /// One line of Print output.
    virtual void print(const QString& line) = 0;
    /// Called every few milliseconds of a run so the program stays responsive.
    virtual void processMessages() {}
    /// Waits ms milliseconds with the program's events running.
    virtual void sleep(int ms);
    virtual double secondsSinceMidnight() const;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

class Engine {
public:
    struct Result {
        enum Status { Completed, Stopped, Failed };
        Status status = Completed;
        int errorNumber = 0;
        QString errorText; // the description alone
        QString errorFile;
        int errorLine = 0;
        /// "file(line): text", empty unless Failed.
        QString message() const;
    };

    explicit Engine(ScriptHost* host);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Registers object under "*" or "=name."; false for any other name or for Nothing.
    bool registerObject(const QString& name, const Value& object);
    /// Removes the registrations under name ("" removes all).
    void removeRegistrations(const QString& name);
    /// Registered names in order ("*" once per object); pending changes included.
    QStringList registeredNames() const;

    /// Compiles and runs source; fileName is used in error texts.
    Result run(const QString& source, const QString& fileName = QString());
    /// Compiles source only; Failed with the line of the first syntax error.
    static Result check(const QString& source, const QString& fileName = QString());
    bool isRunning() const { return m_running; }
    /// Ends the current run before its next statement, its next call of an outside
    /// object, or inside Sleep.
    void requestStop() { m_stop = true; }
    /// Whether a stop was asked for the run in progress.
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }
    /// Milliseconds between two calls of processMessages while a script runs.
    void setProcessInterval(int ms) { m_processIntervalMs = ms; }
    /// Statements run so far (all runs; a loop's step counts as one).
    qint64 statementsExecuted() const { return m_statements; }

    // used by the built-in functions, the Err object and the interpreter
    ScriptHost& host() { return *m_host; }
    void sleepFor(qint64 ms);
    /// Rnd(x), as in the dialect: without x or with x above 0 the next number of the sequence (0 to
    /// below 1); with x 0 the number given last; with x below 0 the sequence starts again from a seed
    /// made of x, so the same x gives the same number and the same numbers after it.
    double random(std::optional<double> x = std::nullopt);
    /// Randomize [seed]: the sequence starts again from a seed made of seed (the same seed, the same
    /// sequence of Rnd), or from an unforeseeable one without it.
    void randomize(std::optional<double> seed = std::nullopt);
    struct ErrState {
        int number = 0;
        QString description;
    } err;

private:
    friend class Machine;
    /// Thrown to end a run: the End statement or a stop request.
    struct StopSignal {};
    struct Registration {
        QString name; // "*" or the key of "=name."
        Value object;
    };
    struct Pending {
        bool remove;
        QString name;
        Value object;
    };

    void applyRegistration(const Pending& p);
    /// Counts a statement; ends the run on a stop request; lets the program breathe now and then.
    void statement() {
        ++m_statements;
        if (m_stop.load(std::memory_order_relaxed))
            throw StopSignal{};
        if ((m_statements & 255) == 0)
            breathe();
    }
    void breathe();

    ScriptHost* m_host;
    QList<Registration> m_registrations;
    QList<Pending> m_pending;
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    qint64 m_statements = 0;
    int m_processIntervalMs = 20;
    QElapsedTimer m_sinceProcess;
    /// The sequence of Rnd: a 24-bit linear congruential generator, its last number (state / 2^24).
    quint32 m_rndState = 0;
    std::shared_ptr<HostObject> m_errObject;
};

} // namespace script
