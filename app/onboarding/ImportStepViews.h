#pragma once
// The wizard's two import steps: the patient list (file choice, column
// preview, progress, result) and the earlier calendar (file choice,
// assignment result with the therapist choice, preview). Each view follows
// the controller and builds its content again when what it shows changed.

#include <QStringList>
#include <QWidget>

namespace tolvane::onboarding {

class OnboardingViewModel;
struct FooterButton;

QWidget* buildPatientImportStepView(OnboardingViewModel& viewModel, QWidget* parent);
QWidget* buildCalendarImportStepView(OnboardingViewModel& viewModel, QWidget* parent);

// The step's own footer buttons (after "Zurück" and the skip button).
QList<FooterButton> patientImportFooterButtons(OnboardingViewModel& viewModel);
QList<FooterButton> calendarImportFooterButtons(OnboardingViewModel& viewModel);

// "3 Patienten importieren", "1 Patient importieren".
QString importButtonLabel(int count);
// "liste.csv — 3 Zeilen erkannt."
QString importPreviewDescription(const QString& fileName, int rows);
// "Vorschau — 2 Patienten werden importiert, 1 Zeile ohne Namen übersprungen".
QString importPreviewHeading(int patients, int skippedWithoutName);
// "kalender.ics — 5 Termine zugeordnet, 2 ohne passenden Patienten übersprungen."
QString calendarResultDescription(const QString& fileName, int matched, int skipped);

}  // namespace tolvane::onboarding
