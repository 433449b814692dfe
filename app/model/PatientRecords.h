#pragma once
// What the practice records about a patient beside the master data: media
// files, signed documents with proposed changes, referrals, complaints with
// their body-map drawing, form templates and filled examination forms.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane {

struct PatientImage {
  static constexpr const char* kTable = "patient_images";

  std::optional<qint64> id;
  qint64 officeId = 0;
  qint64 patientId = 0;
  DateTime createdAt;
  std::optional<QString> title;
  std::optional<QString> note;
  QString imagePath;
  std::optional<QString> imageUrl;
  QString mediaType = QStringLiteral("image");  // "image", "video" or "document"
  bool deleted = false;
  // When the practice marked a file that the patient uploaded as seen.
  std::optional<DateTime> officeSeenAt;

  static PatientImage fromJson(const Json& row);
  Json toJson() const;
};

// Whether the patient sent the medium through the patient app: the file's
// last path segment begins with "patient_upload_" (case as written).
bool isPatientUpload(const PatientImage& medium);
// The patient-upload mark's tooltip: "Vom Patienten über die Patienten-App
// gesendet am <dd.MM.yyyy>", and below it the trimmed note in quotes when
// there is one.
QString patientUploadTooltip(const PatientImage& medium);

struct PatientSignature {
  static constexpr const char* kTable = "patient_signature";

  std::optional<qint64> id;
  qint64 officeId = 0;
  qint64 patientId = 0;
  QString documentType;  // e.g. "anamnese", "questionnaire", "complaint_proposal"
  QString documentVersion = QStringLiteral("1.0");
  QString storagePath;  // signature image; empty for a submission without signature
  std::optional<QString> documentPdfPath;
  // Changes the patient proposed, under the patient's JSON keys, optionally
  // with a list under "complaints". Kept opaque here.
  std::optional<Json> proposedData;
  std::optional<QString> reviewStatus;  // "new", "pending", "accepted", "rejected"
  DateTime signedAt;
  DateTime createdAt;
  bool deleted = false;

  static PatientSignature fromJson(const Json& row);
  // proposed_data and review_status are sent only when present.
  Json toJson() const;
};

struct PatientReferral {
  static constexpr const char* kTable = "patient_referral";

  std::optional<qint64> id;
  std::optional<DateTime> createdAt;  // read only, never written
  qint64 officeId = 0;
  qint64 patientId = 0;
  QString name;
  std::optional<QString> phone;
  std::optional<QString> email;
  bool contacted = false;
  bool deleted = false;

  static PatientReferral fromJson(const Json& row);
  Json toJson() const;
};

// A complaint of a patient.
struct PainArea {
  static constexpr const char* kTable = "pain_areas";

  std::optional<qint64> id;
  qint64 patientId = 0;
  qint64 officeId = 0;
  QString description;
  QString complaintDuration;
  std::optional<qint64> painLevel;
  QStringList painCharacter;
  Json data = Json::object();  // body-map drawing (key "strokes") and further details
  bool isCompleted = false;
  bool operated = false;
  DateTime createdAt;
  std::optional<DateTime> updatedAt;  // sent only when present
  bool deleted = false;

  static PainArea fromJson(const Json& row);
  Json toJson() const;
  // Field by field: the read models tell changed rows from unchanged ones.
  bool operator==(const PainArea&) const = default;
};

// A questionnaire or examination form template of the practice.
struct AnamnesisForm {
  static constexpr const char* kTable = "anamnesis_form";

  std::optional<qint64> id;
  qint64 officeId = 0;
  QString name;
  QString fields = QStringLiteral("[]");  // JSON text of the form's field list, opaque here
  bool showComplaints = true;
  std::optional<QString> defaultForType;  // value name of AppointmentType
  QString formKind = QStringLiteral("anamnesis");  // stored key of AnamnesisFormKind
  std::optional<QString> patientGender;  // stored key of ExaminationPatientGender; none: all
  DateTime createdAt;
  DateTime updatedAt;
  bool deleted = false;

  static AnamnesisForm fromJson(const Json& row);
  // form_kind and patient_gender go out normalised, whatever a caller set.
  Json toJson() const;

  // The stored key of the kind whose key equals the trimmed text; anamnesis otherwise.
  static QString normalizeFormKind(const std::optional<QString>& text);
  // The stored key of female or male for a matching trimmed text; none (all) otherwise.
  static std::optional<QString> normalizePatientGender(const std::optional<QString>& text);
};

// One filled examination form.
struct Examination {
  static constexpr const char* kTable = "examination";

  std::optional<qint64> id;
  qint64 officeId = 0;
  qint64 patientId = 0;
  std::optional<qint64> appointmentId;
  std::optional<qint64> prescriptionId;
  std::optional<qint64> therapistId;
  std::optional<qint64> formId;
  QString formName;  // name of the form at the time it was filled
  QString answers = QStringLiteral("[]");  // JSON text of the answers, opaque here
  bool deleted = false;
  DateTime createdAt;
  DateTime updatedAt;

  static Examination fromJson(const Json& row);
  Json toJson() const;
};

}  // namespace tolvane
