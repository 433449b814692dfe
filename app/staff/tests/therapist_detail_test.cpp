// The therapist detail page's actions against the local backend: creating
// a therapist, who may, a remote change while editing, the column toggles
// with their rollback and ordering, a list read before a toggle, treatment
// links with an existing pair, colour, deletion and the calendar feed token.

#include "TherapistPagesFixture.h"

#include "access/TherapistUnlockProof.h"
#include "core/PinHash.h"
#include "data/client/StorageUrls.h"
#include "staff/TherapistsPage.h"
#include "ui/feedback/TextController.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace tolvane::stafftest {
namespace {

using namespace tolvane::staff;

// A null record puts the view model into create mode, and the list passed with it tells which
// colours are taken. With colour 0 in use the new row is stored with 3, so free colours are not
// handed out in plain counting order.
TEST_F(TherapistPagesTest, ANewTherapistIsSavedWithTheFirstFreeColourAndItsPageFollowsIt) {
  const Therapist first = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 0);
  auto viewModel = viewModelFor(nullptr, {recordOf(first)});
  EXPECT_TRUE(viewModel->state().editMode);
  viewModel->firstName()->setText(QStringLiteral(" Zuri "));
  viewModel->lastName()->setText(QStringLiteral("Berg"));
  viewModel->vacationDays()->setText(QStringLiteral("28"));
  await(viewModel->setRole(TherapistRole::physiotherapist, true));
  viewModel->setGender(GenderType::female);
  EXPECT_TRUE(toasts->shown.isEmpty());  // a new therapist's role waits for the save
  await(viewModel->save());
  EXPECT_EQ(toasts->last(), QStringLiteral("Therapeut gespeichert: Zuri Berg"));
  // The save gives the page an id and ends edit mode. From then on the same view model shows the
  // stored row instead of an empty form, and a further save would concern that row.
  ASSERT_TRUE(viewModel->shownId().has_value());
  EXPECT_FALSE(viewModel->state().editMode);
  const Json row = backendTherapist(*viewModel->shownId());
  // The blanks typed around the name are cut off before writing: " Zuri " is stored as "Zuri", and
  // the toast above uses the trimmed name too.
  EXPECT_EQ(row["first_name"], "Zuri");
  EXPECT_EQ(row["color"], 3);
  EXPECT_EQ(row["roles"], "physiotherapist");
  EXPECT_EQ(row["gender"], "female");
  EXPECT_EQ(row["vacation_days"], 28);
  EXPECT_EQ(row["active"], true);
  // It is now the page of the stored therapist: the shared list's record arrives.
  EXPECT_TRUE(runUntil([&] { return viewModel->state().therapist->therapist.createdAt.has_value(); }));
  EXPECT_EQ(viewModel->tabs().first(), TherapistTab::masterData);
}

// The row keeps the team photo by its bucket and path: the embedded
// backend's host and port are others after a restart.
TEST_F(TherapistPagesTest, ATeamPhotoIsKeptByItsStoragePathWithoutHostOrPort) {
  const Therapist tina = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 0);
  auto viewModel = viewModelFor(recordOf(tina), {recordOf(tina)});
  // The picture is made in memory, so the test depends on no file. The upload gets encoded PNG
  // bytes together with the matching extension.
  QImage photo(40, 30, QImage::Format_RGB32);
  photo.fill(QColor(0x3a, 0x7b, 0xd5));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "PNG");
  await(viewModel->uploadImageBytes(png, QStringLiteral("png")));
  EXPECT_EQ(toasts->last(), QStringLiteral("Bild hochgeladen."));
  const QString stored = QString::fromStdString(backendTherapist(*tina.id)["image_url"].get<std::string>());
  const QString folder = QStringLiteral("/storage/v1/object/public/branding/%1/").arg(office());
  // The stored value has to begin with the path itself. A full address would begin with its scheme
  // and host and fail here. The folder contains the office id, which keeps each office's pictures
  // apart.
  EXPECT_TRUE(stored.startsWith(folder)) << stored.toStdString();
  const std::optional<StorageObjectRef> object = storageObjectOf(stored);
  ASSERT_TRUE(object);
  // The path alone must be enough to find the picture again: it is split into bucket and object
  // path, and the download with these two has to return bytes.
  EXPECT_EQ(await(client.storage().downloadRaw(object->bucket, object->path)).isEmpty(), false);
}

// A therapist unlocked by PIN on a device whose account may not manage
// therapists (here the therapist's own account), through the real backend
// with the server's proof of the unlock: the own row's page offers and
// stores what the server leaves to it, a colleague's page offers nothing.
TEST_F(TherapistPagesTest, AnUnlockedTherapistOnAnAccountWithoutTheRightChangesTheirOwnRowOnly) {
  Therapist own;
  own.firstName = QStringLiteral("Tina");
  own.lastName = QStringLiteral("Test");
  own.email = QStringLiteral("tina@praxis-a.test");
  own.vacationDays = 28;
  own.officeId = office();
  own = await(entities().add(own)).value();
  const QString salt = QStringLiteral("salt-of-tina");
  // Salt and hash are written directly to the backend row. The backend can then check the PIN 1357
  // when the proof is requested further down.
  fx.backend().updateRow(QStringLiteral("therapist"), *own.id,
                         Json{{"unlock_pin_hash", hashUnlockPin(QStringLiteral("1357"), salt).toStdString()},
                              {"unlock_pin_salt", salt.toStdString()}});
  const Therapist colleague = storedTherapist(QStringLiteral("Karla"), QStringLiteral("Berg"));
  const auto account = fx.backend().createUser(office(), QStringLiteral("tina@praxis-a.test"),
                                               QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  // From here on the client's requests run under the therapist's own account, no longer under the
  // one that created the rows above.
  await(client.auth().signInWithPassword(account.email, account.password));
  UserProfile profile;
  profile.id = account.profileId;
  profile.email = account.email;
  profile.role = QStringLiteral("therapist");
  // This sets the unlocked person on the app's side, which decides what the pages offer. The
  // backend does not learn of it; it asks for its own proof, which is why the first save below is
  // refused.
  access::ActiveAccess unlocked;
  unlocked.profile = profile;
  unlocked.type = access::ActiveAccessType::therapist;
  unlocked.therapistId = own.id;
  accesses.add(unlocked);
  testing::drainEvents();

  auto other = viewModelFor(listed(*colleague.id));
  EXPECT_FALSE(other->canManageThisTherapist());
  // Without the right the call does nothing: the page stays in reading mode and no form opens for
  // the colleague's row.
  other->startEditing();
  EXPECT_FALSE(other->state().editMode);

  auto viewModel = viewModelFor(listed(*own.id));
  // Managing is allowed here, but the second check shows that it is limited to the own row. Both
  // values are needed to tell this therapist from an administrator, who may manage every row.
  ASSERT_TRUE(viewModel->canManageThisTherapist());
  EXPECT_TRUE(viewModel->managesOwnRowOnly());
  viewModel->startEditing();
  ASSERT_TRUE(viewModel->state().editMode);
  viewModel->lastName()->setText(QStringLiteral("Neu"));
  viewModel->phone()->setText(QStringLiteral("030 123456"));
  // Typed past the page's read-only field: the address stays as stored.
  viewModel->email()->setText(QStringLiteral("andere@praxis-a.test"));
  // Without the server's proof of the unlock the account may not.
  await(viewModel->save());
  // The page let the edit start, but the backend refused the write, so the user gets the general
  // failure message.
  EXPECT_EQ(toasts->last(), QStringLiteral("Therapeut konnte nicht gespeichert werden."));
  EXPECT_EQ(backendTherapist(*own.id)["vacation_days"], 28);

  // The proof belongs to one therapist and one PIN. The same PIN sent with the colleague's id
  // yields none, so an unlock cannot be carried over to another row.
  const std::optional<QString> proof =
      await(access::requestTherapistUnlockProof(QPointer<BackendClient>(&client), *own.id, QStringLiteral("1357")));
  ASSERT_TRUE(proof);
  EXPECT_FALSE(await(access::requestTherapistUnlockProof(QPointer<BackendClient>(&client), *colleague.id,
                                                         QStringLiteral("1357"))));
  // The header goes with the client's requests from now on. The entry is then repeated with the
  // same values, so the header is the only difference between the refused save and the accepted
  // one.
  access::setTherapistUnlockHeader(client, proof);
  viewModel->startEditing();
  viewModel->lastName()->setText(QStringLiteral("Neu"));
  viewModel->phone()->setText(QStringLiteral("030 123456"));
  viewModel->email()->setText(QStringLiteral("andere@praxis-a.test"));
  await(viewModel->save());
  EXPECT_EQ(toasts->last(), QStringLiteral("Therapeut aktualisiert: Tina Neu"));
  // The local copy holds the rows as the backend answered them, its fields read.
  const auto localRow = [&](qint64 id) -> std::optional<Therapist> {
    // Looks up the local copy of the row, or nothing if it has not arrived. The wait below relies
    // on the empty result instead of failing on a row that is not there yet.
    for (const Therapist& t : entities().getAll<Therapist>())
      if (t.id == id) return t;
    return std::nullopt;
  };
  ASSERT_TRUE(runUntil([&] { return localRow(*own.id) && localRow(*own.id)->lastName == QLatin1String("Neu"); }));
  EXPECT_EQ(localRow(*own.id)->phoneNumber, std::optional<QString>(QStringLiteral("030 123456")));
  // The different address typed into the form was sent nowhere: the row still has the old one
  // although name and phone were changed in the same save.
  EXPECT_EQ(localRow(*own.id)->email, std::optional<QString>(QStringLiteral("tina@praxis-a.test")));
  EXPECT_EQ(backendTherapist(*own.id)["vacation_days"], 28);
  await(viewModel->createCalendarFeedToken());
  EXPECT_EQ(toasts->last(), QStringLiteral("Kalender-Feed-Link erstellt."));
  // The colleague's row stays refused, proof or not.
  await(other->createCalendarFeedToken());
  // The colleague's view model exists since before the proof was set, and the client now sends the
  // header. The token still stays null, since the proof does not reach beyond the own row.
  EXPECT_TRUE(backendTherapist(*colleague.id)["calendar_feed_token"].is_null());
  access::setTherapistUnlockHeader(client, std::nullopt);
}

// Both refusals come from the check before the write. A name of blanks counts as empty, and
// vacation days have to be a number. The backend table stays empty, and the page stays in edit
// mode so that the entry can be corrected.
TEST_F(TherapistPagesTest, RefusedInputIsNotWritten) {
  auto viewModel = viewModelFor(nullptr);
  viewModel->firstName()->setText(QStringLiteral("   "));
  await(viewModel->save());
  EXPECT_EQ(toasts->last(), QStringLiteral("Vorname fehlt"));
  viewModel->firstName()->setText(QStringLiteral("Zuri"));
  viewModel->vacationDays()->setText(QStringLiteral("x"));
  await(viewModel->save());
  EXPECT_EQ(toasts->last(), QStringLiteral("Bitte eine gültige Anzahl an Urlaubstagen eingeben."));
  EXPECT_TRUE(backendRows(QStringLiteral("therapist")).empty());
  EXPECT_TRUE(viewModel->state().editMode);
}

TEST_F(TherapistPagesTest, AReceptionistWithoutTheRightCannotCreateATherapist) {
  const auto reception = fx.backend().createUser(office(), QStringLiteral("empfang@praxis-a.test"),
                                                 QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
  // Two things are switched: the sign-in decides what the backend accepts, and actAs decides whom
  // the app takes for the active user. Changing just one would leave page and backend with
  // different users.
  await(client.auth().signInWithPassword(reception.email, reception.password));
  actAs(QStringLiteral("receptionist"));
  auto viewModel = viewModelFor(nullptr);
  viewModel->firstName()->setText(QStringLiteral("Zuri"));
  await(viewModel->save());
  EXPECT_EQ(toasts->last(), QStringLiteral("Therapeut konnte nicht gespeichert werden."));
  EXPECT_TRUE(backendRows(QStringLiteral("therapist")).empty());
  // After the refusal the page is still that of a new therapist and no longer busy. If the saving
  // flag stayed set, a second attempt would be blocked.
  EXPECT_TRUE(viewModel->isCreateMode());
  EXPECT_FALSE(viewModel->state().saving);
}

TEST_F(TherapistPagesTest, ARemoteChangeWhileEditingKeepsWhatIsTyped) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  // The test owns the stream of the therapist's record, so a remote change arrives exactly when it
  // is added and not at some moment during the typing.
  StreamController<std::optional<Shared<TherapistWithDetails>>> rows;
  auto s = sources();
  s.therapist = [&rows](qint64) { return rows.stream(); };
  auto viewModel = viewModelFor(recordOf(t), {}, s);
  viewModel->startEditing();
  viewModel->lastName()->setText(QStringLiteral("Neu"));
  Therapist remote = t;
  remote.firstName = QStringLiteral("Tine");
  remote.phoneNumber = QStringLiteral("0301");
  rows.add(recordOf(remote));
  testing::drainEvents();
  // The record in the state and the text in the fields are kept apart. The record takes the remote
  // name at once, while every field keeps its text during editing, also the first name nobody
  // touched.
  EXPECT_EQ(viewModel->state().therapist->therapist.firstName, QStringLiteral("Tine"));
  EXPECT_EQ(viewModel->lastName()->text(), QStringLiteral("Neu"));
  EXPECT_EQ(viewModel->firstName()->text(), QStringLiteral("Tina"));
  // Leaving compares with the new row and asks; discarding shows it.
  await(viewModel->cancelEditing());
  // The typed "Neu" differs from the remote row's "Muster", so there is something to lose and the
  // question is asked. Discarding fills the fields from the remote row, not from the one the
  // editing began with.
  EXPECT_EQ(discardQuestions, 1);
  EXPECT_FALSE(viewModel->state().editMode);
  EXPECT_EQ(viewModel->firstName()->text(), QStringLiteral("Tine"));
  EXPECT_EQ(viewModel->phone()->text(), QStringLiteral("0301"));
  EXPECT_EQ(toasts->last(), QStringLiteral("Änderungen verworfen"));
  // Outside edit mode a change fills the form at once.
  remote.lastName = QStringLiteral("Weit");
  rows.add(recordOf(remote));
  testing::drainEvents();
  EXPECT_EQ(viewModel->lastName()->text(), QStringLiteral("Weit"));
}

TEST_F(TherapistPagesTest, OnlyAChangedGenderStillAsksBeforeItIsDiscarded) {
  Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  // The record keeps the gender as text and the state as an enum value. The first cancel shows
  // that the two compare as equal: opening and leaving without a change asks nothing.
  t.gender = QStringLiteral("female");
  auto viewModel = viewModelFor(recordOf(t));
  viewModel->startEditing();
  await(viewModel->cancelEditing());
  EXPECT_EQ(discardQuestions, 0);  // nothing changed: left at once
  viewModel->startEditing();
  viewModel->setGender(GenderType::male);
  // The user declines to discard. The page must then stay in edit mode with the new choice kept,
  // here the gender male, as if the cancel had not been pressed.
  discardAnswer = false;
  await(viewModel->cancelEditing());
  EXPECT_EQ(discardQuestions, 1);
  EXPECT_TRUE(viewModel->state().editMode);
  EXPECT_EQ(viewModel->state().gender, GenderType::male);
}

TEST_F(TherapistPagesTest, AFailedRoleWriteGoesBackAndTheNextOneIsStored) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 0,
                                      QStringLiteral("heilpraktiker,physiotherapist"));
  auto viewModel = viewModelFor(recordOf(t));
  // The fault answers one PATCH of the therapist table with status 500 and is then used up. The
  // same click repeated below gets through.
  fx.addFault({QStringLiteral("^/rest/v1/therapist"), QStringLiteral("PATCH"), 0, 500, false, 1});
  await(viewModel->setRole(TherapistRole::sportTherapist, true));
  EXPECT_EQ(toasts->last(), QStringLiteral("Rolle konnte nicht gespeichert werden."));
  // The toggle is taken back after the failure, so the page shows the two roles that are stored
  // and not the one that was lost.
  EXPECT_EQ(viewModel->state().roles, (QList<TherapistRole>{TherapistRole::heilpraktiker, TherapistRole::physiotherapist}));
  await(viewModel->setRole(TherapistRole::sportTherapist, true));
  EXPECT_EQ(toasts->last(), QStringLiteral("Rolle zugewiesen: Sporttherapeut"));
  // The roles are stored as one comma-separated text, with the new one added at the end. Removing
  // them one after the other writes that text again each time.
  EXPECT_EQ(backendTherapist(*t.id)["roles"], "heilpraktiker,physiotherapist,sport_therapist");
  await(viewModel->setRole(TherapistRole::heilpraktiker, false));
  await(viewModel->setRole(TherapistRole::physiotherapist, false));
  await(viewModel->setRole(TherapistRole::sportTherapist, false));
  EXPECT_TRUE(backendTherapist(*t.id)["roles"].is_null());  // none stored as null, not ""
  // Only administrators change an existing therapist's roles.
  actAs(QStringLiteral("receptionist"));
  await(viewModel->setRole(TherapistRole::physiotherapist, true));
  // The refused click leaves no trace in the state, so the page does not show a role the backend
  // never received.
  EXPECT_TRUE(viewModel->state().roles.isEmpty());
}

TEST_F(TherapistPagesTest, TheLastRoleTakenAwayStaysAwayWhenItsStoredRowComesBack) {
  // The page's list of roles, emptied by the click, and the one read from
  // the stored row (none) are both empty but not alike in memory: comparing
  // them must still find the same state.
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 0,
                                      QStringLiteral("sport_therapist"));
  auto viewModel = viewModelFor(recordOf(t));
  ASSERT_TRUE(runUntil([&] { return viewModel->state().therapist != nullptr; }));
  await(viewModel->setRole(TherapistRole::sportTherapist, false));
  EXPECT_EQ(toasts->last(), QStringLiteral("Rollen-Zuweisung aufgehoben: Sporttherapeut"));
  // The write is already done here; this waits for the stored row to come back through the list.
  // Null and empty text both count as no roles, since either may stand in the record.
  ASSERT_TRUE(runUntil([&] {
    const auto& shown = viewModel->state().therapist;
    return shown && shown->therapist.roles.value_or(QString()).isEmpty();
  }));
  testing::drainEvents();
  // Checked after the row has returned and the remaining events have run. A wrong comparison would
  // bring the sport therapist role back at that point and not right after the click.
  EXPECT_TRUE(viewModel->state().roles.isEmpty());
  EXPECT_TRUE(backendTherapist(*t.id)["roles"].is_null());
}

TEST_F(TherapistPagesTest, AListReadBeforeAToggleDoesNotPutTheOldChoiceBack) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 0,
                                      QStringLiteral("physiotherapist"));
  // The shared list is held: the test hands over each build when it wants.
  StreamController<std::optional<Shared<TherapistWithDetails>>> rows;
  auto s = sources();
  s.therapist = [&rows](qint64) { return rows.stream(); };
  HeilpraktikerServiceBlock block;
  block.name = QStringLiteral("Akupunktur");
  block.officeId = office();
  const qint64 blockId = *await(entities().add(block)).value().id;
  auto viewModel = viewModelFor(recordOf(t), {}, s);
  // The catalogue of services arrives on its own path and not with the therapist's record. The
  // toggle below needs the block to be known, so the test waits for it first.
  ASSERT_TRUE(runUntil([&] { return viewModel->state().serviceBlocks->size() == 1; }));
  const QList<TherapistRole> both{TherapistRole::physiotherapist, TherapistRole::sportTherapist};
  await(viewModel->setRole(TherapistRole::sportTherapist, true));
  await(viewModel->setServiceBlock(blockId, true));
  ASSERT_EQ(backendTherapist(*t.id)["roles"], "physiotherapist,sport_therapist");
  // The list built from the rows before both writes arrives only now.
  rows.add(recordOf(t));
  testing::drainEvents();
  // The late list still says "physiotherapist" and no service block. Both toggles were stored
  // after it was built, so the page has to keep its own newer values.
  EXPECT_EQ(viewModel->state().roles, both);
  EXPECT_EQ(viewModel->state().assignedServiceBlockIds, (QSet<qint64>{blockId}));
  // The next click starts from what is stored, not from the old list.
  await(viewModel->setRole(TherapistRole::heilpraktiker, true));
  // Had the click started from the late list, the row would now read
  // "physiotherapist,heilpraktiker" and the sport therapist role would be lost in the backend.
  EXPECT_EQ(backendTherapist(*t.id)["roles"], "physiotherapist,sport_therapist,heilpraktiker");
  // A list built from the current rows, also after a change from elsewhere, shows.
  const auto current = [&] {
    // Builds the record from the row as the local database has it now. That makes it a list newer
    // than the page's writes, unlike the one handed over above.
    return recordOf(locator.get<db::TherapistDao>()->findByIdsIncludingDeleted({*t.id}).front());
  };
  Therapist remote = current()->therapist;
  remote.roles = QStringLiteral("heilpraktiker");
  ASSERT_TRUE(await(entities().update(remote)));
  rows.add(current());
  testing::drainEvents();
  // The page must not hold on to its own choice for good. This record is newer than the last
  // toggle, so its single role replaces the three shown before.
  EXPECT_EQ(viewModel->state().roles, QList<TherapistRole>{TherapistRole::heilpraktiker});
}

TEST_F(TherapistPagesTest, QuickBlockTogglesEndWithTheLastClickAndDropDeletedBlocks) {
  // Stores a service block in the catalogue and returns the id the backend gave it; the test
  // compares the stored text with these ids.
  const auto block = [this](const char* name) {
    HeilpraktikerServiceBlock b;
    b.name = QString::fromUtf8(name);
    b.officeId = office();
    return *await(entities().add(b)).value().id;
  };
  const qint64 a = block("Akupunktur");
  const qint64 b = block("Schröpfen");
  Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 0, QStringLiteral("heilpraktiker"));
  t.serviceBlockIds = QStringLiteral("999");  // a block deleted from the catalogue
  auto viewModel = viewModelFor(recordOf(t));
  ASSERT_TRUE(runUntil([&] { return viewModel->state().serviceBlocks->size() == 2; }));
  // Three clicks without waiting: the writes follow one another, the last click decides.
  auto first = viewModel->setServiceBlock(b, true);
  auto second = viewModel->setServiceBlock(a, true);
  auto third = viewModel->setServiceBlock(b, false);
  await(std::move(first));
  await(std::move(second));
  await(std::move(third));
  // On for b, on for a, off for b leaves a alone. The 999 is gone as well: ids unknown to the
  // catalogue are dropped when the list is written.
  EXPECT_TRUE(runUntil([&] { return backendTherapist(*t.id)["service_block_ids"] == Json(std::to_string(a)); }))
      << backendTherapist(*t.id).dump();
  await(viewModel->setServiceBlock(b, true));
  EXPECT_EQ(backendTherapist(*t.id)["service_block_ids"], Json(QStringLiteral("%1,%2").arg(a).arg(b).toStdString()));
  fx.addFault({QStringLiteral("^/rest/v1/therapist"), QStringLiteral("PATCH"), 0, 500, false, 1});
  await(viewModel->setServiceBlock(a, false));
  EXPECT_EQ(toasts->last(), QStringLiteral("Leistung konnte nicht gespeichert werden."));
  // The removal of a failed, so it is shown as assigned again next to b, in line with the "a,b"
  // still stored.
  EXPECT_EQ(viewModel->state().assignedServiceBlockIds, (QSet<qint64>{a, b}));
}

TEST_F(TherapistPagesTest, ALinkAnotherDeviceMadeAMomentEarlierCountsAsDone) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 0, QStringLiteral("physiotherapist"));
  Treatment kg;
  kg.name = QStringLiteral("KG");
  kg.officeId = office();
  kg = await(entities().add(kg)).value();
  // The pair is written straight to the backend, past the app's repositories, so the page does not
  // yet know of the link when its own click comes.
  insertBackend(QStringLiteral("therapist_treatment"), Json{{"therapist_id", *t.id}, {"treatment_id", *kg.id}});
  // The backend refuses the second pair with 23505.
  const auto again = fx.request("POST", QStringLiteral("/rest/v1/therapist_treatment"),
                                QByteArray::fromStdString(Json{{"therapist_id", *t.id}, {"treatment_id", *kg.id},
                                                               {"office_id", office()}}.dump()),
                                fx.signIn(fx.admin()), {{"Content-Type", "application/json"}});
  // This first shows what the backend answers to a pair that exists: 409 with the code for a
  // unique violation. The page's click below runs into the same answer.
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json().value("code", std::string()), "23505");

  auto viewModel = viewModelFor(recordOf(t));
  // The refusal means that the wanted link already exists, so the page reports success instead of
  // an error. It also has to add the link locally, exactly once, or the therapist would seem to
  // lack the treatment.
  await(viewModel->setTreatment(kg, true));
  EXPECT_EQ(toasts->last(), QStringLiteral("Behandlung zugewiesen: KG"));
  const auto localLinks = [&] { return joins().getAll<TherapistTreatment>(); };
  ASSERT_EQ(localLinks().size(), 1);
  EXPECT_EQ(localLinks()[0].treatmentId, *kg.id);
  EXPECT_EQ(backendRows(QStringLiteral("therapist_treatment")).size(), 1u);

  // The link was made by someone else, but taking it away works like for an own one: it disappears
  // from the local copy and from the backend.
  await(viewModel->setTreatment(kg, false));
  EXPECT_EQ(toasts->last(), QStringLiteral("Behandlungs-Zuweisung aufgehoben: KG"));
  EXPECT_TRUE(localLinks().isEmpty());
  EXPECT_TRUE(backendRows(QStringLiteral("therapist_treatment")).empty());

  // A colleague unlocked by PIN does not change another therapist's treatments.
  actAs(QStringLiteral("therapist"), *t.id + 1000);
  await(viewModel->setTreatment(kg, true));
  EXPECT_TRUE(backendRows(QStringLiteral("therapist_treatment")).empty());
}

TEST_F(TherapistPagesTest, ColourByAdministratorsOnlyAndTheFeedTokenComesAndGoes) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 1);
  auto viewModel = viewModelFor(listed(*t.id));
  actAs(QStringLiteral("receptionist"));
  // The refused change leaves the stored colour at 1. The administrator then makes the same call
  // on the same view model, so the right is asked at each click and not once when the page opens.
  await(viewModel->setColor(5));
  EXPECT_EQ(backendTherapist(*t.id)["color"], 1);
  actAs(QStringLiteral("admin"));
  await(viewModel->setColor(5));
  EXPECT_EQ(toasts->last(), QStringLiteral("Farbe geändert."));
  EXPECT_EQ(backendTherapist(*t.id)["color"], 5);

  EXPECT_FALSE(viewModel->calendarFeedUrl().has_value());
  await(viewModel->createCalendarFeedToken());
  EXPECT_EQ(toasts->last(), QStringLiteral("Kalender-Feed-Link erstellt."));
  const std::string token = backendTherapist(*t.id)["calendar_feed_token"].get<std::string>();
  EXPECT_EQ(token.size(), 68u);
  // The token is stored at once, but the link on the page depends on the record coming back with
  // it, hence the wait. The same holds for its disappearance further down.
  ASSERT_TRUE(runUntil([&] { return viewModel->calendarFeedUrl().has_value(); }));
  // Only the end of the address is compared, because host and port differ from run to run. The
  // token has to stand in it unchanged, as the backend row holds it.
  EXPECT_TRUE(viewModel->calendarFeedUrl()->endsWith(
      QStringLiteral("/functions/v1/calendar_feed/Tolvane-Termine.ics?token=") + QString::fromStdString(token)));
  await(viewModel->disableCalendarFeed());
  EXPECT_EQ(toasts->last(), QStringLiteral("Kalender-Feed deaktiviert."));
  EXPECT_TRUE(backendTherapist(*t.id)["calendar_feed_token"].is_null());
  EXPECT_TRUE(runUntil([&] { return !viewModel->calendarFeedUrl().has_value(); }));
}

TEST_F(TherapistPagesTest, DeletingAsksThenDeletesSoftlyAndClosesThePage) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  auto viewModel = viewModelFor(recordOf(t));
  // With the answer no, the question has been asked with the therapist's full name but the row
  // stays as it was.
  deleteAnswer = false;
  await(viewModel->deleteTherapist());
  EXPECT_EQ(deleteQuestions, QStringList{QStringLiteral("Tina Muster")});
  EXPECT_EQ(backendTherapist(*t.id)["deleted"], false);
  deleteAnswer = true;
  await(viewModel->deleteTherapist());
  // The row is still there and merely marked as deleted, so it can be read back here.
  EXPECT_EQ(backendTherapist(*t.id)["deleted"], true);
  EXPECT_EQ(toasts->last(), QStringLiteral("Therapeut gelöscht."));
  // The count of one belongs to the confirmed deletion; the declined one before it did not close
  // the page.
  EXPECT_EQ(closed, 1);
}

TEST_F(TherapistPagesTest, TheDefaultRoomAndARefusedPin) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  Room r;
  r.name = QStringLiteral("Raum 2");
  r.officeId = office();
  r = await(entities().add(r)).value();
  auto viewModel = viewModelFor(recordOf(t));
  await(viewModel->setDefaultRoom(r));
  EXPECT_EQ(toasts->last(), QStringLiteral("Standardraum: Raum 2."));
  EXPECT_EQ(backendTherapist(*t.id)["default_room_id"], *r.id);
  // An empty choice clears the room: the column is set to null, and the user is told so in a text
  // of its own.
  await(viewModel->setDefaultRoom(std::nullopt));
  EXPECT_EQ(toasts->last(), QStringLiteral("Kein Standardraum mehr."));
  EXPECT_TRUE(backendTherapist(*t.id)["default_room_id"].is_null());
  // Without a session service that may set it, a chosen PIN is refused.
  viewModel->hooks().choosePin = [](QWidget*, QString title, QString) -> QCoro::Task<std::optional<QString>> {
    EXPECT_EQ(title, QStringLiteral("PIN für Tina Muster"));
    co_return QStringLiteral("4821");
  };
  await(viewModel->setPin());
  EXPECT_EQ(toasts->last(), QStringLiteral("PIN konnte nicht gespeichert werden."));
}

TEST_F(TherapistPagesTest, EscapeClosesANewTherapistsPageAndLeavesEditModeAskingFirst) {
  // For a new therapist Escape closes the page directly, without asking, although a name has been
  // typed.
  auto fresh = viewModelFor(nullptr);
  fresh->firstName()->setText(QStringLiteral("Zuri"));
  EXPECT_TRUE(fresh->handleEscape());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(discardQuestions, 0);

  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  auto viewModel = viewModelFor(recordOf(t));
  EXPECT_FALSE(viewModel->handleEscape());  // not editing: the page's own back
  viewModel->startEditing();
  viewModel->firstName()->setText(QStringLiteral("Tine"));
  // True means that Escape was used up here and the page must not go back as well. The discard
  // question runs on as a task, so edit mode ends a little later and the test has to wait for it.
  EXPECT_TRUE(viewModel->handleEscape());
  EXPECT_TRUE(runUntil([&] { return !viewModel->state().editMode; }));
  EXPECT_EQ(discardQuestions, 1);
  EXPECT_EQ(viewModel->firstName()->text(), QStringLiteral("Tina"));
  // The count is still the one from the new therapist's page: leaving edit mode keeps the stored
  // therapist's page open.
  EXPECT_EQ(closed, 1);
}

TEST_F(TherapistPagesTest, TheOpeningByIdFindsOnlyALiveTherapist) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  // Called for its waiting, not for its result: the therapist has to be in the shared list before
  // the opening by id is tried.
  listed(*t.id);
  auto repo = locator.get<TherapistRepository>();
  QList<TherapistDetailTarget> opened;
  // Stands in for the real opening of a page and collects the targets instead, so that an id
  // leading to no page shows as an empty list.
  const auto open = [&](qint64 id) {
    await(showTherapistDetailById(&host, id, repo->watchTherapists(),
                                  [&](const QWidget*, const TherapistDetailTarget& target) { opened << target; }));
  };
  open(*t.id + 99);
  EXPECT_TRUE(opened.isEmpty());
  open(*t.id);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].therapist->therapist.id, *t.id);
  EXPECT_EQ(opened[0].initialTab, 0);
  // The target brings the therapist along with the list it was found in, here a single entry. The
  // detail page uses such a list to pick a free colour.
  EXPECT_EQ(opened[0].existingTherapists.size(), 1);
  // A list that never arrives ends the wait without a page.
  StreamController<TherapistItems> silent;
  // The stream never sends a list, so without the limit of 50 milliseconds the wait would not end.
  // The time running out is treated like an unknown id: nothing is added to the one target from
  // before.
  await(showTherapistDetailById(&host, *t.id, silent.stream(),
                                [&](const QWidget*, const TherapistDetailTarget& target) { opened << target; },
                                std::chrono::milliseconds(50)));
  EXPECT_EQ(opened.size(), 1);
}

}  // namespace
}  // namespace tolvane::stafftest
