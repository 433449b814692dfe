/*
 * Maps appointments, their treatments and fee items, day notes and complaints to and from JSON
 * rows, and holds the helpers for an appointment with its details. Appointments and day notes pass
 * through `FieldCipher` in both directions, so the reader sees opened values and the encrypted row
 * is made last; complaints are encrypted on writing. An incomplete appointment row is still read,
 * with placeholders, but is marked as malformed and deleted, and `toJson` refuses to write it. The
 * `copyWith` methods change a copy and leave the original as it is.
 */
#include "model/Appointment.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/SharedColumns.h"

namespace tolvane {

namespace {

const QString kAppointment = QStringLiteral("appointment");
const QString kAppointmentTreatment = QStringLiteral("appointment_treatment");
const QString kHeilpraktikerItem = QStringLiteral("appointment_heilpraktiker_item");
const QString kDayNote = QStringLiteral("calendar_day_note");
const QString kAppointmentPainAreas = QStringLiteral("pain_areas");

// An empty change means "keep the field", so `copyWith` can pass each member on without checking
// it.
template <typename T>
void applyAppointmentChange(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}
// For a nullable field the change holds an optional inside an optional. An empty outer one keeps
// the value, while a set outer one with nothing inside clears it, for example to take an
// appointment out of its room.
template <typename T>
void applyAppointmentChange(CompactOptional<T>& field,
                            const std::optional<typename CompactOptional<T>::Optional>& change) {
  if (change) field = *change;
}
// This overload and the next are needed because the field's type differs from the one in the
// change, so the first template could not deduce a single T.
void applyAppointmentChange(CommonText& field, const std::optional<QString>& change) {
  if (change) field = *change;
}
void applyAppointmentChange(PackedDateTime& field, const std::optional<DateTime>& change) {
  if (change) field = *change;
}

// Absent (or null) gives the fallback; a present value must be parsable text.
DateTime appointmentTimestampOr(const RowReader& r, const char* key, const DateTime& fallback) {
  if (r.isNull(key)) return fallback;
  return r.timestampStrict(key, TimeConv::ToLocal);
}

std::optional<DateTime> appointmentTimestampOrNull(const RowReader& r, const char* key) {
  if (r.isNull(key)) return std::nullopt;
  return r.timestampStrict(key, TimeConv::ToLocal);
}

// Integer or integer text that must be present and parse.
qint64 requiredAppointmentInt(const RowReader& r, const char* key) {
  // Both 12 and "12" are accepted. The two failures below tell a missing value from an unreadable
  // one, and the function relies on `fail` not returning.
  if (auto v = r.int6(key)) return *v;
  if (r.isNull(key)) r.fail(key, QStringLiteral("missing required key"));
  r.fail(key, QStringLiteral("not an integer: ") + jsonValueText(*r.find(key)));
}

// Placeholder for a missing start or end; such a row is also marked as malformed.
DateTime epochLocal() { return DateTime::fromMicrosecondsSinceEpoch(0, false); }

}  // namespace

// ------------------------------------------------------------- Appointment

bool Appointment::isMalformedRow(const Json& row) {
  // A missing patient is allowed only for a blocker. Null and absent columns are treated alike by
  // `isNull`.
  const RowReader r(row, kAppointment);
  const bool blocker = r.exactlyTrue("blocker");
  return r.isNull("start") || r.isNull("end") || r.isNull("therapist_id") || r.isNull("office_id") ||
         (r.isNull("patient_id") && !blocker);
}

Appointment Appointment::fromJson(const Json& input) {
  // `row` and the reader refer to what `opened` gives out, so `opened` has to stay in scope until
  // the end of the method.
  const FieldCipher::OpenedRow opened = FieldCipher::instance().openRow(kAppointment, input);
  const Json& row = *opened;
  const RowReader r(row, kAppointment);
  Appointment a;
  a.id = r.int2("id");
  a.patientId = r.int2("patient_id", 0);
  a.therapistId = r.int2("therapist_id", 0);
  a.prescriptionId = r.int2("prescription_id");
  a.officeId = r.int2("office_id", 0);
  a.roomId = r.int2("room_id");
  a.units = r.int3("units");
  a.start = appointmentTimestampOr(r, "start", epochLocal());
  a.end = appointmentTimestampOr(r, "end", epochLocal());
  a.status = r.text("status", QStringLiteral("planned"));
  a.type = r.text("type", QStringLiteral("physiotherapie"));
  a.statusReason = r.textOrNull("status_reason");
  a.note = r.textOrNull("note");
  a.report = r.textOrNull("report");
  a.reportUpdatedAt = appointmentTimestampOrNull(r, "report_updated_at");
  a.createdAt = appointmentTimestampOrNull(r, "created_at");
  a.nonBillable = r.boolOr("non_billable", false);
  a.homeVisit = r.boolOr("home_visit", false);
  a.blocker = r.boolOr("blocker", false);
  a.videoTherapy = r.exactlyTrue("video_therapy");
  // Tested on the opened row, and before the next line, which uses the result. A row without
  // "therapist_id" gets therapist 0, is marked as malformed and therefore reads as deleted, even
  // if its own "deleted" is false.
  a.readAsMalformed = isMalformedRow(row);
  a.deleted = r.boolOr("deleted", false) || a.readAsMalformed;
  return a;
}

Json Appointment::toJson() const {
  // Writing would replace the missing columns by the placeholders from reading, such as id 0 or
  // the epoch, and would store the deleted mark that reading set.
  if (readAsMalformed) {
    throw MalformedRowWriteError(
        QStringLiteral("appointment %1 was read from an incomplete row and is not written back")
            .arg(id ? QString::number(*id) : QStringLiteral("(new)"))
            .toStdString());
  }
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  // A null patient is read as 0; a blocker therefore writes null again instead of a patient with
  // id 0.
  m["patient_id"] = blocker ? Json(nullptr) : Json(patientId);
  m["therapist_id"] = therapistId;
  m["prescription_id"] = jsonOrNull(prescriptionId);
  m["room_id"] = jsonOrNull(roomId);
  m["units"] = jsonOrNull(units);
  m["start"] = writeTimestamp(start.value());
  m["end"] = writeTimestamp(end.value());
  m["status"] = toStd(status);
  m["type"] = toStd(type);
  m["status_reason"] = jsonOrNull(statusReason);
  m["note"] = jsonOrNull(note);
  m["report"] = jsonOrNull(report);
  m["report_updated_at"] = writeTimestamp(reportUpdatedAt);
  // Left out instead of written as null when unknown, unlike the other optional columns.
  if (createdAt) m["created_at"] = writeTimestamp(*createdAt);
  m["non_billable"] = nonBillable;
  m["home_visit"] = homeVisit;
  m["blocker"] = blocker;
  m["video_therapy"] = videoTherapy;
  m["deleted"] = deleted;
  // Encryption comes last, when all columns are in place.
  return FieldCipher::instance().encryptRow(kAppointment, m);
}

const CommonText& Appointment::plannedStatus() {
  // Created on the first call and then shared; the returned reference stays valid for later
  // callers.
  static const CommonText planned(QStringLiteral("planned"));
  return planned;
}

const CommonText& Appointment::physiotherapyType() {
  static const CommonText physiotherapy(QStringLiteral("physiotherapie"));
  return physiotherapy;
}

Appointment Appointment::copyWith(const Changes& c) const {
  // Everything without a change below is carried over, such as patient, practice, report and the
  // malformed mark. A copy of a malformed appointment can therefore not be written either, even
  // when its times are set and `deleted` is changed to false.
  Appointment a = *this;
  applyAppointmentChange(a.therapistId, c.therapistId);
  applyAppointmentChange(a.start, c.start);
  applyAppointmentChange(a.end, c.end);
  applyAppointmentChange(a.prescriptionId, c.prescriptionId);
  applyAppointmentChange(a.roomId, c.roomId);
  applyAppointmentChange(a.units, c.units);
  applyAppointmentChange(a.status, c.status);
  applyAppointmentChange(a.type, c.type);
  applyAppointmentChange(a.statusReason, c.statusReason);
  applyAppointmentChange(a.note, c.note);
  applyAppointmentChange(a.nonBillable, c.nonBillable);
  applyAppointmentChange(a.homeVisit, c.homeVisit);
  applyAppointmentChange(a.videoTherapy, c.videoTherapy);
  applyAppointmentChange(a.deleted, c.deleted);
  return a;
}

// --------------------------------------------------- Appointment treatment

AppointmentTreatment AppointmentTreatment::fromJson(const Json& row) {
  const RowReader r(row, kAppointmentTreatment);
  AppointmentTreatment t;
  t.id = r.int2("id");
  // The time is kept as parsed and written with `writeTimestampAsHeld`, unlike the local times of
  // appointments. The two calls belong together; changing one alone would alter the round trip.
  t.createdAt = r.timestampStrict("created_at", TimeConv::AsParsed);
  t.officeId = r.int1("office_id");
  t.appointmentId = r.int1("appointment_id");
  t.treatmentId = r.int1("treatment_id");
  return t;
}

Json AppointmentTreatment::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestampAsHeld(createdAt);
  m["office_id"] = officeId;
  m["appointment_id"] = appointmentId;
  m["treatment_id"] = treatmentId;
  return m;
}

// ------------------------------------------------ Heilpraktiker fee item

AppointmentHeilpraktikerItem AppointmentHeilpraktikerItem::fromJson(const Json& row) {
  const RowReader r(row, kHeilpraktikerItem);
  AppointmentHeilpraktikerItem i;
  i.id = r.int6("id");
  i.appointmentId = requiredAppointmentInt(r, "appointment_id");
  i.officeId = requiredAppointmentInt(r, "office_id");
  // The fee columns are read and written by a shared pair of helpers, `readFeeLine` and
  // `writeFeeLine`; only the ids are handled here.
  sharedcolumns::readFeeLine(r, i);
  return i;
}

Json AppointmentHeilpraktikerItem::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["appointment_id"] = appointmentId;
  m["office_id"] = officeId;
  sharedcolumns::writeFeeLine(*this, m);
  return m;
}

// -------------------------------------------------------- Calendar day note

CalendarDayNote CalendarDayNote::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kDayNote, input);
  const RowReader r(row, kDayNote);
  CalendarDayNote n;
  n.id = r.int2("id");
  n.officeId = r.int1("office_id");
  // A note without a date gets the current one, and `toJson` then writes that date.
  n.date = r.dateOrNull("date").value_or(DateTime::now());
  n.note = r.lenientText("note");
  n.createdAt = r.timestampOrNow("created_at", TimeConv::ToLocal);
  n.updatedAt = r.timestampOrNow("updated_at", TimeConv::ToLocal);
  n.deleted = r.boolOr("deleted", false);
  return n;
}

Json CalendarDayNote::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["date"] = writeDate(date);
  m["note"] = toStd(note);
  m["created_at"] = writeTimestamp(createdAt);
  m["updated_at"] = writeTimestamp(updatedAt);
  m["deleted"] = deleted;
  return FieldCipher::instance().encryptRow(kDayNote, m);
}

// ---------------------------------------------------------------- Complaint

Complaint Complaint::fromPainArea(const PainArea& area) {
  Complaint c;
  c.id = area.id;
  c.patientId = area.patientId;
  c.officeId = area.officeId;
  c.createdAt = area.createdAt;
  c.data = area.data;
  return c;
}

Json Complaint::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["patient_id"] = patientId;
  m["office_id"] = officeId;
  m["created_at"] = writeTimestamp(createdAt);
  m["data"] = data;
  // The cipher is given the name "pain_areas", in keeping with the pain areas that `fromPainArea`
  // copies from.
  return FieldCipher::instance().encryptRow(kAppointmentPainAreas, m);
}

// ---------------------------------------------------------- With details

const CommonOptionalText& AppointmentWithDetails::prescriptionFormType() const {
  // The method returns a reference, so the empty result needs an object that outlives the call.
  // The next two methods do the same.
  static const CommonOptionalText none;
  return prescription ? prescription->formType : none;
}

const CommonOptionalText& AppointmentWithDetails::prescriptionInsuredType() const {
  static const CommonOptionalText none;
  return prescription ? prescription->insuredType : none;
}

const QStringList& AppointmentWithDetails::missingPrescriptionFields() const {
  static const QStringList none;
  if (!prescription) return none;
  // The digest carries two label lists, and `prescriptionLabels` says which one applies to this
  // appointment. Without a selection the result is empty even if a digest is present.
  switch (prescriptionLabels) {
    case kLabelsWithGkv:
      return prescription->missingFields.withGkv();
    case kLabelsWithoutGkv:
      return prescription->missingFields.withoutGkv();
    default:
      return none;
  }
}

void AppointmentWithDetails::setPrescriptionValues(CompactOptional<QString> formType,
                                                   CompactOptional<QString> insuredType, QStringList missingFields) {
  // With no value at all the digest is dropped, and the selection is reset along with it so that
  // the two stay in step.
  if (!formType && !insuredType && missingFields.isEmpty()) {
    prescription = nullptr;
    prescriptionLabels = kNoLabels;
    return;
  }
  PrescriptionDigest digest;
  digest.formType = formType.toOptional();
  digest.insuredType = insuredType.toOptional();
  digest.missingFields = MissingFieldLabels(std::move(missingFields), {});
  // A new digest is built instead of changing the old one, because copies of this object share it
  // through the pointer and must keep their values.
  prescription = std::make_shared<const PrescriptionDigest>(std::move(digest));
  // The labels were put into the first list of the digest, so the selection must point to that
  // list for `missingPrescriptionFields` to return them.
  prescriptionLabels = kLabelsWithGkv;
}

AppointmentWithDetails AppointmentWithDetails::copyWith(std::optional<Appointment> newAppointment,
                                                        std::shared_ptr<const Therapist> newTherapist,
                                                        std::optional<QList<Treatment>> newTreatments) const {
  AppointmentWithDetails d = *this;
  if (newAppointment) d.appointment = std::move(*newAppointment);
  // A null therapist means "keep", so this method cannot remove one. Treatments differ: a given
  // empty list replaces the old list, and only an absent one keeps it.
  if (newTherapist) d.therapist = std::move(newTherapist);
  if (newTreatments) d.treatments = std::move(*newTreatments);
  return d;
}

}  // namespace tolvane
