// The generic repository against the real local backend and a real
// encrypted database file: registry, reads, every write with its local
// mirror, refusals, network failures and the foreign-key repair.
#include "data/repositories/EntityRepository.h"

#include "RepositoryFixture.h"
#include "db/SyncStateStore.h"

#include <QSet>

namespace tolvane {
namespace {

using testing::await;
using testing::Collector;
using testing::runUntil;

// The id is left unset, which makes this a row to insert: the backend assigns the id, and it comes
// back in the copy that add answers.
Patient repositoryPatient(const QString& last, qint64 officeId) {
  Patient p;
  p.firstName = QStringLiteral("Anna");
  p.lastName = last;
  p.officeId = officeId;
  return p;
}

// Leaves the id unset as well. The add tests want exactly that, while the update tests pass such a
// room to provoke std::invalid_argument.
Room newRoom(const QString& name, qint64 officeId) {
  Room r;
  r.name = name;
  r.officeId = officeId;
  return r;
}

// Builds a rule that answers matching requests with an error status. An empty method stands for
// any method, which the tests use to show that no request went out. No repeat count is set here,
// so tests that go on to need a working backend call clearFaults first.
backend::FaultRule refuse(const QString& path, const QString& method, int status = 500) {
  backend::FaultRule f;
  f.pathPattern = path;
  f.method = method;
  f.status = status;
  return f;
}
// Cuts the connection instead of answering, so the repository sees no status or error code.
// Callers meet this as NetworkException or ErrorKind::offline, where refuse leads to
// PostgrestException or ErrorKind::refused.
backend::FaultRule dropRule(const QString& path, const QString& method) {
  backend::FaultRule f;
  f.pathPattern = path;
  f.method = method;
  f.dropConnection = true;
  return f;
}
// Holds a request back without failing it. With times at 1 the first matching request is slow and
// later ones run normally, so the rule opens one window in which a test can look at the state
// before the answer.
backend::FaultRule delayRule(const QString& path, const QString& method, int ms) {
  backend::FaultRule f;
  f.pathPattern = path;
  f.method = method;
  f.delayMs = ms;
  f.times = 1;
  return f;
}

// Each test starts signed in and wired to its backend. The helpers below query the local database
// directly rather than through the repository, so an assertion on them checks what was really
// mirrored, not what a stream or cache reports.
class EntityRepositoryTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
  }
  // The query has no filter on deletion, so soft-deleted rows are included, and so are
  // placeholders. An empty result therefore proves that nothing was left behind.
  QList<Patient> allPatients() {
    return db::mapRows(db::patientTable(),
                       database->database().query(QStringLiteral("SELECT * FROM patient ORDER BY id")));
  }
  QList<Room> allRooms() {
    return db::mapRows(db::roomTable(), database->database().query(QStringLiteral("SELECT * FROM room ORDER BY id")));
  }
  // Searches the unfiltered list, so a soft-deleted room is still found and its flag can be
  // checked. Gives nullopt for an id that is not stored; tests that dereference the result
  // directly rely on having added that room before.
  std::optional<Room> localRoom(qint64 id) {
    for (const Room& r : allRooms())
      if (r.id == id) return r;
    return std::nullopt;
  }
};

// ---- registry ----------------------------------------------------------------

TEST_F(EntityRepositoryTest, RegistryHoldsTheTablesInOrderPerInstance) {
  // Collects the names in registration order. The QStringList comparisons below are
  // order-sensitive, so swapping two registrations fails the test even when the set of tables is
  // the same.
  auto names = [](const EntityRepository& repo) {
    QStringList out;
    for (const auto* c : repo.registrations()) out << c->tableName;
    return out;
  };
  const QStringList top = names(entities());
  // Stops the test on a wrong size, because first() and last() on an empty list are not allowed.
  // Registering a further table in this repository means changing this count.
  ASSERT_EQ(top.size(), 32);
  EXPECT_EQ(top.first(), QStringLiteral("treatment"));
  EXPECT_EQ(top.last(), QStringLiteral("patient_signature"));
  EXPECT_EQ(names(joins()), (QStringList{"therapist_treatment", "prescription_treatment", "appointment_treatment"}));
  EXPECT_EQ(names(children()),
            (QStringList{"therapist_working_hours", "therapist_shifts", "therapist_absence", "therapist_meetings",
                         "invoice_item", "heilpraktiker_service_block_item", "appointment_heilpraktiker_item"}));
  // Reconciliation by id sets and the deleted predicate where the tables say so.
  EXPECT_TRUE(joins().configFor<PrescriptionTreatment>().reconcileByIds);
  EXPECT_TRUE(children().configFor<InvoiceItem>().reconcileByIds);
  EXPECT_FALSE(children().configFor<TherapistAbsence>().reconcileByIds);
  EXPECT_FALSE(entities().configFor<Patient>().reconcileByIds);
  // The conversion to bool asks whether the table has such a function at all; it is not called.
  // Room has a deleted column as well, yet registers no predicate, as the check two lines below
  // shows.
  EXPECT_TRUE(bool(entities().configFor<Appointment>().isDeleted));
  EXPECT_TRUE(bool(entities().configFor<Appointment>().windowedQuery));
  EXPECT_FALSE(bool(entities().configFor<Room>().isDeleted));
  EXPECT_EQ(children().configFor<HeilpraktikerServiceBlockItem>().parentColumn, QStringLiteral("block_id"));
}

// The child repository holds just its own tables, so Patient is unknown there although the
// top-level repository has it. Registration counts per instance, not per program.
TEST_F(EntityRepositoryTest, UnregisteredTypeFailsWithItsName) {
  try {
    (void)children().configFor<Patient>();
    FAIL() << "no error";
  } catch (const RegistryStateError& e) {
    EXPECT_STREQ(e.what(), "Entity type Patient is not registered. Call registerEntity<Patient>() first.");
  }
  // Writes fail the same way before any request.
  EXPECT_THROW(await(children().add(repositoryPatient(QStringLiteral("X"), office()))), RegistryStateError);
  // An empty backend table shows that the failure came before the insert was sent, not after it.
  EXPECT_TRUE(backendRows(QStringLiteral("patient")).empty());
}

// Scoped tables answer the signed-in office's id, the others nullopt. The second half checks how
// that answer turns into a filter: 12 becomes office_id=eq.12, and nullopt adds no office
// condition at all.
TEST_F(EntityRepositoryTest, OfficeScopeOnlyForThePracticeTables) {
  for (const char* t : {"appointment", "appointment_treatment", "prescription", "prescription_treatment", "patient",
                        "patient_images", "invoice", "invoice_item", "sent_email"})
    EXPECT_EQ(entities().officeScopeFor(QString::fromUtf8(t)), std::optional<qint64>(office())) << t;
  for (const char* t : {"room", "therapist", "office", "treatment"})
    EXPECT_EQ(entities().officeScopeFor(QString::fromUtf8(t)), std::nullopt) << t;
  // No client is needed, since the query is built and read back as a string but not executed.
  PostgrestQuery q(nullptr, QStringLiteral("patient"));
  EntityRepository::applyOfficeScope(q.select(), 12);
  EXPECT_TRUE(q.queryString().contains(QStringLiteral("office_id=eq.12")));
  PostgrestQuery none(nullptr, QStringLiteral("room"));
  EntityRepository::applyOfficeScope(none.select(), std::nullopt);
  EXPECT_FALSE(none.queryString().contains(QStringLiteral("office_id")));
}

// ---- reads ------------------------------------------------------------------

TEST_F(EntityRepositoryTest, WatchAllIsSharedAndReplaysTheCurrentList) {
  auto first = entities().watchAll<Room>();
  // Both handles are taken before any write. The second one gets its first subscriber later, after
  // a room exists, which separates replaying the current list from replaying the first, empty one.
  auto second = entities().watchAll<Room>();
  Collector<QList<Room>> a(first);
  ASSERT_TRUE(a.waitFor(1));
  EXPECT_TRUE(a.last().isEmpty());
  ASSERT_TRUE(await(entities().add(newRoom(QStringLiteral("Raum 1"), office()))));
  ASSERT_TRUE(a.waitUntil([](const QList<Room>& l) { return l.size() == 1; }));
  // A late subscriber of the same stream gets the current list at once.
  Collector<QList<Room>> b(second);
  ASSERT_TRUE(b.waitFor(1));
  // Looks at the first value received, not the last: a replay that began with the outdated empty
  // list would still end at size 1 and go unnoticed.
  EXPECT_EQ(b.values->front().size(), 1);
  EXPECT_EQ(b.values->front().front().name, QStringLiteral("Raum 1"));
  // Every subscriber leaving does not end it: the repository keeps it live.
  a.sub.cancel();
  b.sub.cancel();
  // Written while nobody is subscribed. The new collector must still reach two rooms, so a stream
  // that stopped for good with its last subscriber would fail here.
  ASSERT_TRUE(await(entities().add(newRoom(QStringLiteral("Raum 2"), office()))));
  Collector<QList<Room>> c(entities().watchAll<Room>());
  ASSERT_TRUE(c.waitUntil([](const QList<Room>& l) { return l.size() == 2; }));
}

// Two patients are added and one is soft-deleted. The live list and getAll then give one row, the
// windowed list gives two, because it keeps deleted rows. Code that reads the windowed list has to
// expect them.
TEST_F(EntityRepositoryTest, DeletedPatientsAreOnlyInTheWindowedList) {
  auto kept = await(entities().add(repositoryPatient(QStringLiteral("Bleibt"), office())));
  auto gone = await(entities().add(repositoryPatient(QStringLiteral("Weg"), office())));
  ASSERT_TRUE(kept && gone);
  ASSERT_TRUE(await(entities().softDelete<Patient>(*gone->id)));
  Collector<QList<Patient>> live(entities().watchAll<Patient>());
  Collector<QList<Patient>> windowed(entities().watchWindowed<Patient>());
  ASSERT_TRUE(live.waitFor(1));
  ASSERT_TRUE(windowed.waitFor(1));
  ASSERT_EQ(live.last().size(), 1);
  EXPECT_EQ(live.last().front().id, kept->id);
  EXPECT_EQ(windowed.last().size(), 2);
  EXPECT_EQ(entities().getAll<Patient>().size(), 1);
}

TEST_F(EntityRepositoryTest, ResetStreamsHandsOutNewStreams) {
  Collector<QList<Room>> before(entities().watchAll<Room>());
  ASSERT_TRUE(before.waitFor(1));
  // The first collector stays subscribed across the reset, so the new stream has to work alongside
  // a subscriber of the old one. What the old stream does afterwards is not checked.
  entities().resetStreams();
  Collector<QList<Room>> after(entities().watchAll<Room>());
  ASSERT_TRUE(after.waitFor(1));
  ASSERT_TRUE(await(entities().add(newRoom(QStringLiteral("Neu"), office()))));
  EXPECT_TRUE(after.waitUntil([](const QList<Room>& l) { return l.size() == 1; }));
}

// ---- add ---------------------------------------------------------------------

TEST_F(EntityRepositoryTest, AddStoresRemotelyEncryptedAndMirrorsLocally) {
  // Subscribed before the add, with the initial empty list already received, so the later value of
  // size 1 can come from nothing but the write.
  Collector<QList<Patient>> live(entities().watchAll<Patient>());
  ASSERT_TRUE(live.waitFor(1));
  const auto stored = await(entities().add(repositoryPatient(QStringLiteral("Müller"), office())));
  ASSERT_TRUE(stored && stored->id && *stored->id > 0);
  EXPECT_EQ(stored->lastName, QStringLiteral("Müller"));
  // Reads the row as the backend stores it, without decryption. That is how the test sees
  // ciphertext in last_name while the answer of add and the local row both hold the plain name.
  const Json remote = backendRow(QStringLiteral("patient"), *stored->id);
  ASSERT_TRUE(remote.is_object());
  EXPECT_TRUE(FieldCipher::isEncrypted(remote.at("last_name")));
  // The local table holds the plain row and the stream followed it.
  ASSERT_TRUE(live.waitUntil([](const QList<Patient>& l) { return l.size() == 1; }));
  EXPECT_EQ(live.last().front().lastName, QStringLiteral("Müller"));
  // Noted as an own write (its echo will be skipped).
  EXPECT_TRUE(entities().ownWrites().remembers(QStringLiteral("patient"), *stored->id));
}

TEST_F(EntityRepositoryTest, AddThatTheBackendRefusesAnswersNoneAndLeavesNoPlaceholder) {
  struct Case {
    const char* name;
    backend::FaultRule fault;
  };
  for (const Case& c : {Case{"refused", refuse(QStringLiteral("^/rest/v1/patient"), QStringLiteral("POST"))},
                        Case{"network", dropRule(QStringLiteral("^/rest/v1/patient"), QStringLiteral("POST"))}}) {
    fx.addFault(c.fault);
    // The second argument asks for an optimistic add, so a placeholder is involved before the
    // failure is known. Both failure paths have to take it out of the local table and out of
    // placeholderIds, or a patient without a backend row would stay visible.
    const auto stored = await(entities().add(repositoryPatient(QStringLiteral("Nie"), office()), true));
    fx.clearFaults();
    EXPECT_FALSE(stored) << c.name;
    EXPECT_TRUE(allPatients().isEmpty()) << c.name;
    EXPECT_TRUE(entities().placeholderIds().isEmpty()) << c.name;
  }
  EXPECT_TRUE(backendRows(QStringLiteral("patient")).empty());
}

// Guards against an outcome kept in state shared between calls. The patient add fails while the
// room add is still waiting out its 300 ms, and each result must describe its own request: an
// error for the patient, a stored row for the room.
TEST_F(EntityRepositoryTest, AnAddAnswersItsOwnOutcomeAlsoWhileAnotherAddRuns) {
  struct Case {
    const char* name;
    backend::FaultRule fault;
    ErrorKind kind;
  };
  for (const Case& c : {Case{"refused", refuse(QStringLiteral("^/rest/v1/patient"), QStringLiteral("POST")), ErrorKind::refused},
                        Case{"network", dropRule(QStringLiteral("^/rest/v1/patient"), QStringLiteral("POST")),
                             ErrorKind::offline}}) {
    fx.addFault(c.fault);
    // A slower add of another table ends after the refused one.
    fx.addFault(delayRule(QStringLiteral("^/rest/v1/room"), QStringLiteral("POST"), 300));
    // QCoro tasks start running when they are called, so both adds are under way before the first
    // await. Awaiting this one before starting the next would remove the overlap the test needs.
    auto refused = entities().addOrError(repositoryPatient(QStringLiteral("Nie"), office()));
    auto stored = entities().addOrError(newRoom(QStringLiteral("Raum 1"), office()));
    const Result<Patient> first = await(std::move(refused));
    const Result<Room> second = await(std::move(stored));
    fx.clearFaults();
    ASSERT_FALSE(first) << c.name;
    // The kind tells a refusal from a lost connection, so a caller can tell the two apart without
    // parsing the text.
    EXPECT_EQ(first.error().kind, c.kind) << c.name;
    EXPECT_TRUE(first.error().text.startsWith(QStringLiteral("Nicht gespeichert"))) << c.name;
    // What was raised stays with the answer, for callers that read its code.
    EXPECT_TRUE(first.error().cause) << c.name;
    ASSERT_TRUE(second) << c.name;
    EXPECT_TRUE(second->id) << c.name;
    EXPECT_TRUE(localRoom(*second->id)) << c.name;
  }
  EXPECT_TRUE(backendRows(QStringLiteral("patient")).empty());
}

// What a refused add says is read by a person: German, with the reason the
// refusal's code gives, never the server's own words or a class name.
TEST_F(EntityRepositoryTest, ARefusedAddSaysWhyInGermanWithoutTheServersWords) {
  // The account belongs to the same office, so the refusal in the first case comes from the role
  // and not from a foreign office.
  const backend::PracticeAccount therapist = fx.backend().createUser(office(), QStringLiteral("therapeutin@praxis.test"),
                                                            QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  struct Case {
    const char* name;
    // Without a fault the refusal comes from the backend's own rights check, which exercises the
    // real error code rather than an injected one.
    std::optional<backend::FaultRule> fault;
    bool asTherapist;  // a therapist may not create therapists
    ErrorKind kind;
    // The whole sentence is compared. A refusal with a known code gives its reason, an unknown
    // code is quoted so that support can use it (here "injected", the code of the faked error),
    // and a lost connection has no code to quote.
    QString text;
  };
  const Case cases[] = {
      {"a role without the right", std::nullopt, true, ErrorKind::refused,
       QStringLiteral("Nicht gespeichert: Dafür fehlt Ihrer Rolle das Recht. Ein Administrator vergibt es in den "
                      "Rollenrechten der Praxis.")},
      {"a code the program does not know", refuse(QStringLiteral("^/rest/v1/therapist"), QStringLiteral("POST"), 500),
       false, ErrorKind::refused,
       QStringLiteral("Nicht gespeichert: Der Server hat die Anfrage abgelehnt (Fehlercode injected). Bitte nennen "
                      "Sie dem Support diesen Code.")},
      {"no answer", dropRule(QStringLiteral("^/rest/v1/therapist"), QStringLiteral("POST")), false, ErrorKind::offline,
       QStringLiteral("Nicht gespeichert: keine Verbindung zum Server. Die Verbindung zum Server brach ab.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asTherapist) await(client.auth().signInWithPassword(therapist.email, therapist.password));
    if (c.fault) fx.addFault(*c.fault);
    Therapist t;
    t.officeId = office();
    t.firstName = QStringLiteral("Nie");
    t.lastName = QStringLiteral("Gespeichert");
    const Result<Therapist> stored = await(entities().addOrError(t));
    // Faults and session are put back before the assertions, so the next case starts with a
    // working backend and the fixture's own user.
    fx.clearFaults();
    if (c.asTherapist) signIn();
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().kind, c.kind);
    EXPECT_EQ(stored.error().text, c.text);
    EXPECT_TRUE(stored.error().cause);
  }
}

TEST_F(EntityRepositoryTest, OptimisticAddShowsAPlaceholderUntilTheBackendAnswers) {
  fx.addFault(delayRule(QStringLiteral("^/rest/v1/room"), QStringLiteral("POST"), 300));
  // Started but not awaited yet: the 300 ms delay leaves time to look at the local table before
  // the backend answers.
  auto task = entities().add(newRoom(QStringLiteral("Gleich da"), office()), true);
  // While the insert is on its way the placeholder (negative id) is local.
  ASSERT_TRUE(runUntil([this] { return !allRooms().isEmpty(); }));
  const Room placeholder = allRooms().front();
  // Negative ids keep placeholders apart from stored rows, whose ids are positive, so the two
  // cannot collide in the same table.
  EXPECT_LT(*placeholder.id, 0);
  EXPECT_TRUE(entities().placeholderIds().contains(*placeholder.id));
  const auto stored = await(std::move(task));
  ASSERT_TRUE(stored);
  const QList<Room> rooms = allRooms();
  // Exactly one row shows that the placeholder was replaced. If the stored row were merely added
  // beside it, the room would appear twice.
  ASSERT_EQ(rooms.size(), 1);
  EXPECT_EQ(rooms.front().id, stored->id);
  EXPECT_GT(*stored->id, 0);
  EXPECT_TRUE(entities().placeholderIds().isEmpty());
}

// ---- addAll --------------------------------------------------------------------

TEST_F(EntityRepositoryTest, AddAllOfNothingSendsNoRequest) {
  // Set up before the call, since the message checked below is logged while addAll runs.
  LogCapture logs;
  fx.addFault(refuse(QStringLiteral("^/rest/v1/room"), QString()));  // any request would fail
  EXPECT_TRUE(await(entities().addAll(QList<Room>{})).isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("Attempted to add an empty list of entities to room. Operation skipped.")));
}

TEST_F(EntityRepositoryTest, OptimisticAddAllReplacesConsecutivePlaceholders) {
  fx.addFault(delayRule(QStringLiteral("^/rest/v1/room"), QStringLiteral("POST"), 300));
  auto task = entities().addAll(
      QList<Room>{newRoom("A", office()), newRoom("B", office()), newRoom("C", office())}, true);
  ASSERT_TRUE(runUntil([this] { return allRooms().size() == 3; }));
  QList<qint64> ids;
  for (const Room& r : allRooms()) ids << *r.id;
  std::sort(ids.begin(), ids.end());
  // After sorting, the last id is the one nearest zero. The ids must be negative and without gaps:
  // if it is -1, the others are -2 and -3.
  EXPECT_LT(ids[2], 0);
  EXPECT_EQ(ids[1], ids[2] - 1);
  EXPECT_EQ(ids[0], ids[2] - 2);
  const QList<Room> stored = await(std::move(task));
  ASSERT_EQ(stored.size(), 3);
  const QList<Room> local = allRooms();
  ASSERT_EQ(local.size(), 3);
  // No negative id may remain among the three rows, so each placeholder gave way to a stored row.
  for (const Room& r : local) EXPECT_GT(*r.id, 0);
  EXPECT_TRUE(entities().placeholderIds().isEmpty());
  EXPECT_EQ(backendRows(QStringLiteral("room")).size(), 3u);
}

// Unlike add, which answers empty on failure, addAll throws, so callers must catch. An empty list
// as a result therefore means empty input, not an error. The optimistic placeholders are removed
// before the exception is seen.
TEST_F(EntityRepositoryTest, AddAllRaisesTheBackendErrorAndDropsPlaceholders) {
  fx.addFault(refuse(QStringLiteral("^/rest/v1/room"), QStringLiteral("POST"), 400));
  EXPECT_THROW(await(entities().addAll(QList<Room>{newRoom("A", office()), newRoom("B", office())}, true)),
               PostgrestException);
  EXPECT_TRUE(allRooms().isEmpty());
  EXPECT_TRUE(entities().placeholderIds().isEmpty());
  fx.clearFaults();
  fx.addFault(dropRule(QStringLiteral("^/rest/v1/room"), QStringLiteral("POST")));
  EXPECT_THROW(await(entities().addAll(QList<Room>{newRoom("A", office())})), NetworkException);
}

// ---- update --------------------------------------------------------------------

TEST_F(EntityRepositoryTest, UpdateMirrorsTheStoredRowAndReportsRefusals) {
  Room room = *await(entities().add(newRoom(QStringLiteral("Alt"), office())));
  // A missing id is a mistake of the caller and throws even in this form, which reports a backend
  // refusal or an unreachable server as false.
  EXPECT_THROW(await(entities().update(newRoom(QStringLiteral("ohne id"), office()))), std::invalid_argument);

  room.name = QStringLiteral("Neu");
  EXPECT_TRUE(await(entities().update(room)));
  // Checked on both sides, local and remote, because update has to leave the two with the same
  // value.
  EXPECT_EQ(localRoom(*room.id)->name, QStringLiteral("Neu"));
  EXPECT_EQ(backendRow(QStringLiteral("room"), *room.id).at("name"), "Neu");

  // Refused, unreachable, and no such row: false, nothing local changes.
  Room other = room;
  other.name = QStringLiteral("Verworfen");
  fx.addFault(refuse(QStringLiteral("^/rest/v1/room"), QStringLiteral("PATCH")));
  EXPECT_FALSE(await(entities().update(other)));
  fx.clearFaults();
  fx.addFault(dropRule(QStringLiteral("^/rest/v1/room"), QStringLiteral("PATCH")));
  EXPECT_FALSE(await(entities().update(other)));
  fx.clearFaults();
  EXPECT_EQ(localRoom(*room.id)->name, QStringLiteral("Neu"));
  // The id matches no row, so the backend changes nothing and raises no error. That must still
  // count as a failure, or a lost edit would look saved.
  Room missing = room;
  missing.id = 999999;
  EXPECT_FALSE(await(entities().update(missing)));
}

// The same failures as for update, but thrown: invalid_argument for a missing id,
// PostgrestException for a refusal, logic_error when no row changed. The local row keeps its last
// stored value after a refusal.
TEST_F(EntityRepositoryTest, UpdateOrThrowMirrorsOrThrowsEveryFailure) {
  Room room = *await(entities().add(newRoom(QStringLiteral("Alt"), office())));
  EXPECT_THROW(await(entities().updateOrThrow(newRoom(QStringLiteral("ohne id"), office()))), std::invalid_argument);

  room.name = QStringLiteral("Neu");
  await(entities().updateOrThrow(room));
  EXPECT_EQ(localRoom(*room.id)->name, QStringLiteral("Neu"));
  EXPECT_EQ(backendRow(QStringLiteral("room"), *room.id).at("name"), "Neu");

  Room other = room;
  other.name = QStringLiteral("Verworfen");
  fx.addFault(refuse(QStringLiteral("^/rest/v1/room"), QStringLiteral("PATCH"), 400));
  EXPECT_THROW(await(entities().updateOrThrow(other)), PostgrestException);
  fx.clearFaults();
  EXPECT_EQ(localRoom(*room.id)->name, QStringLiteral("Neu"));

  Room missing = room;
  missing.id = 999999;
  try {
    await(entities().updateOrThrow(missing));
    ADD_FAILURE() << "no row changed, yet nothing thrown";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(QString::fromStdString(e.what()),
              QStringLiteral("update betraf keine Zeile: room#999999 existiert remote nicht (mehr) oder ist nicht "
                             "sichtbar."));
  }
  // A failed update must not create the row locally either.
  EXPECT_FALSE(localRoom(999999));
}

// A row edited from an earlier copy: only what the edit changed goes out,
// encrypted where the table encrypts it, so another device's change to
// another column stays; the throwing form fails as updateOrThrow does.
TEST_F(EntityRepositoryTest, UpdateChangedWritesOnlyTheChangedColumns) {
  const Patient before = *await(entities().add(repositoryPatient(QStringLiteral("Alt"), office())));
  // The city changes remotely after the copy was taken, so both before and after still lack it.
  // Sending the complete row would overwrite Potsdam with the old value; sending the difference
  // leaves it alone.
  writeAsAnotherDevice(QStringLiteral("patient"), *before.id, Json{{"city", "Potsdam"}});
  Patient after = before;
  after.phoneNumber = QStringLiteral("0170 1234567");
  EXPECT_TRUE(await(entities().updateChanged(before, after)));
  // The decrypted view is compared for content, the raw row further down for encryption. Both are
  // needed: a phone number sent in plain text would pass the first check.
  const Json row = plainBackendRow(QStringLiteral("patient"), *before.id);
  EXPECT_EQ(row.value("phone_number", Json()), Json("0170 1234567"));
  EXPECT_EQ(row.value("city", Json()), Json("Potsdam"));
  EXPECT_NE(backendRow(QStringLiteral("patient"), *before.id).value("phone_number", Json()), Json("0170 1234567"))
      << "sent encrypted";
  // Fetched by id through the DAO, deleted rows included. The city was not part of the edit, so
  // its presence here shows that the mirror takes the row the backend returned, not the edited
  // copy.
  const auto local = locator.get<db::PatientDao>()->findByIdsIncludingDeleted({*before.id});
  ASSERT_EQ(local.size(), 1);
  EXPECT_EQ(local[0].city, QStringLiteral("Potsdam")) << "the backend's row is mirrored";
  // Nothing changed: nothing sent.
  const Json stamped = backendRow(QStringLiteral("patient"), *before.id);
  EXPECT_TRUE(await(entities().updateChanged(after, after)));
  EXPECT_EQ(backendRow(QStringLiteral("patient"), *before.id), stamped);

  // Several rows, each against its own copy.
  const Room kabine = *await(entities().add(newRoom(QStringLiteral("Kabine"), office())));
  const Room atelier = *await(entities().add(newRoom(QStringLiteral("Atelier"), office())));
  // The local copy of this room still says it is not deleted. The rename below must not carry that
  // old flag along, so the remote row has to end up both renamed and deleted.
  writeAsAnotherDevice(QStringLiteral("room"), *atelier.id, Json{{"deleted", true}});
  Room kabine2 = kabine;
  kabine2.name = QStringLiteral("Kabine 2");
  Room atelier2 = atelier;
  atelier2.name = QStringLiteral("Atelier 2");
  // Each pair holds the earlier copy first and the edited one second. The difference is taken per
  // pair, so rows with different changes can go in one call.
  EXPECT_TRUE(await(entities().updateAllChanged<Room>({{kabine, kabine2}, {atelier, atelier2}})));
  EXPECT_EQ(backendRow(QStringLiteral("room"), *kabine.id).at("name"), "Kabine 2");
  EXPECT_EQ(backendRow(QStringLiteral("room"), *atelier.id).at("name"), "Atelier 2");
  EXPECT_EQ(backendRow(QStringLiteral("room"), *atelier.id).at("deleted"), true);

  // The throwing form: no id, a refusal, no such row.
  EXPECT_THROW(await(entities().updateChangedOrThrow(kabine2, newRoom(QStringLiteral("ohne id"), office()))),
               std::invalid_argument);
  Room refused = kabine2;
  refused.name = QStringLiteral("Verworfen");
  fx.addFault(refuse(QStringLiteral("^/rest/v1/room"), QStringLiteral("PATCH"), 400));
  EXPECT_THROW(await(entities().updateChangedOrThrow(kabine2, refused)), PostgrestException);
  fx.clearFaults();
  EXPECT_EQ(localRoom(*kabine.id)->name, QStringLiteral("Kabine 2"));
  Room missing = refused;
  // The two copies now differ in id as well as name. The error names room#999999, so the row to
  // write is chosen by the edited copy's id.
  missing.id = 999999;
  try {
    await(entities().updateChangedOrThrow(kabine2, missing));
    ADD_FAILURE() << "no row changed, yet nothing thrown";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(QString::fromStdString(e.what()),
              QStringLiteral("update betraf keine Zeile: room#999999 existiert remote nicht (mehr) oder ist nicht "
                             "sichtbar."));
  }
}

TEST_F(EntityRepositoryTest, UpdateOfAnEncryptedTableVerifiesWhatWasSent) {
  Patient p = *await(entities().add(repositoryPatient(QStringLiteral("Alt"), office())));
  p.lastName = QStringLiteral("Neu");
  p.city = QStringLiteral("Köln");
  QStringList reported;
  // Collects what the repository reports as errors. An encrypted update that works must report
  // nothing, so the list has to stay empty besides update answering true.
  entities().setErrorReporter([&reported](const QString& m) { reported << m; });
  EXPECT_TRUE(await(entities().update(p)));
  EXPECT_TRUE(reported.isEmpty());
  EXPECT_EQ(allPatients().front().city, std::optional<QString>(QStringLiteral("Köln")));
}

// ---- updateFields ----------------------------------------------------------------

TEST_F(EntityRepositoryTest, UpdateFieldsWritesEncryptedAndMirrors) {
  const Patient p = *await(entities().add(repositoryPatient(QStringLiteral("Alt"), office())));
  // One encrypted and one plain column in the same call: last_name must arrive as ciphertext,
  // title unchanged, and the local row gets both in readable form.
  EXPECT_TRUE(await(entities().updateFields<Patient>(*p.id, Json{{"last_name", "Neu"}, {"title", "Dr."}})));
  const Json remote = backendRow(QStringLiteral("patient"), *p.id);
  EXPECT_TRUE(FieldCipher::isEncrypted(remote.at("last_name")));
  EXPECT_EQ(remote.at("title"), "Dr.");
  const Patient local = allPatients().front();
  EXPECT_EQ(local.lastName, QStringLiteral("Neu"));
  EXPECT_EQ(local.title, std::optional<QString>(QStringLiteral("Dr.")));
  // Nothing to do: done, without a request.
  fx.addFault(refuse(QStringLiteral("^/rest/v1/patient"), QString()));
  EXPECT_TRUE(await(entities().updateFields<Patient>(*p.id, Json::object())));
  // Refused or unreachable: false.
  EXPECT_FALSE(await(entities().updateFields<Patient>(*p.id, Json{{"title", "Prof."}})));
  fx.clearFaults();
  fx.addFault(dropRule(QStringLiteral("^/rest/v1/patient"), QStringLiteral("PATCH")));
  EXPECT_FALSE(await(entities().updateFields<Patient>(*p.id, Json{{"title", "Prof."}})));
  fx.clearFaults();
  EXPECT_EQ(allPatients().front().title, std::optional<QString>(QStringLiteral("Dr.")));
}

TEST_F(EntityRepositoryTest, GuardedUpdateFieldsThatMissesRefreshesTheLocalRow) {
  const Patient p = *await(entities().add(repositoryPatient(QStringLiteral("Alt"), office())));
  // Another device changed the row meanwhile.
  fx.backend().updateRow(QStringLiteral("patient"), *p.id, Json{{"title", "Dr."}});
  // The third argument is a condition on the current remote row. It asks for title "Prof." while
  // the backend holds "Dr.", so no row matches, gender is not written, and the miss makes the
  // repository fetch the current row.
  EXPECT_FALSE(
      await(entities().updateFields<Patient>(*p.id, Json{{"gender", "f"}}, Json{{"title", "Prof."}})));
  const Patient local = allPatients().front();
  EXPECT_EQ(local.title, std::optional<QString>(QStringLiteral("Dr.")));  // the backend's current row
  EXPECT_EQ(local.gender, std::nullopt);
  // The condition holds: the update applies.
  EXPECT_TRUE(await(entities().updateFields<Patient>(*p.id, Json{{"gender", "f"}}, Json{{"title", "Dr."}})));
  EXPECT_EQ(allPatients().front().gender, std::optional<QString>(QStringLiteral("f")));
}

TEST_F(EntityRepositoryTest, UpdateFieldsOnARowGoneRemotelyRemovesItLocally) {
  const Patient p = *await(entities().add(repositoryPatient(QStringLiteral("Weg"), office())));
  // Deleted through the client and not the repository, so the local mirror knows nothing of it
  // until the update misses.
  await(client.from(QStringLiteral("patient")).remove().eq(QStringLiteral("id"), *p.id).execute());
  LogCapture logs;
  EXPECT_FALSE(await(entities().updateFields<Patient>(*p.id, Json{{"title", "Dr."}})));
  EXPECT_TRUE(allPatients().isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("🧹 patient id %1 fehlt remote — lokal entfernt.").arg(*p.id)));
  // Without refresh on miss the local table is left alone.
  const Patient q = *await(entities().add(repositoryPatient(QStringLiteral("Bleibt"), office())));
  await(client.from(QStringLiteral("patient")).remove().eq(QStringLiteral("id"), *q.id).execute());
  // The empty object means no condition, and the final false turns off the refresh after a miss.
  // The call still answers false, but the local row stays although it is gone remotely.
  EXPECT_FALSE(await(entities().updateFields<Patient>(*q.id, Json{{"title", "Dr."}}, Json::object(), false)));
  EXPECT_EQ(allPatients().size(), 1);
}

// Ciphertext does not equal the plain value it was made from, so such a condition would miss
// silently and look like a lost race. It is rejected up front, and the message lists each
// offending column, here last_name and city.
TEST_F(EntityRepositoryTest, ConditionsOnEncryptedColumnsAreRefusedBeforeAnyRequest) {
  try {
    await(entities().updateFields<Patient>(1, Json{{"title", "Dr."}}, Json{{"last_name", "X"}, {"city", "Y"}}));
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              QStringLiteral("Bedingung auf verschlüsselter Spalte patient.last_name, city trifft nie — nur "
                             "unverschlüsselte Spalten vergleichen."));
  }
}

// ---- updateFieldsForIds / updateAll / softDelete ------------------------------------

TEST_F(EntityRepositoryTest, UpdateFieldsForIdsWalksChunksAndCountsRows) {
  Json rows = Json::array();
  for (int i = 0; i < 450; ++i)
    rows.push_back(Json{{"name", QStringLiteral("R%1").arg(i).toStdString()}, {"office_id", office()}});
  // Inserted through the client, so the local table has none of these rows. Finding 450 of them
  // afterwards shows that the update mirrors the rows it gets back, even ones not held locally
  // before.
  const Json stored = await(client.from(QStringLiteral("room")).insert(rows).select().execute());
  QList<qint64> ids;
  for (const Json& r : stored) ids << r.at("id").get<qint64>();
  ids << 999998 << 999999;  // unknown ids count as nothing
  // Counts rows changed, not ids passed: 452 ids go in, two of them unknown, and 450 comes out.
  // Compare the count with the number of ids to notice missing rows.
  EXPECT_EQ(await(entities().updateFieldsForIds<Room>(ids, Json{{"name", "Gleich"}})), 450);
  const QList<Room> local = allRooms();
  ASSERT_EQ(local.size(), 450);
  for (const Room& r : local) ASSERT_EQ(r.name, QStringLiteral("Gleich"));
  // No ids or no fields both give 0 without an error, so 0 alone does not tell an empty request
  // from ids that matched nothing.
  EXPECT_EQ(await(entities().updateFieldsForIds<Room>({}, Json{{"name", "X"}})), 0);
  EXPECT_EQ(await(entities().updateFieldsForIds<Room>(ids, Json::object())), 0);
  // A backend failure reaches the caller.
  fx.addFault(refuse(QStringLiteral("^/rest/v1/room"), QStringLiteral("PATCH")));
  EXPECT_THROW(await(entities().updateFieldsForIds<Room>(ids, Json{{"name", "X"}})), PostgrestException);
}

TEST_F(EntityRepositoryTest, UpdateAllIsDoneOnlyWhenEveryRowCameBack) {
  Room a = *await(entities().add(newRoom("A", office())));
  Room b = *await(entities().add(newRoom("B", office())));
  a.name = QStringLiteral("A2");
  b.name = QStringLiteral("B2");
  EXPECT_TRUE(await(entities().updateAll(QList<Room>{a, b})));
  EXPECT_EQ(localRoom(*a.id)->name, QStringLiteral("A2"));
  EXPECT_EQ(localRoom(*b.id)->name, QStringLiteral("B2"));
  Room missing = a;
  missing.id = 999999;
  a.name = QStringLiteral("A3");
  // One known and one unknown row: the answer is false, yet the known one is changed and mirrored.
  // The call is not all-or-nothing, so false does not mean that nothing was written.
  EXPECT_FALSE(await(entities().updateAll(QList<Room>{a, missing})));
  EXPECT_EQ(localRoom(*a.id)->name, QStringLiteral("A3"));  // the row that came back is mirrored
  // An empty list counts as done, while a row without an id throws as it does in update.
  EXPECT_TRUE(await(entities().updateAll(QList<Room>{})));
  EXPECT_THROW(await(entities().updateAll(QList<Room>{newRoom("x", office())})), std::invalid_argument);
}

TEST_F(EntityRepositoryTest, SoftDeleteMarksTheRowAndHidesIt) {
  const Room r = *await(entities().add(newRoom("Weg", office())));
  Collector<QList<Room>> live(entities().watchAll<Room>());
  ASSERT_TRUE(live.waitUntil([](const QList<Room>& l) { return l.size() == 1; }));
  // The refusal comes first, to show that the local flag is set after the backend agreed and not
  // before. Otherwise the room would vanish here while still existing for other devices.
  fx.addFault(refuse(QStringLiteral("^/rest/v1/room"), QStringLiteral("PATCH")));
  EXPECT_FALSE(await(entities().softDelete<Room>(*r.id)));
  fx.clearFaults();
  EXPECT_FALSE(localRoom(*r.id)->deleted);
  EXPECT_TRUE(await(entities().softDelete<Room>(*r.id)));
  // The row stays in the table with its flag set. It is the watched list that leaves it out, as
  // the wait for an empty list below confirms.
  EXPECT_TRUE(localRoom(*r.id)->deleted);
  EXPECT_EQ(backendRow(QStringLiteral("room"), *r.id).at("deleted"), true);
  EXPECT_TRUE(live.waitUntil([](const QList<Room>& l) { return l.isEmpty(); }));
  EXPECT_FALSE(await(entities().softDelete<Room>(999999)));
}

// ---- foreign-key repair ------------------------------------------------------------

TEST(ForeignKeyViolation, NamesTheReferencedTable) {
  struct Case {
    QString code, message, details;
    std::optional<QString> table;
  };
  const QList<Case> cases{
      {"23503", R"(insert or update on table "patient_images" violates foreign key constraint "patient_images_patient_id_fkey")",
       R"(Key (patient_id)=(9) is not present in table "patient".)", QStringLiteral("patient")},
      {"23503", R"(violates foreign key constraint "appointment_room_id_fkey")", "", QStringLiteral("room")},
      // The constraint's own table is cut exactly, also with underscores.
      {"23503",
       R"(insert or update on table "appointment_treatment" violates foreign key constraint "appointment_treatment_appointment_id_fkey")",
       "", QStringLiteral("appointment")},
      {"23505", R"(violates foreign key constraint "appointment_room_id_fkey")", "", std::nullopt},
      {"23503", "something else", "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto error = std::make_exception_ptr(PostgrestException(409, c.code, c.message, c.details));
    EXPECT_EQ(EntityRepository::parseForeignKeyViolationTable(error), c.table) << c.message.toStdString();
  }
  // An exception that is not a backend answer gives nullopt too, so the parser can be handed any
  // failure of a write.
  EXPECT_EQ(EntityRepository::parseForeignKeyViolationTable(
                std::make_exception_ptr(NetworkException(NetworkException::Kind::Timeout, "TimeoutException"))),
            std::nullopt);
}

TEST_F(EntityRepositoryTest, ForeignKeyRefusalReloadsTheReferencedTable) {
  // A patient exists remotely that this device has not loaded.
  Json foreign = repositoryPatient(QStringLiteral("Fremd"), office()).toJson();
  // Dropped so that the backend assigns the id, which insertBackend returns for the comparison at
  // the end.
  foreign.erase("id");
  const qint64 patientId = insertBackend(QStringLiteral("patient"), foreign);
  ASSERT_TRUE(allPatients().isEmpty());
  db::SyncStateRepository stamps(db::syncStateDao(*database));
  // A stamp has to exist first, or its absence after the repair would prove nothing.
  stamps.save(QStringLiteral("patient"), DateTime::now());
  entities().setSyncStateRepository(&stamps);
  QStringList loaded;
  // Plays the part of the real table loader: it records which table was asked for, fetches its
  // rows and stores them through the table's own config. The record shows that the repair reloads
  // the referenced table and no other.
  auto runner = [this, &loaded](const TableConfigBase& c) -> QCoro::Task<bool> {
    loaded << c.tableName;
    const Json rows = co_await client.from(c.tableName).select().execute();
    c.storeBackendRows(rows);
    co_return true;
  };
  entities().setTableLoadRunner(runner);
  // The child repository gets the same runner, so an empty record later means that it chose not to
  // load, not that it had no means to.
  children().setTableLoadRunner(runner);

  PatientImage image;
  image.officeId = office();
  image.patientId = 987654;  // unknown to the backend
  image.imagePath = QStringLiteral("patients/x/1");
  LogCapture logs;
  // The add stays refused even though the repair ran. The repair refreshes the local copy of the
  // referenced table; it does not make the unknown patient id valid.
  EXPECT_FALSE(await(entities().add(image)));
  EXPECT_EQ(loaded, QStringList{"patient"});
  EXPECT_TRUE(logs.contains(QStringLiteral("🩹 FK-Verletzung auf \"patient\" — lokalen Cache voll neu laden.")));
  // The saved stamp is removed, so the table no longer counts as synced up to that time and rows
  // older than it, like this patient, are not passed over.
  EXPECT_EQ(stamps.read(QStringLiteral("patient")), std::nullopt);
  ASSERT_EQ(allPatients().size(), 1);
  EXPECT_EQ(allPatients().front().id, patientId);

  // The same refusal inside the child repository, where `patient` is not
  // registered, only warns.
  loaded.clear();
  // Called directly with a made-up refusal. The constraint x_fkey says nothing about the table, so
  // patient comes from the details text. The call must return normally, because a repair that
  // cannot be done should not hide the write's own failure.
  await(children().repairForeignKeyViolation(std::make_exception_ptr(
      PostgrestException(409, QStringLiteral("23503"), QStringLiteral("violates foreign key constraint \"x_fkey\""),
                         QStringLiteral("Key (patient_id)=(9) is not present in table \"patient\".")))));
  EXPECT_TRUE(loaded.isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ FK-Verletzung auf \"patient\" — Tabelle hier nicht registriert, kein Repair.")));
}

}  // namespace
}  // namespace tolvane
