// The services view model on a real local backend and database: its
// filtered lists, the imports with their toasts (a second press while one
// runs does nothing), and the one-time derivation of sport therapies after
// the first synchronisation.
#include "practice/catalogue/LeistungenViewModel.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "core/Log.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncManager.h"
#include "db/InvoiceSeenStateStore.h"
#include "shell/PreferenceStore.h"

namespace tolvane::practice {
namespace {

using testing::RecordingToasts;
using tolvane::testing::await;
using tolvane::testing::runUntil;

// The fixture puts the real database, preferences, sync manager and recorded toasts into the
// locator from which LeistungenViewModel is built. Rows reach the view model asynchronously, so
// the tests wait with runUntil() before they read its lists.
class LeistungenViewModelTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // The fixture keeps ownership of the database. The shared pointer gets a deleter that does
    // nothing, because an ordinary one would delete the same object a second time when the locator
    // lets go of it.
    locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](auto*) {}));
    locator.registerSingleton<shell::PreferenceStore>(
        std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini"))));
    locator.registerSingleton<db::InvoiceSeenStateStore>(std::make_shared<db::InvoiceSeenStateStore>(*database));
    locator.registerSingleton<SyncManager>(std::make_shared<SyncManager>(locator, SyncManager::Options{}));
    locator.registerSingleton<ui::ToastService>(toasts);
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
  }
  // The view model goes first, while the database, the locator and the toasts it was built on
  // still exist.
  void TearDown() override { vm.reset(); }

  // Built at the first call, so a test can add rows, set a fault or emit a signal before the view
  // model exists. Later calls return the same object until TearDown().
  LeistungenViewModel& viewModel() {
    if (!vm) vm = std::make_unique<LeistungenViewModel>(locator);
    return *vm;
  }
  SyncManager& sync() { return *locator.get<SyncManager>(); }
  // Stores the treatment for the signed-in office. A duration of 0 counts as not given and becomes
  // 20. If the insert fails, the expectation is recorded and an empty Treatment without an id
  // comes back, so the test runs on.
  Treatment add(NewTreatmentFields f) {
    f.officeId = office();
    if (f.duration == 0) f.duration = 20;
    const std::optional<Treatment> t = await(entities().add(newTreatment(f)));
    EXPECT_TRUE(t);
    return t.value_or(Treatment{});
  }
  Treatment add(const QString& name, std::optional<QString> shortName = std::nullopt,
                const QString& type = QStringLiteral("physiotherapie")) {
    NewTreatmentFields f;
    f.name = name;
    f.shortName = std::move(shortName);
    f.therapyType = type;
    return add(f);
  }
  // Waits for exactly n treatments of all therapy types together, before any filter. The first
  // call also builds the view model.
  bool treatmentsShown(qsizetype n) {
    return runUntil([&] { return viewModel().state().treatments.size() == n; });
  }
  static NewTreatmentFields fields(const QString& name, std::optional<QString> shortName = std::nullopt) {
    NewTreatmentFields f;
    f.name = name;
    f.shortName = std::move(shortName);
    return f;
  }
  static QStringList names(const QList<Treatment>& list) {
    QStringList out;
    for (const Treatment& t : list) out << t.name;
    return out;
  }

  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  std::unique_ptr<LeistungenViewModel> vm;
};

TEST_F(LeistungenViewModelTest, SearchIsTrimmedAndLowerCasedAndFiltersNarrowThePhysiotherapyList) {
  add(QStringLiteral("Krankengymnastik"), QStringLiteral("KG"));
  add(QStringLiteral("Becken-KG"));
  NewTreatmentFields mt = fields(QStringLiteral("Manuelle Therapie"), QStringLiteral("MT"));
  mt.patientBookable = true;
  add(mt);
  NewTreatmentFields first = fields(QStringLiteral("Erstbefundung"));
  // Bookable, but an initial consultation: this row must drop out of the online filter and be the
  // only one left by the initial consultation filter. "Fango" below drops out of the online filter
  // for the other reason, having no therapist.
  first.patientBookable = first.initialConsultation = true;
  add(first);
  NewTreatmentFields room = fields(QStringLiteral("Fango"));
  room.patientBookable = room.withoutTherapist = true;
  add(room);
  // The short name "KGG" also contains "kg", so this row matches the search below. It must appear
  // in the sport list only.
  add(QStringLiteral("Gerätetraining"), QStringLiteral("KGG"), QStringLiteral("sporttherapie"));
  ASSERT_TRUE(treatmentsShown(6));

  const QStringList physio{QStringLiteral("Krankengymnastik"), QStringLiteral("Becken-KG"),
                           QStringLiteral("Manuelle Therapie"), QStringLiteral("Erstbefundung"), QStringLiteral("Fango")};
  EXPECT_EQ(names(viewModel().filteredPhysioTreatments()), physio);
  // The search text becomes "kg". It finds "Krankengymnastik" through its short name "KG" and
  // "Becken-KG" through its name, which has no short name at all.
  viewModel().searchController().setText(QStringLiteral(" kG "));
  EXPECT_EQ(names(viewModel().filteredPhysioTreatments()),
            (QStringList{QStringLiteral("Krankengymnastik"), QStringLiteral("Becken-KG")}));
  EXPECT_EQ(names(viewModel().filteredSportTreatments()), QStringList{QStringLiteral("Gerätetraining")});
  // Blanks alone are trimmed to an empty search, which neither narrows the list nor counts as an
  // active filter.
  viewModel().searchController().setText(QStringLiteral("   "));
  EXPECT_EQ(names(viewModel().filteredPhysioTreatments()), physio);
  EXPECT_FALSE(viewModel().isFilterActive());

  // Patients see directly only bookable treatments with a therapist that are no initial consultation.
  viewModel().setOnlyOnlineBookable(true);
  EXPECT_TRUE(viewModel().isFilterActive());
  EXPECT_EQ(names(viewModel().filteredPhysioTreatments()), QStringList{QStringLiteral("Manuelle Therapie")});
  viewModel().setOnlyOnlineBookable(false);
  viewModel().setFilteredInitialConsultation(true);
  EXPECT_EQ(names(viewModel().filteredPhysioTreatments()), QStringList{QStringLiteral("Erstbefundung")});
  // The hasNo... answers ignore the filters: "Gerätetraining" is no initial consultation, yet
  // hasNoSportTreatments() stays false while that filter is on.
  EXPECT_FALSE(viewModel().hasNoPhysioTreatments());
  EXPECT_FALSE(viewModel().hasNoSportTreatments());
  EXPECT_TRUE(viewModel().hasNoServiceBlocks());
}

// The numbers are ordered by value: 99 comes before 8107, although as text "8107" would come
// first. B has no number, so it is missing under bg and is the only one under privateOnly.
TEST_F(LeistungenViewModelTest, BgFilterOrdersByNumberAndAllRestoresTheStreamOrder) {
  NewTreatmentFields a = fields(QStringLiteral("A"));
  a.bgPositionNumber = QStringLiteral("8107");
  NewTreatmentFields b = fields(QStringLiteral("B"));
  NewTreatmentFields c = fields(QStringLiteral("C"));
  c.bgPositionNumber = QStringLiteral("99");
  add(a);
  add(b);
  add(c);
  ASSERT_TRUE(treatmentsShown(3));
  viewModel().setBillingFilter(TreatmentBillingFilter::bg);
  EXPECT_EQ(names(viewModel().filteredPhysioTreatments()), (QStringList{QStringLiteral("C"), QStringLiteral("A")}));
  viewModel().setBillingFilter(TreatmentBillingFilter::privateOnly);
  EXPECT_EQ(names(viewModel().filteredPhysioTreatments()), QStringList{QStringLiteral("B")});
  viewModel().setBillingFilter(TreatmentBillingFilter::all);
  EXPECT_EQ(names(viewModel().filteredPhysioTreatments()),
            (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

TEST_F(LeistungenViewModelTest, TeamProfessionsShowAllThreeUntilTheTherapistsArrive) {
  // Read straight after construction, before the event loop has run, so the therapists are still
  // unset. An unset list must not hide a profession, which is different from a list that has
  // arrived.
  const TeamProfessions before = viewModel().teamProfessions();
  EXPECT_TRUE(before.showsPhysiotherapy() && before.showsSportTherapy() && before.showsHeilpraktiker());
  ASSERT_TRUE(runUntil([&] { return viewModel().state().therapists.has_value(); }));
}

TEST_F(LeistungenViewModelTest, ImportShowsItsCountAndASecondPressWhileItRunsDoesNothing) {
  // The rows go straight into the backend and not through the local repository, so the import
  // itself has to fetch them.
  for (const char* name : {"Krankengymnastik", "Manuelle Therapie"})
    fx.backend().insertRow(QStringLiteral("default_treatment"), Json{{"name", name}, {"duration", 20}, {"deleted", false}});
  viewModel();
  ASSERT_TRUE(runUntil([&] { return viewModel().state().therapists.has_value(); }));
  // A QCoro task runs at once up to its first suspension. The running flag is therefore already
  // set on the next line, without the event loop having turned.
  QCoro::Task<void> first = viewModel().importDefaultTreatments();
  EXPECT_TRUE(viewModel().importRunning());
  QCoro::Task<void> second = viewModel().importDefaultTreatments();
  await(std::move(second));
  await(std::move(first));
  EXPECT_FALSE(viewModel().importRunning());
  // Two rows and a single toast prove that the second press did no work of its own. A second full
  // run would have left another toast.
  EXPECT_EQ(entities().getAll<Treatment>().size(), 2);
  ASSERT_EQ(toasts->shown.size(), 1u);
  EXPECT_EQ(toasts->last(), (testing::Shown{"info", QStringLiteral("2 Standardbehandlungen importiert.")}));
  // The last import starts only when the view model's list holds both rows. It then finds nothing
  // new and says so.
  ASSERT_TRUE(treatmentsShown(2));
  await(viewModel().importDefaultTreatments());
  EXPECT_EQ(toasts->last(), (testing::Shown{"info", QStringLiteral("Alle Standardbehandlungen sind bereits vorhanden.")}));
}

TEST_F(LeistungenViewModelTest, ACatalogueReadFailureIsReportedAndTheButtonsComeBack) {
  backend::FaultRule refuse;
  // The pattern has no end anchor, so it matches every path that begins this way. The rule is set
  // once and both imports below are expected to fail.
  refuse.pathPattern = QStringLiteral("^/rest/v1/default_treatment");
  refuse.status = 500;
  fx.addFault(refuse);
  LogCapture logs;
  await(viewModel().importDefaultTreatments());
  EXPECT_FALSE(viewModel().importRunning());
  EXPECT_EQ(toasts->last().text, QStringLiteral("Standardbehandlungen konnten nicht geladen werden."));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ importDefaultTreatments failed: ")));
  await(viewModel().importDefaultSportTherapies());
  EXPECT_EQ(toasts->last().text, QStringLiteral("Standard-Sporttherapien konnten nicht geladen werden."));
}

// Of the three treatments the one with the short name "KGG" and "Gerätetraining" are taken over as
// sport therapies. The plain "KG" is not. The originals stay, so the list grows from three to
// five.
TEST_F(LeistungenViewModelTest, SportTherapiesAreSeededOnceAfterTheFirstSynchronisation) {
  add(QStringLiteral("Krankengymnastik am Gerät"), QStringLiteral("KGG"));
  add(QStringLiteral("Gerätetraining"));
  add(QStringLiteral("Krankengymnastik"), QStringLiteral("KG"));
  LogCapture logs(true);
  ASSERT_TRUE(treatmentsShown(3));
  // Before the first synchronisation has finished nothing is added.
  QCoreApplication::processEvents();
  EXPECT_FALSE(viewModel().sportSeedingStarted());
  EXPECT_TRUE(viewModel().hasNoSportTreatments());

  sync().initialLoadFinished().emit(true);
  ASSERT_TRUE(runUntil([&] { return viewModel().sportTreatments().size() == 2; }));
  EXPECT_EQ(names(viewModel().sportTreatments()),
            (QStringList{QStringLiteral("Krankengymnastik am Gerät"), QStringLiteral("Gerätetraining")}));
  EXPECT_EQ(viewModel().sportTreatments()[0].shortName, QStringLiteral("KGG"));
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ 2 Sporttherapie-Default(s) aus Behandlungen übernommen.")));
  // Once per view model: a later list adds nothing more.
  add(QStringLiteral("KGG Rücken"));
  // Six is three originals, two derived sport therapies and the new treatment. "KGG Rücken" must
  // not bring a third sport therapy, and draining the events gives a late insert the chance to
  // show up.
  ASSERT_TRUE(treatmentsShown(6));
  tolvane::testing::drainEvents();
  EXPECT_EQ(viewModel().sportTreatments().size(), 2);
}

TEST_F(LeistungenViewModelTest, AnExistingSportTherapyStopsTheSeeding) {
  // Emitted before the view model exists, since treatmentsShown() builds it further down. The
  // seeding must start all the same, so the finished synchronisation has to be known to a late
  // listener too.
  sync().initialLoadFinished().emit(true);
  add(QStringLiteral("Krankengymnastik am Gerät"), QStringLiteral("KGG"));
  add(QStringLiteral("Rehasport"), std::nullopt, QStringLiteral("sporttherapie"));
  ASSERT_TRUE(treatmentsShown(2));
  // The flag tells that the seeding was considered, not that it added something. Without this wait
  // the counts below would also hold if it had never begun.
  ASSERT_TRUE(runUntil([&] { return viewModel().sportSeedingStarted(); }));
  tolvane::testing::drainEvents();
  EXPECT_EQ(viewModel().sportTreatments().size(), 1);
  EXPECT_EQ(entities().getAll<Treatment>().size(), 2);
}

TEST_F(LeistungenViewModelTest, DeletingATreatmentTellsTheOutcome) {
  const Treatment kg = add(QStringLiteral("Krankengymnastik"), QStringLiteral("KG"));
  ASSERT_TRUE(treatmentsShown(1));
  await(viewModel().deleteTreatment(*kg.id));
  EXPECT_EQ(toasts->last(), (testing::Shown{"info", QStringLiteral("Behandlung wurde gelöscht.")}));
  ASSERT_TRUE(treatmentsShown(0));
  // No treatment has this id. Deleting nothing must end in the error toast and not in the success
  // message.
  await(viewModel().deleteTreatment(987654));
  EXPECT_EQ(toasts->last(), (testing::Shown{"error", QStringLiteral("Behandlung konnte nicht gelöscht werden.")}));
}

}  // namespace
}  // namespace tolvane::practice
