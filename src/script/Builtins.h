#pragma once
// The built-in functions of the dialect (Abs ... Format, Timer, Now, Sleep), found by
// name once and then called by number with their arguments in place.

#include "script/Value.h"

#include <QtCore/QString>

namespace script {

class Engine;

/// Number of the built-in function key (lower case), -1 when there is none.
int findBuiltin(const QString& key);
/// Whether key names a built-in function.
bool isBuiltin(const QString& key);
/// Calls built-in function number index with the n values at args; name (as the script
/// wrote it) is for the error texts. Raises WrongArgs for a wrong argument count.
Value callBuiltin(Engine& engine, int index, const QString& name, Value* args, int n);

/// Format(value, pattern) for the patterns "0", "0.00", "#,##0" and their kin.
QString formatNumber(double value, const QString& pattern);

} // namespace script
