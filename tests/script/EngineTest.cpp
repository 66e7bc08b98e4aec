// The interpreter against a table of small programs and what they print.

#include "ScriptTestHost.h"

#include "script/Builtins.h"
#include "script/QObjectHost.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace script;

namespace {

// One row of a table: a script and the text it must print. Commas in a Print statement become tabs
// within a line, and "|" separates lines, so "Print F(True), F(False) : S" with S printing "a" is
// expected as "1\t2|a". An empty Print adds an empty line, which is why one expected text ends in
// "|".
struct Program {
    const char* name;
    const char* source;
    const char* output; // Print lines joined by "|"
};

/// A value an outside object reports, as a motor's position does (its default property).
class Reading : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Value")
    Q_PROPERTY(double Value READ value)
public:
    // The value has four digits before the point and a fraction, so the formatting row shows
    // grouping and rounding at once: "#,##0" gives 5,010, while "0.0" and no pattern at all give
    // 5010.4.
    double value() const { return 5010.4; }
};

// Runs a script on a host and an engine of its own and folds the outcome into one string, so that
// a table row needs a single comparison. A failed or stopped run gives a marker text instead of
// the printed lines, and the mismatch then shows the script's own error message. Callers that need
// the error number or line pass a result pointer.
QString runScript(const QString& src, Engine::Result* result = nullptr) {
    ScriptTestHost host;
    Engine engine(&host);
    Reading reading;
    // Scripts reach this object under the plain name reading, as the row "format of an object's
    // value" does. It is registered before run() so that the name is known when the script asks
    // for it.
    engine.registerObject(QStringLiteral("=reading."), QObjectHost::wrap(&reading));
    // a script that never ends is stopped, so that the row fails instead of hanging
    QElapsedTimer clock;
    // This clock measures real time, whereas Sleep and Timer in a script go by the host's test
    // clock. A script that sleeps for long on the test clock does not use up the ten seconds.
    clock.start();
    // The host calls this back while engine.run() below is still on the stack, so the captured
    // clock and engine are alive whenever it runs. It only asks for the stop; the engine ends the
    // run itself and reports Stopped.
    host.onProcess = [&] {
        if (clock.elapsed() > 10000)
            engine.requestStop();
    };
    // The script name becomes part of an error's message, as in "t.gvb(2): ...". Tests that pass a
    // result pointer give the same name to expectFailure, so the two must change together.
    const Engine::Result r = engine.run(src, QStringLiteral("t.gvb"));
    // The result is copied out before the status is looked at, so a caller gets it for a failed or
    // stopped run as well. Callers that want just the text leave the pointer null.
    if (result)
        *result = r;
    // Lines printed before the error are left out here: a failed run returns its message alone. A
    // row that must show output followed by an error has to trap the error in the script.
    if (r.status == Engine::Result::Failed)
        return QStringLiteral("FAILED: ") + r.message();
    if (r.status == Engine::Result::Stopped)
        return QStringLiteral("STOPPED");
    return host.lines.join(QLatin1Char('|'));
}

// The expected texts fix the dialect's less obvious rules. Power binds tighter than a leading
// minus and groups from the left, so -2 ^ 2 is -4 and 2 ^ 3 ^ 2 is 8 ^ 2 = 64. &HFFFF is a 16-bit
// -1, but &H8000& with its closing & is 32768. Round and CInt take a half to the even neighbour
// (2.5 gives 2, 3.5 gives 4), while Format takes it away from zero (2.5 gives 3). A For counter
// ends one step past its limit, so 1 To 3 leaves 4.
const Program kPrograms[] = {
    // expressions and precedence
    {"precedence", "Print 2 + 3 * 4, -2 ^ 2, 2 ^ 3 ^ 2, 7 \\ 2, 7 Mod 3, 10 / 4", "14\t-4\t64\t3\t1\t2.5"},
    {"unary minus binds below power", "Print 2 ^ -1 : Print -3 * -3", "0.5|9"},
    {"concat and plus", "Print \"a\" & 1 + 2 : Print \"1\" + \"2\" : Print \"3\" + 4", "a3|12|7"},
    {"comparisons", "Print 1 < 2, \"abc\" < \"abd\", 3 = 3.0, \"10\" = 10, 2 <> 2, 5 >= 5",
     "True\tTrue\tTrue\tTrue\tFalse\tTrue"},
    {"logic", "Print Not True, True And False, True Or False, True Xor True, 12 And 10, 12 Or 3, Not 0",
     "False\tFalse\tTrue\tFalse\t8\t15\t-1"},
    {"hex and literals", "Print &HFF, &H10 + 1, &HFFFF, &H8000&, 1.5E3, True + 0",
     "255\t17\t-1\t32768\t1500\t-1"},
    {"strings with quotes", "Print \"say \"\"hi\"\"\" : Print Len(\"\")", "say \"hi\"|0"},
    {"case-insensitive names", "DIM Abc : abc = 5 : PRINT aBC * 2", "10"},
    {"empty and nothing",
     "Dim e, o : Set o = Nothing : Print e + 1, IsObject(o), o Is Nothing, IsEmpty_ = Empty",
     "1\tTrue\tTrue\tTrue"},
    {"integer overflow goes to double", "Print 9223372036854775807 + 1 > 0", "True"},
    // statements
    {"dim arrays and bounds",
     "Dim a(3), b(1 To 5), c(2, 3)\na(3) = 7 : b(5) = 2 : c(2, 3) = 9\nPrint UBound(a), LBound(b), "
     "UBound(b), UBound(c, 2), a(3) + b(5) + c(2, 3)",
     "3\t1\t5\t3\t18"},
    {"redim preserve",
     "Dim a()\nReDim a(2)\na(0) = \"x\" : a(2) = \"z\"\nReDim Preserve a(4)\nPrint a(0), a(2), "
     "UBound(a)\nReDim a(1)\nPrint \"[\" & a(0) & \"]\"",
     "x\tz\t4|[]"},
    // Preserve keeps the number of dimensions: another number is error 9 and the array stays as it was
    {"redim preserve to more dimensions",
     "On Error Resume Next\nDim a()\nReDim a(2)\na(1) = \"kept\"\nReDim Preserve a(2, 2)\nPrint Err.Number, "
     "a(1), UBound(a)",
     "9\tkept\t2"},
    {"redim preserve to fewer dimensions",
     "On Error Resume Next\nDim a()\nReDim a(1, 3)\na(1, 3) = 7\nReDim Preserve a(5)\nPrint Err.Number, a(1, "
     "3), UBound(a, 2)",
     "9\t7\t3"},
    {"arrays are values", "Dim a(1), b\na(0) = 1 : b = a : b(0) = 2 : Print a(0), b(0)", "1\t2"},
    {"const", "Const PI = 3.5, N = 2\nPrint PI * N", "7"},
    {"block if elseif else",
     "For i = 1 To 4\nIf i = 1 Then\nPrint \"one\"\nElseIf i = 2 Then\nPrint \"two\"\nElseIf i = 3 "
     "Then\nPrint \"three\"\nElse\nPrint \"many\"\nEnd If\nNext",
     "one|two|three|many"},
    {"one-line if",
     "x = 5\nIf x > 3 Then Print \"big\" : Print \"yes\" Else Print \"small\"\nIf x < 3 Then Print \"no\" "
     "Else Print \"else\" : Print \"both\"",
     "big|yes|else|both"},
    {"select case",
     "For Each v In Array_(1, 4, 7, 12, 20, \"b\")\nSelect Case v\nCase 1, 2\nPrint \"low\"\nCase 3 To "
     "8\nPrint \"mid\"\nCase \"b\"\nPrint \"letter\"\nCase Is >= 20\nPrint \"huge\"\nCase Else\nPrint "
     "\"other\"\nEnd Select\nNext",
     "low|mid|mid|other|huge|letter"},
    {"for step and next name",
     "For i = 10 To 1 Step -4 : Print i : Next i\nFor x = 0 To 1 Step 0.5 : Print x : Next",
     "10|6|2|0|0.5|1"},
    {"for leaves counter past end", "For i = 1 To 3 : Next : Print i", "4"},
    {"do loops",
     "i = 0\nDo While i < 3 : i = i + 1 : Loop : Print i\nDo : i = i - 1 : Loop Until i <= 0 : Print i\nDo "
     "Until i = 2 : i = i + 1 : Loop : Print i\nDo : i = i + 10 : Loop While i < 30 : Print i",
     "3|0|2|32"},
    {"while wend", "n = 1\nWhile n < 100\nn = n * 3\nWend\nPrint n", "243"},
    {"exit for and do",
     "j = 0\nFor i = 1 To 10\nIf i = 3 Then Exit For\nNext\nDo\nj = j + 1\nIf j = 5 Then Exit "
     "Do\nLoop\nPrint i, j",
     "3\t5"},
    {"nested exit for leaves inner only",
     "For i = 1 To 2\nFor j = 1 To 5\nIf j = 2 Then Exit For\nNext\nPrint i & \":\" & j\nNext", "1:2|2:2"},
    {"sub and function",
     "Function Sq(x)\nSq = x * x\nEnd Function\nSub Show(a, b)\nPrint a + b\nEnd Sub\nShow Sq(3), 1\nCall "
     "Show(2, 2)\nPrint Sq(Sq(2))",
     "10|4|16"},
    {"recursion by name",
     "Function Fact(n)\nIf n <= 1 Then\nFact = 1\nElse\nFact = n * Fact(n - 1)\nEnd If\nEnd Function\nPrint "
     "Fact(10)",
     "3628800"},
    {"byref and byval",
     "Sub Bump(ByRef a, ByVal b)\na = a + 1 : b = b + 1\nEnd Sub\nSub Dflt(c)\nc = c * 10\nEnd Sub\nx = 1 : "
     "y = 1 : z = 2\nBump x, y\nDflt z\nPrint x, y, z",
     "2\t1\t20"},
    {"byref array element", "Sub Twice(v)\nv = v * 2\nEnd Sub\nDim a(2) : a(1) = 21\nTwice a(1)\nPrint a(1)",
     "42"},
    {"parenthesised argument is a value", "Sub Inc(v)\nv = v + 1\nEnd Sub\nk = 1\nInc (k)\nPrint k", "1"},
    {"optional parameter",
     "Function Add(a, Optional b = 10)\nAdd = a + b\nEnd Function\nPrint Add(1), Add(1, 2)", "11\t3"},
    {"exit sub and function",
     "Function F(x)\nF = 1\nIf x Then Exit Function\nF = 2\nEnd Function\nSub S()\nPrint \"a\"\nExit "
     "Sub\nPrint \"b\"\nEnd Sub\nPrint F(True), F(False) : S",
     "1\t2|a"},
    {"locals do not leak", "Sub S()\nDim t : t = 5\nEnd Sub\nt = 1 : S : Print t", "1"},
    {"globals visible in procedures", "g = 3\nSub S()\ng = g + 1\nEnd Sub\nS : S : Print g", "5"},
    {"on error resume next and err",
     "On Error Resume Next\nx = 1 / 0\nPrint Err.Number, Err.Description\nErr.Clear\nPrint Err.Number\ny = "
     "Undefined_Thing\nPrint Err.Number\nOn Error GoTo 0\nPrint Err.Number",
     "11\tDivision by zero|0|500|0"},
    {"error in a procedure resumes in the caller",
     "Sub Bad()\nx = 1 / 0\nPrint \"not here\"\nEnd Sub\nOn Error Resume Next\nBad\nPrint \"after\", "
     "Err.Number",
     "after\t11"},
    {"err raise",
     "On Error Resume Next\nErr.Raise 1234, \"me\", \"my text\"\nPrint Err.Number & \" \" & Err.Description",
     "1234 my text"},
    // Without a description a standard number gets its standard text (more in EngineErr below).
    {"err raise standard descriptions",
     "Sub Show(num)\nOn Error Resume Next\nErr.Raise num\nPrint num & \" \" & Err.Description\nEnd Sub\n"
     "Show 5 : Show 6 : Show 9 : Show 11 : Show 13 : Show 91 : Show 438 : Show 1234\n"
     "On Error Resume Next\nErr.Raise 13, \"me\"\nPrint Err.Description",
     "5 Invalid procedure call or argument|6 Overflow|9 Subscript out of range|11 Division by zero|13 Type "
     "mismatch|"
     "91 Object variable not set|438 Object doesn't support this property or method|1234 Application-defined "
     "or "
     "object-defined error|Type mismatch"},
    {"line continuation and rem", "x = 1 + _\n   2 ' comment\nRem a remark\nPrint x", "3"},
    {"print separators", "Print \"a\"; \"b\", \"c\" : Print", "ab\tc|"},
    {"end stops the script", "Print 1 : End : Print 2", "1"},
    // functions
    {"math",
     "Print Abs(-3), Int(-2.5), Fix(-2.5), Sgn(-7), Sqr(16), Round(2.5), Round(3.5), Round(2.125, 2), "
     "Exp(0), Log(1)",
     "3\t-3\t-2\t-1\t4\t2\t4\t2.12\t1\t0"},
    {"trig", "Print Round(Sin(0), 3), Round(Cos(0), 3), Round(Tan(0), 3), Round(Atn(1) * 4, 5)",
     "0\t1\t0\t3.14159"},
    {"conversions",
     "Print CInt(2.5), CInt(3.5), CLng(\"42\"), CDbl(\"1.25\"), CStr(7) & \"x\", CBool(0), CBool(\"True\"), "
     "Val(\" 12.5abc\"), Val(\"&H1F\"), Str(5), Str(-5), Hex(255), Hex(-1)",
     "2\t4\t42\t1.25\t7x\tFalse\tTrue\t12.5\t31\t 5\t-5\tFF\tFFFF"},
    {"string functions",
     "s = \"  Hello World  \"\nPrint \"[\" & Trim(s) & \"]\", \"[\" & LTrim(s) & \"]\", \"[\" & RTrim(s) & "
     "\"]\"\nt = Trim(s)\nPrint Len(t), Left(t, 2), Right(t, 3), Mid(t, 7), Mid(t, 7, 2), InStr(t, \"o\"), "
     "InStr(6, t, \"o\"), InStr(t, \"z\")\nPrint UCase(t), LCase(t), Chr(65), Asc(\"a\"), \"[\" & Space(2) & "
     "\"]\"",
     "[Hello World]\t[Hello World  ]\t[  Hello World]|11\tHe\trld\tWorld\tWo\t5\t8\t0|HELLO WORLD\thello "
     "world\tA\t97\t[  ]"},
    {"split and join",
     "p = Split(\"a,b,c\", \",\")\nPrint UBound(p), p(1), Join(p, \"-\")\ne = Split(\"\")\nPrint UBound(e)",
     "2\tb\ta-b-c|-1"},
    {"isnumeric", "Print IsNumeric(\"12\"), IsNumeric(\"x1\"), IsNumeric(3), IsNumeric(\" 4.5 \")",
     "True\tFalse\tTrue\tTrue"},
    {"format",
     "Print Format(3.14159, \"0.00\"), Format(2.5, \"0\"), Format(1234567.891, \"#,##0\"), Format(-0.5, "
     "\"0.00\"), Format(1234.5, \"#,##0.00\")",
     "3.14\t3\t1,234,568\t-0.50\t1,234.50"},
    {"format of an object's value",
     "Print Format(reading, \"#,##0\"), Format(reading, \"0.0\"), Format(reading)", "5,010\t5010.4\t5010.4"},
    {"dollar names", "Print Left$(\"abc\", 1) & Mid$(\"abc\", 2)", "abc"},
    {"timer and sleep on the test clock", "t = Timer : Sleep 250 : Print Timer - t", "0.25"},
    {"rnd range", "ok = True\nFor i = 1 To 100\nr = Rnd\nIf r < 0 Or r >= 1 Then ok = False\nNext\nPrint ok",
     "True"},
    // Rnd(x < 0) starts the sequence again from x, Rnd(0) gives the last number again, Randomize n
    // starts it again from n: the same calls give the same numbers
    {"rnd of a negative number repeats",
     "a = Rnd(-7) : b = Rnd : c = Rnd(-7) : d = Rnd\nPrint a = c, b = d, a <> b, Rnd(0) = d, Rnd(-8) <> a",
     "True\tTrue\tTrue\tTrue\tTrue"},
    {"randomize with a seed repeats",
     "Sub S()\nRandomize 3\nx = Rnd\nRandomize 3\nPrint x = Rnd\nEnd Sub\n"
     "Randomize 42 : a = Rnd : b = Rnd(1)\nRandomize 42\nPrint a = Rnd, b = Rnd, a <> b\nS",
     "True\tTrue\tTrue|True"},
    // a by-reference argument is bound once, when the call is made
    {"byref element stays the one passed",
     "Sub Inc(v)\ni = i + 1\nv = v + 1\nEnd Sub\nDim a(3)\ni = 1\nInc a(i)\nPrint a(1), \"[\" & a(2) & "
     "\"]\", i",
     "1\t[]\t2"},
    {"byref index expression runs once",
     "Function Idx()\ncalls = calls + 1\nIdx = 2\nEnd Function\nSub Twice(v)\nv = v * 2\nEnd Sub\nDim "
     "a(3)\na(2) = 21\n"
     "calls = 0\nTwice a(Idx())\nPrint a(2), calls",
     "42\t1"},
    {"byref variable sees changes at once", "Sub S(v)\nv = 5\nPrint g\nEnd Sub\ng = 1\nS g\nPrint g", "5|5"},
    {"a constant passed by reference stays", "Const K = 3\nSub S(v)\nv = 9\nEnd Sub\nS K\nPrint K", "3"},
    {"integer division by -1", "m = -9223372036854775807 - 1\nPrint 7 \\ -1, -7 Mod -1, (m + 1) \\ -1",
     "-7\t0\t9223372036854775807"},
    {"for loop to the largest whole number",
     "On Error Resume Next\nn = 0\nFor i = 9223372036854775806 To 9223372036854775807\nn = n + "
     "1\nNext\nPrint n, Err.Number",
     "2\t6"},
    {"for loop down to the smallest whole number",
     "On Error Resume Next\nn = 0\nFor i = -9223372036854775807 To -9223372036854775807 - 1 Step -1\nn = n + "
     "1\nNext\nPrint n, Err.Number",
     "2\t6"},
    // A Dim or Const that a loop meets again is the same variable or constant: it keeps its
    // value, and an array keeps its elements (for each loop, at the top level and in a Sub).
    {"dim and const in a for loop",
     "For i = 1 To 3\nDim n, a(2)\nConst K = 10\nn = n + i : a(i - 1) = i * K\nNext\nPrint n, a(0) + a(1) + "
     "a(2), K",
     "6\t60\t10"},
    {"dim and const in a do loop",
     "i = 0\nDo\nDim n, a(2)\nConst K = 10\nn = n + 1 : a(i) = K : i = i + 1\nLoop Until i = 3\nPrint n, "
     "a(0) + a(1) + a(2), K",
     "3\t30\t10"},
    {"dim and const in a while loop",
     "i = 0\nWhile i < 3\nDim n, a(2)\nConst K = 10\nn = n & i : a(i) = K : i = i + 1\nWend\nPrint n, a(0) + "
     "a(1) + a(2), K",
     "012\t30\t10"},
    {"dim and const in a sub's for loop",
     "Sub S()\nFor i = 1 To 3\nDim n, a(2)\nConst K = 10\nn = n + i : a(i - 1) = i * K\nNext\nPrint n, a(0) "
     "+ a(1) + a(2), K\nEnd Sub\nS : S",
     "6\t60\t10|6\t60\t10"},
    {"dim and const in a sub's do loop",
     "Sub S()\ni = 0\nDo While i < 3\nDim n, a(2)\nConst K = 10\nn = n + 1 : a(i) = K : i = i + "
     "1\nLoop\nPrint n, a(0) + a(1) + a(2), K\nEnd Sub\nS : S",
     "3\t30\t10|3\t30\t10"},
    {"dim and const in a sub's while loop",
     "Sub S()\ni = 0\nWhile i < 3\nDim n, a(2)\nConst K = 10\nn = n & i : a(i) = K : i = i + 1\nWend\nPrint "
     "n, a(0) + a(1) + a(2), K\nEnd Sub\nS : S",
     "012\t30\t10|012\t30\t10"},
    {"dim after the name was used", "x = 5\nDim x\nPrint x", "5"},
    {"text appended in place keeps its value",
     "t = \"\"\nFor i = 1 To 30\nt = t & Chr(65 + i Mod 26) & \"\"\nIf Len(t) > 10 Then t = Right(t, "
     "5)\nNext\nu = t\nu = u & u\nPrint t, u",
     "ZABCDE\tZABCDEZABCDE"},
};

// Array_ is not part of the dialect; the Select and Empty rows use a helper function
// written in the script itself, so every row runs on the real language only.
QString withHelpers(const char* src) {
    // The helpers go after the script, so its own lines keep their numbers; the leading newline
    // closes the script's last line. Calls may stand before the definitions they use. Array_ takes
    // exactly six values, as a wrong argument count is an error, and IsEmpty_ assigns no result,
    // so it returns Empty and compares equal to it.
    return QString::fromUtf8(src) + QStringLiteral(
        "\nFunction Array_(a, b, c, d, e, f)\nDim r(5)\nr(0) = a : r(1) = b : r(2) = c : r(3) = d : r(4) = e : r(5) = f\nArray_ = r\nEnd Function\n"
        "Function IsEmpty_()\nEnd Function\n");
}

/// A row's name as a test name.
template <class Row> std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    // GoogleTest accepts only letters, digits and underscores in a parameter name and wants each
    // name once per instantiation. "syntax: missing then" becomes "syntax__missing_then". Two rows
    // of one table whose names differ just in punctuation would end up with the same name, so keep
    // them apart in their letters or digits.
    std::string n = info.param.name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

/// r failed with number at line, its description containing text, its message naming file and line.
void expectFailure(const Engine::Result& r, int number, int line, const char* text, const char* file) {
    // ASSERT leaves this helper but not the test that called it, so the caller carries on with its
    // next statement. The checks below are skipped when the run did not fail, since the number,
    // line and text would then mean nothing.
    ASSERT_EQ(r.status, Engine::Result::Failed);
    EXPECT_EQ(r.errorNumber, number) << r.message().toStdString();
    EXPECT_EQ(r.errorLine, line) << r.message().toStdString();
    // The row holds a part of the description, compared without regard to case, so the wording
    // around it may change without touching the table. A test that needs the exact text has to
    // compare errorText itself.
    EXPECT_TRUE(r.errorText.contains(QString::fromUtf8(text), Qt::CaseInsensitive)) << r.message().toStdString();
    // The message must begin with the place, for example "bad.gvb(2): " for an error on the second
    // line. The line is checked twice, once as a number and once inside this text.
    EXPECT_TRUE(r.message().startsWith(QStringLiteral("%1(%2): ").arg(QLatin1String(file)).arg(line)))
        << r.message().toStdString();
}

// Several tables share this one fixture and its test body. Each INSTANTIATE_TEST_SUITE_P that
// names it adds a table under a prefix of its own, so a new group of printing scripts needs an
// array and one such line, but no new test.
class ProgramTable : public ::testing::TestWithParam<Program> {};

// Each row passes through withHelpers and runScript, so it gets a new engine and no variable,
// Static or Err value can reach it from the row before.
TEST_P(ProgramTable, PrintsExpectedOutput) {
    const Program& p = GetParam();
    // Both sides are turned into std::string so that a mismatch prints as readable text. The
    // script is added to the message, because the row name alone does not show what ran.
    EXPECT_EQ(runScript(withHelpers(p.source)).toStdString(), std::string(p.output)) << p.source;
}

// The prefix, the fixture and the cleaned row name make up the full test name, for example
// Programs/ProgramTable.PrintsExpectedOutput/while_wend, which can be used as a filter to run a
// single row.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramTable, ::testing::ValuesIn(kPrograms), rowName<Program>);

// One row for a script that must end in an error. A syntax error found by the compiler and an
// error met while running are described in the same way, so both kinds can stand in one table.
struct Failure {
    const char* name;
    const char* source;
    int number;
    // Counted from 1 in the source text. A statement after a colon is still on the line it is
    // written on.
    int line;
    const char* text; // a part of the description
};

const Failure kFailures[] = {
    {"syntax: missing then", "x = 1\nIf x = 1\nPrint x\nEnd If", 1002, 2, "expected 'then'"},
    {"syntax: unclosed for", "For i = 1 To 3\nPrint i", 1002, 2, "expected 'Next'"},
    {"syntax: end if without if", "Print 1\nEnd If", 1002, 2, "without its opening"},
    {"syntax: unterminated string", "Print \"abc", 1002, 1, "unterminated string"},
    {"syntax: control character", "x = 1\nPrint \x01", 1002, 2, "unexpected character"},
    {"syntax: exit for outside a loop", "Exit For", 1002, 1, "outside a For loop"},
    {"syntax: resume without a handler", "x = 1\nResume Next", 1002, 2, "use On Error Resume Next"},
    {"unknown name", "x = 1\n\nPrint y + x", 500, 3, "'y'"},
    {"unknown procedure", "Foo 1, 2", 35, 1, "'Foo'"},
    {"wrong argument count", "Sub S(a)\nEnd Sub\nS 1, 2", 450, 3, "S takes 1, given 2"},
    {"missing argument", "Function F(a, b)\nEnd Function\nx = F(1)", 450, 3, "given 1"},
    {"builtin argument count", "Print Left(\"a\")", 450, 1, "Left takes 2"},
    {"division by zero in a procedure", "Sub S()\n  x = 1\n  y = x \\ 0\nEnd Sub\nS", 11, 3,
     "Division by zero"},
    // as in the dialect: 0 / 0 overflows, any other number divided by 0 is a division by zero
    {"zero divided by zero", "x = 0\nPrint x / 0", 6, 2, "Overflow"},
    {"a number divided by zero", "x = -2.5\nPrint x / 0", 11, 2, "Division by zero"},
    {"zero divided by zero, whole numbers", "x = 0\nPrint x \\ 0", 11, 2, "Division by zero"},
    {"type mismatch", "x = \"abc\" * 2", 13, 1, "\"abc\" is not a number"},
    {"subscript", "Dim a(2)\na(3) = 1", 9, 2, "Subscript out of range"},
    {"redim preserve with other dimensions", "Dim a()\nReDim a(2)\nReDim Preserve a(2, 2)", 9, 3,
     "Subscript out of range"},
    {"assigning a constant", "Const K = 1\nK = 2", 501, 2, "constant"},
    {"member of a non-object", "x = 5\nPrint x.Value", 424, 2, "Object required"},
    {"nothing", "Set o = Nothing\no.Run", 91, 2, "not set"},
    {"endless recursion", "Sub R()\nR\nEnd Sub\nR", 28, 2, "stack"},
    {"option explicit", "Option Explicit\nDim a\na = 1\nb = 2", 500, 4, "'b'"},
    // a second declaration of a name in the same scope
    {"dim twice in a loop", "For i = 1 To 2\nDim x\nDim x\nNext", 501, 3, "Name redefined: 'x'"},
    {"dim of a parameter", "Sub S(a)\nFor i = 1 To 2\nDim a\nNext\nEnd Sub\nS 1", 501, 3,
     "Name redefined: 'a'"},
    {"const of a variable", "For i = 1 To 2\nConst i = 3\nNext", 501, 2, "Name redefined: 'i'"},
    // whole numbers that do not fit in 64 bits
    {"integer division of the smallest number by -1", "m = -9223372036854775807 - 1\nPrint m \\ -1", 6, 2,
     "Overflow"},
    {"abs of the smallest number", "m = -9223372036854775807 - 1\nx = 1\nPrint Abs(m)", 6, 3, "Overflow"},
    {"for loop past the largest whole number",
     "n = 0\nFor i = 9223372036854775806 To 9223372036854775807\nn = n + 1\nNext", 6, 2, "Overflow"},
    // memory a script may take
    {"an array too large", "x = 1\nDim a(49999999)", 6, 2, "Array too large"},
    {"arrays too large together", "Dim a(3000000)\nDim b(3000000)", 6, 2, "Array too large"},
    {"a text too long", "s = \"x\"\nFor i = 1 To 40\ns = s & s\nNext", 14, 3, "Out of string space"},
    {"space too long", "Print Len(Space(99999999))", 14, 1, "Out of string space"},
    {"arrays nested too deeply", "x = 0\nFor i = 1 To 1000000\nReDim t(0)\nt(0) = x\nx = t\nNext", 7, 4,
     "nested"},
};

class FailureTable : public ::testing::TestWithParam<Failure> {};

// The engine is driven here directly and not through runScript, because the row needs the error
// number and line, not the printed text. A script stopped by the ten-second limit has the status
// Stopped and so fails the first check of expectFailure.
TEST_P(FailureTable, ReportsNumberLineAndText) {
    const Failure& f = GetParam();
    ScriptTestHost host;
    Engine engine(&host);
    QElapsedTimer clock;
    clock.start();
    host.onProcess = [&] {
        if (clock.elapsed() > 10000)
            engine.requestStop(); // a script that never ends fails the row instead of hanging
    };
    // The name given here must be the one passed to expectFailure below, which looks for it at the
    // start of the message.
    const Engine::Result r = engine.run(QString::fromUtf8(f.source), QStringLiteral("bad.gvb"));
    expectFailure(r, f.number, f.line, f.text, "bad.gvb");
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTable, ::testing::ValuesIn(kFailures), rowName<Failure>);

// The tables below hold beside each script what the BASIC dialect prints for it.

// Err is cleared by every On Error statement and when a procedure that set an error
// handler returns, so each try of a command starts from no error.
const Program kErrClearing[] = {
    {"a function that tries twice",
     "Function Try(d)\nOn Error Resume Next\nTry = 10 \\ d\nIf Err.Number <> 0 Then Try = \"failed\"\nEnd Function\n"
     "Print Try(0), Try(5)",
     "failed\t2"},
    {"on error resume next met again", "On Error Resume Next\nx = 1 / 0\nOn Error Resume Next\nPrint Err.Number", "0"},
    {"a sub that set a handler returns", "Sub S()\nOn Error Resume Next\nx = 1 / 0\nEnd Sub\nS\nPrint Err.Number", "0"},
    {"a function that set a handler exits",
     "Function F()\nOn Error Resume Next\nErr.Raise 7\nF = Err.Number\nExit Function\nEnd Function\n"
     "On Error Resume Next\nx = 1 / 0\nPrint F(), Err.Number",
     "7\t0"},
};

// In the first row Try(0) divides by zero and returns "failed". Try(5) starts with On Error Resume
// Next, which clears that error, so Err.Number is 0 and the quotient 2 is kept. In the last row
// F() raises 7 and returns it, and leaving F clears Err, so the next item of the same Print reads
// 0 and not the 11 set before the call.
INSTANTIATE_TEST_SUITE_P(ErrClearing, ProgramTable, ::testing::ValuesIn(kErrClearing), rowName<Program>);

// A Static variable keeps its value from one call of its procedure to the next.
const Program kStatic[] = {
    {"a counter", "Sub Count()\nStatic n\nn = n + 1\nPrint n\nEnd Sub\nCount : Count : Count", "1|2|3"},
    {"an array keeps its elements",
     "Sub Add(v)\nStatic a(2), k\na(k) = v : k = k + 1\nPrint a(0) & a(1) & a(2)\nEnd Sub\nAdd \"x\" : Add \"y\"", "x|xy"},
    {"a typed total", "Function Total(v)\nStatic t As Integer\nt = t + v\nTotal = t\nEnd Function\nPrint Total(1.6), Total(2)",
     "2\t4"},
    {"shared by the calls of a recursion",
     "Function Depth(n)\nStatic calls\ncalls = calls + 1\nIf n > 0 Then Depth = Depth(n - 1) Else Depth = calls\nEnd Function\n"
     "Print Depth(3), Depth(0)",
     "4\t5"},
    {"one per procedure",
     "Sub A()\nStatic n\nn = n + 1 : Print \"A\" & n\nEnd Sub\nSub B()\nStatic n\nn = n + 10 : Print \"B\" & n\nEnd Sub\nA : B : A",
     "A1|B10|A2"},
    {"beside a global of its name", "n = 100\nSub S()\nStatic n\nn = n + 1\nPrint n\nEnd Sub\nS : S : Print n", "1|2|100"},
};

// In the typed total, 0 + 1.6 is stored in an Integer as 2, and the second call adds 2 to give 4;
// without the rounding it would be 3.6. In the recursion, Depth(3) makes four calls that count in
// the same variable, so the innermost returns 4, and Depth(0) counts on to 5.
INSTANTIATE_TEST_SUITE_P(Static, ProgramTable, ::testing::ValuesIn(kStatic), rowName<Program>);

// A variable declared As a type starts at the type's zero and holds only values of it.
const Program kTyped[] = {
    {"integer starts at 0", "Dim x As Integer\nPrint x", "0"},
    {"integer rounds half to even", "Dim x As Integer\nx = 7.6 : Print x\nx = 2.5 : Print x\nx = 3.5 : Print x", "8|2|4"},
    {"long rounds", "Dim l As Long\nl = 2147483647.4\nPrint l", "2147483647"},
    {"single starts at 0", "Dim f As Single, d As Double\nPrint f, d", "0\t0"},
    {"double takes numeric text", "Dim d As Double\nd = \"1.5\"\nPrint d + d", "3"},
    {"string takes a number", "Dim s As String\ns = 12.5\nPrint s + s", "12.512.5"},
    {"boolean starts false", "Dim b As Boolean\nPrint b\nb = 5\nPrint b", "False|True"},
    {"object starts as nothing", "Dim o As Object\nPrint o Is Nothing", "True"},
    {"array elements", "Dim a(2) As Integer\na(1) = 2.5\nPrint a(0), a(1)", "0\t2"},
    {"redim of a typed array", "Dim a() As Long\nReDim a(1)\nPrint a(1)", "0"},
    {"by reference into a typed variable", "Sub Set7(v)\nv = 7.5\nEnd Sub\nDim i As Integer\nSet7 i\nPrint i", "8"},
    {"for loop counter", "Dim i As Integer\nFor i = 1 To 2 Step 0.6 : Print i : Next", "1|2"},
    {"function result", "Function F() As Integer\nEnd Function\nFunction G() As String\nG = 1 + 1\nEnd Function\nPrint F(), G() & G()",
     "0\t22"},
    {"parameter by value", "Sub S(ByVal n As Integer)\nPrint n\nEnd Sub\nS 2.5", "2"},
    {"typed constant", "Const K As Integer = 7.6\nPrint K", "8"},
};

INSTANTIATE_TEST_SUITE_P(Typed, ProgramTable, ::testing::ValuesIn(kTyped), rowName<Program>);

// Integer holds 16 bits, up to 32767, so 40000 and a loop to 32768 overflow. Long holds 32 bits,
// and 2147483648 is one more than its largest value. A value out of range gives error 6, while one
// that cannot be converted at all gives 13.
const Failure kTypedFailures[] = {
    {"integer overflow", "Dim x As Integer\nx = 40000", 6, 2, "Overflow"},
    {"long overflow", "Dim l As Long\nl = 1\nl = 2147483648", 6, 3, "Overflow"},
    {"text into an integer", "Dim x As Integer\nx = \"abc\"", 13, 2, "Type mismatch"},
    {"a number into an object", "Dim o As Object\no = 5", 13, 2, "Type mismatch"},
    {"integer counter past its range", "Dim i As Integer\nFor i = 32766 To 32768\nNext", 6, 2, "Overflow"},
};
INSTANTIATE_TEST_SUITE_P(TypedFailures, FailureTable, ::testing::ValuesIn(kTypedFailures), rowName<Failure>);

// A Dim, Static or Const declares its name for the whole procedure or main part, wherever
// it stands and whether or not it runs.
const Program kDeclarations[] = {
    {"a sub reads its local before the dim", "x = 5\nSub S()\nPrint \"[\" & x & \"]\"\nDim x\nx = 1\nEnd Sub\nS\nPrint x", "[]|5"},
    {"a const in a branch not taken", "If False Then\nConst K = 3\nEnd If\nDim a(K - 1)\nPrint K, UBound(a)", "3\t2"},
    {"a dim in a branch not taken", "If False Then Dim a(2)\nPrint UBound(a)", "2"},
    {"a sub's dim in a branch not taken hides the global",
     "g = 1\nSub S()\nIf False Then Dim g\ng = 2\nEnd Sub\nS\nPrint g", "1"},
    {"a sub called before the global dim", "Sub S()\nx = 5\nEnd Sub\nS\nDim x\nPrint x", "5"},
    {"a const read before its line", "Sub S()\nPrint K * 2\nEnd Sub\nS\nConst K = 4, L = K + 1\nPrint L", "8|5"},
};

// K - 1 in the second row is 2 although the branch with the Const is never taken, so the array
// gets the upper bound 2. In the last row S prints 4 * 2 = 8 before the Const line is reached. In
// the first row the later Dim already makes x local to S, so S reads an empty value and the global
// x keeps its 5.
INSTANTIATE_TEST_SUITE_P(Declarations, ProgramTable, ::testing::ValuesIn(kDeclarations), rowName<Program>);

// Declarations that cannot stand are found when the script is compiled: nothing runs.
const Failure kDeclarationFailures[] = {
    {"dim twice after a print", "Print 1\nDim x\nDim x", 501, 3, "Name redefined: 'x'"},
    {"dim twice in a sub never called", "Print 1\nSub S()\nDim a\nDim a\nEnd Sub", 501, 4, "Name redefined: 'a'"},
    {"dim twice in a branch not taken", "Print 1\nDim x\nIf False Then\nDim x\nEnd If", 501, 4, "Name redefined: 'x'"},
    {"static of a parameter", "Print 1\nSub S(a)\nStatic a\nEnd Sub", 501, 3, "Name redefined: 'a'"},
    {"const of a variable's value", "Print 1\ni = 1\nConst C = i", 1002, 3, "constant expression"},
    {"array bound of a variable", "Print 1\ni = 3\nDim b(i)", 1002, 3, "constant expression"},
    {"unknown type", "Print 1\nDim y As Frobnitz", 1002, 2, "unknown type 'Frobnitz'"},
    {"unknown type of a parameter", "Print 1\nSub S(a As Nope)\nEnd Sub", 1002, 2, "unknown type 'Nope'"},
};

// A fixture of its own, because these Failure rows need a different test body: the error must also
// come from a compile without a run, and nothing may have been printed.
class DeclarationFailureTable : public ::testing::TestWithParam<Failure> {};
TEST_P(DeclarationFailureTable, FoundBeforeAnythingRuns) {
    const Failure& f = GetParam();
    // check() is static and needs no engine or host, so it can report an error without running the
    // script. It has to give the same number, line and text as run() gives below.
    expectFailure(Engine::check(QString::fromUtf8(f.source), QStringLiteral("bad.gvb")), f.number, f.line, f.text, "bad.gvb");
    ScriptTestHost host;
    Engine engine(&host);
    expectFailure(engine.run(QString::fromUtf8(f.source), QStringLiteral("bad.gvb")), f.number, f.line, f.text, "bad.gvb");
    // The scripts in this table all start with Print 1. An engine that noticed the bad declaration
    // only on reaching it would have printed that line first, so an empty list shows that the
    // error came before the first statement ran.
    EXPECT_TRUE(host.lines.isEmpty()) << host.lines.join(QLatin1Char('|')).toStdString();
}
INSTANTIATE_TEST_SUITE_P(DeclarationFailures, DeclarationFailureTable, ::testing::ValuesIn(kDeclarationFailures),
                         rowName<Failure>);

// InStr of an empty text is 0, whatever it looks for.
const Program kInStr[] = {
    {"empty in empty", "Print InStr(\"\", \"\"), InStr(1, \"\", \"\"), InStr(\"abc\", \"\"), InStr(2, \"abc\", \"\")", "0\t0\t1\t2"},
};

// The order of the two rules is what counts here. An empty search text is found at the start
// position, giving 1 for "abc" and 2 when the search starts at 2, but an empty text to search in
// gives 0 even when the search text is empty too.
INSTANTIATE_TEST_SUITE_P(InStr, ProgramTable, ::testing::ValuesIn(kInStr), rowName<Program>);

// Scripts nested far deeper than any real one: each ends with its result or with a
// script error naming file and line, and the program goes on. They run on a thread
// with a small stack: neither the compiler nor the interpreter may recurse on it.
struct Deep {
    const char* name;
    // A function and not a finished text, so the long sources, such as one with 100000 minus
    // signs, are built when their row runs and freed after it, not all together when the program
    // starts.
    std::function<QString()> source;
    int number;       // 0: runs to its end
    // Used just for rows that expect an error; rows that run to their end leave it at 0.
    int line;
    const char* text; // the output when it runs, else a part of the error's description
};

// Pieces are joined without a separator, so one that needs a space or a newline must bring its
// own, as "Not " and "End If\n" do.
QString repeated(const char* piece, int n) { return QString::fromLatin1(piece).repeated(n); }

const Deep kDeep[] = {
    {"recursion 1999 deep inside 15 parentheses",
     [] {
         return QStringLiteral("Function R(n)\nIf n <= 0 Then\nR = 0\nElse\nR = %1R(n - 1)%2 + 1\nEnd If\nEnd Function\nPrint R(1999)")
             .arg(repeated("(", 15), repeated(")", 15));
     },
     0, 0, "1999"},
    {"recursion without end", [] { return QStringLiteral("x = 1\nSub R()\nR\nEnd Sub\nR"); }, 28, 3, "Out of stack space"},
    {"6000 nested parentheses",
     [] { return QStringLiteral("x = 1\nPrint ") + repeated("(", 6000) + QStringLiteral("1") + repeated(")", 6000); }, 1002, 2,
     "nested too deeply"},
    {"40000 chained plus", [] { return QStringLiteral("x = 1") + repeated(" + 1", 40000) + QStringLiteral("\nPrint x"); }, 0, 0,
     "40001"},
    {"25000 nested If",
     [] { return QStringLiteral("x = 1\n") + repeated("If x Then\n", 25000) + repeated("End If\n", 25000); }, 1002, 1002,
     "blocks nested too deeply"},
    {"100000 unary minus", [] { return QStringLiteral("\nx = ") + repeated("-", 100000) + QStringLiteral("1"); }, 1002, 2,
     "nested too deeply"},
    {"100000 Not", [] { return QStringLiteral("x = ") + repeated("Not ", 100000) + QStringLiteral("1"); }, 1002, 1,
     "nested too deeply"},
    // operators waiting inside the parentheses open no level of their own
    {"1000 parentheses, each after a waiting plus",
     [] { return QStringLiteral("Print ") + repeated("(1 + ", 1000) + QStringLiteral("1") + repeated(")", 1000); }, 0, 0,
     "1001"},
    {"1000 parentheses, each after five waiting operators",
     [] { return QStringLiteral("Print ") + repeated("0 + 1 Mod 2 \\ 1 * 1 ^ (", 1000) + QStringLiteral("1") +
                 repeated(")", 1000); },
     0, 0, "1"},
    {"1001 parentheses, each after a waiting plus",
     [] { return QStringLiteral("x = 1\nPrint ") + repeated("(1 + ", 1001) + QStringLiteral("1") + repeated(")", 1001); },
     1002, 2, "more than 1000 levels"},
    {"1000 nested calls of a function",
     [] { return QStringLiteral("Print ") + repeated("Abs(", 900) + QStringLiteral("-5") + repeated(")", 900); }, 0, 0, "5"},
};

class DeepTable : public ::testing::TestWithParam<Deep> {};

// Runs the row's script on a worker thread and then judges the result on the test's own thread.
// Code that recursed on the thread's stack once per level would run out of it on these sources and
// bring down the whole test program, not just fail a row.
TEST_P(DeepTable, EndsWithAResultOrAScriptError) {
    const Deep& d = GetParam();
    const QString source = d.source();
    ScriptTestHost host;
    Engine::Result r;
    // QThread::create returns a thread that has not started and belongs to the caller, hence the
    // delete further down. The lambda works on host, source and r by reference, so they have to
    // outlive the thread.
    QThread* worker = QThread::create([&] {
        // The engine is made inside the lambda, so its construction, the run and its destruction
        // all happen on the worker and use its small stack.
        Engine engine(&host);
        r = engine.run(source, QStringLiteral("deep.gvb"));
    });
    // 256 KB. The size has to be set before start(), since it has no effect on a thread that is
    // already running.
    worker->setStackSize(256 * 1024);
    worker->start();
    // The worker writes r and the host's lines, so they are read only after wait() has returned
    // true. The limit of 60 seconds turns a run that never ends into a failure.
    ASSERT_TRUE(worker->wait(60000));
    delete worker;
    // A row with number 0 must complete, and its text is the whole output. For other rows the text
    // is a part of the error's description, which expectFailure checks along with number and line.
    if (d.number == 0) {
        EXPECT_EQ(r.status, Engine::Result::Completed) << r.message().toStdString();
        EXPECT_EQ(host.lines.join(QLatin1Char('|')).toStdString(), std::string(d.text));
        return;
    }
    expectFailure(r, d.number, d.line, d.text, "deep.gvb");
}

INSTANTIATE_TEST_SUITE_P(Deep, DeepTable, ::testing::ValuesIn(kDeep), rowName<Deep>);

// The loop has an empty body, so the stop can take effect only if the engine calls the host and
// checks for requests while going round the loop itself. The run must end as Stopped, not Failed,
// and the engine must no longer count as running.
TEST(EngineRun, StopRequestEndsAnEndlessLoopBetweenStatements) {
    ScriptTestHost host;
    Engine engine(&host);
    engine.setProcessInterval(0);
    host.onProcess = [&] {
        // The stop is asked for on the third call and not the first, so the loop has to call back
        // again and again, not just once at its start.
        if (host.processCalls == 3)
            engine.requestStop();
    };
    const auto r = engine.run(QStringLiteral("Print \"start\"\nDo\nLoop\nPrint \"never\""));
    EXPECT_EQ(r.status, Engine::Result::Stopped);
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("start")});
    EXPECT_FALSE(engine.isRunning());
}

// One Sleep has to be cut into slices: the callback sees the test clock pass 200 ms in the middle
// of a sleep of 100000 ms and asks for the stop there. The clock must then stand below 1000, so
// the request is noticed soon after it is made and the rest of the sleep is dropped.
TEST(EngineRun, StopRequestEndsASleep) {
    ScriptTestHost host;
    Engine engine(&host);
    host.onSleep = [&](int) {
        if (host.clockMs >= 200)
            engine.requestStop();
    };
    const auto r = engine.run(QStringLiteral("Sleep 100000\nPrint \"never\""));
    EXPECT_EQ(r.status, Engine::Result::Stopped);
    EXPECT_LT(host.clockMs, 1000);
    EXPECT_TRUE(host.lines.isEmpty());
}

// A stop must not travel as an ordinary script error. If it did, On Error Resume Next would trap
// it and go on with the next statement, which prints "never".
TEST(EngineRun, ResumeNextDoesNotSwallowAStop) {
    ScriptTestHost host;
    Engine engine(&host);
    host.onSleep = [&](int) { engine.requestStop(); };
    const auto r = engine.run(QStringLiteral("On Error Resume Next\nSleep 10\nPrint \"never\""));
    EXPECT_EQ(r.status, Engine::Result::Stopped);
    EXPECT_TRUE(host.lines.isEmpty());
}

TEST(EngineRun, ARunWhileRunningIsRefused) {
    ScriptTestHost host;
    Engine engine(&host);
    Engine::Result inner;
    // This callback runs inside the outer run's Sleep, so the engine is busy when run() is called
    // on it again. The inner call must come back as Failed without printing its 1 and without
    // disturbing the outer run, which goes on after its Sleep and prints "outer".
    host.onSleep = [&](int) { inner = engine.run(QStringLiteral("Print 1")); };
    const auto r = engine.run(QStringLiteral("Sleep 10 : Print \"outer\""));
    EXPECT_EQ(r.status, Engine::Result::Completed);
    EXPECT_EQ(inner.status, Engine::Result::Failed);
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("outer")});
}

TEST(EngineRun, ArraysOfARunAreGivenBackAtItsEnd) {
    // nearly all the elements a script may hold, run after run: each run gives them back
    ScriptTestHost host;
    // One engine serves all three runs on purpose, since a new engine for each run would have no
    // elements left over to count.
    Engine engine(&host);
    // a alone has 4000001 elements, and two arrays of 3000001 are already too many together. If
    // the first run's elements were still counted, the second run would fail with error 6 on its
    // first line. The other statements hold arrays as a function's result, as the list of a For
    // Each and as copies, and the final division makes the run end in an error, so the return is
    // tried on that path too.
    const QString src = QStringLiteral("Dim a(4000000)\nFunction F()\nDim r(2)\nF = r\nEnd Function\n"
                                       "Const C = 1\nFor Each v In F() : Next\nb = F() : d = b\nx = 1 / 0");
    for (int i = 0; i < 3; ++i) {
        const auto r = engine.run(src);
        // Division by zero is the script's last statement, so this number also shows that
        // everything before it went through.
        EXPECT_EQ(r.errorNumber, Err::DivByZero) << r.message().toStdString();
    }
}

// Both runs use the same engine. In the second one x must be an unknown name, which is error 500,
// and not the 5 left by the first.
TEST(EngineRun, VariablesDoNotSurviveARun) {
    ScriptTestHost host;
    Engine engine(&host);
    engine.run(QStringLiteral("x = 5"));
    const auto r = engine.run(QStringLiteral("Print x"));
    EXPECT_EQ(r.status, Engine::Result::Failed);
    EXPECT_EQ(r.errorNumber, 500);
}

// Err.Raise with a number alone: the number's standard text, trapped (Err.Number and
// Err.Description) or as the error that ends the run.
TEST(EngineErr, RaiseOfANumberAloneGivesItsStandardText) {
    // The numbers are 64 bits wide to leave room for large values, and the last rows cover numbers
    // that have no text of their own: they all share one general description.
    const struct {
        qint64 number;
        const char* text;
    } rows[] = {
        {3, "Return without GoSub"},
        {5, "Invalid procedure call or argument"},
        {7, "Out of memory"},
        {10, "This array is fixed or temporarily locked"},
        {17, "Can't perform requested operation"},
        {20, "Resume without error"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {70, "Permission denied"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {92, "For loop not initialized"},
        {94, "Invalid use of Null"},
        {321, "Invalid file format"},
        {380, "Invalid property value"},
        {383, "Property Set can't be used with a read-only property"},
        {429, "ActiveX component can't create object"},
        {440, "Automation error"},
        {445, "Object doesn't support this action"},
        {449, "Argument not optional"},
        {457, "This key is already associated with an element of this collection"},
        {462, "The remote server machine does not exist or is unavailable"},
        {482, "Printer error"},
        {500, "Variable is undefined"},
        {521, "Can't open Clipboard"},
        {744, "Search text not found"},
        {1002, "Syntax error"},
        {31001, "Out of memory"},
        {31037, "Error loading from file"},
        // numbers without a text of their own, the object-error base among them
        {1004, "Application-defined or object-defined error"},
        {65535, "Application-defined or object-defined error"},
        {-2147221504 + 513, "Application-defined or object-defined error"},
    };
    for (const auto& row : rows) {
        // Adds the row's number to each failure reported inside the loop, including those that
        // come from expectFailure, whose own line says nothing about the row.
        SCOPED_TRACE(row.number);
        const QString text = QString::fromLatin1(row.text);
        // First the trapped case. Number and description are joined by "|" within a single Print,
        // so one line such as "53|File not found" comes back.
        EXPECT_EQ(runScript(QStringLiteral("On Error Resume Next\nErr.Raise %1\nPrint Err.Number & \"|\" & Err.Description")
                                .arg(row.number)),
                  QStringLiteral("%1|%2").arg(row.number).arg(text));
        Engine::Result r;
        runScript(QStringLiteral("x = 1\nErr.Raise %1\nPrint \"not here\"").arg(row.number), &r);
        expectFailure(r, int(row.number), 2, row.text, "t.gvb");
        // expectFailure accepts a part of the text in any case, so the whole description is
        // compared here once more.
        EXPECT_EQ(r.errorText, text);
    }
}

// Raising 0 (no error) is an invalid call; a number beyond a 32-bit whole number overflows.
TEST(EngineErr, RaiseOfNoErrorOrOfANumberTooLargeIsAnErrorOfItsOwn) {
    // The limits are tried one step outside the 32-bit range: 2147483648 is one above the largest
    // number and -2147483649 one below the smallest. 4294967296 is 2 ^ 32, which would turn into
    // 0, meaning no error, if it were simply cut to 32 bits. Raising 0 gives error 5 even when a
    // description is supplied, and that description is not used.
    const struct {
        const char* statement;
        int number;
        const char* text;
    } rows[] = {
        {"Err.Raise 0", 5, "Invalid procedure call or argument"},
        {"Err.Raise 0, \"me\", \"my text\"", 5, "Invalid procedure call or argument"},
        {"Err.Raise 2147483648", 6, "Overflow"},
        {"Err.Raise -2147483649", 6, "Overflow"},
        {"Err.Number = 4294967296", 6, "Overflow"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        // The statement under test fails with an error of its own, and this error, not the number
        // it tried to raise, must be found in Err afterwards.
        EXPECT_EQ(runScript(QStringLiteral("On Error Resume Next\n%1\nPrint Err.Number & \"|\" & Err.Description")
                                .arg(QLatin1String(row.statement))),
                  QStringLiteral("%1|%2").arg(row.number).arg(QLatin1String(row.text)));
        Engine::Result r;
        runScript(QStringLiteral("x = 1\n%1\nPrint \"not here\"").arg(QLatin1String(row.statement)), &r);
        expectFailure(r, row.number, 2, row.text, "t.gvb");
    }
}

// Calls formatNumber directly, without a script around it, so a failure here lies in the
// formatting and not in the parsing or calling of Format.
TEST(EngineFormat, Patterns) {
    // Digits fill the places from the right and the first place takes what is left, so 1234567
    // with "0-00" gives 12345-67. Two commas after the last place divide by a million: "0,,.0"
    // turns 1234567 into 1.2. A half is rounded away from zero, 0.125 to 0.13, and -0.004 rounds
    // to 0.00 and loses its sign. In scientific form 9.999 rounds up to 10.00, so the exponent
    // rises by one and the result is 1.00E+01.
    const struct {
        double v;
        const char* pattern;
        const char* out;
    } rows[] = {
        {0.004, "0.00", "0.00"}, {-1234.567, "#,##0", "-1,235"}, {0.125, "0.00", "0.13"},
        {0, "#,##0", "0"}, {1e6, "0", "1000000"}, {12.3456, "0.0", "12.3"}, {-0.004, "0.00", "0.00"},
        {0.5, ".00", ".50"}, {12.5, ".00", "12.50"}, {0, "#", ""},
        // % multiplies by 100 and stands where it is written
        {0.5, "0%", "50%"}, {0.1234, "0.00%", "12.34%"}, {-0.25, "0%", "-25%"}, {0.5, "% 0", "% 50"},
        // # places after the point show no trailing zero
        {1.5, "0.##", "1.5"}, {1, "0.##", "1."}, {1.25, "0.0#", "1.25"}, {1.2, "0.0#", "1.2"},
        // commas group the thousands, or divide by 1000 after the last place
        {1234567, "#,##0", "1,234,567"}, {1234567.891, "#,##0.00", "1,234,567.89"}, {1234567, "#,##0,", "1,235"},
        {1234567, "0,,.0", "1.2"}, {999, "#,##0", "999"},
        // sections: positive; negative; zero (an empty one: the first, with the sign)
        {-5, "0;(0)", "(5)"}, {5, "0;(0)", "5"}, {0, "0;(0);\"zero\"", "zero"}, {-5, "0;;\"zero\"", "-5"},
        {0, "0;(0)", "0"}, {-1234.5, "#,##0.00;(#,##0.00)", "(1,234.50)"}, {0, "0.00;-0.00;\\-", "-"},
        // literal text: quoted, escaped, or a character that is no placeholder
        {5, "0 \"counts\"", "5 counts"}, {5, "\\#0", "#5"}, {5, "$0", "$5"}, {-5, "$0", "-$5"},
        {5, "\"0;#\" 0", "0;# 5"}, {12345, "00-000", "12-345"}, {123, "00-000", "00-123"}, {1234567, "0-00", "12345-67"},
        // scientific
        {1234.5, "0.0E+00", "1.2E+03"}, {0.000123, "0.00E-00", "1.23E-04"}, {123, "0.00e-0", "1.23e2"},
        {123, "0.00E-0", "1.23E2"}, {9.999, "0.00E+00", "1.00E+01"}, {0, "0.0E+0", "0.0E+0"}, {-1500, "0.0E+0", "-1.5E+3"},
        // named formats
        {0.5, "Percent", "50.00%"}, {1234.5, "Standard", "1,234.50"}, {1234.5, "fixed", "1234.50"},
        {-1234.5, "Currency", "($1,234.50)"}, {12345.678, "Scientific", "1.23E+04"}, {0.25, "General Number", "0.25"},
        {0, "Yes/No", "No"}, {-1, "On/Off", "On"}, {2, "True/False", "True"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(formatNumber(r.v, QString::fromLatin1(r.pattern)).toStdString(), std::string(r.out)) << r.v << " " << r.pattern;
}

// Numbers at the ends of the double's range show their digits; a pattern too long, or a percentage
// beyond the largest number, is an error the script can trap, and neither crashes nor holds up the run.
TEST(EngineFormat, TheEndsOfTheRangeAndLongPatterns) {
    // The largest double has 309 digits before the point. The expected texts are taken from
    // QString::number, which writes them all out, so the digits do not have to be spelled out
    // here.
    const double largest = std::numeric_limits<double>::max();
    EXPECT_EQ(formatNumber(largest, QStringLiteral("0.00")), QString::number(largest, 'f', 2));
    // The grouping commas are removed before comparing, which leaves the sign and the digits. The
    // commas' positions are covered by the pattern rows above.
    EXPECT_EQ(formatNumber(-largest, QStringLiteral("#,##0")).remove(u','), QLatin1Char('-') + QString::number(largest, 'f', 0));
    // 250 places stay below the limit of 255, and with "0." in front the pattern has 252
    // characters, below the 256 that are refused further down. For the value 0 the result is the
    // pattern itself.
    const QString places(250, u'0');
    EXPECT_EQ(formatNumber(1e100, QStringLiteral("0.") + places), QString::number(1e100, 'f', 250));
    EXPECT_EQ(formatNumber(0, QStringLiteral("0.") + places), QStringLiteral("0.") + places);
    // 5e-324 is stored as the smallest number a double can hold, about 4.94e-324, so one decimal
    // shows 4.9 and not 5.0.
    EXPECT_EQ(formatNumber(5e-324, QStringLiteral("0.0E+0")), QStringLiteral("4.9E-324"));
    EXPECT_EQ(formatNumber(1e-310, QStringLiteral("0.00E+00")), QStringLiteral("1.00E-310"));

    // 1E+308 is a valid number, but "%" multiplies it by 100, which goes beyond the largest
    // double. "0." and 254 spaces make exactly 256 characters, so that row stands right at the
    // length that is refused.
    const struct {
        const char* expression;
        int number;
        const char* text;
    } rows[] = {
        {"Format(1E+308, \"0%\")", 6, "Overflow"},
        {"Format(1, \"0.\" & Space(254))", 5, "256 characters"},
        {"Format(1, \"0.\" & p)", 5, "at most 255"}, // p: a million zeros
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expression);
        Engine::Result r;
        QElapsedTimer clock;
        clock.start();
        const QString zeros = QStringLiteral("p = \"0\" : For i = 1 To 20 : p = p & p : Next\n");
        runScript(zeros + QStringLiteral("Print %1\nPrint \"not here\"").arg(QLatin1String(row.expression)), &r);
        expectFailure(r, row.number, 2, row.text, "t.gvb");
        // Measured in real time over the whole script, including the building of p. A pattern of a
        // million characters has to be refused early, not worked through first.
        EXPECT_LT(clock.elapsed(), 2000);
        // The same expression once more with errors trapped: the script must go on to its next
        // statement and find the number in Err. The failed Print adds no line, so the number is
        // the entire output.
        EXPECT_EQ(runScript(zeros + QStringLiteral("On Error Resume Next\nPrint %1\nPrint Err.Number").arg(QLatin1String(row.expression))),
                  QString::number(row.number));
    }
}

} // namespace

#include "EngineTest.moc"
