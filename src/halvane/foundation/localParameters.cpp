/*
 * Holds one private copy per requested parameter and writes the copies' numeric values back to the
 * node on commit.
 */
#include "halvane/foundation/localParameters.h"

#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

// Constructor and destructor are defined here because destroying the copies needs the complete
// ValueObj, which the header only declares.
localParameters::localParameters() = default;
localParameters::~localParameters() = default;

netlib::ValueObj* localParameters::LclParameter(std::int32_t pNum) {
    // Checked before the lookup, so even a copy already made is not returned once the node is
    // gone.
    if (!m_node)
        throw netlib::OutsideError(static_cast<std::int32_t>(0x800A005Bu), QStringLiteral("localParameters"),
                                   QStringLiteral("Object variable or With block variable not set"));
    if (!m_node->ParamExists(pNum)) return nullptr;
    const QString key = QString::number(pNum);
    for (const auto& [k, copy] : m_copies)
        if (k == key) return copy.get();
    auto copy = std::make_unique<netlib::ValueObj>();
    m_node->Param(pNum)->CopyTo(copy.get());
    // Taken before the move empties copy. The object itself stays put when the vector grows, so
    // pointers handed out earlier remain valid.
    netlib::ValueObj* raw = copy.get();
    m_copies.emplace_back(QString::number(raw->Number()), std::move(copy));
    return raw;
}

void localParameters::setNodeRef(netlib::PhysDriveObj* theNode) {
    m_node = theNode;
}

void localParameters::CommitChanges() {
    if (!m_node || !m_node->NodeReady()) return;
    // Unedited copies are written too, so they replace a value the node took on since the copy was
    // made.
    for (const auto& [key, copy] : m_copies)
        m_node->Param(copy->Number())->Value()->setDblValue(copy->Value()->DblValue());
}

} // namespace halvane
