#pragma once
// Rules the command console and the technical-support panel share about node
// choices and replies.

#include <QtCore/QString>

namespace halvane {

/// The node index a console uses: a stored index at or above count becomes count - 1
/// (-1 with no nodes); only the first 32 nodes can be chosen.
int clampNodeIndex(int selected, int count);

/// The reply's other form on a double-click: "0x..." to decimal (hex literal rules:
/// up to four digits signed 16-bit, up to eight signed 32-bit), a number to "0x" and
/// upper-case hexadecimal (32-bit two's complement); anything else unchanged.
QString toggleReplyDisplay(const QString& reply);

/// "  [0x...]" after a reply that is a number (rounded to 32 bits), "" otherwise.
QString replyHexSuffix(const QString& reply);

} // namespace halvane

namespace halvane {

/// Whether the position may be zeroed in the operating mode named by modeText
/// (an empty text: no mode known, zeroing allowed).
bool zeroAllowed(const QString& modeText, bool haveMode = true);

/// The Process% bar: 100 x t3 / t1 rounded half to even, 0 when t1 is 0 or the
/// quotient does not fit, at most 100.
int processPercent(double t1, double t3);

} // namespace halvane
