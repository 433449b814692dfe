// Finding and choosing the duplicate to merge into the shown patient.

#include "patients/detail/PatientMerge.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Fonts.h"

#include "PatientPageTestSupport.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// Checks which patients are offered as duplicates, how they are described and how the dialog hands
// back the choice. Candidates come from comparing names, so this helper sets the id and the two
// name parts and leaves all other fields empty. The dialog tests confirm through the dialog object
// and read the id that the callback stored. With one candidate confirming is enough; with two, a
// row has to be clicked first.
Patient named(qint64 id, const char* first, const char* last) {
  Patient p;
  p.id = id;
  p.firstName = QString::fromUtf8(first);
  p.lastName = QString::fromUtf8(last);
  return p;
}

TEST(PatientMergeTest, CandidatesShareAFoldedNameOrAnEarlierOne) {
  const Patient shown = named(1, "Jörg", "Müller");
  Patient earlier = named(5, "Jörg", "Schmidt");
  earlier.previousNames = QStringLiteral(R"([{"first_name":"Jörg","last_name":"Müller","changed_at":null}])");
  Patient deleted = named(6, "Jörg", "Müller");
  deleted.deleted = true;
  Patient idless = named(0, "Jörg", "Müller");
  idless.id.reset();
  // Patients 2 and 3 match after folding (oe for ö, case, outer spaces), and 5 matches through its
  // earlier name. Jörn is a different name. The shown patient, the deleted one and the one without
  // an id must not be offered.
  const QList<Patient> all{shown,           named(2, "Joerg", "Mueller"), named(3, " JÖRG ", "MÜLLER"),
                           named(4, "Jörn", "Müller"), earlier, deleted, idless};
  QList<qint64> ids;
  // Dereferences the id unchecked, which relies on mergeCandidates leaving out patients without
  // one.
  for (const Patient& p : mergeCandidates(all, shown)) ids << *p.id;
  EXPECT_EQ(ids, (QList<qint64>{2, 3, 5}));
  Patient fresh = shown;
  fresh.id.reset();
  EXPECT_TRUE(mergeCandidates(all, fresh).isEmpty()) << "a patient not saved yet has no duplicates";
}

TEST(PatientMergeTest, ACandidateShowsItsDetailsAndAnotherBirthDate) {
  Patient shown = named(1, "Eva", "Meier");
  Patient c = named(2, "Eva", "Meier");
  EXPECT_EQ(mergeCandidateDetails(c), QStringLiteral("keine weiteren Angaben"));
  // The filled details are trimmed and joined with a middle dot. The blank city must leave neither
  // a gap nor a second separator.
  c.birthDate = DateTime::local(1980, 3, 4);
  c.phoneNumber = QStringLiteral(" 030 1 ");
  c.city = QStringLiteral("  ");
  c.email = QStringLiteral("eva@example.org");
  EXPECT_EQ(mergeCandidateDetails(c), QStringLiteral("04.03.1980 · 030 1 · eva@example.org"));
  EXPECT_FALSE(differentBirthDate(shown, c)) << "the shown patient has no birth date";
  shown.birthDate = DateTime::local(1980, 3, 5);
  EXPECT_TRUE(differentBirthDate(shown, c));
  // Noon against midnight of the same date: the time of day must not count as a difference.
  shown.birthDate = DateTime::local(1980, 3, 4, 12);
  EXPECT_FALSE(differentBirthDate(shown, c)) << "the same day";
}

TEST(PatientMergeTest, TheChoiceWaitsForATapUnlessThereIsOneCandidate) {
  ui::loadApplicationFonts();
  QWidget host;
  host.resize(900, 700);
  host.show();
  const Patient shown = named(1, "Eva", "Meier");

  // Without candidates the dialog is a mere notice, with one button and no cancel label.
  ui::AppDialog* none = openMergeCandidateDialog(&host, {}, shown, [](qint64) {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->params().confirmLabel, QStringLiteral("OK"));
  EXPECT_TRUE(none->params().cancelLabel.isEmpty());
  none->confirm();
  pagetest::settlePage();

  std::optional<qint64> picked;
  ui::AppDialog* one = openMergeCandidateDialog(&host, {named(2, "Eva", "Meier")}, shown, [&](qint64 id) { picked = id; });
  one->confirm();
  pagetest::settlePage();
  EXPECT_EQ(picked, 2) << "one candidate is chosen from the start";

  // Clears the 2 picked before, otherwise the check that nothing was chosen would fail on the old
  // value.
  picked.reset();
  ui::AppDialog* two =
      openMergeCandidateDialog(&host, {named(2, "Eva", "Meier"), named(3, "Eva", "Meier")}, shown, [&](qint64 id) { picked = id; });
  tolvane::testing::keepScreenshot(*two->window(), "patient_merge_choice");
  two->confirm();
  pagetest::settlePage();
  EXPECT_FALSE(picked);
  EXPECT_FALSE(two->isClosed()) << "nothing chosen: the dialog stays";
  // The row is found by its object name, which ends in the candidate's patient id; renaming the
  // rows breaks this lookup.
  auto* row = two->findChild<QPushButton*>(QStringLiteral("merge_candidate_3"));
  ASSERT_TRUE(row);
  row->click();
  two->confirm();
  pagetest::settlePage();
  EXPECT_EQ(picked, 3);
}

}  // namespace
}  // namespace tolvane::patients
