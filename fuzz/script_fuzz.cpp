// libFuzzer target: the script engine. Every text compiles or gives an error with
// its line; Engine::check and a run agree on that. A program that compiles runs to
// its end, to a script error with its line, or to the statement budget, where the
// fuzzer's host stops it.

#include "script/Engine.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qint64 kStatementBudget = 20000;
constexpr double kSleepBudgetMs = 10000;

struct FuzzHost : script::ScriptHost {
    script::Engine* engine = nullptr;
    double sleptMs = 0;
    void print(const QString&) override {}
    void processMessages() override {
        if (engine->statementsExecuted() > kStatementBudget)
            engine->requestStop();
    }
    void sleep(int ms) override {
        sleptMs += ms;
        if (sleptMs > kSleepBudgetMs)
            engine->requestStop();
    }
    double secondsSinceMidnight() const override { return sleptMs / 1000; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const script::Engine::Result checked = script::Engine::check(source, QStringLiteral("f.gvb"));
    FuzzHost host;
    script::Engine engine(&host);
    host.engine = &engine;
    engine.setProcessInterval(0);
    const script::Engine::Result r = engine.run(source, QStringLiteral("f.gvb"));
    if (checked.status == script::Engine::Result::Failed) {
        // a compile error: the run reports the same, at the same line
        if (r.status != script::Engine::Result::Failed || r.errorNumber != checked.errorNumber
            || r.errorLine != checked.errorLine || r.errorText != checked.errorText)
            std::abort();
        if (checked.errorLine <= 0)
            std::abort();
        return 0;
    }
    if (r.status == script::Engine::Result::Failed) {
        // no outside object takes part: every error is the script's own, at a line of it
        if (r.errorLine <= 0 || r.errorNumber == 51)
            std::abort();
    }
    if (engine.isRunning())
        std::abort();
    return 0;
}
