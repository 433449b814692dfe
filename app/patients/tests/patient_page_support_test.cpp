// The patient page's change check and the anamnesis sheet's texts.
#include "patients/PatientPageSupport.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// Builds the patient anew on every call, so what one case edits can't leak into the next. Notes,
// street and earlier names stay at their defaults, which is what the blank values below are
// measured against.
Patient storedPatient() {
  Patient p;
  p.id = 4;
  p.firstName = QStringLiteral("Anna");
  p.lastName = QStringLiteral("Müller");
  p.officeId = 1;
  return p;
}

TEST(SamePatientDataTest, BlankAndEmptyValuesCountAsAbsentEverythingElseCounts) {
  struct Case {
    const char* what;
    std::function<void(Patient&)> edit;
    bool same;
  };
  // The first four edits put blank text, an empty list or nothing where the stored patient has no
  // value, and must compare as equal. The last three are real changes, including a switch that is
  // merely flipped.
  const QList<Case> cases = {
      {"unchanged", [](Patient&) {}, true},
      {"notes empty instead of absent", [](Patient& p) { p.notes = QString(); }, true},
      {"street of blanks", [](Patient& p) { p.street = QStringLiteral("   "); }, true},
      {"earlier names an empty list", [](Patient& p) { p.previousNames = QStringLiteral("[]"); }, true},
      {"a switch", [](Patient& p) { p.newsletterEnabled = !p.newsletterEnabled; }, false},
      {"a name", [](Patient& p) { p.lastName = QStringLiteral("Müller-Lang"); }, false},
      {"notes written", [](Patient& p) { p.notes = QStringLiteral("Allergie"); }, false},
  };
  for (const Case& c : cases) {
    Patient edited = storedPatient();
    c.edit(edited);
    // The stored patient goes in first and the edited one second; the case's text is printed on
    // failure, as the loop has no other trace.
    EXPECT_EQ(samePatientData(storedPatient(), edited), c.same) << c.what;
  }
}

// A missing form name and one made of blanks both fall back to the default, while a given name
// loses its outer blanks.
TEST(AnamnesisSheetTest, FormNameTitleAndComplaintLines) {
  EXPECT_EQ(anamnesisFormName(Json::object()), QStringLiteral("Anamnesebogen"));
  EXPECT_EQ(anamnesisFormName(Json::parse(R"({"form_name": "  "})")), QStringLiteral("Anamnesebogen"));
  EXPECT_EQ(anamnesisFormName(Json::parse(R"({"form_name": " Rücken "})")), QStringLiteral("Rücken"));
  PatientSignature s;
  // Year, month, day, hour: 2025, 3, 4 has to come out as 04.03.2025, so day and month can't be
  // swapped unnoticed. With only the date set, the title starts with the default form name.
  s.signedAt = DateTime::local(2025, 3, 4, 9);
  EXPECT_EQ(anamnesisSheetTitle(s), QStringLiteral("Anamnesebogen vom 04.03.2025"));

  struct Case {
    const char* answers;
    QStringList lines;
  };
  // Complaints come either as one text, split at line breaks with blank lines dropped, or as a
  // list. An object in the list gives one line whose filled parts are joined by " | ", a plain
  // entry gives its own text (3 becomes "3"), and {} gives no line. A bare number such as 5 in
  // place of text or list gives nothing.
  const QList<Case> cases = {
      {R"({"complaints": "Rücken\n\nKnie \n"})", {"Rücken", "Knie"}},
      {R"({"complaints": [{"description": "Rücken", "duration": "3 Wochen", "pain_level": 7,
          "pain_character": ["stechend", " dumpf ", ""], "operated": true}, {}, " Kopf ", 3]})",
       {"Rücken | Dauer: 3 Wochen | Schmerz: 7/10 | stechend, dumpf | operiert", "Kopf", "3"}},
      {R"({"complaints": [{"pain_level": " ", "operated": false, "duration": "2 Tage"}]})", {"Dauer: 2 Tage"}},
      {R"({"complaints": 5})", {}},
      {R"({})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(anamnesisComplaintLines(Json::parse(c.answers)), c.lines) << c.answers;
}

}  // namespace
}  // namespace tolvane::patients
