#pragma once
// Finds the string-table ids a set of C++ sources uses:
// - the id argument of common::LoadResString, and of every function that passes an int
//   parameter of its own on to such a call (found in the sources, e.g. a
//   "QString tableText(int id) { return common::LoadResString(id); }" wrapper);
// - the code of a caption literal, ":NNNN:" or ":NNNNN:" at the start of a string
//   literal (as common::ResCaptions::ResolveResCaption reads it).
// An id argument may be a decimal literal, a named integer constant of the same
// file (or one defined once anywhere in the sources), a variable of the same file
// whose assignments are such values (0 names no text and is skipped), or a
// conditional "c ? a : b" of those. Anything else is reported as unresolved.
// Comments are skipped.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

struct StringIdUse {
    QString file;
    int line = 0;
    int id = 0;
    QString how; // the call or the caption literal, as written
};

struct UnresolvedIdUse {
    QString file;
    int line = 0;
    QString function;
    QString argument; // as written, whitespace collapsed
};

struct StringIdScanResult {
    std::vector<StringIdUse> uses;
    std::vector<UnresolvedIdUse> unresolved;
};

struct SourceFile {
    QString name; // shown in reports, e.g. "src/halvane/main/NodeTree.cpp"
    QString text;
};

StringIdScanResult scanStringIds(const std::vector<SourceFile>& files);
