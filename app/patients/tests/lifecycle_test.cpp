// The patient page's view model and its master-data pieces as they come:
// built without being shown they ask the backend nothing and run no timer;
// the view model's feeds and its delayed first focus wait for `start`.

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "patients/detail/NewComplaintsList.h"
#include "patients/detail/NotesSection.h"
#include "patients/detail/PatientDataCompletenessCard.h"
#include "patients/detail/PatientDeletion.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientDetailPage.h"
#include "patients/detail/PatientMerge.h"
#include "patients/detail/PersonSection.h"
#include "patients/detail/PatientSettingsSheet.h"
#include "patients/list/PatientSelectionPage.h"
#include "patients/list/PatientsPage.h"
#include "ui/address/AddressService.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Fonts.h"

#include "../../data/tests/RequestRecorder.h"
#include "PatientPageTestSupport.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// A locator whose backend client records every request and connection.
struct RecordedServices {
  // Comes first because the client below is made from it while the members are initialised.
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  std::shared_ptr<BackendClient> client = recorder.client();
  // Fonts are loaded before a test builds its first widget. The locator gets the recorded client,
  // so whatever the view models ask through it shows up in the recorder.
  RecordedServices() {
    ui::loadApplicationFonts();
    locator.registerSingleton<BackendClient>(client);
    locator.registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  }
};

// Builds the page's sections once around a stored patient and once as a settings sheet for a mere
// search name, with the real sources of the locator instead of test feeds. Neither may reach the
// backend before `start`.
TEST(PatientPageCreation, BuiltWithoutShowingItAsksNothingAndRunsNoTimer) {
  RecordedServices services;
  tolvane::testing::RequestRecorder& recorder = services.recorder;
  ServiceLocator& locator = services.locator;
  std::shared_ptr<BackendClient> client = services.client;
  // Registered over the same recorded client, so an address lookup made during construction would
  // be seen as a request.
  locator.registerSingleton<ui::AddressService>(
      std::make_shared<ui::AddressService>(ui::functionInvoker(client->functions())));
  {
    PatientDetailArgs args;
    Patient p = pagetest::storedPatient();
    p.houseNumber.reset();
    args.patient = pagetest::withDetails(p);
    // Asks for a first focus, which is delayed work; the timer check below shows that it is not
    // scheduled at construction.
    args.focusPhone = true;
    PatientDetailViewModel viewModel(args, PatientDetailViewModel::sourcesFrom(locator), locator);
    // Declared after the view model and so destroyed before it, together with the sections that
    // refer to it.
    QWidget page;
    page.setProperty("viewModel", QVariant::fromValue<QObject*>(&viewModel));
    auto* layout = new QVBoxLayout(&page);
    // Adding a widget to the layout of `page` makes it a child of the page, which then deletes it.
    layout->addWidget(new PersonSection(viewModel));
    layout->addWidget(new NotesSection(viewModel));
    layout->addWidget(new PatientDataCompletenessCard(viewModel));
    layout->addWidget(new NewComplaintsList(viewModel));
    EXPECT_EQ(viewModel.subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  {
    // A page without a patient, opened with the name that was searched for.
    PatientDetailArgs args;
    args.initialSearchName = QStringLiteral("Eva Schmidt");
    PatientDetailViewModel viewModel(args, PatientDetailViewModel::sourcesFrom(locator), locator);
    QWidget window;
    window.resize(800, 800);
    window.setProperty("viewModel", QVariant::fromValue<QObject*>(&viewModel));
    ui::AppDialog* sheet = openPatientSettings(&window, viewModel);
    EXPECT_EQ(tolvane::testing::activeTimers(&window), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
    // Closed without an answer while its window and the view model are still there; there may be
    // no sheet to close.
    if (sheet) sheet->closeWith(std::nullopt);
  }
  // Checked after both blocks, so a connection opened while the view models are torn down would
  // count as well.
  EXPECT_EQ(recorder.connections(), 0);
}

// The list and the selection page share one patient stream; the other sources stay as their types
// default them. Since neither page is shown, the subscription count must be 0 for both.
TEST(PatientListCreation, BuiltWithoutShowingTheListsListenToNothingAndRunNoTimer) {
  ui::loadApplicationFonts();
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  StreamController<PatientItems> patients;
  PatientsViewModel::Sources sources;
  sources.patients = patients.stream();
  PatientsPage list(locator, sources);
  EXPECT_EQ(list.viewModel()->subscriptionCount(), 0u);
  EXPECT_EQ(tolvane::testing::activeTimers(&list), QStringList());
  PatientSelectionViewModel::Sources selectionSources;
  selectionSources.patients = patients.stream();
  PatientSelectionPage selection(locator, {}, selectionSources);
  EXPECT_EQ(selection.viewModel()->subscriptionCount(), 0u);
  EXPECT_EQ(tolvane::testing::activeTimers(&selection), QStringList());
}

TEST(PatientPageCreation, ThePageAndItsDialogsBuiltWithoutShowingAskNothingAndRunNoTimer) {
  RecordedServices services;
  tolvane::testing::RequestRecorder& recorder = services.recorder;
  ServiceLocator& locator = services.locator;
  // A new patient and a stored one, as a page could start work for just one of them; the flag in
  // the messages tells which case failed.
  for (const bool stored : {false, true}) {
    PatientDetailArgs args;
    if (stored) args.patient = pagetest::withDetails(pagetest::storedPatient());
    PatientDetailPage page(locator, PatientDetailViewModel::sourcesFrom(locator), args);
    EXPECT_EQ(page.model().subscriptionCount(), 0u) << stored;
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList()) << stored;
  }
  {
    QWidget window;
    window.resize(800, 800);
    // The callbacks are empty, since the dialogs are closed without an answer and just their
    // construction is of interest.
    ui::AppDialog* remove = openDeletePatientDialog(&window, QStringLiteral("Anna Berg"), [](QString) {});
    ui::AppDialog* merge = openMergeCandidateDialog(&window, {}, pagetest::storedPatient(), [](qint64) {});
    // Looked at while both dialogs are open, because closing them could stop a timer they had
    // started.
    EXPECT_EQ(tolvane::testing::activeTimers(&window), QStringList());
    if (remove) remove->closeWith(std::nullopt);
    if (merge) merge->closeWith(std::nullopt);
  }
  // Read at the end, so the pages, the dialogs and their closing are all covered.
  EXPECT_EQ(recorder.requests(), QStringList());
  EXPECT_EQ(recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane::patients
