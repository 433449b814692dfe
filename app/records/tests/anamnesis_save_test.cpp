// The answers card's own save against the local backend: the answers become
// a new anamnesis row of the practice, and on an appointment's page the
// appointment's prescription takes its completion time, so that the
// appointment no longer reports "Anamnesebogen fehlt".

#include "../../data/tests/RepositoryFixture.h"
#include "records/anamnesis/AnamnesisCard.h"
#include "records/anamnesis/AnamnesisCardHost.h"
#include "shell/PatientRecordViews.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using tolvane::testing::await;

// Saves an answers card against the fixture's backend and reads the rows back, so that the check
// rests on what was stored and not on the card's own state. SetUp signs in, wires the repositories
// and loads the office; the test then adds a patient and two prescriptions under that office and
// saves through the card that the default host builds.
class AnamnesisSaveTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
  }
};

TEST_F(AnamnesisSaveTest, AnswersTakenForAPrescriptionMarkItsAnamnesisCompleted) {
  Patient patient;
  patient.officeId = office();
  patient.firstName = QStringLiteral("Anna");
  patient.lastName = QStringLiteral("Müller");
  const std::optional<Patient> stored = await(entities().add(patient));
  ASSERT_TRUE(stored);
  Prescription rx;
  rx.officeId = office();
  rx.patientId = *stored->id;
  const std::optional<Prescription> prescription = await(entities().add(rx));
  // A second prescription of the same patient: it must stay without a completion time, which shows
  // that the save goes by prescription and not by patient.
  const std::optional<Prescription> other = await(entities().add(rx));
  ASSERT_TRUE(prescription && other);

  // The round without a prescription has to come first. Both rounds read the same row, and once
  // the second has set the time, the null check could not hold.
  for (const std::optional<qint64> taken : {std::optional<qint64>(), std::optional<qint64>(*prescription->id)}) {
    shell::AnamnesisCardParams params;
    params.patientId = *stored->id;
    params.ownButtons = true;
    params.prescriptionId = taken;
    std::unique_ptr<QWidget> built(createAnamnesisCardFor(locator, params));
    auto* card = qobject_cast<AnamnesisCard*>(built.get());
    ASSERT_TRUE(card);
    card->startEditing();
    auto* medications = qobject_cast<QPlainTextEdit*>(card->inputOf(QStringLiteral("medications")));
    ASSERT_TRUE(medications);
    medications->setPlainText(QStringLiteral("Ibuprofen"));
    EXPECT_TRUE(await(card->save()));
    EXPECT_EQ(backendRow(QStringLiteral("prescription"), *prescription->id)["anamnesis_completed_at"].is_null(), !taken)
        << (taken ? "for the prescription" : "without one");
  }
  EXPECT_TRUE(backendRow(QStringLiteral("prescription"), *other->id)["anamnesis_completed_at"].is_null());
  int anamneses = 0;
  for (const Json& row : backendRows(QStringLiteral("patient_signature")))
    if (row.value("document_type", Json()) == Json("anamnese")) ++anamneses;
  // Two rounds give two rows; a save that overwrote the first row would leave one.
  EXPECT_EQ(anamneses, 2);
}

}  // namespace
}  // namespace tolvane::records
