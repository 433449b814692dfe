/*
 * Stands in for the database and backend behind the invoice editor. World::sources() hands the
 * view model a set of lambdas that hold the World's address and look at its fields when called, so
 * a test can change a row or an answer after building the model and the next call sees it. The
 * write lambdas append their argument to a list and give a prepared answer; they leave the rows as
 * they were. Editor joins a model over such sources with recorded toasts, and its load() must run
 * before a test looks at loaded state. The row makers fill in just enough for rows to find each
 * other by id.
 */
#pragma once
// The small world an invoice editor test runs in: rows held in memory that
// the editor's sources read, the writes it asks for recorded, and the
// toasts it shows.

#include "billing/editor/InvoiceEditorViewModel.h"
#include "core/ServiceLocator.h"
#include "core/tests/TaskWait.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::editortest {

using RecordedToasts = testing::TextToasts;

// Runs the event loop until done() holds; false when it still does not
// after limitMs.
inline bool runUntil(const std::function<bool()>& done, int limitMs = 5000) {
  // done() is asked before the clock, so a condition that already holds gives true even with a
  // limitMs of 0. The limit is looked at between rounds only, so a slow event handler can overrun
  // it.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    // Handles pending events for up to 10 ms and returns at once when there are none, so done() is
    // asked again quickly.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Local time at 9:00 unless h says otherwise: day(2025, 2, 1) is 1 February 2025, 9:00.
inline DateTime day(int y, int m, int d, int h = 9) { return DateTime::local(y, m, d, h); }

// Must stay where it is while a model made from sources() lives: the lambdas point at this object,
// so a copy has no effect on them and destroying it leaves them dangling.
struct World {
  DateTime now = day(2025, 3, 20, 12);
  std::optional<PrescriptionWithDetails> prescription;
  QList<AppointmentWithDetails> appointments;  // the prescription's (and the no-show's)
  QList<Patient> patients;
  std::shared_ptr<const Therapist> patientTherapist;  // the patients' assigned therapist
  QList<Invoice> invoices;
  QHash<qint64, QList<InvoiceItem>> items;
  QHash<qint64, QList<AppointmentHeilpraktikerItem>> feeItems;
  QHash<qint64, QList<HeilpraktikerServiceBlockItem>> blockItems;
  QList<HeilpraktikerServiceBlock> blocks;
  QList<Treatment> treatments;
  QList<AccidentInsurer> insurers;
  std::optional<Office> office;
  QList<HeilpraktikerCatalogEntry> catalogue;

  // Writes.
  QList<InvoiceDraftInput> drafts;
  // Refuses by default, so a test that expects a successful save sets an invoice here first. The
  // refused input is still found in `drafts`.
  Result<Invoice> draftAnswer = Error::refused(QStringLiteral("kein Speichern vorgesehen"));
  QList<InvoiceIssueRequest> issued;
  // Also a refusal until a test sets it; the request is recorded in `issued` either way.
  Result<QString> issueAnswer = Error::refused(QStringLiteral("PDF konnte nicht erstellt werden."));
  // The invoice as stored after the issue (the backend numbers and issues it).
  std::optional<Invoice> afterIssue;
  // The number the backend gives while issuing (none: it gives none).
  std::optional<QString> issueNumber;
  // One inner list per call, so a test can tell one call with two ids from two calls with one.
  QList<QList<qint64>> marked;
  QList<qint64> closed;
  // Succeeds by default, unlike the draft and issue answers.
  bool closeAnswer = true;
  int catalogueLoads = 0;

  InvoiceEditorViewModel::Sources sources() {
    InvoiceEditorViewModel::Sources s;
    s.now = [this] { return now; };
    s.prescription = [this](qint64 id) {
      if (prescription && prescription->prescription->id == id)
        return Stream<std::optional<PrescriptionWithDetails>>::value(prescription);
      return Stream<std::optional<PrescriptionWithDetails>>::value(std::nullopt);
    };
    // Appointments without a prescription, or of another one, are left out. The stream gets the
    // list as filtered at this call; appointments added to the world later need a new call.
    s.prescriptionAppointments = [this](qint64 id) {
      QList<AppointmentWithDetails> out;
      for (const AppointmentWithDetails& a : appointments)
        if (a.appointment->prescriptionId == id) out << a;
      return Stream<AppointmentItems>::value(AppointmentItems(shareEach(out)));
    };
    // Each patient found is given the same patientTherapist, which is null until a test sets it.
    // An unknown id gives an empty value, not an error.
    s.patientWithDetails = [this](qint64 id) {
      for (const Patient& p : patients)
        if (p.id == id) return Stream<std::optional<PatientWithDetails>>::value(PatientWithDetails{p, patientTherapist, nullptr});
      return Stream<std::optional<PatientWithDetails>>::value(std::nullopt);
    };
    s.appointment = [this](qint64 id) -> QCoro::Task<std::optional<AppointmentWithDetails>> {
      // The search runs on after a hit, so of two appointments with the same id the last one is
      // answered; the patient and invoice lookups stop at the first.
      std::optional<AppointmentWithDetails> found;
      for (const AppointmentWithDetails& a : appointments)
        if (a.appointment->id == id) found = a;
      // The outer lambda is a plain function that returns the task of a second, captureless
      // coroutine. The value goes in as a parameter and so lives in the coroutine's own frame;
      // nothing in the task depends on the lambda object or on the world's field staying
      // unchanged. The other task sources follow the same pattern.
      return [](std::optional<AppointmentWithDetails> v) -> QCoro::Task<std::optional<AppointmentWithDetails>> {
        co_return v;
      }(found);
    };
    s.patientRow = [this](qint64 id) -> std::optional<Patient> {
      for (const Patient& p : patients)
        if (p.id == id) return p;
      return std::nullopt;
    };
    s.prescriptionRow = [this](qint64 id) -> std::optional<Prescription> {
      if (prescription && prescription->prescription->id == id) return prescription->prescription;
      return std::nullopt;
    };
    s.invoiceRow = [this](qint64 id) -> std::optional<Invoice> {
      // afterIssue wins over a row of the same id in `invoices`. With draft 9 in the list and an
      // issued 9 here, this lookup gives the issued one while s.invoices still lists the draft. It
      // counts from the moment it is set, whether or not issue was called.
      if (afterIssue && afterIssue->id == id) return afterIssue;
      for (const Invoice& i : invoices)
        if (i.id == id) return i;
      return std::nullopt;
    };
    s.invoices = [this] { return invoices; };
    s.treatments = [this] { return treatments; };
    s.serviceBlocks = [this] { return blocks; };
    s.accidentInsurers = [this] { return insurers; };
    s.office = [this] { return office; };
    // An id without an entry gives an empty list and adds nothing to the hash; the same holds for
    // the two item lookups below.
    s.invoiceItems = [this](qint64 id) { return items.value(id); };
    s.serviceBlockItems = [this](qint64 id) { return blockItems.value(id); };
    s.heilpraktikerItems = [this](qint64 id) { return feeItems.value(id); };
    s.feeCatalog = [this]() -> QCoro::Task<QList<HeilpraktikerCatalogEntry>> {
      ++catalogueLoads;
      return [](QList<HeilpraktikerCatalogEntry> v) -> QCoro::Task<QList<HeilpraktikerCatalogEntry>> {
        co_return v;
      }(catalogue);
    };
    s.saveDraft = [this](InvoiceDraftInput input) -> QCoro::Task<Result<Invoice>> {
      drafts << input;
      return [](Result<Invoice> v) -> QCoro::Task<Result<Invoice>> { co_return v; }(draftAnswer);
    };
    s.issue = [this](InvoiceIssueRequest request) -> QCoro::Task<Result<QString>> {
      issued << request;
      // The number is reported before the answer is given, so a test can play a backend that
      // numbers the invoice and then fails: set issueNumber and leave issueAnswer at its refusal.
      if (issueNumber && request.onNumbered) request.onNumbered(*issueNumber);
      return [](Result<QString> v) -> QCoro::Task<Result<QString>> { co_return v; }(issueAnswer);
    };
    s.markNonBillable = [this](QList<qint64> ids) -> QCoro::Task<void> {
      marked << ids;
      return []() -> QCoro::Task<void> { co_return; }();
    };
    s.closePrescription = [this](qint64 id) -> QCoro::Task<bool> {
      closed << id;
      return [](bool v) -> QCoro::Task<bool> { co_return v; }(closeAnswer);
    };
    return s;
  }
};

// ---- row makers

inline Patient patient(qint64 id, const char* first = "Eva", const char* last = "Roth") {
  Patient p;
  p.id = id;
  p.firstName = QString::fromUtf8(first);
  p.lastName = QString::fromUtf8(last);
  p.street = QStringLiteral("Lindenweg");
  p.houseNumber = QStringLiteral("3");
  p.zip = QStringLiteral("10115");
  p.city = QStringLiteral("Berlin");
  return p;
}

// The price is in cents: 4500 stands for 45,00 €.
inline Treatment treatment(qint64 id, const char* name, qint64 price) {
  Treatment t;
  t.id = id;
  t.name = QString::fromUtf8(name);
  t.priceCents = price;
  return t;
}

// `who` must have an id, as it is dereferenced unchecked. The appointment lasts 1800 seconds, so
// one starting at 9:00 ends at 9:30. Pass std::nullopt as units for an appointment without a
// count.
inline AppointmentWithDetails appointment(qint64 id, const DateTime& start, const char* status,
                                          std::optional<qint64> prescriptionId, const Patient& who,
                                          QList<Treatment> treatments = {}, std::optional<qint64> units = 1) {
  AppointmentWithDetails a;
  a.appointment.edit().id = id;
  a.appointment.edit().patientId = *who.id;
  a.appointment.edit().therapistId = 1;
  a.appointment.edit().prescriptionId = prescriptionId;
  a.appointment.edit().officeId = 1;
  a.appointment.edit().start = start;
  a.appointment.edit().end = start.addSeconds(1800);
  a.appointment.edit().status = QString::fromUtf8(status);
  a.appointment.edit().units = units;
  // A copy of its own: changing `who` afterwards does not change this appointment.
  a.patient = std::make_shared<const Patient>(who);
  a.treatments = std::move(treatments);
  return a;
}

inline InvoiceEditorLine line(const char* text, qint64 quantity, qint64 price,
                              std::optional<qint64> appointmentId = std::nullopt) {
  return InvoiceEditorLine{std::nullopt, QString::fromUtf8(text), quantity, price, appointmentId};
}

// A view model over the world, with its toasts; loaded by `load()`.
struct Editor {
  // Declared before the model, so the locator and the toasts are destroyed after it.
  ServiceLocator locator;
  std::shared_ptr<RecordedToasts> toasts = std::make_shared<RecordedToasts>();
  std::unique_ptr<InvoiceEditorViewModel> model;
  Editor(World& world, shell::InvoiceEditorRouteArgs args) {
    // Registered before the model is built, so the locator it receives already has the toasts. The
    // same object stays in `toasts` for the test to read.
    locator.registerSingleton<ui::ToastService>(toasts);
    model = std::make_unique<InvoiceEditorViewModel>(std::move(args), world.sources(), locator);
  }
  // Waits until the load task is finished, then hands out the model so that a test can go on with
  // it in one expression.
  InvoiceEditorViewModel& load() {
    testing::await(model->load());
    return *model;
  }
  const InvoiceEditorState& state() const { return model->state(); }
};

// The prescription the editor tests bill: number 40 of patient 7 at
// practice 1, the rest as each test needs it.
inline PrescriptionWithDetails billedPrescription() {
  // Office 1 is also the one appointment() uses. The patient is named by id only, so a test that
  // needs the row adds patient(7) to the world.
  PrescriptionWithDetails p;
  p.prescription.edit().id = 40;
  p.prescription.edit().patientId = 7;
  p.prescription.edit().officeId = 1;
  return p;
}

// A stored item of invoice 9.
inline InvoiceItem storedItem(qint64 id, const char* text, qint64 quantity, qint64 unitPrice) {
  // Quantity and unit price are set, the item's total is not; it keeps its default.
  InvoiceItem item;
  item.id = id;
  item.invoiceId = 9;
  item.description = QString::fromUtf8(text);
  item.quantity = quantity;
  item.unitPriceCents = unitPrice;
  return item;
}

// The editor page's tests: the world with the billed prescription from
// Dr. Weber of 1 February 2025, the toasts, and the window the page stands in.
class EditorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    locator.registerSingleton<ui::ToastService>(toasts);
    PrescriptionWithDetails p = billedPrescription();
    p.prescription.edit().date = day(2025, 2, 1);
    p.prescription.edit().doctor = QStringLiteral("Dr. Weber");
    world.prescription = p;
  }
  ServiceLocator locator;
  std::shared_ptr<RecordedToasts> toasts = std::make_shared<RecordedToasts>();
  // Declared before `host`, so the window and its child widgets go first, while the rows and the
  // toasts still exist.
  World world;
  QWidget host;
};

inline shell::InvoiceEditorRouteArgs forPrescription(qint64 id) {
  shell::InvoiceEditorRouteArgs a;
  a.prescriptionId = id;
  return a;
}

}  // namespace tolvane::editortest
