/*
 * Compiles a script in one pass from tokens to flat bytecode, after a short first scan that
 * collects the procedure names. The loop in Parser::run handles one statement at a time and keeps
 * open constructs on the m_blocks stack, and parse does the same for expressions with its own
 * stack of groups, so nesting does not recurse. Generated code goes wherever m_out points:
 * normally the current unit's code, for a while a buffer whose code is inserted later. Forward
 * jumps are generated without a target and patched when the place is reached. Errors are thrown as
 * ScriptError with a line and end the compilation.
 */
#include "script/Compiler.h"

#include "script/Builtins.h"
#include "script/Machine.h"
#include "script/Tokenizer.h"

#include <QtCore/QSet>

namespace script {

namespace {

// Words that cannot name a variable, a constant, a type or a procedure. identifier and primary
// refuse them, and statement reports one that begins no statement it knows. Words outside the set,
// such as option, optional, preserve and as, get their meaning from their position and can be
// names elsewhere.
const QSet<QString>& reserved() {
    static const QSet<QString> words = {
        QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("xor"), QStringLiteral("not"),
        QStringLiteral("mod"), QStringLiteral("is"), QStringLiteral("then"), QStringLiteral("else"),
        QStringLiteral("elseif"), QStringLiteral("end"), QStringLiteral("if"), QStringLiteral("for"),
        QStringLiteral("to"), QStringLiteral("step"), QStringLiteral("next"), QStringLiteral("each"),
        QStringLiteral("in"), QStringLiteral("do"), QStringLiteral("loop"), QStringLiteral("while"),
        QStringLiteral("until"), QStringLiteral("wend"), QStringLiteral("dim"), QStringLiteral("redim"),
        QStringLiteral("const"), QStringLiteral("sub"), QStringLiteral("function"), QStringLiteral("select"),
        QStringLiteral("case"), QStringLiteral("exit"), QStringLiteral("call"), QStringLiteral("set"),
        QStringLiteral("byval"), QStringLiteral("byref"), QStringLiteral("print"), QStringLiteral("on"),
    };
    return words;
}

// Operator precedence, loosest first. Not and the two minus signs are prefix operators:
// Not takes a comparison, "-" what follows up to a "^", and a "-" right after "^" only
// the operand of that "^".
enum Prec { PXor = 1, POr, PAnd, PNot, PCompare, PConcat, PAdd, PMod, PIntDiv, PMul, PNeg, PPow, PNegTight };

// word tells how the operator is matched: against the key of an identifier token, or against the
// text of a symbol token. A larger prec binds tighter.
struct BinOp {
    bool word;
    const char* text;
    OpCode op;
    int prec;
};

// The texts all differ and are compared whole, so the order of the rows does not matter. An
// operator added here must also be added to constantExpression, stackEffect and appendForm;
// stackEffect counts an op it does not list as leaving the stack's height alone.
const BinOp kBinary[] = {
    {true, "xor", OpCode::Xor, PXor},     {true, "or", OpCode::Or, POr},         {true, "and", OpCode::And, PAnd},
    {false, "=", OpCode::Eq, PCompare},   {false, "<>", OpCode::Ne, PCompare},   {false, "<", OpCode::Lt, PCompare},
    {false, ">", OpCode::Gt, PCompare},   {false, "<=", OpCode::Le, PCompare},   {false, ">=", OpCode::Ge, PCompare},
    {true, "is", OpCode::Is, PCompare},   {false, "&", OpCode::Concat, PConcat}, {false, "+", OpCode::Add, PAdd},
    {false, "-", OpCode::Sub, PAdd},      {true, "mod", OpCode::Mod, PMod},      {false, "\\", OpCode::IntDiv, PIntDiv},
    {false, "*", OpCode::Mul, PMul},      {false, "/", OpCode::Div, PMul},       {false, "^", OpCode::Pow, PPow},
};

// An operator whose right operand is still being read; prec decides when it is emitted.
struct OpEntry {
    OpCode op;
    int prec;
};

/// The operand just parsed; its last step waits until what follows shows how it is used.
struct Operand {
    // Literal and Done are already on the stack. The other kinds still lack their last
    // instruction: a(1) becomes CallGlobal when it is read, CallGlobal with kAsArg when it is
    // passed on, and StoreIndexGlobal when it is assigned to.
    enum Kind { None, Done, Literal, Name, NameCall, Member, MemberCall, ValueCall } kind = None;
    int name = -1; // Name, NameCall: name number
    int text = -1; // Name, NameCall: the name as written; Member, MemberCall: the member
    // Arguments or indices whose code has been generated; it has a meaning for the call kinds
    // only.
    int argc = 0;
    int line = 0;
    bool isCall() const { return kind == NameCall || kind == MemberCall || kind == ValueCall; }
};

/// An open part of an expression: the whole of it, a parenthesis or the arguments of a call.
struct Group {
    // Top is the bottom group of each parse; the other two are pushed at an opening parenthesis
    // and popped at the closing one.
    enum Kind { Top, Paren, Args } kind = Top;
    // Operators waiting in this group alone, so an operator inside a parenthesis cannot emit one
    // that waits outside it.
    std::vector<OpEntry> ops;
    Operand callee;         // Args: Name, Member or Done (a value already on the stack)
    // Arguments finished so far, not counting the one being read.
    int argc = 0;
    bool plainArg = true;   // the argument so far is one operand without operators
    bool valueArgs = false; // the arguments are values (a built-in function's, an array's)
};

/// An open statement that holds others.
struct Block {
    // Main and Proc are the bodies of units. The other kinds belong to a statement, whose span
    // stays open until closeBlock.
    enum Kind { Main, Proc, If, InlineThen, InlineElse, Select, For, ForEach, Do, While } kind = Main;
    // Index into the unit's statements, -1 for Main and Proc. An index rather than a pointer,
    // because the vector grows while the block is open.
    int span = -1;
    // Positions of Jump instructions whose target a is set when the construct closes.
    std::vector<int> endJumps;  // to the end of the construct
    std::vector<int> exitJumps; // Exit For, Exit Do
    // -1 when no branch is waiting for its target, as after Else.
    int falseJump = -1;         // If: to the next branch; Select: to the next Case
    int top = -1;               // loops: where an iteration starts
    // Stays -1 for a Do loop without a condition at the top.
    int exitCheck = -1;         // loops: the test that leaves the loop
    // First temp of the construct: Select keeps the tested value there, and the For loops use this
    // slot and the next one.
    int temp = -1;
    bool sawElse = false;
    // False until the first Case of a Select; until then run accepts no ordinary statement in it.
    bool inClause = false;
    bool testAtTop = false;
    // The loop variable as name number and text number; varKey is what the name after Next is
    // compared with.
    int varName = -1, varText = -1;
    QString varKey;
};

/// What a Sub, Function or the main part declares, found as it is compiled.
struct Scope {
    /// The Consts declared so far, with their values.
    QHash<int, Value> constants;
    /// Names declared by Dim, Static, Const, as parameters or as the function's result.
    QSet<int> declared;
    /// Names stored to so far.
    QSet<int> assigned;
    /// The code of each declaration, run where the scope begins.
    struct Declaration {
        int line;
        std::vector<Instr> code;
    };
    // Kept in source order, and finishUnit emits them in that order.
    std::vector<Declaration> declarations;
};

class Parser {
public:
    // The list must hold at least one token and end in one of kind End: the look-ahead answers
    // with the last token for positions past the end, and the main loop stops on that kind.
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    // Can be called once for a parser, since the finished program is moved out at the end. Each
    // turn of the loop handles one statement, one closing word or one step of a one-line If;
    // statement only pushes a block and returns here, so blocks inside blocks need no recursion.
    std::unique_ptr<Program> run() {
        m_prog = std::make_unique<Program>();
        // Has to come first: whether a call passes plain values or references depends on the
        // procedure names, also for a procedure declared further down.
        findProcedureNames();
        m_prog->units.emplace_back();
        m_prog->units[0].name = QStringLiteral("(main)");
        m_unit = 0;
        m_out = &unit().code;
        Block main;
        main.kind = Block::Main;
        m_blocks.push_back(std::move(main));
        for (;;) {
            // Valid for this turn only, since a statement may push a block and move the vector's
            // contents.
            Block& b = m_blocks.back();
            // A one-line If treats a newline as its end, so it has to be handled before
            // skipSeparators would swallow that newline.
            if (b.kind == Block::InlineThen || b.kind == Block::InlineElse) {
                inlineStep();
                continue;
            }
            skipSeparators();
            // At the end of the text with a block still open, terminator does not find the closing
            // word and raises the error that names it.
            if (peek().kind == Token::End) {
                if (b.kind == Block::Main)
                    break;
                terminator();
                continue;
            }
            if (b.kind == Block::Select && !b.inClause) {
                terminator(); // before its first Case only Case or End Select may come
                continue;
            }
            if (atTerminator()) {
                terminator();
                continue;
            }
            // Procedures are accepted directly in the main part only. That is why one saved slot
            // counter is enough to return to the main part's state.
            if (atProcedure()) {
                if (b.kind != Block::Main)
                    throw syntaxError(peek().line, QStringLiteral("a Sub or Function cannot be declared inside another block"));
                beginProcedure();
                continue;
            }
            if (b.kind == Block::Main && isWord("option")) {
                next();
                expectWord("explicit");
                m_prog->optionExplicit = true;
                endOfStatement();
                continue;
            }
            statement();
        }
        // The Return comes before finishUnit, so the declarations that finishUnit appends lie
        // behind it and are not run by falling through.
        gen(OpCode::Return);
        finishUnit();
        // Names numbered after the last procedure have no entry yet; afterwards procedureOf can be
        // indexed with any name number.
        m_prog->procedureOf.resize(m_prog->keys.size(), -1);
        return std::move(m_prog);
    }

private:
    // ---- tokens ----
    const Token& peek(int k = 0) const {
        // A position past the end gives the last token, so looking ahead needs no check of its
        // own.
        const size_t i = std::min(m_pos + size_t(k), m_t.size() - 1);
        return m_t[i];
    }
    // The position moves on even at the end; clamping the index, not the position, keeps the last
    // token coming back.
    const Token& next() { return m_t[std::min(m_pos++, m_t.size() - 1)]; }
    // Words are compared by the token's key and not its text, so keywords match in any case.
    bool isWord(const char* w, int k = 0) const { return peek(k).kind == Token::Ident && peek(k).key == QLatin1String(w); }
    bool isSym(const char* s, int k = 0) const { return peek(k).kind == Token::Symbol && peek(k).text == QLatin1String(s); }
    bool atEndOfStatement() const {
        const auto k = peek().kind;
        return k == Token::Colon || k == Token::Newline || k == Token::End;
    }
    bool atEndOfStatement1() const {
        const auto k = peek(1).kind;
        return k == Token::Colon || k == Token::Newline || k == Token::End;
    }
    void expectWord(const char* w) {
        if (!isWord(w))
            throw syntaxError(peek().line, QStringLiteral("expected '%1'%2").arg(QLatin1String(w), found()));
        next();
    }
    void expectSym(const char* s) {
        if (!isSym(s))
            throw syntaxError(peek().line, QStringLiteral("expected '%1'%2").arg(QLatin1String(s), found()));
        next();
    }
    QString found() const {
        const Token& t = peek();
        switch (t.kind) {
        case Token::Newline:
        case Token::End: return QStringLiteral(" at the end of the line");
        case Token::Colon: return QStringLiteral(" before ':'");
        case Token::String: return QStringLiteral(" before a string");
        case Token::Number: return QStringLiteral(" before a number");
        default: return QStringLiteral(" before '%1'").arg(t.text);
        }
    }
    void endOfStatement() {
        if (!atEndOfStatement())
            throw syntaxError(peek().line, QStringLiteral("expected the end of the statement%1").arg(found()));
    }
    void skipSeparators() {
        while (peek().kind == Token::Colon || peek().kind == Token::Newline)
            next();
    }
    std::pair<QString, QString> identifier(const char* what) {
        // Returns copies of the name as written, for messages and texts, and of its key, which
        // gives the name its number.
        if (peek().kind != Token::Ident || reserved().contains(peek().key))
            throw syntaxError(peek().line, QStringLiteral("expected %1%2").arg(QLatin1String(what), found()));
        const Token& t = next();
        return {t.text, t.key};
    }
    /// The type of "As <type>" when one follows, else Variant.
    VarType asType() {
        // Without As nothing is consumed. The word New is tested before the type name is read, so
        // that it gets its own message instead of "unknown type".
        if (!isWord("as"))
            return VarType::Variant;
        next();
        if (isWord("new"))
            throw syntaxError(peek().line, QStringLiteral("'As New' is not supported; use Set x = CreateObject"));
        const int line = peek().line;
        const auto [name, key] = identifier("a type name");
        VarType t;
        // A point after the name would make it a type of some library, which is refused even when
        // the first part is a known type.
        if (isSym(".") || !Value::typeNamed(key, t))
            throw syntaxError(line, QStringLiteral("unknown type '%1' (the types are Boolean, Integer, Long, Single, "
                                                   "Double, String, Object and Variant)")
                                        .arg(name));
        return t;
    }
    bool atProcedure() const {
        // k skips a leading Private or Public, so the same words before a variable name are left
        // to statement.
        int k = 0;
        if (isWord("private") || isWord("public"))
            k = 1;
        return isWord("sub", k) || isWord("function", k);
    }
    bool atTerminator() const {
        if (peek().kind != Token::Ident)
            return false;
        const QString& k = peek().key;
        // End closes a block only when followed by one of these words; End alone is a statement
        // that stops the program.
        if (k == QLatin1String("end"))
            return isWord("if", 1) || isWord("sub", 1) || isWord("function", 1) || isWord("select", 1);
        return k == QLatin1String("else") || k == QLatin1String("elseif") || k == QLatin1String("next")
            || k == QLatin1String("loop") || k == QLatin1String("wend") || k == QLatin1String("case");
    }
    /// The names declared as Sub or Function anywhere (a call of a built-in's name passes
    /// plain values only when no procedure of that name exists).
    void findProcedureNames() {
        // The bound leaves room for m_t[i + 1], the candidate for the procedure's name.
        for (size_t i = 0; i + 1 < m_t.size(); ++i) {
            const Token& t = m_t[i];
            if (t.kind != Token::Ident || (t.key != QLatin1String("sub") && t.key != QLatin1String("function")))
                continue;
            size_t k = i;
            if (k > 0 && m_t[k - 1].kind == Token::Ident
                && (m_t[k - 1].key == QLatin1String("private") || m_t[k - 1].key == QLatin1String("public")))
                --k;
            // The word must begin a statement, apart from Private or Public before it. This keeps
            // out End Sub and Exit Function, after which the next word is no procedure name.
            const bool atStart = k == 0 || m_t[k - 1].kind == Token::Newline || m_t[k - 1].kind == Token::Colon;
            if (atStart && m_t[i + 1].kind == Token::Ident)
                m_procedureNames.insert(m_t[i + 1].key);
        }
    }

    // ---- the program being built ----
    Unit& unit() { return m_prog->units[size_t(m_unit)]; }
    // Unit 0 is the main part, which has no local names: its variables are global and its local
    // slots hold temps only.
    bool inProcedure() const { return m_unit != 0; }
    // Counts the unit's own code even while m_out points to a buffer. Jump targets taken from here
    // are therefore right only when m_out is the unit's code.
    int here() const { return int(m_prog->units[size_t(m_unit)].code.size()); }
    // Returns the instruction's position in the current output, for a later patch. c is cut to 16
    // bits, so callers have to keep larger values out of it.
    int gen(OpCode op, int a = 0, int b = 0, int c = 0, int d = 0) {
        m_out->push_back(Instr{op, quint16(c), a, b, d});
        return int(m_out->size()) - 1;
    }
    // The patches index the unit's code, not m_out. Code collected in a buffer must therefore hold
    // no jump that is still to be patched.
    void patchA(int at, int target) { unit().code[size_t(at)].a = target; }
    void patchB(int at, int target) { unit().code[size_t(at)].b = target; }
    void patchAll(const std::vector<int>& at, int target) {
        for (int i : at)
            patchA(i, target);
    }
    /// The number of text in list (added when new).
    static int intern(std::vector<QString>& list, QHash<QString, int>& ids, const QString& text) {
        // Shared by keys and texts: the same text gives the same number each time, and numbers are
        // positions in list.
        const auto it = ids.constFind(text);
        if (it != ids.cend())
            return *it;
        const int id = int(list.size());
        list.push_back(text);
        ids.insert(text, id);
        return id;
    }
    int nameId(const QString& key) { return intern(m_prog->keys, m_prog->nameIds, key); }
    int textId(const QString& text) { return intern(m_prog->texts, m_prog->textIds, text); }
    int constant(const Value& v) {
        // Constants are not compared with earlier ones; each literal gets an entry of its own.
        m_prog->constants.push_back(v);
        return int(m_prog->constants.size()) - 1;
    }
    int localSlot(int name) {
        // Any mention of a name in a procedure gives it a slot, even when it turns out to be a
        // global variable or a procedure.
        const auto it = m_localOf.constFind(name);
        if (it != m_localOf.cend())
            return *it;
        const int slot = m_nextLocal++;
        m_localOf.insert(name, slot);
        return slot;
    }
    int allocTemp(int n) {
        // The n slots lie next to each other. Temps are not given back at the end of their
        // construct, so nested loops cannot share one.
        const int first = m_nextLocal;
        m_nextLocal += n;
        return first;
    }
    Scope& scope() { return inProcedure() ? m_proc : m_main; }
    const Scope& scope() const { return inProcedure() ? m_proc : m_main; }
    /// Notes a Dim, Static or Const of name (written text) at line; a second one in the
    /// same scope is an error.
    void declare(int name, const QString& text, int line) {
        // Parameters and a function's result are in the same set, so a Dim of one of them in the
        // procedure's body is refused as well.
        if (scope().declared.contains(name))
            throw redefined(text, line);
        scope().declared.insert(name);
    }
    static ScriptError redefined(const QString& text, int line) {
        return ScriptError(Err::IllegalAssign, QStringLiteral("Name redefined: '%1'").arg(text), line);
    }
    /// A statement stores to the variable name (written text): not to a constant of the scope.
    void noteStore(int name, const QString& text, int line) {
        // Only the scope being compiled is asked. The name is also remembered as assigned, so that
        // a Const of it further down can be refused.
        if (scope().constants.contains(name))
            throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a constant").arg(text), line);
        scope().assigned.insert(name);
    }
    /// The code that make() generates, run where the scope begins, as a statement of line.
    template <class Make> void declaration(int line, Make make) {
        // make has to generate its code through gen, which writes to the buffer meanwhile.
        // finishUnit later copies that code behind the unit's statements, and the line gives it a
        // statement span of its own.
        Scope::Declaration d{line, {}};
        std::vector<Instr>* saved = m_out;
        m_out = &d.code;
        make();
        m_out = saved;
        scope().declarations.push_back(std::move(d));
    }
    /// The constant of the scope (or of the main part, unless the procedure declares the name) named name.
    const Value* constantNamed(int name) const {
        // The scopes are filled as the text is compiled, so a constant can be used only below its
        // declaration. A name that the procedure declares itself hides the constant of the main
        // part.
        auto it = scope().constants.constFind(name);
        if (it != scope().constants.cend())
            return &*it;
        if (inProcedure() && !m_proc.declared.contains(name)) {
            it = m_main.constants.constFind(name);
            if (it != m_main.constants.cend())
                return &*it;
        }
        return nullptr;
    }
    /// v converted to t, an error of the conversion reported at line.
    static Value converted(const Value& v, VarType t, int line) {
        // The conversion does not know where the value stands in the script, so the line is put in
        // here before the error goes on.
        try {
            return v.convertedTo(t);
        } catch (ScriptError& e) {
            e.line = line;
            throw;
        }
    }
    /// The value of the expression that follows, made of literals, constants and operators
    /// (the value of a Const, a fixed array's bound); what is the expression's use.
    Value constantExpression(int line, const QString& what) {
        // The expression is compiled into a buffer that does not become part of the program and is
        // run at once on a small stack. For 1 + 2 * 3 the buffer holds Const 1, Const 2, Const 3,
        // Mul, Add, and the result is 7.
        std::vector<Instr> code;
        std::vector<Instr>* saved = m_out;
        m_out = &code;
        expression();
        m_out = saved;
        const auto notConstant = [&] {
            return syntaxError(line, QStringLiteral("a constant expression is needed for %1: literals, constants "
                                                    "and operators")
                                         .arg(what));
        };
        std::vector<Value> stack;
        try {
            for (const Instr& in : code) {
                switch (in.op) {
                case OpCode::Const: stack.push_back(m_prog->constants[size_t(in.a)]); break;
                // A name compiles to a load; it is accepted when it is a known constant, whose
                // value takes its place.
                case OpCode::LoadLocal:
                case OpCode::LoadGlobal: {
                    const Value* c = constantNamed(in.b);
                    if (!c)
                        throw notConstant();
                    stack.push_back(*c);
                    break;
                }
                case OpCode::Not:
                case OpCode::Neg: stack.back() = applyOperator(in.op, stack.back()); break;
                case OpCode::Add: case OpCode::Sub: case OpCode::Mul: case OpCode::Div: case OpCode::IntDiv:
                case OpCode::Mod: case OpCode::Pow: case OpCode::Concat: case OpCode::Eq: case OpCode::Ne:
                case OpCode::Lt: case OpCode::Gt: case OpCode::Le: case OpCode::Ge: case OpCode::Is:
                case OpCode::And: case OpCode::Or: case OpCode::Xor: {
                    // The right operand is on top because the left one was generated first.
                    const Value b = std::move(stack.back());
                    stack.pop_back();
                    stack.back() = applyOperator(in.op, stack.back(), b);
                    break;
                }
                // Calls, members and indexing end up here, so a built-in function cannot be part
                // of a constant expression.
                default: throw notConstant();
                }
            }
        } catch (ScriptError& e) {
            // Errors of the operators, such as a division by zero, carry no line of their own; a
            // line that is already set is kept.
            if (e.line <= 0)
                e.line = line;
            throw;
        }
        if (stack.size() != 1)
            throw notConstant();
        return stack.back();
    }
    /// A name's operation: the local form in a procedure, the global one in the main part.
    int emitName(OpCode local, OpCode global, int name, int text, int c = 0) {
        // In a procedure the instruction carries both numbers, the local slot in a and the name in
        // b, so that the name can still be looked up globally at run time.
        if (inProcedure())
            return gen(local, localSlot(name), name, c, text);
        return gen(global, 0, name, c, text);
    }
    void emitLoad(int name, int text) { emitName(OpCode::LoadLocal, OpCode::LoadGlobal, name, text); }
    void emitStore(int name, int text) { emitName(OpCode::StoreLocal, OpCode::StoreGlobal, name, text); }
    void finishUnit() {
        Unit& u = unit();
        // the declarations, made before the first statement runs
        if (!scope().declarations.empty()) {
            // Without declarations entry keeps its 0. With them a call starts here, behind the
            // unit's Return, makes the variables and jumps back to the first instruction.
            u.entry = here();
            for (const Scope::Declaration& d : scope().declarations) {
                const int start = here();
                m_out->insert(m_out->end(), d.code.begin(), d.code.end());
                // The span lets an error raised in a declaration be reported at the line of its
                // Dim, Static or Const.
                u.statements.push_back({start, here(), d.line});
            }
            gen(OpCode::Jump, 0);
        }
        u.localCount = m_nextLocal;
        // the deepest the operand stack gets: every statement starts with it empty
        int depth = 0, deepest = 0;
        // One straight walk is enough because jumps between statements are taken with an empty
        // stack: the code behind a Jump, Return or End starts again from depth 0.
        for (const Instr& in : u.code) {
            depth += stackEffect(in);
            deepest = std::max(deepest, depth);
            if (in.op == OpCode::Stmt || in.op == OpCode::ForNext || in.op == OpCode::Jump || in.op == OpCode::Return
                || in.op == OpCode::End)
                depth = 0;
        }
        // Needs to be at least the true depth, so every instruction that pushes must be counted
        // right in stackEffect.
        u.maxStack = deepest + 1;
    }
    // The change of the stack's height by one instruction. For f(a, b) the two arguments add 2 and
    // the call with argc 2 gives 1 - 2 = -1, which leaves the result alone on the stack.
    static int stackEffect(const Instr& in) {
        // These two read c as a call does. For other instructions the same bits mean something
        // else, and their cases do not use them.
        const int argc = in.c & kArgMask;
        const int result = (in.c & kStatement) ? 0 : 1;
        switch (in.op) {
        case OpCode::Const:
        case OpCode::LoadLocal:
        case OpCode::LoadGlobal:
        case OpCode::LoadTemp:
        case OpCode::ArgLocal:
        case OpCode::ArgGlobal:
        case OpCode::ForEachNext: return 1;
        case OpCode::Pop:
        case OpCode::JumpIfFalse:
        case OpCode::JumpIfTrue:
        case OpCode::StoreLocal:
        case OpCode::StoreGlobal:
        case OpCode::StoreTemp:
        case OpCode::ConstLocal:
        case OpCode::ConstGlobal:
        case OpCode::ForCheck:
        case OpCode::ForEachPrep:
        case OpCode::AppendLocal:
        case OpCode::AppendGlobal: return -1;
        case OpCode::DimLocal:
        case OpCode::DimGlobal:
        case OpCode::StaticLocal:
        case OpCode::ReDimLocal:
        // Each dimension has a lower and an upper bound on the stack.
        case OpCode::ReDimGlobal: return -2 * (in.c & kDimMask);
        case OpCode::CallLocal:
        case OpCode::CallGlobal: return result - argc;
        case OpCode::CallMember:
        case OpCode::CallValue: return result - argc - 1;
        case OpCode::StoreIndexLocal:
        // The value and the indices are popped; the array is found by its name and is not on the
        // stack.
        case OpCode::StoreIndexGlobal: return -1 - int(in.c);
        case OpCode::SetMember: return -2;
        case OpCode::SetMemberIndexed:
        case OpCode::SetValueIndexed: return -2 - int(in.c);
        case OpCode::Add: case OpCode::Sub: case OpCode::Mul: case OpCode::Div: case OpCode::IntDiv:
        case OpCode::Mod: case OpCode::Pow: case OpCode::Concat: case OpCode::Eq: case OpCode::Ne:
        case OpCode::Lt: case OpCode::Gt: case OpCode::Le: case OpCode::Ge: case OpCode::Is:
        case OpCode::And: case OpCode::Or: case OpCode::Xor: return -1;
        case OpCode::Print: return -int(in.c);
        case OpCode::ForPrep: return -2;
        // Covers the jumps and the instructions that replace the top value by another, such as
        // Not, Neg, GetMember and ForIncr.
        default: return 0;
        }
    }

    // ---- statements ----
    int beginStatement(int line) {
        std::vector<StatementSpan>& spans = unit().statements;
        // The end is not known yet; endStatement fills it in. A block's statement stays open over
        // everything inside it, so its span encloses the inner ones and the innermost can be found
        // by its later start.
        spans.push_back({here(), -1, line});
        gen(OpCode::Stmt, int(spans.size()) - 1);
        return int(spans.size()) - 1;
    }
    /// The statement ends here; the block around it decides what may follow.
    void endStatement(int span) {
        // Must run after all code of the statement is generated. Which token may follow depends on
        // the block now on top, so a block has to be popped before its own statement is ended.
        unit().statements[size_t(span)].end = here();
        const Block& b = m_blocks.back();
        if (b.kind == Block::InlineThen) {
            // In the Then part of a one-line If, Else may follow a statement directly, without a
            // colon.
            if (!(atEndOfStatement() || isWord("else")))
                throw syntaxError(peek().line, QStringLiteral("expected the end of the statement%1").arg(found()));
        } else if (b.kind == Block::InlineElse) {
            if (!atEndOfStatement())
                throw syntaxError(peek().line, QStringLiteral("expected the end of the statement%1").arg(found()));
        } else {
            endOfStatement();
        }
    }
    void pushBlock(Block b) {
        // The bottom entry, the main part, is not counted as a level, which is why the test is for
        // greater and not for equal. The block of a procedure does count.
        if (int(m_blocks.size()) > Compiler::kBlockDepth)
            throw syntaxError(peek().line, QStringLiteral("blocks nested too deeply (more than %1 levels)").arg(Compiler::kBlockDepth));
        m_blocks.push_back(std::move(b));
    }
    /// Closes the innermost block (a statement of its parent).
    void closeBlock() {
        // The span is copied before the pop destroys the block.
        const int span = m_blocks.back().span;
        m_blocks.pop_back();
        endStatement(span);
    }

    // Handles one statement or Else of a one-line If and returns to run, so an If within an If on
    // the same line does not recurse. Colons separate statements that belong to the same branch:
    // in "If a Then x: y" both depend on a.
    void inlineStep() {
        Block& b = m_blocks.back();
        while (peek().kind == Token::Colon)
            next();
        // The newline is not consumed. It ends the inner If, then the If around it on the same
        // line, and finally satisfies endStatement of the outer block.
        if (peek().kind == Token::Newline || peek().kind == Token::End) {
            // Without an Else the false branch lands here, behind the Then part.
            if (b.falseJump >= 0)
                patchA(b.falseJump, here());
            patchAll(b.endJumps, here());
            closeBlock();
            return;
        }
        if (b.kind == Block::InlineThen && isWord("else")) {
            next();
            // The Then part has to jump over the Else part, so this Jump comes before the false
            // branch is given its target.
            b.endJumps.push_back(gen(OpCode::Jump));
            patchA(b.falseJump, here());
            b.falseJump = -1;
            b.kind = Block::InlineElse;
            return;
        }
        // A loop or Select needs closing words on later lines, while this block ends with the
        // line.
        if (isWord("for") || isWord("do") || isWord("while") || isWord("select"))
            throw syntaxError(peek().line, QStringLiteral("a block statement cannot follow Then on the same line"));
        statement();
    }

    // Called at a closing word, at the end of the text, and at anything but a Case at the start of
    // a Select. It either continues the innermost block with its next branch, closes it, or raises
    // the error that names the word it needs.
    void terminator() {
        Block& b = m_blocks.back();
        switch (b.kind) {
        case Block::Main:
            throw syntaxError(peek().line, QStringLiteral("'%1' without its opening statement").arg(peek().text));
        case Block::Proc: {
            const bool fn = unit().isFunction;
            if (!(isWord("end") && isWord(fn ? "function" : "sub", 1)))
                throw syntaxError(peek().line, QStringLiteral("expected 'End %1'%2")
                                                   .arg(fn ? QStringLiteral("Function") : QStringLiteral("Sub"), found()));
            next();
            next();
            endOfStatement();
            // Not closeBlock: a procedure is not a statement of the main part and has no span.
            endProcedure();
            return;
        }
        case Block::If:
            // After Else neither branch word is accepted again; it falls through to endWith, which
            // asks for End If.
            if (isWord("elseif") && !b.sawElse) {
                next();
                // The finished branch leaves the construct first; then the previous test's false
                // jump lands on the new condition. In the other order a false test would land on
                // the jump out and skip the ElseIf.
                b.endJumps.push_back(gen(OpCode::Jump));
                patchA(b.falseJump, here());
                expression();
                expectWord("then");
                endOfStatement();
                b.falseJump = gen(OpCode::JumpIfFalse);
                return;
            }
            if (isWord("else") && !b.sawElse) {
                next();
                b.sawElse = true;
                b.endJumps.push_back(gen(OpCode::Jump));
                patchA(b.falseJump, here());
                b.falseJump = -1;
                return;
            }
            endWith(b, "if", "End If");
            closeBlock();
            return;
        case Block::Select:
            if (isWord("case")) {
                next();
                caseClause(b);
                return;
            }
            endWith(b, "select", "End Select");
            // Generated after endWith has aimed the open jumps here, so the branches that run to
            // the end of the Select all clear the tested value.
            gen(OpCode::ClearTemp, b.temp);
            closeBlock();
            return;
        case Block::For:
        case Block::ForEach: {
            if (!isWord("next"))
                throw syntaxError(peek().line, QStringLiteral("expected 'Next'%1").arg(found()));
            next();
            // The name after Next may be left out; when it is there, it has to be that of the
            // innermost loop.
            if (peek().kind == Token::Ident && !reserved().contains(peek().key)) {
                if (peek().key != b.varKey)
                    throw syntaxError(peek().line, QStringLiteral("'Next %1' does not close the loop over '%2'")
                                                       .arg(peek().text, b.varKey));
                next();
            }
            // ForNext carries the temp in the 16 bits of c. For a larger slot number, and for For
            // Each, a plain Stmt counts the round instead and the general code below does the
            // step.
            if (b.kind == Block::For && b.temp <= 0xffff) {
                // Jumps back to the instruction behind ForCheck, since it has done the test
                // itself. The instructions generated next must stay exactly Load, ForIncr, Store
                // and Jump: ForNext skips these four when the loop is over.
                gen(OpCode::ForNext, inProcedure() ? localSlot(b.varName) : -1, b.varName, b.temp, b.exitCheck + 1);
            } else {
                gen(OpCode::Stmt, -1);
            }
            if (b.kind == Block::For) {
                emitLoad(b.varName, b.varText);
                gen(OpCode::ForIncr, b.temp);
                emitStore(b.varName, b.varText);
            }
            gen(OpCode::Jump, b.top);
            // ForCheck and ForEachNext keep their target in b because a holds the temp.
            patchB(b.exitCheck, here());
            patchAll(b.exitJumps, here());
            if (b.kind == Block::ForEach)
                gen(OpCode::ClearTemp, b.temp);
            --m_forDepth;
            closeBlock();
            return;
        }
        case Block::Do: {
            if (!isWord("loop"))
                throw syntaxError(peek().line, QStringLiteral("expected 'loop'%1").arg(found()));
            next();
            --m_doDepth;
            // The loop's own Stmt runs once, before top. This one runs each round, so even a loop
            // with an empty body is counted and can be stopped.
            gen(OpCode::Stmt, -1);
            if (isWord("while") || isWord("until")) {
                if (b.testAtTop)
                    throw syntaxError(peek().line, QStringLiteral("a Do loop has a condition at the top and at the bottom"));
                const bool until = next().key == QLatin1String("until");
                expression();
                // Loop Until goes back while the condition is false, Loop While as long as it is
                // true.
                gen(until ? OpCode::JumpIfFalse : OpCode::JumpIfTrue, b.top);
            } else {
                gen(OpCode::Jump, b.top);
            }
            // Here the target is in a, as the test at the top is a plain conditional jump.
            if (b.exitCheck >= 0)
                patchA(b.exitCheck, here());
            patchAll(b.exitJumps, here());
            closeBlock();
            return;
        }
        case Block::While:
            if (!isWord("wend"))
                throw syntaxError(peek().line, QStringLiteral("expected 'wend'%1").arg(found()));
            next();
            // Counted each round for the same reason as at the end of a Do loop.
            gen(OpCode::Stmt, -1);
            gen(OpCode::Jump, b.top);
            patchA(b.exitCheck, here());
            closeBlock();
            return;
        case Block::InlineThen:
        case Block::InlineElse: break;
        }
    }

    /// "End <word>" ends block b: its open jumps land after it.
    void endWith(Block& b, const char* word, const char* expected) {
        // The jumps are aimed at the next instruction, so what the caller generates afterwards
        // runs for every branch. falseJump is still open when there was no Else.
        if (!(isWord("end") && isWord(word, 1)))
            throw syntaxError(peek().line, QStringLiteral("expected '%1'%2").arg(QLatin1String(expected), found()));
        next();
        next();
        if (b.falseJump >= 0)
            patchA(b.falseJump, here());
        patchAll(b.endJumps, here());
    }

    // For "Case 1 To 5, 9" the code tests value >= 1, then value <= 5, then value = 9, jumps to
    // the body at the first success, and ends in a Jump to the next Case.
    void caseClause(Block& b) {
        // Ends the body of the previous Case, so that it does not run on into the tests of this
        // one.
        if (b.inClause)
            b.endJumps.push_back(gen(OpCode::Jump));
        if (b.falseJump >= 0)
            patchA(b.falseJump, here());
        b.falseJump = -1;
        b.inClause = true;
        if (isWord("else")) {
            next();
            b.sawElse = true;
            return;
        }
        if (b.sawElse)
            throw syntaxError(peek().line, QStringLiteral("'Case' after 'Case Else'"));
        std::vector<int> toBody;
        for (;;) {
            if (isWord("is")) {
                next();
                static const QHash<QString, OpCode> ops = {
                    {QStringLiteral("="), OpCode::Eq}, {QStringLiteral("<>"), OpCode::Ne}, {QStringLiteral("<"), OpCode::Lt},
                    {QStringLiteral(">"), OpCode::Gt}, {QStringLiteral("<="), OpCode::Le}, {QStringLiteral(">="), OpCode::Ge}};
                if (peek().kind != Token::Symbol || !ops.contains(peek().text))
                    throw syntaxError(peek().line, QStringLiteral("expected a comparison after 'Case Is'"));
                const OpCode op = ops.value(next().text);
                // The tested value is loaded from its temp for each comparison; the Select
                // expression itself ran once.
                gen(OpCode::LoadTemp, b.temp);
                expression();
                gen(op);
                toBody.push_back(gen(OpCode::JumpIfTrue));
            } else {
                gen(OpCode::LoadTemp, b.temp);
                expression();
                if (isWord("to")) {
                    next();
                    gen(OpCode::Ge);
                    // Below the range the upper bound is not evaluated; the jump lands on the next
                    // item of the list.
                    const int below = gen(OpCode::JumpIfFalse);
                    gen(OpCode::LoadTemp, b.temp);
                    expression();
                    gen(OpCode::Le);
                    toBody.push_back(gen(OpCode::JumpIfTrue));
                    patchA(below, here());
                } else {
                    gen(OpCode::Eq);
                    toBody.push_back(gen(OpCode::JumpIfTrue));
                }
            }
            if (!isSym(","))
                break;
            next();
        }
        // Reached when no item matched. It is generated before the body's position is taken, so
        // the successful tests land just behind it.
        b.falseJump = gen(OpCode::Jump);
        patchAll(toBody, here());
    }

    void beginProcedure() {
        if (isWord("private") || isWord("public"))
            next();
        const int line = peek().line;
        const bool isFunction = next().key == QLatin1String("function");
        const auto [name, key] = identifier("a procedure name");
        const int id = nameId(key);
        // nameId may have added the name just now, so the list has to grow before it is indexed.
        m_prog->procedureOf.resize(m_prog->keys.size(), -1);
        if (m_prog->procedureOf[size_t(id)] >= 0)
            throw syntaxError(line, QStringLiteral("'%1' is declared twice").arg(name));
        // The main part's temps go on from this count after the procedure. Its names need no
        // saving, because the main part has no local names.
        m_mainNextLocal = m_nextLocal;
        m_prog->units.emplace_back();
        m_unit = int(m_prog->units.size()) - 1;
        // Taken again because adding a unit may have moved the units, and with them the code that
        // m_out pointed to.
        m_out = &unit().code;
        m_localOf.clear();
        m_nextLocal = 0;
        m_proc = Scope();
        Unit& u = unit();
        u.name = name;
        u.nameId = id;
        u.line = line;
        u.isFunction = isFunction;
        std::vector<std::vector<Instr>> defaults;
        if (isSym("(")) {
            next();
            while (!isSym(")")) {
                ParamInfo p;
                if (isWord("optional")) {
                    next();
                    p.optional = true;
                }
                if (isWord("byval")) {
                    next();
                    p.byRef = false;
                } else if (isWord("byref")) {
                    next();
                }
                const auto [pname, pkey] = identifier("a parameter name");
                p.name = nameId(pkey);
                // Empty parentheses after a parameter's name are accepted and leave no mark in
                // ParamInfo.
                if (isSym("(")) {
                    next();
                    expectSym(")");
                }
                p.type = asType();
                std::vector<Instr> code;
                if (isSym("=")) {
                    if (!p.optional)
                        throw syntaxError(peek().line, QStringLiteral("a default value needs Optional"));
                    next();
                    std::vector<Instr>* saved = m_out;
                    // The default's code is held back until all parameters have their slots, and
                    // is then placed at the start of the body.
                    m_out = &code;
                    if (p.type == VarType::Variant) {
                        expression();
                    } else { // a typed parameter's default is a constant of its type
                        const Value v = constantExpression(line, QStringLiteral("the default of '%1'").arg(pname));
                        gen(OpCode::Const, constant(converted(v, p.type, line)));
                    }
                    m_out = saved;
                    p.hasDefault = true;
                }
                for (const ParamInfo& q : unit().params)
                    if (q.name == p.name)
                        throw syntaxError(peek().line, QStringLiteral("parameter '%1' given twice").arg(pname));
                // Slots need not follow the order of the parameters. In Sub S(Optional a = b) the
                // default names b first, so b gets slot 0 and a slot 1; a call has to use the slot
                // stored here.
                p.slot = localSlot(p.name);
                m_proc.declared.insert(p.name);
                unit().params.push_back(p);
                defaults.push_back(std::move(code));
                if (!isSym(","))
                    break;
                next();
            }
            expectSym(")");
        }
        if (isFunction) {
            unit().resultType = asType();
            // The function's own name is a local variable of it, and assigning to that name sets
            // the result.
            unit().resultSlot = localSlot(id);
            m_proc.declared.insert(id);
        }
        endOfStatement();
        // the defaults of the optional parameters a call leaves out
        for (size_t i = 0; i < unit().params.size(); ++i) {
            if (!unit().params[i].hasDefault)
                continue;
            // This code starts at position 0, so it runs after the declarations that entry makes.
            // For an argument that was given, DefaultArg jumps over the default and its store. No
            // statement span covers it, so an error here is reported at the line of the procedure.
            const int skip = gen(OpCode::DefaultArg, unit().params[i].slot);
            m_out->insert(m_out->end(), defaults[i].begin(), defaults[i].end());
            gen(OpCode::StoreTemp, unit().params[i].slot);
            patchB(skip, here());
        }
        Block b;
        b.kind = Block::Proc;
        // Pushed directly, since the block has no span for closeBlock to end.
        m_blocks.push_back(std::move(b));
    }

    void endProcedure() {
        gen(OpCode::Return);
        // Must come before m_unit is set back, because it works on the current unit, scope and
        // slot count.
        finishUnit();
        m_prog->procedureOf.resize(m_prog->keys.size(), -1);
        // Set only when the procedure is complete; the test for a second declaration reads it, and
        // procedures cannot nest.
        m_prog->procedureOf[size_t(unit().nameId)] = m_unit;
        m_blocks.pop_back();
        m_unit = 0;
        m_out = &unit().code;
        m_nextLocal = m_mainNextLocal;
        m_localOf.clear();
    }

    // Walks outwards past blocks of other kinds, so Exit For works from inside an If or a Do loop.
    // The pointer is valid until the next block is pushed.
    Block* innermost(Block::Kind a, Block::Kind b) {
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
            if (it->kind == a || it->kind == b)
                return &*it;
        return nullptr;
    }

    // Compiles one simple statement completely, or the opening line of a block, which then stays
    // on m_blocks. The keywords are tried first; what remains is an assignment or a call. Both
    // begin with a name, and only the token behind the target tells which one it is.
    void statement() {
        const Token& t = peek();
        const int line = t.line;
        if (t.kind != Token::Ident)
            throw syntaxError(line, QStringLiteral("expected a statement%1").arg(found()));
        const QString k = t.key;
        // The span is opened before anything is parsed, so the Stmt instruction comes ahead of all
        // code of the statement.
        const int span = beginStatement(line);
        if (k == QLatin1String("dim") || k == QLatin1String("static")
            || ((k == QLatin1String("private") || k == QLatin1String("public")) && !inProcedure())) {
            next();
            // The main part runs once, so Static there declares an ordinary variable.
            declareVariables(line, k == QLatin1String("static") && inProcedure());
            endStatement(span);
            return;
        }
        if (k == QLatin1String("redim")) {
            next();
            reDim(line);
            endStatement(span);
            return;
        }
        if (k == QLatin1String("const")) {
            next();
            for (;;) {
                const auto [name, key] = identifier("a constant name");
                const VarType type = asType();
                expectSym("=");
                // The value is computed now, so a later array bound can use it: after Const N = 3,
                // Dim a(N) gets the upper bound 3.
                const Value v = converted(constantExpression(line, QStringLiteral("'%1'").arg(name)), type, line);
                const int id = nameId(key);
                // Constants are made before the first statement runs, so an assignment further up
                // would already have met the constant.
                if (scope().assigned.contains(id)) // a variable of the scope already
                    throw redefined(name, line);
                declare(id, name, line);
                scope().constants.insert(id, v);
                const int text = textId(name);
                declaration(line, [&] {
                    gen(OpCode::Const, constant(v));
                    emitName(OpCode::ConstLocal, OpCode::ConstGlobal, id, text);
                });
                if (!isSym(","))
                    break;
                next();
            }
            endStatement(span);
            return;
        }
        if (k == QLatin1String("set") || k == QLatin1String("let")) {
            next();
            const bool isSet = k == QLatin1String("set");
            std::vector<Instr> targetCode;
            // The target is parsed first, as it stands in the text, but its code waits in a
            // buffer: the store instructions expect the value below the target's parts.
            const Operand target = postfixInto(targetCode);
            expectSym("=");
            if (target.kind == Operand::Name)
                noteStore(target.name, m_prog->texts[size_t(target.text)], line);
            expression();
            checkTarget(target);
            // Checked while the value is still on top, before the target's parts cover it.
            if (isSet)
                gen(OpCode::NeedObject);
            m_out->insert(m_out->end(), targetCode.begin(), targetCode.end());
            emitTarget(target);
            endStatement(span);
            return;
        }
        if (k == QLatin1String("if")) {
            next();
            expression();
            expectWord("then");
            Block b;
            b.span = span;
            b.falseJump = gen(OpCode::JumpIfFalse);
            // Anything but a newline after Then makes it a one-line If, which ends with the line
            // and takes no End If.
            b.kind = (peek().kind != Token::Newline && peek().kind != Token::End) ? Block::InlineThen : Block::If;
            pushBlock(std::move(b));
            return;
        }
        if (k == QLatin1String("select")) {
            next();
            expectWord("case");
            expression();
            endOfStatement();
            Block b;
            b.kind = Block::Select;
            b.span = span;
            b.temp = allocTemp(1);
            // The value goes to a temp because several Case tests read it and the operand stack is
            // empty between statements.
            gen(OpCode::StoreTemp, b.temp);
            pushBlock(std::move(b));
            return;
        }
        if (k == QLatin1String("for")) {
            next();
            forStatement(span);
            return;
        }
        if (k == QLatin1String("do")) {
            next();
            Block b;
            b.kind = Block::Do;
            b.span = span;
            // Taken behind the loop's Stmt, so the way back goes to the condition; the Stmt
            // generated at Loop counts the rounds.
            b.top = here();
            if (isWord("while") || isWord("until")) {
                b.testAtTop = true;
                const bool until = next().key == QLatin1String("until");
                expression();
                b.exitCheck = gen(until ? OpCode::JumpIfTrue : OpCode::JumpIfFalse);
            }
            endOfStatement();
            ++m_doDepth;
            pushBlock(std::move(b));
            return;
        }
        if (k == QLatin1String("while")) {
            next();
            Block b;
            b.kind = Block::While;
            b.span = span;
            b.top = here();
            expression();
            b.exitCheck = gen(OpCode::JumpIfFalse);
            endOfStatement();
            pushBlock(std::move(b));
            return;
        }
        if (k == QLatin1String("exit")) {
            next();
            if (!(isWord("for") || isWord("do") || isWord("sub") || isWord("function")))
                throw syntaxError(line, QStringLiteral("expected For, Do, Sub or Function after Exit"));
            const Token& what = next();
            if (what.key == QLatin1String("sub") || what.key == QLatin1String("function")) {
                // The word has to fit the unit: Exit Sub is refused in a Function, and both are
                // refused in the main part.
                if (!inProcedure() || unit().isFunction != (what.key == QLatin1String("function")))
                    throw syntaxError(line, QStringLiteral("'Exit %1' outside a %1").arg(what.text));
                gen(OpCode::Return);
            } else if (what.key == QLatin1String("for")) {
                Block* loop = m_forDepth > 0 ? innermost(Block::For, Block::ForEach) : nullptr;
                if (!loop)
                    throw syntaxError(line, QStringLiteral("'Exit For' outside a For loop"));
                loop->exitJumps.push_back(gen(OpCode::Jump));
            } else {
                // While loops are not searched, so Exit Do inside a While leaves the Do loop
                // around it.
                Block* loop = m_doDepth > 0 ? innermost(Block::Do, Block::Do) : nullptr;
                if (!loop)
                    throw syntaxError(line, QStringLiteral("'Exit Do' outside a Do loop"));
                loop->exitJumps.push_back(gen(OpCode::Jump));
            }
            endStatement(span);
            return;
        }
        if (k == QLatin1String("resume") && !m_procedureNames.contains(k))
            throw syntaxError(line, QStringLiteral("'Resume' ends an error handler of On Error GoTo <label>, which scripts "
                                                   "do not have: use On Error Resume Next and Err"));
        if (k == QLatin1String("on")) {
            next();
            expectWord("error");
            if (isWord("resume")) {
                next();
                expectWord("next");
                gen(OpCode::ResumeNext);
            } else {
                expectWord("goto");
                if (!(peek().kind == Token::Number && peek().number.toDouble() == 0))
                    throw syntaxError(line, QStringLiteral("only 'On Error GoTo 0' is supported"));
                next();
                gen(OpCode::ResumeOff);
            }
            endStatement(span);
            return;
        }
        if (k == QLatin1String("print")) {
            next();
            QString separators;
            while (!atEndOfStatement()) {
                expression();
                if (isSym(";") || isSym(",")) {
                    // One character is stored for each item, so the length of the text is also the
                    // item count. After "Print a;" the last character is the semicolon, which
                    // tells it from "Print a".
                    separators += next().text[0];
                } else {
                    separators += QChar();
                    break;
                }
            }
            m_prog->prints.push_back(separators);
            gen(OpCode::Print, int(m_prog->prints.size()) - 1, 0, int(separators.size()));
            endStatement(span);
            return;
        }
        if (k == QLatin1String("call")) {
            next();
            // Nothing has to come before the target's code, so it goes straight to the output.
            const Operand target = postfixInto(*m_out);
            if (target.kind == Operand::Literal || target.kind == Operand::Done)
                throw syntaxError(line, QStringLiteral("expected a procedure after Call"));
            emitStatementCall(target, false);
            endStatement(span);
            return;
        }
        if (k == QLatin1String("end") && atEndOfStatement1()) {
            next();
            gen(OpCode::End);
            endStatement(span);
            return;
        }
        if (k == QLatin1String("randomize")) {
            // "Randomize [seed]": the built-in of that name, called as a statement.
            const int text = textId(next().text);
            int argc = 0;
            // The whole rest is read as one value. Through the general path below, Randomize (a) +
            // 1 would be refused as text after a call.
            if (!atEndOfStatement()) {
                expression();
                argc = 1;
            }
            emitName(OpCode::CallLocal, OpCode::CallGlobal, nameId(k), text, argc | kStatement);
            endStatement(span);
            return;
        }
        if (reserved().contains(k))
            throw syntaxError(line, QStringLiteral("unexpected '%1'").arg(t.text));

        // assignment or procedure call
        std::vector<Instr> targetCode;
        Operand target = postfixInto(targetCode);
        if (isSym("=")) {
            next();
            checkTarget(target);
            if (target.kind == Operand::Name)
                noteStore(target.name, m_prog->texts[size_t(target.text)], line);
            if (!appendStatement(target, targetCode)) {
                expression();
                m_out->insert(m_out->end(), targetCode.begin(), targetCode.end());
                emitTarget(target);
            }
            endStatement(span);
            return;
        }
        // No "=" followed, so this is a call: the object and the arguments read so far go out
        // first, and further arguments follow them.
        m_out->insert(m_out->end(), targetCode.begin(), targetCode.end());
        bool byValue = false;
        if (atEndOfStatement() && target.isCall() && target.argc == 1)
            byValue = true; // "Sub (x)": the parentheses make x an expression
        if (!atEndOfStatement()) {
            // "name arg, arg" without parentheses; "name (a), b" passes (a) as the first argument
            int argc = 0;
            if (target.isCall() && isSym(",") && target.argc == 1) {
                argc = 1;
                // The parenthesised argument is already generated, so the target goes back to its
                // form without a call, and argc starts at 1 for the list that follows.
                target.kind = target.kind == Operand::NameCall   ? Operand::Name
                              : target.kind == Operand::MemberCall ? Operand::Member
                                                                   : Operand::Done;
                next();
            } else if (target.isCall() && !isSym(",")) {
                // "foo (a) + 1": the parenthesised text begins the first argument
                throw syntaxError(line, QStringLiteral("unexpected text after the call%1").arg(found()));
            }
            for (;;) {
                // The arguments of a built-in function are passed as values, those of anything
                // else by reference where they are a lone variable or array element.
                argument(target.kind == Operand::Name && isValueCall(target.name));
                ++argc;
                if (!isSym(","))
                    break;
                next();
            }
            if (target.kind != Operand::Name && target.kind != Operand::Member)
                throw syntaxError(line, QStringLiteral("expected a procedure name"));
            target.kind = target.kind == Operand::Name ? Operand::NameCall : Operand::MemberCall;
            target.argc = argc;
        }
        if (target.kind == Operand::Literal || target.kind == Operand::Done)
            throw syntaxError(line, QStringLiteral("expected a statement"));
        emitStatementCall(target, byValue);
        endStatement(span);
    }

    // Refuses literals and parenthesised expressions; a call is allowed because a(1) = 2 looks the
    // same as one.
    void checkTarget(const Operand& t) const {
        if (t.kind != Operand::Name && t.kind != Operand::Member && !t.isCall())
            throw syntaxError(t.line, QStringLiteral("cannot assign to this expression"));
    }

    /// The store of a value (on the stack, below the target's parts) to target.
    void emitTarget(const Operand& t) {
        // The pending last step of the target becomes a store here. Its earlier parts, such as the
        // object or the indices, must already have been generated behind the value.
        switch (t.kind) {
        case Operand::Name: emitStore(t.name, t.text); return;
        case Operand::NameCall:
            emitName(OpCode::StoreIndexLocal, OpCode::StoreIndexGlobal, t.name, t.text, t.argc);
            return;
        case Operand::Member: gen(OpCode::SetMember, 0, t.text); return;
        case Operand::MemberCall: gen(OpCode::SetMemberIndexed, 0, t.text, t.argc); return;
        case Operand::ValueCall: gen(OpCode::SetValueIndexed, 0, 0, t.argc); return;
        default: throw syntaxError(t.line, QStringLiteral("cannot assign to this expression"));
        }
    }

    void emitStatementCall(const Operand& t, bool byValue) {
        const int flags = kStatement | (byValue ? kByValue : 0);
        switch (t.kind) {
        case Operand::Name:
            // A name alone on a line is read and the value dropped; reading the name of a
            // procedure is what calls it.
            emitLoad(t.name, t.text);
            gen(OpCode::Pop);
            return;
        case Operand::NameCall:
            emitName(OpCode::CallLocal, OpCode::CallGlobal, t.name, t.text, t.argc | flags);
            return;
        case Operand::Member: gen(OpCode::CallMember, 0, t.text, flags); return;
        case Operand::MemberCall: gen(OpCode::CallMember, 0, t.text, t.argc | flags); return;
        case Operand::ValueCall:
            // This form is called without kStatement, so it leaves a result, which has to be
            // popped.
            gen(OpCode::CallValue, 0, 0, t.argc);
            gen(OpCode::Pop);
            return;
        default: throw syntaxError(t.line, QStringLiteral("expected a statement"));
        }
    }

    /// "x = x & a & b": the text is appended to x in place (the same result, without
    /// copying x each time) when nothing on the right can change or read x meanwhile.
    bool appendStatement(const Operand& target, const std::vector<Instr>& targetCode) {
        // Returns false only while nothing has been consumed, so the caller can still parse the
        // right side itself. Once the expression is read the statement is generated here in one of
        // two forms, and the result is true.
        if (target.kind != Operand::Name || !targetCode.empty() || !isSym("&", 1) || peek().kind != Token::Ident
            || m_prog->nameIds.value(peek().key, -1) != target.name)
            return false;
        std::vector<Instr> code;
        std::vector<Instr>* saved = m_out;
        m_out = &code;
        expression();
        m_out = saved;
        std::vector<Instr> out;
        if (!appendForm(target, code, out)) {
            // The right side cannot be appended in place, so its code is used as it is, followed
            // by an ordinary store.
            m_out->insert(m_out->end(), code.begin(), code.end());
            emitTarget(target);
            return true;
        }
        m_out->insert(m_out->end(), out.begin(), out.end());
        return true;
    }
    /// out := code (Load x, then the parts of x & part & part...) with x's Concats as Appends.
    bool appendForm(const Operand& target, const std::vector<Instr>& code, std::vector<Instr>& out) {
        // For x = x & a & b the code is Load x, Load a, Concat, Load b, Concat, and out becomes
        // Load a, Append x, Load b, Append x. The first Load disappears, since x is changed where
        // it is. On false, out may be half filled and must not be used.
        auto isLoad = [](const Instr& in) { return in.op == OpCode::LoadLocal || in.op == OpCode::LoadGlobal; };
        if (code.empty() || !isLoad(code[0]) || code[0].b != target.name)
            return false;
        int depth = 1; // values on the stack, x's chain at the bottom
        for (size_t i = 1; i < code.size(); ++i) {
            const Instr& in = code[i];
            switch (in.op) {
            case OpCode::LoadLocal:
            case OpCode::LoadGlobal:
                // x itself, or a procedure called by its name, would see x half done
                if (in.b == target.name || m_procedureNames.contains(m_prog->keys[size_t(in.b)]))
                    return false;
                break;
            case OpCode::CallLocal:
            case OpCode::CallGlobal:
                // Built-in functions are let through; any other call might run script code that
                // reads or changes x.
                if (!isValueCall(in.b))
                    return false;
                break;
            case OpCode::Const:
            case OpCode::GetMember:
            case OpCode::Add: case OpCode::Sub: case OpCode::Mul: case OpCode::Div: case OpCode::IntDiv:
            case OpCode::Mod: case OpCode::Pow: case OpCode::Concat: case OpCode::Eq: case OpCode::Ne:
            case OpCode::Lt: case OpCode::Gt: case OpCode::Le: case OpCode::Ge: case OpCode::Is:
            case OpCode::And: case OpCode::Or: case OpCode::Xor: case OpCode::Not: case OpCode::Neg: break;
            // Anything not listed, such as a method call or an argument by reference, might reach
            // x, so the ordinary form is used.
            default: return false;
            }
            // At depth 2 the stack holds x's chain and one finished part, so this Concat joins
            // them. In x & (a & b) the inner Concat comes at depth 3 and is kept.
            if (in.op == OpCode::Concat && depth == 2) {
                out.push_back(Instr{inProcedure() ? OpCode::AppendLocal : OpCode::AppendGlobal, 0,
                                    inProcedure() ? localSlot(target.name) : 0, target.name, target.text});
                depth = 1;
                continue;
            }
            const int pops = in.op == OpCode::Const || isLoad(in) ? 0
                             : in.op == OpCode::Not || in.op == OpCode::Neg || in.op == OpCode::GetMember ? 1
                             : in.op == OpCode::CallLocal || in.op == OpCode::CallGlobal ? int(in.c & kArgMask)
                                                                                          : 2;
            // In x = x & a = b the comparison would take the joined text as its left operand:
            // depth 2 less 2 pops leaves 0, so the statement compiles the ordinary way.
            if (depth - pops < 1)
                return false; // the operator takes x's chain: not an append
            depth += stackEffect(in);
            out.push_back(in);
        }
        // The chain alone must be left at the end; an operand that was not joined would be lost.
        return depth == 1 && !out.empty();
    }

    /// Dim or Static: each name is declared for the whole scope, its variable made where
    /// the scope begins; a fixed array's bounds are constants.
    void declareVariables(int line, bool isStatic) {
        for (;;) {
            const auto [name, key] = identifier("a variable name");
            // Dim a(1 To 3, 2) stores 1, 3, 0, 2: a single number is the upper bound, and the
            // lower one is then 0.
            std::vector<Value> bounds; // lower, upper of each dimension
            bool isArray = false;
            if (isSym("(")) {
                next();
                // Set by the parentheses and not by the bounds, so Dim a() is an array with no
                // dimensions yet.
                isArray = true;
                const QString what = QStringLiteral("the bounds of '%1'").arg(name);
                while (!isSym(")")) {
                    const Value first = constantExpression(line, what);
                    if (isWord("to")) {
                        next();
                        bounds.push_back(first);
                        bounds.push_back(constantExpression(line, what));
                    } else {
                        bounds.push_back(Value(qint64(0)));
                        bounds.push_back(first);
                    }
                    if (!isSym(","))
                        break;
                    next();
                }
                expectSym(")");
            }
            const int dims = int(bounds.size() / 2);
            // The count has to fit the low bits of c, which also hold the array flag and the type.
            if (dims > kDimMask)
                throw syntaxError(line, QStringLiteral("too many dimensions for '%1'").arg(name));
            const VarType type = asType();
            const int id = nameId(key);
            declare(id, name, line);
            const int c = dims | (isArray ? kIsArray : 0) | (int(type) << kTypeShift);
            const int text = textId(name);
            declaration(line, [&] {
                for (const Value& b : bounds)
                    gen(OpCode::Const, constant(b));
                if (isStatic)
                    gen(OpCode::StaticLocal, localSlot(id), m_prog->staticCount++, c, text);
                else
                    emitName(OpCode::DimLocal, OpCode::DimGlobal, id, text, c);
            });
            if (!isSym(","))
                break;
            next();
        }
    }

    /// ReDim [Preserve]: new bounds, computed when it runs, for an array variable.
    void reDim(int line) {
        bool preserve = false;
        if (isWord("preserve")) {
            next();
            preserve = true;
        }
        for (;;) {
            const auto [name, key] = identifier("a variable name");
            int dims = 0;
            if (isSym("(")) {
                next();
                while (!isSym(")")) {
                    // The bounds have to be on the stack as lower, then upper. Whether the first
                    // expression is the lower or the upper one is known only when To follows or
                    // not, so its code waits in a buffer; without To a 0 goes in front.
                    std::vector<Instr> first;
                    std::vector<Instr>* saved = m_out;
                    m_out = &first;
                    expression();
                    m_out = saved;
                    if (isWord("to")) {
                        next();
                        m_out->insert(m_out->end(), first.begin(), first.end());
                        expression();
                    } else {
                        gen(OpCode::Const, constant(Value(qint64(0))));
                        m_out->insert(m_out->end(), first.begin(), first.end());
                    }
                    ++dims;
                    if (!isSym(","))
                        break;
                    next();
                }
                expectSym(")");
            }
            if (dims == 0)
                throw syntaxError(line, QStringLiteral("ReDim needs the new bounds of '%1'").arg(name));
            if (dims > kDimMask)
                throw syntaxError(line, QStringLiteral("too many dimensions for '%1'").arg(name));
            const VarType type = asType();
            const int id = nameId(key);
            // Counts as a store, so a constant cannot be redimensioned and a later Const of the
            // name is refused.
            noteStore(id, name, line);
            const int c = dims | kIsArray | (preserve ? kPreserve : 0) | (int(type) << kTypeShift);
            emitName(OpCode::ReDimLocal, OpCode::ReDimGlobal, id, textId(name), c);
            if (!isSym(","))
                break;
            next();
        }
    }

    // For i = 1 To 3 becomes: push 1, 3 and the step 1, ForPrep, store i, then at top load i and
    // ForCheck. ForPrep moves the limit and the step to two temps, so both are evaluated once,
    // before the variable is stored for the first time.
    void forStatement(int span) {
        Block b;
        b.span = span;
        if (isWord("each")) {
            next();
            b.kind = Block::ForEach;
            const auto [name, key] = identifier("a loop variable");
            b.varName = nameId(key);
            noteStore(b.varName, name, unit().statements[size_t(span)].line);
            b.varText = textId(name);
            b.varKey = key;
            expectWord("in");
            expression();
            endOfStatement();
            // The temps are taken after the expressions are parsed; the first one's number goes
            // into the loop's own instructions.
            b.temp = allocTemp(2);
            gen(OpCode::ForEachPrep, b.temp);
            b.top = here();
            // The target for the end of the collection is filled in at Next. The item that it
            // pushes is stored to the loop variable each round.
            b.exitCheck = gen(OpCode::ForEachNext, b.temp);
            emitStore(b.varName, b.varText);
        } else {
            b.kind = Block::For;
            const auto [name, key] = identifier("a loop variable");
            b.varName = nameId(key);
            noteStore(b.varName, name, unit().statements[size_t(span)].line);
            b.varText = textId(name);
            b.varKey = key;
            expectSym("=");
            expression();
            expectWord("to");
            expression();
            if (isWord("step")) {
                next();
                expression();
            } else {
                // Without Step the counter rises by 1.
                gen(OpCode::Const, constant(Value(qint64(1))));
            }
            endOfStatement();
            b.temp = allocTemp(2);
            gen(OpCode::ForPrep, b.temp);
            emitStore(b.varName, b.varText);
            // Behind the first store, so the jump from Next goes to the test and does not start
            // the counter again.
            b.top = here();
            emitLoad(b.varName, b.varText);
            b.exitCheck = gen(OpCode::ForCheck, b.temp);
        }
        ++m_forDepth;
        pushBlock(std::move(b));
    }

    // ---- expressions ----

    /// Whether a call of name passes plain values: a built-in function of that name
    /// exists and no procedure does.
    bool isValueCall(int name) const {
        // A procedure with the name of a built-in takes precedence, wherever in the script it is
        // declared.
        const QString& key = m_prog->keys[size_t(name)];
        return isBuiltin(key) && !m_procedureNames.contains(key);
    }

    void expression() { parse(Mode::Value); }
    /// One argument of a call: a lone variable or array element goes by reference.
    void argument(bool valueOnly) { parse(valueOnly ? Mode::Value : Mode::Arg); }
    /// A name or value with its calls and members, the last step left to the caller.
    Operand postfixInto(std::vector<Instr>& out) {
        // The code of the earlier steps goes to out, and the returned operand describes the step
        // that is still missing. For o.items(2) out receives the load of o and the index, and the
        // operand is a MemberCall with argc 1.
        std::vector<Instr>* saved = m_out;
        m_out = &out;
        const Operand o = parse(Mode::Postfix);
        m_out = saved;
        return o;
    }

    enum class Mode { Value, Arg, Postfix };

    void nest(int line) {
        // Counts open parentheses, calls and prefix operators, the things that can pile up on one
        // another without limit.
        if (++m_nesting > Compiler::kExpressionDepth)
            throw syntaxError(line, QStringLiteral("expression nested too deeply (more than %1 levels)").arg(Compiler::kExpressionDepth));
    }
    void emitOp(const OpEntry& e) { gen(e.op); }
    // Completes an operand as a value to be read. Literal and Done need nothing more, since their
    // value is on the stack.
    void emitValue(const Operand& o) {
        switch (o.kind) {
        case Operand::Name: emitLoad(o.name, o.text); break;
        case Operand::NameCall: emitName(OpCode::CallLocal, OpCode::CallGlobal, o.name, o.text, o.argc); break;
        case Operand::Member: gen(OpCode::GetMember, 0, o.text); break;
        case Operand::MemberCall: gen(OpCode::CallMember, 0, o.text, o.argc); break;
        case Operand::ValueCall: gen(OpCode::CallValue, 0, 0, o.argc); break;
        default: break;
        }
    }
    void emitArgument(const Operand& o, bool byRef) {
        // A lone variable is passed as a reference and an array element with kAsArg, so that the
        // procedure called can change them; other forms go as values.
        if (byRef && o.kind == Operand::Name)
            emitName(OpCode::ArgLocal, OpCode::ArgGlobal, o.name, o.text);
        else if (byRef && o.kind == Operand::NameCall)
            emitName(OpCode::CallLocal, OpCode::CallGlobal, o.name, o.text, o.argc | kAsArg);
        else
            emitValue(o);
    }
    /// Emits the innermost pending operator; a prefix operator closes its level.
    void popOp(Group& g) {
        // The operands are already generated, so emitting the operator now gives postfix order.
        const OpEntry e = g.ops.back();
        g.ops.pop_back();
        emitOp(e);
        if (e.op == OpCode::Not || e.op == OpCode::Neg)
            --m_nesting;
    }
    void flushOps(Group& g) {
        while (!g.ops.empty())
            popOp(g);
    }
    // Not may stand at the start of a group and after And, Or, Xor or another Not. After a tighter
    // operator, as in a = Not b, it is not taken as a prefix, and primary reports it.
    bool notAllowed(const Group& g) const {
        if (g.ops.empty())
            return false;
        const OpEntry& top = g.ops.back();
        return !(top.prec <= PAnd || top.prec == PNot);
    }
    bool afterPower(const Group& g) const {
        return !g.ops.empty() && (g.ops.back().prec == PPow || g.ops.back().prec == PNegTight);
    }
    const BinOp* binaryAt() const {
        for (const BinOp& b : kBinary)
            if (b.word ? isWord(b.text) : isSym(b.text))
                return &b;
        return nullptr;
    }

    // Reads one expression by switching between two states: an operand is expected, or one has
    // just been read. Parentheses and calls push a group instead of recursing. cur holds the last
    // operand with its final step pending, until the next token shows whether it is read, called,
    // indexed, passed on or assigned to.
    Operand parse(Mode mode) {
        const int nestingAtStart = m_nesting;
        std::vector<Group> groups(1);
        Operand cur;
        bool expectOperand = true;
        for (;;) {
            // Fetched again each turn, because pushing a group may move the others. For the same
            // reason g must not be used after a push or a pop.
            Group& g = groups.back();
            if (expectOperand) {
                const Token& t = peek();
                // At the outer level of a target no prefix operator may come first, so a statement
                // cannot begin with a minus sign.
                const bool prefixAllowed = mode != Mode::Postfix || groups.size() > 1;
                if (prefixAllowed && isWord("not") && !notAllowed(g)) {
                    nest(t.line);
                    next();
                    g.ops.push_back({OpCode::Not, PNot});
                    g.plainArg = false;
                    continue;
                }
                if (prefixAllowed && isSym("-")) {
                    nest(t.line);
                    // In 2 ^ -1 ^ 2 the minus is tight and applies to the 1 alone, which gives (2
                    // ^ -1) ^ 2 = 0.25. In -2 ^ 2 the ordinary minus waits for the power, which
                    // gives -4.
                    const bool tight = afterPower(g);
                    next();
                    g.ops.push_back({OpCode::Neg, tight ? PNegTight : PNeg});
                    g.plainArg = false;
                    continue;
                }
                if (prefixAllowed && isSym("+") && !afterPower(g)) {
                    // A leading plus generates no code.
                    next();
                    continue;
                }
                if (isSym("(")) {
                    nest(t.line);
                    next();
                    Group paren;
                    paren.kind = Group::Paren;
                    // Marked on the outer group: an argument in extra parentheses, as in f((x)),
                    // is an expression and is passed as a value.
                    g.plainArg = false;
                    groups.push_back(std::move(paren));
                    continue;
                }
                cur = primary();
                expectOperand = false;
                continue;
            }
            if (isSym("(")) {
                // a call or an index of the operand
                const int line = next().line;
                nest(line);
                Group args;
                args.kind = Group::Args;
                // Only a name or a member can take the arguments as its own call. Anything else is
                // completed first, and its value is then indexed, as with the second pair in
                // a(1)(2).
                if (cur.kind == Operand::Name) {
                    args.callee = cur;
                    args.valueArgs = isValueCall(cur.name);
                } else if (cur.kind == Operand::Member) {
                    args.callee = cur;
                } else {
                    emitValue(cur);
                    args.callee = Operand{Operand::Done};
                    args.valueArgs = true;
                }
                args.callee.line = line;
                groups.push_back(std::move(args));
                // An empty list is closed at once, so argc stays 0 and no operand is asked for.
                if (isSym(")")) {
                    next();
                    cur = closeCall(groups);
                    continue;
                }
                expectOperand = true;
                continue;
            }
            if (isSym(".")) {
                const int line = next().line;
                // Reserved words are not refused here, so a member may have the name of a keyword.
                if (peek().kind != Token::Ident)
                    throw syntaxError(line, QStringLiteral("expected a member name after '.'"));
                // What stands before the point is completed and becomes the object on the stack;
                // the member itself waits as the new operand.
                emitValue(cur);
                cur = Operand{Operand::Member, -1, textId(next().text), 0, line};
                continue;
            }
            // Has to come before the operators: in x = 5 the "=" belongs to the statement, not to
            // a comparison.
            if (mode == Mode::Postfix && groups.size() == 1) {
                m_nesting = nestingAtStart;
                return cur;
            }
            // Waiting operators that bind as tightly or tighter are emitted first, which makes
            // equal ones group from the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64. In 1 + 2 * 3 the plus
            // binds looser and stays until the product is done.
            if (const BinOp* op = binaryAt()) {
                emitValue(cur);
                cur = Operand{Operand::Done};
                // A binary operator opens no level: the operators waiting in one group rise
                // in precedence, so there are at most a few between two levels.
                while (!g.ops.empty() && g.ops.back().prec >= op->prec)
                    popOp(g);
                g.ops.push_back({op->op, op->prec});
                g.plainArg = false;
                next();
                expectOperand = true;
                continue;
            }
            if (groups.size() > 1 && isSym(")")) {
                next();
                if (g.kind == Group::Paren) {
                    // The operators of the parenthesis are all emitted before its group goes away;
                    // outside, the result is one finished value.
                    emitValue(cur);
                    flushOps(g);
                    groups.pop_back();
                    --m_nesting;
                    cur = Operand{Operand::Done};
                    continue;
                }
                finishArgument(g, cur);
                cur = closeCall(groups);
                continue;
            }
            if (groups.size() > 1 && g.kind == Group::Args && isSym(",")) {
                next();
                finishArgument(g, cur);
                // The argument is complete, so the next one starts without an operand and again
                // counts as a lone one.
                cur = Operand{};
                if (isSym(")")) { // a comma before the closing parenthesis ends the list
                    next();
                    cur = closeCall(groups);
                    continue;
                }
                g.plainArg = true;
                expectOperand = true;
                continue;
            }
            // A parenthesis is still open and the token continues nothing. At the outer level the
            // same token simply ends the expression and is left to the caller.
            if (groups.size() > 1)
                throw syntaxError(peek().line, QStringLiteral("expected ')'%1").arg(found()));
            // the end of the expression
            if (mode == Mode::Arg && g.plainArg)
                emitArgument(cur, true);
            else
                emitValue(cur);
            // The last operand has to be generated before the operators that wait for it.
            flushOps(g);
            m_nesting = nestingAtStart;
            return Operand{Operand::Done};
        }
    }

    void finishArgument(Group& g, const Operand& cur) {
        // The operand comes before the flush of its operators. With any operator in the argument
        // plainArg is false, so a reference is not made.
        emitArgument(cur, g.plainArg && !g.valueArgs);
        flushOps(g);
        // argc shares c with the call flags, so it has to stay within kArgMask.
        if (++g.argc > kArgMask)
            throw syntaxError(peek().line, QStringLiteral("too many arguments"));
    }

    /// Ends the innermost group (a call's arguments): the call becomes the operand.
    Operand closeCall(std::vector<Group>& groups) {
        // The group is moved out before the pop destroys it. No call is emitted yet: the result is
        // again an operand, which may still be indexed, read or assigned to.
        const Group g = std::move(groups.back());
        groups.pop_back();
        --m_nesting;
        Operand o = g.callee;
        o.argc = g.argc;
        o.kind = g.callee.kind == Operand::Name     ? Operand::NameCall
                 : g.callee.kind == Operand::Member ? Operand::MemberCall
                                                    : Operand::ValueCall;
        return o;
    }

    Operand primary() {
        const Token& t = peek();
        const int line = t.line;
        switch (t.kind) {
        case Token::Number:
            // A literal is generated at once, as it can only be read; a name waits until its use
            // is known.
            gen(OpCode::Const, constant(next().number));
            return Operand{Operand::Literal, -1, -1, 0, line};
        case Token::String:
            gen(OpCode::Const, constant(Value(next().text)));
            return Operand{Operand::Literal, -1, -1, 0, line};
        case Token::Ident: {
            // These words are not in the reserved set and are recognised here, where a value is
            // expected; Empty is the default Value.
            Value lit;
            bool isLiteral = true;
            if (t.key == QLatin1String("true"))
                lit = Value(true);
            else if (t.key == QLatin1String("false"))
                lit = Value(false);
            else if (t.key == QLatin1String("nothing"))
                lit = Value::nothing();
            else if (t.key == QLatin1String("empty"))
                lit = Value();
            else
                isLiteral = false;
            if (isLiteral) {
                next();
                gen(OpCode::Const, constant(lit));
                return Operand{Operand::Literal, -1, -1, 0, line};
            }
            if (reserved().contains(t.key))
                break;
            const Token& id = next();
            // Numbering the name creates no variable; that is left to the instruction that uses
            // it.
            return Operand{Operand::Name, nameId(id.key), textId(id.text), 0, line};
        }
        default: break;
        }
        throw syntaxError(line, QStringLiteral("expected an expression%1").arg(found()));
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    std::unique_ptr<Program> m_prog;
    int m_unit = 0;
    // Points into the current unit or to a buffer. It has to be set again whenever a unit is added
    // or m_unit changes, and put back after a buffer is used.
    std::vector<Instr>* m_out = nullptr;
    int m_mainNextLocal = 0;
    // Slot of each name in the procedure being compiled; emptied at the start and the end of each
    // procedure.
    QHash<int, int> m_localOf;
    int m_nextLocal = 0;
    std::vector<Block> m_blocks;
    QSet<QString> m_procedureNames;
    // The two depths let Exit For and Exit Do outside a loop be refused without searching the
    // blocks.
    int m_forDepth = 0;
    int m_doDepth = 0;
    int m_nesting = 0;
    /// The main part's names and those of the procedure being compiled.
    Scope m_main;
    // Replaced by an empty scope at each procedure header, so declarations do not carry over from
    // one procedure to the next.
    Scope m_proc;
};

} // namespace

// Each call uses a parser of its own, so nothing is kept between scripts. Errors of the tokenizer
// and of the parser reach the caller as exceptions, and no partial program is returned.
std::unique_ptr<Program> Compiler::compile(const QString& source) {
    Parser p(tokenize(source));
    return p.run();
}

} // namespace script
