/*
 * Checks the German notices raised for a prescription: start and validity deadlines, gaps between
 * treatments, weekly frequency, exemption at the turn of the year, and limits on remedies and
 * video therapy. Most tests fix the current time and step it across a boundary, so that the last
 * quiet day and the first warning day are both pinned down. The single checks are called directly
 * where they exist, while deadlineNotices and prescriptionNoticesFor are tested as the calls that
 * gather several notices. Titles and texts are compared literally, so a change of wording needs a
 * change here.
 */
#include "appointments/PrescriptionNotices.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;
using Sev = GkvDeadlineSeverity;

QDate noticeDate(int y, int m, int day) { return QDate(y, m, day); }

// A statutory prescription without a validity end, frequency or co-payment status. Tests add the
// one entry they are about, which keeps notices of other kinds out of their results.
Prescription noticeRx(const DateTime& issued, qint64 count = 10) {
  Prescription p;
  p.id = 1;
  p.formType = QStringLiteral("statutory");
  p.issueDate = issued;
  p.numberOfAppointments = count;
  return p;
}

QStringList titlesOf(const QList<PrescriptionNotice>& notices) {
  QStringList titles;
  for (const auto& n : notices) titles.append(n.title);
  return titles;
}

TEST(DeadlineNotices, WarnOfTheTreatmentStart) {
  const Prescription p = noticeRx(at(2025, 3, 1));  // deadline 29.03.
  // The deadline is 28 days after the issue date. The notice starts 7 days before it, on 22 March,
  // and the deadline day itself still counts as in time until midnight. A first appointment
  // planned for 31 March brings the warning as early as 10 March, because the plan already misses
  // the deadline; once that day has passed, the start counts as missed.
  const struct {
    DateTime now;
    QList<DateTime> starts;
    QStringList titles;
  } cases[] = {
      {at(2025, 3, 21, 12), {}, {}},
      {at(2025, 3, 22, 12), {}, {QStringLiteral("Behandlungsbeginn läuft ab")}},
      {at(2025, 3, 29, 23), {}, {QStringLiteral("Behandlungsbeginn läuft ab")}},
      {at(2025, 3, 30, 0, 30), {}, {QStringLiteral("Behandlungsbeginn versäumt")}},
      {at(2025, 3, 10, 12), {at(2025, 3, 31, 9)}, {QStringLiteral("Behandlungsbeginn läuft ab")}},
      {at(2025, 4, 2, 12), {at(2025, 3, 31, 9)}, {QStringLiteral("Behandlungsbeginn versäumt")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now.toIso8601String().toStdString());
    // The whole list of titles is compared, so an additional notice of another kind fails the case
    // too. The last argument is the number of units already planned, here one for each start.
    EXPECT_EQ(titlesOf(deadlineNotices(p, c.starts, std::nullopt, true, c.now, c.starts.size())), c.titles);
  }
  // Indexing [0] relies on the table above having shown that exactly one notice is returned for
  // this moment.
  EXPECT_EQ(deadlineNotices(p, {}, std::nullopt, true, at(2025, 3, 22, 12), 0)[0].text,
            QStringLiteral("Die Behandlung muss bis zum 29.03.2025 beginnen, sonst verliert die Verordnung ihre "
                           "Gültigkeit."));
  EXPECT_EQ(deadlineNotices(p, {at(2025, 3, 31, 9)}, std::nullopt, true, at(2025, 4, 2, 12), 1)[0].text,
            QStringLiteral("Die Behandlung hätte bis zum 29.03.2025 beginnen müssen, der erste Termin liegt aber am "
                           "31.03.2025. Die Verordnung ist damit ungültig — beim Arzt eine neue anfordern."));
  // Off for private forms, without statutory billing and for the orphan placeholder.
  Prescription privateOne = p;
  // The date used below, 30 March, is past the deadline, so the same prescription on a statutory
  // form would give a notice. The empty lists therefore come from the form type and from the
  // billing flag.
  privateOne.formType = QStringLiteral("private");
  EXPECT_TRUE(deadlineNotices(privateOne, {}, std::nullopt, true, at(2025, 3, 30, 12), 0).isEmpty());
  EXPECT_TRUE(deadlineNotices(p, {}, std::nullopt, false, at(2025, 3, 30, 12), 0).isEmpty());
}

TEST(DeadlineNotices, WarnOfTheValidityEnd) {
  Prescription p = noticeRx(at(2025, 3, 1), 6);
  p.validUntil = at(2025, 5, 31);
  // Both visits lie before the start deadline of 29 March, so the treatment has begun in time and
  // the validity end is what remains to be checked.
  const QList<DateTime> starts{at(2025, 3, 3, 9), at(2025, 3, 10, 9)};
  // The warning opens 7 days before the end: nothing on 23 May, a notice on 24 May. The last day
  // is still valid, and from 1 June the text says that the open units lapse. With 6 units
  // prescribed and 2 passed as planned, 6 - 2 = 4 are open.
  const struct {
    DateTime now;
    std::optional<QString> text;
  } cases[] = {
      {at(2025, 5, 23, 12), {}},
      {at(2025, 5, 24, 12), QStringLiteral("Die Verordnung ist bis zum 31.05.2025 gültig. Es sind noch 4 Einheiten offen.")},
      {at(2025, 6, 1, 12),
       QStringLiteral("Die Verordnung war bis zum 31.05.2025 gültig. Die 4 offenen Einheiten verfallen.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now.toIso8601String().toStdString());
    std::optional<QString> found;
    // The list may hold notices of other kinds as well, so the one about validity is picked out by
    // the start of its title.
    for (const auto& n : deadlineNotices(p, starts, std::nullopt, true, c.now, 2)) {
      if (n.title.startsWith(QStringLiteral("Verordnung"))) found = n.text;
    }
    EXPECT_EQ(found, c.text);
  }
  bool allPlanned = false;
  // The starts are still the same two, but 6 is passed as the planned units. The open units thus
  // follow from this argument and not from the length of the starts list.
  for (const auto& n : deadlineNotices(p, starts, std::nullopt, true, at(2025, 5, 30, 12), 6)) {
    allPlanned = allPlanned || n.text.endsWith(QStringLiteral("Alle Termine sind geplant."));
  }
  EXPECT_TRUE(allPlanned);
}

TEST(TreatmentGaps, BorderlineInterruptedAndThreatened) {
  const QDate today = noticeDate(2025, 4, 10);
  // Only the days between two treatments count: from 1 to 16 March there are 14, which is the
  // borderline, and to 17 March 15, which is an interruption. A gap that ends after today is
  // worded as a threat. After the last treatment the next one is due 15 days later, so 31 March
  // leads to 15 April. That notice is left out while the due day is far off, or when all 10 units
  // are booked; a gap between two booked days is reported even then.
  const struct {
    const char* name;
    QList<QDate> days;
    int booked;
    std::optional<QString> title;
    QString textStart;
  } cases[] = {
      {"14 days without treatment", {noticeDate(2025, 3, 1), noticeDate(2025, 3, 16)}, 10, QStringLiteral("Unterbrechung: Grenzfall"),
       QStringLiteral("Zwischen dem 01.03.2025 und dem 16.03.2025 liegen genau 14 Tage ohne Behandlung.")},
      {"15 days in the past", {noticeDate(2025, 3, 1), noticeDate(2025, 3, 17)}, 2, QStringLiteral("Unterbrechung über 14 Tage"),
       QStringLiteral("Zwischen dem 01.03.2025 und dem 17.03.2025 liegen 15 Tage ohne Behandlung.")},
      {"15 days ahead", {noticeDate(2025, 4, 1), noticeDate(2025, 4, 17)}, 2, QStringLiteral("Unterbrechung droht"),
       QStringLiteral("Zwischen dem 01.04.2025 und dem geplanten Termin am 17.04.2025 lägen 15 Tage ohne Behandlung.")},
      {"last treatment 10 days ago", {noticeDate(2025, 3, 31)}, 1, QStringLiteral("Unterbrechung droht"),
       QStringLiteral("Der nächste Termin muss bis zum 15.04.2025 stattfinden")},
      {"last treatment 16 days ago", {noticeDate(2025, 3, 25)}, 1, QStringLiteral("Unterbrechung über 14 Tage"),
       QStringLiteral("Der letzte Termin war am 25.03.2025, seitdem 15 Tage ohne Behandlung.")},
      {"last treatment 5 days ago", {noticeDate(2025, 4, 5)}, 1, {}, {}},
      {"last treatment long ago but all booked", {noticeDate(2025, 3, 1)}, 10, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = checkTreatmentGaps(today, 10, c.days, c.booked);
    // Turning the result into an optional title lets one comparison cover both the kind of notice
    // and its absence.
    EXPECT_EQ(found ? std::optional<QString>(found->title) : std::nullopt, c.title);
    // Cases without a notice have an empty textStart, so the text is looked at only when there is
    // one.
    if (found) {
      EXPECT_TRUE(found->text.startsWith(c.textStart)) << found->text.toStdString();
    }
  }
}

TEST(WeeklyFrequency, CountsWeeksOverAndUnderExceptTheFirstAndLast) {
  Prescription p = noticeRx(at(2025, 3, 1));
  p.frequencyPerWeekMin = 2;
  p.frequencyPerWeekMax = 3;
  // Weeks of 3 (1 day), 10 (4 days), 17 (1 day), 24 (2 days), 31 March (1 day).
  const QList<QDate> days{noticeDate(2025, 3, 5),  noticeDate(2025, 3, 10), noticeDate(2025, 3, 11), noticeDate(2025, 3, 12), noticeDate(2025, 3, 13),
                          noticeDate(2025, 3, 19), noticeDate(2025, 3, 24), noticeDate(2025, 3, 26), noticeDate(2025, 4, 2)};
  // With 2 to 3 visits a week prescribed, the 4 days in the week of 10 March are too many and the
  // single day in the week of 17 March is too few. The weeks of 3 and 31 March also have one day
  // each but are the first and last, which may be incomplete, so they raise nothing.
  const auto notices = checkWeeklyFrequency(p, days);
  ASSERT_EQ(notices.size(), 2);
  EXPECT_EQ(notices[0].title, QStringLiteral("Frequenz überschritten"));
  EXPECT_EQ(notices[0].text, QStringLiteral("In der Woche (ab 10.03.2025) sind mehr Termine geplant als verordnet. "
                                            "Verordnet sind 2–3× pro Woche — Abweichungen nur nach Absprache mit dem "
                                            "Arzt und mit Vermerk auf der Verordnung."));
  EXPECT_EQ(notices[1].title, QStringLiteral("Frequenz unterschritten"));
  EXPECT_TRUE(notices[1].text.startsWith(QStringLiteral("In der Woche (ab 17.03.2025) sind weniger Termine")));

  // With equal limits the text names one number instead of a range. The week of 10 March remains
  // over the limit, so there is still a first notice to index.
  p.frequencyPerWeekMax = 2;
  EXPECT_TRUE(checkWeeklyFrequency(p, days)[0].text.contains(QStringLiteral("Verordnet sind 2× pro Woche")));
  // A recorded consultation silences the check in both directions, although the days themselves
  // are unchanged.
  p.doctorConsultFrequencyAt = at(2025, 3, 12);
  EXPECT_TRUE(checkWeeklyFrequency(p, days).isEmpty());
  // And none after a doctor consultation through the full notices either.
  QList<DateTime> starts;
  for (const QDate& day : days) starts.append(DateTime::local(day.year(), day.month(), day.day(), 9));
  EXPECT_FALSE(titlesOf(deadlineNotices(p, starts, std::nullopt, true, at(2025, 4, 3), 9))
                   .contains(QStringLiteral("Frequenz überschritten")));
}

TEST(DeadlineNotices, ExemptionAcrossTheTurnOfTheYear) {
  Prescription p = noticeRx(at(2025, 12, 1));
  p.coPaymentStatus = QStringLiteral("exempt");
  // The last visit falls in the new year, so the treatment runs across the date at which an
  // exemption has to be looked at again.
  const QList<DateTime> starts{at(2025, 12, 10, 9), at(2025, 12, 17, 9), at(2025, 12, 23, 9), at(2026, 1, 2, 9)};
  const QString title = QStringLiteral("Befreiung zum Jahreswechsel prüfen");
  // The notice appears on 25 December, 7 days before 1 January, and not yet on the 24th.
  EXPECT_FALSE(titlesOf(deadlineNotices(p, starts, std::nullopt, true, at(2025, 12, 24, 12), 4)).contains(title));
  EXPECT_TRUE(titlesOf(deadlineNotices(p, starts, std::nullopt, true, at(2025, 12, 25, 8), 4)).contains(title));
  // An exemption date of 31 December stops short of the new year and leaves the notice standing; 1
  // January reaches it and removes the notice.
  EXPECT_TRUE(titlesOf(deadlineNotices(p, starts, at(2025, 12, 31), true, at(2025, 12, 25, 8), 4)).contains(title));
  EXPECT_FALSE(titlesOf(deadlineNotices(p, starts, at(2026, 1, 1), true, at(2025, 12, 25, 8), 4)).contains(title));
}

TEST(PrescriptionNoticesFor, AddsTheCrossChecksAfterTheDeadlines) {
  // Two units are prescribed and two appointments follow, the first well before the start
  // deadline. No deadline notice is due, which leaves the two cross-checks alone in the list.
  Prescription p = noticeRx(at(2025, 3, 1), 2);
  p.therapyReportRequested = true;
  Appointment a = testrows::appointment(1, at(2025, 3, 3, 9), at(2025, 3, 3, 9, 30));
  a.homeVisit = true;
  Appointment b = testrows::appointment(2, at(2025, 3, 5, 9), at(2025, 3, 5, 9, 30));
  const auto notices = prescriptionNoticesFor(p, {a, b}, std::nullopt, true, at(2025, 3, 6, 12), {});
  ASSERT_EQ(notices.size(), 2);
  EXPECT_EQ(notices[0].title, QStringLiteral("Hausbesuch nicht verordnet"));
  EXPECT_FALSE(notices[0].isDeadline);
  EXPECT_EQ(notices[1].title, QStringLiteral("Therapiebericht fehlt"));
  // Before every appointment has ended the report is not asked for yet.
  EXPECT_EQ(prescriptionNoticesFor(p, {a, b}, std::nullopt, true, at(2025, 3, 5, 9, 10), {}).size(), 1);
}

Treatment noticeTreatment(qint64 id, const QString& name, std::optional<QString> position, std::optional<QString> shortName = {}) {
  Treatment t;
  t.id = id;
  t.name = name;
  t.positionNumber = position;
  t.shortName = shortName;
  return t;
}

TEST(RemedyLimits, CountPrimaryRemediesAndVideoTherapy) {
  // The last two have no short name, so the notice falls back to their full names in its list: KG,
  // MT, KG-Gerät, Massage.
  const QList<Treatment> four{noticeTreatment(1, QStringLiteral("Krankengymnastik"), QStringLiteral("20501"), QStringLiteral("KG")),
                              noticeTreatment(2, QStringLiteral("Manuelle Therapie"), QStringLiteral("20507"), QStringLiteral("MT")),
                              noticeTreatment(3, QStringLiteral("KG-Gerät"), QStringLiteral("20508")),
                              noticeTreatment(4, QStringLiteral("Massage"), QStringLiteral("20201"))};
  Treatment initial = noticeTreatment(5, QStringLiteral("Erstbefund"), QStringLiteral("20523"));
  initial.initialConsultation = true;
  // Five treatments, but the home visit and the initial consultation do not count as primary
  // remedies. That leaves 3, which is just within the limit.
  const QList<Treatment> withOthers = QList<Treatment>{four[0], four[1], four[2],
                                                      noticeTreatment(6, QStringLiteral("Hausbesuch"), QStringLiteral("29933")),
                                                      initial};
  const auto fourNotices = checkPrimaryRemedyLimits({}, PrescriptionFormType::statutory, four, {}, false);
  ASSERT_EQ(fourNotices.size(), 1);
  EXPECT_EQ(fourNotices[0].title, QStringLiteral("Mehr als 3 vorrangige Heilmittel"));
  EXPECT_EQ(fourNotices[0].text, QStringLiteral("4 vorrangige Heilmittel stehen am Rezept (KG, MT, KG-Gerät, Massage). Eine "
                                                "Verordnung trägt höchstens 3 — Rolle prüfen oder mit dem Arzt klären."));
  EXPECT_TRUE(checkPrimaryRemedyLimits({}, PrescriptionFormType::statutory, withOthers, {}, false).isEmpty());
  // The map goes from treatment id to role. Marking treatment 4 as supplementary brings the count
  // down from 4 to 3, and the spaces around the role must not matter.
  EXPECT_TRUE(checkPrimaryRemedyLimits({}, PrescriptionFormType::statutory, four, {{4, QStringLiteral(" supplementary ")}},
                                       false)
                  .isEmpty());

  // The first two entries are video appointments on the same day, and the text names that day
  // once. The third is marked as video too but has its last flag set, which keeps 05.03.2025 out
  // of the text.
  const QList<TreatmentDayEntry> entries{{at(2025, 3, 3, 9), {four[0]}, true, false},
                                         {at(2025, 3, 3, 15), {four[1]}, true, false},
                                         {at(2025, 3, 5, 9), {four[0]}, true, true}};
  // The final argument says that the doctor has ruled out video therapy. The check applies to the
  // private form as well, and no treatments need to be on the prescription for it.
  const auto video = checkPrimaryRemedyLimits(entries, PrescriptionFormType::private_, {}, {}, true);
  ASSERT_EQ(video.size(), 1);
  EXPECT_EQ(video[0].text, QStringLiteral("Der Arzt hat Videotherapie ausgeschlossen, ein Termin ist aber als "
                                          "Videotherapie markiert (03.03.2025). Den Termin in Präsenz erbringen oder "
                                          "die Markierung entfernen."));
  // Here the remedies are counted per day and across appointments: 2 in the morning and 1 in the
  // afternoon make 3. That is too many for this form type, whereas 3 on a statutory prescription
  // passed above.
  const QList<TreatmentDayEntry> blankoDay{{at(2025, 3, 3, 9), {four[0], four[1]}, false, false},
                                           {at(2025, 3, 3, 15), {four[2]}, false, false}};
  const auto blanko = checkPrimaryRemedyLimits(blankoDay, PrescriptionFormType::statutoryBlanko, {}, {}, false);
  ASSERT_EQ(blanko.size(), 1);
  EXPECT_TRUE(blanko[0].text.endsWith(QStringLiteral("Betroffen: 03.03.2025.")));
}

}  // namespace
}  // namespace tolvane
