#pragma once
// Number-format strings of the values library ("#,##0", "#,##0.000", "0.0",
// "#,##0;-#,##0;OFF"): up to three sections (positive; negative; zero), a ","
// in the digits asks for thousands separators, the digits after "." give the
// decimals ("#" optional, "0" fixed); whole-number digits without a "0" write no
// zero before the point ("#,###.0": 0.5 -> ".5"); other characters are copied as written.
// A value halfway between two shown values rounds to the even one (2.5 -> "2").

#include <QtCore/QString>

namespace netlib::NumberFormat {

QString FormatNumber(double value, const QString& format);

} // namespace netlib::NumberFormat
