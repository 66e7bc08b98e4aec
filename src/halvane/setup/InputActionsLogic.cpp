/*
 * Works out what the input, limit switch, node stop and torque limit dialogs show, allow and
 * write. The functions take plain state and return values, texts or lists of field and bit writes,
 * so applying those is left to the caller. For torque limits, rowsFromBits turns parameter bits
 * into rows, trqComplaints checks the edited rows and trqBitOps turns them back into bits;
 * conditionMask is shared by both directions and keeps them consistent.
 */
#include "halvane/setup/InputActionsLogic.h"

#include "common/StringTable.h"
#include "netlib/api/OutsideError.h"

#include <cmath>
#include <limits>

namespace halvane::inputactions {

namespace {
QString flagName(char input, const char* what) {
    return QStringLiteral("Input %1 as %2").arg(QChar::fromLatin1(input), QString::fromLatin1(what));
}
// Any character other than 'A' counts as input B, here and in offOf.
bool onOf(char input, const Sources& s) {
    return input == 'A' ? s.inA : s.inB;
}
bool offOf(char input, const Sources& s) {
    return input == 'A' ? s.notA : s.notB;
}
} // namespace

// ---------------------------------------------------------------------------

std::vector<FlagWrite> alignmentWrites(const AlignState& s) {
    std::vector<FlagWrite> out;
    if ((s.limitSwitchMode & 1) == 0) {
        out.push_back({flagName('A', "Limit Sensor"), 0});
        out.push_back({flagName('B', "Limit Sensor"), 0});
    } else {
        // With the mode bit set, flags are only raised here; clearing happens only in the branch
        // above. Input A named by 404 while the negative limit is in use gives "Input A as Limit
        // Sensor" = 1.
        for (char in : {'A', 'B'})
            if ((s.neg404.forInput(in) && s.inNegativeLimit) || (s.pos403.forInput(in) && s.inPositiveLimit))
                out.push_back({flagName(in, "Limit Sensor"), 1});
    }
    if (s.advanced) {
        for (char in : {'A', 'B'}) {
            const bool already = in == 'A' ? s.aIsTrqLim : s.bIsTrqLim;
            if (!already &&
                ((s.neg402.forInput(in) && s.minusFoldback) || (s.pos401.forInput(in) && s.plusFoldback)))
                out.push_back({flagName(in, "Torque Limiter"), 1});
        }
    } else {
        out.push_back({flagName('A', "Torque Limiter"), 0});
        out.push_back({flagName('B', "Torque Limiter"), 0});
        out.push_back({flagName('A', "Trigger"), 0});
        out.push_back({flagName('B', "Trigger"), 0});
    }
    return out;
}

std::vector<FlagWrite> tickWrites(char input, const std::array<bool, 4>& t) {
    // All four flags are written, ticked or not, so that clearing a box clears its flag too.
    return {{flagName(input, "Limit Sensor"), t[RowLimit] ? 1 : 0},
            {flagName(input, "Torque Limiter"), t[RowTorque] ? 1 : 0},
            {flagName(input, "Trigger"), t[RowTrigger] ? 1 : 0},
            {flagName(input, "Node Stop"), t[RowNodeStop] ? 1 : 0}};
}

bool checkBoxEnabled(const EnablingState& s, char input, int row) {
    if (s.operationalMode == kStepAndDirMode) return false;
    const auto& mine = input == 'A' ? s.tickedA : s.tickedB;
    const auto& other = input == 'A' ? s.tickedB : s.tickedA;
    switch (row) {
    case RowNodeStop:
        // Node stop and trigger belong to one input at a time, so a tick on the other input locks
        // the box. A box that is itself ticked stays enabled, so it can still be cleared when both
        // are ticked.
        return (!other[RowNodeStop] || mine[RowNodeStop]) && s.canEdit;
    case RowTrigger:
        return (!other[RowTrigger] || mine[RowTrigger]) && s.canEdit && s.advanced;
    case RowTorque:
        return s.canEdit && s.advanced;
    case RowLimit:
        return s.canEdit;
    default:
        return false;
    }
}

bool inputWarning(bool shownFunction, bool otherFunction) {
    return shownFunction && otherFunction;
}

QString warningTip(char input) {
    return common::LoadResString(18815).replace(QStringLiteral("XX"), QString(QChar::fromLatin1(input)));
}

// ---------------------------------------------------------------------------

int limitPolarityIndex(char input, const Sources& p, const Sources& n, bool inPos, bool inNeg) {
    // 1 is on, 2 is off, 0 is neither. On is tested first and wins if both apply.
    if ((onOf(input, p) && inPos) || (onOf(input, n) && inNeg)) return 1;
    if ((offOf(input, p) && inPos) || (offOf(input, n) && inNeg)) return 2;
    return 0;
}

int limitDirectionOption(char input, const Sources& p, const Sources& n, bool inPos, bool inNeg) {
    int option = -1;
    if (inNeg && n.forInput(input)) option = 1;
    // Assigned last, so the positive limit wins when the input serves both.
    if (inPos && p.forInput(input)) option = 0;
    return option;
}

QString limitSummary(const QString& name, int dir, int pol) {
    const QString upper = name.toUpper();
    if (upper != QLatin1String("A") && upper != QLatin1String("B")) return {};
    const bool a = upper == QLatin1String("A");
    const QString d = dir == 0 ? QStringLiteral("Counterclockwise") : QStringLiteral("Clockwise");
    const QString p = pol == 1 ? QStringLiteral("On") : pol == 2 ? QStringLiteral("Off") : QString();
    return common::LoadResString(a ? 18218 : 18219) + p + common::LoadResString(18220) + d + common::LoadResString(18221) + d +
           common::LoadResString(a ? 18222 : 18223) + p + QStringLiteral(".");
}

bool sameDirectionWarning(bool aIsLimit, bool bIsLimit, int dirA, int dirB) {
    // Two directions not yet chosen are both -1 and would compare equal, hence the tests for >= 0.
    return aIsLimit && bIsLimit && dirA >= 0 && dirB >= 0 && dirA == dirB;
}

SummaryPlacement summaryPlacement(const SummaryLayout& l, bool showA, bool showB) {
    SummaryPlacement p;
    p.formHeight = l.formHeight;
    p.frameHeight = l.frameHeight;
    p.bLabelTop = l.bLabelTop;
    p.okTop = l.okTop;
    if (showA && showB) return p;
    // The height saved by hiding text, taken off the form and the OK button's position alike. With
    // a B label 600 high, showing one input saves 800; showing none saves the whole frame.
    int d = 0;
    if (showA) {
        d = l.bLabelHeight + 200;
        p.bVisible = false;
        p.frameHeight -= d;
    } else if (showB) {
        d = l.bLabelHeight + 200;
        p.aVisible = false;
        p.frameHeight -= d;
        // B alone moves up into A's place.
        p.bLabelTop = l.aLabelTop;
    } else {
        d = l.frameHeight;
        p.frameVisible = p.aVisible = p.bVisible = false;
    }
    p.okTop -= d;
    p.formHeight -= d;
    return p;
}

QString limitChoiceComplaint(const LimitChoice& a, const LimitChoice& b) {
    // Only the first complaint is returned: A before B, direction before polarity.
    if (a.isLimit && a.direction < 0) return common::LoadResString(22037);
    if (a.isLimit && a.polarity < 1) return common::LoadResString(22038);
    if (b.isLimit && b.direction < 0) return common::LoadResString(22039);
    if (b.isLimit && b.polarity < 1) return common::LoadResString(22040);
    return {};
}

std::vector<std::pair<int, QString>> limitSetFields(char input, const LimitChoice& c) {
    std::vector<std::pair<int, QString>> out;
    if (!c.isLimit || c.direction < 0) return out;
    // Direction 0 is the positive limit, 403. For input B with direction 1 and polarity 2 the
    // result is "In Negative Limit" of 390, then "Not Input B" of 404. Without a polarity only the
    // first entry is made.
    const int param = c.direction == 0 ? 403 : 404;
    out.emplace_back(390, c.direction == 0 ? QStringLiteral("In Positive Limit")
                                           : QStringLiteral("In Negative Limit"));
    const QString in = QStringLiteral("Input %1").arg(QChar::fromLatin1(input));
    if (c.polarity == 1)
        out.emplace_back(param, in);
    else if (c.polarity == 2)
        out.emplace_back(param, QStringLiteral("Not ") + in);
    return out;
}

std::int64_t limitSwitchModeAfterOk(std::int64_t mode, bool anyLimit) {
    // Setting a limit adds bit 0 and keeps the rest, so 4 becomes 5. Without one only bits 1 and 2
    // survive, so 7 becomes 6.
    return anyLimit ? (mode | 1) : (mode & 6);
}

// ---------------------------------------------------------------------------

int stopStyleOption(std::int64_t v) {
    // Compared at full width before the cast, so a large value cannot be cut down to a valid
    // option.
    return (v == 0 || v == 1 || v == 4) ? int(v) : -1;
}

int comboWriteValue(int listIndex) {
    return (listIndex == 0 || listIndex == 1) ? listIndex : -1;
}

// ---------------------------------------------------------------------------

std::uint32_t conditionMask(int row, int inputState) {
    switch (row) {
    case 0:
        return 0x2;
    case 1:
        return 0x1000;
    case 2:
        return 0x8;
    case 3:
        return 0x10;
    case 4:
        // Only the two input rows depend on the state: row 4 uses 0x100 for state 1 and 0x40
        // otherwise.
        return inputState == 1 ? 0x100 : 0x40;
    case 5:
        return inputState == 1 ? 0x200 : 0x80;
    default:
        return 0;
    }
}

QString conditionName(int row) {
    static const char* const names[] = {"Move Done", "A After Start", "B Before End",
                                        "Position",  "Input A",       "Input B"};
    return (row >= 0 && row < kTrqRows) ? QString::fromLatin1(names[row]) : QString();
}

std::uint32_t wholeValue(double v) {
    const double r = std::nearbyint(v);
    // Written as a negated range test so that NaN, which fails every comparison, also raises the
    // overflow.
    if (!(r >= double(std::numeric_limits<std::int32_t>::min()) &&
          r <= double(std::numeric_limits<std::uint32_t>::max())))
        throw netlib::OutsideError(6, QStringLiteral("frmTrqLimitSetup"), QStringLiteral("Overflow"));
    // Negative values keep their 32-bit pattern: -1 becomes 0xFFFFFFFF.
    return r < 0 ? std::uint32_t(std::int32_t(r)) : std::uint32_t(r);
}

TrqRows rowsFromBits(std::uint32_t c564, std::uint32_t c565, std::uint32_t v550, bool aTrq, bool bTrq) {
    TrqRows out;
    for (int row = 0; row < kTrqRows; ++row) {
        TrqRow& r = out.rows[std::size_t(row)];
        auto apply = [&](std::uint32_t m) {
            const bool ccw = (c564 & m) != 0, cw = (c565 & m) != 0;
            // In limit, 0 means the row limits torque and 1 means it does not.
            r.limit = (ccw || cw) ? 0 : 1;
            if (ccw && cw)
                r.direction = DirBoth;
            else if (ccw)
                r.direction = DirCcw;
            else if (cw)
                r.direction = DirCw;
            return ccw || cw;
        };
        // State 0 is tried first and wins if both states have bits. With 0x100 in both 564 and
        // 565, row 4 finds nothing for 0x40, then becomes input 1 in both directions.
        if (apply(conditionMask(row, 0))) {
            if (row >= 4) r.input = 0;
        } else if (row >= 4 && apply(conditionMask(row, 1))) {
            r.input = 1;
        }
    }
    // Only the limit is switched on; direction and input stay as read, and trqComplaints reports
    // those that are negative.
    if (aTrq) out.rows[4].limit = 0;
    if (bTrq) out.rows[5].limit = 0;
    out.atPos = (v550 & 0x10) ? 1 : 0;
    return out;
}

QString trqComplaints(const TrqRows& t) {
    QStringList lines;
    for (int row = 0; row < kTrqRows; ++row) {
        const TrqRow& r = t.rows[std::size_t(row)];
        if (r.limit != 0) continue;
        // One row can add several lines; an empty result means there is nothing to complain about.
        if (r.direction < 0) lines << conditionName(row) + common::LoadResString(22083);
        if (row == 3 && (t.atPos < 0 || t.atPos > 1)) lines << conditionName(row) + common::LoadResString(22084);
        if (row >= 4 && r.input < 0) lines << conditionName(row) + common::LoadResString(22085);
    }
    return lines.join(QStringLiteral("\r\n"));
}

std::vector<BitOp> trqBitOps(const TrqRows& t) {
    std::vector<BitOp> ops;
    bool anyCw = false, anyCcw = false;
    for (int row = 0; row < kTrqRows; ++row) {
        const TrqRow& r = t.rows[std::size_t(row)];
        const bool limit = r.limit == 0;
        // An input row with no state chosen has nothing to name: its "Turns On" bit.
        const std::uint32_t mask = conditionMask(row, row >= 4 ? std::max(r.input, 0) : 0);
        // A row that does not limit but still has a direction yields a clearing write. A row
        // without a direction yields none for 564 and 565.
        if (r.direction == DirCcw || r.direction == DirBoth) ops.push_back({564, mask, limit});
        if (r.direction == DirCw || r.direction == DirBoth) ops.push_back({565, mask, limit});
        if (row == 3 && limit) ops.push_back({550, 0x10, t.atPos == 1});
        if (limit && (r.direction == DirCw || r.direction == DirBoth)) anyCw = true;
        if (limit && (r.direction == DirCcw || r.direction == DirBoth)) anyCcw = true;
    }
    // These two depend on all rows, so they come after the loop. Row 0 alone, limiting clockwise,
    // gives 0x2 set in 565, then 0x2000 set and 0x1000 cleared in 545.
    ops.push_back({545, 0x2000, anyCw});
    ops.push_back({545, 0x1000, anyCcw});
    return ops;
}

TrqLayout trqLayout(const TrqLayoutIn& in, int outerFrameTop) {
    TrqLayout l;
    for (int row = 0; row < kTrqRows; ++row) {
        if (in.shortForm) {
            l.rowVisible[std::size_t(row)] = row >= 4;
            l.rowTop[std::size_t(row)] = row == 4 ? 960 : row == 5 ? 1460 : 960;
        } else {
            l.rowVisible[std::size_t(row)] = true;
            l.rowTop[std::size_t(row)] = 960 + 500 * row;
        }
    }
    // Both forms show row 5, so everything below hangs from it: its top is 1460 in the short form
    // and 960 + 500 x 5 = 3460 in the full one.
    const int last = l.rowTop[5] + in.rowHeight;
    if (in.stepAndDir) {
        l.labelVisible = true;
        l.labelTop = last;
        l.limitsFrameTop = last + in.labelHeight + 215;
    } else {
        l.limitsFrameTop = last + 275;
    }
    l.outerFrameHeight = l.limitsFrameTop + in.limitsFrameHeight + 230;
    // The frame positions above are relative to the outer frame, while the button is placed in the
    // window, so the frame's own top is added.
    l.buttonTop = outerFrameTop + l.outerFrameHeight + 150;
    l.windowHeight = l.buttonTop + 990;
    return l;
}

} // namespace halvane::inputactions
