#pragma once
// Working copies of node parameters for windows that edit several values and
// write them to the motor together. A window hands over the node (NodeRef), asks
// for the copy of each parameter it edits (LclParameter), binds its editors to
// the copies and calls CommitChanges to write them all back; until then the node
// is not touched. Nothing is trapped: errors of the node reach the caller.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace netlib {
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class localParameters {
public:
    localParameters();
    ~localParameters();
    localParameters(const localParameters&) = delete;
    localParameters& operator=(const localParameters&) = delete;

    /// The working copy of parameter pNum, made on first request; null when the
    /// node has no such parameter. Raises (OutsideError) when no node is set.
    netlib::ValueObj* LclParameter(std::int32_t pNum);
    /// Sets the node; copies already made stay.
    void setNodeRef(netlib::PhysDriveObj* theNode);
    void NodeRef(netlib::PhysDriveObj* theNode) { setNodeRef(theNode); }
    /// Writes every copy's numeric value into the node, in the order the copies were
    /// made; does nothing without a node or while the node is not ready. The first
    /// failing write ends the commit (the values written before it stay) and reaches the caller.
    void CommitChanges();

    /// Number of copies held.
    int count() const { return static_cast<int>(m_copies.size()); }

private:
    QPointer<netlib::PhysDriveObj> m_node;
    std::vector<std::pair<QString, std::unique_ptr<netlib::ValueObj>>> m_copies;
};

} // namespace halvane
