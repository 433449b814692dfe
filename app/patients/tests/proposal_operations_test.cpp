// Taking over what a patient proposed, against the local backend: one field
// onto the patient with the questionnaire's source on that request alone,
// the earlier name kept in the local row, a proposal of another patient
// refused, complaint items taken over with "operated" and their drawing and
// not created twice on a retry, "Alle ablehnen" telling a failure, and the
// merge setting, keeping or clearing a text by the field's kind (an empty
// text taken over stays a text).

#include "../../data/tests/RepositoryFixture.h"

#include "core/Log.h"
#include "db/TableDaos.h"
#include "patients/detail/ProposalOperations.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane::patients {
namespace {

using testing::await;

// Runs ProposalOperations against the fixture's repositories, with a backend whose rows and audit
// log can be read back and a local database. SetUp stores the patient the proposals belong to and
// a second one for the mismatch and audit checks. Each test builds its operations from sources(),
// which joins real storage to a canned locality lookup, a fixed clock and lists that catch the
// messages. Proposals are stored through proposal() first, so they have ids, and results are then
// compared on the backend, in the local tables and in the message lists.
class ProposalOperationsTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
    Patient p;
    p.officeId = office();
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Berg");
    p.zip = QStringLiteral("10115");
    p.phoneNumber = QStringLiteral("0431 123");
    patient = await(entities().add(p)).value();
    other = insertBackend("patient", Json{{"first_name", "Otto"}, {"last_name", "Lind"}});
  }

  // The callbacks capture the fixture, so operations built from them must not outlive the test.
  // Where a write can be made to fail on purpose, the real repository call is wrapped; otherwise
  // the calls go straight through.
  ProposalSources sources() {
    ProposalSources s;
    s.updatePatientFields = [this](qint64 id, Json fields, ProposalSources::Headers headers) {
      return entities().updateFieldsWithHeaders<Patient>(id, std::move(fields), std::move(headers));
    };
    s.storePatientLocally = [this](const Patient& row) { db::patientDao(*database).insertOrReplace(row); };
    s.updateSignatureFields = [this](qint64 id, Json fields) -> QCoro::Task<bool> {
      // Only writes that carry review_status use up failStatusWrites. Other writes to the same row
      // still reach the backend, which lets a test fail the final status while the progress record
      // is kept.
      const bool status = fields.contains("review_status");
      if (status && failStatusWrites > 0) {
        --failStatusWrites;
        co_return false;
      }
      co_return co_await entities().updateFields<PatientSignature>(id, std::move(fields));
    };
    s.storeSignatureLocally = [this](const PatientSignature& row) {
      db::patientSignatureDao(*database).insertOrReplace(row);
    };
    s.addComplaints = [this](QList<PainArea> rows) { return entities().addAll(std::move(rows)); };
    // A proposal never needs a network here: 80331 is the one postal code with a locality, and
    // other codes give nullopt.
    s.lookupLocality = [](std::optional<Patient>, QString zip) -> QCoro::Task<std::optional<QString>> {
      if (zip == QLatin1String("80331")) co_return QStringLiteral("München");
      co_return std::nullopt;
    };
    s.currentOfficeId = [this] { return std::optional<qint64>(office()); };
    s.now = [] { return DateTime::utc(2025, 6, 1, 9); };
    s.info = [this](QString text) { infos << text; };
    s.error = [this](QString text, std::exception_ptr) { errors << text; };
    return s;
  }

  // A forPatient of 0 stands for the fixture's own patient. The row returned is the one the
  // repository stored, so callers can rely on p.id being set.
  PatientSignature proposal(const char* type, Json data, qint64 forPatient = 0) {
    PatientSignature s;
    s.officeId = office();
    s.patientId = forPatient ? forPatient : *patient.id;
    s.documentType = QString::fromLatin1(type);
    s.proposedData = std::move(data);
    s.reviewStatus = QStringLiteral("pending");
    s.signedAt = DateTime::utc(2025, 5, 30);
    return await(entities().add(s)).value();
  }
  // The backend keeps the patient's columns ciphered.
  Json plainPatient(qint64 id) { return FieldCipher::instance().decryptRow(QStringLiteral("patient"), backendRow("patient", id)); }
  // Gathers the source of each logged update of this patient in the order the backend returns the
  // log. A missing source becomes null, so an ordinary practice write shows up as a null entry
  // instead of vanishing from the list.
  Json sourcesOfPatientUpdates(qint64 id) {
    Json found = Json::array();
    for (const Json& e : backendRows("audit_log"))
      if (e.value("table_name", "") == "patient" && e.value("operation", "") == "update" &&
          e.value("record_id", Json()) == Json(id))
        found.push_back(e.value("source", Json()));
    return found;
  }

  Patient patient;
  qint64 other = 0;
  // Number of coming review_status writes to refuse; each refusal lowers it by one, so later
  // writes succeed again without a reset.
  int failStatusWrites = 0;
  QStringList infos, errors;
};

TEST_F(ProposalOperationsTest, AFieldIsTakenOverWithTheQuestionnaireSourceOnItsRequestAlone) {
  ProposalOperations ops(sources());
  const PatientSignature p =
      proposal("questionnaire", Json{{"first_name", "Evi"}, {"zip", "80331"}, {"phone_number", ""}});
  // A practice write of another patient runs at the same time.
  QCoro::Task<bool> meanwhile = entities().updateFields<Patient>(other, Json{{"city", "Kiel"}});
  // QCoro tasks start when they are called, so both writes have begun before the first wait. If
  // the questionnaire source were set for the whole session instead of for one request, it could
  // leak into the other patient's write.
  QCoro::Task<ProposalOperations::Applied> applying = ops.applyProposalField(patient, p, QStringLiteral("first_name"));
  const ProposalOperations::Applied applied = QCoro::waitFor(std::move(applying));
  ASSERT_TRUE(QCoro::waitFor(std::move(meanwhile)));
  ASSERT_TRUE(applied.ok);
  EXPECT_EQ(sourcesOfPatientUpdates(*patient.id), Json::array({"questionnaire"}));
  // The null entry proves that the practice write ran without the questionnaire source.
  EXPECT_EQ(sourcesOfPatientUpdates(other), Json::array({nullptr}));

  const Json backend = plainPatient(*patient.id);
  EXPECT_EQ(backend.at("first_name"), Json("Evi"));
  ASSERT_TRUE(applied.merged);
  // The local row carries the earlier name the backend got.
  const QList<Patient> local = db::patientDao(*database).findByIdsIncludingDeleted({*patient.id});
  // The lookup goes by id, so one row also shows that the patient was replaced and not stored a
  // second time.
  ASSERT_EQ(local.size(), 1);
  EXPECT_EQ(local[0].firstName, QStringLiteral("Evi"));
  ASSERT_TRUE(local[0].previousNames);
  const Json names = Json::parse(local[0].previousNames->toStdString());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].at("first_name"), Json("Eva"));

  // The postal code brings its locality; a phone the patient emptied is
  // cleared when taken over.
  const ProposalOperations::Applied zip = QCoro::waitFor(ops.applyProposalField(*applied.merged, p, QStringLiteral("zip")));
  ASSERT_TRUE(zip.ok && zip.merged);
  // The proposal holds no location, so this value can only have come from the lookup for 80331.
  EXPECT_EQ(zip.merged->location, std::optional<QString>(QStringLiteral("München")));
  EXPECT_EQ(plainPatient(*patient.id).at("location"), Json("München"));
  // Each takeover starts from the patient merged by the one before. Passing the fixture's patient
  // again would build on values from before the first two changes.
  const ProposalOperations::Applied empty =
      QCoro::waitFor(ops.applyProposalField(*zip.merged, p, QStringLiteral("phone_number")));
  ASSERT_TRUE(empty.ok && empty.merged);
  EXPECT_EQ(empty.merged->phoneNumber, std::nullopt);
  EXPECT_TRUE(plainPatient(*patient.id).at("phone_number").is_null());
  // Three takeovers leave exactly three updates, so the postal code and its locality travel in one
  // request, and each request names its source anew.
  EXPECT_EQ(sourcesOfPatientUpdates(*patient.id), Json::array({"questionnaire", "questionnaire", "questionnaire"}));
  EXPECT_TRUE(errors.isEmpty());
}

TEST(ProposalMerge, TextsAreSetKeptOrClearedByKind) {
  Patient stored;
  stored.firstName = QStringLiteral("Eva");
  stored.lastName = QStringLiteral("Berg");
  stored.title = QStringLiteral("Dr.");
  stored.street = QStringLiteral("Hafenweg");
  stored.city = QStringLiteral("Kiel");
  // Each case proposes one key and reads back the matching field. The reader returns an optional,
  // so that plain and clearable members can be compared in the same way.
  struct Case {
    const char* key;
    Json value;
    std::optional<QString> expected;
    std::function<std::optional<QString>(const Patient&)> field;
  };
  const std::vector<Case> cases = {
      {"street", "Ufer", QStringLiteral("Ufer"), [](const Patient& p) { return p.street; }},
      {"street", nullptr, std::nullopt, [](const Patient& p) { return p.street; }},  // clearable: cleared
      {"title", nullptr, QStringLiteral("Dr."), [](const Patient& p) { return p.title.toOptional(); }},  // not clearable: kept
      {"city", "", QString(), [](const Patient& p) { return p.city; }},  // an empty text is a text
      {"email", "a@b.de", QStringLiteral("a@b.de"), [](const Patient& p) { return p.email.toOptional(); }},
      {"zip", 24103, QStringLiteral("24103"), [](const Patient& p) { return p.zip; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
    const Patient merged = mergeProposalIntoPatient(stored, Json{{c.key, c.value}});
    const std::optional<QString> got = c.field(merged);
    // Presence is compared apart from the text because a null and an empty QString compare equal.
    // Only has_value tells the cleared street (nullopt) from the city set to an empty text.
    EXPECT_EQ(got.has_value(), c.expected.has_value());
    if (got && c.expected) EXPECT_EQ(*got, *c.expected);
    // A key absent from the proposal must leave its field alone; the first name stands for those
    // fields.
    EXPECT_EQ(merged.firstName, stored.firstName);
  }
}

TEST_F(ProposalOperationsTest, AProposalOfAnotherPatientOrAFailedWriteChangesNothing) {
  ProposalOperations ops(sources());
  // The proposal names the other patient while the call passes the fixture's own, so the ids
  // disagree and neither row may change.
  const PatientSignature foreign = proposal("questionnaire", Json{{"city", "Bonn"}}, other);
  EXPECT_FALSE(QCoro::waitFor(ops.applyProposalField(patient, foreign, QStringLiteral("city"))).ok);
  // An absent column and a null one both read as null here, so the check holds whichever form the
  // backend uses.
  EXPECT_EQ(backendRow("patient", other).value("city", Json()), Json());
  EXPECT_EQ(backendRow("patient", *patient.id).value("city", Json()), Json());

  const PatientSignature own = proposal("questionnaire", Json{{"city", "Bonn"}});
  // The matching ids get this proposal as far as the request, and the single refused PATCH then
  // fails it there.
  refuseRequests("patient", "PATCH", 1);
  EXPECT_FALSE(QCoro::waitFor(ops.applyProposalField(patient, own, QStringLiteral("city"))).ok);
  // The local row may change only after the backend has accepted the write; otherwise the page
  // would show a city the backend never got.
  EXPECT_EQ(db::patientDao(*database).findByIdsIncludingDeleted({*patient.id})[0].city, std::nullopt);
  // One message is from the foreign proposal and one from the refused write. The call without a
  // patient comes after this check and is judged by its result alone.
  EXPECT_EQ(errors, (QStringList(2, QStringLiteral("Änderung konnte nicht gespeichert werden."))));
  EXPECT_FALSE(QCoro::waitFor(ops.applyProposalField(std::nullopt, own, QStringLiteral("city"))).ok);
}

TEST_F(ProposalOperationsTest, ComplaintItemsKeepTheirDetailsAndAreNotCreatedTwice) {
  const Json drawing = Json::parse(R"({"v":1,"strokeWidth":18,"strokes":[[{"x":0.1,"y":0.2},{"x":0.2,"y":0.2}]]})");
  const PatientSignature p = proposal(
      "complaint_proposal",
      Json{{"complaints", Json::array({Json{{"description", "Knie"}, {"duration", "1–4 Wochen"}, {"pain_level", 7},
                                            {"pain_character", {"stechend"}}, {"strokes", drawing}, {"operated", true}},
                                       "kein Objekt",
                                       Json{{"description", "Rücken"}, {"pain_level", "7"}, {"strokes", Json::array()}}})}});
  ProposalOperations ops(sources());
  // The complaints are created before the status is written, so this single failure leaves the
  // items in place and the proposal still pending.
  failStatusWrites = 1;
  EXPECT_FALSE(QCoro::waitFor(ops.acceptComplaintItems(patient, p, std::nullopt)));
  EXPECT_EQ(errors, QStringList{QStringLiteral("Vorschlag konnte nicht aktualisiert werden.")});
  // Another page (a new set of operations) retries with the stored proposal.
  const PatientSignature again = PatientSignature::fromJson(
      FieldCipher::instance().decryptRow(QStringLiteral("patient_signature"), backendRow("patient_signature", *p.id)));
  // Items are recorded by their position in the proposal. Position 1 is a plain text and not an
  // object, so no complaint came from it and it is missing from the set.
  EXPECT_EQ(createdProposalItems(again), (QSet<int>{0, 2}));
  EXPECT_EQ(again.reviewStatus, std::optional<QString>(QStringLiteral("pending")));
  // New operations share no memory with the first ones, so only the record stored on the proposal
  // can keep items 0 and 2 from being created again.
  ProposalOperations retry(sources());
  EXPECT_TRUE(QCoro::waitFor(retry.acceptComplaintItems(patient, again, std::nullopt)));

  const QList<PainArea> made = db::painAreaDao(*database).findAll();
  ASSERT_EQ(made.size(), 2);
  // The order of findAll is not assumed; the two rows are told apart by their description.
  const PainArea knee = made[0].description == QLatin1String("Knie") ? made[0] : made[1];
  const PainArea back = made[0].description == QLatin1String("Knie") ? made[1] : made[0];
  EXPECT_TRUE(knee.operated);
  EXPECT_EQ(knee.painLevel, std::optional<qint64>(7));
  EXPECT_EQ(knee.painCharacter, QStringList{QStringLiteral("stechend")});
  EXPECT_EQ(knee.data, drawing);
  // The level was sent as the text "7", not as a number, so it is not taken over and the complaint
  // gets 5.
  EXPECT_EQ(back.painLevel, std::optional<qint64>(5));
  EXPECT_FALSE(back.operated);
  // A drawing that arrives as an array is not kept; the complaint gets an empty object in its
  // place.
  EXPECT_EQ(back.data, Json::object());
  EXPECT_EQ(backendRow("patient_signature", *p.id).at("review_status"), Json("accepted"));
}

TEST_F(ProposalOperationsTest, ComplaintItemsTheBackendRefusesLeaveTheProposalPendingAndAreLogged) {
  const PatientSignature p =
      proposal("complaint_proposal", Json{{"complaints", Json::array({Json{{"description", "Knie"}}})}});
  ProposalOperations ops(sources());
  // The whole proposal, then a choice of its items.
  for (const std::optional<QSet<int>>& accepted : {std::optional<QSet<int>>(), std::optional<QSet<int>>(QSet<int>{0})}) {
    // A new capture for each pass keeps the log line of the first pass from satisfying the check
    // of the second.
    LogCapture logs;
    errors.clear();
    // The refusal covers one request, so it is set again for each pass. The second pass also shows
    // that a refused item is not recorded as created: it would otherwise be skipped, and no error
    // would follow.
    refuseRequests("pain_areas", "POST", 1);
    EXPECT_FALSE(QCoro::waitFor(ops.acceptComplaintItems(patient, p, accepted)));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Beschwerden konnten nicht übernommen werden.")});
    EXPECT_TRUE(logs.contains(accepted ? QStringLiteral("❌ Failed to accept complaint items: ")
                                       : QStringLiteral("❌ Failed to accept complaint proposal: ")));
    EXPECT_TRUE(db::painAreaDao(*database).findAll().isEmpty());
    EXPECT_EQ(backendRow("patient_signature", *p.id).at("review_status"), Json("pending"));
  }
}

TEST_F(ProposalOperationsTest, RejectingAllTellsWhenAWriteFailed) {
  ProposalOperations ops(sources());
  const PatientSignature q = proposal("questionnaire", Json{{"city", "Bonn"}});
  const PatientSignature c = proposal("complaint_proposal", Json{{"complaints", Json::array({Json::object()})}});
  // The one failure falls on the questionnaire, as the complaint proposal ends up rejected below.
  // A failed write therefore does not stop the remaining ones, but it replaces the success message
  // with an error.
  failStatusWrites = 1;
  QCoro::waitFor(ops.rejectAllProposals({q}, {c}));
  EXPECT_TRUE(infos.isEmpty());
  EXPECT_EQ(errors.last(), QStringLiteral("Nicht alle Änderungswünsche konnten abgelehnt werden."));
  EXPECT_EQ(backendRow("patient_signature", *c.id).at("review_status"), Json("rejected"));
  QCoro::waitFor(ops.rejectAllProposals({q}, {}));
  EXPECT_EQ(infos, QStringList{QStringLiteral("Alle Änderungswünsche abgelehnt.")});
  EXPECT_EQ(backendRow("patient_signature", *q.id).at("review_status"), Json("rejected"));
  // Two empty lists count as a success without failures and still add a message, the second in the
  // list.
  QCoro::waitFor(ops.rejectAllProposals({}, {}));
  EXPECT_EQ(infos.size(), 2);
}

}  // namespace
}  // namespace tolvane::patients
