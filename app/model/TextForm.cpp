/*
 * Turns values into the short texts that stand for records when they are written out. One group of
 * functions renders a single value each (a real, a byte array, a type name), and TextForm strings
 * such texts together. A form starts with the name and opening bracket, grows through raw(), which
 * add() and personal() also end in, and is closed by done(). The recordText overloads for the read
 * models use that same path, while the one for a unit position joins its text by hand.
 */
#include "model/TextForm.h"

#include "model/Appointment.h"
#include "model/Patient.h"

#include <QLocale>

#include <cxxabi.h>

#include <cstdlib>

namespace tolvane {

QString recordText(const AppointmentWithDetails& value) {
  return records::TextForm("AppointmentWithDetails").add("appointment", value.appointment.value()).done();
}

QString recordText(const PatientWithDetails& value) {
  return records::TextForm("PatientWithDetails").add("patient", value.patient).done();
}

QString recordText(const UnitPosition& value) {
  const QString units = value.firstUnit == value.lastUnit
                            ? QString::number(value.firstUnit)
                            : QString::number(value.firstUnit) + QChar(0x2013) + QString::number(value.lastUnit);
  return QStringLiteral("PrescriptionAppointmentPosition(") + units + QLatin1Char('/') + QString::number(value.total) +
         QLatin1Char(')');
}

}  // namespace tolvane

namespace tolvane::records {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString realText(double value) {
  // The shortest digits that still read back as the same double, so 0.1 prints as "0.1" and not
  // with a tail of rounding digits.
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  // 3 reads "3.0": a real keeps its decimal point; inf, nan and exponents
  // are left as they are.
  bool plain = true;
  // A minus sign counts as plain, so -2 becomes "-2.0"; the point in "0.5" or the letters of "inf"
  // stop the suffix.
  for (const QChar c : text)
    if (!(c.isDigit() || c == QLatin1Char('-'))) plain = false;
  if (plain) text += QStringLiteral(".0");
  return text;
}

QString bytesText(const QByteArray& value) {
  QStringList parts;
  parts.reserve(value.size());
  // Where char is signed, the byte 0xFF would print as -1 without the cast; with it the range is 0
  // to 255.
  for (const char c : value) parts << QString::number(static_cast<unsigned char>(c));
  return joinedText(parts, QLatin1Char('['), QLatin1Char(']'));
}

QString typeNameText(const std::type_info& type) {
  int status = 0;
  // With no buffer passed in, the result is allocated with malloc and belongs to the caller. It is
  // therefore copied into `name` before std::free, which also accepts the null pointer of a failed
  // call.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
  std::free(demangled);
  // Template arguments are not part of the short name.
  const qsizetype angle = name.indexOf(QLatin1Char('<'));
  // Searching backwards from the "<" keeps a "::" inside the arguments from being taken for the
  // type's own scope: in "a::B<c::D>" the cut falls after "a::".
  const qsizetype scopeEnd = name.lastIndexOf(QStringLiteral("::"), angle < 0 ? -1 : angle);
  if (scopeEnd >= 0) name = name.mid(scopeEnd + 2);
  return name;
}

QString entityText(const std::type_info& type, const QString& idText) {
  return typeNameText(type) + QStringLiteral("(id: ") + idText + QLatin1Char(')');
}

QString joinedText(const QStringList& parts, QLatin1Char open, QLatin1Char close) {
  return open + parts.join(QStringLiteral(", ")) + close;
}

TextForm::TextForm(const char* name, Brackets brackets)
    : text_(QLatin1String(name) + (brackets == Brackets::braces ? QLatin1Char('{') : QLatin1Char('('))),
      close_(brackets == Brackets::braces ? QLatin1Char('}') : QLatin1Char(')')) {}

TextForm& TextForm::raw(const char* field, const QString& text) {
  if (!first_) text_ += QStringLiteral(", ");
  first_ = false;
  text_ += QLatin1String(field) + QStringLiteral(": ") + text;
  return *this;
}

// The closing bracket goes into the returned copy only, so text_ stays open and calling done()
// twice gives the same text.
QString TextForm::done() const { return text_ + close_; }

}  // namespace tolvane::records
