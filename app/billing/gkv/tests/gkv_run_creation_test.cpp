// The creation of a billing run over the local backend: the transfer number
// per practice and acceptance office (also when a second device took one),
// the file checked before the run is stored and again with the run's own
// id, and no run left "created" without its file.

#include "../../../data/tests/RepositoryFixture.h"

#include "billing/gkv/GkvDeductions.h"
#include "billing/gkv/GkvRunCreation.h"
#include "billing/gkv/screens/GkvRunsPanelRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// UTF-8, because expected messages hold umlauts, as in "Prüfung".
QString creationText(const char* text) { return QString::fromUtf8(text); }

// A null recipient leaves the run without one, which is different from an empty text.
GkvBillingRun runOf(qint64 office, const char* recipient, std::optional<qint64> number, const char* status = "paid") {
  GkvBillingRun r;
  r.officeId = office;
  if (recipient) r.recipientIk = creationText(recipient);
  r.transferNumber = number;
  r.status = creationText(status);
  return r;
}

// The status plays no part: 4, a rejected 9 and 6 give 10, so the number of a rejected run is not
// handed out a second time. After 99999 the count starts again at 1.
TEST(GkvTransferNumber, CountsPerPracticeAndRecipientOverEveryStatus) {
  const struct {
    const char* what;
    QList<GkvBillingRun> runs;
    const char* recipient;
    qint64 expected;
  } cases[] = {
      {"no run", {}, "109900001", 1},
      {"the highest plus one, a rejected run counting",
       {runOf(1, "109900001", 4), runOf(1, "109900001", 9, "rejected"), runOf(1, "109900001", 6)}, "109900001", 10},
      {"other recipients and practices count on their own",
       {runOf(1, "109900002", 50), runOf(2, "109900001", 70), runOf(1, "109900001", 3)}, "109900001", 4},
      {"a run without number counts as 0", {runOf(1, "109900001", std::nullopt)}, "109900001", 1},
      {"99999 is followed by 1", {runOf(1, "109900001", 99999)}, "109900001", 1},
      {"no recipient equals no recipient", {runOf(1, nullptr, 8), runOf(1, "109900001", 20)}, nullptr, 9},
  };
  for (const auto& c : cases) {
    // An absent recipient matches only runs that have none: 8 is followed by 9 although another
    // recipient stands at 20.
    const std::optional<QString> recipient = c.recipient ? std::optional<QString>(creationText(c.recipient)) : std::nullopt;
    EXPECT_EQ(nextTransferNumber(c.runs, 1, recipient), c.expected) << c.what;
  }
}

// The only data link names no billing code, state or delivery, so it also serves the practice's
// code "22". Its target 109900001 is the recipient the stored runs must carry.
GkvPayerIndex creationPayers() {
  GkvPayer aok;
  aok.ik = creationText("101234561");
  aok.name = creationText("AOK Musterland");
  aok.payerType = creationText("AOK");
  GkvPayerDirectoryEntry data;
  data.kind = creationText("03");
  data.targetIk = creationText("109900001");
  aok.links = {data};
  return GkvPayerIndex::build({aok}, QDate::currentDate());
}

// The candidate is complete as it stands, so a test can take one thing away and know where the
// error comes from.
GkvBillingCandidate creationCandidate(qint64 id, const char* first, const char* last) {
  GkvBillingCandidate c;
  c.payerIk = creationText("101234561");
  c.payerName = creationText("AOK Musterland");
  c.prescription.id = id;
  c.prescription.issueDate = DateTime::local(2025, 1, 2);
  c.prescription.icd10Code = creationText("M54.5");
  c.prescription.indicationKey = creationText("WS1");
  c.prescription.leadSymptoms = creationText("a");
  Patient p;
  p.firstName = creationText(first);
  p.lastName = creationText(last);
  p.birthDate = DateTime::local(1980, 2, 15);
  // The blanks inside the number do not hinder billing: runs are created from a candidate that
  // carries them.
  p.insuranceNumber = creationText("A 123 456 789");
  p.insuredStatus = creationText("1");
  p.insurerIk = creationText("101234561");
  c.patient = p;
  c.coPaymentMark = 0;
  c.coPaymentDueCents = 500;
  // Two dates at 2500 cents with 250 co-payment each: one candidate bills 5000 and owes 500, the
  // amount set as coPaymentDueCents.
  c.positions = {{creationText("20501"), creationText("KG"), {DateTime::local(2025, 1, 10, 9), DateTime::local(2025, 1, 17, 9)}, 2500, 250}};
  return c;
}

class GkvRunCreationTest : public testing::RepositoryTest {
 protected:
  Office practice;
  // Left empty, the regular file is built. A test sets it to damage the file of the trial pass or
  // of the final one.
  GkvRunCreation::Builder builder;
  void SetUp() override {
    signIn();
    wire();
    // A failed assertion in SetUp keeps the test body from running, so no test goes on with an
    // office that was not loaded.
    ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
    practice.id = office();
    practice.ik = creationText("123456780");
    practice.invoiceOwnerName = creationText("Praxis am See");
    practice.invoiceVatId = creationText("DE123456789");
    practice.gkvBillingCode = creationText("22");
    practice.gkvTariffCode = creationText("12345");
    // The stored run shows this value as its test_indicator.
    practice.gkvBillingPhase = creationText("live");
  }
  GkvRunCreation creation() {
    GkvRunCreation::Sources s;
    // Reads practice when it is called, so later changes to it count. The builder below is copied
    // and has to be set before creation() runs.
    s.currentOffice = [this] { return std::optional<Office>(practice); };
    // The lambda captures nothing. A coroutine reads captures from the closure object, which may
    // be gone by the time it resumes.
    s.payerIndex = []() -> QCoro::Task<GkvPayerIndex> { co_return creationPayers(); };
    s.specialNeed = [] { return QList<GkvSpecialNeedDiagnosis>(); };
    s.build = builder;
    return GkvRunCreation(entities(), s);
  }
  // Three outcomes are told apart: a run, a result without run but with issues, and no result at
  // all, which comes when no candidate is ready or the file could not be stored. The creation
  // object is a local, so it lives until await has finished the task.
  std::optional<GkvRunCreationResult> create(QList<GkvBillingCandidate> candidates) {
    GkvRunCreation c = creation();
    return await(c.createGkvBillingRun(std::move(candidates)));
  }
  // Reads the backend and includes rows marked deleted, which lets a test tell a removed run from
  // one that was never stored.
  Json storedRuns() { return backendRows(creationText("gkv_billing_run")); }
};

// A candidate is shown ready ("Bereit") only when "abrechnen" bills it: the
// errors of the billing file's first pass join its findings, and a ready
// one bills.
TEST_F(GkvRunCreationTest, ACandidateShownReadyIsOneTheBillingFileTakes) {
  struct Case {
    const char* what;
    std::function<void(GkvBillingCandidate&, Office&)> change;
    const char* key;  // the error it then names, or none
  };
  // Each case changes at most one thing in a complete candidate or practice. A null key means that
  // the candidate stays ready.
  const Case cases[] = {
      {"complete", [](GkvBillingCandidate&, Office&) {}, nullptr},
      {"the shipped sample position",
       [](GkvBillingCandidate& c, Office&) { c.positions[0].positionNumber = creationText("X0501"); }, "position_number"},
      {"no birth date", [](GkvBillingCandidate& c, Office&) { c.patient->birthDate.reset(); }, "birth_date"},
      {"no lead symptoms", [](GkvBillingCandidate& c, Office&) { c.prescription.leadSymptoms.reset(); }, "lead_symptoms"},
      {"the practice without billing code", [](GkvBillingCandidate&, Office& o) { o.gkvBillingCode.reset(); },
       "gkv_billing_code"},
  };
  for (const Case& c : cases) {
    GkvBillingCandidate candidate = creationCandidate(21, "Anna", "Meyer");
    Office o = practice;
    c.change(candidate, o);
    const QList<GkvBillingCandidate> checked = withBillingFileErrors({candidate}, creationPayers(), o, {});
    ASSERT_EQ(checked.size(), 1) << c.what;
    const bool ready = hasNoErrorIssue(checked[0]);
    EXPECT_EQ(ready, c.key == nullptr) << c.what;
    EXPECT_EQ(gkvCandidateChip(checked[0]).label, ready ? creationText("Bereit") : creationText("Angaben fehlen")) << c.what;
    if (c.key)
      EXPECT_TRUE(std::any_of(checked[0].issues.cbegin(), checked[0].issues.cend(),
                              [&](const GkvIssue& i) { return i.key == creationText(c.key); }))
          << c.what;
    // The creation must see the same practice as the check, because the last case takes the
    // billing code from the practice and not from the candidate.
    practice = o;
    const std::optional<GkvRunCreationResult> billed = create(checked);
    // No result and a result without run both count as not billed.
    EXPECT_EQ(billed && billed->run, ready) << c.what;
    // Puts the code back, since each case starts from a copy of practice and would inherit the
    // gap.
    practice.gkvBillingCode = creationText("22");
  }
}

TEST_F(GkvRunCreationTest, StoresTheRunWithItsFileAndTheNextNumberAfterOneASecondDeviceTook) {
  // Stands between two ready candidates: its error leaves it out without stopping them, so the run
  // holds 11 and 12 only.
  GkvBillingCandidate blocked = creationCandidate(13, "Carl", "Crank");
  blocked.issues = {{GkvIssueSeverity::error, creationText("doctor_lanr"), creationText("Arztnummer (LANR) fehlt.")}};
  const std::optional<GkvRunCreationResult> first =
      create({creationCandidate(11, "Anna", "Meyer"), blocked, creationCandidate(12, "Ben", "Berg")});
  ASSERT_TRUE(first && first->run) << (first ? first->issues.size() : -1);
  EXPECT_EQ(first->run->transferNumber, std::optional<qint64>(1));
  EXPECT_EQ(first->run->prescriptionIds, (QStringList{creationText("11"), creationText("12")}));
  // 2 candidates x 2 dates x 2500 cents; the co-payments are 2 x 500.
  EXPECT_EQ(first->run->totalCents, 10000);
  EXPECT_EQ(first->run->coPaymentCents, 1000);
  EXPECT_TRUE(first->csvText.has_value());

  // A second device stores number 2 before this one has heard of it.
  insertBackend(creationText("gkv_billing_run"), Json{{"status", "created"}, {"recipient_ik", "109900001"}, {"transfer_number", 2},
                                         {"prescription_ids", Json::array({"99"})}});
  const std::optional<GkvRunCreationResult> second = create({creationCandidate(14, "Dora", "Dorn")});
  ASSERT_TRUE(second && second->run);
  // Counting from this device's own run gives 1 + 1 = 2, which is taken, so the run has to end up
  // with 3.
  EXPECT_EQ(second->run->transferNumber, std::optional<qint64>(3));

  const Json row = backendRow(creationText("gkv_billing_run"), *second->run->id);
  EXPECT_EQ(row["status"], "created");
  EXPECT_EQ(row["deleted"], false);
  EXPECT_EQ(row["recipient_ik"], "109900001");
  EXPECT_EQ(row["test_indicator"], "live");
  EXPECT_EQ(row["transfer_number"], 3);
  // Fatal, because reading a null as a string in the next check would throw.
  ASSERT_TRUE(row["edifact_text"].is_string());
  EXPECT_TRUE(row["edifact_text"].get<std::string>().find("UNB+") != std::string::npos);
  EXPECT_EQ(row["physical_file_name"], second->run->physicalFileName->toStdString());
  EXPECT_FALSE(row["invoice_numbers"].empty());
}

TEST_F(GkvRunCreationTest, AFinalFileThatFailsItsCheckLeavesNoCreatedRun) {
  // The trial pass is sound; the file with the run's id is not.
  builder = [](const GkvPayerIndex& index, const QList<GkvBillingCandidate>& c, const Gkv302RunParameters& run,
               const Gkv302PracticeInputs& p, const QList<GkvSpecialNeedDiagnosis>& s) {
    Gkv302Billing b = buildGkv302Billing(index, c, run, p, s);
    // The run id is 0 while no run is stored, which marks the trial pass; the final pass carries
    // the stored id. Renaming UNZ, the segment that closes an EDIFACT interchange, is enough to
    // make the check fail.
    if (run.runId != 0) b.text = b.text->replace(creationText("UNZ+"), creationText("UNX+"));
    return b;
  };
  const std::optional<GkvRunCreationResult> result = create({creationCandidate(21, "Anna", "Meyer")});
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->run);
  ASSERT_FALSE(result->issues.isEmpty());
  EXPECT_TRUE(result->issues.last().message.startsWith(creationText("Prüfung der Abrechnungsdatei: "))) << result->issues.last().message.toStdString();
  const Json runs = storedRuns();
  // One row, marked deleted: the run had to be stored to get its id and is removed once its file
  // fails.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["deleted"], true);
  // The prescription is free for another run again; an open run left behind would hold on to it.
  EXPECT_FALSE(prescriptionsInOpenRuns(entities().getAll<GkvBillingRun>()).contains(21));
}

TEST_F(GkvRunCreationTest, AFileThatCannotBeStoredOnTheRunRemovesTheRun) {
  // The refused PATCH strikes between storing the run and storing its file: the row exists,
  // edifact_text is still null, and the removal afterwards gets through.
  refuseRequests(creationText("gkv_billing_run"), creationText("PATCH"), 1);
  // A failed request gives no result at all, unlike a failed file check, which comes back with
  // issues.
  EXPECT_FALSE(create({creationCandidate(31, "Anna", "Meyer")}).has_value());
  const Json runs = storedRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["deleted"], true);
  EXPECT_TRUE(runs[0]["edifact_text"].is_null());
}

TEST_F(GkvRunCreationTest, ATrialFileWithFindingsStoresNothingAndNamesThemAll) {
  builder = [](const GkvPayerIndex& index, const QList<GkvBillingCandidate>& c, const Gkv302RunParameters& run,
               const Gkv302PracticeInputs& p, const QList<GkvSpecialNeedDiagnosis>& s) {
    Gkv302Billing b = buildGkv302Billing(index, c, run, p, s);
    // Broken in every pass, so the trial already fails.
    b.text = creationText("kein EDIFACT");
    return b;
  };
  const std::optional<GkvRunCreationResult> result = create({creationCandidate(41, "Anna", "Meyer")});
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->run);
  ASSERT_FALSE(result->issues.isEmpty());
  // Issues with other keys may come along; only the wording of the file check is held to its
  // prefix.
  for (const GkvIssue& i : result->issues)
    if (i.key == creationText("file_check")) EXPECT_TRUE(i.message.startsWith(creationText("Prüfung der Abrechnungsdatei: ")));
  // Not even a deleted row is left, because the run is stored only after the trial has passed.
  EXPECT_TRUE(storedRuns().empty());
  // No candidate is ready: nothing at all.
  GkvBillingCandidate blocked = creationCandidate(42, "Ben", "Berg");
  blocked.issues = {{GkvIssueSeverity::error, creationText("x"), creationText("Fehler")}};
  EXPECT_FALSE(create({blocked}).has_value());
}

}  // namespace
}  // namespace tolvane
