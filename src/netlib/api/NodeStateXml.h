#pragma once
// The drive-state XML export of a node: one document of its identity and the
// present value of every named parameter with its fields, written atomically.
// Nothing reads the document back. A node that does not answer (gone from the
// network, powered off, cable pulled) raises the library's "not responding"
// error and writes nothing.
//
//   <DriveState node="0" userId="Axis A" model="..." firmware="1.7.12" chip="..." type="96">
//     <Param number="1" name="Kv" value="10000" unit="">
//       <Field name="..." value="1" text="..."/>
//     </Param>
//   </DriveState>

#include <QtCore/QString>

namespace netlib {

class PhysDriveObj;

namespace NodeStateXml {

/// Writes the node's state to path; raises OutsideError (not responding, cannot write).
void write(const PhysDriveObj& node, const QString& path);

} // namespace NodeStateXml

} // namespace netlib
