// The invoice editor's unsaved positions: kept in the local file while they
// are edited, so that an editor opened again after a crash (a new view
// model on the reopened file) finds them; saving, issuing and discarding
// drop them; "←" on a changed invoice asks before it leaves.

#include "InvoiceEditorTestSupport.h"
#include "ui/tests/support/RecordingRoute.h"

#include "billing/editor/InvoiceEditorPage.h"
#include "billing/editor/InvoiceEditorUnsaved.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "ui/feedback/Dialog.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace editortest;

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// The tests look for this whole text, for its presence after a restore and its absence otherwise.
// It has to change together with the editor's wording, or the check for absence would prove
// nothing.
const QString kRestored = QStringLiteral("Ungespeicherte Änderungen wurden wiederhergestellt.");

// Two kinds of state outlive an editor here: the world, which plays the stored invoices, and the
// local file, which keeps the unsaved edits. A test ends an editor, calls reopen() and builds
// another one. Whatever the second shows beyond the world's data must have come from the file.
class InvoiceEditorUnsavedTest : public ::testing::Test {
 protected:
  // The starting point for each test is draft 9 of prescription 40 with one position, 6 × 2800.
  // The tests change that price to 3150, so the two numbers tell the stored state from the edited
  // one.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    reopen();
    world.patients << patient(7);
    world.prescription = billedPrescription();
    Invoice draft;
    draft.id = 9;
    draft.prescriptionId = 40;
    draft.patientId = 7;
    draft.officeId = 1;
    draft.status = QStringLiteral("draft");
    world.invoices << draft;
    world.items.insert(9, {storedItem(1, "Krankengymnastik", 6, 2800)});
  }
  // The program started again: the local file opened anew.
  void reopen() {
    // The old database is released before the same path is opened again. An editor's store shares
    // ownership of it, so editors must be gone before this call, which is why the tests put them
    // in an inner scope.
    database.reset();
    database = std::make_shared<db::AppDatabase>(db::currentSchemaSource());
    database->open(dir.filePath(QStringLiteral("local.db")), kKey);
  }
  std::unique_ptr<Editor> editor(const shell::InvoiceEditorRouteArgs& args) {
    auto e = std::make_unique<Editor>(world, args);
    InvoiceEditorViewModel::Sources s = world.sources();
    s.unsaved = std::make_shared<InvoiceEditorUnsavedStore>(database);
    // The model is replaced before load(), because loading is when kept edits are brought back. It
    // uses the editor's own locator, so its messages land in the toasts of that same editor.
    e->model = std::make_unique<InvoiceEditorViewModel>(args, std::move(s), e->locator);
    e->load();
    return e;
  }
  // Declared before the database, the directory is destroyed after it, so the fixture lets go of
  // the file before its folder is removed.
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
  World world;
};

// Without a prescription there is no stored draft to continue, so such an editor starts with no
// positions.
shell::InvoiceEditorRouteArgs forPatient(qint64 id) {
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = id;
  return a;
}

// Each case is opened three times: to make the edits, to find them again, and to see that
// discarding removed them.
TEST_F(InvoiceEditorUnsavedTest, AnEditorOpenedAfterACrashFindsTheEdits) {
  struct Case {
    const char* name;
    shell::InvoiceEditorRouteArgs args;
    std::function<void(InvoiceEditorViewModel&)> edit;
    QList<InvoiceEditorLine> expected;
    std::optional<RecipientOverride> recipient;
  };
  const RecipientOverride insurer{QStringLiteral("Firma"), QStringLiteral("Unfallkasse Nord"),
                                  QStringLiteral("Hafenstr. 1"), QStringLiteral("20095 Hamburg")};
  const Case cases[] = {
      {"a stored draft's position changed", forPrescription(40),
       [](InvoiceEditorViewModel& m) { m.setLine(QStringLiteral("Krankengymnastik"), 6, 3150, 0); },
       {InvoiceEditorLine{1, QStringLiteral("Krankengymnastik"), 6, 3150, std::nullopt}}, std::nullopt},
      {"a position added and one removed", forPrescription(40),
       [](InvoiceEditorViewModel& m) {
         // The new position is appended behind the stored one, so removing index 0 takes away the
         // stored line and leaves the one without an id.
         m.setLine(QStringLiteral("Hausbesuch"), 1, 1500, std::nullopt);
         m.removeLine(0);
       },
       {line("Hausbesuch", 1, 1500)}, std::nullopt},
      {"a new invoice with a recipient", forPatient(7),
       [&](InvoiceEditorViewModel& m) {
         m.setLine(QStringLiteral("Massage"), 2, 1800, std::nullopt);
         // A failed ASSERT returns from this lambda only, not from the test. It also needs the
         // lambda to return nothing.
         ASSERT_TRUE(m.setRecipientOverride(insurer));
       },
       {line("Massage", 2, 1800)}, insurer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The scope's end destroys the editor without saving or confirmLeave(), so the edits must
      // already be in the file by then.
      std::unique_ptr<Editor> first = editor(c.args);
      c.edit(*first->model);
      ASSERT_TRUE(first->model->isDirty());
      // Killed: nothing saved, nothing asked.
    }
    reopen();
    std::unique_ptr<Editor> again = editor(c.args);
    EXPECT_EQ(again->state().items, c.expected);
    EXPECT_EQ(again->state().recipientOverride, c.recipient);
    EXPECT_TRUE(again->model->isDirty());
    EXPECT_TRUE(again->toasts->shown.contains(kRestored)) << again->toasts->shown.join(QStringLiteral(" | ")).toStdString();
    // The edits are still unsaved: discarding them leaves the stored invoice.
    again->model->confirmLeave();
    // Back to what is stored: one position for the draft, none for the patient's new invoice. This
    // also leaves nothing behind for the next case, as the first two share one key.
    EXPECT_EQ(editor(c.args)->state().items.size(), c.args.prescriptionId ? 1 : 0);
  }
  EXPECT_TRUE(world.drafts.isEmpty());
}

TEST_F(InvoiceEditorUnsavedTest, WhatEndsTheEditsDropsThem) {
  struct Case {
    const char* name;
    std::function<void(World&, Editor&)> end;
  };
  // The first three endings happen inside the running editor. In the last one the editor is never
  // told: only the stored status changes, so the kept edits have to be dropped when the next
  // editor loads.
  const Case cases[] = {
      {"saved", [](World& w, Editor& e) {
         // The save is answered with the unchanged draft, and the test leaves the stored position
         // at 2800. Finding 2800 afterwards therefore means that the local edit was not brought
         // back.
         Invoice saved = w.invoices.first();
         w.draftAnswer = saved;
         ASSERT_TRUE(testing::await(e.model->saveInvoiceDraft()));
       }},
      {"discarded", [](World&, Editor& e) { e.model->confirmLeave(); }},
      {"undone by hand", [](World&, Editor& e) { e.model->setLine(QStringLiteral("Krankengymnastik"), 6, 2800, 0); }},
      {"issued meanwhile on another device", [](World& w, Editor&) { w.invoices.first().status = QStringLiteral("issued"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The world is shared by all cases, and one of them sets the invoice to issued. Resetting the
    // status keeps the cases independent of their order.
    world.invoices.first().status = QStringLiteral("draft");
    {
      std::unique_ptr<Editor> first = editor(forPrescription(40));
      first->model->setLine(QStringLiteral("Krankengymnastik"), 6, 3150, 0);
      c.end(world, *first);
    }
    reopen();
    std::unique_ptr<Editor> again = editor(forPrescription(40));
    ASSERT_EQ(again->state().items.size(), 1);
    EXPECT_EQ(again->state().items.first().unitPriceCents, 2800);
    EXPECT_FALSE(again->model->isDirty());
    EXPECT_FALSE(again->toasts->shown.contains(kRestored));
    // A fresh store on the reopened file is asked directly, since an editor could also ignore
    // edits that are still lying there.
    EXPECT_FALSE(InvoiceEditorUnsavedStore(database).load(*invoiceEditorUnsavedKey(forPrescription(40))));
  }
}

// The sample holds what a text format loses easily: quotes, a dash outside ASCII, a negative and a
// zero price, an appointment id and an empty first address field. Reading is all or nothing: a
// single position with a wrongly typed field, such as the quantity "1" as a string, rejects the
// whole text.
TEST(InvoiceEditorUnsavedText, ReadsBackWhatItWroteAndRefusesWhatItDidNot) {
  const InvoiceEditorUnsavedEdits edits{
      {InvoiceEditorLine{3, QStringLiteral("Fango \"warm\" — 30 min"), 2, -150, 44}, line("Massage", 1, 0)},
      RecipientOverride{QString(), QStringLiteral("Eva Roth"), QStringLiteral("Lindenweg 3"), QStringLiteral("10115 Berlin")}};
  EXPECT_EQ(parseUnsavedEdits(unsavedEditsText(edits)), edits);
  for (const char* text : {"", "[]", "{}", "{\"lines\":{}}", "{\"lines\":[{\"description\":1,\"quantity\":1,"
                                                             "\"unit_price_cents\":1}]}",
                           "{\"lines\":[{\"description\":\"x\",\"quantity\":\"1\",\"unit_price_cents\":1}]}"})
    EXPECT_FALSE(parseUnsavedEdits(QString::fromUtf8(text))) << text;
}

// Closed dialogs are skipped because a cancelled one may still exist as a widget when the next
// question is looked up. The result is null if no dialog is open.
ui::AppDialog* openQuestion() {
  ui::AppDialog* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    for (ui::AppDialog* d : w->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) found = d;
  return found;
}

// A navigator stand-in holding the editor page: a pop asks the page's check.
using EditorNavigator = ui::testing::AskingRoute;

TEST_F(InvoiceEditorUnsavedTest, TheBackArrowAsksBeforeAChangedInvoiceIsLeft) {
  ServiceLocator locator;
  auto toasts = std::make_shared<RecordedToasts>();
  locator.registerSingleton<ui::ToastService>(toasts);
  // The page becomes a child of this widget and is destroyed with it. Declared after the locator,
  // the navigator goes first, so the page does not outlive the services it was given.
  EditorNavigator nav;
  nav.resize(1100, 1400);
  InvoiceEditorViewModel::Sources s = world.sources();
  s.unsaved = std::make_shared<InvoiceEditorUnsavedStore>(database);
  auto* page = new InvoiceEditorPage(locator, forPrescription(40), std::move(s), &nav);
  nav.page = page;
  page->resize(nav.size());
  nav.show();
  // The edit below replaces index 0, which exists only once the draft's stored position has
  // loaded.
  ASSERT_TRUE(runUntil([&] { return !page->model().state().isLoading && page->model().isActive(); }));
  QToolButton* back = nullptr;
  for (QToolButton* b : page->findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("←")) back = b;
  ASSERT_NE(back, nullptr);

  page->model().setLine(QStringLiteral("Krankengymnastik"), 6, 3150, 0);
  back->click();
  // The click alone must not close anything: the page stays until the question is answered.
  EXPECT_EQ(nav.closed, 0);
  ui::AppDialog* question = openQuestion();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->params().title, QStringLiteral("Änderungen verwerfen?"));
  question->cancel();
  EXPECT_EQ(nav.closed, 0);
  // Cancelling keeps the page open and the edits in the local file, so a crash after this point
  // would still lose nothing.
  EXPECT_TRUE(InvoiceEditorUnsavedStore(database).load(*invoiceEditorUnsavedKey(forPrescription(40))));

  back->click();
  question = openQuestion();
  ASSERT_NE(question, nullptr);
  question->confirm();  // "Verwerfen"
  // Exactly one close after two clicks shows that the cancelled attempt was not carried out later.
  // The kept edits go with the confirmation.
  EXPECT_EQ(nav.closed, 1);
  EXPECT_FALSE(InvoiceEditorUnsavedStore(database).load(*invoiceEditorUnsavedKey(forPrescription(40))));
}

}  // namespace
}  // namespace tolvane
