#pragma once
// The BASIC interpreter: parses a script into a syntax tree and walks it. Outside
// objects are reached through registrations: an object registered under "*" lends
// its members to the script as global names (EnableReq = True), one registered
// under "=name." is the object "name" (nodes.Count). Registration changes made
// while a script runs wait until the run ends, so a script never loses an object
// it is using in the middle of a statement.

#include "script/HostObject.h"
#include "script/Syntax.h"
#include "script/Value.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>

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
        QString errorText;   // the description alone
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

    /// Parses and runs source; fileName is used in error texts.
    Result run(const QString& source, const QString& fileName = QString());
    /// Parses source only; Failed with the line of the first syntax error.
    static Result check(const QString& source, const QString& fileName = QString());
    bool isRunning() const { return m_running; }
    /// Ends the current run before its next statement (or inside Sleep).
    void requestStop() { m_stop = true; }
    /// Milliseconds between two calls of processMessages while a script runs.
    void setProcessInterval(int ms) { m_processIntervalMs = ms; }
    /// Statements run so far (all runs).
    qint64 statementsExecuted() const { return m_statements; }

    // used by the built-in functions and the Err object
    ScriptHost& host() { return *m_host; }
    void sleepFor(qint64 ms);
    double nextRandom() { return m_rng.generateDouble(); }
    struct ErrState {
        int number = 0;
        QString description;
    } err;

private:
    struct Frame {
        QHash<QString, Value> vars;
        QSet<QString> consts;
        const Procedure* proc = nullptr;
        bool resumeNext = false;
    };
    enum class Flow { Normal, ExitFor, ExitDo, ExitProc };
    struct StopSignal {};
    struct Registration {
        QString name;  // "*" or the key of "=name."
        Value object;
    };
    struct Pending {
        bool remove;
        QString name;
        Value object;
    };
    class FrameGuard;

    void applyRegistration(const Pending& p);
    void tick(int line);
    Flow execBlock(const Block& block);
    Flow exec(const Stmt& s);
    Flow execFor(const Stmt& s);
    Flow execForEach(const Stmt& s);
    Flow execDo(const Stmt& s);
    void execDim(const Stmt& s);
    void execPrint(const Stmt& s);
    Value eval(const Expr& e);
    Value evalName(const Expr& e);
    Value evalCall(const Expr& e, bool asStatement);
    Value evalMember(const Expr& e, bool asStatement);
    void assign(const Expr& target, const Value& value, bool isSet);
    void assignName(const QString& key, const QString& name, const Value& value, int line);
    Value callProcedure(const Procedure& p, const std::vector<ExprP>& args, int line, bool byValue = false);
    QList<Value> evalArgs(const std::vector<ExprP>& args);
    void writeBack(const std::vector<ExprP>& argExprs, const QList<Value>& values, int count);
    bool isVariableRef(const Expr& e);
    Value* findVar(const QString& key, Frame** owner = nullptr);
    HostObject* globalMemberOwner(const QString& name);
    QVector<qint64> indices(const QList<Value>& args);

    ScriptHost* m_host;
    QList<Registration> m_registrations;
    QList<Pending> m_pending;
    std::unique_ptr<Program> m_program;
    Frame m_global;
    Frame* m_frame = &m_global;
    int m_depth = 0;
    int m_line = 0;
    QString m_file;
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    qint64 m_statements = 0;
    int m_processIntervalMs = 20;
    QElapsedTimer m_sinceProcess;
    QRandomGenerator m_rng;
    std::shared_ptr<HostObject> m_errObject;
};

} // namespace script
