// Heilpraktiker service blocks on the local backend: the editor's
// snapshot and position edits, the save with its order and failure paths,
// the two choosers, the block table of the services page, and pictures
// for a look.
#include "practice/catalogue/FeePickers.h"
#include "practice/catalogue/LeistungenPage.h"
#include "ui/page/CompactCatalogRow.h"
#include "practice/catalogue/ServiceBlockEditor.h"
#include "practice/catalogue/ServiceBlockTable.h"

#include "../../data/tests/RepositoryFixture.h"
#include "PracticeShots.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "core/Log.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/PageFrame.h"
#include "ui/KitServices.h"
#include "ui/ActiveViewTracker.h"
#include "ui/fields/FormTextField.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/StyledText.h"
#include "ui/fields/SelectField.h"
#include "ui/theme/Colours.h"
#include "ui/theme/Theme.h"
#include "ui/page/PageTabs.h"
#include "ui/page/SectionTabHeader.h"
#include "model/Staff.h"
#include "ui/theme/Motion.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

namespace tolvane::practice {
namespace {

using tolvane::testing::drainPostedEvents;

using testing::RecordingToasts;
using testing::Shown;
using tolvane::testing::await;
using tolvane::testing::runUntil;

// Replaces the text as typing does (the field follows typed text only).
void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  // Backspace deletes the selection, so an empty text still counts as a typed edit that clears the
  // field. QLineEdit's setText() would not emit textEdited.
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(edit, &erase);
  for (const QChar c : text) {
    // The key code is 0 because the line edit inserts the event's text. Each character passes the
    // field's validator by itself, so a refused one is skipped and the rest still arrive.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}

// Prices are in cents. Type, code and name are read as UTF-8 because they contain umlauts, as in
// "GOÄ".
HeilpraktikerCatalogEntry blockEntry(const char* type, const char* code, const char* name, qint64 min, qint64 max,
                                std::optional<QString> shortName = std::nullopt) {
  HeilpraktikerCatalogEntry e;
  e.type = QString::fromUtf8(type);
  e.code = QString::fromUtf8(code);
  e.name = QString::fromUtf8(name);
  e.shortName = std::move(shortName);
  e.priceMinCents = min;
  e.priceMaxCents = max;
  return e;
}

// Tests pick entries by index: 0 is GOÄ 1, 1 is GebüH 10, 2 is GebüH 1 and 3 is GebüH 2. The list
// is not in display order, and code "1" occurs in both schedules, so a code identifies a position
// only together with its type.
QList<HeilpraktikerCatalogEntry> sampleCatalog() {
  return {blockEntry("GOÄ", "1", "Beratung", 466, 1072), blockEntry("GebüH", "10", "Akupunktur", 1500, 3000),
          blockEntry("GebüH", "1", "Erstuntersuchung", 1230, 2050, QStringLiteral("EU")),
          blockEntry("GebüH", "2", "Beratung, auch telefonisch", 820, 1440)};
}

// Gives keys such as "GebüH|10" in the order of the items, so comparing the lists checks order and
// content at once.
QStringList positionKeys(const QList<ServiceBlockPositionDraft>& items) {
  QStringList out;
  for (const ServiceBlockPositionDraft& p : items) out << feePositionKey(p.type, p.code);
  return out;
}

// Gives each test an opened office and editor hooks that answer with the sample catalogue. Blocks
// and positions do go through the backend, so the tests can read back what was stored. The hooks
// are passed on when an editor or page is built, so a test that needs others sets them before
// that.
class ServiceBlockTest : public tolvane::testing::OfficeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(openOffice());
    ui::setReduceMotionOverride(true);
    hooks.loadCatalog = []() -> QCoro::Task<QList<HeilpraktikerCatalogEntry>> { co_return sampleCatalog(); };
  }
  void TearDown() override { ui::setReduceMotionOverride(std::nullopt); }

  // No block means a new one. The wait covers the catalogue only: the positions of a stored block
  // arrive separately, and tests that need them wait for the item count themselves.
  std::unique_ptr<ServiceBlockEditorViewModel> editor(std::shared_ptr<const HeilpraktikerServiceBlock> block = nullptr) {
    auto viewModel = std::make_unique<ServiceBlockEditorViewModel>(locator, std::move(block), hooks);
    // Waits for a catalogue with entries, so this helper does not suit a test whose catalogue is
    // empty or fails to load.
    EXPECT_TRUE(runUntil([&] { return !viewModel->state().isLoadingCatalog && !viewModel->state().catalog.isEmpty(); }));
    return viewModel;
  }
  // A block stored with two positions, GebüH 2 before GebüH 1.
  HeilpraktikerServiceBlock storedBlock() {
    HeilpraktikerServiceBlock b;
    b.name = QStringLiteral("Erstbehandlung Akupunktur");
    b.officeId = office();
    // The block is stored first, because its positions need the id the backend gives it.
    const std::optional<HeilpraktikerServiceBlock> stored = await(entities().add(b));
    EXPECT_TRUE(stored && stored->id);
    QList<HeilpraktikerServiceBlockItem> items;
    // The total is 900 + 2050 = 2950 cents, which the page tests expect as "29,50 €". 900 is not
    // the maximum rate of GebüH 2, so a stored price can be told from a freshly picked one.
    for (const auto& [code, price] : {std::pair{"2", 900}, std::pair{"1", 2050}}) {
      HeilpraktikerServiceBlockItem i;
      i.blockId = *stored->id;
      i.officeId = office();
      i.type = kGebuehSchedule;
      i.code = QString::fromLatin1(code);
      i.name = QStringLiteral("Position ") + i.code;
      i.priceCents = price;
      // The size before appending gives 0 for the first position and 1 for the second.
      i.sortOrder = qint64(items.size());
      items << i;
    }
    EXPECT_TRUE(await(children().replaceChildren(*stored->id, items)));
    return *stored;
  }
  // Returns the live positions of one block in their stored order. Rows flagged as deleted are
  // skipped, and a row without the flag counts as live.
  QList<Json> backendItemsOf(qint64 blockId) {
    QList<Json> out;
    for (const Json& r : backendRows(QStringLiteral("heilpraktiker_service_block_item")))
      if (r.value("block_id", Json()) == Json(blockId) && !r.value("deleted", false)) out << r;
    // The order of the rows in the table says nothing about the order of the positions, so they
    // are sorted by sort_order.
    std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
      return a.at("sort_order").get<qint64>() < b.at("sort_order").get<qint64>();
    });
    return out;
  }
  // Counts blocks not flagged as deleted, which shows whether a save updated a block or added
  // another.
  qsizetype liveBlocks() {
    qsizetype n = 0;
    for (const Json& r : backendRows(QStringLiteral("heilpraktiker_service_block")))
      if (!r.value("deleted", false)) ++n;
    return n;
  }

  ServiceBlockEditorViewModel::Hooks hooks;
};

// ---- the editor's state ----

TEST_F(ServiceBlockTest, ANewBlockCountsAsChangedOnlyByItsNameOrItsPositions) {
  auto viewModel = editor();
  // The snapshot of an untouched new block is a JSON array that holds just the empty name.
  EXPECT_EQ(viewModel->currentSnapshot(), QStringLiteral("[\"\"]"));
  EXPECT_FALSE(viewModel->hasUnsavedChanges());
  viewModel->nameController().setText(QStringLiteral("Akupunktur"));
  EXPECT_TRUE(viewModel->hasUnsavedChanges());
  // Going back to the empty name brings back the first snapshot. Changes are found by comparing
  // content, not by a flag that stays set after an edit.
  viewModel->nameController().setText(QString());
  EXPECT_FALSE(viewModel->hasUnsavedChanges());

  // Picked twice and once more in the same answer: taken once, at the maximum rate, not analog.
  const QList<HeilpraktikerCatalogEntry> catalog = sampleCatalog();
  viewModel->addPositions({catalog[2], catalog[1], catalog[2]});
  // GebüH 10 is already in the block from the call before, so duplicates are caught across calls
  // and not just within one answer.
  viewModel->addPositions({catalog[1]});
  ASSERT_EQ(positionKeys(viewModel->state().items), (QStringList{QStringLiteral("GebüH|1"), QStringLiteral("GebüH|10")}));
  EXPECT_EQ(viewModel->state().items[0].priceCents, 2050);
  EXPECT_FALSE(viewModel->state().items[0].isAnalog);
  // A picked position has no id until it has been stored.
  EXPECT_FALSE(viewModel->state().items[0].id);
  EXPECT_TRUE(viewModel->hasUnsavedChanges());
}

TEST_F(ServiceBlockTest, PositionEditsByIndexAndBackToTheBaseline) {
  const HeilpraktikerServiceBlock block = storedBlock();
  auto viewModel = editor(std::make_shared<const HeilpraktikerServiceBlock>(block));
  // Stored positions load apart from the catalogue, so they have to be waited for here.
  ASSERT_TRUE(runUntil([&] { return viewModel->state().items.size() == 2; }));
  EXPECT_EQ(viewModel->nameController().text(), block.name);
  // The stored positions are the baseline.
  EXPECT_FALSE(viewModel->hasUnsavedChanges());
  EXPECT_TRUE(viewModel->state().items[0].id);

  // Looks the position up by its key, so the edits below do not depend on where it stands in the
  // list.
  const qsizetype at = positionKeys(viewModel->state().items).indexOf(QStringLiteral("GebüH|2"));
  ASSERT_GE(at, 0);
  const qint64 before = viewModel->state().items[at].priceCents;
  viewModel->setPriceAt(at, 1234);
  EXPECT_TRUE(viewModel->hasUnsavedChanges());
  // Putting the old price back makes the block unchanged again. The analog flag below is checked
  // the same way.
  viewModel->setPriceAt(at, before);
  EXPECT_FALSE(viewModel->hasUnsavedChanges());
  viewModel->setAnalogAt(at, true);
  EXPECT_TRUE(viewModel->state().items[at].isAnalog);
  viewModel->setAnalogAt(at, false);
  EXPECT_FALSE(viewModel->hasUnsavedChanges());

  // A copy, so the comparison after the loop covers every position with all its compared fields.
  const auto items = viewModel->state().items;
  // With two positions the valid indexes are 0 and 1. Tried are one below, the first past the end
  // and one far outside, and all three edits must ignore them.
  for (qsizetype outside : {qsizetype(-1), qsizetype(2), qsizetype(7)}) {
    viewModel->setPriceAt(outside, 1);
    viewModel->setAnalogAt(outside, true);
    viewModel->removePositionAt(outside);
  }
  EXPECT_EQ(viewModel->state().items, items);
  viewModel->removePositionAt(0);
  EXPECT_EQ(viewModel->state().items.size(), 1);
}

TEST_F(ServiceBlockTest, ACatalogueThatFailsToLoadLeavesTheListEmptyAndIsLogged) {
  // The co_return after the throw makes this lambda a coroutine. The exception is then kept in the
  // task and reaches whoever awaits it, instead of leaving the call itself.
  hooks.loadCatalog = []() -> QCoro::Task<QList<HeilpraktikerCatalogEntry>> {
    throw std::runtime_error("offline");
    co_return {};
  };
  // Has to exist before the view model, or the message of a load that fails early would be missed.
  LogCapture logs;
  // Built directly, since editor() waits for a catalogue that is not empty.
  ServiceBlockEditorViewModel viewModel(locator, nullptr, hooks);
  ASSERT_TRUE(runUntil([&] { return logs.contains(QStringLiteral("❌ loadCatalog failed: offline")); }));
  // The loading flag is cleared on failure too, so the editor does not stay in its loading state.
  EXPECT_FALSE(viewModel.state().isLoadingCatalog);
  EXPECT_TRUE(viewModel.state().catalog.isEmpty());
}

// ---- saving ----

TEST_F(ServiceBlockTest, SavingRefusesABlankNameAndNoPositions) {
  auto viewModel = editor();
  viewModel->nameController().setText(QStringLiteral("   "));
  // With a position present, the blank name is the only reason for the refusal. Further down it is
  // the other way round: the name is valid and the position is gone.
  viewModel->addPositions({sampleCatalog()[0]});
  EXPECT_FALSE(await(viewModel->saveBlock()));
  // Input that is turned down gives a "denied" toast, while a write that fails gives an "error"
  // toast.
  EXPECT_EQ(toasts->last(), (Shown{"denied", QStringLiteral("Bitte einen Namen für den Block eingeben.")}));
  viewModel->nameController().setText(QStringLiteral("Beratung"));
  viewModel->removePositionAt(0);
  EXPECT_FALSE(await(viewModel->saveBlock()));
  EXPECT_EQ(toasts->last(), (Shown{"denied", QStringLiteral("Bitte mindestens eine Position ergänzen.")}));
  EXPECT_EQ(liveBlocks(), 0);
}

TEST_F(ServiceBlockTest, ASaveStoresTheBlockAndItsPositionsInTableOrderAndASecondSaveReplacesThem) {
  auto viewModel = editor();
  viewModel->nameController().setText(QStringLiteral("  Erstbehandlung  "));
  const QList<HeilpraktikerCatalogEntry> catalog = sampleCatalog();
  // Picked in the order GebüH 10, GOÄ 1, GebüH 2. This order, not the catalogue's, must come back
  // as sort_order 0, 1, 2.
  viewModel->addPositions({catalog[1], catalog[0], catalog[3]});
  // Index 1 is GOÄ 1, which is checked again as rows[1] after the save.
  viewModel->setAnalogAt(1, true);
  ASSERT_TRUE(await(viewModel->saveBlock()));
  EXPECT_EQ(toasts->last(), (Shown{"info", QStringLiteral("Leistungsblock „Erstbehandlung“ gespeichert.")}));
  // A successful save makes the saved content the new baseline.
  EXPECT_FALSE(viewModel->hasUnsavedChanges());
  ASSERT_TRUE(viewModel->state().block && viewModel->state().block->id);
  // The editor takes over the stored block with its id, so the second save below updates this
  // block instead of adding one.
  const qint64 id = *viewModel->state().block->id;
  EXPECT_EQ(backendRow(QStringLiteral("heilpraktiker_service_block"), id).at("name"), "Erstbehandlung");
  QList<Json> rows = backendItemsOf(id);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].at("code"), "10");
  EXPECT_EQ(rows[1].at("type"), "GOÄ");
  EXPECT_EQ(rows[1].at("is_analog"), true);
  // 1440 is the maximum rate of GebüH 2, taken when it was picked.
  EXPECT_EQ(rows[2].at("price_cents"), 1440);
  for (qsizetype i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].at("sort_order"), i);

  // Removes GebüH 10. GOÄ 1 moves up from place 1 to 0, and the next save must number the
  // positions from zero again without leaving the old rows live.
  viewModel->removePositionAt(0);
  ASSERT_TRUE(await(viewModel->saveBlock()));
  rows = backendItemsOf(id);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].at("code"), "1");
  EXPECT_EQ(rows[0].at("sort_order"), 0);
  EXPECT_EQ(liveBlocks(), 1);
}

TEST_F(ServiceBlockTest, ABlockStoredWithoutItsPositionsIsUpdatedByTheNextSave) {
  auto viewModel = editor();
  viewModel->nameController().setText(QStringLiteral("Schröpfen"));
  viewModel->addPositions({sampleCatalog()[2]});
  // Refuses only the call that stores the positions, and only once. The block itself has been
  // written by then, so the save stops halfway.
  refuseRequests(QStringLiteral("rpc/replace_child_rows"), QStringLiteral("POST"), 1);
  EXPECT_FALSE(await(viewModel->saveBlock()));
  EXPECT_EQ(toasts->last(), (Shown{"error", QStringLiteral("Positionen konnten nicht gespeichert werden.")}));
  // The stored block stays in the state although the save failed. Without its id the next save
  // would create a second block.
  ASSERT_TRUE(viewModel->state().block && viewModel->state().block->id);
  EXPECT_FALSE(viewModel->state().isSaving);
  // The baseline must not move on a half-finished save, or the editor would take the missing
  // positions for saved.
  EXPECT_TRUE(viewModel->hasUnsavedChanges());

  viewModel->nameController().setText(QStringLiteral("Schröpfen II"));
  ASSERT_TRUE(await(viewModel->saveBlock()));
  // Still one block: the second save renamed the first one and added the missing position.
  EXPECT_EQ(liveBlocks(), 1);
  const qint64 id = *viewModel->state().block->id;
  EXPECT_EQ(backendRow(QStringLiteral("heilpraktiker_service_block"), id).at("name"), "Schröpfen II");
  EXPECT_EQ(backendItemsOf(id).size(), 1);
}

// Another device deletes the block while this editor is open: the save of
// the new name writes the name alone, so the block stays deleted.
TEST_F(ServiceBlockTest, ASaveKeepsTheDeletionAnotherDeviceMadeMeanwhile) {
  const HeilpraktikerServiceBlock b = storedBlock();
  auto viewModel = editor(std::make_shared<const HeilpraktikerServiceBlock>(b));
  // A save without positions is refused, so they must have arrived before saveBlock() is called.
  ASSERT_TRUE(runUntil([&] { return viewModel->state().items.size() == 2; }));
  // Sets only the flag in the backend. The editor still holds the block as it was when opened, not
  // deleted.
  writeAsAnotherDevice(QStringLiteral("heilpraktiker_service_block"), *b.id, Json{{"deleted", true}});
  viewModel->nameController().setText(QStringLiteral("Akupunktur"));
  // The save succeeds even though the block is deleted by now. Only the name in the row may
  // change.
  ASSERT_TRUE(await(viewModel->saveBlock()));
  const Json row = backendRow(QStringLiteral("heilpraktiker_service_block"), *b.id);
  EXPECT_EQ(row.at("name"), "Akupunktur");
  EXPECT_EQ(row.at("deleted"), true);
}

TEST_F(ServiceBlockTest, ABlockThatCannotBeStoredIsToldAndNothingElseIsWritten) {
  auto viewModel = editor();
  viewModel->nameController().setText(QStringLiteral("Baunscheidt"));
  viewModel->addPositions({sampleCatalog()[2]});
  // The pattern is also part of the item table's name, but the block is stored first, so the
  // single refusal hits the block.
  refuseRequests(QStringLiteral("heilpraktiker_service_block"), QStringLiteral("POST"), 1);
  EXPECT_FALSE(await(viewModel->saveBlock()));
  EXPECT_EQ(toasts->last(), (Shown{"error", QStringLiteral("Leistungsblock konnte nicht gespeichert werden.")}));
  // Nothing was stored, so the state must not hold a block that a later save would try to update.
  EXPECT_FALSE(viewModel->state().block);
  EXPECT_FALSE(viewModel->state().isSaving);
  // The positions are not attempted once the block has failed, so no rows are left without a
  // block.
  EXPECT_TRUE(backendRows(QStringLiteral("heilpraktiker_service_block_item")).empty());
}

// ---- the choosers ----

TEST(FeePositionPickerTest, PresentPositionsAreTickedAndFixedAndTheSelectionOutlivesTheFilter) {
  // The second argument holds the keys of the positions already in the block, here GebüH 2.
  FeePositionPickerDialog picker(sampleCatalog(), {QStringLiteral("GebüH|2")});
  // GebüH comes before GOÄ, and codes sort as numbers: 2 before 10, where a text comparison would
  // put "10" first.
  EXPECT_EQ(picker.rowTitles(),
            (QStringList{QStringLiteral("GebüH 1 – Erstuntersuchung"), QStringLiteral("GebüH 2 – Beratung, auch telefonisch"),
                         QStringLiteral("GebüH 10 – Akupunktur"), QStringLiteral("GOÄ 1 – Beratung")}));
  // A position that can be picked shows its maximum rate, here 2050 cents. One already in the
  // block says so instead.
  EXPECT_EQ(picker.rowSubtitles()[0], QStringLiteral("Höchstsatz 20,50 €"));
  EXPECT_EQ(picker.rowSubtitles()[1], QStringLiteral("Bereits im Block"));
  // Has no effect on the answer: the position is already in the block and is missing from
  // selectedEntries() below.
  picker.setSelected(QStringLiteral("GebüH|2"), true);
  picker.setSelected(QStringLiteral("GebüH|10"), true);
  picker.setSelected(QStringLiteral("GOÄ|1"), true);
  // The search ignores case, also for the umlaut, and matches the schedule's name.
  picker.searchController().setText(QStringLiteral("goä"));
  EXPECT_EQ(picker.rowTitles(), QStringList{QStringLiteral("GOÄ 1 – Beratung")});
  picker.searchController().setText(QStringLiteral("eu"));  // the short name
  EXPECT_EQ(picker.rowTitles(), QStringList{QStringLiteral("GebüH 1 – Erstuntersuchung")});
  // In the catalogue's order, hidden ones included, the present one never.
  QStringList picked;
  for (const HeilpraktikerCatalogEntry& e : picker.selectedEntries()) picked << feePositionKey(e.type, e.code);
  EXPECT_EQ(picked, (QStringList{QStringLiteral("GOÄ|1"), QStringLiteral("GebüH|10")}));

  // A search of blanks alone counts as no search, so only the schedule chips narrow the list from
  // here on.
  picker.searchController().setText(QStringLiteral("  "));
  picker.toggleFilter();
  EXPECT_TRUE(picker.showsFilter());
  // Chips add up: GOÄ alone leaves one row, GOÄ and GebüH together give all four.
  picker.setScheduleSelected(kGoaeSchedule, true);
  EXPECT_EQ(picker.rowTitles().size(), 1);
  picker.setScheduleSelected(kGebuehSchedule, true);
  EXPECT_EQ(picker.rowTitles().size(), 4);
  picker.toggleFilter();
  EXPECT_EQ(picker.rowTitles().size(), 4);  // hiding the chips keeps them
}

TEST(FeePositionPickerTest, AnEmptyCatalogueSaysSoAndAnswersNothingTicked) {
  FeePositionPickerDialog picker({}, {});
  EXPECT_TRUE(picker.rowTitles().isEmpty());
  EXPECT_EQ(picker.emptyText()->text(), QStringLiteral("Keine passenden Positionen"));
  // The dialog is not shown in this test, so isVisible() would be false in any case. isHidden()
  // tells whether the text itself was hidden.
  EXPECT_FALSE(picker.emptyText()->isHidden());
  EXPECT_TRUE(picker.selectedEntries().isEmpty());
}

TEST(ServiceBlockPickerTest, BlocksWithAnIdByNameAndTheTickedOnesInTheirOrder) {
  const auto block = [](std::optional<qint64> id, const char* name) {
    HeilpraktikerServiceBlock b;
    b.id = id;
    b.name = QString::fromUtf8(name);
    return b;
  };
  // The block without an id is left out of the list, as ticks are set by id.
  ServiceBlockPickerDialog picker({block(3, "schröpfen"), block(std::nullopt, "Entwurf"), block(1, "Akupunktur")});
  EXPECT_EQ(picker.rowTitles(), (QStringList{QStringLiteral("Akupunktur"), QStringLiteral("schröpfen")}));
  picker.setSelected(3, true);
  picker.setSelected(1, true);
  // Hides both rows, yet the ticks set above must survive.
  picker.searchController().setText(QStringLiteral("xyz"));
  EXPECT_TRUE(picker.rowTitles().isEmpty());
  EXPECT_EQ(picker.emptyText()->text(), QStringLiteral("Keine passenden Leistungsblöcke"));
  const QList<HeilpraktikerServiceBlock> picked = picker.selectedBlocks();
  ASSERT_EQ(picked.size(), 2);
  // The answer keeps the order in which the blocks were given, 3 before 1, although the list shows
  // Akupunktur (1) first.
  EXPECT_EQ(picked[0].id, 3);
  EXPECT_EQ(picked[1].id, 1);
}

// ---- the table ----

TEST(ServiceBlockTableTest, PositionsAndTotalsCountLiveItemsOfTheirBlockOnly) {
  const auto item = [](qint64 block, const char* name, qint64 cents, bool deleted = false) {
    HeilpraktikerServiceBlockItem i;
    i.blockId = block;
    i.name = QString::fromUtf8(name);
    i.priceCents = cents;
    i.deleted = deleted;
    return i;
  };
  // Block 1 has two live positions, one of them without a name, and a deleted one. Block 9 is not
  // among the blocks of the table.
  const QList<HeilpraktikerServiceBlockItem> items{item(1, "Erstuntersuchung", 2050), item(1, "", 100),
                                                   item(1, "Gelöscht", 999, true), item(2, "Akupunktur", 123356),
                                                   item(9, "Fremd", 5)};
  const auto groups = itemsByBlock(items);
  // The nameless position is left out of the text and the deleted one is not listed.
  EXPECT_EQ(serviceBlockPositionsText(groups.value(1)), QStringLiteral("Erstuntersuchung"));
  // 2050 + 100 = 2150: the nameless position still counts towards the total, the deleted one with
  // 999 does not.
  EXPECT_EQ(serviceBlockTotalCents(groups.value(1)), 2150);
  EXPECT_EQ(serviceBlockTotalCents(groups.value(2)) + 100, 123456);

  QList<HeilpraktikerServiceBlock> blocks;
  // Block 3 has no positions, so its row must show an empty text and "0,00 €" and not go missing.
  for (qint64 id : {1, 2, 3}) {
    HeilpraktikerServiceBlock b;
    b.id = id;
    b.name = QStringLiteral("Block ") + QString::number(id);
    blocks << b;
  }
  QList<shell::RouteObject> opened;
  QList<ui::AppDialogParams> asked;
  ServiceBlockTable::Hooks hooks;
  // Both hooks only record, so the test can look at the route and the question without opening a
  // page or a dialog.
  hooks.open = [&](const shell::RouteObject& r) { opened << r; };
  hooks.ask = [&](QWidget*, ui::AppDialogParams p) { asked << p; };
  ServiceBlockTable table(hooks);
  QList<qint64> deleted;
  table.setInputs({blocks, items, [&](const HeilpraktikerServiceBlock& b) { deleted << *b.id; }, QString()});
  ASSERT_EQ(table.rows().size(), 3);
  // Dividers stand between rows only: three rows have two, a single row has none.
  EXPECT_EQ(table.dividerCount(), 2);
  EXPECT_EQ(table.rows()[2]->objectName(), QStringLiteral("service_block_3"));
  const QList<ui::ListTableCell>& third = table.rows()[2]->params().cells;
  EXPECT_EQ(third[1].text, QString());
  EXPECT_EQ(third[2].text, QStringLiteral("0,00 €"));
  // 123356 cents are written without a thousands separator.
  EXPECT_EQ(table.rows()[1]->params().cells[2].text, QStringLiteral("1233,56 €"));

  table.rows()[0]->params().onTap();
  ASSERT_EQ(opened.size(), 1);
  const auto* args = opened[0].argsAs<shell::ServiceBlockEditorRouteArgs>();
  ASSERT_TRUE(args && args->block);
  EXPECT_EQ(args->block->id, 1);

  // The fourth cell holds the delete button. Pressing it only asks, and the callback given in
  // setInputs() runs when the question is confirmed.
  table.rows()[1]->params().cells[3].onPressed();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].title, QStringLiteral("Leistungsblock löschen"));
  EXPECT_EQ(asked[0].message, QStringLiteral("Möchtest du den Leistungsblock Block 2 wirklich löschen?"));
  EXPECT_EQ(asked[0].confirmLabel, QStringLiteral("Löschen"));
  asked[0].onConfirm();
  EXPECT_EQ(deleted, QList<qint64>{2});

  // New inputs replace the old rows completely, here three by one. The positions of blocks no
  // longer listed do no harm.
  table.setInputs({{blocks[0]}, items, {}, QString()});
  EXPECT_EQ(table.dividerCount(), 0);
  table.setInputs({{}, items, {}, QStringLiteral("Noch keine Leistungsblöcke")});
  EXPECT_TRUE(table.rows().isEmpty());
  EXPECT_EQ(table.emptyText()->text(), QStringLiteral("Noch keine Leistungsblöcke"));
}

// ---- the page ----

TEST_F(ServiceBlockTest, ThePriceCellKeepsItsTextAndHandsOnCents) {
  auto* price = new ServicePositionPriceField(2050, [](qint64) {});
  QList<qint64> handed;
  ServicePositionPriceField field(0, [&](qint64 c) { handed << c; });
  // A price of 0 shows as an empty field, not as "0,00".
  EXPECT_EQ(field.field()->text(), QString());
  delete price;
  QLineEdit* edit = field.field()->lineEdit();
  ASSERT_TRUE(edit);
  typeInto(edit, QStringLiteral("1a2,5"));
  EXPECT_EQ(edit->text(), QStringLiteral("12,5"));  // no letters
  ASSERT_FALSE(handed.isEmpty());
  // "12,5" is read as 12.50, so 1250 cents. The last value handed on is the one that counts, as
  // typing can hand on a value for each character.
  EXPECT_EQ(handed.back(), 1250);
  typeInto(edit, QString());
  // Clearing the field hands on 0, the counterpart of 0 being shown as empty.
  EXPECT_EQ(handed.back(), 0);
}

TEST_F(ServiceBlockTest, TheEditorPageShowsTheHintThenTheTableAndClosesAfterAFullSave) {
  ServiceBlockEditorPage page(locator, nullptr, hooks);
  page.resize(1100, 700);
  page.show();
  ASSERT_TRUE(runUntil([&] { return !page.state().catalog.isEmpty(); }));
  drainPostedEvents();
  EXPECT_EQ(page.title(), QStringLiteral("Leistungsblock erstellen"));
  // The object name is built from the block's id, and a block not stored yet has none.
  EXPECT_EQ(page.objectName(), QStringLiteral("service_block_null"));
  EXPECT_TRUE(page.emptyHint()->isVisible());
  EXPECT_FALSE(page.positionsTable()->isVisible());
  shootPractice(page, QStringLiteral("service-block-editor-empty.png"));

  page.model().nameController().setText(QStringLiteral("Erstbehandlung Akupunktur"));
  const QList<HeilpraktikerCatalogEntry> catalog = sampleCatalog();
  page.model().addPositions({catalog[2], catalog[1]});
  // Lets the page take up the new state before its widgets are looked at.
  drainPostedEvents();
  EXPECT_FALSE(page.emptyHint()->isVisible());
  EXPECT_TRUE(page.positionsTable()->isVisible());
  ServicePositionPriceField* first = page.priceField(QStringLiteral("GebüH|1"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->field()->text(), QStringLiteral("20,50"));
  // "18" is a whole amount and becomes 1800 cents in the state.
  typeInto(first->field()->lineEdit(), QStringLiteral("18"));
  drainPostedEvents();
  // The same cell, its own text, the cents in the state.
  EXPECT_EQ(page.priceField(QStringLiteral("GebüH|1")), first);
  EXPECT_EQ(page.state().items[0].priceCents, 1800);
  // Another position changes the table, but the existing price cell must be kept. Building it anew
  // would replace the typed "18" and take the cursor away from someone still typing.
  page.model().addPositions({catalog[0]});
  drainPostedEvents();
  EXPECT_EQ(page.priceField(QStringLiteral("GebüH|1")), first);
  EXPECT_EQ(first->field()->text(), QStringLiteral("18"));
  shootPractice(page, QStringLiteral("service-block-editor.png"));

  bool closed = false;
  // Set before saving, since the page calls it as part of a save that stored everything.
  page.onClose = [&closed] { closed = true; };
  await(page.saveAction());
  EXPECT_TRUE(closed);
  EXPECT_EQ(liveBlocks(), 1);
}

TEST_F(ServiceBlockTest, AStoredBlocksEditorShowsTheTrailToItUnderItsName) {
  auto tracker = std::make_shared<ui::ActiveViewTracker>();
  // Starts from the installed services and replaces just the tracker, so the page still finds the
  // others. The scope must be in place before the page is built.
  ui::KitServices kit = ui::installedKitServices();
  kit.viewTracker = tracker;
  ui::KitServicesScope scope(kit);
  // The current section becomes the first part of the trail.
  tracker->setCurrentSection(QStringLiteral("Leistungen"));
  const HeilpraktikerServiceBlock stored = storedBlock();
  const QString key = QStringLiteral("service_block_") + QString::number(*stored.id);
  // Collects the text parts of the trail, the "›" between them included. A page without a trail
  // gives an empty list.
  const auto crumbTexts = [](const ServiceBlockEditorPage& page) {
    QStringList out;
    if (page.breadcrumbs())
      for (QWidget* part : page.breadcrumbs()->parts())
        if (auto* text = qobject_cast<ui::StyledText*>(part)) out << text->text();
    return out;
  };
  {
    // The inner block ends the page's life before the checks below it, which need the page gone
    // while the tracker is still there.
    ServiceBlockEditorPage page(locator, std::make_shared<const HeilpraktikerServiceBlock>(stored), hooks);
    page.resize(1100, 700);
    page.show();
    ASSERT_TRUE(runUntil([&] { return tracker->find(key).has_value(); }));
    drainPostedEvents();
    EXPECT_EQ(crumbTexts(page), (QStringList{QStringLiteral("Leistungen"), QStringLiteral("›"),
                                             QStringLiteral("Erstbehandlung Akupunktur")}));
    EXPECT_EQ(tracker->find(key)->label, QStringLiteral("Erstbehandlung Akupunktur"));
    shootPractice(page, QStringLiteral("service-block-editor-trail.png"));
  }
  // The entry goes with the page; a block not stored yet has no trail.
  drainPostedEvents();
  EXPECT_FALSE(tracker->find(key));
  ServiceBlockEditorPage fresh(locator, nullptr, hooks);
  fresh.show();
  drainPostedEvents();
  EXPECT_FALSE(fresh.breadcrumbs());
  EXPECT_TRUE(tracker->entries().isEmpty());
}

// The page's dark backdrop, as the practice page frame paints it behind its tabs and editors.
class Backdrop : public QWidget {
 public:
  Backdrop() {
    // Makes Qt fill the widget with the palette's Window colour, which is set below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ui::primaryColor(this));
    setPalette(p);
    // A layout constructed with a widget installs itself there, so layout() is not null on the
    // next line.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
  }
};

TEST_F(ServiceBlockTest, TheEditorReadsOnThePagesDarkBackdropAndItsAnalogBoxToggles) {
  Backdrop backdrop;
  // The page is a child of the backdrop, which deletes it, so it is not deleted here.
  auto* page = new ServiceBlockEditorPage(locator, nullptr, hooks, &backdrop);
  backdrop.layout()->addWidget(page);
  backdrop.resize(1100, 700);
  backdrop.show();
  ASSERT_TRUE(runUntil([&] { return !page->state().catalog.isEmpty(); }));
  drainPostedEvents();
  shootPractice(backdrop, QStringLiteral("service-block-editor-backdrop-empty.png"));

  // What is typed shows in the field and reaches the block's name.
  QLineEdit* name = page->nameField()->lineEdit();
  ASSERT_TRUE(name);
  typeInto(name, QStringLiteral("Schröpfen"));
  drainPostedEvents();
  EXPECT_EQ(name->text(), QStringLiteral("Schröpfen"));
  EXPECT_EQ(page->model().nameController().text(), QStringLiteral("Schröpfen"));
  EXPECT_TRUE(name->isVisible());

  const QList<HeilpraktikerCatalogEntry> catalog = sampleCatalog();
  page->model().addPositions({catalog[2], catalog[0]});
  drainPostedEvents();
  shootPractice(backdrop, QStringLiteral("service-block-editor-backdrop.png"));

  // The colour the backdrop is painted with, against which each text colour collected below is
  // measured.
  const QColor ground = ui::primaryColor(page);
  struct Ink {
    QString what;
    QColor color;
  };
  // Gathers a label and a colour for each text, so a failure can name the one that is hard to
  // read.
  QList<Ink> inks{{QStringLiteral("typed name"), name->palette().color(QPalette::Text)},
                  {QStringLiteral("hint"), page->emptyHint()->palette().color(QPalette::WindowText)}};
  for (int i = 0; i < 5; ++i)
    if (QWidget* label = page->positionsHeader()->columnWidget(i))
      inks << Ink{QStringLiteral("header ") + QString::number(i), label->palette().color(QPalette::WindowText)};
  const QList<ui::ListTableRow*> rows = page->positionRows();
  ASSERT_EQ(rows.size(), 2);
  QList<ui::CheckboxRow*> boxes;
  // Takes the texts of each row and its checkbox. The checkbox is null if the row has none, which
  // is checked before use.
  for (ui::ListTableRow* row : rows) {
    for (ui::StyledText* text : row->findChildren<ui::StyledText*>())
      inks << Ink{row->objectName() + QStringLiteral(" ") + text->text(), text->style().color};
    boxes << row->findChild<ui::CheckboxRow*>();
  }
  for (const QString& key : {QStringLiteral("GebüH|1"), QStringLiteral("GOÄ|1")}) {
    ServicePositionPriceField* price = page->priceField(key);
    ASSERT_TRUE(price && price->field()->lineEdit());
    inks << Ink{QStringLiteral("price ") + key, price->field()->lineEdit()->palette().color(QPalette::Text)};
  }
  // Name and hint, five header columns, at least three texts in each of two rows and two prices
  // make 15. Without this check a failed lookup would shorten the list and the loop below would
  // pass with too little measured.
  ASSERT_GE(inks.size(), 2 + 5 + 2 * 3 + 2);
  for (const Ink& ink : inks)
    EXPECT_GE(ui::contrastRatio(ink.color, ground), 3.0) << ink.what.toStdString() << " " << ink.color.name().toStdString();

  // "Analog" holds a box drawn in a colour that stands out; a tap flags the position.
  ASSERT_TRUE(boxes[0] && boxes[1]);
  EXPECT_GE(ui::contrastRatio(boxes[1]->boxColor(), ground), 3.0);
  EXPECT_TRUE(boxes[1]->isVisibleTo(&backdrop));
  EXPECT_EQ(boxes[1]->objectName(), QStringLiteral("analog_GOÄ|1"));
  // Taps the second row's box only. The first position must stay as it was, which shows that the
  // row passes on its own index.
  boxes[1]->tap();
  drainPostedEvents();
  EXPECT_FALSE(page->state().items[0].isAnalog);
  EXPECT_TRUE(page->state().items[1].isAnalog);
  EXPECT_TRUE(page->model().hasUnsavedChanges());
  // Looked up again, because the change of state may have rebuilt the rows and the pointers in
  // boxes may no longer be valid.
  ui::CheckboxRow* redrawn = page->positionRows()[1]->findChild<ui::CheckboxRow*>();
  ASSERT_TRUE(redrawn);
  EXPECT_TRUE(redrawn->value());
}

TEST_F(ServiceBlockTest, TheChoosersTextsReadOnTheDialogSurface) {
  Backdrop backdrop;
  auto* positions = new FeePositionPickerDialog(sampleCatalog(), {}, &backdrop);
  // Given no blocks, so this chooser shows its text for an empty list, which is measured as well.
  auto* blocks = new ServiceBlockPickerDialog({}, &backdrop);
  backdrop.layout()->addWidget(positions);
  backdrop.layout()->addWidget(blocks);
  backdrop.resize(600, 900);
  backdrop.show();
  drainPostedEvents();
  shootPractice(backdrop, QStringLiteral("fee-pickers-backdrop.png"));
  const QColor ground = ui::primaryColor(&backdrop);
  int checked = 0;
  for (QLabel* label : backdrop.findChildren<QLabel*>()) {
    // Hidden and empty labels show nothing to read, so their colours do not matter.
    if (!label->isVisibleTo(&backdrop) || label->text().isEmpty()) continue;
    ++checked;
    EXPECT_GE(ui::contrastRatio(label->palette().color(QPalette::WindowText), ground), 3.0)
        << label->text().toStdString();
  }
  // Makes sure the loop really measured at least five labels and did not pass because it found
  // none.
  EXPECT_GT(checked, 4);
}

TEST_F(ServiceBlockTest, TheHeilpraktikerTabListsTheStoredBlocksWithTheirTotal) {
  // A therapist with this role is stored before the page is built. The test then waits for the tab
  // with the same key.
  Therapist hp;
  hp.firstName = QStringLiteral("Hanna");
  hp.lastName = QStringLiteral("Probst");
  hp.officeId = office();
  hp.roles = QStringLiteral("heilpraktiker");
  ASSERT_TRUE(await(entities().add(hp)));
  const HeilpraktikerServiceBlock block = storedBlock();
  LeistungenPage::Hooks pageHooks;
  // Grants each permission asked for, so what the tab shows does not depend on the rights of the
  // signed-in user.
  pageHooks.can = [](OfficePermission) { return true; };
  QList<shell::RouteObject> opened;
  pageHooks.open = [&](const shell::RouteObject& r) { opened << r; };
  LeistungenPage page(locator, pageHooks);
  page.resize(1200, 700);
  page.show();
  ASSERT_TRUE(runUntil([&] {
    for (const LeistungenTab& t : page.tabs())
      if (t.key == QLatin1String("heilpraktiker")) return true;
    return false;
  }));
  CatalogueTabView* view = nullptr;
  // The table can exist before its rows have loaded, so both are waited for. view stays null until
  // such a tab is found.
  ASSERT_TRUE(runUntil([&] {
    for (CatalogueTabView* v : page.findChildren<CatalogueTabView*>())
      if (v->key() == QLatin1String("heilpraktiker") && v->blockTable() && !v->blockTable()->rows().isEmpty()) view = v;
    return view != nullptr;
  }));
  const QList<ui::ListTableCell>& cells = view->blockTable()->rows().first()->params().cells;
  EXPECT_EQ(cells[0].text, block.name);
  // The names follow the stored sort order, in which position 2 comes first.
  EXPECT_EQ(cells[1].text, QStringLiteral("Position 2, Position 1"));
  // 900 + 2050 = 2950 cents.
  EXPECT_EQ(cells[2].text, QStringLiteral("29,50 €"));
  // Brings the tab to the front for the picture. The checks above read the widgets without needing
  // it.
  for (qsizetype i = 0; i < page.tabs().size(); ++i)
    if (page.tabs()[i].key == QLatin1String("heilpraktiker")) page.header()->controller()->jumpTo(int(i));
  shootPractice(page, QStringLiteral("service-blocks-tab.png"));
  view->blockTable()->rows().first()->params().onTap();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].name, QStringLiteral("ServiceBlockEditorRoute"));
}

TEST_F(ServiceBlockTest, APortraitWindowListsTheBlocksCompactlyWithTheirPositionsAndTotal) {
  Therapist hp;
  hp.firstName = QStringLiteral("Hanna");
  hp.lastName = QStringLiteral("Probst");
  hp.officeId = office();
  hp.roles = QStringLiteral("heilpraktiker");
  ASSERT_TRUE(await(entities().add(hp)));
  const HeilpraktikerServiceBlock block = storedBlock();
  LeistungenPage::Hooks pageHooks;
  pageHooks.can = [](OfficePermission) { return true; };
  QList<shell::RouteObject> opened;
  pageHooks.open = [&](const shell::RouteObject& r) { opened << r; };
  QList<ui::AppDialogParams> asked;
  pageHooks.ask = [&](QWidget*, ui::AppDialogParams p) { asked << p; };
  LeistungenPage page(locator, pageHooks);
  // Higher than wide, which makes the page use the compact list in place of the table.
  page.resize(600, 900);
  page.show();
  CatalogueTabView* view = nullptr;
  QList<ui::CompactCatalogRow*> rows;
  ASSERT_TRUE(runUntil([&] {
    // Each poll starts afresh, so rows found in an earlier pass are neither counted twice nor used
    // after the page has replaced them.
    rows.clear();
    for (CatalogueTabView* v : page.findChildren<CatalogueTabView*>())
      if (v->key() == QLatin1String("heilpraktiker") && v->compactList()) {
        view = v;
        for (ui::CompactCatalogRow* r : v->compactList()->findChildren<ui::CompactCatalogRow*>())
          if (r->isVisibleTo(v)) rows << r;
      }
    return rows.size() == 1;
  }));
  // The compact list replaces the table: the two must not exist together in this tab.
  EXPECT_FALSE(view->blockTable());
  EXPECT_EQ(rows[0]->objectName(), QStringLiteral("service_block_") + QString::number(*block.id));
  EXPECT_EQ(rows[0]->params().title, block.name);
  EXPECT_EQ(rows[0]->params().subtitle, QStringLiteral("Position 2, Position 1"));
  EXPECT_EQ(rows[0]->params().priceText, QStringLiteral("29,50 €"));
  // Goes through the ask hook, which only records the question. It is not confirmed here, so the
  // block stays.
  rows[0]->askDelete();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].title, QStringLiteral("Leistungsblock löschen"));
  EXPECT_EQ(asked[0].message,
            QStringLiteral("Möchtest du den Leistungsblock ") + block.name + QStringLiteral(" wirklich löschen?"));
  rows[0]->params().onTap();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].name, QStringLiteral("ServiceBlockEditorRoute"));
}

TEST_F(ServiceBlockTest, ThePositionChooserForALook) {
  QWidget frame;
  frame.setStyleSheet(QStringLiteral("background: #2d3b45;"));
  auto* layout = new QVBoxLayout(&frame);
  // GebüH 2 is already in the block, GebüH 10 gets ticked and the filter is opened, so one picture
  // shows these states together. The test makes no checks of its own.
  auto* picker = new FeePositionPickerDialog(sampleCatalog(), {QStringLiteral("GebüH|2")}, &frame);
  picker->setSelected(QStringLiteral("GebüH|10"), true);
  picker->toggleFilter();
  layout->addWidget(picker);
  frame.resize(520, 520);
  frame.show();
  drainPostedEvents();
  shootPractice(frame, QStringLiteral("fee-position-picker.png"));
}

}  // namespace
}  // namespace tolvane::practice
