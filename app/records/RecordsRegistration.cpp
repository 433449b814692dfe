/*
 * Offers the patient image viewer, the complaint pages, the media service and the counter of
 * pending items to the shell, each through a callback that does the registering. Most of the code
 * wires the counter: it gets its data as closures over repositories and services, so it needs no
 * access to the locator itself. Some closures hold their service, some hold it weakly, and others
 * look it up again at each call. The comparison that decides whether a proposal differs from the
 * patient is kept in one static, which can be set before or after the counter exists.
 */
#include "records/RecordsRegistration.h"

#include "access/AccessSessionService.h"
#include "access/PermissionService.h"
#include "core/Launch.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/services/PublicConfigService.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncManager.h"
#include "records/ComplaintPages.h"
#include "records/PatientImageViewerPage.h"
#include "records/PendingItems.h"
#include "records/PatientMediaService.h"
#include "records/PatientMediaTab.h"
#include "shell/ProcessState.h"
#include "shell/AreaRegistration.h"
#include "shell/routing/RoutePages.h"

namespace tolvane::records {
namespace {

// Registers the page of PatientImageViewerRoute.
void registerPatientImageViewerPage(ServiceLocator& locator) {
  // The factory runs once per page request and uses the locator it captured by reference, so the
  // locator has to outlive the route registration.
  shell::registerRoutePage(QString::fromLatin1(shell::PatientImageViewerRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             shell::PatientImageViewerRouteArgs args;
                             // A route without arguments of this type gives a null pointer, and
                             // the page then opens with the default arguments.
                             if (const auto* a = r.route.argsAs<shell::PatientImageViewerRouteArgs>()) args = *a;
                             return new PatientImageViewerPage(locator, viewerSourcesFrom(locator), args.patientId,
                                                               args.initialImages, args.initialIndex, r.parent);
                           });
}

// The single place of the comparison, shared by setPendingProposalDiffers() and the counter's
// source. As a local static it is created on first use, so the setter does not depend on the order
// in which other statics are set up.
ProposalDiffers& pendingDiffers() {
  static ProposalDiffers differs;
  return differs;
}

// Leaves without registering when the counter already exists or when one of the two repositories
// is missing, so a second call does not replace a running counter. The other services are optional
// and only leave sources unset or answering with a default.
void registerPendingItems(ServiceLocator& locator) {
  if (locator.isRegistered<PendingItemsCounter>() || !locator.isRegistered<EntityRepository>() ||
      !locator.isRegistered<PrescriptionRepository>())
    return;
  // The closures below share ownership of both repositories, which therefore live at least as long
  // as the sources that use them.
  std::shared_ptr<EntityRepository> entities = locator.get<EntityRepository>();
  std::shared_ptr<PrescriptionRepository> prescriptions = locator.get<PrescriptionRepository>();
  PendingItemsCounter::Sources s;
  s.prescriptions = [prescriptions] { return prescriptions->watchPrescriptionsWithDetails(); };
  s.patients = [entities] { return entities->watchAllShared<Patient>(); };
  s.signatures = [entities] { return entities->watchAll<PatientSignature>(); };
  s.images = [entities] { return entities->watchAll<PatientImage>(); };
  s.invoices = [entities] { return entities->watchAll<Invoice>(); };
  s.messages = [entities] { return entities->watchAll<SentEmail>(); };
  s.bankTransactions = [entities] { return entities->watchAll<BankTransaction>(); };
  if (locator.isRegistered<OfficeService>()) {
    // Held weakly, so the counter does not keep the office service alive; each closure has to lock
    // it and provide an answer for the case that it is gone.
    std::weak_ptr<OfficeService> office = locator.get<OfficeService>();
    s.office = [office] {
      if (const auto o = office.lock()) return o->watchOffice();
      return Stream<std::optional<Office>>();
    };
    s.messagingEnabled = [office] {
      const auto o = office.lock();
      // Without the service messaging counts as enabled.
      return !o || o->messagingEnabledFlag().state();
    };
    s.messagingChanges = [office] {
      if (const auto o = office.lock()) return o->messagingEnabledFlag().changes();
      return Stream<bool>();
    };
    s.refreshMessaging = [office] {
      // The service is passed as the context of the launched check, and the result of the call is
      // not used here; a change reaches the counter through the flag's own stream.
      if (const auto o = office.lock()) launch(o->isMessagingEnabled(), o.get());
    };
  }
  if (locator.isRegistered<SyncManager>()) {
    std::weak_ptr<SyncManager> sync = locator.get<SyncManager>();
    s.dataReady = [sync] {
      const auto m = sync.lock();
      // The opposite default to messaging: without the sync manager the data counts as not ready.
      return m && m->initialLoadFinished().state();
    };
    s.dataReadyChanges = [sync] {
      if (const auto m = sync.lock()) return m->initialLoadFinished().changes();
      return Stream<bool>();
    };
  }
  s.treatments = [entities] { return entities->watchAll<Treatment>(); };
  s.serviceBlocks = [entities] { return entities->watchAll<HeilpraktikerServiceBlock>(); };
  // Looked up when the lists are followed: a new sign-in's first load
  // follows them anew from the repositories' new shared streams.
  ServiceLocator* services = &locator;
  // Captures a pointer to the locator instead of a repository, and asks it at every call. A
  // repository that is registered later or replaced is thus picked up the next time this is
  // called; until then the stream is empty.
  s.appointments = [services] {
    if (services->isRegistered<AppointmentRepository>())
      return services->get<AppointmentRepository>()->watchAppointments();
    return Stream<AppointmentItems>::empty();
  };
  s.therapists = [services] {
    if (services->isRegistered<TherapistRepository>()) return services->get<TherapistRepository>()->watchTherapists();
    return Stream<TherapistItems>::empty();
  };
  s.access = [services] {
    if (services->isRegistered<access::AccessSessionService>())
      return services->get<access::AccessSessionService>()->changes();
    return Stream<access::ActiveAccess>::empty();
  };
  s.permissions = [services] {
    if (services->isRegistered<access::PermissionService>())
      return services->get<access::PermissionService>()->permissionsStream();
    return Stream<RolePermissions>::empty();
  };
  s.bankLinkOffered = [services] {
    // The setting says "hide" and the source says "offered", hence the negation. With no config
    // service the bank link is offered; with hideBankConnection() true it is not.
    return !services->isRegistered<PublicConfigService>() || !services->get<PublicConfigService>()->hideBankConnection();
  };
  s.emailDomainOffered = [services] {
    return !services->isRegistered<PublicConfigService>() || !services->get<PublicConfigService>()->hideEmailDomain();
  };
  s.waitlistFreeSlots = [] { return shell::waitlistFreeSlotCount().state(); };
  s.waitlistFreeSlotChanges = [] { return shell::waitlistFreeSlotCount().changes(); };
  s.onboardingSaving = [] { return shell::onboardingSaving().state(); };
  s.onboardingSavingChanges = [] { return shell::onboardingSaving().changes(); };
  // Read at each count, so a comparison handed in later still takes part.
  s.differs = [](const PatientSignature& signature, const Patient& patient) {
    // As long as no comparison was handed in this gives false, so no proposal is reported as
    // differing.
    return pendingDiffers() && pendingDiffers()(signature, patient);
  };
  s.now = [] { return DateTime::now(); };
  auto viewModel = std::make_shared<PendingItemsCounter>(std::move(s));
  locator.registerSingleton<PendingItemsCounter>(viewModel);
  if (locator.isRegistered<PublicConfigService>()) {
    // The connection below lasts as long as the config service. A shared pointer in its closure
    // would keep the counter alive for that whole time.
    std::weak_ptr<PendingItemsCounter> counter = viewModel;
    // The config service is both sender and context, so the connection ends with it and not with
    // the counter; that is why the closure must lock the counter before each recount.
    QObject::connect(locator.get<PublicConfigService>().get(), &PublicConfigService::changed,
                     locator.get<PublicConfigService>().get(), [counter] {
                       if (const auto c = counter.lock()) c->recount();
                     });
  }
}

}  // namespace

// Replaces the earlier comparison without starting a recount, so counts already made stay as they
// are until the counter next counts.
void setPendingProposalDiffers(std::function<bool(const PatientSignature&, const Patient&)> differs) {
  pendingDiffers() = std::move(differs);
}

// Only describes what the area offers; the pages and services are registered when the shell runs
// the callbacks.
shell::AreaRegistration recordsArea() {
  using K = shell::RegistrationKind;
  using shell::OfferKind;
  // The callbacks capture this reference and run after the function has returned. That works
  // because it refers to the locator's single instance and not to a local object.
  ServiceLocator& locator = ServiceLocator::instance();
  return {QStringLiteral("records"),
          {shell::offer(OfferKind::Page, "patient image viewer", [&locator] { registerPatientImageViewerPage(locator); }),
           shell::offer(OfferKind::Page, "complaints", [&locator] { registerComplaintPages(locator); }),
           shell::serviceOffer<PatientMediaService>(78, K::Singleton, &registerRecordsServices),
           shell::serviceOffer<PendingItemsCounter>(82, K::Singleton, &registerPendingItems)}};
}

}  // namespace tolvane::records
