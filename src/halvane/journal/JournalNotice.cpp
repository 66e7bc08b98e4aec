#include "halvane/journal/JournalNotice.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QLocale>

namespace halvane::JournalNotice {

namespace {

/// head, then "- label: detail" (or "- label") one a line; nothing for no lines.
void appendList(QStringList& out, const QString& head, const std::vector<Line>& lines) {
    if (lines.empty()) return;
    out << head;
    for (const Line& l : lines)
        out << (l.detail.isEmpty() ? QStringLiteral("- ") + l.label : QStringLiteral("- %1: %2").arg(l.label, l.detail));
}

QString orAProcedure(const QString& procedure) {
    return procedure.isEmpty() ? QStringLiteral("a procedure") : procedure;
}

} // namespace

QString afterRestart(const QString& motor, const QString& procedure, const std::vector<Line>& back,
                     const std::vector<Line>& failed, const QStringList& waiting) {
    if (back.empty() && failed.empty() && waiting.isEmpty()) return {};
    QStringList out{QStringLiteral("The program ended during %1 on %2.").arg(orAProcedure(procedure), motor)};
    appendList(out, QStringLiteral("Put back as they were:"), back);
    appendList(out, QStringLiteral("Not put back (the motor cannot take them; check these settings):"), failed);
    std::vector<Line> waits;
    for (const QString& w : waiting)
        waits.push_back({w, {}});
    appendList(out, QStringLiteral("Not back yet (the motor refuses them for now; tried again while it answers):"),
               waits);
    return out.join(u'\n');
}

QString failedForGood(const QString& motor, const QString& procedure, const std::vector<Line>& failed) {
    QStringList out;
    appendList(out,
               QStringLiteral("Not put back into %1 after %2 (the motor cannot take them; check these settings):")
                   .arg(motor, orAProcedure(procedure)),
               failed);
    return out.join(u'\n');
}

PutBackTexts ofPutBack(const QString& motor, const QString& procedureBefore, const QString& procedureNow,
                       const std::vector<Gone>& gone, const std::vector<JournalItem>& stillHeld,
                       netlib::PhysDriveObj& node) {
    std::vector<Line> back, failedBefore, failedNow;
    QStringList named;
    for (const Gone& g : gone) {
        const JournalItem& item = g.item;
        if (named.contains(item.label) || (g.why.isEmpty() && !item.fromFile)) continue;
        named << item.label;
        if (!g.why.isEmpty())
            (item.fromFile ? failedBefore : failedNow).push_back({item.label, g.why});
        else
            back.push_back({item.label, shownValue(item, node)});
    }
    PutBackTexts texts;
    if (!back.empty() || !failedBefore.empty()) {
        QStringList waiting;
        for (const JournalItem& i : stillHeld)
            if (i.fromFile && !waiting.contains(i.label)) waiting << i.label;
        texts.afterRestart = afterRestart(motor, procedureBefore, back, failedBefore, waiting);
    }
    if (!failedNow.empty()) texts.failedForGood = failedForGood(motor, procedureNow, failedNow);
    return texts;
}

QString shownValue(const JournalItem& item, netlib::PhysDriveObj& node) {
    using K = JournalRecipe::Kind;
    const JournalRecipe& r = item.recipe;
    QString text;
    netlib::skipFailure([&] {
        switch (r.kind) {
        case K::Param:
        case K::SecondView:
        case K::MoveParam: {
            // As the windows show it: the display view with its unit.
            const netlib::ValueObj* p = node.Param(r.number);
            if (const netlib::NumberObj* shown = p->AltValue()) text = shown->TextWithUnitOf(p->raw());
            break;
        }
        case K::Field: {
            const netlib::FieldObj* f = node.Param(r.number)->Field(r.field);
            if (!f) break;
            text = f->ValueTextOf(f->FieldVal());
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
    return text.isEmpty() ? QLocale::c().toString(item.value, 'g', 6) : text;
}

} // namespace halvane::JournalNotice
