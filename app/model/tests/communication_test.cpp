/*
 * Pins how mails, letters, templates and office documents are read from JSON, labelled, held for
 * release and written back. Many cases build a SentEmail with heldMail and ask predicates or label
 * functions about it; the kind and the appointment data sit in its metadata, status and provider
 * in its own members. The cipher key installed for the suite is the shared state, and the round
 * trips through encrypted columns rely on it. Checks of past and future appointments pass a fixed
 * reference time, so their results don't depend on the clock.
 */
#include "core/JsonRead.h"
#include "model/Communication.h"
#include "model/FieldCipher.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class CommunicationTest : public ::testing::Test {
 protected:
  // googletest calls this once before the first test of the suite, not before each one. Nothing
  // here removes the key afterwards, so a test that installed another one would change what later
  // tests see.
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
};

// The spelling "Errinnerung" is a known title of its own and leads to the same identifier as the
// spelling "Erinnerung" checked in TemplateSlugs, so both entries are needed. In a slug, umlauts
// become two letters and each run of other characters one underscore, with none at the ends. If
// nothing is left, the result is "template".
TEST_F(CommunicationTest, TemplateIdentifierForTitle) {
  struct Case {
    const char* title;
    const char* identifier;
  };
  const std::vector<Case> cases = {
      {"Geburtstagsgruß", "birthday"},
      {"Neue Termine", "new_appointments"},
      {"Terminänderung", "appointment_changes"},
      {"Errinnerung offene Termine", "open_appointments_reminder"},
      {"Falscher Zahlbetrag", "invoice_wrong_amount"},
      {"neue termine", "neue_termine"},  // titles match exactly, else a slug
      {"  Grüße & Größe!! 2024 ", "gruesse_groesse_2024"},
      {"Ärztliche Überweisung", "aerztliche_ueberweisung"},
      {"***", "template"},
      {"", "template"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(templateIdentifierForTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.identifier));
  }
}

// A stored identifier wins over the one derived from the title, and with neither the result is
// that of an empty title. Office id and body are required, so a row lacking either one throws.
TEST_F(CommunicationTest, EmailTemplateRead) {
  const auto derived = EmailTemplate::fromJson(Json{{"office_id", 1}, {"title", "Geburtstagsgruß"}, {"body", "x"}});
  EXPECT_EQ(derived.identifier, "birthday");
  const auto given = EmailTemplate::fromJson(
      Json{{"office_id", 1}, {"identifier", "custom"}, {"title", "Geburtstagsgruß"}, {"body", "x"}});
  EXPECT_EQ(given.identifier, "custom");
  EXPECT_EQ(EmailTemplate::fromJson(Json{{"office_id", 1}, {"body", "x"}}).identifier, "template");
  EXPECT_THROW(EmailTemplate::fromJson(Json{{"office_id", 1}}), EntityReadError);
  EXPECT_THROW(EmailTemplate::fromJson(Json{{"body", "x"}}), EntityReadError);
}

// A row of a sent mail is read leniently, in contrast to a template: the office id may be text,
// metadata that is a list turns into an empty object, and even an empty row gives a mail with
// defaults.
TEST_F(CommunicationTest, SentEmailToleratesEverythingAndEncrypts) {
  const auto e = SentEmail::fromJson(Json{{"office_id", "7"}, {"metadata", Json::array({1})}, {"subject", "Termin"}});
  EXPECT_EQ(e.officeId, 7);
  EXPECT_EQ(e.status, "sent");
  EXPECT_EQ(e.provider, "resend");
  EXPECT_EQ(e.metadata, Json::object());
  EXPECT_FALSE(e.sentAt.has_value());
  EXPECT_NO_THROW(SentEmail::fromJson(Json::object()));

  SentEmail m = e;
  m.metadata = Json{{"invoice_id", 12}, {"kind", "invoice"}};
  m.recipientEmail = QStringLiteral("a@b.de");
  const Json out = m.toJson();
  // The count shows a column added to or dropped from toJson, including those that no line here
  // reads.
  EXPECT_EQ(out.size(), 20u);
  // An unset time is written as null; the key itself stays in the row.
  EXPECT_TRUE(out["sent_at"].is_null());
  // Metadata is encrypted as a whole. On reading, it has to be decrypted before the test for an
  // object, or the fallback to an empty object would lose the invoice id in the round trip below.
  for (const char* key : {"recipient_email", "subject", "metadata"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(FieldCipher::isEncrypted(out[key]));
  }
  EXPECT_EQ(out["body"], "");  // an empty text stays as it is
  const auto back = SentEmail::fromJson(out);
  EXPECT_EQ(back.metadata, m.metadata);
  EXPECT_EQ(back.subject, "Termin");
  EXPECT_EQ(back.recipientEmail, "a@b.de");
}

// A whole number or its text form is accepted, with outer blanks ignored. The JSON library keeps
// 12.0 as a floating-point value, distinct from 12, and that type is refused even though the value
// is whole.
TEST_F(CommunicationTest, InvoiceIdOfMailItem) {
  struct Case {
    Json metadata;
    std::optional<qint64> id;
  };
  const std::vector<Case> cases = {
      {Json{{"invoice_id", 12}}, 12},
      {Json{{"invoice_id", " 13 "}}, 13},
      {Json{{"invoice_id", "12.5"}}, std::nullopt},
      {Json{{"invoice_id", 12.0}}, std::nullopt},
      {Json{{"invoice_id", nullptr}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metadata.dump());
    SentEmail e;
    e.metadata = c.metadata;
    EXPECT_EQ(invoiceIdOfMailItem(e), c.id);
  }
}

// Being held takes four things together: status pending (case and outer blanks ignored), a
// provider other than letter, no deletion, and a known kind. heldKind doesn't depend on them: a
// sent mail still reports "invoice", and the unknown "newsletter" comes back as written. A kind
// that is not text reads as empty.
TEST_F(CommunicationTest, HeldForReleaseKindAndAppointmentIds) {
  // Members are set directly, not through fromJson, so a status such as " Pending " reaches
  // isHeldForRelease with its blanks.
  auto mail = [](const char* status, const char* provider, Json metadata, bool deleted = false) {
    SentEmail m;
    m.status = QString::fromLatin1(status);
    m.provider = QString::fromLatin1(provider);
    m.metadata = std::move(metadata);
    m.deleted = deleted;
    return m;
  };
  struct Case {
    const char* name;
    SentEmail message;
    bool held;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"pending appointment mail", mail(" Pending ", "resend", {{"hold_kind", " new_appointments "}}), true,
       "new_appointments"},
      {"sent", mail("sent", "resend", {{"hold_kind", "invoice"}}), false, "invoice"},
      {"a letter is never held", mail("pending", "letter", {{"hold_kind", "invoice"}}), false, "invoice"},
      {"deleted", mail("pending", "resend", {{"hold_kind", "dunning"}}, true), false, "dunning"},
      {"unknown kind", mail("pending", "resend", {{"hold_kind", "newsletter"}}), false, "newsletter"},
      {"kind not a text", mail("pending", "resend", {{"hold_kind", 3}}), false, ""},
      {"no kind", mail("pending", "resend", Json::object()), false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message.isHeldForRelease(), c.held) << c.name;
    EXPECT_EQ(c.message.heldKind(), QString::fromLatin1(c.kind)) << c.name;
  }
  EXPECT_TRUE(isAppointmentMessageKind(QStringLiteral("booking_decision")));
  EXPECT_FALSE(isAppointmentMessageKind(QStringLiteral("invoice")));

  // The ids of three metadata keys are merged, sorted and freed of duplicates: 7 stands under two
  // keys but is returned once. "3" and " 9 " are parsed, "x" and 2.5 are skipped, and the bare
  // text "12" adds nothing because it is not in a list.
  SentEmail ids;
  ids.metadata = Json{{"appointment_ids", Json::array({7, "3", "x", 2.5})},
                      {"rescheduled_appointment_ids", Json::array({" 9 ", 7})},
                      {"cancelled_appointment_ids", "12"}};
  EXPECT_EQ(ids.appointmentIds(), (QList<qint64>{3, 7, 9}));
}

// Gives a mail that counts as held as long as the kind is known, since the provider keeps its
// default. The metadata is taken by value, so adding the kind leaves the caller's object alone; a
// hold_kind already in it is overwritten.
SentEmail heldMail(const char* kind, Json metadata = Json::object()) {
  SentEmail m;
  m.status = QStringLiteral("pending");
  metadata["hold_kind"] = kind;
  m.metadata = std::move(metadata);
  return m;
}

// Each reminder kind in the table has an automatic-sending column, but a column doesn't make a
// reminder: invoice and booking_request have one and are none. appointment_reminder is no reminder
// in this sense, despite its name. Unknown and empty kinds share the label "Nachricht".
TEST_F(CommunicationTest, KindLabelsRemindersAndAutomaticSending) {
  struct Case {
    const char* kind;
    const char* label;
    const char* column;  // "" for none
    bool reminder;
  };
  const std::vector<Case> cases = {
      {"appointment_changes", "Terminänderung", "", false},
      {"new_appointments", "Neue Termine", "", false},
      {"booking_decision", "Antwort auf Terminanfrage", "", false},
      {"booking_request", "Terminanfrage eingegangen", "auto_send_booking_request_mails", false},
      {"invoice", "Rechnung", "auto_send_invoice_mails", false},
      {"payment_reminder", "Zahlungserinnerung", "auto_send_payment_reminder_mails", true},
      {"dunning", "Mahnung", "auto_send_dunning_mails", true},
      {"co_payment_request", "Zahlungsaufforderung Zuzahlung", "", false},
      {"open_appointments", "Offene Termine", "auto_send_open_appointments_mails", true},
      {"recall", "Folgerezept-Erinnerung", "auto_send_recall_mails", true},
      {"birthday", "Geburtstagsgruß", "auto_send_birthday_mails", true},
      {"review_request", "Bewertungsanfrage", "auto_send_review_request_mails", true},
      {"prescription_scan", "Rezeptscan", "", false},
      {"patient_media", "Dokument aus der Akte", "", false},
      {"partial_payment_notice", "Zu wenig gezahlt", "", false},
      {"appointment_reminder", "Terminerinnerung", "", false},
      {"overpayment_notice", "Zu viel gezahlt", "", false},
      {"newsletter", "Nachricht", "", false},
      {"", "Nachricht", "", false},
  };
  for (const Case& c : cases) {
    const QString kind = QString::fromLatin1(c.kind);
    EXPECT_EQ(messageKindLabel(kind), QString::fromUtf8(c.label)) << c.kind;
    // Stays empty if the kind has no entry, which is how the table writes "none". The loop runs to
    // the end, so of two entries for one kind the last would count.
    QString column;
    for (const auto& [k, c2] : kAutoSendSettingKeys)
      if (kind == QLatin1String(k)) column = QString::fromLatin1(c2);
    EXPECT_EQ(column, QString::fromLatin1(c.column)) << c.kind;
    EXPECT_EQ(isReminderMessageKind(kind), c.reminder) << c.kind;
  }
  // Given a message, the function takes the kind from its metadata and trims it; " recall " would
  // otherwise end up as "Nachricht".
  EXPECT_EQ(messageKindLabel(heldMail(" recall ")), QStringLiteral("Folgerezept-Erinnerung"));
  // The daily run's reminder waits for release, but stands for no overview or change mail.
  EXPECT_TRUE(heldMail("appointment_reminder").isHeldForRelease());
  EXPECT_FALSE(heldMail("appointment_reminder").isHeldAppointmentMail());
  EXPECT_TRUE(heldMail("overpayment_notice").isHeldForRelease());
  EXPECT_FALSE(heldMail("overpayment_notice").isHeldAppointmentMail());
  // Being held doesn't imply being editable; that also depends on the kind.
  EXPECT_FALSE(heldMail("dunning").isEditableWhenHeld());
  EXPECT_TRUE(heldMail("invoice").isEditableWhenHeld());
  EXPECT_EQ(autoSendOfferAskedKey(7, QStringLiteral("invoice")), QStringLiteral("auto_send_offer_asked_7_invoice"));
}

// Past lines are cut from the text and counted, future ones stay and are counted, and all other
// text passes through. In the first case the line of 3 March goes and the bullet line stays,
// giving the counts 1 and 1. A line that misses the expected form is neither counted nor removed,
// even if a reader would see a date in it.
TEST_F(CommunicationTest, AppointmentLinesAreScannedAgainstTheReferenceTime) {
  // Midnight at the start of the day, since no hour is given. The two boundary cases need exactly
  // this: 0:00 on 5 March counts as future, 23:59 on 4 March as past.
  const DateTime march5 = DateTime::local(2026, 3, 5);
  struct Case {
    const char* name;
    const char* text;
    AppointmentLineScan scan;
  };
  const std::vector<Case> cases = {
      {"a past labelled line and a future bullet line",
       "Hallo,\nNeu: 03.03.2026, 9:00 Uhr\n• 10.03.2026, 14:30 Uhr (Tina)\nGruß",
       {"Hallo,\n• 10.03.2026, 14:30 Uhr (Tina)\nGruß", 1, 1}},
      {"a one-digit month is no appointment line", "- 03.3.2026, 9:00 Uhr", {"- 03.3.2026, 9:00 Uhr", 0, 0}},
      {"the reference time itself is future", "- 05.03.2026, 0:00 Uhr", {"- 05.03.2026, 0:00 Uhr", 0, 1}},
      {"a minute before is past", "  - 04.03.2026, 23:59 Uhr", {"", 1, 0}},
      {"two labels are no line", "Neu: Termin: 10.03.2026, 9:00 Uhr", {"Neu: Termin: 10.03.2026, 9:00 Uhr", 0, 0}},
      {"the word Uhr is needed", "- 10.03.2026, 9:00", {"- 10.03.2026, 9:00", 0, 0}},
  };
  for (const Case& c : cases) {
    const AppointmentLineScan scan = parseAppointmentLines(QString::fromUtf8(c.text), march5);
    EXPECT_EQ(scan.text, QString::fromUtf8(c.scan.text.toUtf8())) << c.name;
    EXPECT_EQ(scan.pastCount, c.scan.pastCount) << c.name;
    EXPECT_EQ(scan.futureCount, c.scan.futureCount) << c.name;
  }
}

// A mail is outdated only if it is held, is of an appointment kind and has appointment lines that
// are all past. The label counts future lines, so one past and one future line read "1 Termin".
// Without any line it counts the ids in the metadata instead, and with neither it stays empty.
TEST_F(CommunicationTest, OutdatedHeldAppointmentMailsAndTheirCountColumn) {
  const DateTime march5 = DateTime::local(2026, 3, 5);
  const Json twoIds = Json::array({4, 5});
  struct Case {
    const char* name;
    SentEmail message;
    bool outdated;
    const char* column;
  };
  std::vector<Case> cases = {
      {"one past, one future", heldMail("new_appointments", {{"body_text", "Neu: 03.03.2026, 9:00 Uhr\n• 10.03.2026, 14:30 Uhr"}}),
       false, "1 Termin"},
      {"all past", heldMail("appointment_changes", {{"body_text", "- 03.03.2026, 9:00 Uhr\n- 04.03.2026, 9:00 Uhr"}}),
       true, "Termine vorbei"},
      {"two future", heldMail("new_appointments", {{"body_text", "- 06.03.2026, 9:00 Uhr\n- 07.03.2026, 9:00 Uhr"}}),
       false, "2 Termine"},
      {"no lines: counted by ids", heldMail("new_appointments", {{"body_text", "Hallo"}, {"appointment_ids", twoIds}}),
       false, "2 Termine"},
      {"no text: never outdated", heldMail("booking_decision", {{"appointment_ids", Json::array({4})}}), false,
       "1 Termin"},
      {"blank text", heldMail("new_appointments", {{"body_text", "  "}}), false, ""},
      {"other kind", heldMail("invoice", {{"body_text", "- 03.03.2026, 9:00 Uhr"}}), false, ""},
  };
  // Built outside the table because heldMail sets the status to pending. The label ignores the
  // status and still reads "Termine vorbei", while the outdated check requires a held mail and
  // answers false.
  SentEmail sent = heldMail("new_appointments", {{"body_text", "- 03.03.2026, 9:00 Uhr"}});
  sent.status = QStringLiteral("sent");
  cases.push_back({"not held", sent, false, "Termine vorbei"});
  for (const Case& c : cases) {
    EXPECT_EQ(isAppointmentMailOutdated(c.message, march5), c.outdated) << c.name;
    EXPECT_EQ(heldAppointmentCountLabel(c.message, march5), QString::fromUtf8(c.column)) << c.name;
    // Ties the rules together: releasable means held and not outdated. The invoice stays
    // releasable although its text names a past date, because appointment lines don't count for
    // its kind.
    EXPECT_EQ(c.message.isReleasable(march5), c.message.isHeldForRelease() && !c.outdated) << c.name;
  }
}

// Only held appointment mails contribute ids, so 99 from the invoice and 42 from the sent mail are
// missing. The 5 named by both a and b appears once, and the result is sorted.
TEST_F(CommunicationTest, HeldAppointmentIdsAndTheHeldOverviewOfAPatient) {
  SentEmail a = heldMail("new_appointments", {{"appointment_ids", Json::array({3, "5"})}});
  a.patientId = 8;
  SentEmail b = heldMail("appointment_changes", {{"cancelled_appointment_ids", Json::array({1, 5})}});
  b.patientId = 9;
  const SentEmail invoice = heldMail("invoice", {{"appointment_ids", Json::array({99})}});
  SentEmail sent = heldMail("new_appointments", {{"appointment_ids", Json::array({42})}});
  sent.status = QStringLiteral("sent");
  sent.patientId = 8;
  EXPECT_EQ(heldAppointmentIds({a, b, invoice, sent}), (QList<qint64>{1, 3, 5}));
  // A held mail whose appointments are all past marks none of them.
  const SentEmail outdated = heldMail("new_appointments", {{"appointment_ids", Json::array({7})},
                                                           {"body_text", "- 03.03.2026, 9:00 Uhr"}});
  // Whether ids count is decided per mail, not per line: the line of 9 March keeps this mail live,
  // so its id 6 is returned although its other line is past.
  SentEmail live = outdated;
  live.metadata["appointment_ids"] = Json::array({6});
  live.metadata["body_text"] = "- 03.03.2026, 9:00 Uhr\n- 09.03.2026, 9:00 Uhr";
  EXPECT_EQ(heldAppointmentIds({outdated, live}, DateTime::local(2026, 3, 5, 12, 0)), (QList<qint64>{6}));
  // The sent mail of patient 8 comes first in the list and has to be passed over. If nothing were
  // found, the default mail without ids would fail the comparison, where reading an empty optional
  // would be undefined.
  EXPECT_EQ(findHeldNewAppointmentsMail({sent, b, a}, 8).value_or(SentEmail{}).appointmentIds(), (QList<qint64>{3, 5}));
  // Patient 9 does have a held mail, but of kind appointment_changes, which this search leaves
  // out.
  EXPECT_FALSE(findHeldNewAppointmentsMail({sent, b}, 9).has_value());
}

// Each refused mail differs from the accepted one in a single property: provider, reason, removed
// attachment, deletion or kind. A failure thus points to one condition. The accepted one also
// shows that outer blanks in status and reason don't matter, nor does the case of the status.
TEST_F(CommunicationTest, DiscardedMailsThatCanStillBeSent) {
  auto discarded = [] {
    SentEmail m = heldMail("invoice");
    m.status = QStringLiteral(" Skipped ");
    m.errorMessage = QStringLiteral("discarded_by_office ");
    return m;
  };
  EXPECT_TRUE(canSendDiscardedAfterAll(discarded()));
  SentEmail letter = discarded();
  letter.provider = QStringLiteral("letter");
  SentEmail outdated = discarded();
  outdated.errorMessage = QStringLiteral("outdated_appointments");
  SentEmail removedFile = discarded();
  removedFile.metadata["attachment_discarded"] = true;
  SentEmail deleted = discarded();
  deleted.deleted = true;
  SentEmail unknownKind = discarded();
  unknownKind.metadata["hold_kind"] = "newsletter";
  for (const SentEmail& m : {letter, outdated, removedFile, deleted, unknownKind})
    EXPECT_FALSE(canSendDiscardedAfterAll(m)) << m.metadata.dump() << m.provider.toStdString();
}

// An unknown status is shown as it is. For a skipped mail a known reason comes before the empty
// recipient: "missing_email_and_address" gives "Keine Adresse", not "Fehlende E-Mail". A demo
// recipient is recognised without a reason and regardless of case. With an unknown reason and no
// recipient, the ignored flag picks between the last two labels.
TEST_F(CommunicationTest, StatusLabels) {
  struct Case {
    const char* status;
    std::optional<QString> reason;
    const char* recipient;
    bool ignored;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"sent", std::nullopt, "a@b.de", false, "Gesendet"},
      {" FAILED ", std::nullopt, "a@b.de", false, "Fehlgeschlagen"},
      {"queued", std::nullopt, "a@b.de", false, "Warteschlange"},
      {"pending", std::nullopt, "a@b.de", false, "Wartet auf Freigabe"},
      {"suppressed", std::nullopt, "a@b.de", false, "Versand deaktiviert"},
      {"bounced", std::nullopt, "a@b.de", false, "bounced"},
      {"skipped", QStringLiteral("demo_invalid_email"), "a@b.de", false, "Dummy-E-Mail ignoriert"},
      {"skipped", std::nullopt, "Jonas.Wagner@DEMO.INVALID", false, "Dummy-E-Mail ignoriert"},
      {"skipped", QStringLiteral(" postal_dispatch "), "a@b.de", false, "Briefversand"},
      {"skipped", QStringLiteral("discarded_by_office"), "a@b.de", false, "Verworfen"},
      {"skipped", QStringLiteral("outdated_appointments"), "a@b.de", false, "Verworfen"},
      // Held mails of a cancelled invoice, as older versions stored them.
      {"skipped", QStringLiteral("invoice_cancelled"), "a@b.de", false, "Verworfen"},
      {"skipped", QStringLiteral("unsubscribed_all"), "a@b.de", false, "Abbestellt"},
      {"skipped", QStringLiteral("missing_email_and_address"), "", false, "Keine Adresse"},
      {"skipped", std::nullopt, "", false, "Fehlende E-Mail"},
      {"skipped", QStringLiteral("whatever"), "", true, "Fehlende E-Mail ignoriert"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(messageStatusLabel(QString::fromLatin1(c.status), c.reason, QString::fromLatin1(c.recipient), c.ignored),
              QString::fromUtf8(c.label))
        << c.status << " " << c.reason.value_or(QString()).toStdString();
  EXPECT_EQ(QString::fromLatin1(kDemoPlaceholderSuffix).size(), 13);
}

// A positive sent_email_id, as number or text, wins over the list of held ids. Otherwise the first
// list entry alone is tried, so [0, 5] gives nothing although 5 would be valid. An answer that is
// not an object gives nothing either.
TEST_F(CommunicationTest, HeldMessageIdOfASendAnswer) {
  struct Case {
    Json answer;
    std::optional<qint64> id;
  };
  const std::vector<Case> cases = {
      {Json{{"sent_email_id", "17"}}, 17},
      {Json{{"sent_email_id", 0}, {"held_sent_email_ids", Json::array({"17", 4})}}, 17},
      {Json{{"sent_email_id", 12}, {"held_sent_email_ids", Json::array({4})}}, 12},
      {Json{{"sent_email_id", "abc"}}, std::nullopt},
      {Json{{"sent_email_id", -3}, {"held_sent_email_ids", Json::array()}}, std::nullopt},
      {Json{{"held_sent_email_ids", Json::array({0, 5})}}, std::nullopt},
      {Json{{"held_sent_email_ids", Json::array({5})}}, 5},
      {Json::array({17}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sentEmailIdFromResult(c.answer), c.id) << c.answer.dump();
}

// Style and script blocks go together with their content, while other tags leave their text
// behind. Paragraph ends and br become line breaks, list items get a bullet, and tag names match
// in either case. A longer run of line breaks shrinks to one blank line, and outer blanks are
// trimmed.
TEST_F(CommunicationTest, PlainTextOfAHeldMail) {
  struct Case {
    const char* html;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"<style>p{color:red}</style><p>Hallo Eva,</p><p>bis bald</p>", "Hallo Eva,\nbis bald"},
      {"Zeile 1<br>Zeile 2<BR/>Zeile 3", "Zeile 1\nZeile 2\nZeile 3"},
      {"<ul><li class=\"x\">eins</li><li>zwei</li></ul>", "• eins\n• zwei"},
      {"<div>A</div>\n\n\n\n<div>B</div>", "A\n\nB"},
      {"a&nbsp;&amp;&lt;b&gt;&quot;c&#039;", "a &<b>\"c'"},
      {"&amp;lt;", "<"},  // the replacements run one after the other, &amp; before &lt;
      {"<SCRIPT>alert(1)</script>  Text  ", "Text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(heldMailPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
  // The text in the metadata is preferred to the HTML body; if it is blank, the body is converted
  // to plain text instead.
  SentEmail m = heldMail("invoice", {{"body_text", "Vom Server"}});
  m.body = QStringLiteral("<p>HTML</p>");
  EXPECT_EQ(m.storedBodyText(), QStringLiteral("Vom Server"));
  m.metadata["body_text"] = " ";
  EXPECT_EQ(m.storedBodyText(), QStringLiteral("HTML"));
}

// For a title that is not known, both functions must agree, so the same text is put through each
// of them.
TEST_F(CommunicationTest, TemplateSlugs) {
  EXPECT_EQ(templateSlug(QStringLiteral("Übersicht für Ärzte & Co.")), QStringLiteral("uebersicht_fuer_aerzte_co"));
  EXPECT_EQ(templateIdentifierForTitle(QStringLiteral("Übersicht für Ärzte & Co.")),
            QStringLiteral("uebersicht_fuer_aerzte_co"));
  EXPECT_EQ(templateIdentifierForTitle(QStringLiteral("Erinnerung offene Termine")),
            QStringLiteral("open_appointments_reminder"));
  // The title lookup doesn't trim: with a blank at its end the known title is missed and becomes a
  // slug, not "appointment_changes".
  EXPECT_EQ(templateIdentifierForTitle(QStringLiteral("Terminänderung ")), QStringLiteral("terminaenderung"));
  EXPECT_EQ(templateSlug(QStringLiteral(" .,; ")), QStringLiteral("template"));
}

// Missing columns get fixed defaults, and a missing creation time becomes the epoch in local time,
// not the current time. That way reading the same row twice gives the same letter.
TEST_F(CommunicationTest, LetterDispatchDefaultsAndStrictness) {
  const auto l = LetterDispatch::fromJson(Json{{"office_id", 2}, {"recipient_name", "Erika Muster"}});
  EXPECT_EQ(l.createdAt.microsecondsSinceEpoch(), 0);
  EXPECT_FALSE(l.createdAt.isUtc());
  // Holds where local time was one hour ahead of UTC on that date.
  EXPECT_EQ(l.createdAt.hour(), 1);  // 01:00 local on 1 January 1970
  EXPECT_EQ(l.letterType, "other");
  EXPECT_EQ(l.registered, "none");
  EXPECT_EQ(l.status, "queued");
  EXPECT_EQ(l.providerMode, "live");

  const Json out = l.toJson();
  EXPECT_EQ(out.size(), 19u);
  // Written in UTC with milliseconds, so the local hour 1 turns back into 00:00.
  EXPECT_EQ(out["created_at"], "1970-01-01T00:00:00.000Z");
  EXPECT_TRUE(FieldCipher::isEncrypted(out["recipient_name"]));
  EXPECT_EQ(LetterDispatch::fromJson(out).recipientName, "Erika Muster");

  // Letters are read strictly, unlike sent mails: a missing office id, a page count given as text
  // and an unreadable date each throw.
  EXPECT_THROW(LetterDispatch::fromJson(Json::object()), EntityReadError);
  EXPECT_THROW(LetterDispatch::fromJson(Json{{"office_id", 2}, {"pages", "3"}}), EntityReadError);
  EXPECT_THROW(LetterDispatch::fromJson(Json{{"office_id", 2}, {"created_at", "heute"}}), EntityReadError);
}

// Whatever form the row has, the blocks are held as JSON text and parsed again by toJson: a list,
// an object and a text containing JSON all come out as JSON values. Text that doesn't parse is
// kept in the member but written as null. Blank text counts as no blocks.
TEST_F(CommunicationTest, OfficeDocumentConsentBlocksAndContent) {
  struct Case {
    const char* name;
    Json value;  // the row's consent_blocks; discarded = key missing
    std::optional<QString> held;
    Json written;
  };
  const Json blocks = Json::array({Json{{"title", "Datenschutz"}}});
  const std::vector<Case> cases = {
      {"list", blocks, QString::fromStdString(blocks.dump()), blocks},
      {"map", Json{{"a", 1}}, QStringLiteral(R"({"a":1})"), Json{{"a", 1}}},
      {"json text", Json(R"([1,2])"), QStringLiteral("[1,2]"), Json::array({1, 2})},
      {"blank text", Json("  "), std::nullopt, nullptr},
      {"text that is no JSON", Json("Einwilligung"), QStringLiteral("Einwilligung"), nullptr},
      {"null", nullptr, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = OfficeDocument::fromJson(Json{{"office_id", "12"}, {"consent_blocks", c.value}});
    EXPECT_EQ(d.consentBlocks, c.held);
    EXPECT_EQ(d.toJson()["consent_blocks"], c.written);
  }

  // An id that is no number is dropped without an exception, as if the document had none. The
  // office id is stricter: "12" as text passes above, but the fraction 1.5 throws.
  const auto d = OfficeDocument::fromJson(Json{{"office_id", 12}, {"id", "abc"}});
  EXPECT_EQ(d.officeId, 12);
  EXPECT_FALSE(d.id.has_value());
  EXPECT_EQ(d.version, "1.0");
  const Json out = d.toJson();
  EXPECT_EQ(out.size(), 12u);
  EXPECT_EQ(out["content"], "");
  EXPECT_THROW(OfficeDocument::fromJson(Json{{"office_id", 1.5}}), EntityReadError);
}

// Compares the dumped text, so the order of the columns counts as well as their values.
// Alphabetical keys would put last_sync_at before table_name and fail. The unset id is written as
// null.
TEST_F(CommunicationTest, SyncStateWritesItsThreeColumns) {
  SyncState s{std::nullopt, QStringLiteral("__global__"), QStringLiteral("2024-03-01T09:15:00.000Z")};
  EXPECT_EQ(s.toJson().dump(), R"({"id":null,"table_name":"__global__","last_sync_at":"2024-03-01T09:15:00.000Z"})");
}

}  // namespace
}  // namespace tolvane
