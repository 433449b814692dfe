// The planning pages as they come: the appointment finder, the waitlist, a
// waitlist entry and the list of all appointments, built without being
// shown, ask the backend nothing and run no timer; the finder opens its
// state holder only at its first show.

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "planning/finder/FinderPage.h"
#include "planning/list/AllAppointmentsPage.h"
#include "planning/waitlist/WaitlistEntryPage.h"
#include "planning/waitlist/WaitlistPage.h"
#include "hooks/CalendarHooks.h"
#include "calendarevents/CalendarNotifiers.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Fonts.h"

#include "../../data/tests/RepositoryFixture.h"
#include "../../data/tests/RequestRecorder.h"
#include "PlanningToasts.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A locator over a real local database whose backend client records every
// request and never answers.
struct RecordedData {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database;
  std::shared_ptr<testing::PlanningToasts> toasts = std::make_shared<testing::PlanningToasts>();
  RecordedData() {
    ui::loadApplicationFonts();
    FieldCipher::install(testing::kTestKey);
    database = std::make_unique<db::AppDatabase>(testing::repositorySchema());
    const QString path = dir.filePath(QStringLiteral("local.db"));
    testing::copyFirstOpenedDatabase(path);
    database->open(path, testing::kTestKey);
    locator.registerSingleton<BackendClient>(recorder.client());
    locator.registerSingleton<ui::ToastService>(toasts);
    db::registerTableAccessObjects(locator, *database);
    registerDataLayerServices(locator);
  }
  ~RecordedData() { locator.reset(); }
};

// The calendar's side of the list of all appointments.
class ListHost : public CalendarListHost {
 public:
  explicit ListHost(ServiceLocator& locator) : changes_(locator), toasts_(locator.get<ui::ToastService>()) {}
  ui::ViewModelBase& listChanges() override { return changes_; }
  QList<Therapist> listTherapists() const override { return {}; }
  QString listFilterText() const override { return {}; }
  DateTime listNow() const override { return DateTime::local(2026, 3, 4, 9, 0); }
  CalendarNotifiers& listNotifiers() const override { return notifiers_; }
  ui::ToastService& listToasts() const override { return *toasts_; }
  void openListedAppointment(const AppointmentWithDetails&) override {}

 private:
  class Changes : public ui::ViewModelBase {
   public:
    explicit Changes(ServiceLocator& locator) : ViewModelBase(locator.get<ui::ToastService>()) {}
  };
  Changes changes_;
  mutable CalendarNotifiers notifiers_;
  std::shared_ptr<ui::ToastService> toasts_;
};

TEST(PlanningLifecycle, ThePagesBuiltWithoutShowingAskNothingAndRunNoTimer) {
  RecordedData data;
  ListHost host(data.locator);
  StreamController<SharedList<AppointmentWithDetails>> appointments{Replay::Latest};
  {
    shell::AddAppointmentFinderRouteArgs args;
    Patient patient;
    patient.id = 7;
    patient.firstName = QStringLiteral("Lena");
    args.selectedPatient = std::make_shared<const Patient>(patient);
    FinderPage finder(data.locator, args);
    WaitlistPage waitlist(data.locator);
    WaitlistEntryView entry(data.locator, 7, std::nullopt);
    AllAppointmentsPage list(host, appointments.stream());
    EXPECT_FALSE(finder.cubit()) << "the finder's state holder waits for the first show";
    EXPECT_EQ(entry.model().subscriptionCount(), 0u);
    for (QWidget* page : std::initializer_list<QWidget*>{&finder, &waitlist, &entry, &list}) {
      SCOPED_TRACE(page->metaObject()->className());
      EXPECT_EQ(tolvane::testing::activeTimers(page), QStringList());
    }
    EXPECT_EQ(data.recorder.requests(), QStringList());
  }
  EXPECT_EQ(data.recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane
