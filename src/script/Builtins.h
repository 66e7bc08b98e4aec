#pragma once
// The built-in functions of the dialect (Abs ... Format, Timer, Now, Sleep).

#include "script/Value.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace script {

class Engine;

/// Calls the built-in function key (lower case) with args; false when there is none of
/// that name. Raises WrongArgs for a wrong argument count.
bool callBuiltin(Engine& engine, const QString& key, const QString& name, QList<Value>& args, Value& result);
/// Whether key names a built-in function that takes no arguments (Timer, Now, Rnd).
bool isBuiltin(const QString& key);

/// Format(value, pattern) for the patterns "0", "0.00", "#,##0" and their kin.
QString formatNumber(double value, const QString& pattern);

} // namespace script
