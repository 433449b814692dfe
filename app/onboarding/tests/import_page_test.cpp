// The import steps on the wizard's page: what each phase shows, the
// footer's buttons, and pictures for a look (TOLVANE_SHOT_DIR).
#include "StepPageFixture.h"
#include "onboarding/ImportStepViews.h"
#include "onboarding/PatientImport.h"
#include "ui/components/FilePickArea.h"

namespace tolvane::onboarding {
namespace {

using S = OnboardingStep;

// Shows the two import steps by moving the wizard to a step, putting the view model into a phase
// and comparing the texts and footer buttons on the page. Most phases are set directly with
// update(); only the patient list is read from a file, which a replaced file picker supplies.
// layOut() has to follow a change before the page is read.
class ImportPageTest : public testing::StepPageFixture {
 protected:
  // The local synonyms map the columns.
  void adjustSources(OnboardingViewModel::Sources& sources) override { sources.spreadsheets = nullptr; }
  // The picker is set for the whole process, so the test's one is removed before the base class
  // takes down the page.
  void TearDown() override {
    ui::setFilePickerForTesting({});
    StepPageFixture::TearDown();
  }
  // Captures by copy, because the picker is called only after this function has returned.
  void pick(const QString& name, const QByteArray& bytes) {
    ui::setFilePickerForTesting([=](const QStringList&) { return std::optional<ui::PickedFile>({name, bytes}); });
  }
};

TEST_F(ImportPageTest, ThePatientListStepShowsTheChoiceThePreviewAndTheResult) {
  goTo(S::import_);
  EXPECT_TRUE(texts().contains("Bestandspatienten übernehmen?"));
  EXPECT_TRUE(shown->findChild<ui::FilePickArea*>("patient_import_pick"));
  EXPECT_EQ(footer(), (QStringList{"Zurück", "Überspringen", "Ohne Import fortfahren", "Datei auswählen"}));
  shot("onboarding_import_idle.png");

  QByteArray csv = "Vorname;Nachname;Geburtsdatum;E-Mail;Telefon;Ort\n";
  // Each entry already holds the separator between first and last name. The last one, a lone
  // semicolon, makes a row without either name: 7 rows are recognised, 6 patients remain and 1 row
  // is skipped.
  const char* names[] = {"Berta;Zaruzo", "Ali;Durudev", "Kiru;Zoz", "Zuri;Kadoru", "Lio;Maru", "Pim;Tasu", ";"};
  // The empty place between the two semicolons is the email column, so the phone number still
  // lands in its own.
  for (const char* n : names) csv += QByteArray(n) + ";12.03.1980;;0170 1000001;Ulm\n";
  // The picker has to be in place before importPatientsFile asks for a file.
  pick("patienten.csv", csv);
  { auto task = viewModel().importPatientsFile(); }
  layOut();
  EXPECT_TRUE(texts().contains("patienten.csv — 7 Zeilen erkannt."));
  EXPECT_TRUE(texts().contains("Vorschau — 6 Patienten werden importiert, 1 Zeile ohne Namen übersprungen"));
  // Five of the six patients are listed, which leaves one for this line.
  EXPECT_TRUE(texts().contains("… und 1 weitere"));
  EXPECT_TRUE(texts().contains("0170 1000001"));
  EXPECT_EQ(footer(), (QStringList{"Zurück", "Überspringen", "Andere Datei wählen", "6 Patienten importieren"}));
  shot("onboarding_import_preview.png");

  // Sets the end of an import without running one, so the counts on the page come from this result
  // alone.
  viewModel().update({.importPhase = OnboardingImportPhase::finished, .importResult = PatientImportResult{6, 1}});
  layOut();
  EXPECT_TRUE(texts().contains("6 Patienten importiert"));
  EXPECT_TRUE(texts().contains("1 Zeile wurde übersprungen (kein Vor- und Nachname)."));
  EXPECT_EQ(footer().last(), "Weiter");
  shot("onboarding_import_done.png");

  // With no column mapped no row yields a name, so the count in the button drops to 0.
  viewModel().update({.importPhase = OnboardingImportPhase::mapping, .importMapping = QMap<int, PatientImportField>{}});
  layOut();
  EXPECT_TRUE(texts().contains("Keine importierbaren Patienten gefunden"));
  EXPECT_EQ(footer().last(), "0 Patienten importieren (aus)");
}

TEST_F(ImportPageTest, TheCalendarStepShowsTheChoiceAndTheAssignment) {
  goTo(S::calendarImport);
  EXPECT_TRUE(texts().contains("Bestehende Termine übernehmen?"));
  EXPECT_TRUE(texts().contains("Wie exportiere ich meinen Kalender?"));
  // Compares the last two buttons only, the ones that belong to this step.
  EXPECT_EQ(footer().mid(footer().size() - 2), (QStringList{"Ohne Kalender fortfahren", "Kalender-Datei auswählen"}));
  shot("onboarding_calendar_idle.png");

  QList<MatchedCalendarEvent> matched;
  // Eight half-hour appointments on consecutive days, alternating between two patients. The page
  // lists six of them, so two remain for the line with the rest.
  for (int i = 0; i < 8; ++i) {
    MatchedCalendarEvent e;
    e.patientId = 1 + i % 2;
    e.patientName = i % 2 ? QStringLiteral("Ali Durudev") : QStringLiteral("Berta Zaruzo");
    e.start = DateTime::local(2030, 3, 11 + i, 9, 30);
    e.end = e.start.addSeconds(1800);
    matched << e;
  }
  OnboardingTherapistDraft member;
  member.firstName = QStringLiteral("Zoz");
  member.lastName = QStringLiteral("Kadoru");
  // The 2 skipped events are a separate number from the 2 that the list leaves out: the first
  // appears beside the file name, the second below the list.
  viewModel().update({.therapists = QList<OnboardingTherapistDraft>{member},
                  .calendarFileName = QStringLiteral("kalender.ics"),
                  .calendarMatched = matched,
                  .calendarSkipped = 2});
  layOut();
  EXPECT_TRUE(texts().contains("kalender.ics — 8 Termine zugeordnet, 2 ohne passenden Patienten übersprungen."));
  EXPECT_TRUE(texts().contains("Wem sollen die importierten Termine zugewiesen werden?"));
  EXPECT_TRUE(texts().contains("11.03.2030 09:30"));
  EXPECT_TRUE(texts().contains("… und 2 weitere"));
  EXPECT_EQ(footer().mid(footer().size() - 2), (QStringList{"Andere Datei wählen", "Weiter"}));
  shot("onboarding_calendar_matched.png");

  // An empty list is a value of its own here and replaces the member set before, while the matched
  // appointments stay. The page then asks for a therapist first.
  viewModel().update({.therapists = QList<OnboardingTherapistDraft>{}});
  layOut();
  EXPECT_TRUE(texts().contains("Lege zuerst einen Therapeuten an (Schritt zuvor), damit die Termine zugewiesen werden "
                               "können."));
  // Drops the file and its matches, which brings the step back to its opening choice.
  viewModel().resetCalendarImport();
  layOut();
  EXPECT_TRUE(texts().contains("Bestehende Termine übernehmen?"));
}

}  // namespace
}  // namespace tolvane::onboarding
