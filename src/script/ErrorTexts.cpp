// The standard run-time error texts of the dialect, by number: what Err.Description
// reads after Err.Raise with a number alone, and the text of the engine's own errors.

#include "script/Value.h"

#include <algorithm>
#include <iterator>

namespace script {

namespace {

// Turns a run-time error number into its message by a binary search over a constant table. The
// search is only correct on ordered data, so a check at compile time proves the order, and a
// misplaced or repeated number stops the build instead of making lookups miss. A number without an
// entry still gets a general text, so the caller never has to handle an empty result. Nothing here
// changes at run time, so lookups depend on no earlier call.
struct ErrorText {
    // The search key, unique in the table. Gaps between numbers are normal, so a number can't
    // serve as an index into the array.
    int number;
    // Plain ASCII without placeholders, since the lookup converts it as Latin-1 and fills nothing
    // in. Texts may repeat under different numbers ("Out of memory" stands at 7 and 31001), so a
    // text doesn't lead back to one number.
    const char* text;
};

// Sorted by number.
constexpr ErrorText kErrorTexts[] = {
    {3, "Return without GoSub"},
    {5, "Invalid procedure call or argument"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "This array is fixed or temporarily locked"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "Expression too complex"},
    {17, "Can't perform requested operation"},
    {18, "User interrupt occurred"},
    {20, "Resume without error"},
    {28, "Out of stack space"},
    {35, "Sub or Function not defined"},
    {47, "Too many DLL application clients"},
    {48, "Error in loading DLL"},
    {49, "Bad DLL calling convention"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {74, "Can't rename with different drive"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {91, "Object variable not set"},
    {92, "For loop not initialized"},
    {93, "Invalid pattern string"},
    {94, "Invalid use of Null"},
    {97, "Can not call friend function on object which is not an instance of defining class"},
    {98, "A property or method call cannot include a reference to a private object, either as an argument or as a "
         "return value"},
    {298, "System DLL could not be loaded"},
    {320, "Can't use character device names in specified file names"},
    {321, "Invalid file format"},
    {322, "Can't create necessary temporary file"},
    {325, "Invalid format in resource file"},
    {327, "Data value named not found"},
    {328, "Illegal parameter; can't write arrays"},
    {335, "Could not access system registry"},
    {336, "Component not correctly registered"},
    {337, "Component not found"},
    {338, "Component did not run correctly"},
    {360, "Object already loaded"},
    {361, "Can't load or unload this object"},
    {363, "Control specified not found"},
    {364, "Object was unloaded"},
    {365, "Unable to unload within this context"},
    {368, "The specified file is out of date. This program requires a later version"},
    {371, "The specified object can't be used as an owner form for Show"},
    {380, "Invalid property value"},
    {381, "Invalid property-array index"},
    {382, "Property Set can't be executed at run time"},
    {383, "Property Set can't be used with a read-only property"},
    {384, "A form can't be moved or sized while minimized or maximized"},
    {385, "Need property-array index"},
    {387, "Property Set not permitted"},
    {393, "Property Get can't be executed at run time"},
    {394, "Property Get can't be executed on write-only property"},
    {400, "Form already displayed; can't show modally"},
    {402, "Code must close topmost modal form first"},
    {419, "Permission to use object denied"},
    {422, "Property not found"},
    {423, "Property or method not found"},
    {424, "Object required"},
    {425, "Invalid object use"},
    {429, "ActiveX component can't create object"},
    {430, "Class doesn't support Automation"},
    {432, "File name or class name not found during Automation operation"},
    {438, "Object doesn't support this property or method"},
    {440, "Automation error"},
    {442, "Connection to type library or object library for remote process has been lost"},
    {443, "Automation object does not have a default value"},
    {445, "Object doesn't support this action"},
    {446, "Object doesn't support named arguments"},
    {447, "Object doesn't support current locale setting"},
    {448, "Named argument not found"},
    {449, "Argument not optional"},
    {450, "Wrong number of arguments or invalid property assignment"},
    {451, "Property let procedure not defined and property get procedure did not return an object"},
    {452, "Invalid ordinal"},
    {453, "Specified DLL function not found"},
    {454, "Code resource not found"},
    {455, "Code resource lock error"},
    {457, "This key is already associated with an element of this collection"},
    {458, "Variable uses an Automation type not supported"},
    {459, "Object or class does not support the set of events"},
    {460, "Invalid clipboard format"},
    {461, "Method or data member not found"},
    {462, "The remote server machine does not exist or is unavailable"},
    {463, "Class not registered on local machine"},
    {480, "Can't create AutoRedraw image"},
    {481, "Invalid picture"},
    {482, "Printer error"},
    {483, "Printer driver does not support specified property"},
    {484, "Problem getting printer information from the system. Make sure the printer is set up correctly"},
    {485, "Invalid picture type"},
    {486, "Can't print form image to this type of printer"},
    {500, "Variable is undefined"},
    {501, "Illegal assignment"},
    {502, "Object not safe for scripting"},
    {503, "Object not safe for initializing"},
    {504, "Object not safe for creating"},
    {505, "Invalid or unqualified reference"},
    {506, "Class not defined"},
    {507, "An exception occurred"},
    {520, "Can't empty Clipboard"},
    {521, "Can't open Clipboard"},
    {735, "Can't save file to TEMP"},
    {744, "Search text not found"},
    {746, "Replacements too long"},
    {1002, "Syntax error"},
    {31001, "Out of memory"},
    {31004, "No object"},
    {31018, "Class is not set"},
    {31027, "Unable to activate object"},
    {31032, "Unable to create embedded object"},
    {31036, "Error saving to file"},
    {31037, "Error loading from file"},
};

// Compares each entry with the one before it, and is constexpr so that the static_assert below can
// evaluate it. Equal numbers count as unsorted too: with two entries for one number the search
// would find the first and the second could never be reached.
constexpr bool sorted() {
    // Starts at 1 because each step looks back at i - 1; a table of a single entry would pass
    // without a comparison.
    for (size_t i = 1; i < std::size(kErrorTexts); ++i)
        if (kErrorTexts[i - 1].number >= kErrorTexts[i].number)
            return false;
    return true;
}
// A new entry has to go in at its place by number, not at the end: 12 belongs between 11 and 13,
// and anywhere else the build fails here.
static_assert(sorted(), "kErrorTexts must stay sorted by number");

} // namespace

// Accepts any int, including zero, negative numbers and numbers a script made up; those without an
// entry get the general text rather than an error.
QString Err::standardText(int number) {
    const auto* end = std::end(kErrorTexts);
    // Finds the first entry whose number is not below the one asked for, which need not be a
    // match: 13 gives the entry 13, but 12 also gives 13, and 40000 gives end. The comparison
    // takes an entry on the left and a bare int on the right, the order in which lower_bound calls
    // it.
    const auto* it = std::lower_bound(std::begin(kErrorTexts), end, number,
                                      [](const ErrorText& e, int n) { return e.number < n; });
    // The test against end must come first, as end can't be dereferenced. The equality test then
    // turns away a neighbour, such as entry 13 found for 12.
    if (it != end && it->number == number)
        return QString::fromLatin1(it->text);
    // Reached for a number in a gap, below the first entry or beyond the last.
    return QStringLiteral("Application-defined or object-defined error");
}

} // namespace script
