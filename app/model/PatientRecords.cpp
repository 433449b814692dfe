/*
 * Converts the records kept beside a patient's master data between backend rows and structs, and
 * recognises and describes media the patient sent in. A typical fromJson decrypts the row under
 * its table name and reads the columns through a RowReader, and toJson builds the object and
 * encrypts it under that same name. AnamnesisForm is the exception and is plain in both
 * directions. Some columns fall back to a default while others fail the whole row, so the choice
 * of reader call per column decides which rows load. JSON kept as text in a struct is turned back
 * into structure when it is written.
 */
#include "model/PatientRecords.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/StoredEnums.h"

namespace tolvane {

namespace {

// These repeat the kTable text of the structs. They select the table for the cipher and are handed
// to the RowReader along with the row, so both directions of a record have to use the same
// constant.
const QString kImages = QStringLiteral("patient_images");
const QString kSignature = QStringLiteral("patient_signature");
const QString kReferral = QStringLiteral("patient_referral");
const QString kPainAreas = QStringLiteral("pain_areas");
const QString kAnamnesisForm = QStringLiteral("anamnesis_form");
const QString kExamination = QStringLiteral("examination");

// An integer, or the text form of another value parsed as a decimal
// integer; anything that does not give one fails the row.
qint64 requiredIntOrIntText(const RowReader& r, const char* key) {
  // The conversion is left to int6; the rest of the function only picks the error. For an
  // office_id that yields no number, a missing key and an unusable value give different messages.
  if (auto v = r.int6(key)) return *v;
  // Has to come before the next call, which dereferences what find returns for the key. Both fail
  // calls are relied on not to return, as no value follows them.
  if (!r.has(key)) r.fail(key, QStringLiteral("missing required key"));
  r.fail(key, QStringLiteral("Invalid radix-10 number: ") + jsonValueText(*r.find(key)));
}

// Structured JSON held as text goes back as structure; text that does not
// parse, or parses to null, gives an empty list.
Json jsonListFromText(const QString& text) {
  // Two cases need the empty list: the fallback covers text that cannot be parsed, and the check
  // below covers the text "null", which parses well but would otherwise write a null into a list
  // column.
  Json v = writeJsonText(text, Json::array());
  return v.is_null() ? Json::array() : v;
}

// Keeps order and duplicates. Elements that are not strings are taken over in text form, so
// PainArea::toJson later writes strings whatever the row held.
QStringList textsOfList(const RowReader& r, const char* key) {
  QStringList out;
  for (const Json& e : r.list(key)) out << jsonValueText(e);
  return out;
}

}  // namespace

// ------------------------------------------------------------ PatientImage

bool isPatientUpload(const PatientImage& medium) {
  // Without a slash lastIndexOf gives -1, and adding 1 makes mid start at 0, so a bare file name
  // is tested whole. "7/12/patient_upload_3.jpg" is cut to "patient_upload_3.jpg" and matches; a
  // path ending in a slash leaves an empty name and does not.
  const QString name = medium.imagePath.mid(medium.imagePath.lastIndexOf(QLatin1Char('/')) + 1);
  return name.startsWith(QLatin1String("patient_upload_"));
}

// Converts to local time before taking the date apart, since an upload close to midnight can fall
// on another day in UTC. Day and month are padded to two digits and the year to four, so 5 March
// 2024 reads 05.03.2024.
QString patientUploadTooltip(const PatientImage& medium) {
  const DateTime local = medium.createdAt.toLocal();
  QString text = QStringLiteral("Vom Patienten über die Patienten-App gesendet am %1.%2.%3")
                     .arg(local.day(), 2, 10, QLatin1Char('0'))
                     .arg(local.month(), 2, 10, QLatin1Char('0'))
                     .arg(local.year(), 4, 10, QLatin1Char('0'));
  const QString note = medium.note.value_or(QString()).trimmed();
  // The note is appended after the placeholders are filled instead of being passed to arg, so a
  // "%1" typed by the patient stays as written. A note of blanks alone is empty after trimming and
  // adds no second line.
  if (!note.isEmpty()) text += QStringLiteral("\n„") + note + QLatin1Char('"');
  return text;
}

// Lenient on purpose of loading: office and patient id have 0 as fallback here, whereas
// PatientSignature and PainArea fail the row when these ids give no number.
PatientImage PatientImage::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kImages, input);
  const RowReader r(row, kImages);
  PatientImage i;
  i.id = r.int6("id");
  i.officeId = r.int6("office_id", 0);
  i.patientId = r.int6("patient_id", 0);
  i.createdAt = r.timestampOrNow("created_at");
  i.title = r.lenientTextOrNull("title");
  i.note = r.lenientTextOrNull("note");
  i.imagePath = r.lenientText("image_path");
  i.imageUrl = r.lenientTextOrNull("image_url");
  i.mediaType = r.lenientText("media_type", QStringLiteral("image"));
  i.deleted = r.boolOr("deleted", false);
  // Stays unset when the row has no time. Reading it like created_at, with the current time as
  // fallback, would make an unseen upload look seen.
  i.officeSeenAt = r.timestampOrNull("office_seen_at");
  return i;
}

Json PatientImage::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["patient_id"] = patientId;
  m["created_at"] = writeTimestamp(createdAt);
  m["title"] = jsonOrNull(title);
  m["note"] = jsonOrNull(note);
  m["image_path"] = toJsonValue(imagePath);
  m["image_url"] = jsonOrNull(imageUrl);
  m["media_type"] = toJsonValue(mediaType);
  m["deleted"] = deleted;
  // Written even when unset, unlike review_status of a signature, which is then left out of the
  // row.
  m["office_seen_at"] = writeTimestamp(officeSeenAt);
  return FieldCipher::instance().encryptRow(kImages, m);
}

// -------------------------------------------------------- PatientSignature

PatientSignature PatientSignature::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kSignature, input);
  const RowReader r(row, kSignature);
  PatientSignature s;
  s.id = r.int6("id");
  s.officeId = requiredIntOrIntText(r, "office_id");
  s.patientId = requiredIntOrIntText(r, "patient_id");
  s.documentType = r.lenientText("document_type");
  s.documentVersion = r.lenientText("document_version", QStringLiteral("1.0"));
  s.storagePath = r.lenientText("storage_path");
  s.documentPdfPath = r.lenientTextOrNull("document_pdf_path");
  // The column may arrive as an object or as text holding one; both end up as the same object, and
  // toJson always sends the structured form. Null, a number or a list matches neither branch and
  // leaves proposedData unset without failing the row.
  if (const Json* v = r.find("proposed_data"); v != nullptr) {
    if (v->is_object()) {
      s.proposedData = *v;
    } else if (v->is_string()) {
      auto parsed = parseJsonText(fromStd(v->get<std::string>()));
      // Guards the dereference below: parsed is empty when the text is not JSON, and text such as
      // "[1]" parses but is rejected because it is a list.
      if (!parsed || !parsed->is_object()) r.fail("proposed_data", QStringLiteral("not a JSON object"));
      s.proposedData = std::move(*parsed);
    }
  }
  s.reviewStatus = r.lenientTextOrNull("review_status");
  s.signedAt = r.timestampOrNow("signed_at");
  s.createdAt = r.timestampOrNow("created_at");
  s.deleted = r.boolOr("deleted", false);
  return s;
}

// Leaving a key out differs from sending null: the two guarded columns are not mentioned at all
// when unset, while document_pdf_path goes out as an explicit null.
Json PatientSignature::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["patient_id"] = patientId;
  m["document_type"] = toJsonValue(documentType);
  m["document_version"] = toJsonValue(documentVersion);
  m["storage_path"] = toJsonValue(storagePath);
  m["document_pdf_path"] = jsonOrNull(documentPdfPath);
  if (proposedData) m["proposed_data"] = *proposedData;
  if (reviewStatus) m["review_status"] = toJsonValue(*reviewStatus);
  m["signed_at"] = writeTimestamp(signedAt);
  m["created_at"] = writeTimestamp(createdAt);
  m["deleted"] = deleted;
  return FieldCipher::instance().encryptRow(kSignature, m);
}

// --------------------------------------------------------- PatientReferral

PatientReferral PatientReferral::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kReferral, input);
  const RowReader r(row, kReferral);
  PatientReferral p;
  p.id = r.int2("id");
  p.createdAt = r.timestampOrNull("created_at");
  p.officeId = r.int1("office_id");
  p.patientId = r.int1("patient_id");
  p.name = r.text("name");
  p.phone = r.textOrNull("phone");
  p.email = r.textOrNull("email");
  p.contacted = r.boolOr("contacted", false);
  p.deleted = r.boolOr("deleted", false);
  return p;
}

// Omits created_at although fromJson reads it, so a round trip through this struct does not carry
// the creation time back.
Json PatientReferral::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["patient_id"] = patientId;
  m["name"] = toJsonValue(name);
  m["phone"] = jsonOrNull(phone);
  m["email"] = jsonOrNull(email);
  m["contacted"] = contacted;
  m["deleted"] = deleted;
  return FieldCipher::instance().encryptRow(kReferral, m);
}

// ---------------------------------------------------------------- PainArea

PainArea PainArea::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kPainAreas, input);
  const RowReader r(row, kPainAreas);
  PainArea p;
  p.id = r.int6("id");
  p.patientId = requiredIntOrIntText(r, "patient_id");
  p.officeId = requiredIntOrIntText(r, "office_id");
  p.description = r.lenientText("description");
  p.complaintDuration = r.lenientText("complaint_duration");
  p.painLevel = r.int6("pain_level");
  p.painCharacter = textsOfList(r, "pain_character");
  p.data = r.map("data");
  p.isCompleted = r.trueOrOne("is_completed");
  p.operated = r.trueOrOne("operated");
  p.createdAt = r.timestampOrNow("created_at");
  // The null check keeps "never updated" apart from a real time. Without it timestampOrNow would
  // supply the current moment, and toJson would then send an update that never took place.
  if (!r.isNull("updated_at")) p.updatedAt = r.timestampOrNow("updated_at");
  p.deleted = r.trueOrOne("deleted");
  return p;
}

Json PainArea::toJson() const {
  Json characters = Json::array();
  for (const QString& c : painCharacter) characters.push_back(toStd(c));
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["patient_id"] = patientId;
  m["office_id"] = officeId;
  m["description"] = toJsonValue(description);
  m["complaint_duration"] = toJsonValue(complaintDuration);
  m["pain_level"] = jsonOrNull(painLevel);
  m["pain_character"] = std::move(characters);
  // data is a freely assignable Json member, so a list, a null or a number set by a caller is
  // replaced with an empty object, and the column keeps its shape.
  m["data"] = data.is_object() ? data : Json::object();
  m["is_completed"] = isCompleted;
  m["operated"] = operated;
  m["created_at"] = writeTimestamp(createdAt);
  if (updatedAt) m["updated_at"] = writeTimestamp(*updatedAt);
  m["deleted"] = deleted;
  return FieldCipher::instance().encryptRow(kPainAreas, m);
}

// ----------------------------------------------------------- AnamnesisForm

QString AnamnesisForm::normalizeFormKind(const std::optional<QString>& text) {
  return storedName(anamnesisFormKindFromStored(text));
}

std::optional<QString> AnamnesisForm::normalizePatientGender(const std::optional<QString>& text) {
  return storedName(examinationPatientGenderFromStored(text));
}

// The row is read as it comes, with no decryption, and toJson returns it without encryption. The
// two have to stay paired: adding the cipher to one side alone would break the round trip.
AnamnesisForm AnamnesisForm::fromJson(const Json& row) {
  const RowReader r(row, kAnamnesisForm);
  AnamnesisForm f;
  f.id = r.int2("id");
  f.officeId = requiredIntOrIntText(r, "office_id");
  f.name = r.lenientText("name");
  // Held as JSON text in memory and as structure in the row; jsonListFromText in toJson is the way
  // back. answers of an Examination works the same way.
  f.fields = r.jsonTextOf("fields");
  f.showComplaints = r.boolOr("show_complaints", true);
  f.defaultForType = r.lenientTextOrNull("default_for_type");
  f.formKind = normalizeFormKind(r.lenientTextOrNull("form_kind"));
  f.patientGender = normalizePatientGender(r.lenientTextOrNull("patient_gender"));
  f.createdAt = r.timestampOrNow("created_at");
  f.updatedAt = r.timestampOrNow("updated_at");
  f.deleted = r.boolOr("deleted", false);
  return f;
}

Json AnamnesisForm::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["name"] = toJsonValue(name);
  m["fields"] = jsonListFromText(fields);
  m["show_complaints"] = showComplaints;
  // Goes out as set, without the normalising that the next two columns get.
  m["default_for_type"] = jsonOrNull(defaultForType);
  m["form_kind"] = toJsonValue(normalizeFormKind(formKind));
  m["patient_gender"] = jsonOrNull(normalizePatientGender(patientGender));
  m["created_at"] = writeTimestamp(createdAt);
  m["updated_at"] = writeTimestamp(updatedAt);
  m["deleted"] = deleted;
  return m;
}

// ------------------------------------------------------------- Examination

Examination Examination::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kExamination, input);
  const RowReader r(row, kExamination);
  Examination e;
  e.id = r.int6("id");
  e.officeId = r.int6("office_id", 0);
  e.patientId = r.int6("patient_id", 0);
  e.appointmentId = r.int6("appointment_id");
  e.prescriptionId = r.int6("prescription_id");
  e.therapistId = r.int6("therapist_id");
  e.formId = r.int6("form_id");
  e.formName = r.lenientText("form_name");
  e.answers = r.jsonTextOf("answers");
  // Uses a reader call of its own for this flag, neither boolOr nor trueOrOne; keep that in mind
  // before making the flags uniform across records.
  e.deleted = r.exactlyTrue("deleted");
  e.createdAt = r.timestampOrNow("created_at");
  e.updatedAt = r.timestampOrNow("updated_at");
  return e;
}

Json Examination::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["patient_id"] = patientId;
  m["appointment_id"] = jsonOrNull(appointmentId);
  m["prescription_id"] = jsonOrNull(prescriptionId);
  m["therapist_id"] = jsonOrNull(therapistId);
  m["form_id"] = jsonOrNull(formId);
  m["form_name"] = toJsonValue(formName);
  // Answers that cannot be parsed are written as an empty list, so text put into this member has
  // to be valid JSON or its content is lost on the next write.
  m["answers"] = jsonListFromText(answers);
  m["deleted"] = deleted;
  m["created_at"] = writeTimestamp(createdAt);
  m["updated_at"] = writeTimestamp(updatedAt);
  return FieldCipher::instance().encryptRow(kExamination, m);
}

}  // namespace tolvane
