// The therapy report's own texts: the treatment sentence, the diagnosis
// groups, the therapist under the letter, the AI input and the reading of
// its reply, the name redaction and the clean-up of AI texts.

#include "examinations/AiTexts.h"
#include "examinations/reports/TherapyReportText.h"
#include "model/Staff.h"

#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

// Checks the functions that turn appointments, prescriptions and names into the parts of a therapy
// report. Two builders make the usual case, a completed appointment in February 2025 and a
// prescription for two sessions a week, and the tests change only what they are about. Functions
// that ask whether an appointment is past are given a fixed time instead of the clock. On the AI
// side the session reports are gathered and stripped of names for the request, and the reply is
// cleaned and split into sections.
Appointment held(int day, int minutes, const char* status = "completed") {
  Appointment a;
  // The day of the month doubles as the id, so two appointments on one day share it.
  a.id = day;
  a.start = DateTime::local(2025, 2, day, 9, 0);
  a.end = a.start.addSeconds(minutes * 60);
  a.status = QString::fromLatin1(status);
  return a;
}

// Minimum and maximum are equal, which the treatment sentence prints as one number, 2 x, and not
// as a range.
PrescriptionWithDetails physiotherapy(QList<Appointment> appointments) {
  PrescriptionWithDetails p;
  p.prescription.edit().date = DateTime::local(2025, 2, 3);
  p.prescription.edit().therapyType = QStringLiteral("physiotherapie");
  p.prescription.edit().frequencyPerWeekMin = 2;
  p.prescription.edit().frequencyPerWeekMax = 2;
  p.appointments = std::move(appointments);
  return p;
}

// In local time like the appointments: February lies before it and April after it, whatever day
// the tests run.
const DateTime kAt = DateTime::local(2025, 3, 10, 12, 0);

TEST(TherapyReportText, TheTreatmentSentenceNamesPeriodCountDurationAndFrequency) {
  // Eight are listed here and six count: the cancelled and the missed one drop out, as do the
  // blocker and the later one added below. The period runs from the first to the last that counts,
  // the 5th to the 28th.
  PrescriptionWithDetails p = physiotherapy({held(5, 20), held(7, 20), held(12, 20), held(14, 20), held(26, 20),
                                             held(28, 20), held(20, 20, "canceledByPatient"), held(21, 20, "didNotShowUp")});
  Appointment blocker = held(10, 20);
  blocker.blocker = true;
  Appointment later = held(28, 20, "planned");
  // A planned appointment counts once its time has passed, so it is the start in March, after kAt,
  // that keeps this one out. If it counted, there would be 7 units and the period would end on
  // 20.03.2025.
  later.start = DateTime::local(2025, 3, 20, 9, 0);
  p.appointments << blocker << later;
  EXPECT_EQ(treatmentSentence(p, kAt),
            QStringLiteral("Die Physiotherapie für die Verordnung vom 03.02.2025 wurde in der Zeit vom 05.02.2025 bis "
                           "28.02.2025 durchgeführt. Es fanden insgesamt 6 Behandlungseinheiten à 20 Minuten, 2 x pro "
                           "Woche als Einzeltherapie statt."));
}

TEST(TherapyReportText, TreatmentSentenceVariants) {
  struct Case {
    const char* what;
    std::function<void(PrescriptionWithDetails&)> change;
    QString expected;
  };
  const QList<Case> cases{
      {"one held, past planned, no date, range 1-3",
       [](PrescriptionWithDetails& p) {
         // Without a date the sentence drops the words that carry it, and a minimum of 1 with a
         // maximum of 3 is printed as the range 1-3.
         p.prescription.edit().date.reset();
         p.prescription.edit().frequencyPerWeekMin = 1;
         p.prescription.edit().frequencyPerWeekMax = 3;
         // Still planned, but past at kAt, so it counts as held. A single unit takes the singular
         // and one day instead of a period.
         p.appointments = {held(5, 30, "planned")};
       },
       QStringLiteral("Die Physiotherapie für die Verordnung wurde am 05.02.2025 durchgeführt. Es fand insgesamt 1 "
                      "Behandlungseinheit à 30 Minuten, 1-3 x pro Woche als Einzeltherapie statt.")},
      {"mixed durations, only a maximum",
       [](PrescriptionWithDetails& p) {
         p.prescription.edit().frequencyPerWeekMin.reset();
         // Lengths of 20 and 30 minutes have no common value, so the duration is left out. With no
         // minimum set, the maximum of 2 stands alone.
         p.appointments = {held(5, 20), held(6, 30)};
       },
       QStringLiteral("Die Physiotherapie für die Verordnung vom 03.02.2025 wurde in der Zeit vom 05.02.2025 bis "
                      "06.02.2025 durchgeführt. Es fanden insgesamt 2 Behandlungseinheiten, 2 x pro Woche als "
                      "Einzeltherapie statt.")},
      {"sport therapy, minimum 0, zero length",
       [](PrescriptionWithDetails& p) {
         p.prescription.edit().therapyType = QStringLiteral(" Sporttherapie ");
         // A minimum of 0 drops the frequency although the maximum is still 2, and a length of 0
         // minutes drops the duration.
         p.prescription.edit().frequencyPerWeekMin = 0;
         p.appointments = {held(5, 0)};
       },
       QStringLiteral("Die Sporttherapie für die Verordnung vom 03.02.2025 wurde am 05.02.2025 durchgeführt. Es fand "
                      "insgesamt 1 Behandlungseinheit statt.")},
      {"orphan", [](PrescriptionWithDetails& p) { p.prescription.edit().type = QStringLiteral("orphan"); }, QString()},
      {"nothing held", [](PrescriptionWithDetails& p) { p.appointments = {held(5, 20, "canceledLate")}; }, QString()},
  };
  for (const Case& c : cases) {
    // The start for every case is one held appointment, so the empty sentence for the orphan type
    // comes from the type and not from a lack of appointments.
    PrescriptionWithDetails p = physiotherapy({held(5, 20)});
    c.change(p);
    EXPECT_EQ(treatmentSentence(p, kAt), c.expected) << c.what;
  }
}

TEST(TherapyReportText, TheFindingStandsWithTheDiagnosisAndTheCodeAlone) {
  struct Case {
    const char* key;
    const char* code;
    const char* finding;
    const char* diagnosis;
    const char* icd;
  } cases[] = {
      {"WS", " M54.5 ", " Lumbago ", "WS, Wirbelsäulenerkrankungen – Lumbago", "M54.5"},
      {"", "", "Lumbago", "Lumbago", ""},
      {"EX", "", "", "EX, Erkrankungen der Extremitäten und des Beckens", ""},
      {"", "M54.5", "", "", "M54.5"},
  };
  for (const Case& c : cases) {
    Prescription rx;
    // Empty entries of the table leave the field unset, so these cases cover missing values and
    // not blank ones.
    if (*c.key) rx.indicationKey = QString::fromUtf8(c.key);
    if (*c.code) rx.icd10Code = QString::fromUtf8(c.code);
    if (*c.finding) rx.diagnosis = QString::fromUtf8(c.finding);
    // Group and finding are joined with a dash only when both are there; either one alone stands
    // without it. A code alone leaves the diagnosis empty, because it has a section of its own.
    EXPECT_EQ(diagnosisSectionText(rx), QString::fromUtf8(c.diagnosis)) << c.finding;
    EXPECT_EQ(icdSectionText(rx), QString::fromUtf8(c.icd)) << c.finding;
  }
}

TEST(TherapyReportText, DiagnosisGroups) {
  // The key is matched trimmed and in any case. EX2 is reduced to its group EX, while SO3 has a
  // text of its own and keeps the digit. A key without a text comes back as it is: SO12 is not
  // taken for a shorter SO key. A blank or missing key gives an empty text.
  const QList<QPair<QString, QString>> cases{
      {QStringLiteral("ws"), QStringLiteral("WS, Wirbelsäulenerkrankungen")},
      {QStringLiteral("EX2"), QStringLiteral("EX, Erkrankungen der Extremitäten und des Beckens")},
      {QStringLiteral("SO3"), QStringLiteral("SO3, Schwindel unterschiedlicher Genese und Ätiologie")},
      {QStringLiteral("SO12"), QStringLiteral("SO12")},
      {QStringLiteral("XY1"), QStringLiteral("XY1")},
      {QStringLiteral("  "), QString()},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(diagnosisGroupText(key), expected) << key.toStdString();
  EXPECT_EQ(diagnosisGroupText(std::nullopt), QString());
}

TEST(TherapyReportText, TheTherapistWithMostHeldAppointmentsLaterAmongEquals) {
  const auto therapist = [](const char* first, const char* last) {
    auto t = std::make_shared<Therapist>();
    t->firstName = QString::fromUtf8(first);
    t->lastName = QString::fromUtf8(last);
    return std::shared_ptr<const Therapist>(t);
  };
  const auto a = therapist("Anna", "Alt"), b = therapist("Ben", "Bau"), nobody = therapist(" ", "");
  // Hands out the days from the 5th on in list order, so the place in the list decides who treated
  // later.
  const auto list = [](QList<std::shared_ptr<const Therapist>> who) {
    QList<AppointmentWithDetails> out;
    int day = 5;
    for (const auto& t : who) {
      AppointmentWithDetails d;
      d.appointment = held(day++, 20);
      d.therapist = t;
      out << d;
    }
    return out;
  };
  // Two each: Anna on the 5th and 7th, Ben on the 6th and 8th. Ben's last one is later, so the tie
  // goes to him.
  EXPECT_EQ(mostFrequentTherapistName(list({a, b, a, b}), kAt), QStringLiteral("Ben Bau"));
  EXPECT_EQ(mostFrequentTherapistName(list({a, a, b}), kAt), QStringLiteral("Anna Alt"));
  // A therapist whose name is blank is passed over even with two appointments against one.
  EXPECT_EQ(mostFrequentTherapistName(list({nobody, nobody, a}), kAt), QStringLiteral("Anna Alt"));
  EXPECT_EQ(mostFrequentTherapistName({}, kAt), QString());
  // Before any appointment was held, those still to come name who treats; a
  // held one wins over them, a cancelled one never counts.
  // Day 5 is in February, before kAt; days 40 and on are in April, after it.
  const auto withStatus = [](const std::shared_ptr<const Therapist>& t, int day, const char* status) {
    AppointmentWithDetails d;
    // February 2025 has 28 days, so days from 29 on are built on the 1st and then moved: 40
    // becomes 40 - 28, the 12th of April.
    Appointment a = held(day < 29 ? day : 1, 20, status);
    if (day >= 29) {
      a.start = DateTime::local(2025, 4, day - 28, 9, 0);
      a.end = a.start.addSeconds(20 * 60);
    }
    d.appointment = a;
    d.therapist = t;
    return d;
  };
  EXPECT_EQ(mostFrequentTherapistName({withStatus(a, 40, "planned"), withStatus(b, 41, "canceledByPatient"),
                                       withStatus(b, 42, "canceledByOffice")},
                                      kAt),
            QStringLiteral("Anna Alt"));
  // Ben's single held appointment beats Anna's two to come: planned ones in the future are looked
  // at only when nobody has a held one.
  EXPECT_EQ(mostFrequentTherapistName({withStatus(b, 5, "completed"), withStatus(a, 40, "planned"),
                                       withStatus(a, 41, "planned")},
                                      kAt),
            QStringLiteral("Ben Bau"));
}

TEST(TherapyReportText, DoctorLinesTitleAndThanks) {
  Prescription rx;
  rx.officeFax = QStringLiteral(" 030 123 ");
  // A fax number makes no address: without a doctor or an office there are no lines.
  EXPECT_TRUE(doctorAddressLines(rx).isEmpty());
  rx.doctor = QStringLiteral("Dr. Lena Kurz – Orthopädie");
  // The en dash in the doctor's text comes out as a plain hyphen. Street and city are unset and
  // leave no empty lines behind.
  EXPECT_EQ(doctorAddressLines(rx), QStringList{QStringLiteral("Dr. Lena Kurz - Orthopädie")});
  rx.officeStreet = QStringLiteral("Hauptstr.");
  rx.officeHouseNumber = QStringLiteral("5");
  rx.officeZipCode = QStringLiteral("10115");
  rx.officeCity = QStringLiteral("Berlin");
  EXPECT_EQ(doctorAddressLines(rx), (QStringList{QStringLiteral("Dr. Lena Kurz - Orthopädie"),
                                                 QStringLiteral("Hauptstr. 5"), QStringLiteral("10115 Berlin")}));
  EXPECT_EQ(doctorFaxNumber(rx), QStringLiteral("030 123"));
  // The type alone empties the address, although doctor, street and city are still set.
  rx.type = QStringLiteral("orphan");
  EXPECT_TRUE(doctorAddressLines(rx).isEmpty());

  EXPECT_EQ(therapyReportTitle(DateTime::local(1960, 2, 1), QStringLiteral("Anna Muster "), AppointmentType::physiotherapie),
            QStringLiteral("Physiotherapeutischer Bericht über Anna Muster, geb. am 01.02.1960"));
  EXPECT_EQ(therapyReportTitle(std::nullopt, QStringLiteral("Anna Muster"), AppointmentType::heilpraktiker),
            QStringLiteral("Therapiebericht über Anna Muster"));
  // The words for female are matched trimmed and in any case. A missing gender gets the masculine
  // form.
  for (const char* female : {"female", " W ", "f", "Frau", "weiblich"})
    EXPECT_EQ(referralThanksLine(QString::fromLatin1(female)),
              QStringLiteral("vielen Dank für die Überweisung der o.g. Patientin."));
  EXPECT_EQ(referralThanksLine(std::nullopt), QStringLiteral("vielen Dank für die Überweisung des o.g. Patienten."));
  Office office;
  // Without a city the line is the date alone, with no leading comma.
  EXPECT_EQ(placeAndDateLine(office, kAt), QStringLiteral("10.03.2025"));
  office.city = QStringLiteral(" Potsdam ");
  EXPECT_EQ(placeAndDateLine(office, kAt), QStringLiteral("Potsdam, 10.03.2025"));
  rx.date = DateTime::local(2025, 2, 3);
  // The date is written with hyphens, so the only dot in the name is the one before the extension;
  // without a date the name has no suffix.
  EXPECT_EQ(therapyReportFileName(rx), QStringLiteral("Therapiebericht_03-02-2025.pdf"));
  EXPECT_EQ(therapyReportFileName(Prescription{}), QStringLiteral("Therapiebericht.pdf"));
}

TEST(TherapyReportText, TheAiInputListsTheReportsWithoutTheNames) {
  QList<AppointmentWithDetails> list;
  // The days are given as 7, 5, 6 and the entries come out in order of date. The blank report of
  // the 6th is dropped, which leaves two. A cancelled appointment is kept here if it has a report,
  // unlike in the treatment sentence.
  for (auto [day, status, report] : {std::tuple{7, "completed", " Frau Meier: Schmerzen besser "},
                                     std::tuple{5, "canceledByPatient", "abgesagt, Übungen mitgegeben"},
                                     std::tuple{6, "completed", "   "}}) {
    AppointmentWithDetails d;
    d.appointment = held(day, 20, status);
    d.appointment.edit().report = QString::fromUtf8(report);
    list << d;
  }
  const QList<ReportEntry> entries = reportEntries(list);
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0], (ReportEntry{QStringLiteral("05.02.2025"), QStringLiteral("abgesagt, Übungen mitgegeben")}));
  EXPECT_TRUE(isAiReportAvailable(list));
  EXPECT_FALSE(isAiReportAvailable({}));
  EXPECT_EQ(therapyReportAiInput(QStringLiteral("Physiotherapie"), QStringLiteral("WS, Wirbelsäulenerkrankungen"),
                                 QStringLiteral("M54.5 Lumbago"), entries, {QStringLiteral("Eva"), QStringLiteral("Meier")}),
            QStringLiteral("Therapieform: Physiotherapie\nDiagnosegruppe nach HMR: WS, Wirbelsäulenerkrankungen\n"
                           "ICD-10 / Befund vom Rezept: M54.5 Lumbago\n\nBerichte der einzelnen Behandlungen:\n"
                           "--- 05.02.2025\nabgesagt, Übungen mitgegeben\n--- 07.02.2025\nFrau Patient: Schmerzen besser"));
  // Missing parts are filled with a hyphen or with (keine), so each label in the request still has
  // something after it.
  EXPECT_EQ(therapyReportAiInput(QStringLiteral("Sporttherapie"), {}, {}, {}, {}),
            QStringLiteral("Therapieform: Sporttherapie\nDiagnosegruppe nach HMR: -\nICD-10 / Befund vom Rezept: -\n\n"
                           "Berichte der einzelnen Behandlungen:\n(keine)"));
}

TEST(AiTexts, RedactionReplacesWholeNamePartsWithTheirGenitives) {
  // Hyphenated names are split into their parts, and a missing or repeated name does no harm. The
  // two letters of Al are too few to be replaced, so that word stays in the cases below.
  const QList<std::optional<QString>> names{QStringLiteral("Zuri-Lena"), QStringLiteral("Meier"), std::nullopt,
                                            QStringLiteral("Meier"), QStringLiteral("Al")};
  // A part matches only where no other letters join on: Meierhof stays, while Zuri2 becomes
  // Patient2 because a digit does not count as a letter. A genitive ending, with or without either
  // apostrophe, goes away together with the name.
  const QList<QPair<QString, QString>> cases{
      {QStringLiteral("Zuri und Lena Meier"), QStringLiteral("Patient und Patient Patient")},
      {QStringLiteral("meiers Knie, Meier's Hüfte, MEIER’s Schulter"),
       QStringLiteral("Patient Knie, Patient Hüfte, Patient Schulter")},
      {QStringLiteral("Am Meierhof wohnt Zuri2"), QStringLiteral("Am Meierhof wohnt Patient2")},
      {QStringLiteral("Al kam mit Zuri-Lena"), QStringLiteral("Al kam mit Patient-Patient")},
      {QStringLiteral("Lenas Übung"), QStringLiteral("Patient Übung")},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redactPatientNames(in, names), out) << in.toStdString();
  // A name part holding a special character of patterns is matched as text.
  EXPECT_EQ(redactPatientNames(QStringLiteral("Herr O.Neil, OxNeil"), {QStringLiteral("O.Neil")}),
            QStringLiteral("Herr Patient, OxNeil"));
}

TEST(AiTexts, CleanReportText) {
  // Code fences go first, then a leading title line, whether bare, bold or with a single hash;
  // with two hashes it stays. In the last case nothing is left once both are gone, which shows the
  // title is looked for inside the fence. A line with the bracketed placeholder is dropped whole,
  // and the indent of the next line is kept.
  const QList<QPair<QString, QString>> cases{
      {QStringLiteral("```markdown\n\nBeweglichkeit verbessert.\n```\n"), QStringLiteral("Beweglichkeit verbessert.")},
      {QStringLiteral("**PhysiotherapieBericht**\nText"), QStringLiteral("Text")},
      {QStringLiteral("## Physiotherapiebericht 05.02.\nText"), QStringLiteral("## Physiotherapiebericht 05.02.\nText")},
      {QStringLiteral("# Physiotherapiebericht 05.02.\nText"), QStringLiteral("Text")},
      {QStringLiteral("A\n\n  [FREIRAUM für Notizen]\n  B"), QStringLiteral("A\n\n  B")},
      {QStringLiteral("```text\nphysiotherapiebericht\n```"), QString()},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanReportText(in), out) << in.toStdString();
}

TEST(TherapyReportText, ReadingTheAiReply) {
  struct Case {
    QString reply;
    ParsedReportSections expected;
  };
  // A section runs up to the next known heading, so Übungen and the blank line before it stay in
  // the treatment section, and text before the first heading is dropped. Headings match in any
  // case and order, with or without bold. A lone hyphen or en dash means empty, and of a repeated
  // heading the later one wins. A reply without headings gives three empty sections.
  const QList<Case> cases{
      {QStringLiteral("Vorab\n**Leitsymptomatik:** Schmerz LWS\n\n**Behandlungsstand:**\nMT, KG\n\nÜbungen\n"
                      "Ergebnis: -"),
       {QStringLiteral("Schmerz LWS"), QStringLiteral("MT, KG\n\nÜbungen"), QString()}},
      {QStringLiteral("```\nErgebnis: erst\nleitsymptomatik: –\nErgebnis: zweit\n```"),
       {QString(), QString(), QStringLiteral("zweit")}},
      {QStringLiteral("Nur Text ohne Abschnitte"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseAiReportSections(c.reply), c.expected) << c.reply.toStdString();
}

}  // namespace
}  // namespace tolvane::examinations
