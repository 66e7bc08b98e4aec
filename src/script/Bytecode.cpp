#include "script/Bytecode.h"

namespace script {

int Unit::statementAt(int pc) const {
    // statements nest: the innermost holding pc is the one that starts last
    int best = -1;
    for (size_t i = 0; i < statements.size(); ++i) {
        const StatementSpan& s = statements[i];
        if (s.start <= pc && pc < s.end && (best < 0 || s.start >= statements[size_t(best)].start))
            best = int(i);
    }
    return best;
}

int Unit::lineAt(int pc) const {
    const int s = statementAt(pc);
    return s >= 0 ? statements[size_t(s)].line : line;
}

} // namespace script
