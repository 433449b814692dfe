// The appointment page's moves and list writes: one appointment to another
// prescription (units, own prescription, billed refusal, re-targeted
// feeds), the Heilpraktiker positions (index checks, sort order, one
// persist at a time with the newest list last) and the picture upload
// (refused non-pictures, one at a time).

#include "DetailTestSupport.h"
#include "core/tests/TaskWait.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

// Builds a physiotherapy prescription of patient 7 that plans one unit per appointment. number is
// the prescribed count, or nullopt for none, and appointments are those it already holds. Date,
// count and list size come back in the toast of a move: movesRx(6, 10) reads as 01.02.2025 with 0
// von 10.
PrescriptionWithDetails movesRx(qint64 id, std::optional<qint64> number, QList<Appointment> appointments = {}) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().patientId = 7;
  p.prescription.edit().numberOfAppointments = number;
  p.prescription.edit().therapyType = QStringLiteral("physiotherapie");
  p.prescription.edit().unitsPerAppointment = 1;
  p.prescription.edit().date = DateTime::local(2025, 2, 1);
  p.appointments = std::move(appointments);
  return p;
}

// Sits on prescription 5 with two units. movesRx plans one unit, so a move onto such a
// prescription has to show as units going from 2 to 1.
Appointment doubleAppointment() {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0), 60);
  a.prescriptionId = 5;
  a.units = 2;
  return a;
}

// Copies each prescription into a shared const object of its own, so what the feed holds no longer
// depends on the list passed in.
PrescriptionItems movesItems(const QList<PrescriptionWithDetails>& list) {
  QList<Shared<PrescriptionWithDetails>> out;
  for (const auto& p : list) out << std::make_shared<const PrescriptionWithDetails>(p);
  return PrescriptionItems(out);
}

TEST(AppointmentMove, ADoubleAppointmentMovesWithTheTargetsUnitsAndThePageFollows) {
  ModelUnderTest t(withDetails(doubleAppointment()));
  t.start();
  const PrescriptionWithDetails target = movesRx(6, 10);
  // The feed holds the appointment's own prescription 5 next to the target 6. One move target is
  // expected below, because the own prescription is left out.
  t.feeds.patientPrescriptions.add(movesItems({movesRx(5, 10), target}));
  settle();
  ASSERT_EQ(t.model->moveTargets().size(), 1);
  EXPECT_TRUE(t.model->moveOffered());

  EXPECT_TRUE(t.run(t.model->moveAppointmentToPrescription(target)));
  ASSERT_EQ(t.feeds.updates.size(), 1u);
  EXPECT_EQ(t.feeds.updates[0].prescriptionId, std::optional<qint64>(6));
  // One unit is the target's unitsPerAppointment; the appointment's own 2 is given up by the move.
  EXPECT_EQ(t.feeds.updates[0].units, std::optional<qint64>(1));
  EXPECT_EQ(t.state().currentPrescriptionId(), std::optional<qint64>(6));
  // The whole sequence is compared: 5 when the page opened, 6 after the move, and no second
  // request for either.
  EXPECT_EQ(t.feeds.prescriptionRequests, (std::vector<qint64>{5, 6})) << "the prescription feeds follow the move";
  ASSERT_FALSE(t.toasts->shown.empty());
  // The toast counts what the target held when it was passed in. Its list was empty, so it says 0
  // of 10 and does not count the appointment just moved.
  EXPECT_EQ(t.toasts->shown.back(),
            (ShownToast{"info", "Termin verschoben auf Physiotherapie · Rezept vom 01.02.2025 · 0 von 10 Terminen."}));
}

TEST(AppointmentMove, RefusalsAndMovesThatChangeNothing) {
  {
    SCOPED_TRACE("its own prescription");
    ModelUnderTest t(withDetails(doubleAppointment()));
    t.start();
    // Moving onto prescription 5, where the appointment already is, returns false without a write
    // and without a toast: it changes nothing, so there is nothing to tell the user.
    EXPECT_FALSE(t.run(t.model->moveAppointmentToPrescription(movesRx(5, 10))));
    EXPECT_TRUE(t.feeds.updates.empty());
    EXPECT_TRUE(t.toasts->shown.empty());
  }
  {
    SCOPED_TRACE("a billed prescription");
    ModelUnderTest t(withDetails(doubleAppointment()));
    t.start();
    Invoice billed;
    billed.id = 1;
    // The paid invoice belongs to 5, the prescription the appointment would leave. The target 6
    // has no invoice, so it is the source's billing that blocks the move.
    billed.prescriptionId = 5;
    billed.status = QStringLiteral("paid");
    t.feeds.invoices.add({billed});
    settle();
    EXPECT_FALSE(t.model->moveOffered());
    // Called directly, past the hidden offer, the move still refuses. It checks the billing itself
    // before writing and gives its reason in a toast.
    EXPECT_FALSE(t.run(t.model->moveAppointmentToPrescription(movesRx(6, 10))));
    EXPECT_TRUE(t.feeds.updates.empty());
    EXPECT_EQ(t.toastTexts(),
              QStringList{"denied: Das Rezept ist bereits in Abrechnung — der Termin kann nicht verschoben werden."});
  }
  {
    SCOPED_TRACE("without the right");
    ModelUnderTest t(withDetails(doubleAppointment()));
    // Taken away before start(). A possible target is fed afterwards, so an empty target list
    // cannot be the reason that no move is offered.
    t.feeds.moveRight = false;
    t.start();
    t.feeds.patientPrescriptions.add(movesItems({movesRx(6, 10)}));
    settle();
    EXPECT_FALSE(t.model->moveOffered());
  }
  {
    SCOPED_TRACE("a failed write");
    ModelUnderTest t(withDetails(doubleAppointment()));
    t.feeds.writeSucceeds = false;
    t.start();
    EXPECT_FALSE(t.run(t.model->moveAppointmentToPrescription(movesRx(6, 10))));
    EXPECT_EQ(t.toastTexts(), QStringList{"error: Fehler beim Verschieben des Termins."});
    // After a failed write the state still names prescription 5: the page switches to the target
    // once the write has succeeded, not before.
    EXPECT_EQ(t.state().currentPrescriptionId(), std::optional<qint64>(5));
  }
}

// Sets both the appointment's type and the therapist's role to heilpraktiker; the tests on
// positions build on this appointment so that the stored positions are loaded.
Shared<AppointmentWithDetails> heilpraktikerAppointment() {
  Therapist hp = therapist(3, QStringLiteral("Hanna"));
  hp.roles = QStringLiteral("heilpraktiker");
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.type = QStringLiteral("heilpraktiker");
  return withDetails(a, hp);
}

// Code and price follow from the id: storedItem(2, 1) has code "2", costs 200 cents and stands
// second. A row can so be recognised by its code after a write has dropped the ids.
AppointmentHeilpraktikerItem storedItem(qint64 id, qint64 sortOrder) {
  AppointmentHeilpraktikerItem i;
  i.id = id;
  i.appointmentId = 11;
  i.officeId = 1;
  i.type = QStringLiteral("GebüH");
  i.code = QString::number(id);
  i.name = QStringLiteral("Position");
  i.priceCents = 100 * id;
  i.sortOrder = sortOrder;
  return i;
}

TEST(HeilpraktikerPositionWrites, LoadedOnlyForAHeilpraktikerAndStoredWholeByIndex) {
  {
    ModelUnderTest other(withDetails(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0))));
    // A position is stored here as well, so the empty list below comes from the kind of
    // appointment and not from a lack of data.
    other.feeds.storedItems = {storedItem(1, 0)};
    other.start();
    EXPECT_TRUE(other.state().heilpraktikerItems.isEmpty());
  }
  ModelUnderTest t(heilpraktikerAppointment());
  // Handed over out of order, with sort orders 2, 0, 1. Index 1 means item 2 only after sorting by
  // sortOrder; in the order given here it would be item 1, and the check for code "2" at the end
  // would fail.
  t.feeds.storedItems = {storedItem(3, 2), storedItem(1, 0), storedItem(2, 1)};
  t.start();
  ASSERT_EQ(t.state().heilpraktikerItems.size(), 3);

  // With three positions the valid indexes are 0 to 2. Both 3 and -1 are ignored, without a write.
  t.run(t.model->updateHeilpraktikerPosition(3, true, 1));  // index = count
  t.run(t.model->updateHeilpraktikerPosition(-1, true, 1));
  EXPECT_TRUE(t.feeds.replacedItems.empty());

  t.run(t.model->updateHeilpraktikerPosition(1, true, 4550));
  ASSERT_EQ(t.feeds.replacedItems.size(), 1u);
  const auto& rows = t.feeds.replacedItems[0];
  ASSERT_EQ(rows.size(), 3);
  // A change to one position writes the whole list: every row goes out without its id and numbered
  // by its place.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].sortOrder, i);
    EXPECT_EQ(rows[i].id, std::nullopt);
  }
  EXPECT_EQ(rows[1].priceCents, 4550);
  EXPECT_TRUE(rows[1].isAnalog);
  EXPECT_EQ(rows[1].code, QStringLiteral("2"));
}

TEST(HeilpraktikerPositionWrites, RemovingTheOnlyPositionStoresAnEmptyListAndAFailureIsShown) {
  ModelUnderTest t(heilpraktikerAppointment());
  t.feeds.storedItems = {storedItem(1, 0)};
  t.feeds.writeSucceeds = false;
  t.start();
  t.run(t.model->removeHeilpraktikerPosition(0));
  // The feed records the list even though the write is set to fail, so the test can see that an
  // empty list was sent and not that the write was skipped.
  ASSERT_EQ(t.feeds.replacedItems.size(), 1u);
  EXPECT_TRUE(t.feeds.replacedItems[0].isEmpty());
  EXPECT_TRUE(t.state().heilpraktikerItems.isEmpty()) << "the edited list stays";
  EXPECT_EQ(t.toastTexts(), QStringList{"error: Leistungen konnten nicht gespeichert werden."});
}

TEST(HeilpraktikerPositionWrites, TwoQuickChangesStoreTheLastListLast) {
  ModelUnderTest t(heilpraktikerAppointment());
  t.feeds.storedItems = {storedItem(1, 0), storedItem(2, 1)};
  // Holds the first persist back until finish(), which makes the overlap of the two changes
  // certain instead of a matter of timing.
  QPromise<void> gate;
  gate.start();
  t.feeds.replaceGate = gate.future();
  t.start();
  auto first = t.model->updateHeilpraktikerPosition(0, false, 111);
  // This change arrives while the first persist is waiting. It alters the list in the state at
  // once, but has to wait for its own write.
  auto second = t.model->updateHeilpraktikerPosition(1, false, 222);
  settle();
  EXPECT_TRUE(t.feeds.replacedItems.empty()) << "the first persist still waits";
  gate.finish();
  QCoro::waitFor(std::move(first));
  QCoro::waitFor(std::move(second));
  settle();
  ASSERT_EQ(t.feeds.replacedItems.size(), 2u) << "one persist at a time, the change made meanwhile follows";
  // The last list carries both prices. A second write built from the list as it was before the
  // first change would lose the 111.
  EXPECT_EQ(t.feeds.replacedItems.back()[0].priceCents, 111);
  EXPECT_EQ(t.feeds.replacedItems.back()[1].priceCents, 222);
}

// The type is the same as in storedItem, so equal codes count as the same position. The name holds
// block and code, which tells apart two items that share a code.
HeilpraktikerServiceBlockItem blockItem(qint64 block, const char* code, qint64 cents, qint64 sortOrder,
                                       bool deleted = false) {
  HeilpraktikerServiceBlockItem i;
  i.blockId = block;
  i.type = QStringLiteral("GebüH");
  i.code = QString::fromLatin1(code);
  i.name = QStringLiteral("Block %1 Position %2").arg(block).arg(i.code);
  i.priceCents = cents;
  i.sortOrder = sortOrder;
  i.deleted = deleted;
  return i;
}

HeilpraktikerServiceBlock block(qint64 id) {
  HeilpraktikerServiceBlock b;
  b.id = id;
  b.name = QStringLiteral("Block ") + QString::number(id);
  return b;
}

TEST(HeilpraktikerPositionsTakenOver, ServiceBlocksAddTheirLiveItemsInOrderOnceEach) {
  ModelUnderTest t(heilpraktikerAppointment());
  t.feeds.storedItems = {storedItem(1, 0)};  // GebüH 1 is there already
  t.feeds.blocks = {block(7), block(8)};
  // Sorted, block 7 gives 1, then 9 and 4, then 5. 9 is deleted and 1 is already stored, so its
  // 999 cents are not taken; 4 and 5 are added. Block 8 then offers 4, which block 7 has just
  // brought, and 6.
  t.feeds.blockItems[7] = {blockItem(7, "5", 500, 2), blockItem(7, "1", 999, 0), blockItem(7, "9", 900, 1, true),
                           blockItem(7, "4", 400, 1)};
  t.feeds.blockItems[8] = {blockItem(8, "4", 444, 0), blockItem(8, "6", 600, 1)};
  t.feeds.pickedBlocks = QList<HeilpraktikerServiceBlock>{block(7), block(8)};
  t.start();
  t.run(t.model->pickServiceBlocks(nullptr));
  ASSERT_EQ(t.feeds.replacedItems.size(), 1u);
  QStringList codes;
  for (const AppointmentHeilpraktikerItem& row : t.feeds.replacedItems[0]) codes << row.code;
  // By sort order within each block; the deleted item, the present code and block 8's "4" left out.
  EXPECT_EQ(codes, (QStringList{"1", "4", "5", "6"}));
  EXPECT_EQ(t.feeds.replacedItems[0][1].priceCents, 400) << "the first block's values win";

  // The same blocks once more: nothing new, nothing stored.
  t.run(t.model->addServiceBlocksToAppointment({7, 8}));
  EXPECT_EQ(t.feeds.replacedItems.size(), 1u);
  EXPECT_EQ(t.toastTexts().back(), QStringLiteral("info: Keine neuen Positionen übernommen."));
}

TEST(HeilpraktikerPositionsTakenOver, WithoutBlocksTheToastSaysWhereToMakeThem) {
  ModelUnderTest t(heilpraktikerAppointment());
  // A choice is prepared although the practice has no blocks. If the page went on to the choice,
  // block 7 would be there to take; the toast and the absence of writes show that it stops
  // earlier.
  t.feeds.pickedBlocks = QList<HeilpraktikerServiceBlock>{block(7)};
  t.start();
  t.run(t.model->pickServiceBlocks(nullptr));
  EXPECT_EQ(t.toastTexts(), QStringList{"info: Keine Leistungsblöcke vorhanden. In der Praxis anlegen."});
  EXPECT_TRUE(t.feeds.replacedItems.empty());
}

TEST(HeilpraktikerPositionsTakenOver, CataloguePositionsAreNewKeysOnlyNotAnalogAndCancellingAddsNothing) {
  ModelUnderTest t(heilpraktikerAppointment());
  t.feeds.storedItems = {storedItem(2, 0)};
  HeilpraktikerPosition twice;
  twice.type = QStringLiteral("GOÄ");
  twice.code = QStringLiteral("1");
  twice.name = QStringLiteral("Beratung");
  twice.priceCents = 1072;
  twice.isAnalog = true;  // the chooser never hands out analog positions; the page makes sure
  HeilpraktikerPosition present = twice;
  present.type = QStringLiteral("GebüH");
  present.code = QStringLiteral("2");
  // Traced by type and code: GOÄ|1 is new and is added, GebüH|2 is stored already and is dropped,
  // the second GOÄ|1 repeats the first and is dropped. One stored and one new position make the
  // two rows checked below.
  t.feeds.pickedPositions = QList<HeilpraktikerPosition>{twice, present, twice};
  t.start();
  t.run(t.model->pickCatalogPositions(nullptr));
  // The chooser is given the keys already on the appointment, written as type, a bar and code.
  EXPECT_EQ(t.feeds.presentKeysSeen, QSet<QString>{QStringLiteral("GebüH|2")});
  ASSERT_EQ(t.feeds.replacedItems.size(), 1u);
  ASSERT_EQ(t.feeds.replacedItems[0].size(), 2);
  EXPECT_EQ(t.feeds.replacedItems[0][1].type, QStringLiteral("GOÄ"));
  EXPECT_EQ(t.feeds.replacedItems[0][1].priceCents, 1072);
  EXPECT_FALSE(t.feeds.replacedItems[0][1].isAnalog);

  // An empty optional is a cancelled choice, unlike a choice with an empty list. The count of
  // writes stays at 1.
  t.feeds.pickedPositions.reset();
  t.run(t.model->pickCatalogPositions(nullptr));
  EXPECT_EQ(t.feeds.replacedItems.size(), 1u);
}

TEST(AppointmentPictureUpload, ANonPictureIsRefusedAndNothingIsStored) {
  ModelUnderTest t(withDetails(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0))));
  t.start();
  t.run(t.model->uploadAppointmentPicture(QByteArray("not a picture at all")));
  EXPECT_TRUE(t.feeds.uploads.empty());
  EXPECT_EQ(t.toastTexts(), QStringList{"error: Bild konnte nicht hochgeladen werden."});
  // The uploading mark must also be cleared on the way out through a failure, or the next upload
  // would be turned away as a second one.
  EXPECT_FALSE(t.state().isUploadingImage);
}

TEST(AppointmentPictureUpload, ASecondUploadWhileOneRunsDoesNothing) {
  ModelUnderTest t(withDetails(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0))));
  QPromise<void> gate;
  gate.start();
  t.feeds.uploadGate = gate.future();
  t.start();
  auto first = t.model->uploadAppointmentPicture(pngBytes(40, 30));
  settle();
  EXPECT_TRUE(t.state().isUploadingImage);
  // Runs to its end while the first upload waits at the gate: it returns at once, without queueing
  // a picture and without a toast, so a single success message remains at the end.
  t.run(t.model->uploadAppointmentPicture(pngBytes(40, 30)));
  gate.finish();
  QCoro::waitFor(std::move(first));
  settle();
  EXPECT_EQ(t.feeds.uploads.size(), 1u);
  EXPECT_FALSE(t.state().isUploadingImage);
  EXPECT_EQ(t.toastTexts(), QStringList{"info: Bild hochgeladen."});
}

// The reload the page starts when it opens is still running when a stored
// picture asks for another: the second asks the backend nothing, and the
// loading mark stays until the first has ended.
TEST(AppointmentPictureUpload, AReloadWhileOneRunsDoesNothing) {
  ModelUnderTest t(withDetails(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0))));
  QPromise<void> gate;
  gate.start();
  // Set before start(), since opening the page starts the reload that has to be caught.
  t.feeds.mediaRefreshGate = gate.future();
  t.start();
  settle();
  ASSERT_EQ(t.feeds.mediaRefreshes, 1);
  ASSERT_TRUE(t.state().isImagesLoading);
  auto upload = t.model->uploadAppointmentPicture(pngBytes(40, 30));
  // The picture is shrunk on a worker before it is stored.
  ASSERT_TRUE(::tolvane::testing::waitUntil([&t] { return !t.feeds.uploads.empty(); }, 60000));
  settle();
  // The picture is stored by now, the point at which the upload asks for a reload. The count stays
  // at 1 because the first reload is still running.
  EXPECT_EQ(t.feeds.mediaRefreshes, 1);
  EXPECT_TRUE(t.state().isImagesLoading);
  gate.finish();
  QCoro::waitFor(std::move(upload));
  settle();
  EXPECT_FALSE(t.state().isImagesLoading);
  EXPECT_EQ(t.feeds.mediaRefreshes, 1);
}

TEST(AppointmentExaminations, ActiveExaminationFormsAndThisAppointmentsExaminations) {
  ModelUnderTest t(withDetails(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0))));
  t.start();
  AnamnesisForm examination;
  examination.id = 1;
  examination.formKind = QStringLiteral("examination");
  AnamnesisForm questionnaire = examination;
  questionnaire.id = 2;
  questionnaire.formKind = QStringLiteral("anamnesis");
  AnamnesisForm gone = examination;
  gone.id = 3;
  gone.deleted = true;
  // One form passes both filters: form 2 is of another kind and form 3 is deleted. Of the
  // examinations, number 2 belongs to appointment 12 and is left out.
  t.feeds.forms.add({examination, questionnaire, gone});
  Examination own;
  own.id = 1;
  own.appointmentId = 11;
  Examination other = own;
  other.id = 2;
  other.appointmentId = 12;
  t.feeds.examinations.add({own, other});
  settle();
  ASSERT_EQ(t.state().examinationForms.size(), 1);
  EXPECT_EQ(t.state().examinationForms[0].id, std::optional<qint64>(1));
  ASSERT_EQ(t.state().examinations.size(), 1);
  EXPECT_EQ(t.state().examinations[0].id, std::optional<qint64>(1));
}

}  // namespace
}  // namespace tolvane::appointmentdetail
