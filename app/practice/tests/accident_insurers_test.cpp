// The practice's accident insurers against the local backend: search and
// order, what the editor saves (an emptied field is cleared), the guard
// against a second save, and the completion from the backend's catalogue,
// which adds only what is missing and only for the caller's own practice.
#include "practice/insurers/AccidentInsurersViewModel.h"
#include "practice/insurers/AccidentInsurersPage.h"

#include "../../data/tests/RepositoryFixture.h"
#include "core/tests/EventDrain.h"
#include "data/repositories/CurrentPracticeService.h"
#include "ui/tests/support/OfficeTest.h"
#include "reference/AccidentInsurerCatalogue.h"
#include "ui/buttons/Buttons.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/theme/Assets.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace tolvane::practice {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;
using testing::RecordingToasts;
using testing::Shown;

// Checks the insurer list from the inside out: first the plain rules for filter, form and delete
// question, then the view model's save, remove and catalogue completion, and last the page with
// its dialogs replaced by hooks. The fixture opens an office and then builds the view model on
// that office's locator. A write reaches the backend first and the view model's state later, so
// the tests look at live() for what was stored and wait with runUntil before they use the state or
// the page's rows. insurer() makes a record without an id, which a stored record gets from the
// backend.
AccidentInsurer insurer(const char* name, const char* ik = nullptr, const char* city = nullptr) {
  AccidentInsurer i;
  i.name = QString::fromUtf8(name);
  if (ik) i.ik = QString::fromUtf8(ik);
  if (city) i.city = QString::fromUtf8(city);
  return i;
}

// The query is trimmed and compared ignoring case, and it may match anywhere in a field: "12" is
// found inside the IK 120012344 but not in 999, and " BERLIN " finds the city "Berlin".
TEST(AccidentInsurerRulesTest, TheSearchLooksAtNameIkAndCity) {
  AccidentInsurersState s;
  s.insurers = {insurer("BG Bau", "120012344", "Berlin"), insurer("Unfallkasse", "999", "Köln")};
  // Each call overwrites the query in the shared state and filters the same two insurers again, so
  // no query carries over to the next check.
  const auto names = [&](const char* q) {
    s.query = QString::fromUtf8(q);
    QStringList out;
    for (const AccidentInsurer& i : filterAccidentInsurers(s)) out << i.name;
    return out;
  };
  EXPECT_EQ(names("12"), QStringList{"BG Bau"});
  EXPECT_EQ(names(" BERLIN "), QStringList{"BG Bau"});
  EXPECT_EQ(names("unfall"), QStringList{"Unfallkasse"});
  // An empty query is no filter: both insurers stay.
  EXPECT_EQ(names("").size(), 2);
}

// The form is laid over the stored record: the id comes from the record, the texts from the form.
// Without a record the result has no id.
TEST(AccidentInsurerRulesTest, TheEditorTrimsAndAnEmptiedFieldClearsItsValue) {
  AccidentInsurer stored = insurer("BG Bau", "120012344", "Berlin");
  stored.id = 4;
  stored.email = QStringLiteral("rechnung@bg.example");
  AccidentInsurerForm form;
  form.name = QStringLiteral(" BG Bau Nord ");
  form.ik = QStringLiteral("120012344");
  form.city = QStringLiteral(" Berlin");
  // Blanks alone trim to nothing, and nothing has to end as an absent value. If the form were
  // merged by skipping empty fields, the stored address would survive here.
  form.email = QStringLiteral("  ");
  const AccidentInsurer saved = accidentInsurerFromForm(stored, form);
  EXPECT_EQ(saved.id, 4);
  EXPECT_EQ(saved.name, QStringLiteral("BG Bau Nord"));
  EXPECT_EQ(saved.city, QStringLiteral("Berlin"));
  EXPECT_FALSE(saved.email);
  AccidentInsurerForm fresh;
  fresh.name = QStringLiteral("Neu");
  EXPECT_FALSE(accidentInsurerFromForm(std::nullopt, fresh).id);
  EXPECT_EQ(accidentInsurerDeleteQuestion(stored),
            QStringLiteral("Möchtest du \"BG Bau\" wirklich aus der Liste entfernen? Bestehende Rezepte behalten ihre Zuordnung."));
}

class AccidentInsurersTest : public tolvane::testing::OfficeTest {
 protected:
  // A fatal failure inside openOffice() would only leave that function; the macro ends SetUp as
  // well, so no view model is built on a half opened office.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(openOffice());
    viewModel = std::make_unique<AccidentInsurersViewModel>(locator);
    viewModel->setContext(&screen);
  }
  // Reads the backend's rows, not the local copy, and keeps those of the own office that are not
  // marked deleted. A row without the "deleted" column counts as live; one without an office does
  // not match.
  QList<Json> live() {
    QList<Json> out;
    for (const Json& r : backendRows(QStringLiteral("accident_insurer")))
      if (r.value("office_id", Json()) == Json(office()) && r.value("deleted", Json(false)) != Json(true)) out << r;
    return out;
  }
  // Declared before the view model that holds its address: members are destroyed in reverse order,
  // so the widget outlives the view model.
  QWidget screen;
  std::unique_ptr<AccidentInsurersViewModel> viewModel;
};

TEST_F(AccidentInsurersTest, SavesCreateAndUpdateOnceAndTheListFollowsSortedIgnoringCase) {
  // A name of blanks ends the save silently, without a row and without a toast.
  await(viewModel->save(insurer("   ")));
  EXPECT_TRUE(toasts->shown.empty());

  // A QCoro task starts running when it is called, so the first save is under way before the
  // second call is made. Both are awaited afterwards.
  QCoro::Task<void> first = viewModel->save(insurer("beta", "120390002"));
  QCoro::Task<void> second = viewModel->save(insurer("beta", "120390002"));  // while the first runs: ignored
  await(std::move(first));
  await(std::move(second));
  await(viewModel->save(insurer("Alpha")));
  // One "beta" and one "Alpha". Three rows would mean that the second save of "beta" was carried
  // out too.
  EXPECT_EQ(live().size(), 2);
  EXPECT_EQ(toasts->last(), (Shown{"info", "Berufsgenossenschaft wurde erstellt."}));
  ASSERT_TRUE(runUntil([&] { return viewModel->state().insurers.size() == 2; }));
  // "Alpha" was saved last and still stands first, so the order comes from sorting and not from
  // the order of saving.
  EXPECT_EQ(viewModel->state().toString(), QStringLiteral("AccidentInsurersState(insurers: [Alpha, beta], query: )"));

  // Taken from the state because that copy carries the id, which makes the next save an update
  // instead of a second "beta".
  AccidentInsurer beta = viewModel->state().insurers[1];
  beta.email = QStringLiteral("a@b.example");
  await(viewModel->save(beta));
  // The form is filled again without the email, as if the user had emptied that field; the name
  // and the IK stay the same.
  AccidentInsurerForm emptied;
  emptied.name = QStringLiteral("beta");
  emptied.ik = QStringLiteral("120390002");
  beta = accidentInsurerFromForm(beta, emptied);
  await(viewModel->save(beta));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Berufsgenossenschaft wurde aktualisiert."}));
  // The save before had stored an address, so null here shows that the update sends the emptied
  // field along instead of leaving it out.
  EXPECT_EQ(backendRow(QStringLiteral("accident_insurer"), *beta.id).value("email", Json()), Json(nullptr));

  await(viewModel->remove(*beta.id));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Berufsgenossenschaft wurde gelöscht."}));
  EXPECT_EQ(live().size(), 1);
}

TEST_F(AccidentInsurersTest, TheCatalogueAddsOnlyWhatIsMissingAndOnlyForTheOwnPractice) {
  const Json sample = backend::loadAccidentInsurerCatalogue(ui::assetPath(QStringLiteral("data/accident_insurers.json")));
  ASSERT_GE(sample.size(), 3u);
  // The catalogue is handed to the backend because the completion runs there; the view model only
  // asks for it and reports the number.
  fx.backend().setAccidentInsurerCatalogue(sample);
  // One by its IK, one by its name (in another case) are there already.
  insertBackend(QStringLiteral("accident_insurer"),
                Json{{"name", "Eigener Name"}, {"ik", sample[0]["ik"]}, {"deleted", false}});
  // This row has no IK, so only the name can match. The upper case is made through QString because
  // names may hold umlauts, which a change byte by byte would miss.
  insertBackend(QStringLiteral("accident_insurer"),
                Json{{"name", QString::fromStdString(sample[4]["name"].get<std::string>()).toUpper().toStdString()},
                     {"deleted", false}});
  await(viewModel->reloadCatalogue());
  // Two entries are there already. With a catalogue of 9 entries, 7 would be added and live()
  // would then count 2 + 7 = 9, the size of the catalogue again.
  const qsizetype added = qsizetype(sample.size()) - 2;
  EXPECT_EQ(toasts->last(), (Shown{"info", QString::number(added) + QStringLiteral(" Träger aus dem DGUV-Katalog ergänzt.")}));
  EXPECT_EQ(live().size(), sample.size());
  // The second run finds every entry present, by IK or by name, and has its own message instead of
  // "0 Träger".
  await(viewModel->reloadCatalogue());
  EXPECT_EQ(toasts->last(), (Shown{"info", "Der Katalog ist bereits vollständig."}));

  const auto other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // Calls the backend function directly, since reloadCatalogue() takes no office. The client is
  // still signed in to the first practice, so naming the other one has to fail.
  EXPECT_ANY_THROW(await(client.rpc(QStringLiteral("seed_accident_insurers"), Json{{"p_office_id", other.officeId}})));
  // Goes through all rows of the table: live() would hide the ones this loop looks for, those of
  // the other practice.
  for (const Json& r : backendRows(QStringLiteral("accident_insurer")))
    EXPECT_NE(r.value("office_id", Json()), Json(other.officeId));
}

// The deletion retires the insurer's row alone: a prescription that names
// it keeps the name, as the question before it says.
TEST_F(AccidentInsurersTest, ADeletedInsurerLeavesItsPrescriptionsAssigned) {
  await(viewModel->save(insurer("BG Holz", "120055552")));
  // The id is needed below for the prescription and the removal, and it is read from the state,
  // which follows the save later.
  ASSERT_TRUE(runUntil([&] { return viewModel->state().insurers.size() == 1; }));
  const AccidentInsurer holz = viewModel->state().insurers[0];
  ASSERT_TRUE(holz.id);
  // Written straight into the backend, as the test needs no more of a prescription than its
  // reference to the insurer.
  const qint64 prescription =
      insertBackend(QStringLiteral("prescription"), Json{{"office_id", office()}, {"accident_insurer_id", *holz.id}});
  EXPECT_TRUE(accidentInsurerDeleteQuestion(holz).endsWith(QStringLiteral(" Bestehende Rezepte behalten ihre Zuordnung.")));
  await(viewModel->remove(*holz.id));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Berufsgenossenschaft wurde gelöscht."}));
  EXPECT_TRUE(live().isEmpty());
  // The row is still there and only marked, which is what lets the reference below keep pointing
  // at something.
  EXPECT_EQ(backendRow(QStringLiteral("accident_insurer"), *holz.id).value("deleted", Json(false)), Json(true));
  EXPECT_EQ(backendRow(QStringLiteral("prescription"), prescription).value("accident_insurer_id", Json()), Json(*holz.id));
}

TEST_F(AccidentInsurersTest, AWrongInstitutionCodeIsRefusedAndTheEditorOpensAgainWithWhatWasTyped) {
  struct Case {
    const char* ik;
    const char* message;
  };
  // One code has nine digits but a wrong check digit, the other has five digits. Each has its own
  // message, so the length and the check digit are told apart.
  const QList<Case> cases = {
      {"461234567", "Das Institutionskennzeichen (IK) ist ungültig: Die Prüfziffer stimmt nicht."},
      {"12003", "Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."},
  };
  for (const Case& c : cases) {
    toasts->shown.clear();
    // What the replaced dialog returns, in order: first the wrong code, then a correct one for the
    // editor that opens again.
    QList<std::optional<AccidentInsurer>> answers = {insurer("BG Nord", c.ik, "Kiel"), insurer("BG Nord", "120390002", "Kiel")};
    QList<std::optional<AccidentInsurer>> offered;
    AccidentInsurersPage::Hooks hooks;
    // Stands in for the dialog and notes what each opening was given. When no answer is left it
    // acts like a cancelled dialog, so an opening too many shows up as a wrong count and does not
    // take from an empty list.
    hooks.edit = [&](QWidget*, std::optional<AccidentInsurer> base) -> QCoro::Task<std::optional<AccidentInsurer>> {
      offered << base;
      co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    };
    hooks.confirmDelete = [](QWidget*, AccidentInsurer) -> QCoro::Task<bool> { co_return false; };
    AccidentInsurersPage page(locator, hooks);
    // Counted in each round because the insurer saved in the first round is still there in the
    // second: 0, then 1.
    const auto before = live().size();
    await(page.openEditor(std::nullopt));
    ASSERT_EQ(offered.size(), 2) << c.ik;
    ASSERT_TRUE(offered[1]) << c.ik;
    EXPECT_EQ(offered[1]->ik, QString::fromUtf8(c.ik)) << "the second editor shows what was typed";
    // The first toast, not the last: the successful second attempt adds its own message after the
    // warning. The list was cleared at the start of the round.
    EXPECT_EQ(toasts->shown.front(), (Shown{"warning", QString::fromUtf8(c.message)})) << c.ik;
    ASSERT_TRUE(runUntil([&] { return live().size() == before + 1; })) << c.ik;
    EXPECT_EQ(live().back().value("ik", Json()), Json("120390002"));
  }
}

TEST_F(AccidentInsurersTest, ThePageListsSearchesEditsAndCompletesTheInsurers) {
  fx.backend().setAccidentInsurerCatalogue(
      backend::loadAccidentInsurerCatalogue(ui::assetPath(QStringLiteral("data/accident_insurers.json"))));
  // The hook holds this variable by reference, so setting it again later changes what the next
  // editor returns.
  std::optional<AccidentInsurer> answer = insurer("BG Bau", "120012344", "Berlin");
  bool deleteAnswer = true;
  AccidentInsurersPage::Hooks hooks;
  hooks.edit = [&](QWidget*, std::optional<AccidentInsurer> base) -> QCoro::Task<std::optional<AccidentInsurer>> {
    // An edit of an existing insurer keeps that insurer's id; without it the answer would be saved
    // as a new one.
    if (base && answer) answer->id = base->id;
    co_return answer;
  };
  hooks.confirmDelete = [&](QWidget*, AccidentInsurer) -> QCoro::Task<bool> { co_return deleteAnswer; };
  AccidentInsurersPage page(locator, hooks);
  page.resize(1000, 700);
  page.show();
  const auto rowCount = [&] {
    int n = 0;
    for (QWidget* r : page.rows())
      if (r->objectName() == QLatin1String("accident-insurer-row")) ++n;
    return n;
  };
  tolvane::testing::drainPostedEvents();
  EXPECT_EQ(rowCount(), 0);
  EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("accident-insurers-empty")), nullptr);

  await(page.openEditor(std::nullopt));
  // The events are drained inside the condition because the rows are built by posted events after
  // the state has changed.
  ASSERT_TRUE(runUntil([&] { tolvane::testing::drainPostedEvents(); return rowCount() == 1; }));
  auto* reload = page.findChild<ui::AppButton*>(QStringLiteral("accident-insurer-reload"));
  ASSERT_NE(reload, nullptr);
  reload->click();
  // Only the end of the message is compared, as its start is a number that depends on the
  // catalogue.
  ASSERT_TRUE(runUntil([&] { return toasts->last().text.endsWith(QStringLiteral(" Träger aus dem DGUV-Katalog ergänzt.")); }));
  // The added rows reach the list through the synchronisation, not by a reload.
  EXPECT_EQ(live().size(), 6);
  answer = insurer("Unfallkasse Nord", "120099996", "Kiel");
  await(page.openEditor(std::nullopt));
  ASSERT_TRUE(runUntil([&] { tolvane::testing::drainPostedEvents(); return rowCount() == 2; }));
  const QString shots = QDir::temp().filePath(QStringLiteral("tolvane-practice"));
  QDir().mkpath(shots);
  page.grab().save(shots + QStringLiteral("/accident-insurers.png"));

  page.search().setText(QStringLiteral("berlin"));
  tolvane::testing::drainPostedEvents();
  EXPECT_EQ(rowCount(), 1);
  // The search is emptied again so that the row count after the deletion covers the whole list and
  // not the one match for "berlin".
  page.search().setText(QString());
  tolvane::testing::drainPostedEvents();
  // The record is looked up in the state to get its id. If it is not found, the empty record has
  // no id and the next assertion stops the test.
  const AccidentInsurer own = [&] {
    for (const AccidentInsurer& i : page.model().state().insurers)
      if (i.name == QLatin1String("BG Bau")) return i;
    return AccidentInsurer{};
  }();
  ASSERT_TRUE(own.id);
  await(page.confirmDelete(own));
  ASSERT_TRUE(runUntil([&] { tolvane::testing::drainPostedEvents(); return rowCount() == 1; }));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Berufsgenossenschaft wurde gelöscht."}));
}

}  // namespace
}  // namespace tolvane::practice
