/*
 * Builds the texts a user reads after a put-back or once the journal's files were looked at.
 * ofPutBack() sorts the settings that left the journal by origin and outcome, then hands them to
 * afterRestart() and failedForGood(), which share appendList() for their sections. ofTaking()
 * words the state of the files and names motors and settings through listOf(). An empty result
 * means there is nothing to tell. shownValue() reads the motor as it is at the call, so it belongs
 * after the write.
 */
#include "halvane/journal/JournalNotice.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>

namespace halvane::JournalNotice {

namespace {

/// head, then "- label: detail" (or "- label") one a line; nothing for no lines.
void appendList(QStringList& out, const QString& head, const std::vector<Line>& lines) {
    if (lines.empty()) return;
    out << head;
    // One arg() call with both texts replaces in a single pass, so a "%2" inside a label stays as
    // it is.
    for (const Line& l : lines)
        out << (l.detail.isEmpty() ? QStringLiteral("- ") + l.label : QStringLiteral("- %1: %2").arg(l.label, l.detail));
}

QString orAProcedure(const QString& procedure) {
    return procedure.isEmpty() ? QStringLiteral("a procedure") : procedure;
}

} // namespace

QString afterRestart(const QString& motor, const QString& procedure, const std::vector<Line>& back,
                     const std::vector<Line>& failed, const QStringList& waiting, const std::vector<Line>& fixed) {
    // The fixed settings count too: a notice can consist of them alone.
    if (back.empty() && failed.empty() && waiting.isEmpty() && fixed.empty()) return {};
    QStringList out{QStringLiteral("The program ended during %1 on %2.").arg(orAProcedure(procedure), motor)};
    appendList(out, QStringLiteral("Put back as they were:"), back);
    appendList(out, QStringLiteral("Set as every end of it leaves them, whatever they were before it:"), fixed);
    appendList(out, QStringLiteral("Not put back (the motor cannot take them; check these settings):"), failed);
    std::vector<Line> waits;
    for (const QString& w : waiting)
        waits.push_back({w, {}});
    appendList(out, QStringLiteral("Not back yet (the motor refuses them for now; tried again while it answers):"),
               waits);
    return out.join(u'\n');
}

QString failedForGood(const QString& motor, const QString& procedure, const std::vector<Line>& failed) {
    // With failed empty, appendList() adds nothing and the result is an empty text, not a lone
    // heading.
    QStringList out;
    appendList(out,
               QStringLiteral("Not put back into %1 after %2 (the motor cannot take them; check these settings):")
                   .arg(motor, orAProcedure(procedure)),
               failed);
    return out.join(u'\n');
}

// Each item lands in at most one of four lists: with a reason in failedBefore (from the file) or
// failedNow (this run), without one in fixed or back, for items from the file only. Gone items A
// (file, went back), A (file, refused) and B (this run, went back), none fixed, give back = {A}
// and nothing else.
PutBackTexts ofPutBack(const QString& motor, const QString& procedureBefore, const QString& procedureNow,
                       const std::vector<Gone>& gone, const std::vector<JournalItem>& stillHeld,
                       netlib::PhysDriveObj& node) {
    std::vector<Line> back, fixed, failedBefore, failedNow;
    QStringList named;
    for (const Gone& g : gone) {
        const JournalItem& item = g.item;
        // The skip comes before the label is noted, so an item of this run that went back does not
        // hide a later one with the same label that failed.
        if (named.contains(item.label) || (g.why.isEmpty() && !item.fromFile)) continue;
        named << item.label;
        if (!g.why.isEmpty())
            (item.fromFile ? failedBefore : failedNow).push_back({item.label, g.why});
        else
            (item.fixed ? fixed : back).push_back({item.label, shownValue(item, node)});
    }
    PutBackTexts texts;
    // Items that merely wait bring no notice here; otherwise each retry that lands nothing would
    // tell them again.
    if (!back.empty() || !fixed.empty() || !failedBefore.empty()) {
        QStringList waiting;
        for (const JournalItem& i : stillHeld)
            if (i.fromFile && !waiting.contains(i.label)) waiting << i.label;
        texts.afterRestart = afterRestart(motor, procedureBefore, back, failedBefore, waiting, fixed);
    }
    if (!failedNow.empty()) texts.failedForGood = failedForGood(motor, procedureNow, failedNow);
    return texts;
}

QString listOf(const std::vector<JournalFormat::Named>& settings) {
    QStringList out;
    for (const JournalFormat::Named& m : settings) {
        const QString motor = m.name.isEmpty() ? m.motor : QStringLiteral("%1 (%2)").arg(m.name, m.motor);
        QStringList labels;
        for (const JournalFormat::Setting& s : m.settings) {
            // 15 digits hide the rounding of binary fractions (0.1 + 0.2 reads 0.3). The value is
            // part of the text compared below, so a setting named with two different values is
            // listed twice, with equal ones once.
            const QString label =
                s.value ? QStringLiteral("%1 = %2").arg(s.label, QString::number(*s.value, 'g', 15))
                        : s.label;
            if (!labels.contains(label)) labels << label;
        }
        out << (labels.isEmpty() ? motor : motor + QStringLiteral(": ") + labels.join(QStringLiteral(", ")));
    }
    return out.join(QStringLiteral("; "));
}

QStringList ofTaking(const JournalFile::Taking& t) {
    QStringList out;
    if (t.lockedOut)
        out << QStringLiteral(
                   "The motor journal in %1 is %2: this copy leaves it alone, puts back nothing it holds, "
                   "and starts no procedure that changes a motor's settings. To use it, %3.")
                   .arg(t.folder, t.why, t.remedy);
    const auto inBrackets = [](const QString& list) {
        return list.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(list);
    };
    // Points into t, so it is good only as long as t is; null stands for no damage.
    const JournalFile::Taking::Damaged* d = t.damaged ? &*t.damaged : nullptr;
    // Files left in place take this branch, even when damaged, so the "set aside" wording below is
    // reached only when leftAsTheyAre is false. Files left in place with nothing to put back and
    // no damage give no text.
    if (t.leftAsTheyAre && (!t.wouldGoBack.empty() || d)) {
        const QString goBack = listOf(t.wouldGoBack);
        // Starts with a blank because it is inserted after a full stop in both texts below.
        const QString damage =
            !d ? QString()
               : QStringLiteral(
                     " %1 could not be used (%2): a start that can write sets it aside and does not put "
                     "back what it names%3%4.")
                     .arg(QDir::toNativeSeparators(d->file), d->why,
                          d->inRecord ? QStringLiteral(" from there on, nor what the records after it name")
                                      : QString(),
                          inBrackets(listOf(d->notPutBack)));
        if (goBack.isEmpty())
            out << QStringLiteral(
                       "The motor journal in %1 was not taken in: the folder cannot be written (%2), and "
                       "nothing in it would be put back.%3 No procedure that changes a motor's settings "
                       "starts until the folder can be written: %4, and check the motors' settings")
                       .arg(t.folder, t.why, damage, t.remedy);
        else
            out << QStringLiteral(
                       "The motor journal in %1 was not taken in: the folder cannot be written (%2), so "
                       "the program could not record that the settings went back and would put them back "
                       "again at every start. Nothing was put back (%3).%4 No procedure that changes a "
                       "motor's settings starts until the folder can be written: %5 and start the program "
                       "again (the settings then go back), or check the motors' settings")
                       .arg(t.folder, t.why, goBack, damage, t.remedy);
    } else if (d) {
        const QString aside = d->keptAs.isEmpty() ? QStringLiteral("(could not be renamed)")
                                                  : QDir::toNativeSeparators(d->keptAs);
        const QString notBack = listOf(d->notPutBack);
        // Damage outside a record means that nothing went back. Damage within one loses only what
        // follows it: the earlier changes are put back, and notBack decides whether there are
        // settings to name or just a general call to check.
        if (!d->inRecord)
            out << QStringLiteral(
                       "The motor journal %1 could not be used (%2) and was set aside as %3: the settings a "
                       "procedure had changed before the program ended were not put back%4. Check the "
                       "motors' settings")
                       .arg(QDir::toNativeSeparators(d->file), d->why, aside, inBrackets(notBack));
        else if (notBack.isEmpty())
            out << QStringLiteral(
                       "The motor journal %1 could not be used (%2) and was set aside as %3: the changes "
                       "it recorded before the damaged line are put back, and it names nothing else to put "
                       "back. Check the motors' settings")
                       .arg(QDir::toNativeSeparators(d->file), d->why, aside);
        else
            out << QStringLiteral(
                       "The motor journal %1 could not be used (%2) and was set aside as %3: the changes "
                       "it recorded before the damaged line are put back; these settings it and the "
                       "records after it name from there on were not put back (%4). Check these settings")
                       .arg(QDir::toNativeSeparators(d->file), d->why, aside, notBack);
    }
    return out;
}

QString shownValue(const JournalItem& item, netlib::PhysDriveObj& node) {
    using K = JournalRecipe::Kind;
    const JournalRecipe& r = item.recipe;
    QString text;
    // A read that throws, a field that is not found or a kind without a case leaves text empty,
    // and the return below falls back to the value held.
    netlib::skipFailure([&] {
        switch (r.kind) {
        case K::Param:
        case K::SecondView:
        case K::MoveParam: {
            // As the windows show it: the display view with its unit.
            const netlib::ValueObj* p = node.Param(r.number);
            // The raw value is formatted through the display view, for an item held by its main
            // view too, so the user sees the unit.
            if (const netlib::NumberObj* shown = p->AltValue()) text = shown->TextWithUnitOf(p->raw());
            break;
        }
        case K::Field: {
            const netlib::FieldObj* f = node.Param(r.number)->Field(r.field);
            if (!f) break;
            text = f->ValueTextOf(f->FieldVal());
            // A field value without a name is shown as its number, still the motor's current one.
            if (text.isEmpty()) text = QString::number(f->FieldVal());
            break;
        }
        case K::Enable:
            text = item.value == 0 ? QStringLiteral("off") : QStringLiteral("on");
            break;
        default:
            break;
        }
    });
    // The C locale keeps the decimal point whatever the user's language; six digits leave 15000 as
    // it is and turn 1234567 into 1.23457e+06.
    return text.isEmpty() ? QLocale::c().toString(item.value, 'g', 6) : text;
}

} // namespace halvane::JournalNotice
