/*
 * Checks the wording of letters to patients, from the greeting and the form of address to titles,
 * recipient lines and the lists of placeholders on offer. Gender, title and salutation arrive as
 * free text, are normalized first and then select a fixed wording. Greetings are mostly tested
 * through fillLetterPlaceholders, so the choice of words and their insertion are covered together.
 * Input that is not recognised leads to a neutral or default wording instead of an error.
 */
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/Salutations.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Names are stored untrimmed, so blanks in a test's data reach the code under test.
Patient patientWith(std::optional<QString> gender, QString first, QString last) {
  Patient p;
  p.gender = std::move(gender);
  p.firstName = std::move(first);
  p.lastName = std::move(last);
  return p;
}

TEST(Salutations, GreetingsByGender) {
  struct Case {
    std::optional<QString> gender;
    const char* first;
    const char* last;
    const char* informal;
    const char* formal;
  };
  // Only male and female use the last name alone; the other cases greet with first and last name.
  // Without any name the formal greeting is just "Guten Tag", with no blank left at its end.
  const std::vector<Case> cases = {
      {QStringLiteral("M"), "Jonas", "  Wagner ", "Lieber", "Sehr geehrter Herr Wagner"},
      {QStringLiteral(" männlich "), "Jonas", "Wagner", "Lieber", "Sehr geehrter Herr Wagner"},
      {QStringLiteral("maennlich"), "Jonas", "Wagner", "Lieber", "Sehr geehrter Herr Wagner"},
      {QStringLiteral("female"), "Eva", "Roth", "Liebe", "Sehr geehrte Frau Roth"},
      {QStringLiteral("Weiblich"), "Eva", "Roth", "Liebe", "Sehr geehrte Frau Roth"},
      {QStringLiteral("divers"), " Kim ", " Lee ", "Hallo", "Guten Tag Kim Lee"},
      {QStringLiteral("notSpecified"), "Kim", "Lee", "Hallo", "Guten Tag Kim Lee"},
      {std::nullopt, "", "", "Hallo", "Guten Tag"},
  };
  for (const Case& c : cases) {
    const Patient p = patientWith(c.gender, QString::fromUtf8(c.first), QString::fromUtf8(c.last));
    const QString filled =
        fillLetterPlaceholders(p, QStringLiteral("Praxis Sonne"), QStringLiteral("{{anrede_lieb}}|{{anrede_formell}},"));
    // The first row must give "Lieber|Sehr geehrter Herr Wagner,". The comma comes from the
    // template, so a greeting that brought its own would show up doubled.
    EXPECT_EQ(filled, QString::fromUtf8(c.informal) + QLatin1Char('|') + QString::fromUtf8(c.formal) + QLatin1Char(','))
        << c.gender.value_or(QStringLiteral("none")).toStdString();
  }
  // Blanks and case are ignored for the short form too, and a text that matches nothing becomes
  // "unknown".
  EXPECT_EQ(normalizedGender(QStringLiteral(" F ")), QStringLiteral("female"));
  EXPECT_EQ(normalizedGender(QStringLiteral("x")), QStringLiteral("unknown"));
}

TEST(Salutations, LetterFillingEmptiesWhatALetterCannotKnowAndKeepsTheRest) {
  const Patient p = patientWith(QStringLiteral("female"), QStringLiteral(" Eva "), QStringLiteral("Roth"));
  const QString text = QStringLiteral(
      "{{patient_vollname}} / {{patient_vorname}} / {{patient_nachname}} bei {{praxis_name}}\n"
      "[{{terminliste}}][{{rechnungsnummer}}][{{aufgaben}}]\nBis {{zahlungsfrist}} {{mahnfrist_tage}} {{unbekannt}}");
  // The bracketed placeholders vanish without a trace, while the deadline ones and the unknown one
  // stay in the letter exactly as written.
  EXPECT_EQ(fillLetterPlaceholders(p, QStringLiteral("Praxis Sonne"), text),
            QStringLiteral("Eva Roth / Eva / Roth bei Praxis Sonne\n[][][]\nBis {{zahlungsfrist}} {{mahnfrist_tage}} "
                           "{{unbekannt}}"));
  // A value is searched by the replacements that follow it, not by earlier ones.
  const Patient odd = patientWith(std::nullopt, QStringLiteral("{{praxis_name}}"), QStringLiteral("{{anrede_lieb}}"));
  // The names go in first, giving "{{praxis_name}} {{anrede_lieb}}". The practice name is replaced
  // after them and turns the first into P; the greeting's turn is already over, so the second
  // stays. Reordering the replacements would change this result.
  EXPECT_EQ(fillLetterPlaceholders(odd, QStringLiteral("P"), QStringLiteral("{{patient_vorname}} {{patient_nachname}}")),
            QStringLiteral("P {{anrede_lieb}}"));
}

TEST(Salutations, ThePatientsChoiceBeforeThePracticesPolicy) {
  struct Case {
    std::optional<QString> policy;
    std::optional<QString> patient;
    Salutation result;
  };
  // A recognised choice of the patient wins over the policy. "du bitte" is not recognised, so the
  // formal policy applies there; with no patient choice, "ask" and an absent policy both end in
  // informal.
  const std::vector<Case> cases = {
      {QStringLiteral("ask"), std::nullopt, Salutation::informal},
      {QStringLiteral(" FORMAL "), QStringLiteral("informal"), Salutation::informal},
      {QStringLiteral("formal"), QStringLiteral("du bitte"), Salutation::formal},
      {QStringLiteral("formal"), std::nullopt, Salutation::formal},
      {std::nullopt, std::nullopt, Salutation::informal},
      {QStringLiteral("informal"), QStringLiteral(" Formal"), Salutation::formal},
      {QString(), QStringLiteral("formal"), Salutation::formal},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveSalutation(c.policy, c.patient), c.result)
        << c.policy.value_or(QStringLiteral("none")).toStdString() << " / "
        << c.patient.value_or(QStringLiteral("none")).toStdString();
  // "ask" is a value of the policy only. Read as a salutation it is unknown and falls back to
  // informal.
  EXPECT_EQ(parseSalutationPolicy(QStringLiteral(" Ask")), SalutationPolicy::ask);
  EXPECT_EQ(parseSalutationPolicy(std::nullopt), SalutationPolicy::informal);
  EXPECT_EQ(parseSalutation(QStringLiteral(" FORMAL ")), Salutation::formal);
  EXPECT_EQ(parseSalutation(QStringLiteral("ask")), Salutation::informal);
}

TEST(Salutations, TitlesAsLettersPrintThem) {
  struct Case {
    std::optional<QString> title;
    const char* normalized;
  };
  // Spellings of known titles meet in one printed form whatever their case, dots or blanks. "Keine
  // Angaben" and "empty" count as no title, and an unlisted title such as "Dipl.-Ing." is merely
  // trimmed.
  const std::vector<Case> cases = {
      {QStringLiteral("dr med"), "Dr. med."},       {QStringLiteral(" Dr. med. "), "Dr. med."},
      {QStringLiteral("drMed"), "Dr. med."},        {QStringLiteral("PROF DR"), "Prof. Dr."},
      {QStringLiteral("prof. dr."), "Prof. Dr."},   {QStringLiteral("Keine Angaben"), ""},
      {QStringLiteral("empty"), ""},                {QStringLiteral(" Dipl.-Ing. "), "Dipl.-Ing."},
      {QStringLiteral("frau"), "Frau"},             {std::nullopt, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeTitle(c.title), QString::fromUtf8(c.normalized)) << c.title.value_or(QString()).toStdString();
}

TEST(Salutations, RecipientLinesFallBackToThePrescriptionThenToPlaceholders) {
  Patient m = patientWith(QStringLiteral("m"), QStringLiteral("Jonas"), QStringLiteral("Wagner"));
  EXPECT_EQ(recipientTitleLine(&m), QString());  // the short form is not a title
  EXPECT_EQ(informalGreetingWord(m.gender), QStringLiteral("Lieber"));
  m.gender = QStringLiteral("Männlich");
  EXPECT_EQ(recipientTitleLine(&m), QStringLiteral("Herr"));
  // An academic title takes the place of Herr; the two are not joined.
  m.title = QStringLiteral("dr");
  EXPECT_EQ(recipientTitleLine(&m), QStringLiteral("Dr."));

  Patient empty;
  Prescription rx;
  rx.firstName = QStringLiteral(" Eva ");
  rx.lastName = QStringLiteral("");
  rx.patientStreet = QStringLiteral("Am Markt");
  rx.patientHouseNumber = QStringLiteral(" 3 ");
  rx.patientZipCode = QStringLiteral("89073");
  rx.patientCity = QStringLiteral("Ulm");
  // The patient has no name, so the prescription's is used, and its empty last name leaves no
  // blank after Eva. The id 12 appears only when neither source has a name.
  EXPECT_EQ(recipientNameLine(&empty, 12, &rx), QStringLiteral("Eva"));
  EXPECT_EQ(recipientStreetLine(&empty, &rx), QStringLiteral("Am Markt 3"));
  EXPECT_EQ(recipientCityLine(&empty, &rx), QStringLiteral("89073 Ulm"));
  EXPECT_EQ(recipientNameLine(nullptr, 12, nullptr), QStringLiteral("Patient 12"));
  EXPECT_EQ(recipientStreetLine(nullptr, nullptr), QStringLiteral("-"));
  EXPECT_EQ(recipientCityLine(nullptr, nullptr), QStringLiteral("-"));
  Patient own = patientWith(std::nullopt, QStringLiteral("Kim"), QStringLiteral("Lee"));
  own.city = QStringLiteral("Berlin");
  // The line is not mixed from two sources: once the patient has a city, the prescription's 89073
  // is not put in front of it, although the patient's own postal code is missing.
  EXPECT_EQ(recipientCityLine(&own, &rx), QStringLiteral("Berlin"));
}

TEST(Salutations, PlaceholderListsAndLongDashes) {
  const QList<PlaceholderInfo> recall = templatePlaceholders(QStringLiteral("recall"));
  ASSERT_EQ(recall.size(), 7);
  // Entries are read by index, so the order of the list is part of what is tested, not just its
  // size.
  EXPECT_EQ(recall[5].placeholder, QStringLiteral("{{praxis_telefon}}"));
  EXPECT_EQ(recall[5].description, QStringLiteral("Telefonnummer der Praxis (aus den Stammdaten)"));
  // These lists are chosen by a template's title rather than by a key like "recall". value(2)
  // gives a default entry if the list is too short, so the check fails instead of reading past the
  // end.
  EXPECT_EQ(placeholdersForTitle(QStringLiteral("Mahnung")).size(), 11);
  EXPECT_EQ(placeholdersForTitle(QStringLiteral("Eigene Vorlage")).value(2).placeholder,
            QStringLiteral("{{patient_vollname}}"));
  EXPECT_EQ(directMailPlaceholders().last().placeholder, QStringLiteral("{{statistik_geschlecht}}"));
  // The name is passed without its braces, and only the start of the description is compared.
  EXPECT_TRUE(placeholderInfo(QStringLiteral("anrede_formell"))
                  .description.startsWith(QStringLiteral("Formelle Anrede inkl. Nachname, z. B. Sehr geehrter Herr ")));
  // Both the en dash and the em dash become a plain hyphen; the blanks around them and the umlaut
  // stay.
  EXPECT_EQ(replaceLongDashes(QStringLiteral("Termin – heute — morgen - übermorgen")),
            QStringLiteral("Termin - heute - morgen - übermorgen"));
}

}  // namespace
}  // namespace tolvane
