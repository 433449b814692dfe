// The pure rules of the setting steps: sender address and domain, the PIN
// messages, the no-show fee and the summary rows.
#include "onboarding/OnboardingRules.h"

#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

TEST(SenderDomain, TheOwnMailDomainWinsOverTheWebsiteAndFreeMailGivesNone) {
  struct Case {
    const char* email;
    const char* website;
    std::optional<QString> domain;
  };
  for (const Case& c : {Case{"info@praxis-markt.example", "https://www.anderes.example/x", "praxis-markt.example"},
                        Case{"praxis@gmx.de", "https://www.praxis-markt.example/kontakt", "praxis-markt.example"},
                        Case{"", "physio", std::nullopt}, Case{"a@gmail.com", "", std::nullopt},
                        Case{"a@gmail.com", "web.de", std::nullopt}, Case{" Info@Praxis.Example ", "", "praxis.example"}})
    EXPECT_EQ(suggestedSenderDomain(c.email, c.website), c.domain) << c.email << " / " << c.website;
  // Pins the size of the list, so adding or removing a free mail domain means changing this number
  // too.
  EXPECT_EQ(onboardingFreeMailDomains().size(), 28);
  EXPECT_EQ(senderAddressPrefill(" Info@Praxis-Markt.example"), "info@praxis-markt.example");
  // A free mail address is not prefilled at all; unlike the domain suggestion, there is no second
  // source to fall back on.
  EXPECT_EQ(senderAddressPrefill("praxis@gmx.de"), std::nullopt);
}

TEST(SenderDomain, AnAddressIsCheckedBeforeAnythingIsConnected) {
  const QString invalid = "Bitte eine gültige E-Mail-Adresse angeben (z. B. mail@praxis-muster.example).";
  // A missing local part, a missing at sign, a domain without a dot and an empty text all end in
  // the same message.
  for (const char* address : {"@praxis.example", "mail", "mail@praxis", ""})
    EXPECT_EQ(senderAddressProblem(address), invalid) << address;
  // The address is trimmed and put in lower case before the free mail lookup, so "WEB.de " is
  // still recognised.
  EXPECT_EQ(senderAddressProblem("Mail@WEB.de "),
            "Für den Versand von der eigenen Adresse braucht es eine eigene Domain — Adressen von Freemail-Anbietern "
            "(z. B. web.de) lassen sich nicht verbinden.");
  QString domain;
  // No value means no problem. The domain pointer is optional, as the calls above omit it, and on
  // success it receives the normalised domain.
  EXPECT_EQ(senderAddressProblem(" Mail@Praxis-Markt.Example ", &domain), std::nullopt);
  EXPECT_EQ(domain, "praxis-markt.example");
}

TEST(PinStep, TheMessagesComeInTheirOrder) {
  const QString length = "Der PIN muss 6 Ziffern haben.";
  struct Case {
    const char* pin;
    const char* repeat;
    std::optional<QString> message;
  };
  // The first rule that fails gives the message: length and digits, three equal digits, a running
  // sequence, a year, then the repeat. "111980" contains 1980 but is reported for its three ones.
  // Sequences wrap between 9 and 0 in both directions, as in "890123" and "109876", while "123457"
  // breaks off after five digits and passes. Years count at any position: "519854" holds 1985 and
  // "320991" holds 2099, but 1899 in "318995" and 2100 in "521006" are outside the range. Two
  // empty inputs give no message.
  for (const Case& c : {Case{"", "", std::nullopt}, Case{"", "583920", length}, Case{"58392", "58392", length},
                        Case{"58a920", "", length},
                        Case{"111980", "", "Zu einfach: Keine drei gleichen Ziffern hintereinander."},
                        Case{"890123", "", "Zu einfach: Keine fortlaufende Zahlenfolge."},
                        Case{"109876", "", "Zu einfach: Keine fortlaufende Zahlenfolge."},
                        Case{"123457", "123457", std::nullopt},
                        Case{"519854", "", "Zu einfach: Keine Jahreszahlen."},
                        Case{"320991", "", "Zu einfach: Keine Jahreszahlen."},
                        Case{"318995", "318995", std::nullopt}, Case{"521006", "521006", std::nullopt},
                        Case{"583920", "583921", "Beide Eingaben müssen übereinstimmen."},
                        Case{" 583920 ", "583920", std::nullopt}})
    EXPECT_EQ(pinErrorFor(c.pin, c.repeat), c.message) << c.pin << " / " << c.repeat;
}

TEST(NoShowFee, TypedAmountsAreReadAsCentsOfAtLeastOne) {
  // The comma is the decimal sign and the point groups thousands. A single decimal counts as tens
  // of cents, so "12,5" is 1250.
  for (const auto& [text, cents] : {std::pair{"0,01", 1}, std::pair{"12", 1200}, std::pair{"12,5", 1250},
                                    std::pair{"1.234,56", 123456}})
    EXPECT_EQ(noShowFeeFromText(text), cents) << text;
  // Zero is refused in the same way as unreadable text, so a returned fee is at least one cent.
  for (const char* refused : {"", "0", "0,00", "abc"}) EXPECT_EQ(noShowFeeFromText(refused), std::nullopt) << refused;
}

TEST(Summary, AnUntouchedWizardShowsOnlyThePractice) {
  // A blank practice name is replaced by "Deine Praxis". The third argument is the fee in cents,
  // which makes no row by itself.
  EXPECT_EQ(summaryRows(OnboardingState{}, "  ", std::nullopt),
            (QList<SummaryRow>{{"Praxis", "Deine Praxis"}}));
}

TEST(Summary, EachAnswerGivesItsRowInOrder) {
  OnboardingState s;
  s.salutation = SalutationPolicy::ask;
  // The salutation has a value from the start, so this flag is what tells an answer from the
  // default.
  s.salutationChosen = true;
  s.billing = BillingChoice::statutoryOnly;
  s.noShowFeeEnabled = true;
  s.ownLetterStationery = false;
  s.durationPreset = AppointmentDurationPreset::always25Minutes;
  s.slotMinutes = 15;
  s.showWeekends = true;
  s.homeVisits = false;
  s.onlineBooking = OnlineBookingChoice::withConfirmation;
  s.onlineBookingMaxPerWeek = 2;
  s.onlineBookingMinGapDays = 1;
  s.team = TeamChoice::team;
  // Differs from the two therapists below on purpose: the team row must show 2, not 5.
  s.teamCount = 5;
  s.therapists = {OnboardingTherapistDraft{.id = 1, .firstName = QStringLiteral("Ina"), .lastName = QStringLiteral("Berg")},
                  OnboardingTherapistDraft{.id = 2, .firstName = QStringLiteral("Tom"), .lastName = QStringLiteral("Kern")}};
  s.importResult = PatientImportResult{.imported = 12};
  // The fee arrives as cents and is shown in euros, 1250 as "12,50 €".
  const QList<SummaryRow> rows = summaryRows(s, "Praxis am Markt", 1250);
  EXPECT_EQ(rows, (QList<SummaryRow>{{"Praxis", "Praxis am Markt"},
                                     {"Ansprache", "Patienten fragen"},
                                     {"Abrechnung", "Nur gesetzlich"},
                                     {"Ausfallhonorar", "12,50 €"},
                                     {"Briefpapier", "Weißes Papier"},
                                     {"Terminlänge", "25 Minuten · Raster 15 Min."},
                                     {"Kalender", "Mit Wochenende"},
                                     {"Hausbesuche", "Nein"},
                                     {"Online-Buchung", "Mit Bestätigung · max. 2/Woche · 1 Pausentag"},
                                     {"Team", "Team · 2 Therapeuten"},
                                     {"Patienten", "12 importiert"}}));
  // Without a weekly limit its part disappears together with its separator, and two gap days take
  // the plural.
  s.onlineBookingMaxPerWeek = std::nullopt;
  s.onlineBookingMinGapDays = 2;
  s.noShowFeeEnabled = false;
  const QList<SummaryRow> other = summaryRows(s, "", 1250);
  // A fee that was declined still has its row, so the positions of the later rows do not move and
  // the booking row stays at index 8.
  EXPECT_EQ(other[3], (SummaryRow{"Ausfallhonorar", "Keins"}));
  EXPECT_EQ(other[8], (SummaryRow{"Online-Buchung", "Mit Bestätigung · 2 Pausentage"}));
}

// The team row counts the therapists entered, which the completion
// creates, whatever size was planned on the team step.
TEST(Summary, TheTeamRowCountsTheTherapistsEnteredNotThePlannedSize) {
  // Builds the given number of drafts with ids from 1; a count of 0 gives an empty list.
  const auto drafts = [](int count) {
    QList<OnboardingTherapistDraft> list;
    for (int i = 1; i <= count; ++i)
      list << OnboardingTherapistDraft{.id = i, .firstName = QStringLiteral("Vor%1").arg(i), .lastName = QStringLiteral("Name")};
    return list;
  };
  struct Case {
    TeamChoice team;
    int planned;
    int entered;
    const char* expected;
  };
  // Planned and entered sizes mostly differ, so a row built from the planned size would fail. One
  // therapist takes the singular, none has its own wording, and working alone ignores both
  // numbers.
  for (const Case& c : {Case{TeamChoice::team, 2, 1, "Team · 1 Therapeut"},
                        Case{TeamChoice::team, 2, 2, "Team · 2 Therapeuten"},
                        Case{TeamChoice::team, 5, 6, "Team · 6 Therapeuten"},
                        Case{TeamChoice::team, 3, 0, "Team · noch keine Therapeuten angelegt"},
                        Case{TeamChoice::solo, 2, 1, "Alleine"}}) {
    OnboardingState s;
    s.team = c.team;
    s.teamCount = c.planned;
    s.therapists = drafts(c.entered);
    const QList<SummaryRow> rows = summaryRows(s, "", std::nullopt);
    // Practice and team are the only rows here, as nothing else was answered. Asserted because
    // rows[1] is read next.
    ASSERT_EQ(rows.size(), 2) << c.expected;
    EXPECT_EQ(rows[1], (SummaryRow{"Team", QString::fromUtf8(c.expected)})) << c.planned << " planned, " << c.entered;
  }
}

}  // namespace
}  // namespace tolvane::onboarding
