/*
 * Decides whether a parameter or node setting may be edited while journal items hold it, and words
 * the refusal. Both editRefusal overloads walk the items, pass over the writer's own, and return
 * the text for the first item that stands in the way; an empty string means the edit may go ahead.
 * Nothing is stored or changed here, so the answer depends on the arguments alone.
 */
#include "halvane/journal/JournalEditPolicy.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/SettingName.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cstdint>

namespace halvane {

QString JournalEditPolicy::labelOf(const netlib::ValueObj& p) {
    return netlib::SettingName::of(p);
}

QString JournalEditPolicy::editRefusal(const std::vector<JournalItem>& items, const HowToEnd& howToEnd,
                                       const netlib::ValueObj& p, double newValue, const QString* writer) {
    using K = JournalRecipe::Kind;
    const int n = p.Number();
    // The edit is compared with what the parameter has now, so entering the same value again is
    // not refused.
    const double now = p.raw();
    for (const JournalItem& i : items) {
        if (writersOwn(i, writer)) continue;
        // The move settings held as a whole show in the parameters of the acceleration and the velocity.
        const bool moveSetting = i.recipe.kind == K::MoveSettings && (n == kMoveAccelParam || n == kMoveVelParam);
        if (i.recipe.number != n && !moveSetting) continue;
        // Stays false for the recipe kinds not tested below, so such items never block a parameter
        // edit.
        bool changes = false;
        if (moveSetting || i.recipe.kind == K::Param || i.recipe.kind == K::SecondView ||
            i.recipe.kind == K::MoveParam) {
            changes = newValue != now;
        } else if (i.recipe.kind == K::Field) {
            const netlib::FieldObj* f = p.Field(i.recipe.field);
            // A parameter without the named field has no bits for this item to protect.
            if (!f) continue;
            // Only the held bits count. With mask 0x3 at position 4 the mask becomes 0x30: going
            // from 0x10 to 0x11 passes, going from 0x10 to 0x20 is refused.
            const std::uint64_t mask = f->mask() << f->BitPosition();
            // The cast goes through a signed integer first, because converting a negative double
            // straight to an unsigned one is undefined.
            changes = (static_cast<std::uint64_t>(static_cast<std::int64_t>(now)) & mask) !=
                      (static_cast<std::uint64_t>(static_cast<std::int64_t>(newValue)) & mask);
        }
        if (!changes) continue;
        return refusalText(i, howToEnd,
                           i.recipe.kind == K::Field ? QStringLiteral("%1 (P%2)").arg(i.recipe.field).arg(n)
                                                     : labelOf(p));
    }
    return {};
}

QString JournalEditPolicy::editRefusal(const std::vector<JournalItem>& items, const HowToEnd& howToEnd,
                                       netlib::EditGuard::NodeSetting setting, const QString* writer) {
    using K = JournalRecipe::Kind;
    const bool move = setting == netlib::EditGuard::NodeSetting::MoveSettings;
    for (const JournalItem& i : items) {
        if (writersOwn(i, writer)) continue;
        const K k = i.recipe.kind;
        // Any setting other than the move settings is treated as the generator, so a new
        // NodeSetting value needs its own case here.
        const bool holds = move ? k == K::MoveSettings || k == K::MoveParam
                                : k == K::Generator || k == K::GeneratorType || k == K::GeneratorValue;
        // No values are compared here: holding the setting is enough to refuse.
        if (holds)
            return refusalText(i, howToEnd,
                               move ? QStringLiteral("the move settings") : QStringLiteral("the stimulus generator"));
    }
    return {};
}

bool JournalEditPolicy::writersOwn(const JournalItem& item, const QString* writer) {
    // A null writer owns nothing, and an item waiting to go back blocks even the procedure that
    // held it.
    return writer && !item.returning && item.owner == *writer;
}

QString JournalEditPolicy::refusalText(const JournalItem& i, const HowToEnd& howToEnd, const QString& setting) {
    // Tested first, because an item waiting to go back needs the user to wait, not to end a
    // procedure.
    if (i.returning) {
        const QString before = i.owner.isEmpty() ? QStringLiteral("an earlier procedure") : ownerInSentence(i.owner);
        return QStringLiteral("The motor has not yet taken back %1 as it was before %2 changed it: change it once "
                              "the motor has taken it back")
            .arg(setting, before);
    }
    const QString who = i.owner.isEmpty() ? QStringLiteral("Another procedure") : i.owner;
    // An owner without an entry still gets the refusal, just without the hint in brackets.
    const auto how = howToEnd.find(i.owner);
    return QStringLiteral("%1 holds %2 until it ends, and its end would write its own value over yours: end it "
                          "first%3, then change it")
        .arg(who, setting, how == howToEnd.end() ? QString() : QStringLiteral(" (") + how->second + u')');
}

QString JournalEditPolicy::ownerInSentence(const QString& owner) {
    QString what = owner;
    // The second character tells a word from an abbreviation: "The RO setup" becomes "the RO
    // setup", while "RO setup" stays as it is. A single letter is left alone.
    if (what.size() > 1 && !what.at(1).isUpper()) what[0] = what.at(0).toLower();
    return what;
}

} // namespace halvane
