/*
 * Turns the practice's repositories, DAOs and services into a struct of callbacks and runs the
 * appointment page on them. sourcesFrom() sets a callback only when its service is registered, and
 * the view model tests a callback before it relies on it. start() subscribes once; a delivery
 * copies state(), changes its fields and emits the copy. The prescription's feeds are held apart
 * because the live row can move to another prescription, which restarts them. Writes take a copy
 * of shown() as the row before, wait for the store, check that the view model still exists and
 * only then publish the result.
 */
#include "appointmentdetail/AppointmentDetailViewModel.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "access/PermissionService.h"
#include "appointmentdetail/AppointmentDetailRules.h"
#include "booking/requests/BookingRequestDecisions.h"
#include "appointments/ExaminationForms.h"
#include "appointments/AppointmentDetailRules.h"
#include "appointments/AppointmentStatusRules.h"
#include "appointments/SpacingRules.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TherapistSchedule.h"
#include "mails/AppointmentMails.h"
#include "core/Launch.h"
#include "hooks/TherapistOpening.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "appointmentdetail/PictureUpload.h"
#include "model/HomeVisitSettings.h"
#include "shell/PatientRecordViews.h"
#include "core/Log.h"
#include "data/repositories/WeakEntityWatch.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/DataServices.h"
#include "printouts/AppointmentOverviewOutput.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "ui/Launch.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

// Wraps a DAO's by-id watch method as a callback that holds the DAO weakly: the page does not
// prolong the DAO's life, and a call after its end gives an empty stream. Both template types
// follow from the arguments, so passing PainAreaDao::watchByPatientId yields a function from an id
// to a stream of pain area lists.
template <class Dao, class T>
std::function<Stream<T>(qint64)> byIdOf(std::shared_ptr<Dao> dao, Stream<T> (Dao::*method)(qint64) const) {
  std::weak_ptr<Dao> weak = dao;
  return [weak, method](qint64 id) {
    if (auto d = weak.lock()) return ((*d).*method)(id);
    return Stream<T>::empty();
  };
}

// A blocker, or a patient id of 0 or below, counts as no patient, and start() then opens none of
// the patient's feeds. start() asks once, so those feeds stay with the patient the page was opened
// for.
std::optional<qint64> patientIdOf(const AppointmentDetailState& s) {
  if (!s.appointment || s.appointment->appointment->blocker || s.appointment->appointment->patientId <= 0)
    return std::nullopt;
  return s.appointment->appointment->patientId;
}

// The rule functions work on plain values while the feeds deliver shared items. The copies made
// here lose the items' identity, so callers look up the shared item again by id before they put a
// result into the state.
QList<AppointmentWithDetails> valuesOf(const AppointmentItems& items) {
  QList<AppointmentWithDetails> out;
  out.reserve(items.size());
  for (const auto& item : items) out.append(*item);
  return out;
}

// Two rows are equal when their JSON and their deleted flag agree. A row whose JSON cannot be
// built counts as different, which costs one extra publish but never hides a change.
bool sameRow(const Shared<Appointment>& a, const Appointment& b) {
  if (!a) return false;
  try {
    return a->toJson() == b.toJson() && a->deleted == b.deleted;
  } catch (...) {
    return false;
  }
}

const QString kAppointmentSaveFailed = QStringLiteral("Fehler beim Speichern des Termins.");

}  // namespace

namespace {

// The page's feeds of the shared read models and the appointment's writes.
void addRecordSources(AppointmentDetailViewModel::Sources& s, ServiceLocator& locator) {
  // A repository that is not registered leaves its callbacks unset, which the view model reads as
  // "feature not there". The callbacks hold weak pointers and lock them per call, so they do not
  // keep a repository alive; after its end the watches give empty streams.
  if (locator.isRegistered<PrescriptionRepository>()) {
    std::weak_ptr<PrescriptionRepository> weak = locator.get<PrescriptionRepository>();
    s.prescription = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchPrescriptionWithDetails(id);
      return Stream<std::optional<PrescriptionWithDetails>>::empty();
    };
    s.patientPrescriptions = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchByPatient(id);
      return Stream<PrescriptionItems>::empty();
    };
  }
  if (locator.isRegistered<AppointmentRepository>()) {
    std::weak_ptr<AppointmentRepository> weak = locator.get<AppointmentRepository>();
    s.prescriptionAppointments = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchAppointmentsOfPrescription(id);
      return Stream<AppointmentItems>::empty();
    };
    s.patientAppointments = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchAppointmentsOfPatient(id);
      return Stream<AppointmentItems>::empty();
    };
    s.appointments = [weak] {
      if (auto r = weak.lock()) return r->watchAppointments();
      return Stream<AppointmentItems>::empty();
    };
  }
  if (locator.isRegistered<PatientRepository>()) {
    std::weak_ptr<PatientRepository> weak = locator.get<PatientRepository>();
    // The patient's next appointment from the patient's own rows: the page
    // then does not wait for (nor scan) every appointment of the window.
    if (locator.isRegistered<db::AppointmentDao>()) {
      std::weak_ptr<db::AppointmentDao> dao = locator.get<db::AppointmentDao>();
      // The DAO's row stream is handed to the repository, which builds the details from it, so
      // both have to be alive; with either one gone the stream is empty.
      s.patient = [weak, dao](qint64 id) {
        auto r = weak.lock();
        auto d = dao.lock();
        if (r && d) return r->watchPatientWithDetailsFromRows(id, d->watchByPatientId(id));
        return Stream<std::optional<PatientWithDetails>>::empty();
      };
    } else {
      s.patient = [weak](qint64 id) {
        if (auto r = weak.lock()) return r->watchPatientWithDetails(id);
        return Stream<std::optional<PatientWithDetails>>::empty();
      };
    }
  }
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.invoices = watchAllWhileAlive<Invoice>(weak);
    s.officeDocuments = watchAllWhileAlive<OfficeDocument>(weak);
    s.treatments = watchAllWhileAlive<Treatment>(weak);
    s.rooms = watchAllWhileAlive<Room>(weak);
    s.therapists = watchAllWhileAlive<Therapist>(weak);
    s.appointmentRow = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchEntityById<Appointment>(id);
      return Stream<std::optional<Appointment>>::empty();
    };
    // The lambda is no coroutine itself: it returns the repository's task, or that of a small
    // lambda without captures. A coroutine lambda reads its captures through the closure object,
    // which may be gone when it resumes; this form has nothing to lose. Failure is reported as
    // false, without a cause.
    s.update = [weak](Appointment before, Appointment after) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateChanged<Appointment>(before, after);
    };
    // For callers that need the cause of a failure: applyAppointmentChange() passes the exception
    // to mapOverlapError. The co_return after the throw is never reached, yet it has to stay,
    // since it makes the lambda a coroutine. That way the exception arrives at the caller's
    // co_await and not at the call itself.
    s.updateOrThrow = [weak](Appointment before, Appointment after) -> QCoro::Task<void> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<void> { throw std::runtime_error("no repository"); co_return; }();
      return r->updateChangedOrThrow<Appointment>(before, after);
    };
    s.updateFields = [weak](qint64 id, Json fields) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateFields<Appointment>(id, std::move(fields));
    };
  }
}

// The patient's record tables, the office and what the signed-in user may do.
void addAccessSources(AppointmentDetailViewModel::Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<JoinTableRepository>()) {
    std::weak_ptr<JoinTableRepository> weak = locator.get<JoinTableRepository>();
    // A missing repository throws here instead of returning quietly, so that saveTreatments()
    // reports a failure and does not show treatments that were not stored.
    s.syncTreatments = [weak](qint64 id, QList<qint64> ids) -> QCoro::Task<void> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<void> { throw std::runtime_error("no repository"); co_return; }();
      return r->syncAssociations<AppointmentTreatment, Appointment, Treatment>(id, std::move(ids));
    };
  }
  if (locator.isRegistered<db::PainAreaDao>())
    s.complaints = byIdOf(locator.get<db::PainAreaDao>(), &db::PainAreaDao::watchByPatientId);
  if (locator.isRegistered<db::PatientImageDao>())
    s.media = byIdOf(locator.get<db::PatientImageDao>(), &db::PatientImageDao::watchByPatientId);
  if (locator.isRegistered<db::PatientSignatureDao>())
    s.signatures = byIdOf(locator.get<db::PatientSignatureDao>(), &db::PatientSignatureDao::watchByPatientId);
  if (locator.isRegistered<OfficeService>()) {
    // The service is held by QPointer, which turns null when the object is destroyed, and is
    // tested at each call like the weak pointers elsewhere.
    QPointer<OfficeService> service(locator.get<OfficeService>().get());
    s.office = [service] { return service ? service->watchOffice() : Stream<std::optional<Office>>::empty(); };
  }
  if (locator.isRegistered<access::AccessSessionService>()) {
    QPointer<access::AccessSessionService> service(locator.get<access::AccessSessionService>().get());
    // With the session service gone the role is receptionist, the same fallback role() uses when
    // this callback is unset.
    s.role = [service] { return service ? access::roleOfAccess(service->current()) : UserRole::receptionist; };
    s.signedInTherapistId = [service]() -> std::optional<qint64> {
      if (!service) return std::nullopt;
      const access::ActiveAccess& a = service->current();
      // Only a therapist's access that carries a therapist id gives an id. For other roles the
      // result is none, and start() then opens no feed for today's list.
      if (access::roleOfAccess(a) != UserRole::therapist || !a.therapistId) return std::nullopt;
      return a.therapistId;
    };
  }
  if (locator.isRegistered<access::PermissionService>()) {
    std::weak_ptr<access::PermissionService> weak = locator.get<access::PermissionService>();
    // No text means "allowed". Once the permission service is gone the callback therefore has to
    // return a refusal; an empty result would grant the action.
    s.actionRefusal = [weak](const QString& action) -> std::optional<QString> {
      if (auto p = weak.lock()) return p->appointmentTimeChangeRefusal(action);
      return QStringLiteral("Keine Berechtigung.");
    };
  }
  if (locator.isRegistered<db::AppointmentDao>() && locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<db::AppointmentDao> dao = locator.get<db::AppointmentDao>();
    std::weak_ptr<EntityRepository> entities = locator.get<EntityRepository>();
    // The indexed query per therapist, not a read of every appointment.
    s.activeBetween = [dao, entities](const DateTime& from, const DateTime& to) {
      QList<Appointment> out;
      auto d = dao.lock();
      auto e = entities.lock();
      if (!d || !e) return out;
      // Therapists without an id are left out, as there is nothing to query by. The result comes
      // grouped by therapist and is not sorted by time across them.
      for (const Therapist& t : e->getAll<Therapist>())
        if (t.id) out << d->activeOfTherapistBetween(*t.id, from, to);
      return out;
    };
  }
  if (locator.isRegistered<db::AppointmentDao>()) {
    std::weak_ptr<db::AppointmentDao> dao = locator.get<db::AppointmentDao>();
    // Serves the travel time check after a home visit is marked. With the DAO gone the list is
    // empty, so no neighbour can cause a warning.
    s.therapistActiveBetween = [dao](qint64 therapistId, const DateTime& from, const DateTime& to) {
      auto d = dao.lock();
      return d ? d->activeOfTherapistBetween(therapistId, from, to) : QList<Appointment>();
    };
  }
  if (locator.isRegistered<access::PermissionService>()) {
    std::weak_ptr<access::PermissionService> weak = locator.get<access::PermissionService>();
    // A permission service that no longer exists answers false, so nothing is permitted by its
    // absence.
    s.can = [weak](OfficePermission permission) {
      auto p = weak.lock();
      return p && p->can(permission);
    };
  }
}

// Bulk writes, the Heilpraktiker items and the patient's files.
void addFileSources(AppointmentDetailViewModel::Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.updateAll = [weak](QList<std::pair<Appointment, Appointment>> rows) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateAllChanged<Appointment>(std::move(rows));
    };
    // A one-time read, unlike the watched forms below: a later change to the blocks does not
    // arrive through this callback until it is called again.
    s.serviceBlocks = [weak] {
      auto r = weak.lock();
      return r ? r->getAll<HeilpraktikerServiceBlock>() : QList<HeilpraktikerServiceBlock>();
    };
    s.forms = [weak] {
      if (auto r = weak.lock()) return r->watchAll<AnamnesisForm>();
      return Stream<QList<AnamnesisForm>>::empty();
    };
    if (locator.isRegistered<BackendClient>()) {
      std::weak_ptr<BackendClient> client = locator.get<BackendClient>();
      // May stay null when no office service is registered. uploadPicture is set all the same and
      // tests the pointer at each call, answering with no picture.
      QPointer<OfficeService> office;
      if (locator.isRegistered<OfficeService>()) office = locator.get<OfficeService>().get();
      s.uploadPicture = [weak, client, office](qint64 patientId,
                                               QByteArray jpeg) -> QCoro::Task<std::optional<PatientImage>> {
        auto r = weak.lock();
        auto c = client.lock();
        if (!r || !c || !office) return []() -> QCoro::Task<std::optional<PatientImage>> { co_return std::nullopt; }();
        qint64 officeId = 0;
        // The office id is read when a picture is uploaded, not when the sources are built. The
        // callback is a plain function, so an exception from here would escape at the call; it is
        // turned into the same empty result as a missing service.
        try {
          officeId = office->currentOfficeId();
        } catch (...) {
          return []() -> QCoro::Task<std::optional<PatientImage>> { co_return std::nullopt; }();
        }
        return storePatientPicture(*c, *r, officeId, patientId, std::move(jpeg));
      };
      // This lambda is a coroutine with captures, so its closure has to stay alive across each
      // suspension; ownedCoroutine wraps it. The locked pointers r and c are locals of the
      // coroutine and keep both services alive until the document is stored. The result is the
      // stored medium's id, none when nothing was stored.
      s.fileDocument = ownedCoroutine([weak, client](qint64 officeId, qint64 patientId, QByteArray pdf,
                                      QString title, QString note) -> QCoro::Task<std::optional<qint64>> {
        auto r = weak.lock();
        auto c = client.lock();
        if (!r || !c) co_return std::nullopt;
        const std::optional<PatientImage> stored = co_await storePatientDocument(
            *c, *r, officeId, patientId, std::move(pdf), std::move(title), std::move(note));
        co_return stored ? stored->id : std::nullopt;
      });
      // Withdrawing a filed document is a soft delete of its row; false means that the repository
      // is gone or the delete did not succeed.
      s.withdrawDocument = ownedCoroutine([weak](qint64 patientImageId) -> QCoro::Task<bool> {
        auto r = weak.lock();
        if (!r) co_return false;
        co_return co_await r->softDelete<PatientImage>(patientImageId);
      });
      // There is no early return for a missing client: a null pointer is passed on, and
      // sendMediaByEmail decides which result that gives.
      s.sendDocumentMail = ownedCoroutine([client](qint64 patientImageId) -> QCoro::Task<MediaEmailResult> {
        auto c = client.lock();
        co_return co_await sendMediaByEmail(QPointer<BackendClient>(c.get()), patientImageId);
      });
    }
  }
  s.pickers = installedHeilpraktikerPickers();
  if (locator.isRegistered<ChildTableRepository>()) {
    // These callbacks keep a plain pointer to the locator, so the locator has to outlive the
    // Sources and the view model that holds them. The same goes for the callbacks set in
    // sourcesFrom().
    ServiceLocator* where = &locator;
    std::weak_ptr<ChildTableRepository> weak = locator.get<ChildTableRepository>();
    s.heilpraktikerItems = [where](qint64 appointmentId) {
      return fetchChildRows<AppointmentHeilpraktikerItem>(*where, appointmentId);
    };
    s.serviceBlockItems = [where](qint64 blockId) {
      return fetchChildRows<HeilpraktikerServiceBlockItem>(*where, blockId);
    };
    s.replaceHeilpraktikerItems = [weak](qint64 appointmentId,
                                         QList<AppointmentHeilpraktikerItem> rows) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->replaceChildren<AppointmentHeilpraktikerItem>(appointmentId, std::move(rows));
    };
  }
  if (locator.isRegistered<BackendClient>() && locator.isRegistered<db::PatientImageDao>()) {
    std::weak_ptr<BackendClient> client = locator.get<BackendClient>();
    std::weak_ptr<db::PatientImageDao> dao = locator.get<db::PatientImageDao>();
    // The inner coroutine takes the shared pointers as parameters, which are copied into its
    // frame. Client and DAO thus stay alive during the reload, although the outer lambda has long
    // returned. With one of them gone the task ends without an error.
    s.refreshMedia = [client, dao](qint64 patientId) -> QCoro::Task<void> {
      auto c = client.lock();
      auto d = dao.lock();
      if (!c || !d) return []() -> QCoro::Task<void> { co_return; }();
      return [](std::shared_ptr<BackendClient> c, std::shared_ptr<db::PatientImageDao> d, qint64 id) -> QCoro::Task<void> {
        co_await refreshPatientMedia(*c, *d, id);
      }(c, d, patientId);
    };
  }
  if (locator.isRegistered<db::ExaminationDao>()) {
    // Keyed by patient like the other record feeds; watchPatientRecords() narrows the rows to this
    // appointment.
    s.examinations = byIdOf(locator.get<db::ExaminationDao>(), &db::ExaminationDao::watchByPatientId);
  }
}

// The patient's records keep the one media store: these replace the direct
// writes above wherever the records area is installed.
void addRecordViewSources(AppointmentDetailViewModel::Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<shell::PatientRecordViews>() && locator.isRegistered<OfficeService>()) {
    // The patient's records keep the one media store: pictures, the reload
    // (with its prune and the file removals still to do) and filed PDFs.
    std::weak_ptr<shell::PatientRecordViews> views = locator.get<shell::PatientRecordViews>();
    QPointer<OfficeService> office = locator.get<OfficeService>().get();
    s.uploadPicture = [views, office](qint64 patientId, QByteArray jpeg) -> QCoro::Task<std::optional<PatientImage>> {
      const auto v = views.lock();
      if (!v || !office) return []() -> QCoro::Task<std::optional<PatientImage>> { co_return std::nullopt; }();
      qint64 officeId = 0;
      try {
        officeId = office->currentOfficeId();
      } catch (...) {
        return []() -> QCoro::Task<std::optional<PatientImage>> { co_return std::nullopt; }();
      }
      return v->storePicture(officeId, patientId, std::move(jpeg));
    };
    // views.lock() is evaluated at the call and its result lives in the inner coroutine's frame
    // until the reload ends. A task without a value can report a failed reload only by throwing,
    // so a false from reloadMedia becomes an exception; views that are gone end quietly.
    s.refreshMedia = [views](qint64 patientId) -> QCoro::Task<void> {
      return [](std::shared_ptr<shell::PatientRecordViews> v, qint64 id) -> QCoro::Task<void> {
        if (!v) co_return;
        const bool read = co_await v->reloadMedia(id);
        if (!read) throw std::runtime_error("the patient's media could not be read");
      }(views.lock(), patientId);
    };
    // The strings and the PDF are moved into the inner coroutine's own parameters, so they survive
    // its suspension independently of the caller's arguments.
    s.fileDocument = [views](qint64 officeId, qint64 patientId, QByteArray pdf, QString title,
                             QString note) -> QCoro::Task<std::optional<qint64>> {
      return [](std::shared_ptr<shell::PatientRecordViews> v, qint64 officeId, qint64 patientId, QByteArray pdf,
                QString title, QString note) -> QCoro::Task<std::optional<qint64>> {
        if (!v) co_return std::nullopt;
        QCoro::Task<std::optional<PatientImage>> filing =
            v->fileDocument(officeId, patientId, std::move(pdf), std::move(title), std::move(note));
        const std::optional<PatientImage> stored = co_await std::move(filing);
        co_return stored ? stored->id : std::nullopt;
      }(views.lock(), officeId, patientId, std::move(pdf), std::move(title), std::move(note));
    };
    s.withdrawDocument = [views](qint64 patientImageId) -> QCoro::Task<bool> {
      const auto v = views.lock();
      if (!v) return []() -> QCoro::Task<bool> { co_return false; }();
      return v->withdrawMedium(patientImageId);
    };
  }
}

}  // namespace

// The order of the four helpers counts for the last two: addRecordViewSources() assigns
// uploadPicture, refreshMedia, fileDocument and withdrawDocument a second time, and the later
// assignment wins. Run before addFileSources(), it would be overwritten by the direct writes.
// sendDocumentMail is set in addFileSources() only.
AppointmentDetailViewModel::Sources AppointmentDetailViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  addRecordSources(s, locator);
  addAccessSources(s, locator);
  addFileSources(s, locator);
  addRecordViewSources(s, locator);
  ServiceLocator* where = &locator;
  s.triggerChangeEmails = [where] { triggerAppointmentChangeEmails(*where); };
  // A booking request is decided here as in the calendar: the same
  // co-payment question, conditional write and answer mail.
  s.confirmRequestPrecheck = [where](QPointer<QWidget> context, Appointment request) {
    return booking::checkCoPaymentsBeforeConfirm(*where, std::move(context), std::move(request));
  };
  s.setRequestStatus = [where](qint64 appointmentId, bool confirm) {
    return booking::setBookingRequestStatus(*where, appointmentId, confirm);
  };
  // Started without being awaited, so decideBookingRequest() can clear its busy flag while the
  // mail is still being prepared.
  s.prepareDecisionMail = [where](bool confirm, QPointer<QWidget> context, qint64 patientId) {
    launch(booking::prepareBookingDecisionMail(booking::BookingDecisionServices::from(*where), confirm,
                                               std::move(context), patientId),
           nullptr);
  };
  s.openTherapist = [](QPointer<QWidget> context, qint64 therapistId) {
    // The widget is both the parent for the therapist's page and the owner of the launched task;
    // when it is already gone nothing is opened.
    if (context) ui::launch(showTherapistDetailById(context, therapistId), context.data());
  };
  s.sendOverviewMail = [where](qint64 patientId) { return sendAppointmentOverviewMail(*where, patientId); };
  // The overview's paper, file and printer as every page that offers it has them.
  AppointmentOverviewOutputs outputs = AppointmentOverviewOutputs::standard();
  s.choosePaperFormat = std::move(outputs.choosePaperFormat);
  s.keepPaperFormat = paperFormatKeeper(locator);
  s.savePdf = std::move(outputs.savePdf);
  // The treatment confirmation gets a saver with its own text, separate from the overview's
  // savePdf, while paper choice and printing come from the shared outputs.
  s.confirmationSavePdf = AppointmentOverviewOutputs::pdfSaver(QStringLiteral("Behandlungsbestätigung speichern"));
  s.printPdf = std::move(outputs.printPdf);
  s.printPdfOnPaper = std::move(outputs.printPdfOnPaper);
  s.paperLogo = paperLogoLoader(locator);
  return s;
}

AppointmentDetailViewModel::AppointmentDetailViewModel(Shared<AppointmentWithDetails> appointment, Sources sources,
                                                       ServiceLocator& locator)
    : BaseViewModel(
          [&] {
            AppointmentDetailState s;
            s.appointment = appointment ? appointment : std::make_shared<const AppointmentWithDetails>();
            s.reportText = s.appointment->appointment->report.value_or(QString());
            return s;
          }(),
          locator.get<ui::ToastService>()),
      sources_(std::move(sources)) {}

// Ends the subscriptions even when nobody called dispose() before. After an explicit dispose()
// this is a second run, so each step in there has to bear repetition.
AppointmentDetailViewModel::~AppointmentDetailViewModel() { dispose(); }

// The two prescription subscriptions are members of this class because watchPrescription() has to
// cancel them on their own. They are cancelled here, before the base class disposes of its part,
// so that neither delivers into a disposed view model.
void AppointmentDetailViewModel::dispose() {
  prescriptionSubscription_.cancel();
  prescriptionAppointmentsSubscription_.cancel();
  BaseViewModel::dispose();
}

UserRole AppointmentDetailViewModel::role() const {
  return sources_.role ? sources_.role() : UserRole::receptionist;
}

std::optional<qint64> AppointmentDetailViewModel::signedInTherapistId() const {
  return sources_.signedInTherapistId ? sources_.signedInTherapistId() : std::nullopt;
}

// Reading the time through the sources lets a caller set a fixed clock; rules that depend on
// "today" or "already over" go through this method.
DateTime AppointmentDetailViewModel::now() const { return sources_.now ? sources_.now() : DateTime::now(); }

// No text means that start and therapist may be changed. The permission's refusal is fetched first
// and handed to the shared rule together with the live row and the invoiced prescriptions. The
// tolvane:: prefix is needed, since the bare name would find this member function again.
std::optional<QString> AppointmentDetailViewModel::timeChangeRefusal() const {
  const AppointmentDetailState& s = state();
  std::optional<QString> permission =
      sources_.actionRefusal ? sources_.actionRefusal(appointmentTimeChangeAction()) : std::nullopt;
  return tolvane::timeChangeRefusal(s.shown(), s.currentPrescriptionId(), s.invoicedPrescriptionIds, permission);
}

// Judged from the live row and the invoices known at this moment, so the answer can change as
// feeds deliver. deleteAppointment() asks again right before it writes.
bool AppointmentDetailViewModel::canDelete() const {
  const AppointmentDetailState& s = state();
  return canDeleteAppointment(s.shown(), role(), s.currentPrescriptionId(), s.invoicedPrescriptionIds);
}

bool AppointmentDetailViewModel::canDetach() const {
  const AppointmentDetailState& s = state();
  return canDetachFromPrescription(s.shown(), role(), s.currentPrescriptionId(), s.invoicedPrescriptionIds);
}

// The index is stored without a range check. The tab list can shrink when a prescription or report
// goes away, and tabAt() answers with the overview for an index outside it.
void AppointmentDetailViewModel::selectTab(int index) {
  AppointmentDetailState next = state();
  next.selectedTabIndex = index;
  emit(std::move(next));
}

QHash<qint64, QString> AppointmentDetailViewModel::roomOccupancy() const {
  const Appointment& shown = state().shown();
  if (!sources_.activeBetween) return {};
  // An appointment lasts less than a day: one that overlaps starts after
  // the day before.
  const QList<Appointment> around = sources_.activeBetween(shown.start.addDays(-1), shown.end);
  return appointmentdetail::roomOccupancy(shown, around, state().therapists);
}

void AppointmentDetailViewModel::showError(const QString& text) { toast().showError(page(), text); }
void AppointmentDetailViewModel::showInfo(const QString& text) { toast().showInfo(page(), text); }
void AppointmentDetailViewModel::showDenied(const QString& text) { toast().showPermissionDenied(page(), text); }

template <class T>
void AppointmentDetailViewModel::watch(const Stream<T>& stream, std::function<void(const T&)> onData,
                                       std::optional<QString> errorToast) {
  // The error handler goes through a guarded pointer and the disposed flag, because an error may
  // be delivered when the page is already closing. Without an error text the failure is dropped,
  // and the page keeps the values it has. Nothing is returned to cancel by, so a feed that must be
  // exchanged during the page's life cannot be opened here.
  QPointer<AppointmentDetailViewModel> self(this);
  std::function<void(std::exception_ptr)> onError;
  if (errorToast) {
    onError = [self, text = *errorToast](std::exception_ptr) {
      if (self && !self->isDisposed()) self->showError(text);
    };
  } else {
    onError = [](std::exception_ptr) {};
  }
  listen<T>(stream, std::move(onData), std::move(onError));
}

void AppointmentDetailViewModel::start() {
  // A second call, or one after disposal, does nothing; without this test each feed would be
  // opened twice.
  if (started_ || isDisposed()) return;
  started_ = true;
  const std::optional<qint64> patientId = patientIdOf(state());
  const std::optional<qint64> appointmentId = state().appointment->appointment->id;

  // Comes before the row's feed so that watchedPrescriptionId_ is set when onAppointmentRow()
  // compares with it. Otherwise the first row with a prescription would look like a change and
  // restart feeds.
  watchPrescription();
  watchInvoices(appointmentId);
  if (patientId) watchPatient(*patientId);
  if (appointmentId && sources_.appointmentRow) {
    watch<std::optional<Appointment>>(
        sources_.appointmentRow(*appointmentId),
        [this](const std::optional<Appointment>& row) { onAppointmentRow(row); },
        QStringLiteral("Fehler beim Laden des Termins."));
  }
  if (const std::optional<qint64> therapistId = signedInTherapistId(); therapistId && sources_.appointments) {
    const qint64 tid = *therapistId;
    watch<AppointmentItems>(
        sources_.appointments(),
        [this, tid](const AppointmentItems& items) {
          QList<Shared<AppointmentWithDetails>> today;
          // todayAppointmentsOf works on copies. Its results are mapped back to the feed's shared
          // items by id, because the comparison below goes by identity: fresh copies would look
          // changed at each delivery.
          const QList<AppointmentWithDetails> own = todayAppointmentsOf(valuesOf(items), tid, now());
          QHash<qint64, Shared<AppointmentWithDetails>> byId;
          for (const auto& item : items)
            if (item->appointment->id) byId.insert(*item->appointment->id, item);
          for (const AppointmentWithDetails& a : own) today << byId.value(a.appointment->id.value_or(-1));
          // The feed reports changes to all watched appointments. When the therapist's items of
          // today are the same ones in the same order, nothing is published and the page is not
          // redrawn.
          if (today == state().todayAppointments) return;
          AppointmentDetailState next = state();
          next.todayAppointments = std::move(today);
          emit(std::move(next));
        },
        std::nullopt);
  }
  watchPracticeTables();
  loadHeilpraktikerData();
  if (patientId) watchPatientRecords(*patientId, appointmentId);
}

// The practice's invoices: which prescriptions are invoiced, and this
// appointment's no-show invoice.
void AppointmentDetailViewModel::watchInvoices(std::optional<qint64> appointmentId) {
  if (sources_.invoices) {
    watch<QList<Invoice>>(
        sources_.invoices(),
        [this](const QList<Invoice>& invoices) {
          // Only the set of prescription ids matters here, so an edited invoice that leaves the
          // set as it was publishes nothing.
          QSet<qint64> ids = invoicedPrescriptionIds(invoices);
          if (ids == state().invoicedPrescriptionIds) return;
          AppointmentDetailState next = state();
          next.invoicedPrescriptionIds = std::move(ids);
          emit(std::move(next));
        },
        QStringLiteral("Fehler beim Laden der Rechnungen."));
  }
  if (appointmentId && sources_.invoices) {
    const qint64 id = *appointmentId;
    watch<QList<Invoice>>(
        sources_.invoices(),
        [this, id](const QList<Invoice>& invoices) {
          const std::optional<Invoice> found = noShowInvoiceOf(invoices, id);
          // The new row replaces the old one only when it appears, disappears or differs in id,
          // status or deleted flag. The reference into the state is used before the emit only, as
          // publishing replaces the state behind it.
          const Shared<Invoice>& old = state().noShowInvoice;
          const bool same = (!found && !old) || (found && old && found->id == old->id && found->status == old->status &&
                                                 found->deleted == old->deleted);
          if (same) return;
          AppointmentDetailState next = state();
          next.noShowInvoice = found ? std::make_shared<const Invoice>(*found) : nullptr;
          emit(std::move(next));
        },
        QStringLiteral("Fehler beim Laden der Rechnungen."));
  }
}

// The patient with the patient's prescriptions and appointments.
void AppointmentDetailViewModel::watchPatient(qint64 patientId) {
  if (sources_.patientPrescriptions) {
    watch<PrescriptionItems>(
        sources_.patientPrescriptions(patientId),
        [this](const PrescriptionItems& items) {
          AppointmentDetailState next = state();
          next.patientPrescriptions = items;
          emit(std::move(next));
        },
        QStringLiteral("Fehler beim Laden der Rezepte."));
  }
  if (sources_.patient) {
    watch<std::optional<PatientWithDetails>>(
        sources_.patient(patientId),
        [this](const std::optional<PatientWithDetails>& patient) {
          // An empty delivery clears the patient. The writes below then treat the e-mail address
          // as empty and announce no mail.
          AppointmentDetailState next = state();
          next.patientWithDetails = patient ? std::make_shared<const PatientWithDetails>(*patient) : nullptr;
          emit(std::move(next));
        },
        QStringLiteral("Fehler beim Laden des Patienten."));
  }
  if (sources_.patientAppointments) {
    // This feed has its own handler because the list also decides the active treatments and the
    // patient's next appointment, which must follow each delivery.
    watch<AppointmentItems>(
        sources_.patientAppointments(patientId), [this](const AppointmentItems& items) { onPatientAppointments(items); },
        QStringLiteral("Fehler beim Laden der Termine."));
  }
}

// The practice's own tables the page picks from: documents, treatments,
// rooms, the office, the therapists and the forms.
void AppointmentDetailViewModel::watchPracticeTables() {
  // These tables belong to the practice and not to a patient, so they are watched for blockers as
  // well. Treatments and rooms report a failed load with a toast; the others fail silently and
  // leave the state's defaults or last values.
  if (sources_.officeDocuments) {
    watch<QList<OfficeDocument>>(
        sources_.officeDocuments(),
        [this](const QList<OfficeDocument>& rows) {
          AppointmentDetailState next = state();
          next.officeDocuments = rows;
          emit(std::move(next));
        },
        std::nullopt);
  }
  if (sources_.treatments) {
    watch<QList<Treatment>>(
        sources_.treatments(),
        [this](const QList<Treatment>& rows) {
          AppointmentDetailState next = state();
          next.availableTreatments = rows;
          emit(std::move(next));
        },
        QStringLiteral("Fehler beim Laden der Behandlungen."));
  }
  if (sources_.rooms) {
    watch<QList<Room>>(
        sources_.rooms(),
        [this](const QList<Room>& rows) {
          QList<Room> sorted = rows;
          // Lower-cased names put "raum b" between "Raum A" and "Raum C", where a plain comparison
          // would list it after both. The sort is stable, so names that differ only in case keep
          // the feed's order instead of swapping places from one delivery to the next.
          std::stable_sort(sorted.begin(), sorted.end(),
                           [](const Room& a, const Room& b) { return a.name.toLower() < b.name.toLower(); });
          AppointmentDetailState next = state();
          next.rooms = std::move(sorted);
          emit(std::move(next));
        },
        QStringLiteral("Fehler beim Laden der Räume."));
  }
  if (sources_.office) {
    watch<std::optional<Office>>(
        sources_.office(),
        [this](const std::optional<Office>& office) {
          AppointmentDetailState next = state();
          next.office = office ? std::make_shared<const Office>(*office) : nullptr;
          // Both a missing office and an office without a value for the switch count as "off".
          next.roomManagementEnabled = office && office->roomManagementEnabled.value_or(false);
          next.homeVisitsEnabled = HomeVisitSettings::enabled(office);
          emit(std::move(next));
        },
        std::nullopt);
  }
  if (sources_.therapists) {
    watch<QList<Therapist>>(
        sources_.therapists(),
        [this](const QList<Therapist>& therapists) {
          AppointmentDetailState next = state();
          next.therapists = therapists;
          // Derived in the same step as the list, so list and mode are published together and
          // cannot contradict each other.
          next.singleTherapistMode = onlyTherapistOrNull(therapists).has_value();
          emit(std::move(next));
        },
        std::nullopt);
  }
  if (sources_.forms) {
    watch<QList<AnamnesisForm>>(
        sources_.forms(),
        [this](const QList<AnamnesisForm>& forms) {
          AppointmentDetailState next = state();
          next.examinationForms = activeExaminationForms(forms);
          emit(std::move(next));
        },
        std::nullopt);
  }
}

// The patient's records: complaints, pictures, signatures and this
// appointment's examinations.
void AppointmentDetailViewModel::watchPatientRecords(qint64 patientId, std::optional<qint64> appointmentId) {
  if (sources_.complaints) {
    watch<QList<PainArea>>(
        sources_.complaints(patientId),
        [this](const QList<PainArea>& rows) {
          AppointmentDetailState next = state();
          next.complaints = rows;
          emit(std::move(next));
        },
        std::nullopt);
  }
  if (sources_.media) {
    watch<QList<PatientImage>>(
        sources_.media(patientId),
        [this](const QList<PatientImage>& rows) {
          // The media table holds filed documents next to pictures. Documents and deleted rows are
          // dropped here, so users of patientImages need no filter of their own.
          QList<PatientImage> images;
          for (const PatientImage& i : rows)
            if (!i.deleted && i.mediaType != QLatin1String("document")) images << i;
          AppointmentDetailState next = state();
          next.patientImages = std::move(images);
          emit(std::move(next));
        },
        QStringLiteral("Fehler beim Laden der Bilder."));
    // The backend's rows follow into the local table, which the watch shows.
    ui::launch(refreshAppointmentMedia(), this);
  }
  if (sources_.signatures) {
    watch<QList<PatientSignature>>(
        sources_.signatures(patientId),
        [this](const QList<PatientSignature>& rows) {
          AppointmentDetailState next = state();
          next.signatures = rows;
          emit(std::move(next));
        },
        std::nullopt);
  }
  if (appointmentId && sources_.examinations) {
    const qint64 id = *appointmentId;
    watch<QList<Examination>>(
        sources_.examinations(patientId),
        [this, id](const QList<Examination>& rows) {
          // The feed brings the examinations of the whole patient. For appointment 12, rows of 12,
          // a deleted one of 12 and one of 15 leave a single entry.
          QList<Examination> own;
          for (const Examination& e : rows)
            if (e.appointmentId == id && !e.deleted) own << e;
          AppointmentDetailState next = state();
          next.examinations = std::move(own);
          emit(std::move(next));
        },
        std::nullopt);
  }
}

// Called by start() and again whenever the live row names another prescription. It reads the id
// from the state, so the state has to carry the new row before the call.
void AppointmentDetailViewModel::watchPrescription() {
  // The old prescription's feeds end before the new ones start.
  prescriptionSubscription_.cancel();
  prescriptionAppointmentsSubscription_.cancel();
  const std::optional<qint64> id = state().currentPrescriptionId();
  // Remembers which prescription the feeds belong to, which may differ from the state's for a
  // while after a local write. It is set for "none" too, so that the next row without a
  // prescription is not taken for a change.
  watchedPrescriptionId_ = id;
  // With no feed to deliver anything, the fields are cleared here; otherwise the page would go on
  // showing the prescription the appointment was detached from.
  if (!id) {
    AppointmentDetailState next = state();
    next.prescription = nullptr;
    next.prescriptionAppointments = AppointmentItems();
    emit(std::move(next));
    return;
  }
  QPointer<AppointmentDetailViewModel> self(this);
  if (sources_.prescription) {
    prescriptionSubscription_ = sources_.prescription(*id).listen(
        [this](const std::optional<PrescriptionWithDetails>& p) {
          AppointmentDetailState next = state();
          next.prescription = p ? std::make_shared<const PrescriptionWithDetails>(*p) : nullptr;
          emit(std::move(next));
        },
        [self](std::exception_ptr) {
          if (self && !self->isDisposed()) self->showError(QStringLiteral("Fehler beim Laden des Rezepts."));
        });
  }
  if (sources_.prescriptionAppointments) {
    prescriptionAppointmentsSubscription_ = sources_.prescriptionAppointments(*id).listen(
        [this](const AppointmentItems& items) {
          AppointmentDetailState next = state();
          next.prescriptionAppointments = items;
          emit(std::move(next));
        },
        [](std::exception_ptr) {});
  }
}

void AppointmentDetailViewModel::onAppointmentRow(const std::optional<Appointment>& row) {
  // The batch spans the publishes of this method and those of the two methods called at its end,
  // which belong to one delivered row.
  Batch batch(*this);
  // Compared with the watched id and not with the state's. After detachFromPrescription() the
  // state already lacks the prescription, so a comparison with the state would find no change and
  // the old feeds would run on. A missing row is no change of prescription.
  const bool prescriptionChanged = row && row->prescriptionId != watchedPrescriptionId_;
  AppointmentDetailState next = state();
  if (row && row->report.value_or(QString()) != next.reportText) next.reportText = row->report.value_or(QString());
  if (row) {
    if (sameRow(next.observedAppointment, *row)) {
      // Unchanged data: keep the shared row so the state stays equal.
    } else {
      // The feed delivers the bare row without its joined data. The therapist already joined is
      // kept while the id matches; otherwise the loaded therapists are searched for the new id.
      Shared<Therapist> therapist = next.appointment->therapist;
      if (!therapist || therapist->id != row->therapistId) {
        for (const Therapist& t : next.therapists)
          if (t.id == row->therapistId) {
            therapist = std::make_shared<const Therapist>(t);
            break;
          }
      }
      // The opened appointment takes in the row as well, so that shown() still has recent data to
      // fall back on when the live row later disappears.
      next.appointment = std::make_shared<const AppointmentWithDetails>(next.appointment->copyWith(*row, therapist));
      next.observedAppointment = std::make_shared<const Appointment>(*row);
    }
  } else {
    next.observedAppointment = nullptr;
  }
  emit(std::move(next));
  // Has to follow the emit, since watchPrescription() takes the new id from the published state.
  if (prescriptionChanged) watchPrescription();
  // The next appointment depends on the start of the shown one, so moving this appointment can
  // change it although the patient's list has not been delivered again.
  recomputeNextAppointment();
}

void AppointmentDetailViewModel::onPatientAppointments(const AppointmentItems& items) {
  Batch batch(*this);
  AppointmentDetailState next = state();
  next.patientAppointments = items;
  const DateTime at = now();
  QSet<qint64> treatmentIds;
  for (const auto& item : items) {
    const Appointment& a = item->appointment;
    // Leaves the appointments that are still running or to come. At 10:00 one from 09:30 to 10:15
    // counts and one that ended at 09:59 does not; an end at exactly 10:00 still counts, because
    // isBefore is strict. Their treatment ids are collected in a set, so a treatment used by
    // several appointments appears once.
    if (a.deleted || a.blocker || isCanceledStatus(a) || a.status == QLatin1String("didNotShowUp") || a.end.isBefore(at))
      continue;
    for (const Treatment& t : item->treatments)
      if (t.id) treatmentIds.insert(*t.id);
  }
  next.activeTreatmentIds = std::move(treatmentIds);
  emit(std::move(next));
  // After the emit, because the search reads patientAppointments from the state.
  recomputeNextAppointment();
}

void AppointmentDetailViewModel::recomputeNextAppointment() {
  const AppointmentDetailState& s = state();
  const Appointment& shown = s.shown();
  Shared<AppointmentWithDetails> candidate;
  // The rule gets copies plus the id and start of the shown appointment and returns a value. The
  // loop below finds the shared item with the same id, as the state holds shared items.
  const std::optional<AppointmentWithDetails> found =
      nextPatientAppointment(valuesOf(s.patientAppointments), shown.id, shown.start);
  if (found) {
    for (const auto& item : s.patientAppointments)
      if (item->appointment->id == found->appointment->id) candidate = item;
  }
  const Shared<AppointmentWithDetails>& old = s.nextPatientAppointment;
  // The same id at the same start counts as unchanged, even when the feed has delivered a new item
  // for it. This method runs after each row and each list, so the early return spares many
  // needless publishes.
  const bool same = (!candidate && !old) || (candidate && old && candidate->appointment->id == old->appointment->id &&
                                             candidate->appointment->start == old->appointment->start);
  if (same) return;
  AppointmentDetailState next = s;
  next.nextPatientAppointment = candidate;
  emit(std::move(next));
}

// ---- writes

QCoro::Task<bool> AppointmentDetailViewModel::applyAppointmentChange(Appointment changed, QString message,
                                                                     Shared<Therapist> therapist) {
  // Common path of changeTherapist() and moveTo(). The guarded pointer is taken before the first
  // suspension: the page can be closed during the write, and no member may be touched afterwards
  // without testing it.
  QPointer<AppointmentDetailViewModel> self(this);
  // A copy and not a reference, since a feed may replace the state during the write. It also
  // serves as the row before the change, against which the store compares.
  const Appointment current = state().shown();
  // Only start and therapist are compared, the two things its callers change. Equal values return
  // false without a message, so false does not necessarily mean a failure.
  if (changed.start == current.start && changed.therapistId == current.therapistId) co_return false;
  if (const auto refusal = timeChangeRefusal()) {
    showDenied(*refusal);
    co_return false;
  }
  if (!sources_.updateOrThrow) {
    showDenied(kAppointmentSaveFailed);
    co_return false;
  }
  // The handlers only note the text. It is shown further down, once it is certain that the view
  // model still exists. An overlap gets its own text from mapOverlapError, other errors the
  // general one.
  std::optional<QString> failure;
  try {
    co_await sources_.updateOrThrow(current, changed);
  } catch (const std::exception& e) {
    failure = mapOverlapError(e).value_or(kAppointmentSaveFailed);
  } catch (...) {
    failure = kAppointmentSaveFailed;
  }
  if (!self) co_return false;
  if (failure) {
    showDenied(*failure);
    co_return false;
  }
  // The state is read again after the wait, as feeds may have changed other fields meanwhile; a
  // copy taken before the write would undo them. Both the joined appointment and the live row are
  // replaced, so that the therapist's data follows the new id at once.
  AppointmentDetailState next = state();
  next.appointment = std::make_shared<const AppointmentWithDetails>(
      next.appointment->copyWith(changed, therapist ? therapist : next.appointment->therapist.shared()));
  next.observedAppointment = std::make_shared<const Appointment>(changed);
  emit(std::move(next));
  const Shared<PatientWithDetails>& p = state().patientWithDetails;
  const QString email = p ? p->patient.email.value_or(QString()).trimmed() : QString();
  // The mail is announced only with an address that is not blank and an appointment that is not
  // over. The end decides, not the start: at 09:10 an appointment of 09:00–09:30 still counts. The
  // end is the one after the change.
  if (!email.isEmpty() && changed.end.isAfter(now())) {
    mailApprovalAttention().emit(true);
    if (sources_.triggerChangeEmails) sources_.triggerChangeEmails();
    message += QStringLiteral(" E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit.");
  }
  showInfo(message);
  co_return true;
}

QCoro::Task<bool> AppointmentDetailViewModel::changeTherapist(Therapist therapist) {
  Appointment changed = state().shown();
  // A therapist without an id cannot be assigned, and the present one needs no write; both end
  // without a message.
  if (!therapist.id || *therapist.id == changed.therapistId) co_return false;
  changed.therapistId = *therapist.id;
  const QString message = QStringLiteral("Therapeut geändert: ") + fullName(therapist) + QStringLiteral(".");
  co_return co_await applyAppointmentChange(changed, message, std::make_shared<const Therapist>(therapist));
}

QCoro::Task<bool> AppointmentDetailViewModel::moveTo(DateTime start) {
  Appointment changed = state().shown();
  // The length is taken before the start is overwritten, so the duration stays the same:
  // 09:00–09:45 moved to 14:10 ends at 14:55.
  const qint64 length = changed.end.microsecondsSinceEpoch() - changed.start.microsecondsSinceEpoch();
  changed.start = start;
  changed.end = start.addMicroseconds(length);
  co_return co_await applyAppointmentChange(changed, QStringLiteral("Termin verschoben."), nullptr);
}

QCoro::Task<bool> AppointmentDetailViewModel::changeStatus(AppointmentStatus status, std::optional<QString> reason) {
  QPointer<AppointmentDetailViewModel> self(this);
  // This reference is used only before the first co_await. Afterwards state() is called again,
  // because a feed may have published a new state.
  const AppointmentDetailState& s = state();
  if (s.prescriptionBilled()) {
    showInfo(QStringLiteral("Das Rezept wurde bereits abgerechnet – der Status kann nicht mehr geändert werden."));
    co_return false;
  }
  const Appointment current = s.shown();
  const AppointmentStatus from = appointmentStatusFromStored(current.status);
  // Only a step into or out of the cancelled statuses needs the right to cancel and the check for
  // a full prescription; other changes go straight to the write. A missing permission callback
  // counts as a refusal.
  if (crossesCancelledBoundary(from, status)) {
    const std::optional<QString> refusal = sources_.actionRefusal
                                               ? sources_.actionRefusal(QStringLiteral("Termine absagen"))
                                               : std::optional<QString>(QStringLiteral("Keine Berechtigung."));
    if (refusal) {
      showDenied(*refusal);
      co_return false;
    }
    // An appointment taken back from cancelled counts towards its prescription again. With six
    // prescribed, six live ones and a cancelled seventh, the seventh is refused. When
    // onPrescriptionFull is set it takes the place of the message, and the status is not written
    // in either case.
    if (isCanceledStatus(from) && s.prescription && prescriptionFull(*s.prescription)) {
      if (onPrescriptionFull)
        onPrescriptionFull();
      else
        showDenied(QStringLiteral("Rezept ist bereits voll"));
      co_return false;
    }
  }
  const Appointment changed = withStatus(current, status, keptStatusReason(status, reason));
  const bool written = sources_.update ? co_await sources_.update(current, changed) : false;
  // With the page gone there is nothing left to show, but the caller still learns whether the
  // write succeeded.
  if (!self) co_return written;
  if (!written) {
    QString text = QStringLiteral("Fehler beim Ändern des Status.");
    // A planned appointment claims its time again, so an overlap is a possible cause. The write
    // reports only false, hence the cautious wording.
    if (status == AppointmentStatus::planned) text += QStringLiteral(" Der Zeitraum ist möglicherweise bereits belegt.");
    showError(text);
    co_return false;
  }
  showWritten(changed);
  const Shared<PatientWithDetails>& p = state().patientWithDetails;
  const QString email = p ? p->patient.email.value_or(QString()).trimmed() : QString();
  if (crossesCancelledBoundary(from, status) && !email.isEmpty() && changed.end.isAfter(now())) {
    if (sources_.triggerChangeEmails) sources_.triggerChangeEmails();
    mailApprovalAttention().emit(true);
    // The toast's action can be pressed after the page has closed, so the lambda keeps a guarded
    // pointer to the widget and does not touch the view model.
    QPointer<QWidget> root(page());
    // Names the changed appointment for the mail list; without an id the list is empty.
    const QList<qint64> named = changed.id ? QList<qint64>{*changed.id} : QList<qint64>{};
    toast().showInfoWithAction(
        page(), QStringLiteral("Status erfolgreich geändert. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."),
        QStringLiteral("Zur E-Mail"),
        [root, named] {
          if (root) ui::launch(openAppointmentChangeMails(ServiceLocator::instance(), root, named), root.data());
        },
        std::nullopt,
        {});
  } else {
    showInfo(QStringLiteral("Status erfolgreich geändert."));
  }
  co_return true;
}

QCoro::Task<bool> AppointmentDetailViewModel::deleteAppointment() {
  QPointer<AppointmentDetailViewModel> self(this);
  const Appointment current = state().shown();
  // An appointment without an id has no stored row to delete.
  if (!current.id) co_return false;
  if (!canDelete()) {
    showDenied(QStringLiteral("Nur Admins können Termine löschen."));
    co_return false;
  }
  // Soft delete: the row stays for the history, the appointment is gone.
  Json fields = Json::object();
  fields["deleted"] = true;
  bool written = false;
  if (sources_.updateFields) written = co_await sources_.updateFields(*current.id, std::move(fields));
  if (!self) co_return written;
  if (!written) {
    showError(QStringLiteral("Fehler beim Löschen des Termins."));
    co_return false;
  }
  if (sources_.triggerChangeEmails) sources_.triggerChangeEmails();
  showInfo(QStringLiteral("Termin gelöscht."));
  co_return true;
}

QCoro::Task<bool> AppointmentDetailViewModel::detachFromPrescription() {
  QPointer<AppointmentDetailViewModel> self(this);
  const AppointmentDetailState& s = state();
  Appointment changed = s.shown();
  if (!changed.prescriptionId) co_return false;
  // Asked before canDetach(), so that a billed prescription is named as the reason instead of the
  // missing admin right.
  if (s.prescriptionBilled()) {
    showError(QStringLiteral("Das Rezept ist bereits in Abrechnung — der Termin kann nicht gelöst werden."));
    co_return false;
  }
  if (!canDetach()) {
    showDenied(QStringLiteral("Nur Admins können Termine vom Rezept lösen."));
    co_return false;
  }
  // The copy is made before the id is reset; the write needs the difference between the two rows
  // to see that the prescription is removed.
  const Appointment before = changed;
  changed.prescriptionId.reset();
  const bool written = sources_.update ? co_await sources_.update(before, changed) : false;
  if (!self) co_return written;
  if (!written) {
    showError(QStringLiteral("Fehler beim Lösen des Termins."));
    co_return false;
  }
  AppointmentDetailState next = state();
  // Only the live row is replaced. The feeds of the old prescription end when the row's feed
  // confirms the change and onAppointmentRow() sees an id other than the watched one.
  next.observedAppointment = std::make_shared<const Appointment>(changed);
  emit(std::move(next));
  showInfo(QStringLiteral("Termin vom Rezept gelöst — jetzt unter \"Termine ohne Rezept\"."));
  co_return true;
}

// Sets the live row alone, which shown() prefers. Joined data such as the therapist is left as it
// is, so this fits changes to the row's own fields.
void AppointmentDetailViewModel::showWritten(const Appointment& written) {
  AppointmentDetailState next = state();
  next.observedAppointment = std::make_shared<const Appointment>(written);
  emit(std::move(next));
}

QCoro::Task<bool> AppointmentDetailViewModel::writeShown(Appointment changed, QString success, QString failure) {
  QPointer<AppointmentDetailViewModel> self(this);
  // The row before the change is the one shown at this moment. Callers therefore build their
  // changed copy from shown() and call without suspending in between; otherwise fields a feed has
  // updated meanwhile would count as changes and be written back.
  const Appointment shown = state().shown();
  const bool written = sources_.update ? co_await sources_.update(shown, changed) : false;
  if (!self) co_return written;
  if (!written) {
    showError(ui::withOfflineReason(failure));
    co_return false;
  }
  // The page shows what it wrote at once: a next edit before the local
  // copy reports back starts from it, not from the row before.
  showWritten(changed);
  // An empty text leaves the message to the caller, which setHomeVisit() uses.
  if (!success.isEmpty()) showInfo(success);
  co_return true;
}

QCoro::Task<bool> AppointmentDetailViewModel::saveNote(QString text) {
  Appointment changed = state().shown();
  // Text of blanks alone removes the note, and "  Knie  " is stored as "Knie". There is no
  // comparison with the old note, so saving an unchanged one writes and confirms again.
  changed.note = trimmedNote(text);
  co_return co_await writeShown(changed, QStringLiteral("Notiz erfolgreich gespeichert."),
                                QStringLiteral("Fehler beim Speichern der Notiz."));
}

QCoro::Task<bool> AppointmentDetailViewModel::saveType(AppointmentType type) {
  Appointment changed = state().shown();
  // Compared by stored name, the form the row keeps. Choosing the present type returns false
  // without a write or a message.
  if (storedName(type) == changed.type) co_return false;
  changed.type = storedName(type);
  co_return co_await writeShown(changed, QStringLiteral("Termintyp geändert: ") + label(type),
                                QStringLiteral("Fehler beim Speichern des Termintyps."));
}

QCoro::Task<bool> AppointmentDetailViewModel::saveRoom(std::optional<qint64> roomId) {
  Appointment changed = state().shown();
  if (roomId == changed.roomId) co_return false;
  if (roomId) {
    // Occupancy is read anew right before the write, since another appointment may have taken the
    // room after the choice was offered. Giving a room up needs no such check.
    const QHash<qint64, QString> taken = roomOccupancy();
    if (taken.contains(*roomId)) {
      showDenied(QStringLiteral("Dieser Raum ist zu der Zeit schon vergeben (") + taken.value(*roomId) +
                 QStringLiteral(")."));
      co_return false;
    }
  }
  changed.roomId = roomId;
  const QString done = roomId ? QStringLiteral("Raum zugewiesen.") : QStringLiteral("Raum-Zuweisung aufgehoben.");
  co_return co_await writeShown(changed, done, QStringLiteral("Fehler beim Speichern des Raums."));
}

QCoro::Task<bool> AppointmentDetailViewModel::saveTreatments(QList<Treatment> treatments) {
  QPointer<AppointmentDetailViewModel> self(this);
  const std::optional<qint64> id = state().shown().id;
  if (!id) co_return false;
  QList<qint64> ids;
  QList<Treatment> kept;
  // A treatment without an id cannot be linked. It is dropped from both lists, so the page
  // afterwards shows exactly what was stored.
  for (const Treatment& t : treatments)
    if (t.id) {
      ids << *t.id;
      kept << t;
    }
  // A missing callback is treated like a failed write, only without a cause to pass to the toast.
  bool failed = !sources_.syncTreatments;
  std::exception_ptr cause;
  if (!failed) {
    try {
      co_await sources_.syncTreatments(*id, ids);
    } catch (...) {
      failed = true;
      cause = std::current_exception();
    }
  }
  if (!self) co_return !failed;
  if (failed) {
    toast().showError(page(), QStringLiteral("Fehler beim Speichern der Behandlungen."), cause);
    co_return false;
  }
  AppointmentDetailState next = state();
  // The treatments belong to the joined appointment and not to the row, so appointment is replaced
  // here and the live row stays.
  next.appointment = std::make_shared<const AppointmentWithDetails>(next.appointment->copyWith(std::nullopt, nullptr, kept));
  emit(std::move(next));
  showInfo(QStringLiteral("Behandlungen aktualisiert."));
  co_return true;
}

QCoro::Task<bool> AppointmentDetailViewModel::setVideoTherapy(bool on) {
  Appointment changed = state().shown();
  if (changed.videoTherapy == on) co_return false;
  changed.videoTherapy = on;
  QPointer<AppointmentDetailViewModel> self(this);
  const QString done =
      on ? QStringLiteral("Als Videotherapie markiert.") : QStringLiteral("Videotherapie-Markierung entfernt.");
  const bool written = co_await writeShown(changed, done, QStringLiteral("Fehler beim Speichern."));
  // writeShown() also returns true when the view model was destroyed during a successful write, so
  // success alone does not permit touching the state.
  if (written && self) showWritten(changed);
  co_return written;
}

QCoro::Task<bool> AppointmentDetailViewModel::setHomeVisit(bool on) {
  Appointment changed = state().shown();
  if (changed.homeVisit == on) co_return false;
  changed.homeVisit = on;
  QPointer<AppointmentDetailViewModel> self(this);
  if (!on) {
    const bool written = co_await writeShown(changed, QStringLiteral("Hausbesuch-Markierung entfernt."),
                                             QStringLiteral("Fehler beim Speichern."));
    if (written && self) showWritten(changed);
    co_return written;
  }
  // The success text is left empty because the message depends on the travel time check below. A
  // failed write has already been reported by writeShown().
  if (!co_await writeShown(changed, QString(), QStringLiteral("Fehler beim Speichern.")) || !self) co_return false;
  showWritten(changed);
  // The flag stays written; a lack of travel time is only pointed out.
  if (const std::optional<QString> warning = homeVisitSpacingWarning(changed))
    showDenied(QStringLiteral("Als Hausbesuch markiert. Achtung: ") + *warning);
  else
    showInfo(QStringLiteral("Als Hausbesuch markiert."));
  co_return true;
}

// Besides the requested status both callbacks have to be there: decideBookingRequest() calls them
// without a test of its own and relies on this answer.
bool AppointmentDetailViewModel::decidesBookingRequests() const {
  return sources_.setRequestStatus && sources_.prepareDecisionMail &&
         appointmentStatusFromStored(state().shown().status) == AppointmentStatus::requested;
}

QCoro::Task<void> AppointmentDetailViewModel::decideBookingRequest(bool confirm) {
  QPointer<AppointmentDetailViewModel> self(this);
  const Appointment request = state().shown();
  if (state().bookingDecisionBusy || !request.id || !decidesBookingRequests()) co_return;
  // Only a confirmation asks the co-payment question; a refusal goes straight to the write.
  // Answering no, or closing the page meanwhile, ends here with the request undecided.
  if (confirm && sources_.confirmRequestPrecheck) {
    const bool goOn = co_await sources_.confirmRequestPrecheck(QPointer<QWidget>(page()), request);
    if (!self || !goOn) co_return;
  }
  setBookingDecisionBusy(true);
  // The exception is kept and rethrown at the end, so that the busy flag is cleared first. Thrown
  // straight through, it would leave the page busy for good.
  std::exception_ptr failure;
  try {
    // The write is conditional: false means the request is no longer open or its time is taken.
    // The answer mail is prepared only after a real change, so a request decided elsewhere does
    // not get a second answer from here.
    const bool changed = co_await sources_.setRequestStatus(*request.id, confirm);
    if (self) {
      if (!changed)
        showError(confirm ? QStringLiteral("Termin konnte nicht bestätigt werden. Die Anfrage wurde inzwischen "
                                           "bearbeitet oder der Zeitraum ist belegt.")
                          : QStringLiteral("Terminanfrage konnte nicht abgelehnt werden. Sie wurde inzwischen "
                                           "womöglich schon bearbeitet."));
      else
        sources_.prepareDecisionMail(confirm, QPointer<QWidget>(page()), request.patientId);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) setBookingDecisionBusy(false);
  // Passed on even when the view model is gone, as the caller awaiting this task is still there to
  // handle it.
  if (failure) std::rethrow_exception(failure);
}

void AppointmentDetailViewModel::setBookingDecisionBusy(bool busy) {
  if (isDisposed()) return;
  AppointmentDetailState next = state();
  next.bookingDecisionBusy = busy;
  emit(std::move(next));
}

std::optional<QString> AppointmentDetailViewModel::homeVisitSpacingWarning(const Appointment& written) const {
  const SlotSettings settings = SlotSettings::fromOffice(state().office.get());
  // With no travel time set, or without access to the therapist's appointments, there is nothing
  // to compare and hence no warning.
  if (settings.travelMinutes < 1 || !sources_.therapistActiveBetween) return std::nullopt;
  QList<Appointment> around;
  try {
    // The window reaches one day beyond both ends: for an appointment on the 3rd, 09:00–09:30, it
    // runs from the 2nd at 09:00 to the 4th at 09:30. Neighbours that do not overlap are needed
    // too, since the gap to them is what counts.
    around = sources_.therapistActiveBetween(written.therapistId, written.start.addDays(-1), written.end.addDays(1));
  } catch (...) {
    return std::nullopt;  // the neighbours could not be read: no warning
  }
  // The appointment itself is among the therapist's rows and would conflict with its own time, so
  // it is taken out by id.
  around.removeIf([&](const Appointment& a) { return written.id && a.id == written.id; });
  return spacingConflictText(written.start, written.end, true, settings, state().appointment->therapist.get(), around,
                             therapyKindFromText(written.type));
}

}  // namespace tolvane::appointmentdetail
