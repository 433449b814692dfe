/*
 * Builds a PatientDetailViewModel whose sources are all answered in memory. PageFeeds holds a
 * stream controller per feed, records the writes the view model asks for and keeps its delayed
 * tasks until the test runs them. PageUnderTest joins the feeds with a locator and recording
 * toasts; a test starts the view model, adds values to the feeds and lets the event loop settle
 * before it looks at the state. The coroutines and closures point back into the feeds, which
 * therefore must outlive the view model and must not be moved.
 */
#pragma once
// Shared set-up of the patient page tests: a locator with a recording toast
// service, stream controllers for every feed of PatientDetailViewModel, an
// address lookup answering from a fixed table, a small first-name
// directory, and the delayed tasks collected for the test to run.

#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "patients/FirstNameDirectory.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/address/AddressService.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/tests/support/Screenshots.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>
#include <QEventLoop>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace tolvane::patients::pagetest {

using ShownToast = ::tolvane::testing::Shown;
using PageToasts = ::tolvane::testing::InfoForwardingToasts;

// Polls the condition for up to 2000 rounds, each handling events for at most about 5 ms and then
// sleeping 1 ms, so it gives up after some 2 to 12 seconds. False means the condition still did
// not hold at the end. The condition is called several times a round and must have no side
// effects.
inline bool runPageUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done()) QThread::msleep(1);
  }
  return done();
}

// The texts of the labels the widget shows.
inline QStringList labelTexts(const QWidget& w) {
  QStringList out;
  for (const QLabel* l : w.findChildren<QLabel*>())
    if (l->isVisibleTo(&w) || !l->isHidden()) out << l->text();
  return out;
}

// Handling one event may post the next, as a chain of resumed coroutines does, so one pass is not
// enough. The passes do not sleep: a timer that is not yet due may stay unfired, and runPageUntil
// suits such waits better.
inline void settlePage() {
  for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Localities per postal code; streets answer the query twice over (the
// page shows each name once).
class PageAddressLookup {
 public:
  // Keyed by postal code; a code that is not in the table gets an empty result list, still with
  // status 200 and "ok".
  QMap<QString, QList<ui::PostalLocality>> localities;
  QStringList streets;
  int requests = 0;
  // The function name is ignored, as the answer depends on the body alone. The closure keeps this
  // object's address, so the lookup must outlive the service that uses it.
  ui::FunctionInvoker invoker() {
    return [this](QString, std::optional<Json> body) { return answer(this, body.value_or(Json())); };
  }

 private:
  // Static with an explicit self, because a coroutine's parameters are kept in its frame, while
  // the captures of a lambda coroutine would go with the lambda.
  static QCoro::Task<FunctionResponse> answer(PageAddressLookup* self, Json body) {
    ++self->requests;
    Json results = Json::array();
    if (body["type"] == "locality") {
      for (const auto& l : self->localities.value(QString::fromStdString(body["postal_code"].get<std::string>())))
        results.push_back(Json{{"postalCode", l.postalCode.toStdString()},
                               {"name", l.name.toStdString()},
                               {"municipality", Json{{"key", "1"}}}});
    } else {
      // The streets go out as listed, whatever the query says; a name meant to come twice has to
      // be in the list twice.
      for (const QString& s : self->streets) results.push_back(Json{{"name", s.toStdString()}});
    }
    FunctionData d;
    d.json = Json{{"ok", true}, {"results", results}};
    co_return FunctionResponse{200, d};
  }
};

struct PageFeeds {
  StreamController<PrescriptionItems> prescriptions;
  StreamController<AppointmentItems> appointments;
  StreamController<QList<Invoice>> invoices;
  StreamController<QList<SentEmail>> sentEmails;
  StreamController<QList<PainArea>> painAreas;
  StreamController<QList<Examination>> examinations;
  StreamController<QList<PatientReferral>> referrals;
  StreamController<QList<PatientImage>> media;
  StreamController<QList<PatientSignature>> signatures;
  StreamController<QList<PatientSignature>> pendingQuestionnaires;
  StreamController<QList<PatientSignature>> pendingComplaintProposals;
  StreamController<QList<OfficeDocument>> officeDocuments;
  StreamController<QList<AnamnesisForm>> anamnesisForms;
  StreamController<QList<Therapist>> therapists;
  StreamController<QList<Patient>> patients;
  StreamController<RolePermissions> permissions;
  StreamController<access::ActiveAccess> access;
  StreamController<std::optional<Office>> office;
  PageAddressLookup lookup;
  // Has to come after `lookup`: members are initialised in the order of their declaration, and
  // this one calls lookup.invoker().
  std::shared_ptr<ui::AddressService> address =
      std::make_shared<ui::AddressService>(lookup.invoker(), std::chrono::milliseconds(1));
  // Andrea and Eva are in both lists, which gives names of no clear gender; Martin, Marco, Maria
  // and Marta share their first letters, for completion that has several candidates.
  std::shared_ptr<FirstNameDirectory> names = std::make_shared<FirstNameDirectory>(
      QStringList{"Martin", "Marco", "Andrea", "Jonas", "Eva"}, QStringList{"Maria", "Marta", "Andrea", "Eva", "Lena"});
  // The fields the settings save was asked to write, one entry per write.
  std::vector<Json> writes;
  // Sets the answer alone; a write that fails is recorded in `writes` all the same.
  bool writeSucceeds = true;
  // The referral writes (id and fields) and whether they succeed.
  std::vector<std::pair<qint64, Json>> referralWrites;
  bool referralWriteSucceeds = true;
  // Delayed work the view model asked for, with its delay.
  std::vector<std::pair<int, std::function<void()>>> delayed;

  PatientDetailViewModel::Sources sources() {
    PatientDetailViewModel::Sources s;
    // The patient id is ignored here and in the other feeds that take one: a test has one page,
    // and whatever it adds counts for that page's patient.
    s.prescriptions = [this](qint64) { return prescriptions.stream(); };
    s.appointments = [this](qint64) { return appointments.stream(); };
    s.invoices = [this] { return invoices.stream(); };
    s.sentEmails = [this] { return sentEmails.stream(); };
    s.painAreas = [this](qint64) { return painAreas.stream(); };
    s.examinations = [this](qint64) { return examinations.stream(); };
    s.referrals = [this] { return referrals.stream(); };
    s.media = [this](qint64) { return media.stream(); };
    s.signatures = [this](qint64) { return signatures.stream(); };
    s.pendingQuestionnaires = [this](qint64) { return pendingQuestionnaires.stream(); };
    s.pendingComplaintProposals = [this](qint64) { return pendingComplaintProposals.stream(); };
    s.officeDocuments = [this] { return officeDocuments.stream(); };
    s.anamnesisForms = [this] { return anamnesisForms.stream(); };
    s.therapists = [this] { return therapists.stream(); };
    s.patients = [this] { return patients.stream(); };
    s.permissions = [this] { return permissions.stream(); };
    s.access = [this] { return access.stream(); };
    s.office = [this] { return office.stream(); };
    s.address = address;
    s.firstNames = names;
    s.updatePatientFields = [this](qint64, Json fields) { return write(this, std::move(fields)); };
    s.updateReferralFields = [this](qint64 id, Json fields) { return writeReferral(this, id, std::move(fields)); };
    // Nothing is scheduled, so no test waits for a real delay and the test decides when the work
    // happens.
    s.afterFrame = [this](int delayMs, std::function<void()> task) { delayed.emplace_back(delayMs, std::move(task)); };
    return s;
  }
  // Runs the delayed tasks asked for so far.
  void runDelayed() {
    // Taken out before the run, because a task may ask for more delayed work and growing the
    // vector would break the loop over it. Tasks added meanwhile wait for the next call. The tasks
    // run in the order they were asked for, whatever their delays.
    auto tasks = std::move(delayed);
    // A moved-from vector is in no specified state; clearing makes it surely empty for new tasks.
    delayed.clear();
    for (auto& [ms, task] : tasks) task();
  }

 private:
  static QCoro::Task<bool> write(PageFeeds* self, Json fields) {
    self->writes.push_back(fields);
    co_return self->writeSucceeds;
  }
  static QCoro::Task<bool> writeReferral(PageFeeds* self, qint64 id, Json fields) {
    self->referralWrites.emplace_back(id, fields);
    co_return self->referralWriteSucceeds;
  }
};

// The default id 7 is the patient that submittedRow writes its rows for; a test with another id
// has to set patientId on those rows itself.
inline Patient storedPatient(qint64 id = 7) {
  Patient p;
  p.id = id;
  p.officeId = 1;
  p.firstName = QStringLiteral("Anna");
  p.lastName = QStringLiteral("Berg");
  p.zip = QStringLiteral("10115");
  p.city = QStringLiteral("Berlin");
  p.email = QStringLiteral("anna@example.org");
  return p;
}

// A submitted row of patient 7.
inline PatientSignature submittedRow(qint64 id, const char* type, const char* status, Json data, DateTime signedAt) {
  PatientSignature s;
  s.id = id;
  s.patientId = 7;
  s.documentType = QString::fromLatin1(type);
  s.reviewStatus = QString::fromLatin1(status);
  s.proposedData = std::move(data);
  s.signedAt = signedAt;
  return s;
}

inline std::shared_ptr<const PatientWithDetails> withDetails(const Patient& p,
                                                            std::shared_ptr<const Therapist> therapist = nullptr) {
  return std::make_shared<const PatientWithDetails>(PatientWithDetails{p, std::move(therapist), nullptr});
}

inline Therapist therapistNamed(qint64 id, const QString& first, std::optional<QString> gender = std::nullopt) {
  Therapist t;
  t.id = id;
  t.officeId = 1;
  t.firstName = first;
  t.lastName = QStringLiteral("Thera");
  t.gender = std::move(gender);
  return t;
}

// One page's view model over the feeds, with its locator.
struct PageUnderTest {
  ServiceLocator locator;
  std::shared_ptr<PageToasts> toasts = std::make_shared<PageToasts>();
  PageFeeds feeds;
  std::unique_ptr<PatientDetailViewModel> viewModel;
  int notifications = 0;

  // Builds the view model without starting it, so a test can still prepare the feeds or check what
  // holds before the start.
  explicit PageUnderTest(PatientDetailArgs args = {}) {
    locator.registerSingleton<ui::ToastService>(toasts);
    viewModel = std::make_unique<PatientDetailViewModel>(std::move(args), feeds.sources(), locator);
    // Connected before `start`, so the changes of the start itself are counted.
    QObject::connect(viewModel.get(), &ui::ViewModelBase::changed, [this] { ++notifications; });
  }
  ~PageUnderTest() {
    // The view model holds closures into the feeds and was built with the locator, so it goes
    // before both.
    viewModel.reset();
    locator.reset();
  }
  PatientDetailViewModel& page() { return *viewModel; }
  const PatientDetailState& state() const { return viewModel->state(); }
  QString text(PatientTextField f) const { return viewModel->text(f); }
  // Starting opens the feeds; settling then lets what they deliver reach the state before the test
  // reads it.
  void startAndSettle() {
    viewModel->start();
    settlePage();
  }
};

}  // namespace tolvane::patients::pagetest
