/*
 * Drives a PatientsViewModel from in-memory streams, so a test can push lists, move the clock and
 * read back the filtered ids without a backend. The builders turn short literals into the shared
 * rows which the streams carry. ListFeeds packs its streams and its clock into the Sources the
 * view model is built from, and ListUnderTest ties them to a locator with recording toasts. The
 * toasts are registered before the view model is built, and the view model is destroyed before the
 * locator is reset.
 */
#pragma once
// Shared set-up of the patient list tests: patients as compact rows, a
// list state holder over stream controllers with a settable clock, and the
// recording toasts of the patient page tests.

#include "patients/list/PatientsViewModel.h"
#include "patients/tests/PatientPageTestSupport.h"
#include "ui/feedback/TextController.h"

namespace tolvane::patients::listtest {

using pagetest::settlePage;

struct Row {
  qint64 id;
  const char* first;
  const char* last;
  std::optional<DateTime> birth = std::nullopt;
  std::optional<DateTime> next = std::nullopt;
  std::optional<qint64> therapistId = std::nullopt;
};

inline Therapist therapist(qint64 id, const char* first, const char* last, qint64 color = 0) {
  Therapist t;
  t.id = id;
  t.firstName = QString::fromUtf8(first);
  t.lastName = QString::fromUtf8(last);
  t.color = color;
  return t;
}

inline PatientItems patientList(const QList<Row>& rows, const QList<Therapist>& therapists = {}) {
  QList<Shared<PatientWithDetails>> items;
  for (const Row& r : rows) {
    PatientWithDetails d;
    // An id of 0 leaves the patient without an id; idsOf reports such a patient as 0 again.
    if (r.id) d.patient.id = r.id;
    d.patient.firstName = QString::fromUtf8(r.first);
    d.patient.lastName = QString::fromUtf8(r.last);
    d.patient.birthDate = r.birth;
    if (r.next) {
      Appointment a;
      a.start = *r.next;
      a.end = r.next->addSeconds(45 * 60);
      d.nextAppointment = std::make_shared<const Appointment>(a);
    }
    // A therapist id that is not in the list leaves the patient without a therapist.
    for (const Therapist& t : therapists)
      if (r.therapistId && t.id == r.therapistId) d.therapist = std::make_shared<const Therapist>(t);
    items << std::make_shared<const PatientWithDetails>(std::move(d));
  }
  return PatientItems(items);
}

inline QList<qint64> idsOf(const PatientItems& list) {
  QList<qint64> out;
  for (const auto& p : list) out << p->patient.id.value_or(0);
  return out;
}

inline Appointment appointmentOf(qint64 patientId, const DateTime& start, int minutes,
                                 const char* status = "planned") {
  Appointment a;
  // Built from the patient and the minute of the start: patient 7 at 10:30 gets 730. A patient's
  // appointments need different start minutes to get different ids.
  a.id = patientId * 100 + start.minute();
  a.patientId = patientId;
  a.start = start;
  a.end = start.addSeconds(qint64(minutes) * 60);
  a.status = QString::fromLatin1(status);
  return a;
}

struct ListFeeds {
  StreamController<PatientItems> patients{Replay::Latest};
  StreamController<QList<Therapist>> therapists{Replay::Latest};
  StreamController<QList<PatientSignature>> signatures{Replay::Latest};
  StreamController<QList<PatientImage>> images{Replay::Latest};
  StreamController<QList<Appointment>> appointments{Replay::Latest};
  DateTime now = DateTime::local(2025, 5, 12, 10, 0);

  PatientsViewModel::Sources sources() {
    PatientsViewModel::Sources s;
    s.patients = patients.stream();
    s.therapists = therapists.stream();
    s.signatures = signatures.stream();
    s.images = images.stream();
    s.appointments = appointments.stream();
    // Reads the field at each call, so changing `now` moves the clock of a view model that is
    // already built. The closure holds this object's address, so the feeds must stay in place
    // while it is used.
    s.now = [this] { return now; };
    return s;
  }
};

// A list state holder, activated as at the page's first show.
struct ListUnderTest {
  ServiceLocator locator;
  std::shared_ptr<pagetest::PageToasts> toasts = std::make_shared<pagetest::PageToasts>();
  ListFeeds feeds;
  std::unique_ptr<PatientsViewModel> viewModel;
  int notifications = 0;

  explicit ListUnderTest(bool activate = true) {
    locator.registerSingleton<ui::ToastService>(toasts);
    viewModel = std::make_unique<PatientsViewModel>(feeds.sources(), locator);
    // Connected before activation, so that changes announced by activate are counted too.
    QObject::connect(viewModel.get(), &ui::ViewModelBase::changed, [this] { ++notifications; });
    if (activate) viewModel->activate();
  }
  ~ListUnderTest() {
    // Goes first, while the feeds and the locator it was built over still exist.
    viewModel.reset();
    locator.reset();
  }
  const PatientsState& state() const { return viewModel->state(); }
  QList<qint64> shown() const { return idsOf(viewModel->state().filteredPatients); }
};

}  // namespace tolvane::patients::listtest
