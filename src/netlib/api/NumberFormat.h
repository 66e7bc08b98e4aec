#pragma once
// Number-format strings of the values library ("#,##0", "#,##0.000", "0.0",
// "#,##0;-#,##0;OFF"): up to three sections (positive; negative; zero), a ","
// in the digits asks for thousands separators, the digits after "." give the
// decimals ("#" optional, "0" fixed); whole-number digits without a "0" write no
// zero before the point ("#,###.0": 0.5 -> ".5"); "e-0" or "E+00" after the digits
// writes the number in scientific form ("0.00e-0": 0.006 -> "6.00e-3"; "-" signs only
// a negative exponent, "+" every one); other characters are copied as written.
// A value halfway between two shown values rounds to the even one (2.5 -> "2").

#include <QtCore/QString>

namespace netlib::NumberFormat {

QString FormatNumber(double value, const QString& format);

} // namespace netlib::NumberFormat
