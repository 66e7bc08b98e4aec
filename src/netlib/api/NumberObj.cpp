/*
 * Presents one ValueObj as numbers and text, either in raw units or multiplied by the owner's
 * display scale. Reads take the owner's raw value and scale it up; writes divide by the same scale
 * and hand the raw result back, so no value is cached here. Only the format string and some view
 * options belong to the view itself. Text goes through FormatNumber unless the owner is
 * text-valued.
 */
#include "netlib/api/NumberObj.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberFormat.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"

#include <cmath>

namespace netlib {

NumberObj::NumberObj(ValueObj* owner, bool displayView) : m_owner(owner), m_display(displayView) {
}

// The main view has scale 1, so its conversions leave the number unchanged.
static double scaleOf(const ValueObj* v, bool display) {
    return display ? v->displayScale() : 1.0;
}

double NumberObj::DblValue() const {
    return m_owner->raw() * scaleOf(m_owner, m_display);
}

// Inverse of DblValue. With a display scale of 0.01 on an integer value, 1.234 becomes 123.4 and
// is written as 123. An unscaled view passes fractions on unrounded, and infinities and NaN skip
// the rounding.
double NumberObj::rawOf(double v) const {
    const double scale = scaleOf(m_owner, m_display);
    double raw = v / scale;
    // A value in scaled display units lands on the nearest step of a whole-number register.
    if (scale != 1.0 && m_owner->IsInteger() && std::isfinite(raw)) raw = std::nearbyint(raw);
    return raw;
}

void NumberObj::setDblValue(double v) {
    m_owner->writeRaw(rawOf(v));
}

void NumberObj::setDblValue(double v, const UserEdit& user) {
    m_owner->writeRaw(rawOf(v), user);
}

QString NumberObj::Text() const {
    return TextOf(m_owner->raw());
}

// For a text-valued owner mainValue is ignored and the owner's present text is returned.
QString NumberObj::TextOf(double mainValue) const {
    if (m_owner->isTextValue()) return m_owner->textValue();
    return NumberFormat::FormatNumber(mainValue * scaleOf(m_owner, m_display), m_format);
}

QString NumberObj::TextWithUnitOf(double mainValue) const {
    return (TextOf(mainValue) + u' ' + UnitText()).trimmed();
}

void NumberObj::SetText(const QString& text) {
    setText(text, nullptr);
}

void NumberObj::SetText(const QString& text, const UserEdit& user) {
    setText(text, &user);
}

// A null user selects the plain write, otherwise the edit is passed along to the owner.
void NumberObj::setText(const QString& text, const UserEdit* user) {
    if (m_owner->isTextValue()) {
        user ? m_owner->writeText(text, *user) : m_owner->writeText(text);
        return;
    }
    bool ok = false;
    // Commas count as thousands separators, so "1,250.5" is read as 1250.5. Empty text fails the
    // conversion and throws before anything is written.
    const double v = QString(text).remove(u',').trimmed().toDouble(&ok);
    if (!ok)
        throw OutsideError(NetErrors::InvalidArgument, QStringLiteral("NumberObj:SetText"),
                           QStringLiteral("Not a number: %1").arg(text));
    user ? m_owner->writeRaw(rawOf(v), *user) : m_owner->writeRaw(rawOf(v));
}

QString NumberObj::UnitText(int) const {
    if (m_display && !m_owner->DisplayUnits().isEmpty()) return m_owner->DisplayUnits();
    return m_owner->Units();
}

QString NumberObj::LabelText() const {
    return m_owner->Description().isEmpty() ? m_owner->ParamName() : m_owner->Description();
}

QString NumberObj::CaptionText() const {
    return LabelText();
}

double NumberObj::RawValue() const {
    return m_owner->raw();
}

QByteArray NumberObj::RawBytes() const {
    return m_owner->bytes();
}

// The owner is written first, then its linked source, if there is one, gets the same raw number.
void NumberObj::WriteValue(double v) {
    const double raw = v / scaleOf(m_owner, m_display);
    m_owner->writeRaw(raw);
    if (ValueObj* source = m_owner->linkedSource()) source->writeRaw(raw);
}

void NumberObj::CommitValue(double v) {
    m_owner->commitRaw(v / scaleOf(m_owner, m_display));
}

void NumberObj::Reread() {
    m_owner->Refresh();
}

// A negative scale swaps the ends of the range: raw -10 to 100 at scale -0.5 gives a maximum of 5
// and a minimum of -50.
double NumberObj::MaxValue() const {
    const double s = scaleOf(m_owner, m_display);
    return s >= 0 ? m_owner->maxValue() * s : m_owner->minValue() * s;
}

double NumberObj::MinValue() const {
    const double s = scaleOf(m_owner, m_display);
    return s >= 0 ? m_owner->minValue() * s : m_owner->maxValue() * s;
}

void NumberObj::setDisplayFormat(const QString& f) {
    if (f == m_format) return;
    m_format = f;
    // The value is unchanged, but listeners must hear of the new format to redraw their text.
    emit m_owner->ContentChanged(m_owner->raw());
}

void NumberObj::setInitValue(double v) {
    m_owner->setInitialValue(v / scaleOf(m_owner, m_display));
}

QString NumberObj::ValueName() const {
    if (m_owner->Fields().Count() > 0) return m_owner->Fields().Item(1)->ValueText();
    return Text();
}

} // namespace netlib
