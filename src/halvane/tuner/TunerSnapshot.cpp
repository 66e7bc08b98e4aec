/*
 * Saves the tuning parameters of the bound node, writes them back, and reads the drive's ready and
 * alert state. save() fills the item list that both restores walk through restoreItems(), whose
 * flag decides whether the found gains are left alone. Each write goes through the item's linked
 * copy, so a restore does not look its parameters up in the bound node. A write that throws a
 * standard exception does not end the restore, and a value worth retrying is handed to the
 * caller's TestSettings.
 */
#include "halvane/tuner/TunerSnapshot.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/tuner/TestSettings.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TuningLog.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {
constexpr int kFactoryLevel = 8;
}

TunerSnapshot::TunerSnapshot(TunerBinding& binding, TuningLog& log) : m_binding(binding), m_log(log) {
}

TunerSnapshot::~TunerSnapshot() = default;

// The list is built aside and moved in at the end, so an exception from the node on the way leaves
// the old items, node and taken flag matching each other. Without a bound node the snapshot is
// empty but still counts as taken.
void TunerSnapshot::save() {
    std::vector<Item> items;
    netlib::PhysDriveObj* node = m_binding.node();
    if (node) {
        m_log.WriteLogLine(QStringLiteral("Tuning Save"));
        for (netlib::ValueObj* p : m_binding.tuningParams()) {
            const int n = p->Number();
            // Cleared before the level and exclusion tests, so parameters that the snapshot leaves
            // out lose their tuning flag too.
            node->Param(n)->setTuningFlag(false);
            const bool excluded = p->IsExcluded();
            const int level = p->LockLevel()->Level();
            if (level == kFactoryLevel || excluded) continue;
            Item item;
            item.number = n;
            // Halves go to the even number: 2.5 gives 2 and 3.5 gives 4. The restore writes the
            // copy's unrounded value, not this one.
            item.numVal = static_cast<int>(std::nearbyint(p->Value()->DblValue()));
            item.itemName = p->Value()->ValueName();
            item.copy = std::make_unique<netlib::ValueObj>();
            p->CopyTo(item.copy.get());
            items.push_back(std::move(item));
        }
    }
    m_items = std::move(items);
    m_node = node;
    m_taken = true;
}

void TunerSnapshot::drop() {
    m_items.clear();
    m_node = nullptr;
    m_taken = false;
}

// Besides 298 and 296 the list holds 2 and 3, the alternates TuningParam names for KiOut and
// KpOut, so the gain is recognised under either number.
bool TunerSnapshot::isFoundGain(int number) {
    static constexpr int kGains[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 49, 295, 296, 297, 298, 354};
    return std::find(std::begin(kGains), std::end(kGains), number) != std::end(kGains);
}

void TunerSnapshot::restoreAndDrop(TestSettings* held) {
    m_log.WriteLogLine(QStringLiteral("Before Restore"));
    restoreItems(false, held);
    m_log.WriteLogLine(QStringLiteral("After Restore"));
    drop();
}

void TunerSnapshot::restoreSettings(TestSettings& held) {
    restoreItems(true, &held);
}

void TunerSnapshot::restoreItems(bool settingsOnly, TestSettings* held) {
    for (const Item& item : m_items) {
        netlib::ValueObj* copy = item.copy.get();
        if (!copy || (settingsOnly && isFoundGain(item.number))) continue;
        // Factory level now or when the snapshot was taken: never written.
        netlib::ValueObj* source = copy->linkedSource();
        if (copy->LockLevel()->Level() == kFactoryLevel ||
            (source && source->LockLevel()->Level() == kFactoryLevel)) {
            m_log.DebugPrint(QStringLiteral("Attempt to set factory setting: ") + copy->Value()->ValueName());
            continue;
        }
        const double value = copy->Value()->DblValue();
        try {
            copy->Value()->WriteValue(value);
        } catch (const std::exception& e) {
            DebuggingFlags::DebugTrace(QStringLiteral("toolAutoTune.RestoreNodeParams P%1 err=%2")
                                           .arg(item.number)
                                           .arg(netlib::failureDescription(e)),
                                       -1);
            // The retry test needs the error number that an OutsideError carries; after another
            // kind of failure the value is traced but not held.
            const auto* outside = dynamic_cast<const netlib::OutsideError*>(&e);
            if (held && source && outside && TestSettings::worthRetrying(outside->number()))
                held->holdValue(*source, value);
        }
    }
}

bool TunerSnapshot::CheckDriveStatus() const {
    netlib::FieldObj* notReady = m_binding.field(TunerField::NotReady);
    if (!notReady) return true;
    // The value from before the refresh decides: the drive is reported as not ready even if the
    // refresh clears the field, and the new value can count only in a later call.
    if (notReady->FieldVal() != 0) {
        notReady->RefreshField();
        return true;
    }
    return IsAlertPresent();
}

bool TunerSnapshot::IsAlertPresent() const {
    // Refreshed first, so the answer does not rest on an old reading. Without the field the node's
    // own AlertPresent() answers, and with no node the result is false.
    if (netlib::FieldObj* alert = m_binding.field(TunerField::AlertPresent)) {
        alert->RefreshField();
        return alert->FieldVal() != 0;
    }
    netlib::PhysDriveObj* node = m_binding.node();
    return node && node->AlertPresent();
}

} // namespace halvane
