/*
 * Converts stored rows into the lists and texts the tabs show, and fee positions back into rows.
 * No function keeps state, and filtering or sorting works on a copy, so the caller's lists stay as
 * they were. Fee positions make a round trip: rows become sorted positions without a sort number,
 * and list order alone supplies that number when they become rows again. The orphan count runs
 * over the same filtered rows as the orphan list, so the two cannot disagree about deleted
 * appointments.
 */
#include "appointmentdetail/DetailTabLists.h"

#include "appointments/AppointmentStatusRules.h"
#include "core/Json.h"
#include "model/StoredEnums.h"
#include "slotgrid/TherapistFilterChip.h"

#include <algorithm>

namespace tolvane::appointmentdetail {

QList<HeilpraktikerPosition> positionsFromItems(QList<AppointmentHeilpraktikerItem> items) {
  items.erase(std::remove_if(items.begin(), items.end(), [](const auto& i) { return i.deleted; }), items.end());
  // Stable, so rows with equal sortOrder keep the order they came in.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  QList<HeilpraktikerPosition> out;
  out.reserve(items.size());
  for (const AppointmentHeilpraktikerItem& i : items)
    out << HeilpraktikerPosition{i.id, i.type, i.code, i.name, i.priceCents, i.isAnalog};
  return out;
}

QList<AppointmentHeilpraktikerItem> itemsFromPositions(const QList<HeilpraktikerPosition>& positions,
                                                       qint64 appointmentId, qint64 officeId) {
  QList<AppointmentHeilpraktikerItem> out;
  out.reserve(positions.size());
  for (int i = 0; i < positions.size(); ++i) {
    const HeilpraktikerPosition& p = positions[i];
    AppointmentHeilpraktikerItem row;
    row.appointmentId = appointmentId;
    row.officeId = officeId;
    row.type = p.type;
    row.code = p.code;
    row.name = p.name;
    row.priceCents = p.priceCents;
    row.isAnalog = p.isAnalog;
    // Numbering restarts from the list: rows read with sortOrder 0, 2 and 5 go back as 0, 1 and 2.
    row.sortOrder = i;
    out << row;
  }
  return out;
}

QString positionCodeText(const HeilpraktikerPosition& position) {
  return position.type + QLatin1Char(' ') + position.code + (position.isAnalog ? QStringLiteral("a") : QString());
}

// The sign is split off first because -5 / 100 is 0 and would lose the minus: -5 gives "-0,05 €".
// Cents are padded to two digits, so 1205 gives "12,05 €".
QString positionPriceText(qint64 cents) {
  const qint64 magnitude = cents < 0 ? -cents : cents;
  return QStringLiteral("%1%2,%3 €")
      .arg(cents < 0 ? QStringLiteral("-") : QString())
      .arg(magnitude / 100)
      .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QList<Appointment> orphanRows(const PrescriptionWithDetails& orphan) {
  QList<Appointment> out;
  for (const Appointment& a : orphan.appointments)
    if (!a.deleted) out << a;
  std::stable_sort(out.begin(), out.end(), [](const Appointment& a, const Appointment& b) { return a.start.isBefore(b.start); });
  return out;
}

int orphanPastPlanned(const PrescriptionWithDetails& orphan, const DateTime& now) {
  int n = 0;
  for (const Appointment& a : orphanRows(orphan))
    if (isPastPlannedAppointment(a, now)) ++n;
  return n;
}

QList<AnamnesisForm> examinationFormsFor(const QList<AnamnesisForm>& forms, const std::optional<QString>& patientGender) {
  // Imported and hand-typed rows carry "weiblich", "W" or " Female " as
  // well as the stored names: read as the calendar reads a gender.
  const std::optional<GenderType> gender = parseGenderType(patientGender);
  // A form drops out only on a clear mismatch. When the gender is unset or neither male nor
  // female, neither test below matches and every form stays.
  QList<AnamnesisForm> out;
  for (const AnamnesisForm& f : forms) {
    const ExaminationPatientGender only = examinationPatientGenderFromStored(f.patientGender);
    if (gender == GenderType::male && only == ExaminationPatientGender::female) continue;
    if (gender == GenderType::female && only == ExaminationPatientGender::male) continue;
    out << f;
  }
  return out.isEmpty() ? forms : out;
}

// Text that does not parse, or is not an array, counts as recording no answers. One answerable
// field is enough to end the search.
bool examinationRecordsAnswers(const AnamnesisForm& form) {
  const std::optional<Json> fields = parseJsonText(form.fields);
  if (!fields || !fields->is_array()) return false;
  for (const Json& field : *fields) {
    if (!field.is_object()) continue;
    const auto it = field.find("type");
    // A missing or non-string type reaches the mapping as nullopt; the is_string test keeps get
    // from being asked to read another JSON type as text.
    const std::optional<QString> type =
        it != field.end() && it->is_string() ? std::optional<QString>(QString::fromStdString(it->get<std::string>()))
                                             : std::nullopt;
    const AnamnesisFieldType kind = anamnesisFieldTypeFromStored(type);
    if (kind != AnamnesisFieldType::info && kind != AnamnesisFieldType::drawing) return true;
  }
  return false;
}

}  // namespace tolvane::appointmentdetail
