/*
 * Lets tests drive an appointment view model without a database, server or printer. `Feeds` holds
 * the stream controllers, the scripted answers and the records of calls; `sources()` turns them
 * into the callbacks the view model takes. `ModelUnderTest` wires both together with a locator. A
 * test sets the answers, calls `start()`, pushes values into the feeds, lets `settle()` deliver
 * them and then checks the state and the records.
 */
#pragma once
// Shared set-up of the appointment page tests: a recording toast service,
// one stream controller per feed of the view model (a
// prescription controller per prescription id, so re-targeting shows), the
// writes recorded with a scripted answer, and a fixed clock.

#include "appointmentdetail/AppointmentDetailViewModel.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "prescriptions/AppointmentPrescriptionTab.h"
#include "ui/feedback/Toast.h"

#include "../../prescriptions/tests/RxRecordingToasts.h"
#include "ui/tests/support/PngBytes.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QEventLoop>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvane::appointmentdetail::testing {

// The page's "Rezept" tab comes from the prescriptions area, registered as
// at start-up.
inline const bool kPrescriptionTabRegistered = (registerAppointmentPrescriptionTab(), true);

// The prescription tests' recording toast service serves here as well.
using rxtesting::ShownToast;
using RecordingToasts = rxtesting::RxRecordingToasts;

// Runs a fixed number of event loop passes, so that work queued by one event, such as a resumed
// coroutine, gets a later pass of its own. It does not wait for timers that are still running.
inline void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A plain picture of w × h pixels as PNG bytes.
inline QByteArray pngBytes(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  // The full qualification is needed: plain `testing` would name the namespace this function is
  // in, and the unqualified name would find this function.
  return ::tolvane::testing::pngBytes(image);
}

// Local noon of 10 March 2025: "today" for every test.
inline DateTime fixedNow() { return DateTime::local(2025, 3, 10, 12, 0); }

inline Therapist therapist(qint64 id, const QString& first, qint64 color = 0) {
  Therapist t;
  t.id = id;
  t.officeId = 1;
  t.firstName = first;
  t.lastName = QStringLiteral("Thera");
  t.color = color;
  return t;
}

// The end follows from the length: 30 minutes from 12:00 add 1800 seconds and give 12:30. The
// office, patient and therapist ids match the defaults used by the other builders here.
inline Appointment appointmentAt(qint64 id, const DateTime& start, int minutes = 30, qint64 therapistId = 3) {
  Appointment a;
  a.id = id;
  a.officeId = 1;
  a.patientId = 7;
  a.therapistId = therapistId;
  a.start = start;
  a.end = start.addSeconds(qint64(minutes) * 60);
  return a;
}

// Wraps the appointment as the page receives it. The patient takes its id from the appointment,
// and so does the default therapist, so the joined rows agree with it; a therapist passed in is
// used as is, even with another id. Treatments and prescription are left unset.
inline Shared<AppointmentWithDetails> withDetails(const Appointment& a, std::optional<Therapist> t = std::nullopt) {
  AppointmentWithDetails d;
  d.appointment = a;
  d.therapist = std::make_shared<const Therapist>(t ? *t : therapist(a.therapistId, QStringLiteral("Eva")));
  Patient p;
  p.id = a.patientId;
  p.officeId = 1;
  p.firstName = QStringLiteral("Anna");
  p.lastName = QStringLiteral("Müller");
  d.patient = std::make_shared<const Patient>(p);
  return std::make_shared<const AppointmentWithDetails>(d);
}

// Flags and answers are mostly read when a callback runs, so a test can change them between two
// actions. The callbacks point back at this object, so it must stay at its address and outlive the
// view model.
struct Feeds {
  // Held by pointer and created on first use, one per id.
  std::map<qint64, std::unique_ptr<StreamController<std::optional<PrescriptionWithDetails>>>> prescriptions;
  std::map<qint64, std::unique_ptr<StreamController<AppointmentItems>>> prescriptionAppointments;
  StreamController<QList<Invoice>> invoices;
  StreamController<PrescriptionItems> patientPrescriptions;
  StreamController<std::optional<PatientWithDetails>> patient;
  StreamController<std::optional<Appointment>> row;
  StreamController<AppointmentItems> patientAppointments;
  StreamController<AppointmentItems> appointments;
  StreamController<QList<Therapist>> therapists;
  StreamController<std::optional<Office>> office;
  StreamController<QList<Room>> rooms;
  StreamController<QList<PatientImage>> media;
  StreamController<QList<AnamnesisForm>> forms;
  StreamController<QList<Examination>> examinations;
  // Ids in the order they were asked for, repeats included, so a needless second request shows up.
  std::vector<qint64> prescriptionRequests;
  // Counts requests for the unfiltered appointment list.
  int allAppointmentRequests = 0;
  UserRole role = UserRole::admin;
  std::optional<qint64> signedInTherapist;
  std::optional<QString> refusal;  // the permissions' answer
  // Shared by several writes: most of them answer false or no row, while the treatment sync throws
  // instead.
  bool writeSucceeds = true;
  std::optional<QString> throwOnUpdate;  // updateOrThrow raises this text
  std::vector<Appointment> updates;
  std::vector<std::pair<qint64, Json>> fieldWrites;
  std::vector<QList<qint64>> treatmentSyncs;
  QList<Appointment> around;  // what the room occupancy's query finds
  int changeMails = 0;
  bool moveRight = true;  // moveAppointmentsToPrescription
  bool viewHistory = true;
  // One entry per bulk call, holding the rows as they were to be written.
  std::vector<QList<Appointment>> bulkWrites;
  bool throwOnBulk = false;
  QList<AppointmentHeilpraktikerItem> storedItems;
  QList<HeilpraktikerServiceBlock> blocks;
  std::map<qint64, QList<HeilpraktikerServiceBlockItem>> blockItems;
  // What the two choosers answer (none: cancelled); `choosers` off: not installed.
  bool choosers = true;
  std::optional<QList<HeilpraktikerPosition>> pickedPositions;
  std::optional<QList<HeilpraktikerServiceBlock>> pickedBlocks;
  // The keys passed to the position chooser by its latest call.
  QSet<QString> presentKeysSeen;
  std::vector<QList<AppointmentHeilpraktikerItem>> replacedItems;
  // While set, a replacement and an upload wait until the test finishes it.
  std::optional<QFuture<void>> replaceGate;
  // While set, the reading of the patient's media from the server waits
  // until the test finishes it; without it the reading is done at once.
  std::optional<QFuture<void>> mediaRefreshGate;
  int mediaRefreshes = 0;  // reloads of the patient's media begun
  std::vector<QByteArray> uploads;
  std::optional<QFuture<void>> uploadGate;
  // The page's documents: the paper chosen (none: cancelled), what was
  // printed, saved, filed or sent, and their scripted answers. While
  // `outputGate` is set, printing, saving and sending wait for it.
  std::optional<documents::PaperFormat> chosenPaper = documents::PaperFormat::a4;
  int paperAsked = 0;
  std::vector<std::pair<QString, QByteArray>> printed;
  std::vector<std::pair<QString, QByteArray>> saved;
  std::vector<std::pair<QString, QByteArray>> filed;
  documents::PrintResult printAnswer = documents::PrintResult::printed;
  bool throwOnOutput = false;
  bool fileSucceeds = true;
  std::optional<QFuture<void>> outputGate;
  std::vector<qint64> overviewMails;
  std::vector<qint64> openedTherapists;  // the therapist pages asked for
  AppointmentMailResult mailAnswer{AppointmentMailOutcome::sent, std::nullopt};
  // A filed document gets this row id; the ids of the documents mailed.
  static constexpr qint64 kFiledId = 55;
  std::vector<qint64> documentMails;
  MediaEmailResult documentMailAnswer{MediaEmailOutcome::held, 9};
  // The filed documents taken back out, and whether that works.
  std::vector<qint64> withdrawn;
  bool withdrawSucceeds = true;

  // The test and the view model reach the same controller for an id, whichever of them asks first.
  StreamController<std::optional<PrescriptionWithDetails>>& prescription(qint64 id) {
    auto& c = prescriptions[id];
    if (!c) c = std::make_unique<StreamController<std::optional<PrescriptionWithDetails>>>();
    return *c;
  }
  StreamController<AppointmentItems>& prescriptionAppointmentsOf(qint64 id) {
    auto& c = prescriptionAppointments[id];
    if (!c) c = std::make_unique<StreamController<AppointmentItems>>();
    return *c;
  }

  // The lambdas only forward; asynchronous work is done in the static coroutines below. These take
  // `self` and their arguments as parameters, which are kept in the coroutine frame, so a
  // suspended call does not depend on a lambda's captures.
  AppointmentDetailViewModel::Sources sources() {
    AppointmentDetailViewModel::Sources s;
    s.openTherapist = [this](QPointer<QWidget>, qint64 therapistId) { openedTherapists.push_back(therapistId); };
    // The request is noted before the stream is returned, so following another prescription adds
    // that id to the record.
    s.prescription = [this](qint64 id) {
      prescriptionRequests.push_back(id);
      return prescription(id).stream();
    };
    s.prescriptionAppointments = [this](qint64 id) { return prescriptionAppointmentsOf(id).stream(); };
    s.invoices = [this] { return invoices.stream(); };
    // The id is ignored here and in the other patient feeds: a test has one patient, and whatever
    // it pushes reaches the subscriber regardless of the id asked for.
    s.patientPrescriptions = [this](qint64) { return patientPrescriptions.stream(); };
    s.patient = [this](qint64) { return patient.stream(); };
    s.appointmentRow = [this](qint64) { return row.stream(); };
    s.patientAppointments = [this](qint64) { return patientAppointments.stream(); };
    s.appointments = [this] {
      ++allAppointmentRequests;
      return appointments.stream();
    };
    s.therapists = [this] { return therapists.stream(); };
    s.office = [this] { return office.stream(); };
    s.rooms = [this] { return rooms.stream(); };
    s.media = [this](qint64) { return media.stream(); };
    s.refreshMedia = [this](qint64) { return refreshMediaGated(this); };
    s.forms = [this] { return forms.stream(); };
    s.examinations = [this](qint64) { return examinations.stream(); };
    s.role = [this] { return role; };
    s.signedInTherapistId = [this] { return signedInTherapist; };
    // The same answer for whichever action is asked about.
    s.actionRefusal = [this](const QString&) { return refusal; };
    s.update = [this](Appointment, Appointment a) { return record(this, std::move(a)); };
    s.updateOrThrow = [this](Appointment, Appointment a) { return recordOrThrow(this, std::move(a)); };
    s.updateFields = [this](qint64 id, Json f) { return recordFields(this, id, std::move(f)); };
    s.syncTreatments = [this](qint64, QList<qint64> ids) { return recordSync(this, std::move(ids)); };
    // The time range is not applied; the test has to put just the appointments into `around` that
    // the query should find.
    s.activeBetween = [this](const DateTime&, const DateTime&) { return around; };
    s.therapistActiveBetween = [this](qint64, const DateTime&, const DateTime&) { return around; };
    s.triggerChangeEmails = [this] { ++changeMails; };
    s.now = [] { return fixedNow(); };
    // Two permissions can be switched off by a test, the rest are granted. The scripted role plays
    // no part in this answer.
    s.can = [this](OfficePermission p) {
      if (p == OfficePermission::moveAppointmentsToPrescription) return moveRight;
      if (p == OfficePermission::viewHistory) return viewHistory;
      return true;
    };
    // Only the new side of each pair is recorded; the old rows are dropped.
    s.updateAll = [this](QList<std::pair<Appointment, Appointment>> rows) {
      QList<Appointment> written;
      for (auto& [before, after] : rows) written << after;
      return recordBulk(this, std::move(written));
    };
    s.heilpraktikerItems = [this](qint64) { return storedItems; };
    s.serviceBlocks = [this] { return blocks; };
    // An unknown block has no items; `find` avoids adding an empty entry to the map.
    s.serviceBlockItems = [this](qint64 id) {
      const auto it = blockItems.find(id);
      return it == blockItems.end() ? QList<HeilpraktikerServiceBlockItem>{} : it->second;
    };
    if (choosers) {
      s.pickers.pickCatalogPositions = [this](QWidget*, QSet<QString> present) {
        presentKeysSeen = present;
        return answer(pickedPositions);
      };
      s.pickers.pickServiceBlocks = [this](QWidget*, QList<HeilpraktikerServiceBlock>) { return answer(pickedBlocks); };
    }
    s.replaceHeilpraktikerItems = [this](qint64, QList<AppointmentHeilpraktikerItem> rows) {
      return recordReplace(this, std::move(rows));
    };
    s.uploadPicture = [this](qint64 patientId, QByteArray jpeg) { return recordUpload(this, patientId, std::move(jpeg)); };
    s.choosePaperFormat = [this](QPointer<QWidget>, bool) {
      ++paperAsked;
      return answer(chosenPaper);
    };
    s.printPdf = [this](QPointer<QWidget>, QByteArray pdf, QString name) { return recordPrint(this, name, pdf); };
    s.savePdf = [this](QPointer<QWidget>, QByteArray pdf, QString name) { return recordSave(this, name, pdf); };
    s.fileDocument = [this](qint64, qint64, QByteArray pdf, QString title, QString) {
      return recordFiled(this, title, pdf);
    };
    s.sendDocumentMail = [this](qint64 id) {
      documentMails.push_back(id);
      return answer(documentMailAnswer);
    };
    s.sendOverviewMail = [this](qint64 patientId) { return recordMail(this, patientId); };
    // A refused withdrawal is answered with false and leaves no record.
    s.withdrawDocument = [this](qint64 id) {
      if (withdrawSucceeds) withdrawn.push_back(id);
      return answer(withdrawSucceeds);
    };
    return s;
  }

 private:
  // Finishes at once with a copy of the value taken at the call, so changing the scripted answer
  // afterwards does not affect a call already made.
  template <class T>
  static QCoro::Task<T> answer(T value) {
    co_return value;
  }
  // The gate is awaited before the failure flag is read, so a test can look at the busy state and
  // still decide the outcome. A failed print throws before it is recorded; saving and the overview
  // mail follow the same order.
  static QCoro::Task<documents::PrintResult> recordPrint(Feeds* self, QString name, QByteArray pdf) {
    if (self->outputGate) co_await *self->outputGate;
    if (self->throwOnOutput) throw std::runtime_error("printer gone");
    self->printed.emplace_back(name, pdf);
    co_return self->printAnswer;
  }
  static QCoro::Task<bool> recordSave(Feeds* self, QString name, QByteArray pdf) {
    if (self->outputGate) co_await *self->outputGate;
    if (self->throwOnOutput) throw std::runtime_error("disk full");
    self->saved.emplace_back(name, pdf);
    co_return true;
  }
  // The attempt is recorded even when filing fails, and no gate holds it back.
  static QCoro::Task<std::optional<qint64>> recordFiled(Feeds* self, QString title, QByteArray pdf) {
    self->filed.emplace_back(title, pdf);
    co_return self->fileSucceeds ? std::optional<qint64>(kFiledId) : std::nullopt;
  }
  static QCoro::Task<AppointmentMailResult> recordMail(Feeds* self, qint64 patientId) {
    if (self->outputGate) co_await *self->outputGate;
    if (self->throwOnOutput) throw std::runtime_error("offline");
    self->overviewMails.push_back(patientId);
    co_return self->mailAnswer;
  }
  // There are two ways to fail: a throw leaves no record, while a false answer still records the
  // rows.
  static QCoro::Task<bool> recordBulk(Feeds* self, QList<Appointment> rows) {
    if (self->throwOnBulk) throw std::runtime_error("bulk refused");
    self->bulkWrites.push_back(std::move(rows));
    co_return self->writeSucceeds;
  }
  // Counted before the wait, so a reload that is still held already shows in the count.
  static QCoro::Task<void> refreshMediaGated(Feeds* self) {
    ++self->mediaRefreshes;
    if (self->mediaRefreshGate) co_await *self->mediaRefreshGate;
  }
  // Nothing is recorded until the gate is finished, so an empty record means the replacement is
  // still pending.
  static QCoro::Task<bool> recordReplace(Feeds* self, QList<AppointmentHeilpraktikerItem> rows) {
    if (self->replaceGate) co_await *self->replaceGate;
    self->replacedItems.push_back(std::move(rows));
    co_return self->writeSucceeds;
  }
  // The row id is the number of uploads recorded so far, refused ones included: after one refusal
  // the next successful upload gets id 2.
  static QCoro::Task<std::optional<PatientImage>> recordUpload(Feeds* self, qint64 patientId, QByteArray jpeg) {
    if (self->uploadGate) co_await *self->uploadGate;
    self->uploads.push_back(jpeg);
    if (!self->writeSucceeds) co_return std::nullopt;
    PatientImage row;
    row.id = qint64(self->uploads.size());
    row.patientId = patientId;
    co_return row;
  }
  // Records the row even when the answer is false, whereas `recordOrThrow` throws before
  // recording.
  static QCoro::Task<bool> record(Feeds* self, Appointment a) {
    self->updates.push_back(a);
    co_return self->writeSucceeds;
  }
  static QCoro::Task<void> recordOrThrow(Feeds* self, Appointment a) {
    if (self->throwOnUpdate) throw std::runtime_error(self->throwOnUpdate->toStdString());
    self->updates.push_back(a);
    co_return;
  }
  static QCoro::Task<bool> recordFields(Feeds* self, qint64 id, Json f) {
    self->fieldWrites.emplace_back(id, std::move(f));
    co_return self->writeSucceeds;
  }
  // Has no result to report failure with, so a refused write is an exception and leaves no record.
  static QCoro::Task<void> recordSync(Feeds* self, QList<qint64> ids) {
    if (!self->writeSucceeds) throw std::runtime_error("refused");
    self->treatmentSyncs.push_back(std::move(ids));
    co_return;
  }
};

// One view model over the feeds, with its locator and change counter.
struct ModelUnderTest {
  ServiceLocator locator;
  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  // Declared before the model, whose callbacks point into it.
  Feeds feeds;
  std::unique_ptr<AppointmentDetailViewModel> model;
  int changes = 0;

  explicit ModelUnderTest(Shared<AppointmentWithDetails> opened, UserRole role = UserRole::admin,
                          std::optional<qint64> signedInTherapist = std::nullopt) {
    // Role, therapist and toast service are in place before the model is built, so reads during
    // its construction already get them.
    feeds.role = role;
    feeds.signedInTherapist = signedInTherapist;
    locator.registerSingleton<ui::ToastService>(toasts);
    model = std::make_unique<AppointmentDetailViewModel>(std::move(opened), feeds.sources(), locator);
    // The connection ends with the model, which the destructor resets while the counter still
    // exists.
    QObject::connect(model.get(), &ui::ViewModelBase::changed, [this] { ++changes; });
  }
  // The model goes first, because it was given the locator and callbacks into the feeds.
  ~ModelUnderTest() {
    model.reset();
    locator.reset();
  }
  const AppointmentDetailState& state() const { return model->state(); }
  // Returns after the events raised by the start have been processed; feed values pushed later
  // need another `settle()`.
  void start() {
    model->start();
    settle();
  }
  // Runs a write to its end.
  template <class T>
  T run(QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T>) {
      QCoro::waitFor(std::move(task));
      settle();
    } else {
      T result = QCoro::waitFor(std::move(task));
      settle();
      return result;
    }
  }
  // Joins kind and text in the order shown, so one list comparison checks both.
  QStringList toastTexts() const {
    QStringList out;
    for (const auto& t : toasts->shown) out << t.kind + QStringLiteral(": ") + t.text;
    return out;
  }
};

}  // namespace tolvane::appointmentdetail::testing
