/*
 * Gathers the areas' registrations, nested as offers, into one "host" area and passes it to the
 * shell's installer in a single call. Among them stand hooks that join two areas: such a hook
 * hands a function of one area to another, which then gets its rule or dialog at run time.
 * Building the table calls the area functions, while the hooks' own lambdas are passed on
 * uncalled. The picker of fee positions is a coroutine written here, because the catalogue and the
 * appointment page it links use different types for a position.
 */
#include "AreaRegistrations.h"

#include "access/AccessRegistration.h"
#include "access/session/SessionFrame.h"
#include "appointmentdetail/AppointmentDetailRegistration.h"
#include "appointmentdetail/HeilpraktikerPickers.h"
#include "billing/BillingRegistration.h"
#include "billing/gkv/GkvBillingRegistration.h"
#include "AppointmentsRegistration.h"
#include "booking/BookingRegistration.h"
#include "calendar/CalendarRegistration.h"
#include "communication/CommunicationRegistration.h"
#include "help/HelpRegistration.h"
#include "help/centre/StartVideoDialog.h"
#include "examinations/ExaminationsRegistration.h"
#include "history/HistoryRegistration.h"
#include "officedocuments/OfficeDocumentsRegistration.h"
#include "onboarding/OnboardingGate.h"
#include "onboarding/StartVideo.h"
#include "patients/PatientFieldVocabulary.h"
#include "patients/PatientsRegistration.h"
#include "payments/PaymentsRegistration.h"
#include "questionnaires/QuestionnairesRegistration.h"
#include "records/RecordsRegistration.h"
#include "planning/PlanningRegistration.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "practice/UsersPage.h"
#include "practice/catalogue/FeeCatalogue.h"
#include "practice/catalogue/FeePickers.h"
#include "prescriptions/PrescriptionsRegistration.h"
#include "shell/AreaRegistration.h"
#include "staff/StaffRegistration.h"
#include "statistics/StatisticsRegistration.h"

namespace tolvane::host {

namespace {

// The appointment page takes fee positions and service blocks with the
// service catalogue's choosers; the catalogue is read afresh at each opening.
QCoro::Task<std::optional<QList<appointmentdetail::HeilpraktikerPosition>>> pickCatalogPositions(
    QWidget* context, QSet<QString> presentKeys) {
  // Stays empty when no BackendClient is registered; the picker is then still shown, with nothing
  // from the catalogue in it.
  QList<practice::HeilpraktikerCatalogEntry> catalog;
  ServiceLocator& locator = ServiceLocator::instance();
  if (locator.isRegistered<BackendClient>()) {
    // The shared pointer lives in the coroutine's frame, so the client, which the load takes by
    // reference, outlives the suspension even if the locator lets go of it meanwhile.
    const std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
    catalog = co_await practice::loadHeilpraktikerCatalog(*client);
  }
  // The catalogue and the keys are moved away here, so below this line the choice is read from
  // `picked` alone.
  const std::optional<QList<practice::HeilpraktikerCatalogEntry>> picked =
      co_await practice::showFeePositionPicker(context, std::move(catalog), std::move(presentKeys));
  // No value and an empty list stay distinct for the caller: a picker that returns nullopt gives
  // nullopt, one that returns an empty list falls through the loop and gives an empty list.
  if (!picked) co_return std::nullopt;
  QList<appointmentdetail::HeilpraktikerPosition> out;
  for (const practice::HeilpraktikerCatalogEntry& e : *picked) {
    appointmentdetail::HeilpraktikerPosition p;
    p.type = e.type;
    p.code = e.code;
    p.name = e.name;
    // The upper price of the entry becomes the position's price: with priceMaxCents 2050 the
    // position starts at 2050 cents, whatever lower price the entry may have.
    p.priceCents = e.priceMaxCents;
    p.isAnalog = false;
    out << p;
  }
  co_return out;
}

// Each area function keeps its own offers together, so a further area needs one more entry here
// and no change to installAreaRegistrations.
shell::AreaRegistration hostArea() {
  using shell::OfferKind;
  return {QStringLiteral("host"),
          {shell::areaOffer(access::accessArea()),
           shell::areaOffer(appointmentsArea()),
           shell::areaOffer(bookingArea()),
           shell::areaOffer(calendarArea()),
           shell::areaOffer(communication::communicationArea()),
           shell::areaOffer(patients::patientsArea()),
           shell::areaOffer(records::recordsArea()),
           shell::areaOffer(questionnaires::questionnairesArea()),
           shell::areaOffer(examinations::examinationsArea()),
           shell::areaOffer(officedocs::officeDocumentsArea()),
           // The open-item counter compares proposals as the patient page does.
           shell::offer(OfferKind::Hook, "pending proposal comparison",
                        [] {
                          // The comparison is set as a function without captures, so it holds no
                          // state and depends only on the signature and patient given to each
                          // call.
                          records::setPendingProposalDiffers(
                              [](const PatientSignature& signature, const Patient& patient) {
                                // One proposed change is enough to count as differing; an empty
                                // list of changes means the proposal matches the patient.
                                return !patients::proposedChangesOfSignature(signature, patient).isEmpty();
                              });
                        }),
           shell::areaOffer(planningArea()),
           shell::areaOffer(payments::paymentsArea()),
           shell::areaOffer(prescriptionsArea()),
           shell::areaOffer(appointmentDetailArea()),
           shell::offer(OfferKind::Hook, "appointment catalogue pickers",
                        [] {
                          // Both choosers are filled in before the struct is moved into the
                          // install call. The service block picker is assigned as it is, while the
                          // positions go through the converting coroutine above.
                          appointmentdetail::HeilpraktikerPickers pickers;
                          pickers.pickCatalogPositions = pickCatalogPositions;
                          pickers.pickServiceBlocks = practice::showServiceBlockPicker;
                          appointmentdetail::installHeilpraktikerPickers(std::move(pickers));
                        }),
           shell::areaOffer(staffArea()),
           shell::areaOffer(billingArea()),
           shell::areaOffer(gkvBillingArea()),
           shell::areaOffer(history::historyArea()),
           shell::areaOffer(statisticsArea()),
           // The guide character's hint service and controller, and its part
           // of the main scaffold.
           shell::areaOffer(help::helpArea()),
           // The start video after the first-start wizard is the help
           // centre's, offered only where the video can be watched.
           shell::offer(OfferKind::Hook, "start video",
                        [] { onboarding::registerStartVideoDialog(help::startVideoDialogIfPublished()); }),
           shell::offer(OfferKind::Page, "office", [] { practice::registerOfficePage(ServiceLocator::instance()); }),
           // The first-start wizard over the routed content.
           shell::offer(OfferKind::Hook, "onboarding gate", &onboarding::installOnboardingGate),
           // The progress card layer, and the session handling and logout
           // over the root navigator.
           shell::offer(OfferKind::Hook, "session frame", &access::installSessionFrame)}};
}

}  // namespace

// Builds the whole table anew at each call and remembers nothing, so keeping it to one call is up
// to the caller.
void installAreaRegistrations() { shell::installArea(hostArea()); }

}  // namespace tolvane::host
