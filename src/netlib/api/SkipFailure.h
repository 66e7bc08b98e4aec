#pragma once
// Runs a statement whose failure must not stop the caller ("errors skipped statement by
// statement"): a failure of the statement (any std::exception, among them the network library's
// OutsideError) is swallowed and the caller goes on with its next statement. A failure that is
// Unskippable (Unskippable.h: a hold the journal refused) is never swallowed: it is raised again.
//
//     netlib::skipFailure([&] { node->Param(62)->Refresh(); });
//     netlib::skipFailure([&] { w->ReleaseControl(); }, [&](const QString& d) { trace(d); });
//
// Without an onError the swallowed failure is written to the debugger output
// with the place of the statement:
//     "Skipped at NodeTree.cpp:412: 0x80040202 nodeZorbMotor:Param: Parameter not found"
// With one, onError gets the failure's description (an OutsideError's own
// description, else its what()) and traces or reports it as the caller needs.

#include <QtCore/QString>
#include <concepts>
#include <exception>
#include <utility>

namespace netlib {

/// Where a skipped statement stands: taken at the call by the default argument.
/// (The compiler built-ins instead of std::source_location, which some clang
/// versions over libstdc++ do not offer.)
struct SkipSite {
    const char* file = __builtin_FILE();
    int line = __builtin_LINE();
};
/// The failure's description: an OutsideError's description, else its what().
QString failureDescription(const std::exception& e);
/// The description of the failure handled now (in a catch block); "unknown error" for no std::exception.
QString currentFailureDescription();
/// Inside skipFailure's catch block: raises e again when it is Unskippable; else e's description.
QString skippedDescription(const std::exception& e);
/// Writes the swallowed failure and its place to the debugger output (raising an Unskippable again).
void traceSkipped(const std::exception& e, const SkipSite& where);

/// Runs fn; true when it ran to its end, false when it failed (the failure is traced).
template <class Fn>
bool skipFailure(Fn&& fn, SkipSite where = {__builtin_FILE(), __builtin_LINE()}) {
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::exception& e) {
        traceSkipped(e, where);
        return false;
    }
}

/// Runs fn; a failure goes to onError with its description, and false is returned.
template <class Fn, class OnError>
requires std::invocable<OnError&, const QString&>
bool skipFailure(Fn&& fn, OnError&& onError) {
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::exception& e) {
        onError(skippedDescription(e));
        return false;
    }
}

} // namespace netlib
