// The messages page's lists as tables: bulk statistics mails gathered by
// batch or by a 15-second window, undelivered rows first, the stable sorts
// with their tie rule, the search filters, and the avatar's text.

#include "communication/page/MailLogAvatar.h"
#include "communication/page/MessageLists.h"
#include "ui/images/SupabaseImage.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

// Builds mails, patients and letter dispatches in memory and checks the rows that the sent, held
// and letter lists make of them. The tests start from mail(), whose defaults describe a delivered
// statistics mail to patient 1, and overwrite the fields that matter to the case. Patients reach
// the lists through the patientsById lookup, so a patient left out of it counts as unknown. Sent
// groups are reduced to nested ids by idsOf, which lets one comparison check the order of the
// groups and the order inside them. The last test hands built groups straight to the avatar. No
// state is shared between the tests.
SentEmail mail(qint64 id, const DateTime& at, const char* kind = "statistics_direct_send", qint64 patient = 1) {
  SentEmail m;
  m.id = id;
  m.createdAt = at;
  m.sentAt = at;
  m.status = QStringLiteral("sent");
  m.templateIdentifier = QString::fromLatin1(kind);
  m.patientId = patient;
  m.subject = QStringLiteral("Neu in der Praxis");
  m.recipientEmail = QStringLiteral("p%1@example.org").arg(id);
  return m;
}

Patient patient(qint64 id, const char* first, const char* last) {
  Patient p;
  p.id = id;
  p.firstName = QString::fromUtf8(first);
  p.lastName = QString::fromUtf8(last);
  return p;
}

// One fixed day for every mail, so rows differ only by the time of day.
DateTime at(int h, int m, int s) { return DateTime::local(2026, 3, 20, h, m, s); }

// The outer list follows the groups and the inner one the messages of a group; a message without
// an id would show up as 0.
QList<QList<qint64>> idsOf(const QList<SentMessageGroup>& groups) {
  QList<QList<qint64>> out;
  for (const SentMessageGroup& g : groups) {
    QList<qint64> ids;
    for (const SentEmail& m : g.messages) ids << m.id.value_or(0);
    out << ids;
  }
  return out;
}

TEST(MessageLists, BulkMailsGatherByBatchOrByAFifteenSecondWindow) {
  // Takes the mail by value, so the batch id lands on a copy of the row passed in.
  auto batched = [](SentEmail m, const char* batch) {
    m.metadata = Json{{"batch_id", batch}};
    return m;
  };
  // Five seconds after mail 1, with the same template: by time alone it would fall into the
  // window, so only its status keeps it out.
  SentEmail failed = mail(9, at(10, 0, 5));
  failed.status = QStringLiteral("failed");
  struct Case {
    const char* name;
    QList<SentEmail> rows;
    QList<QList<qint64>> groups;
  };
  // The window is a gap between neighbours, not a span: 10:00:00 to 10:00:20 is 20 seconds, yet
  // the steps of 10 hold the three together, while 10:00:40 follows 20 seconds after the last and
  // stands alone. With an invoice in between, mails 1 and 3 are still 14 seconds apart and join. A
  // shared batch id joins mails that are hours apart.
  const Case cases[] = {
      {"10:00:00, :10, :20 together, :40 alone",
       {mail(1, at(10, 0, 0)), mail(2, at(10, 0, 10)), mail(3, at(10, 0, 20)), mail(4, at(10, 0, 40))},
       {{4}, {3, 2, 1}}},
      {"one batch whatever the times",
       {batched(mail(1, at(9, 0, 0)), "b1"), batched(mail(2, at(10, 0, 0)), "b1"), batched(mail(3, at(11, 0, 0)), "b1")},
       {{3, 2, 1}}},
      {"another template between does not break the window",
       {mail(1, at(10, 0, 0)), mail(2, at(10, 0, 8), "invoice"), mail(3, at(10, 0, 14))},
       {{3, 1}, {2}}},
      {"a failed one never joins and comes first", {mail(1, at(10, 0, 0)), failed, mail(3, at(10, 0, 10))},
       {{9}, {3, 1}}},
  };
  // The default sort lists the newest group first, and the newest mail first inside a group. The
  // failed mail is older than mail 3 and still leads.
  for (const Case& c : cases)
    EXPECT_EQ(idsOf(sentGroups(c.rows, {}, ListSort{})), c.groups) << c.name;

  // Mail 3 goes to a patient the lookup does not hold, so its row gets the placeholder name, but
  // it still counts as a recipient.
  const auto groups = sentGroups({mail(1, at(10, 0, 0), "statistics_direct_send", 1),
                                  mail(2, at(10, 0, 10), "statistics_direct_send", 2),
                                  mail(3, at(10, 0, 20), "statistics_direct_send", 3)},
                                 patientsById({patient(1, "Eva", "Roth"), patient(2, "Jan", "Berg")}), ListSort{});
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].label(), QStringLiteral("Sammel-E-Mail"));
  EXPECT_EQ(groups[0].patientColumn(), QStringLiteral("3 Empfänger"));
  // The name is compared as shown, first name first: Eva Roth precedes Jan Berg although Berg
  // would precede Roth.
  EXPECT_EQ(groups[0].rows[0].name, QStringLiteral("Eva Roth"));  // by name
  EXPECT_EQ(groups[0].rows[2].name, QStringLiteral("Unbekannter Patient"));
}

TEST(MessageLists, SortsAreStableWithTheNewerFirstOnEqualValues) {
  const PatientsById patients =
      patientsById({patient(1, "Anna", "Berg"), patient(2, "Anna", "Bergmann"), patient(3, "Zoe", "Adler")});
  // Mail ids and patient ids differ: mail 1 is Bergmann's, mail 3 Adler's, and mails 2 and 4 are
  // both Anna Berg's, which gives the patient sort its pair of equal keys.
  const QList<SentEmail> rows = {mail(1, at(9, 0, 0), "invoice", 2), mail(2, at(10, 0, 0), "invoice", 1),
                                 mail(3, at(11, 0, 0), "invoice", 3), mail(4, at(12, 0, 0), "invoice", 1)};
  struct Case {
    ListSort sort;
    QList<QList<qint64>> order;
  };
  // Descending is not the ascending list reversed: by patient the reverse of 3, 4, 2, 1 would be
  // 1, 2, 4, 3, but mail 4 stays before mail 2 because it is newer. All subjects are equal, so
  // that sort shows the tie rule alone, newest first. An unknown key gives the same order instead
  // of failing.
  const Case cases[] = {
      {{QStringLiteral("date"), false}, {{4}, {3}, {2}, {1}}},
      {{QStringLiteral("date"), true}, {{1}, {2}, {3}, {4}}},
      // "Berg" before "Bergmann" (the TAB after the last name), the newer
      // of two equal keys first in both directions.
      {{QStringLiteral("patient"), true}, {{3}, {4}, {2}, {1}}},
      {{QStringLiteral("patient"), false}, {{1}, {4}, {2}, {3}}},
      {{QStringLiteral("subject"), true}, {{4}, {3}, {2}, {1}}},
      {{QStringLiteral("unknown"), true}, {{4}, {3}, {2}, {1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(idsOf(sentGroups(rows, patients, c.sort)), c.order) << c.sort.key.toStdString() << c.sort.ascending;
}

TEST(MessageLists, HeldMailsAreTheReleasableOnesFilteredBySearch) {
  // The current time is passed in, so the result does not depend on the day the test runs.
  const DateTime now = at(12, 0, 0);
  auto heldMail = [](qint64 id, const char* kind, const char* text, int hour) {
    SentEmail m = mail(id, at(hour, 0, 0), kind);
    m.status = QStringLiteral("pending");
    m.metadata = Json{{"hold_kind", kind}, {"body_text", text}};
    return m;
  };
  const PatientsById patients = patientsById({patient(1, "Eva", "Roth")});
  // Two rows must drop out: mail 2, whose only listed appointment lies in 2020, before the given
  // time, and mail 4, which was already sent and is not held.
  const QList<SentEmail> rows = {heldMail(1, "invoice", "x", 9), heldMail(2, "appointment_changes", "- 01.01.2020, 10:00 Uhr", 10),
                                 heldMail(3, "birthday", "x", 11), mail(4, at(8, 0, 0), "invoice")};
  const QList<SentEmail> held = releasableHeldMails(rows, patients, ListSort{}, now);
  ASSERT_EQ(held.size(), 2);
  EXPECT_EQ(held[0].id, 3);
  EXPECT_EQ(held[1].id, 1);
  struct Case {
    const char* search;
    qsizetype count;
  };
  // A search of blanks filters nothing. "roth" finds both mails through the patient's name, in any
  // case. "GEBURTSTAG" finds mail 3 through the German name of its kind, as its own fields only
  // say "birthday". The address search finds mail 1 alone.
  for (const Case& c : {Case{"   ", 2}, Case{"roth", 2}, Case{"GEBURTSTAG", 1}, Case{"p1@example", 1}, Case{"xyz", 0}})
    EXPECT_EQ(filterHeldMails(held, patients, QString::fromUtf8(c.search)).size(), c.count) << c.search;
  // Held rows are not in the sent list while they wait.
  EXPECT_EQ(idsOf(sentGroups(rows, patients, ListSort{})), (QList<QList<qint64>>{{4}}));
}

TEST(MessageLists, LettersShowTheirLatestDispatchAndAddressState) {
  // The id doubles as the second of the creation time, so sorting by date ascending gives the ids
  // in order; ids must stay below 60 for that.
  auto letter = [](qint64 id, const char* status, qint64 patientId, const char* kind = "invoice") {
    SentEmail m = mail(id, at(9, 0, int(id)), kind, patientId);
    m.provider = QStringLiteral("letter");
    m.status = QString::fromLatin1(status);
    m.subject = QStringLiteral("Brief %1").arg(id);
    return m;
  };
  // Carries an error text whatever the status; the test reads it back only for the failed letter.
  auto dispatch = [](qint64 sentEmailId, int second, const char* status, bool deleted = false) {
    LetterDispatch d;
    d.sentEmailId = sentEmailId;
    d.createdAt = at(10, 0, second);
    d.status = QString::fromLatin1(status);
    d.deleted = deleted;
    d.errorMessage = QStringLiteral("Adresse unzustellbar");
    return d;
  };
  Patient withAddress = patient(1, "Eva", "Roth");
  withAddress.street = QStringLiteral("Hauptstraße 1");
  withAddress.zip = QStringLiteral("89073");
  withAddress.city = QStringLiteral("Ulm");
  // Street and postcode without a city count as a missing address. The status key stays "open",
  // only the label changes.
  Patient withoutCity = patient(2, "Jan", "Berg");
  withoutCity.street = QStringLiteral("Weg 2");
  withoutCity.zip = QStringLiteral("89073");
  const PatientsById patients = patientsById({withAddress, withoutCity});
  // A subject of blanks counts as none, so the label must come from the invoice; its id is the key
  // for the number looked up further down.
  SentEmail invoiceLetter = letter(5, "pending", 1);
  invoiceLetter.subject = QStringLiteral("  ");
  invoiceLetter.metadata = Json{{"invoice_id", 77}};
  const QList<SentEmail> messages = {letter(1, "pending", 1), letter(2, "pending", 2), letter(3, "sent", 1),
                                     letter(4, "sent", 1), letter(6, "pending", 1, "birthday"), invoiceLetter};
  // Letter 1's newer dispatch is deleted: the older, failed one counts.
  const QList<LetterDispatch> dispatches = {dispatch(1, 1, "failed"), dispatch(1, 9, "sent", true),
                                            dispatch(3, 1, "sent")};
  struct Case {
    qint64 id;
    const char* key;
    const char* label;
  };
  const QList<LetterRow> rows = letterRows(messages, dispatches, patients, ListSort{QStringLiteral("date"), true});
  ASSERT_EQ(rows.size(), 5);  // no birthday letter
  // Letter 1 is still pending as a message, but its failed dispatch decides. Letters 3 and 4 are
  // both sent: the one with a dispatch went through the letter service, the one without was posted
  // by the practice itself.
  const Case cases[] = {{1, "failed", "Fehlgeschlagen"},   {2, "open", "Fehlende Adresse"},
                        {3, "service", "Per Briefservice"}, {4, "manual", "Selbst verschickt"},
                        {5, "open", "Offen"}};
  // The size check above keeps the index inside the table of cases, which has one entry per
  // expected row.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].message.id, cases[i].id);
    EXPECT_EQ(rows[i].statusKey(), QString::fromLatin1(cases[i].key)) << cases[i].id;
    EXPECT_EQ(rows[i].statusLabel(), QString::fromUtf8(cases[i].label)) << cases[i].id;
  }
  EXPECT_EQ(rows[0].statusExplanation(), QStringLiteral("Adresse unzustellbar"));
  // A letter withdrawn with its cancelled invoice was not sent, whatever its
  // dispatch record still says.
  for (const char* dispatchState : {"", "queued", "sent"}) {
    QList<LetterDispatch> withdrawnDispatch;
    // The empty state stands for no dispatch record at all, so the withdrawn status is checked
    // with and without one.
    if (*dispatchState) withdrawnDispatch << dispatch(8, 1, dispatchState);
    const QList<LetterRow> withdrawn =
        letterRows({letter(8, "skipped", 1)}, withdrawnDispatch, patients, ListSort{QStringLiteral("date"), true});
    ASSERT_EQ(withdrawn.size(), 1);
    EXPECT_EQ(withdrawn[0].statusKey(), QStringLiteral("withdrawn")) << dispatchState;
    EXPECT_EQ(withdrawn[0].statusLabel(), QStringLiteral("Zurückgezogen")) << dispatchState;
    EXPECT_EQ(withdrawn[0].statusExplanation(),
              QStringLiteral("Die Rechnung wurde storniert — der Brief wird nicht mehr verschickt."));
  }
  // Without a known number the label is the bare word. With invoice 77 in the map the number is
  // added, its outer blanks removed. The default sort puts letter 5 first there, as it is the
  // newest one listed.
  EXPECT_EQ(rows[4].subjectLabel, QStringLiteral("Rechnung"));
  EXPECT_EQ(letterRows(messages, dispatches, patients, ListSort{}, {{77, QStringLiteral(" R-2026-104 ")}})
                .first()
                .subjectLabel,
            QStringLiteral("Rechnung R-2026-104"));
}

TEST(MessageLists, TheAvatarShowsInitialsOrTheRecipientCount) {
  // Adds a message and a row per recipient, so both lists agree on the count.
  auto group = [](int recipients, const QString& name) {
    SentMessageGroup g;
    for (int i = 0; i < recipients; ++i) {
      g.messages << SentEmail{};
      g.rows << SentRecipientRow{name, QString(), std::nullopt, QString()};
    }
    return g;
  };
  struct Case {
    int recipients;
    QString name;
    QString text;
  };
  // A single recipient gets the first letters of the first two words in capitals, so "anna maria
  // berg" gives AM and not AB; a blank name gives two question marks. With several recipients the
  // name plays no part: 99 is written out, 120 is capped.
  const Case cases[] = {{1, QStringLiteral("anna maria berg"), QStringLiteral("AM")},
                        {1, QStringLiteral(" "), QStringLiteral("??")},
                        {99, QStringLiteral("x"), QStringLiteral("99")},
                        {120, QStringLiteral("x"), QStringLiteral("99+")}};
  for (const Case& c : cases) EXPECT_EQ(mailLogAvatarText(group(c.recipients, c.name)), c.text) << c.recipients;

  SentMessageGroup single = group(1, QStringLiteral("Eva Roth"));
  EXPECT_EQ(MailLogAvatar(single).picture(), nullptr);
  single.rows[0].pictureUrl = QStringLiteral("data:image/png;base64,AAAA");
  MailLogAvatar withPicture(single);
  // The picture widget exists as soon as a URL is set, even when loading fails; the initials
  // remain available from text().
  ASSERT_NE(withPicture.picture(), nullptr);
  // A picture that cannot be read shows the initials circle.
  EXPECT_EQ(withPicture.picture()->view(), ui::SupabaseImage::View::error);
  EXPECT_EQ(withPicture.text(), QStringLiteral("ER"));
}

}  // namespace
}  // namespace tolvane::communication
