#pragma once
// One item of a motor's journal: the user's value of a setting a procedure changed
// for a while, how it goes back, and where it stands. MotorJournal keeps the items of
// one motor in the order held and puts them back; JournalFile keeps those that can be
// described as data (a JournalRecipe); JournalEditPolicy refuses a user's edit of what
// they hold.

#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class JournalWatch;

/// Writes a held value back into the motor (node: the motor's node object now).
using JournalWriter = std::function<void(netlib::PhysDriveObj& node, double value)>;

/// How a held item is written back, as data (kept in the journals' file): the writer is
/// rebuilt from it after a restart. None: a writer only the program knows (not kept).
struct JournalRecipe {
    enum class Kind {
        None,
        Param,
        SecondView,
        Field,
        Enable,
        Generator,
        MoveSettings,
        MoveParam,      ///< the motion interface's acceleration (159) or velocity (161) and its parameter
        GeneratorType,  ///< the move generator's type
        GeneratorValue, ///< a value of the move generator: field "distance", "velocity" or "acceleration"
    };
    Kind kind = Kind::None;
    int number = 0;  ///< the parameter (Param, SecondView, Field, MoveParam)
    QString field;   ///< the bit field's name (Field), the generator value's name (GeneratorValue)
    double a = 0, b = 0; ///< the generator's two values; the move settings' acceleration and setting 3
};

struct JournalItem {
    QString key;
    QString label;
    double value = 0;
    JournalWriter write;
    bool first = false;     ///< goes back before everything else ("Optimizer Running")
    bool result = false;    ///< declared a result
    bool underTest = false; ///< a result a later test holds (it wrote or will write a test value)
    std::optional<double> found; ///< under test: the result's value when the test held it; else as marked
    bool keptOnCompletion = false;
    bool returning = false; ///< its procedure ended; it did not land yet
    bool traced = false;    ///< its failure was traced once
    std::int32_t refusedWith = 0; ///< the code the motor refused its last put-back with (0: none)
    int param = 0;          ///< the parameter of a main view held (0: none)
    JournalRecipe recipe;
    bool fromFile = false;  ///< found in the journals' file at start (the program that held it ended)
    /// From the file, and gone from its journal already: the program before this one put it back or
    /// kept it while the file could not say so (JournalEnded). Nothing is written for it.
    bool settled = false;
    /// value is what every end of the procedure writes (MotorJournal::holdAt), not what the setting was
    /// before it: the notices say so.
    bool fixed = false;
    QString owner;          ///< the procedure that held it (empty: none claimed the journal)
    /// Whether the setting left the value held while it was held (JournalWatch); null for what is
    /// no parameter, field or second view and for what the file kept: not known, so not unchanged.
    std::shared_ptr<const JournalWatch> watch;
};

} // namespace halvane
