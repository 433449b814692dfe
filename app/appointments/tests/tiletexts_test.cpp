/*
 * Checks the texts an appointment tile shows: the state label with its colour and tooltip, the
 * patient's name in several lengths, the position on the prescription and the help for the status
 * circle. The functions take rows and, where it matters, the current time, and return finished
 * German text, so the tests compare whole strings. The longer texts build on the shorter ones, so
 * a changed wording can break several assertions at once.
 */
#include "appointments/AppointmentTileTexts.h"

#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Built on first use: the test main sets the time zone after static initialisation.
DateTime textsNow() { return at(2026, 1, 7, 12); }

TEST(AppointmentHintBadge, LabelColourAndTooltipByState) {
  struct Case {
    const char* name;
    DateTime start, end;
    QString status;
    QString label;
    QColor color;
    QString tooltip;
  };
  const DateTime later = at(2026, 1, 7, 14), laterEnd = at(2026, 1, 7, 15);
  // For a planned appointment the clock decides among three states at noon. One that ended at
  // 11:59 lacks a status, one that starts at exactly 12:00 is already running, and one at 14:00 is
  // simply planned. The other rows take their state from the stored status, so the cancelled ones
  // and the no-show are blue even though they lie in the future.
  const Case cases[] = {
      {"ended a minute ago", at(2026, 1, 7, 11), at(2026, 1, 7, 11, 59), "planned", "Status fehlt", kStateRed,
       "Der Termin liegt in der Vergangenheit, hat aber noch keinen Status — bitte als „Stattgefunden“ oder "
       "„Abgesagt“ markieren."},
      {"running", at(2026, 1, 7, 12), at(2026, 1, 7, 12, 30), "planned", "Findet gerade statt", kStateRed,
       "Der Termin läuft gerade."},
      {"planned", later, laterEnd, "planned", label(AppointmentStatus::planned), kStateGreen, "Der Termin ist geplant."},
      {"completed", at(2026, 1, 7, 8), at(2026, 1, 7, 9), "completed", label(AppointmentStatus::completed), kStateGreen,
       "Der Termin hat stattgefunden."},
      {"by the practice", later, laterEnd, "canceledByOffice", label(AppointmentStatus::canceledByOffice), kStateBlue,
       "Der Termin wurde durch die Praxis abgesagt."},
      {"by the patient", later, laterEnd, "canceledByPatient", label(AppointmentStatus::canceledByPatient), kStateBlue,
       "Der Termin wurde durch den Patienten abgesagt."},
      {"late", later, laterEnd, "canceledLate", label(AppointmentStatus::canceledLate), kStateBlue,
       "Der Termin wurde zu spät abgesagt."},
      {"no-show", later, laterEnd, "didNotShowUp", label(AppointmentStatus::didNotShowUp), kStateBlue,
       "Der Patient ist nicht zum Termin erschienen."},
      {"request", later, laterEnd, "requested", label(AppointmentStatus::requested), kStateRed,
       "Online-Terminanfrage – bitte bestätigen oder ablehnen."},
  };
  for (const Case& c : cases) {
    const Appointment a = appointment(1, c.start, c.end, c.status);
    // Label, colour and tooltip get the same row and time, so the three must agree on the state.
    EXPECT_EQ(appointmentStateLabel(a, textsNow()), c.label) << c.name;
    EXPECT_EQ(AppointmentHintBadge::color(a, textsNow()), c.color) << c.name;
    EXPECT_EQ(AppointmentHintBadge::tooltipText(a, textsNow()), c.tooltip) << c.name;
  }
}

TEST(AppointmentPatientName, Variants) {
  Patient lena;
  lena.firstName = QStringLiteral("Lena");
  lena.lastName = QStringLiteral("Böhm");
  Patient noFirst;
  noFirst.lastName = QStringLiteral("Okafor");
  Patient deleted = lena;
  deleted.deleted = true;
  using V = AppointmentNameVariant;
  struct Case {
    const Patient* patient;
    V variant;
    QString text;
  };
  // A missing first name leaves neither a stray dot nor a blank: the short form is the bare last
  // name and the initials are one letter. A null patient gives an empty text. The stacked initials
  // differ from the plain ones only by the line break.
  const Case cases[] = {
      {&lena, V::full, "Lena Böhm"},          {&deleted, V::full, "Lena Böhm (gelöscht)"},
      {&lena, V::short_, "L. Böhm"},          {&noFirst, V::short_, "Okafor"},
      {&lena, V::initials, "LB"},             {&noFirst, V::initials, "O"},
      {&lena, V::initialsStacked, "L\nB"},    {nullptr, V::full, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(appointmentDisplayName(c.patient, c.variant), c.text) << c.text.toStdString();
}

TEST(PrescriptionPosition, TextTooltipAndHelp) {
  // The numbers are the first and last unit the appointment covers and the prescribed total. A
  // double appointment covers units 3 and 4; for a single one both are 3.
  const UnitPosition dbl{3, 4, 10, at(2025, 2, 1)};
  const UnitPosition single{3, 3, 10, std::nullopt};
  // A range appears only when first and last differ, so a single unit reads "3/10" and not
  // "3–3/10".
  EXPECT_EQ(prescriptionPositionText(dbl), QStringLiteral("3–4/10"));
  EXPECT_EQ(prescriptionPositionText(single), QStringLiteral("3/10"));
  EXPECT_EQ(prescriptionPositionTooltip(dbl), QStringLiteral("3.–4. von 10 Terminen des Rezepts vom 01.02.2025"));
  // Without a prescription date the whole "vom" part is left out.
  EXPECT_EQ(prescriptionPositionTooltip(single), QStringLiteral("3. von 10 Terminen des Rezepts"));
  // The help text quotes the short position and repeats the tooltip as its first sentence, so both
  // wordings are fixed here too.
  EXPECT_EQ(prescriptionPositionHelpText(single),
            QStringLiteral("„3/10“: 3. von 10 Terminen des Rezepts. Die erste Zahl ist die Stelle dieses Termins, die "
                           "zweite die verordnete Anzahl. Haben alle Termine stattgefunden, wird das Rezept "
                           "abrechenbar."));
}

TEST(StatusCircleHelpText, ExplanationOrTheLabel) {
  // Without an explain function the label itself completes the sentence, and the full stop is
  // added.
  EXPECT_EQ(statusCircleHelpText(QStringLiteral("Geplant")), QStringLiteral("Status-Kreis: Geplant."));
  // Knows a single label and returns nothing for others, to reach both the explained case and the
  // fallback.
  const auto explain = [](const QString& label) -> std::optional<QString> {
    if (label == QStringLiteral("Stattgefunden")) return QStringLiteral("Der Termin hat stattgefunden.");
    return std::nullopt;
  };
  EXPECT_EQ(statusCircleHelpText(QStringLiteral("Stattgefunden"), explain),
            QStringLiteral("Status-Kreis: Der Termin hat stattgefunden."));
  // An explain function that has no answer must give the same text as having none.
  EXPECT_EQ(statusCircleHelpText(QStringLiteral("Geplant"), explain), QStringLiteral("Status-Kreis: Geplant."));
}

}  // namespace
}  // namespace tolvane
