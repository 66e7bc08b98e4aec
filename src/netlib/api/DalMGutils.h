#pragma once
// The stimulus-helper utility's version report.

#include <QtCore/QByteArray>

namespace netlib::DalMGutils {

/// "x.y.z" CR LF and the utility's folder and file name, as 8-bit text.
QByteArray GenVersionStr();

} // namespace netlib::DalMGutils
