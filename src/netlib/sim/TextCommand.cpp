/*
 * Turns one received text command into a reply by trying the known forms in turn: boot codes,
 * fixed letters, parameter read, parameter write and register read. The first form that matches
 * decides the reply, and a command that matches none ends in ERR 1. Only the parameter write
 * changes the node; a boot code merely sets startBootLoader in the reply and leaves the start to
 * the caller.
 */
#include "netlib/sim/TextCommand.h"

#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimNode.h"

#include <QtCore/QRegularExpression>
#include <optional>
#include <cmath>

namespace netlib::sim::TextCommand {

namespace {

Reply error(const QString& text) {
    return Reply{false, text, false};
}

Reply reply(const QString& text) {
    return Reply{true, text, false};
}

/// The 32-bit register value of parameter number (live or committed); number 0 is the firmware version.
std::optional<std::uint32_t> registerValue(const SimNode& node, int number, bool committed) {
    if (number == 0) return node.identity().firmware;
    const ValueObj* v = node.param(number);
    if (!v) return std::nullopt;
    const double d = committed ? node.committed(number) : v->raw();
    // Goes through a signed 64-bit integer because converting a negative double straight to an
    // unsigned type is undefined; this way -1 becomes 0xFFFFFFFF.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(d)));
}

} // namespace

Reply interpret(SimNode& node, const QString& command) {
    const QString cmd = command.trimmed();
    // Compared before the command is upper-cased, so the boot codes must arrive in their exact
    // case.
    if (cmd == QLatin1String(BootCodeA) || cmd == QLatin1String(BootCodeB) || cmd == QLatin1String(BootCodeC))
        return Reply{true, QStringLiteral("BOOT"), true};

    const QString upper = cmd.toUpper();
    if (upper == QLatin1String("X")) return reply(QStringLiteral("OK"));
    if (upper == QLatin1String("F")) {
        const NodeIdentity id = node.identity();
        // Both texts go into one arg() call, so a percent sign followed by a digit in the chip
        // name is not taken for a placeholder.
        return reply(QStringLiteral("%1 %2").arg(id.firmwareChip, id.firmwareText));
    }

    static const QRegularExpression paramRead(QStringLiteral("^P\\s*(\\d{1,5})$"));
    if (const auto m = paramRead.match(upper); m.hasMatch()) {
        const int number = m.captured(1).toInt();
        const ValueObj* v = node.param(number);
        if (!v) return error(QStringLiteral("ERR 2: no parameter %1").arg(number));
        return reply(QString::number(v->raw(), 'g', 12));
    }

    // "P n v": writes v through the parameter's normal write path (read-only flag, lock
    // level, limits and the node's own refusals apply; the node logs the write).
    static const QRegularExpression paramWrite(QStringLiteral("^P\\s*(\\d{1,5})\\s+(\\S+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Matches cmd rather than upper, so that an ERR 4 reply quotes the value as it was typed.
    if (const auto m = paramWrite.match(cmd); m.hasMatch()) {
        const int number = m.captured(1).toInt();
        ValueObj* v = node.param(number);
        if (!v) return error(QStringLiteral("ERR 2: no parameter %1").arg(number));
        const QString valueText = m.captured(2);
        static const QRegularExpression integer(QStringLiteral("^[-+]?\\d{1,10}$"));
        // Only whole numbers of up to ten digits pass, so 1.5 and 1e3 give ERR 4. This check comes
        // before the text check: a word sent to a text parameter also gives ERR 4, not ERR 5.
        if (!integer.match(valueText).hasMatch())
            return error(QStringLiteral("ERR 4: bad value \"%1\"").arg(valueText));
        if (v->isTextValue())
            return error(QStringLiteral("ERR 5: parameter %1 not written: it holds text").arg(number));
        try {
            v->writeRaw(valueText.toDouble());
        } catch (const OutsideError& e) {
            return error(QStringLiteral("ERR 5: parameter %1 not written: %2").arg(number).arg(e.description()));
        }
        // Answers with the value read back from the parameter, not the one sent. Twelve
        // significant digits show a ten-digit integer in full, without an exponent.
        return reply(QString::number(v->raw(), 'g', 12));
    }

    static const QRegularExpression longRead(QStringLiteral("^#\\s*L\\s+([0-9A-F]{1,4})\\s+([0-9A-F]{1,2})$"));
    if (const auto m = longRead.match(upper); m.hasMatch()) {
        // Number and bank are hexadecimal here, unlike in the P commands: "#L 17 1" reads the
        // committed value of parameter 23.
        const int number = m.captured(1).toInt(nullptr, 16);
        const int bank = m.captured(2).toInt(nullptr, 16);
        if (bank > 1) return error(QStringLiteral("ERR 3: no bank %1").arg(m.captured(2)));
        const auto value = registerValue(node, number, bank == 1);
        if (!value) return error(QStringLiteral("ERR 2: no parameter %1").arg(number));
        // Only the digits are upper-cased, so the prefix keeps its small x: 4000 gives 0x00000FA0.
        return reply(QStringLiteral("0x") + QStringLiteral("%1").arg(*value, 8, 16, QLatin1Char('0')).toUpper());
    }

    return error(QStringLiteral("ERR 1: unknown command \"%1\"").arg(cmd));
}

} // namespace netlib::sim::TextCommand
