// What a typed chat message says besides a question, and the protection of
// patients' names in what the help assistant sends.
#include "help/chat/PatientNameGuard.h"
#include "help/chat/SmallTalk.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

TEST(SmallTalkTest, NormalisingKeepsGermanLettersApostrophesAndHyphens) {
  // The comma, exclamation mark and question mark go, and a space stands at each end, so a word
  // can be looked for with spaces around it even when it comes first or last.
  EXPECT_EQ(normaliseUtterance(QStringLiteral("Grüß Gott, Tol! Wie geht's dem E-Mail-Versand?")),
            QStringLiteral(" grüß gott tol wie geht's dem e-mail-versand "));
  // Digits and punctuation all drop out, which leaves just the two outer spaces, and so no words
  // in the next check.
  EXPECT_EQ(normaliseUtterance(QStringLiteral("123 ?! ...")), QStringLiteral("  "));
  EXPECT_TRUE(utteranceWords(normaliseUtterance(QStringLiteral("42!"))).isEmpty());
}

TEST(SmallTalkTest, TheRecognisersOnTheirCases) {
  enum Kind { insult, greeting, goBack, hintComplaint, praise, thanks, pureThanks, whatsNew };
  struct Case {
    const char* text;
    // The recognisers that must say yes; every kind left out must say no.
    QList<Kind> yes;
  };
  const QList<Case> cases = {
      {"1234 !!!", {}},
      {"Hallo", {greeting}},
      {"Na", {greeting}},
      {"Na du?", {greeting}},
      {"Guten Morgen zusammen", {greeting}},
      {"Na, wie lege ich ein Rezept an", {}},
      {"Zurück an deinen Platz", {goBack}},
      {"Tol bitte zurück", {goBack}},
      {"Geh zurück", {goBack}},
      {"Wie komme ich zurück?", {}},
      {"zurück zum Kalender", {}},
      {"Du bist toll", {praise}},
      {"\U0001F44D", {praise}},
      {"du bist nicht toll", {insult}},
      {"nicht schlecht", {}},
      {"Danke!", {thanks, pureThanks}},
      {"Vielen Dank Tol", {thanks, pureThanks}},
      {"Danke, wie drucke ich den Tagesplan?", {thanks}},
      {"Halt die Klappe", {insult, hintComplaint}},
      {"Du bist so ein Vollidiot", {insult}},
      {"Das war echt schlecht", {insult}},
      {"Was ist neu?", {whatsNew}},
      {"Gibt es Updates", {whatsNew}},
      {"neuer Patient", {}},
  };
  for (const Case& c : cases) {
    // The texts hold umlauts and an emoji, so they are decoded as UTF-8.
    const QString t = QString::fromUtf8(c.text);
    // A negation turns the sense: "du bist nicht toll" is an insult and no praise, while "nicht
    // schlecht" is neither.
    EXPECT_EQ(isInsult(t), c.yes.contains(insult)) << c.text << " insult";
    // "Na" greets by itself or with "du", but not in front of a question such as "Na, wie lege ich
    // ein Rezept an".
    EXPECT_EQ(isGreeting(t), c.yes.contains(greeting)) << c.text << " greeting";
    // The word "zurück" isn't enough: "Geh zurück" is a command, "Wie komme ich zurück?" a
    // question.
    EXPECT_EQ(isGoBackCommand(t), c.yes.contains(goBack)) << c.text << " go back";
    EXPECT_EQ(isHintComplaint(t), c.yes.contains(hintComplaint)) << c.text << " hint complaint";
    EXPECT_EQ(isPraise(t), c.yes.contains(praise)) << c.text << " praise";
    EXPECT_EQ(isThanks(t), c.yes.contains(thanks)) << c.text << " thanks";
    // Thanks followed by a question are thanks but not pure thanks, which tells them apart from a
    // bare "Danke!".
    EXPECT_EQ(isPureThanks(t), c.yes.contains(pureThanks)) << c.text << " pure thanks";
    EXPECT_EQ(asksWhatsNew(t), c.yes.contains(whatsNew)) << c.text << " what's new";
  }
}

const QList<PatientName> kZuri = {{QStringLiteral("Zuri"), QStringLiteral("Müller")}};

// The whole form is replaced, title or initial included, in capitals or small letters alike. The
// replacement is not inflected, hence "für der Patient".
TEST(PatientNameGuardTest, TheWrittenFormsOfANameBecomeThePatient) {
  // The initial is the first name's: Z., as the forms are built from it.
  for (const char* form : {"Zuri Müller", "Müller Zuri", "Müller, Zuri", "Z. Müller", "Z.Müller", "Müller, Z.",
                           "Frau Müller", "Herrn Müller", "Hr. Müller", "Fr Müller", "ZURI MÜLLER", "frau müller"})
    EXPECT_EQ(anonymisePatientNames(QStringLiteral("Termin für %1 verschieben").arg(QString::fromUtf8(form)), kZuri),
              QStringLiteral("Termin für der Patient verschieben"))
        << form;
  // A last name alone is left as it is, and so is one inside a longer word. "A. Müller" stays
  // because the patient's initial is Z.
  for (const char* kept : {"Müller", "Müllerstraße 3", "Annamüller", "A. Müller"})
    EXPECT_EQ(anonymisePatientNames(QString::fromUtf8(kept), kZuri), QString::fromUtf8(kept)) << kept;
}

TEST(PatientNameGuardTest, TheGuardRefusesTitleAndFirstNameMentions) {
  struct Case {
    const char* text;
    bool mention;
  };
  for (const Case& c : {Case{"Wie buche ich frau müller um?", true}, Case{"Rezept von Hr. Müller", true},
                        Case{"Zuri hat bei Müller angerufen", true}, Case{"Herrn Müller anrufen", false},
                        Case{"Müller", false}, Case{"Wie lege ich ein Rezept an?", false}})
    EXPECT_EQ(containsPatientName(QString::fromUtf8(c.text), kZuri), c.mention) << c.text;
}

TEST(PatientNameGuardTest, ShortNamesAndSeveralPatientsOfOneName) {
  // A one-letter last name is ignored; a one-letter first name still gives the initial forms.
  const QList<PatientName> shortLast = {{QStringLiteral("Zuri"), QStringLiteral("M")}};
  EXPECT_EQ(anonymisePatientNames(QStringLiteral("Frau M"), shortLast), QStringLiteral("Frau M"));
  EXPECT_FALSE(containsPatientName(QStringLiteral("Frau M"), shortLast));
  const QList<PatientName> shortFirst = {{QStringLiteral("Z"), QStringLiteral("Müller")}};
  EXPECT_EQ(anonymisePatientNames(QStringLiteral("Z. Müller"), shortFirst), QStringLiteral("der Patient"));
  const QList<PatientName> two = {{QStringLiteral("Zuri"), QStringLiteral("Müller")},
                                  {QStringLiteral("Ben"), QStringLiteral("Müller")}};
  // "Ben Müller" matches the second patient, while "Frau Müller" fits both and is still replaced
  // just once.
  EXPECT_EQ(anonymisePatientNames(QStringLiteral("Ben Müller und Frau Müller"), two),
            QStringLiteral("der Patient und der Patient"));
}

}  // namespace
}  // namespace tolvane::help
