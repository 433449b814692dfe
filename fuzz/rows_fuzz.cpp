// The client's readers of backend rows: the row as JSON text, read by every
// entity's fromJson (through RowReader) and the field cipher's row
// decryption. A reader may refuse a row with an exception; it must not
// crash, hang or read out of bounds.
//
// The synchronisation finds a page's rows in its text and parses each row
// alone, with the bulk parser or (where that refuses) the strict pass and
// the parser: wherever it takes either way, the rows must be exactly those
// of the whole text parsed at once, to the kind of every number (and the
// text JSON at all), else the target stops.
#include "core/Json.h"
#include "data/sync/PageText.h"
#include "core/JsonRead.h"
#include "model/Accounts.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/FieldCipher.h"
#include "model/GkvPayer.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "model/Staff.h"
#include "model/Waitlist.h"
#include "model/WorkingTime.h"

#include "FuzzSupport.h"

#include <exception>

using namespace tolvane;

namespace {

template <class T>
void readAs(const Json& row) {
  try {
    (void)T::fromJson(row);
  } catch (const std::exception&) {
  }
}

}  // namespace

namespace {

// The rows found in the text against the text parsed whole.
void compareRowSpans(const QByteArray& text, const std::optional<Json>& parsed) {
  const std::optional<std::vector<RowSpan>> spans = splitPageRows(text.constData(), size_t(text.size()), kMaxJsonDepth);
  if (!spans) return;
  if (!parsed || !parsed->is_array() || parsed->size() != spans->size()) __builtin_trap();
  for (size_t i = 0; i < spans->size(); ++i) {
    const RowSpan& span = (*spans)[i];
    if (span.offset + span.length > size_t(text.size())) __builtin_trap();
    const std::optional<Json> row =
        parseJsonBytes(QByteArray::fromRawData(text.constData() + span.offset, qsizetype(span.length)));
    if (!row || *row != (*parsed)[i]) __builtin_trap();
  }
}

// The rows the bulk parser finds and reads against the text parsed whole.
void compareBulkRows(const QByteArray& text, const std::optional<Json>& parsed) {
  const PaddedText padded(text);
  const std::optional<std::vector<RowSpan>> spans = findPageRows(padded, kMaxJsonDepth);
  if (!spans) return;
  if (!parsed || !parsed->is_array() || parsed->size() != spans->size()) __builtin_trap();
  // Each row read into the room of the row before, as the load reads them,
  // and into an empty value: both come out as the parser reads the row.
  Json reused;
  for (size_t i = 0; i < spans->size(); ++i) {
    const RowSpan& span = (*spans)[i];
    if (span.offset + span.length > size_t(text.size())) __builtin_trap();
    Json fresh;
    if (!readPageRowInto(padded, span, kMaxJsonDepth, fresh) || !identicalJson(fresh, (*parsed)[i])) __builtin_trap();
    if (!readPageRowInto(padded, span, kMaxJsonDepth, reused) || !identicalJson(reused, (*parsed)[i])) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const QByteArray text = fuzz::bytes(data, size);
  const std::optional<Json> parsed = parseJsonBytes(text);
  compareRowSpans(text, parsed);
  compareBulkRows(text, parsed);
  if (!parsed) return 0;
  // A page is a list of rows; a single row is read as well.
  const Json rows = parsed->is_array() ? *parsed : Json::array({*parsed});
  for (const Json& row : rows) {
    readAs<AccidentInsurer>(row);
    readAs<AnamnesisForm>(row);
    readAs<Appointment>(row);
    readAs<AppointmentHeilpraktikerItem>(row);
    readAs<AppointmentTreatment>(row);
    readAs<BankTransaction>(row);
    readAs<CalendarDayNote>(row);
    readAs<EmailTemplate>(row);
    readAs<Examination>(row);
    readAs<GkvBillingRun>(row);
    readAs<GkvPayer>(row);
    readAs<GkvPayerDirectoryEntry>(row);
    readAs<GkvTariff>(row);
    readAs<HealthInsurer>(row);
    readAs<HeilpraktikerServiceBlock>(row);
    readAs<HeilpraktikerServiceBlockItem>(row);
    readAs<Invoice>(row);
    readAs<InvoiceItem>(row);
    readAs<LetterDispatch>(row);
    readAs<Office>(row);
    readAs<OfficeDocument>(row);
    readAs<OfficeInvitation>(row);
    readAs<PainArea>(row);
    readAs<Patient>(row);
    readAs<PatientImage>(row);
    readAs<PatientReferral>(row);
    readAs<PatientSignature>(row);
    readAs<Prescription>(row);
    readAs<PrescriptionTreatment>(row);
    readAs<Room>(row);
    readAs<SentEmail>(row);
    readAs<Therapist>(row);
    readAs<TherapistAbsence>(row);
    readAs<TherapistFirstUnlock>(row);
    readAs<TherapistMeeting>(row);
    readAs<TherapistShift>(row);
    readAs<TherapistTreatment>(row);
    readAs<TherapistWorkingHours>(row);
    readAs<Treatment>(row);
    readAs<UserProfile>(row);
    readAs<WaitlistEntry>(row);
    readAs<WorkingTimeEntry>(row);
    readAs<WorkingTimeMonthClose>(row);
    try {
      (void)FieldCipher::instance().decryptRow(QStringLiteral("patient"), row);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
