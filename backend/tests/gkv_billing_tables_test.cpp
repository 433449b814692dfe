// The statutory billing tables through the protocol: the shared payer
// catalogue from its file, the practice's paper addresses (one per cost
// bearer, by upsert) and the insurers' deductions, each kept inside its
// practice and written only with the billing right.
#include "backend_fixture.h"
#include "reference/GkvKeyListData.h"
#include "reference/GkvPayerData.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Puts the text into a file of fixed name and returns its path. A second call in the same
// directory replaces the content under the same path, which the restart test relies on to change
// the file between two starts.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath(QStringLiteral("payers.json"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

// Three payers for three situations: one with links and addresses, one whose validity has ended
// but which says nothing about active, and one that is switched off.
const QByteArray kPayers = R"({"rows": [
  {"ik": "101234567", "name": "AOK Musterland", "payer_type": "01",
   "links": [{"kind": "03", "target_ik": "109900001", "data_delivery": "07", "billing_code": "00"}],
   "addresses": [{"kind": "2", "street": "Postfach 1", "zip": "10115", "city": "Berlin"}]},
  {"ik": "102345678", "name": "BKK Beispiel", "valid_to": "2020-12-31", "links": []},
  {"ik": "103456789", "name": "Alte Kasse", "active": false}
]})";

// Asks for active payers, highest ik first. With the rows above that gives 102345678, then
// 101234567; 103456789 drops out.
const char* kPayerRead = "/rest/v1/gkv_payer?select=ik,name,links,addresses&active=eq.true&order=ik.desc.nullslast";

TEST(GkvPayerDataTest, TheFilesPayersAreReadByEverySignedInUserAndWrittenByNone) {
  QTemporaryDir dir;
  // The fourth argument is the payer file; the empty strings before it leave the other files
  // unset.
  LocalBackendFixture fx{AuthOptions{}, QString(), QString(), writeFile(dir, kPayers)};
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const PracticeAccount therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("t@praxis-a.test"),
                                                            QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  for (const QString& token : {fx.signIn(fx.admin()), fx.signIn(other), fx.signIn(therapist)}) {
    const HttpResult r = fx.request("GET", QString::fromLatin1(kPayerRead), {}, token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // The payer with a past valid_to is still among the two: active alone decides, and a row that
    // does not name it counts as active.
    ASSERT_EQ(r.json().size(), 2u) << r.body.toStdString();
    EXPECT_EQ(r.json()[0]["ik"], "102345678");
    // Links and addresses come back as nested JSON, not as text that a client would have to parse
    // again.
    EXPECT_EQ(r.json()[1]["links"][0]["target_ik"], "109900001");
    EXPECT_EQ(r.json()[1]["addresses"][0]["zip"], "10115");

    EXPECT_GE(fx.request("POST", "/rest/v1/gkv_payer", R"({"ik":"109999999","name":"Eigene"})", token).status, 400);
    EXPECT_GE(fx.request("PATCH", "/rest/v1/gkv_payer?ik=eq.101234567", R"({"name":"Umbenannt"})", token).status,
              400);
    // The status is left open; the row count after the loop shows whether a row was removed.
    fx.request("DELETE", "/rest/v1/gkv_payer?ik=eq.101234567", {}, token);
  }
  ASSERT_EQ(fx.backend().rows(QStringLiteral("gkv_payer")).size(), 3u);
  for (const Json& row : fx.backend().rows(QStringLiteral("gkv_payer"))) EXPECT_NE(row["name"], "Umbenannt");
}

// Three starts on one data directory: the first loads three payers, the second replaces them with
// the changed file's single one, and the third meets a bad file and keeps what the second stored.
TEST(GkvPayerDataTest, ARestartTakesTheFileAsItIsNowAndABadFileChangesNothing) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, kPayers);
  LocalBackendOptions options;
  // The same options serve each start, so the later backends find the rows that the earlier ones
  // left in this directory.
  options.dataDir = dir.filePath(QStringLiteral("data"));
  options.fastPasswordHashing = true;
  options.payerDataFile = path;
  {
    // The inner scope ends this backend before the file is rewritten and the next one opens the
    // same data directory.
    LocalBackend backend(options);
    backend.start();
    ASSERT_EQ(backend.rows(QStringLiteral("gkv_payer")).size(), 3u);
    // The first row of the file does not mention active; the stored row has it as true.
    EXPECT_EQ(backend.rows(QStringLiteral("gkv_payer"))[0]["active"], true);
  }
  writeFile(dir, R"({"rows": [{"ik": "104567890", "name": "Neue Kasse"}]})");
  {
    LocalBackend backend(options);
    backend.start();
    // One row and not four: the file's content takes the place of the old rows and is not merged
    // with them.
    ASSERT_EQ(backend.rows(QStringLiteral("gkv_payer")).size(), 1u);
    EXPECT_EQ(backend.rows(QStringLiteral("gkv_payer"))[0]["ik"], "104567890");
  }
  // A row of the wrong shape refuses the whole file.
  writeFile(dir, R"({"rows": [{"ik": "105678901", "links": "03"}]})");
  {
    // Here links is a string where a list belongs. The start still succeeds, and the payer from
    // the previous file remains.
    LocalBackend backend(options);
    backend.start();
    ASSERT_EQ(backend.rows(QStringLiteral("gkv_payer")).size(), 1u);
    EXPECT_EQ(backend.rows(QStringLiteral("gkv_payer"))[0]["ik"], "104567890");
  }
}

// Each text breaks one rule, and the message must contain the given fragment. Rows are counted
// from 0: in the third case the first row is fine and the second has a number as its ik, so the
// message names row 1. A key that is not known, such as tariff, is refused as well.
TEST(GkvPayerDataTest, FilesOfTheWrongShapeAreRefusedNamingTheRow) {
  QTemporaryDir dir;
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {R"([{"ik": "1"}])", "rows"},
      {R"({"rows": [{"name": "ohne IK"}]})", "row 0"},
      {R"({"rows": [{"ik": "1"}, {"ik": 2}]})", "row 1"},
      {R"({"rows": [{"ik": "1", "links": [3]}]})", "links"},
      {R"({"rows": [{"ik": "1", "active": "ja"}]})", "active"},
      {R"({"rows": [{"ik": "1", "tariff": "x"}]})", "tariff"},
  };
  for (const auto& c : cases) {
    const QString path = writeFile(dir, c.text);
    try {
      // Reaching the line after this call means that the file was accepted, which is recorded as a
      // failure along with the text concerned.
      loadGkvPayerData(path);
      ADD_FAILURE() << c.text;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

// Adds a second practice with its own signed-in administrator, so that a test can send the same
// request from both sides. The helpers build rows for any office id, which lets a test name a
// practice that the caller does not belong to.
class GkvBillingTablesTest : public BackendTest {
 protected:
  PracticeAccount other;
  QString otherToken;
  void SetUp() override {
    // The base class goes first, as the second practice is created on its backend.
    BackendTest::SetUp();
    other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
    otherToken = fx.signIn(other);
  }
  // Inserts the address or, if the practice already has one for this cost bearer, merges the
  // values into it. Both on_conflict and the Prefer header are part of this: the first names the
  // key, the second asks for the merge.
  HttpResult upsertAddress(const Json& row, const QString& tok) {
    return send("POST", QStringLiteral("/rest/v1/gkv_paper_address?on_conflict=office_id,cost_bearer_ik"), row, tok,
                {{"Prefer", "resolution=merge-duplicates,return=representation"}});
  }
  // The cost bearer is fixed, so two addresses with the same office id always meet on the upsert
  // key; just the name tells them apart.
  Json address(qint64 officeId, const char* name) const {
    return Json{{"office_id", officeId}, {"cost_bearer_ik", "101234567"}, {"name", name}, {"street", ""},
                {"zip", "10115"}, {"city", "Berlin"}, {"updated_at", "2026-01-05T10:00:00.000Z"}};
  }
  // A run and a prescription of the fixture's practice, for a deduction.
  Json deduction(qint64 officeId) {
    // These rows go straight into the backend and belong to the fixture's practice whatever
    // officeId says; the parameter sets the office of the deduction alone. Each call adds a new
    // patient, prescription and run, but the deduction itself is merely returned and still has to
    // be sent.
    const Json patient = fx.backend().insertRow(QStringLiteral("patient"), Json{{"office_id", fx.officeId()}});
    const Json prescription = fx.backend().insertRow(
        QStringLiteral("prescription"), Json{{"office_id", fx.officeId()}, {"patient_id", patient["id"]}});
    const Json run = fx.backend().insertRow(QStringLiteral("gkv_billing_run"),
                                            Json{{"office_id", fx.officeId()}, {"status", "paid"}});
    return Json{{"office_id", officeId},         {"run_id", run["id"]},
                {"prescription_id", prescription["id"]}, {"amount_cents", 1250},
                {"reason", "Unterschrift fehlt"}, {"created_at", "2026-01-05T10:00:00.000Z"},
                {"deleted", false}};
  }
};

TEST_F(GkvBillingTablesTest, SavingAPaperAddressTwiceKeepsOneRowWithTheLaterValues) {
  // The first save creates the row and answers 201; for the second, any success status will do.
  ASSERT_EQ(upsertAddress(address(fx.officeId(), "Annahmestelle Alt"), token).status, 201);
  const HttpResult again = upsertAddress(address(fx.officeId(), "Annahmestelle Neu"), token);
  ASSERT_LT(again.status, 300) << again.body.toStdString();
  const HttpResult r = get(QStringLiteral("/rest/v1/gkv_paper_address?select=name,street,zip,city&cost_bearer_ik=eq.101234567"), token);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.json().size(), 1u) << r.body.toStdString();
  EXPECT_EQ(r.json()[0]["name"], "Annahmestelle Neu");
  // Counted in the backend too, as the read above could hide a second row that it does not let
  // through.
  EXPECT_EQ(fx.backend().rows(QStringLiteral("gkv_paper_address")).size(), 1u);

  // Another practice's address of the same cost bearer is a row of its own.
  ASSERT_EQ(upsertAddress(address(other.officeId, "Praxis B"), otherToken).status, 201);
  // The office is part of the upsert key, so the same cost bearer gives two rows here, one for
  // each practice.
  EXPECT_EQ(fx.backend().rows(QStringLiteral("gkv_paper_address")).size(), 2u);
}

TEST_F(GkvBillingTablesTest, AnotherPracticeNeitherSeesNorWritesTheRows) {
  ASSERT_EQ(upsertAddress(address(fx.officeId(), "Annahmestelle"), token).status, 201);
  // The stored row is kept for its id, which the other practice later uses to aim at exactly this
  // row.
  const Json stored = add(QStringLiteral("gkv_billing_deduction"), deduction(fx.officeId()), token);
  ASSERT_TRUE(stored["id"].is_number());

  // Reads send no practice filter: the server keeps each practice to its own.
  for (const char* path : {"/rest/v1/gkv_paper_address?select=*&cost_bearer_ik=eq.101234567",
                           "/rest/v1/gkv_billing_deduction?select=*&deleted=eq.false&order=created_at.desc.nullslast"}) {
    const HttpResult mine = get(QString::fromLatin1(path), token);
    const HttpResult theirs = get(QString::fromLatin1(path), otherToken);
    ASSERT_EQ(mine.status, 200);
    EXPECT_EQ(mine.json().size(), 1u) << path;
    // Foreign rows are left out of the answer and not reported: the second practice gets 200 with
    // an empty list.
    ASSERT_EQ(theirs.status, 200);
    EXPECT_TRUE(theirs.json().empty()) << path << theirs.body.toStdString();
  }

  // Rows that name the first practice are refused to the second.
  EXPECT_GE(upsertAddress(address(fx.officeId(), "Fremd"), otherToken).status, 400);
  EXPECT_GE(send("POST", QStringLiteral("/rest/v1/gkv_billing_deduction"), deduction(fx.officeId()), otherToken).status,
            400);
  // Nor does it change or remove the first practice's rows.
  const QString rowPath = QStringLiteral("/rest/v1/gkv_billing_deduction?id=eq.%1").arg(stored["id"].get<qint64>());
  // Neither status is checked. What counts is that the row, read past the protocol, still exists,
  // is not marked deleted and has kept its office.
  send("PATCH", rowPath, Json{{"deleted", true}}, otherToken);
  fx.request("DELETE", rowPath, {}, otherToken);
  const Json rows = fx.backend().rows(QStringLiteral("gkv_billing_deduction"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["deleted"], false);
  EXPECT_EQ(rows[0]["office_id"], fx.officeId());
  EXPECT_EQ(fx.backend().rows(QStringLiteral("gkv_paper_address"))[0]["name"], "Annahmestelle");
}

// The therapist belongs to the same practice as the rows, so each 403 here is due to the missing
// billing right and not to the separation of practices.
TEST_F(GkvBillingTablesTest, TherapistsRecordNoDeductionAndSaveNoPaperAddress) {
  const PracticeAccount therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("t@praxis-a.test"),
                                                            QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  const QString therapistToken = fx.signIn(therapist);
  EXPECT_EQ(send("POST", QStringLiteral("/rest/v1/gkv_billing_deduction"), deduction(fx.officeId()), therapistToken).status,
            403);
  EXPECT_EQ(upsertAddress(address(fx.officeId(), "Annahmestelle"), therapistToken).status, 403);
  // Building the deduction has already stored a run and a prescription, but the refused request
  // must not leave a deduction behind.
  EXPECT_TRUE(fx.backend().rows(QStringLiteral("gkv_billing_deduction")).empty());
  // The same deduction by the practice's administrator is stored; taking it back needs the right too.
  const Json stored = add(QStringLiteral("gkv_billing_deduction"), deduction(fx.officeId()), token);
  const QString rowPath = QStringLiteral("/rest/v1/gkv_billing_deduction?id=eq.%1").arg(stored["id"].get<qint64>());
  EXPECT_EQ(send("PATCH", rowPath, Json{{"deleted", true}}, therapistToken).status, 403);
  // Taking a deduction back sets its deleted mark; the row itself is not removed.
  EXPECT_EQ(send("PATCH", rowPath, Json{{"deleted", true}, {"updated_at", "2026-01-06T10:00:00.000Z"}}, token).status,
            200);
}

TEST_F(GkvBillingTablesTest, ADeductionNamesARunAndAPrescriptionOfThePractice) {
  // The office is the caller's own and the caller is an administrator, so neither the practice
  // check nor the right stands in the way. The refusal is a conflict, 409, because the run and
  // prescription it points to are those of another practice.
  Json row = deduction(other.officeId);
  // The run and prescription belong to the first practice.
  EXPECT_EQ(send("POST", QStringLiteral("/rest/v1/gkv_billing_deduction"), row, otherToken).status, 409);
}

TEST_F(GkvBillingTablesTest, ABillingRunKeepsEveryColumnOfItsRow) {
  // Holds values of several kinds, among them a list of strings, an object and a text with an
  // apostrophe, so that a column that is dropped or stored in another type shows up in the
  // comparison.
  const Json run = Json::parse(R"({"created_at": "2026-01-05T10:00:00.000Z", "insurer_name": "AOK",
    "insurer_ik": "101234561", "prescription_ids": ["11", "12"], "total_cents": 5800, "co_payment_cents": 1580,
    "status": "created", "deleted": false, "co_payment_percent": 10, "prescription_fee_cents": 1000,
    "invoice_numbers": {"101234561": "57"}, "transfer_number": 57, "recipient_ik": "109900001",
    "test_indicator": "trial", "payer_type": "01", "logical_file_name": "SL345678S01",
    "physical_file_name": "TSOL0057", "edifact_text": "UNB+UNOC:3'", "processing_code": "01",
    "original_run_id": null})");
  // The office is added to a copy, so run keeps just the columns that the loop below compares; id
  // and office_id are checked on their own.
  Json row = run;
  row["office_id"] = fx.officeId();
  const Json stored = add(QStringLiteral("gkv_billing_run"), row, token);
  const HttpResult r = get(QStringLiteral("/rest/v1/gkv_billing_run?select=*&id=eq.%1").arg(stored["id"].get<qint64>()), token);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.json().size(), 1u);
  const Json back = r.json()[0];
  EXPECT_TRUE(back["id"].is_number());
  EXPECT_EQ(back["office_id"], fx.officeId());
  for (auto it = run.begin(); it != run.end(); ++it) {
    // A null column, here original_run_id, is passed over, so the test does not settle how it
    // comes back.
    if (it->is_null()) continue;
    // Compared as JSON values: the prescription ids must still be strings, and the number 57 must
    // not turn into text.
    EXPECT_EQ(back[it.key()], *it) << it.key();
  }
}

TEST(GkvKeyListDataTest, TheFilesKeyListIsReadByEverySignedInUserAndWrittenByNone) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("liste.key"));
  {
    // The inner scope closes the file, so its content is written out before the backend is started
    // on it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  }
  LocalBackendFixture fx([&](LocalBackendOptions& o) { o.keyListFile = path; });
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const PracticeAccount therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("t@praxis-a.test"),
                                                            QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  for (const QString& token : {fx.signIn(fx.admin()), fx.signIn(other), fx.signIn(therapist)}) {
    // The row is found under a fixed name that has nothing to do with the file's own, liste.key.
    const HttpResult r = fx.request("GET", QStringLiteral("/rest/v1/gkv_key_list?select=content&name=eq.annahme-rsa4096.key"),
                                    {}, token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    ASSERT_EQ(r.json().size(), 1u);
    // The content must come back unchanged, line breaks included. From the second user on, this
    // also shows that the writes of the user before had no effect.
    EXPECT_EQ(r.json()[0]["content"], "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    EXPECT_GE(fx.request("POST", "/rest/v1/gkv_key_list", R"({"name":"annahme-rsa4096.key","content":"x"})", token).status,
              400);
    EXPECT_GE(fx.request("PATCH", "/rest/v1/gkv_key_list?name=eq.annahme-rsa4096.key", R"({"content":"x"})", token).status,
              400);
  }
  ASSERT_EQ(fx.backend().rows(QStringLiteral("gkv_key_list")).size(), 1u);
}

// Adds a therapist of the first practice, so there are three callers to compare: its
// administrator, a member without the billing right and the administrator of another practice.
class GkvBillingFileTablesTest : public GkvBillingTablesTest {
 protected:
  PracticeAccount therapist;
  QString therapistToken;
  void SetUp() override {
    // The base class must have run before this, since the therapist is created in the practice
    // that it sets up.
    GkvBillingTablesTest::SetUp();
    therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("t@praxis-a.test"), QStringLiteral("passwort-t-123"),
                                        QStringLiteral("therapist"));
    therapistToken = fx.signIn(therapist);
  }
  // The office alone is the upsert key, so a practice has one certificate row, and a later save
  // changes its status in place.
  HttpResult upsertCertificate(qint64 officeId, const char* status, const QString& tok) {
    return send("POST", QStringLiteral("/rest/v1/gkv_certificate?on_conflict=office_id"),
                Json{{"office_id", officeId}, {"status", status}, {"key_container", "{}"}}, tok,
                {{"Prefer", "resolution=merge-duplicates,return=representation"}});
  }
  // A run for a fixed recipient. Two runs with the same office and transfer number therefore
  // collide, unless a test changes the recipient.
  Json run(qint64 officeId, int transferNumber) const {
    return Json{{"office_id", officeId},      {"created_at", "2026-01-05T10:00:00.000Z"},
                {"status", "created"},        {"deleted", false},
                {"recipient_ik", "109900001"}, {"transfer_number", transferNumber},
                {"prescription_ids", Json::array({"1"})}};
  }
};

// The administrator saves twice and ends with one row, certified. The therapist and the other
// practice can neither read nor replace it.
TEST_F(GkvBillingFileTablesTest, ThePracticeCertificateIsItsAdministratorsAlone) {
  ASSERT_EQ(upsertCertificate(fx.officeId(), "requested", token).status, 201);
  const HttpResult again = upsertCertificate(fx.officeId(), "certified", token);
  ASSERT_LT(again.status, 300) << again.body.toStdString();
  const QString read = QStringLiteral("/rest/v1/gkv_certificate?select=*&office_id=eq.%1").arg(fx.officeId());
  const HttpResult mine = get(read, token);
  ASSERT_EQ(mine.status, 200);
  ASSERT_EQ(mine.json().size(), 1u) << mine.body.toStdString();
  EXPECT_EQ(mine.json()[0]["status"], "certified");

  // Both kinds of outsider get the same answer, 200 with an empty list, so a read does not tell
  // them that a certificate exists.
  for (const QString& other : {therapistToken, otherToken}) {
    const HttpResult theirs = get(read, other);
    ASSERT_EQ(theirs.status, 200);
    EXPECT_TRUE(theirs.json().empty()) << theirs.body.toStdString();
  }
  EXPECT_GE(upsertCertificate(fx.officeId(), "revoked", therapistToken).status, 400);
  EXPECT_GE(upsertCertificate(fx.officeId(), "revoked", otherToken).status, 400);
  // Had either upsert gone through, the status would now be revoked or there would be a second
  // row.
  const Json rows = fx.backend().rows(QStringLiteral("gkv_certificate"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["status"], "certified");
}

// A transfer number is unique for a practice and recipient together. Number 7 is thus refused the
// second time for 109900001, but accepted for 109900002 and for the other practice.
TEST_F(GkvBillingFileTablesTest, ATransferNumberIsTakenOncePerRecipientAndOnlyWithTheBillingRight) {
  add(QStringLiteral("gkv_billing_run"), run(fx.officeId(), 7), token);
  // A second device of the practice with the same number for the same office.
  const QString secondDevice = fx.signIn(fx.admin());
  const HttpResult duplicate = send("POST", QStringLiteral("/rest/v1/gkv_billing_run"), run(fx.officeId(), 7), secondDevice);
  EXPECT_EQ(duplicate.status, 409) << duplicate.body.toStdString();
  // The body has to carry this code as well, so the status 409 alone is not enough.
  EXPECT_NE(duplicate.body.indexOf("23505"), -1) << duplicate.body.toStdString();
  // Another recipient, or another practice, counts on its own.
  Json otherRecipient = run(fx.officeId(), 7);
  otherRecipient["recipient_ik"] = "109900002";
  EXPECT_EQ(send("POST", QStringLiteral("/rest/v1/gkv_billing_run"), otherRecipient, secondDevice).status, 201);
  EXPECT_EQ(send("POST", QStringLiteral("/rest/v1/gkv_billing_run"), run(other.officeId, 7), otherToken).status, 201);

  // Number 8 is still free, so the refusal can only come from the missing right.
  EXPECT_EQ(send("POST", QStringLiteral("/rest/v1/gkv_billing_run"), run(fx.officeId(), 8), therapistToken).status, 403);
  const Json stored = fx.backend().rows(QStringLiteral("gkv_billing_run"))[0];
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/gkv_billing_run?id=eq.%1").arg(stored["id"].get<qint64>()),
                 Json{{"edifact_text", "UNB"}}, therapistToken)
                .status,
            403);
  // Three runs remain: number 7 for each of the two recipients and the other practice's own. The
  // duplicate and the therapist's run left nothing behind.
  EXPECT_EQ(fx.backend().rows(QStringLiteral("gkv_billing_run")).size(), 3u);
}

}  // namespace
