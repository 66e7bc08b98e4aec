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

/// Format(value, pattern): a named format ("Fixed", "Standard", "Percent", "Scientific", "Currency",
/// "General Number", "Yes/No", "True/False", "On/Off") or a pattern of up to three sections
/// (positive; negative; zero) made of the places 0 and #, the point, commas that group thousands
/// (or divide by 1000 after the last place), % (times 100), E+ E- e+ e- (scientific), \c and
/// "text" (shown as they stand) and any other character, shown as it stands. Raises InvalidCall for a
/// pattern of more than 255 characters and Overflow for a percentage beyond the largest number.
QString formatNumber(double value, const QString& pattern);

} // namespace script
