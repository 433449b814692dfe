// The client's readers of backend rows: the row as JSON text, read by every
// entity's fromJson (through RowReader) and the field cipher's row
// decryption. A reader may refuse a row with an exception; it must not
// crash, hang or read out of bounds.
#include "core/Json.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const std::optional<Json> parsed = parseJsonBytes(fuzz::bytes(data, size));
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
