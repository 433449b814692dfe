/*
 * Sets up a calendar page for tests and offers helpers to drive it. SetUp registers the services
 * first, then stores a therapist and a patient, and builds the page last, because each step uses
 * the one before. Tests feed the page through the stream controllers and the clock, find its
 * dialogs as children of the host widget, and then compare local rows, backend rows and the
 * recorded lists. TearDown closes dialogs before it destroys the page.
 */
#pragma once
// The calendar page against the local backend: the real encrypted database,
// the real repositories, a signed-in practice with one therapist and one
// patient, recorded toasts and routes, and a host widget for the dialogs.


#include "../../data/tests/RepositoryFixture.h"
#include "model/InvoiceLinks.h"
#include "access/PermissionService.h"
#include "booking/CalendarBooking.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/dialogs/SlotDialogs.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "db/AppointmentDayRows.h"
#include "data/repositories/StreamCombiner.h"
#include "shell/ProcessState.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include "ui/tests/support/RecordingToasts.h"
#include "ui/fields/FormTextField.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include <QLabel>
#include <QPushButton>


namespace tolvane::calendartest {


using testing::await;
using testing::runUntil;

using StatusToasts = tolvane::testing::RecordingToasts;

// The planning area's guarded booking, recorded.
class RecordingBookingGuard : public AppointmentBookingGuard {
 public:
  // Both booking methods append to the same list and finish at once, so `booked` shows what was
  // asked for but not by which of the two.
  QCoro::Task<void> bookAppointmentGuarded(GuardedBooking booking) override {
    booked.append(booking);
    co_return;
  }
  QCoro::Task<Result<void>> bookAppointment(GuardedBooking booking) override {
    booked.append(booking);
    co_return Result<void>::ok();
  }
  // Keeps just whether a slot was set: true for a slot, false for a cleared one, in call order.
  void setPendingSlot(std::optional<PendingBookingSlot> slot) override { pending.append(slot.has_value()); }
  QList<GuardedBooking> booked;
  QList<bool> pending;
};

class CalendarWritesTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities(), joins(), combiner, *locator.get<db::PrescriptionDao>(),
        *locator.get<db::AppointmentDao>()));
    // Must succeed before actAs runs, since that dereferences the current office. On failure the
    // assertion leaves SetUp early, with permissions and page still null.
    ASSERT_TRUE(await(offices().loadOffice()));
    permissions = std::make_shared<access::PermissionService>(accesses.stream(), officeRows.stream());
    locator.registerSingleton<access::PermissionService>(permissions);
    actAs(QStringLiteral("admin"));

    Therapist t;
    t.firstName = QStringLiteral("Tina");
    t.lastName = QStringLiteral("Muster");
    t.active = true;
    t.officeId = office();
    // The returned row replaces the local one because the helpers dereference its id.
    therapist = await(entities().add(t)).value();
    Patient p;
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Roth");
    p.officeId = office();
    patient = await(entities().add(p)).value();

    if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
    host.resize(1200, 900);
    host.show();
    CalendarViewModel::Sources s;
    // Reads the member on each call, so a test can move the time by assigning `clock`.
    s.now = [this] { return clock; };
    s.notifiers = notifiers;
    s.invoices = invoices.stream();
    s.dayNotes = entities().watchAll<CalendarDayNote>();
    s.schedules = schedules.stream();
    page = std::make_unique<CalendarViewModel>(s, locator);
    // Makes the host the context for dialogs; openWidget, dialogTitled and closeDialogs search
    // just its children.
    page->setContext(&host);
    page->actionHooks().pushRoute = [this](const shell::RouteObject& r) { pushed.append(r); };
    TherapistWithDetails schedule;
    schedule.therapist = therapist;
    // Sent once the page has been built with this stream; the drain lets pending work run before
    // the test body starts.
    schedules.add(TherapistItems(shareEach(QList<TherapistWithDetails>{schedule})));
    testing::drainEvents();
  }
  void TearDown() override {
    // Coroutines waiting for a dialog get their end while the page and the host still exist.
    closeDialogs();
    page.reset();
    testing::drainEvents();
    notifiers->reset();
    // This state is reached through a free function and not owned by the fixture, so it is put
    // back for the next test.
    shell::heldMailsAttention().emit(false);
    // GoogleTest runs TearDown even after a fatal failure in SetUp, when this may still be null.
    if (permissions) permissions->dispose();
  }

  // The acting person's role; `deny` takes changeAppointmentTimes from it.
  void actAs(const QString& role, bool deny = false) {
    UserProfile profile;
    profile.id = 1;
    profile.role = role;
    access::ActiveAccess a;
    a.profile = profile;
    accesses.add(a);
    // Starts from a copy of the loaded office, so a denial lasts until the next call: calling
    // again without `deny` sends the office's own permissions.
    Office o = *offices().currentOffice();
    if (deny) o.rolePermissions = Json{{toStd(role), Json{{"change_appointment_times", false}}}};
    officeRows.add(o);
    testing::drainEvents();
  }

  Appointment stored(const DateTime& start, const QString& status, int minutes = 30, bool blocker = false) {
    Appointment a;
    a.therapistId = *therapist.id;
    // A blocker has no patient and is marked non-billable; patient id 0 stands for none.
    a.patientId = blocker ? 0 : *patient.id;
    a.officeId = office();
    a.start = start;
    a.end = start.addSeconds(qint64(minutes) * 60);
    a.status = status;
    a.blocker = blocker;
    a.nonBillable = blocker;
    return await(entities().add(a)).value();
  }
  // Fills in just the appointment and the therapist; the other details keep their defaults.
  AppointmentWithDetails itemOf(const Appointment& a) {
    AppointmentWithDetails d;
    d.appointment = a;
    d.therapist = std::make_shared<const Therapist>(therapist);
    return d;
  }
  // Finds deleted rows too. An unknown id gives a default-constructed Appointment, not a failure.
  Appointment local(qint64 id) { return locator.get<db::AppointmentDao>()->findByIdsIncludingDeleted({id}).value(0); }
  QString backendStatus(qint64 id) { return fromStd(backendRow("appointment", id).value("status", std::string())); }
  bool idle() { return notifiers->appointmentBusyIds.state().isEmpty(); }
  // The backend's held mails of appointment changes.
  int heldChangeMails() {
    int n = 0;
    // Counts rows that are pending and whose metadata names this hold kind. The key is checked
    // before it is read, so rows without metadata are skipped.
    for (const Json& row : openedBackendRows(QStringLiteral("sent_email")))
      if (row.value("status", std::string()) == "pending" && row.contains("metadata") &&
          row["metadata"].value("hold_kind", std::string()) == "appointment_changes")
        ++n;
    return n;
  }

  template <class W>
  W* openWidget() {
    // Waits until a visible widget of the type exists and returns the last one found, or null if
    // the wait ends without one. Hidden ones are passed over.
    W* found = nullptr;
    runUntil([&] {
      const auto all = host.findChildren<W*>();
      for (W* w : all)
        if (w->isVisible()) found = w;
      return found != nullptr;
    });
    return found;
  }
  ui::AppDialog* dialogTitled(const QString& title) {
    ui::AppDialog* found = nullptr;
    runUntil([&] {
      // Closed dialogs may still be children of the host, so they are skipped; otherwise an
      // earlier dialog with the same title could be returned.
      for (ui::AppDialog* d : host.findChildren<ui::AppDialog*>())
        if (!d->isClosed() && d->params().title == title) found = d;
      return found != nullptr;
    });
    return found;
  }
  void closeDialogs() {
    // findChildren returns its own list, so closing a dialog does not disturb the loop.
    for (ui::AppDialog* d : host.findChildren<ui::AppDialog*>()) d->closeWith(std::nullopt);
    testing::drainEvents();
  }
  // With TOLVANE_SCREEN_IMAGE_DIR set, the host with its open dialog is
  // drawn into that folder, for a person to look at.
  void snapshot(const QString& name) {
    const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
    if (dir.isEmpty()) return;
    testing::drainEvents();
    host.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
  }
  // The free-slot dialog's answer.
  void answerFreeSlot(const QString& text) {
    FreeSlotForm* form = openWidget<FreeSlotForm>();
    // A fatal assertion leaves just this helper; the calling test goes on.
    ASSERT_NE(form, nullptr);
    snapshot(QStringLiteral("free-slot-dialog.png"));
    // Replaces the whole text, including a preset label. It has to come before the click, which
    // reads the text.
    form->labelField()->controller()->setText(text);
    form->confirmButton()->click();
  }

  DateTime clock = DateTime::local(2025, 3, 5, 12, 0);
  // Same day as the initial clock of 12:00, so at(11) lies in the past and at(13) in the future.
  DateTime at(int h, int m = 0) const { return DateTime::local(2025, 3, 5, h, m); }
  StreamCombiner combiner;
  std::shared_ptr<StatusToasts> toasts = std::make_shared<StatusToasts>();
  std::shared_ptr<CalendarNotifiers> notifiers = std::make_shared<CalendarNotifiers>();
  StreamController<access::ActiveAccess> accesses{Replay::Latest};
  StreamController<std::optional<Office>> officeRows{Replay::Latest};
  StreamController<QList<Invoice>> invoices;
  StreamController<TherapistItems> schedules;
  std::shared_ptr<access::PermissionService> permissions;
  Therapist therapist;
  Patient patient;
  QWidget host;
  // Declared after the host and the streams it uses, so it would also be destroyed before them if
  // TearDown had not already reset it.
  std::unique_ptr<CalendarViewModel> page;
  QList<shell::RouteObject> pushed;
};

}  // namespace tolvane::calendartest
