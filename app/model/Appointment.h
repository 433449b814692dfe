#pragma once
// Appointments and what hangs on them: treatment links, Heilpraktiker fee
// positions, the practice's notes per calendar day, and the read model the
// calendar and appointment screens show (with the complaint it carries).

#include "core/CommonText.h"
#include "core/CompactOptional.h"
#include "core/CompactShared.h"
#include "core/DateTime.h"
#include "core/PackedDateTime.h"
#include "core/PackedText.h"
#include "core/Json.h"
#include "core/SharedRow.h"
#include "model/Catalogue.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/PrescriptionDigest.h"
#include "model/Staff.h"
#include "model/WorkingTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvane {

// Raised by toJson for an entity that was read from a damaged row: its
// fallback values (deleted, epoch times) must never reach the backend.
class MalformedRowWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Appointment {
  static constexpr const char* kTable = "appointment";

  CompactOptional<qint64> id;
  qint64 patientId = 0;  // written as null for a blocker
  qint64 therapistId = 0;
  CompactOptional<qint64> prescriptionId;
  qint64 officeId = 0;
  CompactOptional<qint64> roomId;
  CompactOptional<qint64> units;
  // In 8 bytes each (the calendar holds 200,000 rows); read as DateTime.
  PackedDateTime start = DateTime::fromMicrosecondsSinceEpoch(0, false);
  PackedDateTime end = DateTime::fromMicrosecondsSinceEpoch(0, false);
  // Value names of AppointmentStatus and AppointmentType, each held once
  // for every row with the same value.
  CommonText status = plannedStatus();
  CommonText type = physiotherapyType();
  RareText statusReason;  // given with a status change (a cancellation); most rows have none
  // Free texts, each in one block of its own (see PackedText).
  PackedText note;
  PackedText report;  // treatment report
  CompactOptional<DateTime> reportUpdatedAt;
  CompactOptional<DateTime> createdAt;
  bool nonBillable = false;
  bool homeVisit = false;
  bool blocker = false;  // a blocked time without patient
  bool videoTherapy = false;
  bool deleted = false;

  // Set when the row lacked start, end, therapist_id, office_id or (for a
  // non-blocker) patient_id. Such an appointment is read as deleted with
  // epoch times so that it drops out of every list; it is never written
  // back (toJson raises), so that a save cannot delete the real row on the
  // backend. Not a column.
  bool readAsMalformed = false;

  // Whether a backend row (decrypted or not) lacks a value the appointment
  // needs; such a row is read as malformed.
  static bool isMalformedRow(const Json& row);
  static Appointment fromJson(const Json& row);
  // Encrypted backend map. created_at is left out when empty. Throws
  // MalformedRowWriteError for an appointment read from a malformed row.
  Json toJson() const;

  // Plain fields: a value replaces, nothing keeps. Doubly optional fields:
  // outer empty keeps, an inner empty clears. id, patientId, officeId,
  // report, reportUpdatedAt, createdAt and blocker are always kept.
  struct Changes {
    std::optional<qint64> therapistId;
    std::optional<DateTime> start;
    std::optional<DateTime> end;
    std::optional<std::optional<qint64>> prescriptionId;
    std::optional<std::optional<qint64>> roomId;
    std::optional<std::optional<qint64>> units;
    std::optional<QString> status;
    std::optional<QString> type;
    std::optional<std::optional<QString>> statusReason;
    std::optional<std::optional<QString>> note;
    std::optional<bool> nonBillable;
    std::optional<bool> homeVisit;
    std::optional<bool> videoTherapy;
    std::optional<bool> deleted;
  };
  Appointment copyWith(const Changes& changes) const;
  // The defaults of status and type, held once.
  static const CommonText& plannedStatus();
  static const CommonText& physiotherapyType();
  // Field by field: the read models tell changed rows from unchanged ones.
  bool operator==(const Appointment&) const = default;
};

// Links an appointment to one treatment of the catalogue.
struct AppointmentTreatment {
  static constexpr const char* kTable = "appointment_treatment";

  std::optional<qint64> id;
  DateTime createdAt;  // held in the zone the text states, written back as held
  qint64 officeId = 0;
  qint64 appointmentId = 0;
  qint64 treatmentId = 0;

  static AppointmentTreatment fromJson(const Json& row);
  Json toJson() const;
  // Field by field: the read models tell changed rows from unchanged ones.
  bool operator==(const AppointmentTreatment&) const = default;
};

// One fee position of the GebüH or GOÄ billed on a Heilpraktiker appointment.
struct AppointmentHeilpraktikerItem {
  static constexpr const char* kTable = "appointment_heilpraktiker_item";

  std::optional<qint64> id;
  qint64 appointmentId = 0;
  qint64 officeId = 0;
  QString type;  // the fee schedule: "GebüH" or GOÄ
  QString code;  // the position's number in its schedule
  QString name;
  qint64 priceCents = 0;
  bool isAnalog = false;  // an analogue position of its schedule
  qint64 sortOrder = 0;
  bool deleted = false;

  static AppointmentHeilpraktikerItem fromJson(const Json& row);
  Json toJson() const;
};

// A free text the practice keeps for one calendar day.
struct CalendarDayNote {
  static constexpr const char* kTable = "calendar_day_note";

  std::optional<qint64> id;
  qint64 officeId = 0;
  // Local midnight of the day the text states. A row without a readable
  // date gives the current date and time.
  DateTime date = DateTime::today();
  QString note;
  DateTime createdAt = DateTime::now();
  DateTime updatedAt = DateTime::now();
  bool deleted = false;

  static CalendarDayNote fromJson(const Json& row);
  Json toJson() const;
};

// A patient's complaint, copied from a pain-area row.
struct Complaint {
  std::optional<qint64> id;
  qint64 patientId = 0;
  qint64 officeId = 0;
  DateTime createdAt;
  Json data = Json::object();  // the pain area's drawing data

  static Complaint fromPainArea(const PainArea& area);
  // Encrypted as a row of pain_areas.
  Json toJson() const;
};

// One appointment's share of the units of its prescription. The units in
// 32 bits, as the build's table of positions holds them: 24 bytes in each
// of 200,000 items instead of 32.
struct UnitPosition {
  qint32 firstUnit = 1;  // counting from 1
  qint32 lastUnit = 1;
  qint64 total = 0;  // the prescription's number of appointments
  CompactOptional<DateTime> prescriptionDate;  // issue date, else date (in 8 bytes: 200,000 items)

  bool operator==(const UnitPosition&) const = default;
};

// An item without a position holds none in its own first unit, which
// counts from 1.
template <>
struct CompactAbsent<UnitPosition> {
  static UnitPosition absent() noexcept {
    UnitPosition none;
    none.firstUnit = std::numeric_limits<qint32>::min();
    return none;
  }
  static bool isAbsent(const UnitPosition& p) noexcept { return p.firstUnit == std::numeric_limits<qint32>::min(); }
  static UnitPosition present(UnitPosition p) noexcept { return p; }
};

// The read model of the calendar and appointment screens; the data layer
// derives everything beyond the appointment. Therapist and patient are
// shared between the items of one build and never null. The appointment is
// the table's own row, the complaint one shared copy per pain area and the
// room one shared copy per room, not a copy in each item: read them
// through `->`. A calendar holds 200,000 items: the flags stand together in
// the room the shared row leaves after its pointer, the optional values
// take none beside their own. The prescription's form type, insured type
// and missing-field labels are the same for every appointment of one
// prescription: the item points at the prescription's digest, which holds
// them, and reads them through the accessors below.
struct AppointmentWithDetails {
  [[no_unique_address]] SharedRow<Appointment> appointment;
  bool isFirstOfPatient = false;
  bool isLastOfPatient = false;
  bool anamnesisDue = false;
  bool consentMissing = false;
  bool prescriptionIncomplete = false;
  bool heldEmailPending : 1 = false;  // an e-mail naming it waits for approval
  bool coPaymentDue : 1 = false;
  // Which of the digest's label lists the item shows (only the first
  // appointment of a prescription shows any); set with the digest.
  std::uint8_t prescriptionLabels : 2 = kNoLabels;
  // Therapist, patient, treatments, complaint and room in 8 bytes each
  // (core/CompactShared.h): a build makes one handle per value and copies
  // it into every item that names the value.
  CompactShared<Therapist> therapist;
  // For a blocker the placeholder patient "Freier" "Termin".
  CompactShared<Patient> patient;
  CompactSharedList<Treatment> treatments;
  CompactSharedOptional<Complaint> complaint;
  CompactSharedOptional<Room> room;  // only with the practice's room management
  // The digest of the prescription the appointment is booked on; none
  // without one.
  Shared<PrescriptionDigest> prescription;
  CompactOptional<UnitPosition> unitPosition;

  static constexpr std::uint8_t kNoLabels = 0;
  static constexpr std::uint8_t kLabelsWithGkv = 1;     // `missingFields.withGkv()`
  static constexpr std::uint8_t kLabelsWithoutGkv = 2;  // `missingFields.withoutGkv()`

  // Unset without a prescription.
  const CommonOptionalText& prescriptionFormType() const;
  const CommonOptionalText& prescriptionInsuredType() const;
  // The labels of the prescription's unfilled required fields that the item
  // shows; empty but on the first appointment of its prescription.
  const QStringList& missingPrescriptionFields() const;
  // For an item put together by hand: a digest of its own with these values.
  void setPrescriptionValues(CompactOptional<QString> formType, CompactOptional<QString> insuredType,
                             QStringList missingFields = {});

  // Each given argument replaces its field; everything else is carried over.
  AppointmentWithDetails copyWith(std::optional<Appointment> newAppointment = std::nullopt,
                                  std::shared_ptr<const Therapist> newTherapist = nullptr,
                                  std::optional<QList<Treatment>> newTreatments = std::nullopt) const;
};
// 128 bytes in glibc's blocks with the shared pointer's count beside it
// (200,000 items); 8 bytes more would take the next block size.
static_assert(sizeof(AppointmentWithDetails) <= 104);

}  // namespace tolvane
