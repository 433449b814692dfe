// Writing to patients: the send dialog fills a template for its patient and
// sends it through the real local backend (outbox and kept row), the HTML
// decision, the selection mail's toasts and refusals, and the consent
// preview's overrides and name check.
#include "communication/compose/ComposeRules.h"
#include "communication/compose/ConsentRequestPreview.h"
#include "communication/compose/SelectionEmailDialog.h"
#include "communication/compose/SendMessageDialog.h"
#include "data/services/DefaultEmailTemplates.h"
#include "model/Appointment.h"
#include "model/Staff.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>

#include "../../../backend/tests/ics_read_back.h"
#include "../../../backend/tests/mail_read_back.h"
#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using testing::runUntil;

// The id 41 comes back in dialog keys and request bodies. The gender decides "Liebe" and "Frau",
// and no salutation is set, so the practice's form of address applies unless a test sets the
// patient's.
Patient evaRoth() {
  Patient p;
  p.id = 41;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.gender = QStringLiteral("female");
  p.email = QStringLiteral("eva.roth@example.org");
  return p;
}

// Leaves the identifier unset; tests about a shipped template set it themselves. The literals are
// read as UTF-8 because titles and bodies carry umlauts.
EmailTemplate templateOf(const char* title, const char* body, bool deleted = false) {
  EmailTemplate t;
  t.title = QString::fromUtf8(title);
  t.body = QString::fromUtf8(body);
  t.deleted = deleted;
  return t;
}

// Shared by the rig and the running call, so a test can change the answer between two sends of the
// same dialog and still read what each one sent.
struct Calls {
  QList<std::pair<QString, Json>> made;
  Json answer;
  std::optional<Json> refusal;  // thrown as the server function's error
};
// The parameters are taken by value because a coroutine may outlive the caller's arguments. The
// call is recorded before a refusal is thrown, so a refused call counts in `made` too. An accepted
// one answers 200 whatever `answer` holds.
QCoro::Task<FunctionResponse> recordedCall(std::shared_ptr<Calls> calls, QString name, Json body) {
  calls->made.append({name, body});
  if (calls->refusal) throw FunctionException(429, FunctionData{FunctionData::Kind::Json, *calls->refusal, {}, {}});
  co_return FunctionResponse{200, FunctionData{FunctionData::Kind::Json, calls->answer, {}, {}}};
}

// The dialog over streams the test feeds.
struct DialogRig {
  StreamController<QList<EmailTemplate>> templates{Replay::Latest};
  StreamController<std::optional<Office>> office{Replay::Latest};
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
  // The stream lambdas capture the rig and the toasts go out as a raw pointer, so the rig has to
  // live as long as a dialog uses these ports.
  SendMessagePorts ports() {
    SendMessagePorts p;
    p.templates = [this] { return templates.stream(); };
    p.office = [this] { return office.stream(); };
    // The closure owns a share of the record, so a call still in flight does not depend on the rig
    // for it.
    auto c = calls;
    p.invoke = [c](QString name, Json body) { return recordedCall(c, std::move(name), std::move(body)); };
    p.toasts = toasts.get();
    return p;
  }
};

TEST(SendMessageDialogTest, ATemplateIsFilledForThePatientAndReplacesBothFields) {
  DialogRig rig;
  SendMessageDialog dialog(evaRoth(), rig.ports());
  EXPECT_EQ(dialog.title(), QStringLiteral("Nachricht an Eva"));
  EXPECT_EQ(dialog.keyId(), QStringLiteral("send_message_41"));
  EXPECT_FALSE(dialog.offersTemplates());

  // Counts deliveries so the next check runs after the list has arrived. Without the wait, "offers
  // no templates" would hold simply because nothing had been delivered yet.
  int deliveries = 0;
  QObject::connect(&dialog, &SendMessageDialog::changed, [&] { ++deliveries; });
  rig.templates.add({templateOf("Gelöscht", "x", true)});
  ASSERT_TRUE(runUntil([&] { return deliveries > 0; }));
  EXPECT_FALSE(dialog.offersTemplates());  // only deleted ones: no "Vorlage"
  const EmailTemplate recall =
      templateOf("Erinnerung von {{praxis_name}}", "{{anrede_lieb}} {{patient_vorname}},\nbis bald bei {{praxis_name}}.");
  rig.templates.add({templateOf("Gelöscht", "x", true), recall});
  ASSERT_TRUE(runUntil([&] { return dialog.offersTemplates(); }));

  // Text typed beforehand makes the replacement visible: if applying a template appended, or
  // spared filled fields, "Getippt" would show up in the comparison below.
  dialog.subject()->setText(QStringLiteral("Getippt"));
  dialog.message()->setText(QStringLiteral("Schon geschrieben"));
  // A practice without name: "deiner Praxis".
  rig.office.add(Office{});
  dialog.applyTemplate(recall);
  EXPECT_EQ(dialog.subject()->text(), QStringLiteral("Erinnerung von deiner Praxis"));
  EXPECT_EQ(dialog.message()->text(), QStringLiteral("Liebe Eva,\nbis bald bei deiner Praxis."));

  Office named;
  named.name = QStringLiteral("  Praxis Sonne ");
  rig.office.add(named);
  // The stream delivers later, so the test waits for the name itself. The blanks around "  Praxis
  // Sonne " have to be gone by then.
  ASSERT_TRUE(runUntil([&] { return dialog.practiceName() == QStringLiteral("Praxis Sonne"); }));
  // Applying the same template again starts from its placeholders, not from the text filled
  // before; otherwise "deiner Praxis" would stay in the subject.
  dialog.applyTemplate(recall);
  EXPECT_EQ(dialog.subject()->text(), QStringLiteral("Erinnerung von Praxis Sonne"));

  Patient nameless = evaRoth();
  // A first name made of blanks counts as missing, so the title falls back to the wording without
  // a name instead of ending in "an".
  nameless.firstName = QStringLiteral("  ");
  EXPECT_EQ(SendMessageDialog(nameless, rig.ports()).title(), QStringLiteral("Nachricht senden"));
}

// A template that still holds the shipped text the practice starts with
// speaks in the patient's form of address; the practice's own text as written.
TEST(SendMessageDialogTest, AShippedTemplateTextSpeaksInThePatientsFormOfAddress) {
  EmailTemplate seeded = templateOf("Rechnung", "");
  seeded.identifier = QStringLiteral("invoice");
  // The stored body is the shipped informal text. The cases that expect "Sie" therefore prove that
  // the formal text was put in its place.
  seeded.body = defaultEmailTemplate(QStringLiteral("invoice"))->informalBody;
  EmailTemplate own = templateOf("Rechnung", "{{anrede_lieb}} {{patient_vorname}}, hier ist deine Rechnung.");
  own.identifier = QStringLiteral("invoice");
  // `practice` is the office's form of address. An empty `patient` leaves the decision to it.
  // `chosen` points at the two templates above, which outlive the loop.
  struct Case {
    const char* what;
    const char* practice;
    std::optional<QString> patient;
    const EmailTemplate* chosen;
    const char* expected;
  };
  // The patient's setting beats the practice's in both directions: formal practice with informal
  // patient gives "du", the reverse gives "Sie". The last row shares the identifier "invoice" but
  // not the shipped text, so it keeps its "deine" even though the practice is formal.
  const Case cases[] = {
      {"Sie by the practice", "formal", std::nullopt, &seeded, "anbei erhalten Sie Ihre Rechnung"},
      {"du by the patient", "formal", QStringLiteral("informal"), &seeded, "anbei erhältst du deine Rechnung"},
      {"Sie by the patient", "informal", QStringLiteral("formal"), &seeded, "anbei erhalten Sie Ihre Rechnung"},
      {"the practice's own text", "formal", std::nullopt, &own, "hier ist deine Rechnung."},
  };
  for (const Case& c : cases) {
    DialogRig rig;
    Patient eva = evaRoth();
    eva.salutation = c.patient;
    SendMessageDialog dialog(eva, rig.ports());
    Office practice;
    practice.patientSalutation = QString::fromUtf8(c.practice);
    rig.office.add(practice);
    // The office arrives asynchronously, so the template is applied again on each pass until the
    // text shows the expected form. On a timeout the message prints the last text produced.
    ASSERT_TRUE(runUntil([&] {
      dialog.applyTemplate(*c.chosen);
      return dialog.message()->text().contains(QString::fromUtf8(c.expected));
    })) << c.what << ": " << dialog.message()->text().toStdString();
  }
}

// Three sends in a row on one dialog: refused for lack of a message, answered with `ok` false,
// then accepted. Only the last may close it, and the first may not reach the server function at
// all.
TEST(SendMessageDialogTest, SendingNamesTheRecipientAndClosesOnlyOnAnAcceptedAnswer) {
  DialogRig rig;
  SendMessageDialog dialog(evaRoth(), rig.ports());
  bool closed = false;
  QObject::connect(&dialog, &SendMessageDialog::closeRequested, [&] { closed = true; });

  // The subject is filled and the message is still empty, so this attempt has to fail on the
  // message. The blanks around the subject are there to be trimmed in the request checked below.
  dialog.subject()->setText(QStringLiteral("  Rückfrage "));
  EXPECT_FALSE(testing::await(SendMessageDialog::send(&dialog)));
  EXPECT_EQ(rig.toasts->last(), (testing::Shown{"denied", "Bitte Betreff und Nachricht ausfüllen."}));
  EXPECT_TRUE(rig.calls->made.isEmpty());

  dialog.message()->setText(QStringLiteral("<p>Hallo <b>Eva</b></p>"));
  // The status is still 200 here, so the dialog has to look at `ok` in the answer; a call that
  // merely returns is not a success.
  rig.calls->answer = Json{{"ok", false}};
  EXPECT_FALSE(testing::await(SendMessageDialog::send(&dialog)));
  EXPECT_EQ(rig.toasts->last(), (testing::Shown{"error", "Nachricht konnte nicht gesendet werden."}));
  EXPECT_FALSE(closed);
  // The sending state has to be released after a failure, because the user corrects the text and
  // sends again from the same dialog.
  EXPECT_FALSE(dialog.sending());

  rig.calls->answer = Json{{"ok", true}};
  EXPECT_TRUE(testing::await(SendMessageDialog::send(&dialog)));
  EXPECT_EQ(rig.toasts->last(), (testing::Shown{"info", "Nachricht wurde gesendet."}));
  EXPECT_TRUE(closed);
  // Two and not three: the attempt without a message never became a call.
  ASSERT_EQ(rig.calls->made.size(), 2);
  const auto& [name, body] = rig.calls->made.last();
  EXPECT_EQ(name, QStringLiteral("send_selection_email"));
  // Compares the whole object, so an added or a missing key fails as well. `is_html` is true
  // because the message holds tags, and `ignore_unsubscribe` goes along with a message written to
  // one patient, unlike the selection mail, which leaves the key out.
  EXPECT_EQ(body, (Json{{"patient_ids", Json::array({41})},
                        {"recipients", Json::array({Json{{"patient_id", 41},
                                                         {"email", "eva.roth@example.org"},
                                                         {"first_name", "Eva"},
                                                         {"last_name", "Roth"}}})},
                        {"subject", "Rückfrage"},
                        {"body", "<p>Hallo <b>Eva</b></p>"},
                        {"is_html", true},
                        {"ignore_unsubscribe", true}}));
  // Closed: both subscriptions cancelled, both text fields released.
  EXPECT_FALSE(dialog.holdsResources());
  EXPECT_FALSE(rig.templates.hasListener());
  EXPECT_FALSE(rig.office.hasListener());
}

// A practice and an appointment tomorrow at 14:30 with Tina, as a demo
// practice has them, and the invoice facts the invoice templates name.
TemplateFacts demoFacts() {
  Office practice;
  practice.name = QStringLiteral("Praxis Sonne");
  practice.phoneNumber = QStringLiteral("030 1234567");
  practice.invoiceOwnerName = QStringLiteral("Praxis Sonne GmbH");
  practice.invoiceIban = QStringLiteral("DE89 3704 0044 0532 0130 00");
  const DateTime tomorrow = DateTime::now().addDays(1);
  // Built from tomorrow's calendar fields, so the start reads 14:30 at whatever hour the test
  // runs.
  const DateTime at = DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 14, 30);
  TemplateFacts facts = templateFactsOf(practice, {UpcomingAppointment{7, at, QStringLiteral("Tina")}});
  // The remaining facts do not come from the office or the appointments and are set by hand as
  // finished display text. A shipped template that gains a placeholder for a fact missing here
  // fails the next test, so add the fact here too.
  facts.invoiceNumber = QStringLiteral("R2612-1");
  facts.invoiceAmount = QStringLiteral("90,00 €");
  facts.openAmount = QStringLiteral("45,00 €");
  facts.receivedAmount = QStringLiteral("45,00 €");
  facts.dunningFee = QStringLiteral("5,00 €");
  facts.dunningDays = QStringLiteral("14");
  facts.prescriptionDate = QStringLiteral("02.12.2026");
  facts.coPaymentAmount = QStringLiteral("38,50 €");
  facts.paymentDeadline = QStringLiteral("13.01.2027");
  return facts;
}

TEST(TemplateFillingTest, EveryPlaceholderOfEveryShippedTemplateIsFilled) {
  const TemplateFacts facts = demoFacts();
  Patient eva = evaRoth();
  // Matches names of lower-case letters and underscores. A placeholder spelled otherwise is not
  // picked up one by one, but the check for leftover braces below still sees it if it stays
  // unfilled.
  static const QRegularExpression placeholder(QStringLiteral("\\{\\{([a-z_]+)\\}\\}"));
  for (const DefaultEmailTemplate& t : defaultEmailTemplates()) {
    for (const QString& body : {t.informalBody, t.formalBody}) {
      for (auto it = placeholder.globalMatch(body); it.hasNext();) {
        const QString name = it.next().captured(1);
        // What the patient is asked to do shows only when there is something.
        if (name == QLatin1String("aufgaben")) continue;
        // Each placeholder is filled on its own, since an empty value inside a full text would
        // leave no braces behind and go unnoticed. The failure then names the template and the
        // placeholder.
        EXPECT_FALSE(fillTemplatePlaceholders(eva, facts, QStringLiteral("{{") + name + QStringLiteral("}}")).isEmpty())
            << t.identifier.toStdString() << ": {{" << name.toStdString() << "}} is left empty";
      }
      const QString filled = fillTemplatePlaceholders(eva, facts, body);
      EXPECT_FALSE(filled.contains(QLatin1String("{{")) || filled.contains(QLatin1String("}}")))
          << t.identifier.toStdString() << ":\n" << filled.toStdString();
      // Two blanks in a row give away a placeholder between two words that was filled with
      // nothing. This also covers `aufgaben`, which the loop above skips.
      EXPECT_FALSE(filled.contains(QLatin1String("  "))) << t.identifier.toStdString() << ":\n" << filled.toStdString();
    }
  }
  const QString reminder = fillTemplatePlaceholders(eva, facts, defaultEmailTemplate("appointment_reminder")->formalBody);
  // The date is taken from the facts and not written out, because it moves with the day of the
  // run; only the time is fixed.
  EXPECT_TRUE(reminder.contains(QStringLiteral("morgen, den ") + facts.appointmentDate + QStringLiteral(" um 14:30 Uhr.")))
      << reminder.toStdString();
  EXPECT_TRUE(reminder.contains(QStringLiteral(", 14:30 Uhr bei Tina"))) << reminder.toStdString();
  // "Frau" follows from the patient's gender, and the formal greeting uses the last name where the
  // informal one uses the first.
  EXPECT_TRUE(reminder.startsWith(QStringLiteral("Sehr geehrte Frau Roth,"))) << reminder.toStdString();
  // One placeholder can expand to several lines: the bank details bring their own heading, the
  // account holder and the IBAN, and end with a line break.
  const QString recall = fillTemplatePlaceholders(eva, facts, QStringLiteral("Ruf an: {{praxis_telefon}}\n{{bankverbindung}}"));
  EXPECT_EQ(recall, QStringLiteral("Ruf an: 030 1234567\nBankverbindung:\nKontoinhaber: Praxis Sonne GmbH\n"
                                   "IBAN: DE89 3704 0044 0532 0130 00\n"));
}

TEST(TemplateFillingTest, TheAppointmentListIsInOrderAndTheReminderNamesTheSoonest) {
  TemplateFacts facts;
  const DateTime later = DateTime::local(2099, 3, 9, 8, 5);
  const DateTime sooner = DateTime::local(2099, 3, 2, 16, 45);
  // The later appointment is passed first, so the order of the list can only come from the start
  // times.
  setAppointmentFacts(facts, {UpcomingAppointment{2, later, QString()}, UpcomingAppointment{1, sooner, QStringLiteral("Tina")}});
  // The single facts describe the soonest appointment, 2 March at 16:45 with Tina, although it was
  // passed second.
  EXPECT_EQ(facts.appointmentDate, QStringLiteral("02.03.2099"));
  EXPECT_EQ(facts.appointmentTime, QStringLiteral("16:45"));
  EXPECT_EQ(facts.therapistName, QStringLiteral("Tina"));
  // An appointment without a therapist's name loses the whole " bei ..." and not just the name.
  // Day, month and hour are padded to two digits, as in 08:05.
  EXPECT_EQ(facts.appointmentList, QStringLiteral("- 02.03.2099, 16:45 Uhr bei Tina\n- 09.03.2099, 08:05 Uhr"));
  // The decision is made from the body text: both appointment templates promise a calendar file,
  // the birthday one does not.
  EXPECT_TRUE(promisesCalendarAttachment(defaultEmailTemplate("appointment_reminder")->informalBody));
  EXPECT_TRUE(promisesCalendarAttachment(defaultEmailTemplate("appointment_changes")->formalBody));
  EXPECT_FALSE(promisesCalendarAttachment(defaultEmailTemplate("birthday")->formalBody));
}

// Sent by hand, the shipped reminder names the appointment's day as it is:
// "morgen" only for tomorrow's, in both forms of address.
TEST(SendMessageDialogTest, TheReminderSaysMorgenOnlyForTomorrowsAppointment) {
  // `daysAhead` counts from today and `%1` in `expected` stands for the resulting date, so the
  // cases hold on any day.
  struct Case {
    const char* what;
    int daysAhead;
    const char* salutation;
    const char* expected;
  };
  // One day ahead keeps "morgen, den"; zero and three days ahead turn it into "am". The formal row
  // shows that the change also works on the text swapped in for a formal practice.
  const Case cases[] = {
      {"tomorrow", 1, "informal", "an deinen Termin morgen, den %1 um 14:30 Uhr."},
      {"in three days", 3, "informal", "an deinen Termin am %1 um 14:30 Uhr."},
      {"in three days, formal", 3, "formal", "an Ihren Termin am %1 um 14:30 Uhr."},
      {"later today", 0, "informal", "an deinen Termin am %1 um 14:30 Uhr."},
  };
  for (const Case& c : cases) {
    DialogRig rig;
    const QDate day = QDate::currentDate().addDays(c.daysAhead);
    const DateTime start = DateTime::local(day.year(), day.month(), day.day(), 14, 30);
    SendMessagePorts ports = rig.ports();
    ports.upcoming = [start](const Patient&) { return QList<UpcomingAppointment>{{9, start, QStringLiteral("Tina")}}; };
    SendMessageDialog dialog(evaRoth(), ports);
    Office practice;
    practice.patientSalutation = QString::fromUtf8(c.salutation);
    rig.office.add(practice);
    EmailTemplate reminder = templateOf("Terminerinnerung", "");
    reminder.identifier = QStringLiteral("appointment_reminder");
    // Starts from the shipped informal text in all cases, so the formal case passes through both
    // the swap of the form of address and the wording of the day.
    reminder.body = defaultEmailTemplate(QStringLiteral("appointment_reminder"))->informalBody;
    const QString expected = QString::fromUtf8(c.expected).arg(day.toString(QStringLiteral("dd.MM.yyyy")));
    // Applied repeatedly for the same reason as in the form-of-address test: the practice's
    // setting may not have arrived on the first pass.
    ASSERT_TRUE(runUntil([&] {
      dialog.applyTemplate(reminder);
      return dialog.message()->text().contains(expected);
    })) << c.what << ": " << dialog.message()->text().toStdString();
  }
  // Without an appointment the text is left as written.
  EXPECT_EQ(reminderDayWording(QStringLiteral("Termin morgen, den {{termin_datum}}"), {}, QDate(2027, 1, 1)),
            QStringLiteral("Termin morgen, den {{termin_datum}}"));
  // The text as an earlier version shipped it (no comma) names the day too.
  const DateTime inThreeDays = DateTime::local(2027, 1, 4, 14, 30);
  // Counted from 1 January, an appointment on 4 January is three days off, so "morgen den" becomes
  // "am". The placeholder for the date stays in the result, which means the wording works on the
  // text before it is filled.
  EXPECT_EQ(reminderDayWording(QStringLiteral("an Ihren Termin morgen den {{termin_datum}} um"),
                               {UpcomingAppointment{9, inThreeDays, QString()}}, QDate(2027, 1, 1)),
            QStringLiteral("an Ihren Termin am {{termin_datum}} um"));
}

TEST(ComposeRulesTest, MarkupDecidesTheHtmlFlag) {
  // Angle brackets alone do not make a message HTML: "3 < 4 und 5 > 2" holds both but no tag and
  // stays plain. Tags count in the middle of a sentence, and also when the text spans lines or has
  // blanks around it.
  const std::pair<const char*, bool> cases[] = {
      {"Hallo Eva,\nbis bald.", false},
      {"<p>Hallo</p>", true},
      {"Text mit <b>fett</b> darin", true},
      {"3 < 4 und 5 > 2", false},
      {"  <div>\nZeilen\n</div>  ", true},
  };
  for (const auto& [body, html] : cases) EXPECT_EQ(messageBodyIsHtml(QString::fromUtf8(body)), html) << body;
}

TEST(ComposeRulesTest, SelectionToastsReadTheCounts) {
  using K = ComposeToast::Kind;
  // Missing counts read as zero, and so does a count that is not a number, such as "viele". The
  // details in brackets appear only when something was skipped. One failed mail is enough to make
  // the toast an error, even with 5 sent. An answer that is not an object gets the general failure
  // text.
  const std::pair<Json, ComposeToast> cases[] = {
      {Json{{"sent", 40}, {"skipped", 2}, {"failed", 0}, {"skipped_unsubscribed", 1}, {"skipped_postal", 1}},
       {K::info, QStringLiteral("E-Mails: 40 gesendet, 2 übersprungen (1 abbestellt, 1 Briefversand).")}},
      // Nothing skipped: the details go too.
      {Json{{"sent", 12}, {"skipped", 0}, {"skipped_unsubscribed", 3}}, {K::info, QStringLiteral("E-Mails: 12 gesendet.")}},
      {Json{{"sent", 5}, {"skipped", 1}, {"failed", 2}},
       {K::error, QStringLiteral("E-Mails: 5 gesendet, 1 übersprungen, 2 fehlgeschlagen.")}},
      {Json{{"sent", "viele"}}, {K::info, QStringLiteral("E-Mails: 0 gesendet.")}},
      {Json::array(), {K::error, QStringLiteral("E-Mails konnten nicht gesendet werden.")}},
  };
  for (const auto& [answer, toast] : cases) EXPECT_EQ(selectionAnswerToast(answer), toast) << answer.dump();

  EXPECT_EQ(selectionFailureToast(Json{{"error", "rate_limited"}}).text,
            QStringLiteral("Zu viele Serienmails in kurzer Zeit. Bitte später erneut versuchen."));
  // The limit is named only when the server function sends it along; the next check has the same
  // error without it, and the sentence leaves the bracket out.
  EXPECT_EQ(selectionFailureToast(Json{{"error", "too_many_recipients"}, {"limit", 500}}).text,
            QStringLiteral("Zu viele Empfänger auf einmal (maximal 500) — bitte die Auswahl verkleinern."));
  EXPECT_EQ(selectionFailureToast(Json{{"error", "too_many_recipients"}}).text,
            QStringLiteral("Zu viele Empfänger auf einmal — bitte die Auswahl verkleinern."));
  // A null error body must still give an error toast and not throw.
  EXPECT_EQ(selectionFailureToast(Json()).kind, K::error);

  // The refusals come one at a time, recipients first, then subject, then text; each call below
  // repairs what the one before complained about. Blanks and line breaks count as empty, and no
  // value at the end means the mail may go out.
  EXPECT_EQ(selectionSendRefusal({}, QStringLiteral("S"), QStringLiteral("B"))->text,
            QStringLiteral("Es sind keine Patienten mit E-Mail ausgewählt."));
  EXPECT_EQ(selectionSendRefusal({1}, QStringLiteral("   "), QStringLiteral("B"))->text,
            QStringLiteral("Bitte einen Betreff eingeben."));
  EXPECT_EQ(selectionSendRefusal({1}, QStringLiteral("S"), QStringLiteral("\n"))->text,
            QStringLiteral("Bitte einen E-Mail-Text eingeben."));
  EXPECT_FALSE(selectionSendRefusal({1}, QStringLiteral("S"), QStringLiteral("B")));
}

TEST(ComposeRulesTest, ASelectionNeverIgnoresUnsubscribesAndKeepsItsPlaceholders) {
  Patient other = evaRoth();
  // Same person data under another id, so only the id can keep this patient out of the recipients.
  other.id = 7;  // not among the ids
  const Json request = selectionMailRequest({41}, {evaRoth(), other}, QStringLiteral(" Hallo {{patient_vorname}} "),
                                            QStringLiteral("<p>{{anrede_lieb}}</p>"), EmailBodyFormat::html,
                                            SelectionLabels{1, QStringLiteral("25-34"), QStringLiteral("Weiblich"),
                                                            QStringLiteral("Alle")});
  // The key has to be absent, not false. The placeholders stay in subject and body, because one
  // request serves all recipients and cannot be filled for a single patient as the send dialog
  // does.
  EXPECT_FALSE(request.contains("ignore_unsubscribe"));
  EXPECT_EQ(request["subject"], Json("Hallo {{patient_vorname}}"));
  EXPECT_EQ(request["is_html"], Json(true));
  // Asserted and not just expected, because the next lines index into the list.
  ASSERT_EQ(request["recipients"].size(), 1u);
  EXPECT_EQ(request["recipients"][0]["patient_id"], Json(41));
  EXPECT_EQ(request["selection_context"]["age_group_label"], Json("25-34"));
}

TEST(SelectionEmailDialogTest, APlaceholderReplacesTheSelectionAndTheFormatConvertsOnce) {
  // Positions 6 to 10 cover "Welt". The token has 15 characters, so the cursor lands at 6 + 15 =
  // 21, right behind it.
  EXPECT_EQ(insertedToken(QStringLiteral("Hallo Welt"), 6, 10, QStringLiteral("{{praxis_name}}")),
            std::make_pair(QStringLiteral("Hallo {{praxis_name}}"), 21));
  // Without a cursor position (-1) the token goes to the end: two characters plus one puts the
  // cursor at 3.
  EXPECT_EQ(insertedToken(QStringLiteral("ab"), -1, -1, QStringLiteral("X")), std::make_pair(QStringLiteral("abX"), 3));
  Patient twin = evaRoth();
  twin.id = 2;
  // The blanks make this address differ as text. It has to be trimmed before duplicates are
  // dropped, or the line would name the same address twice. The patient without an address below
  // adds nothing, not even a separator.
  twin.email = QStringLiteral(" eva.roth@example.org ");
  Patient none = evaRoth();
  none.email.reset();
  EXPECT_EQ(selectionAddressLine({evaRoth(), twin, none}), QStringLiteral("eva.roth@example.org"));

  SelectionMailInput input{{41}, {evaRoth()}, SelectionLabels{1, QStringLiteral("Alle"), QStringLiteral("Alle"),
                                                             QStringLiteral("Alle")}};
  SelectionEmailDialog dialog(input, SelectionMailPorts{});
  EXPECT_EQ(dialog.keyId(), QStringLiteral("selection_email_41"));
  // The preset subject does not count as input, so a dialog opened and left alone closes without a
  // question.
  EXPECT_EQ(dialog.subject()->text(), QStringLiteral("Information aus deiner Praxis"));
  EXPECT_FALSE(dialog.isDirty());
  dialog.message()->setText(QStringLiteral(" "));
  EXPECT_FALSE(dialog.isDirty());  // a typed blank asks nothing
  dialog.message()->setText(QStringLiteral("Zeile"));
  // The dialog starts in plain text, so this switch must do nothing; converting on every call
  // would change the text again and again.
  dialog.switchFormat(EmailBodyFormat::plainText);  // already set: untouched
  EXPECT_EQ(dialog.message()->text(), QStringLiteral("Zeile"));
  dialog.switchFormat(EmailBodyFormat::html);
  EXPECT_EQ(dialog.format(), EmailBodyFormat::html);
  // Only pins that the text was converted, not the markup it turned into.
  EXPECT_NE(dialog.message()->text(), QStringLiteral("Zeile"));
  EXPECT_TRUE(dialog.isDirty());
}

// The preview's avatar holds the selection's count, "99+" from 100 on.
TEST(SelectionEmailDialogTest, ThePreviewAvatarShowsTheSelectionsCount) {
  // 99 is the last number written out and 100 the first shown as "99+"; the pairs sit on both
  // sides of that step.
  const struct {
    int count;
    const char* avatar;
  } cases[] = {{1, "1"}, {99, "99"}, {100, "99+"}, {120, "99+"}};
  for (const auto& c : cases) {
    // The input holds one id and one patient throughout, so the avatar can only take its number
    // from the count in the labels.
    SelectionMailInput input{{41}, {evaRoth()}, SelectionLabels{c.count, QStringLiteral("Alle"), QStringLiteral("Alle"),
                                                               QStringLiteral("Alle")}};
    SelectionEmailDialog dialog(input, SelectionMailPorts{});
    // Found by object name, and the shown text is read from the accessible name; changing either
    // in the dialog breaks this lookup.
    const QWidget* avatar = dialog.findChild<QWidget*>(QStringLiteral("recipient_avatar"));
    ASSERT_NE(avatar, nullptr) << c.count;
    EXPECT_EQ(avatar->accessibleName(), QString::fromUtf8(c.avatar)) << c.count;
  }
}

// ---- the consent preview

Json sampleJson(const char* form, int count, const char* name, const char* appointment = "") {
  // One sample per form of address. The greeting is fixed to "Hallo Eva" whatever the patient's
  // name is, so a preview for Ben Kurz greets Eva as well. The empty default for `appointment`
  // means the sample has none.
  return Json{{"form", form},
              {"count", count},
              {"patient_name", name},
              {"recipient_email", "x@example.org"},
              {"subject", "Bitte unterschreiben"},
              {"body_text", "Hallo, es fehlt etwas."},
              {"greeting", "Hallo Eva"},
              {"documents", "Datenschutz"},
              {"appointment", appointment},
              {"subject_template", "Unterschrift für {{unterlagen}}"},
              {"body_template", "{{anrede}},\nbitte {{unterlagen}} am {{termin}} unterschreiben."}};
}

TEST(ConsentPreviewTest, SamplesAreReadAndCountedIntoTheTexts) {
  Json incomplete = sampleJson("formal", 2, "Ben Kurz");
  // Blanks in a required text make the whole sample unusable. Together with the misspelt form
  // "Formal" and the bare number 7, three of the four entries below are dropped and only the first
  // is left.
  incomplete["body_text"] = "  ";
  const QList<ConsentMailSample> samples = consentSamplesOf(
      Json::array({sampleJson("informal", 1, "Eva Roth"), incomplete, sampleJson("Formal", 3, "X Y"), 7}));
  ASSERT_EQ(samples.size(), 1);
  EXPECT_EQ(consentSampleTitle(samples[0]), QStringLiteral("du-Form · 1 Patient"));
  EXPECT_EQ(consentConfirmLabel(samples), QStringLiteral("An 1 Patienten senden"));
  const QList<ConsentMailSample> two =
      consentSamplesOf(Json::array({sampleJson("formal", 3, "A B"), sampleJson("informal", 4, "C D")}));
  // The button adds up the counts of all samples, 3 + 4 = 7, while each title shows its own.
  EXPECT_EQ(consentConfirmLabel(two), QStringLiteral("An 7 Patienten senden"));
  EXPECT_EQ(consentSampleTitle(two[0]), QStringLiteral("Sie-Form · 3 Patienten"));
  EXPECT_TRUE(consentSamplesOf(Json::object()).isEmpty());

  Json bare = sampleJson("formal", 1, "A B");
  // Without a template there is no text that could go back with placeholders, so editing is not
  // offered even though the sample itself can be shown.
  bare["body_template"] = "";
  EXPECT_FALSE(ConsentRequestEdits(consentSamplesOf(Json::array({bare}))).offersEditing());
}

TEST(ConsentPreviewTest, EditsGoBackAsPlaceholdersOnlyForChangedForms) {
  ConsentRequestEdits edits(
      consentSamplesOf(Json::array({sampleJson("formal", 2, "Ben Kurz", "03.03.2026"), sampleJson("informal", 1, "Eva Roth")})));
  EXPECT_TRUE(edits.offersEditing());
  // The user sees bracketed words where the template holds double braces: `{{anrede}}` is shown as
  // "[Anrede]". The way back is checked further down.
  EXPECT_EQ(edits.edit(QStringLiteral("formal")).body,
            QStringLiteral("[Anrede],\nbitte [Unterlagen] am [Termin] unterschreiben."));
  edits.startEditing();
  EXPECT_FALSE(edits.offersEditing());
  // Trailing blanks are no change.
  ConsentEdit informal = edits.edit(QStringLiteral("informal"));
  // Trailing blanks and line breaks are ignored in the comparison with the template, so the
  // overrides stay an empty object and the backend's own text is used.
  edits.setEdit(QStringLiteral("informal"), ConsentEdit{informal.subject + QStringLiteral("  "), informal.body + QStringLiteral("\n")});
  EXPECT_EQ(edits.overrides(), Json::object());
  EXPECT_FALSE(edits.validationMessage());

  // A lower-case token goes back as its placeholder.
  edits.setEdit(QStringLiteral("formal"),
                ConsentEdit{QStringLiteral("Ihre Unterlagen"), QStringLiteral("[anrede], bitte [Unterlagen] am [Termin].")});
  // Only the changed form is in the result. In the subject "Unterlagen" has no brackets and stays
  // an ordinary word, while the bracketed one in the body becomes a placeholder.
  EXPECT_EQ(edits.overrides(),
            (Json{{"formal", {{"subject", "Ihre Unterlagen"}, {"body_text", "{{anrede}}, bitte {{unterlagen}} am {{termin}}."}}}}));
  const ConsentMailSample formal = edits.samples()[0];
  // Filled from the sample: "[anrede]" gives "Hallo Eva", "[Unterlagen]" gives "Datenschutz" and
  // "[Termin]" the sample's date.
  EXPECT_EQ(edits.previewBody(formal), QStringLiteral("Hallo Eva, bitte Datenschutz am 03.03.2026."));
  // Without an appointment " am [Termin]" goes, its blank included.
  const ConsentMailSample informalSample = edits.samples()[1];
  EXPECT_EQ(renderConsentSample(QStringLiteral("Bitte am [Termin] kommen."), informalSample),
            QStringLiteral("Bitte kommen."));

  // The formal edit is still valid at this point, so one blank subject in any edited form is
  // enough to refuse the lot.
  edits.setEdit(QStringLiteral("informal"), ConsentEdit{QStringLiteral(" "), informal.body});
  EXPECT_EQ(edits.validationMessage(), QStringLiteral("Betreff und Text dürfen nicht leer sein."));
}

TEST(ConsentPreviewTest, ATypedPatientNameIsRefusedButNotAWordThatMerelyBeginsWithIt) {
  // Runs one edit through the check with a fixed subject, so the cases below differ only in the
  // patient's name and the typed body. No value means the text is accepted.
  const auto edited = [](const char* name, const char* body) {
    ConsentRequestEdits edits(consentSamplesOf(Json::array({sampleJson("informal", 1, name)})));
    edits.startEditing();
    edits.setEdit(QStringLiteral("informal"), ConsentEdit{QStringLiteral("Unterschrift"), QString::fromUtf8(body)});
    return edits.validationMessage();
  };
  // The first name alone is enough to refuse the text, though the message quotes the full name.
  // The text goes to all recipients of the form, so one patient's name would reach the others.
  EXPECT_EQ(edited("Eva M Roth", "Liebe Eva, bitte [Unterlagen]."),
            QStringLiteral("Der Name Eva M Roth steht im Text und ginge an alle Empfänger. Bitte [Anrede] verwenden."));
  EXPECT_FALSE(edited("Eva M Roth", "Liebe Evatante, M steht für Montag."));  // one-letter words ignored
  // Whole words are compared: "großer" is not "Groß" and "Jörgen" is not "Jörg". Otherwise
  // ordinary German words would be refused for many last names.
  EXPECT_FALSE(edited("Jörg Groß", "Ein großer Dank an Jörgen."));
  // Upper and lower case make no difference, so a last name is also found where it is written as
  // an adjective.
  EXPECT_TRUE(edited("Jörg Groß", "Danke, GROSS und groß!").has_value());
  // A name the backend's template already holds does not count.
  EXPECT_FALSE(edited("Unterschrift Test", "Bitte [Unterlagen] unterschreiben."));
}

TEST(ConsentPreviewTest, TheDialogHandsBackTheOverridesOfItsFields) {
  ConsentRequestPreviewDialog dialog(consentSamplesOf(Json::array({sampleJson("informal", 1, "Eva Roth")})));
  // Starts as a value that is neither empty nor an object, so a signal that never came cannot be
  // mistaken for a cancelled preview or for real overrides.
  std::optional<Json> result = Json("unset");
  QObject::connect(&dialog, &ConsentRequestPreviewDialog::finishedWith, [&](std::optional<Json> r) { result = r; });
  EXPECT_EQ(dialog.confirmLabel(), QStringLiteral("An 1 Patienten senden"));
  dialog.startEditing();
  dialog.bodyField(QStringLiteral("informal"))->setText(QStringLiteral("Liebe Eva, bitte [Unterlagen]."));
  // A typed name blocks the button and the hint says why; changing the field again has to lift the
  // block without any further step.
  EXPECT_FALSE(dialog.confirmEnabled());
  EXPECT_TRUE(dialog.shownHint().startsWith(QStringLiteral("Der Name Eva Roth")));
  dialog.bodyField(QStringLiteral("informal"))->setText(QStringLiteral("[Anrede], bitte [Unterlagen]."));
  // Clicking a disabled button does nothing in Qt, so the click below only means something if this
  // holds.
  ASSERT_TRUE(dialog.confirmEnabled());
  dialog.findChild<QPushButton*>(QStringLiteral("consent_confirm"))->click();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)["informal"]["body_text"], Json("{{anrede}}, bitte {{unterlagen}}."));
}

// ---- as dialogs over a window

TEST(ComposeWindowTest, TheDialogsOpenAndClosingWithTextAsksFirst) {
  QWidget window;
  window.resize(1280, 860);
  window.show();
  // Pictures are saved only when this variable names a directory; without it the test runs the
  // same steps and checks.
  const QByteArray shots = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  auto shoot = [&](const char* name) {
    if (shots.isEmpty()) return;
    // Pending layout and paint events are handled first, or the picture could show the window
    // before the dialog is in place.
    tolvane::testing::drainEvents();
    window.grab().save(QString::fromLocal8Bit(shots) + QLatin1Char('/') + QString::fromLatin1(name));
  };
  DialogRig rig;
  // A guarded pointer, because the content belongs to the window's widgets: if it is deleted with
  // its dialog, the pointer turns null instead of dangling.
  QPointer<SendMessageDialog> message = SendMessageDialog::open(&window, evaRoth(), rig.ports());
  ASSERT_TRUE(message);
  rig.templates.add({templateOf("Terminerinnerung", "Hallo {{patient_vorname}}")});
  ASSERT_TRUE(runUntil([&] { return message->offersTemplates(); }));
  message->subject()->setText(QStringLiteral("Rückfrage zu Ihrem Termin"));
  message->message()->setText(QStringLiteral("Hallo Eva,\nbitte melde dich kurz."));
  shoot("send_message_dialog.png");
  ui::AppDialog* dialog = nullptr;
  // `open` returns the content, but Escape is handled by the dialog around it, so the test climbs
  // the parents until it finds that one.
  for (QWidget* w = message->parentWidget(); w && !dialog; w = w->parentWidget()) dialog = qobject_cast<ui::AppDialog*>(w);
  ASSERT_TRUE(dialog);
  // Escape with text: the discard question, the dialog stays.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent straight to the dialog, so the test does not depend on which widget has the keyboard
  // focus.
  QCoreApplication::sendEvent(dialog, &escape);
  tolvane::testing::drainEvents();
  EXPECT_FALSE(dialog->isClosed());
  QList<ui::AppDialog*> open;
  // Closed dialogs may still hang in the window as children, so they are filtered out along with
  // the message's own dialog. What is left is the discard question.
  for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
    if (!d->isClosed() && d != dialog) open << d;
  ASSERT_FALSE(open.isEmpty());
  open.last()->confirm();  // "Verwerfen"
  tolvane::testing::drainEvents();
  EXPECT_TRUE(dialog->isClosed());
  // Discarding has to end the subscription just as a successful send does.
  EXPECT_FALSE(rig.templates.hasListener());

  SelectionMailInput input{{41}, {evaRoth()}, SelectionLabels{1, QStringLiteral("25-34"), QStringLiteral("Weiblich"),
                                                             QStringLiteral("Letzte 12 Monate")}};
  QPointer<SelectionEmailDialog> selection = SelectionEmailDialog::open(&window, input, SelectionMailPorts{});
  ASSERT_TRUE(selection);
  selection->message()->setText(QStringLiteral("{{anrede_lieb}} {{patient_vorname}},\nwir haben neue Kurse."));
  shoot("selection_email_dialog.png");
  // The earlier text has to go first, or closing would bring up the discard question and leave the
  // dialog standing under the next one.
  selection->message()->setText(QString());
  selection->requestClose();  // nothing typed: closes at once
  tolvane::testing::drainEvents();

  // The task is kept and not awaited yet: it finishes only when the preview is answered, and the
  // test itself has to do that through the dialog.
  auto showing = showConsentRequestPreview(
      &window, consentSamplesOf(Json::array({sampleJson("formal", 3, "Ben Kurz", "03.03.2026"),
                                             sampleJson("informal", 4, "Eva Roth")})));
  auto* consent = window.findChild<ConsentRequestPreviewDialog*>();
  ASSERT_TRUE(consent);
  consent->startEditing();
  consent->bodyField(QStringLiteral("informal"))->setText(QStringLiteral("Liebe Eva, bitte [Unterlagen]."));
  shoot("consent_request_preview.png");
  EXPECT_FALSE(consent->confirmEnabled());
  consent->bodyField(QStringLiteral("informal"))->setText(QStringLiteral("[Anrede], bitte [Unterlagen]."));
  consent->findChild<QPushButton*>(QStringLiteral("consent_confirm"))->click();
  // Awaited after the click, which provides the result. The task can only be moved, not copied.
  const std::optional<Json> overrides = testing::await(std::move(showing));
  ASSERT_TRUE(overrides.has_value());
  EXPECT_TRUE(overrides->contains("informal"));
}

// ---- through the real local backend

class SendMessageBackendTest : public testing::RepositoryTest {
 protected:
  // The recording toasts go into the locator before a test builds its ports from it, so the sends
  // below report to an object the test can read and print.
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
  }
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
};

TEST_F(SendMessageBackendTest, AMessageFromATemplateReachesTheOutboxAndIsKeptAsSent) {
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"name", "Praxis Sonne"}});
  // The row supplies a real id for the kept mail. Its stored values are not the address expected
  // below, so that address can only come from the patient handed to the dialog.
  const qint64 id = insertBackend(QStringLiteral("patient"), Json{{"first_name", "enc1:a.b"}, {"email", "enc1:c.d"}});
  Patient eva = evaRoth();
  eva.id = id;
  SendMessagePorts ports = defaultSendMessagePorts(locator);
  ports.office = {};  // the name as the template names it: the default
  SendMessageDialog dialog(eva, ports);
  dialog.applyTemplate(templateOf("Hallo {{patient_vorname}}", "{{anrede_lieb}} {{patient_vorname}},\nalles Gute!"));
  ASSERT_TRUE(testing::await(SendMessageDialog::send(&dialog))) << toasts->last();

  QStringList mails;
  QDir dir(fx.backend().outboxDir());
  // Each mail lies in the outbox as a file of its own, so the number of files read is the number
  // of mails sent.
  for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::ReadOnly)) mails << QString::fromUtf8(f.readAll());
  }
  ASSERT_EQ(mails.size(), 1);
  EXPECT_TRUE(mails[0].contains(QStringLiteral("To: eva.roth@example.org")));
  bool kept = false;
  // The defaults stand in for missing keys, so a row without a patient or a status simply does not
  // match.
  for (const Json& row : openedBackendRows(QStringLiteral("sent_email")))
    if (row.value("patient_id", qint64(0)) == id && row.value("status", std::string()) == "sent") kept = true;
  EXPECT_TRUE(kept);
}

TEST_F(SendMessageBackendTest, TheReminderTemplateNamesTheAppointmentAndItsCalendarFileGoesWithIt) {
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"name", "Praxis Sonne"}});
  Patient p = evaRoth();
  // The id is cleared so that saving assigns one; the returned patient carries it and is used from
  // here on.
  p.id.reset();
  p.officeId = office();
  const Patient eva = testing::await(entities().add(p)).value();
  Therapist tina;
  tina.officeId = office();
  tina.firstName = QStringLiteral("Tina");
  tina.lastName = QStringLiteral("Berg");
  const Therapist therapist = testing::await(entities().add(tina)).value();
  const DateTime tomorrow = DateTime::now().addDays(1);
  // Saves a half-hour appointment for Eva with Tina and returns the stored one.
  auto booked = [&](const DateTime& start, const char* status) {
    Appointment a;
    a.officeId = office();
    a.patientId = *eva.id;
    a.therapistId = *therapist.id;
    a.start = start;
    a.end = start.addSeconds(30 * 60);
    a.status = QString::fromLatin1(status);
    return testing::await(entities().add(a)).value();
  };
  const Appointment next =
      booked(DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 14, 30), "planned");
  // This one starts before the planned appointment on the same day. If cancelled ones counted, it
  // would be the soonest and the text would say 09:00. The one after it does the same for
  // appointments in the past.
  booked(DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 9, 0), "canceledByPatient");
  booked(DateTime::now().addDays(-3), "planned");

  SendMessageDialog dialog(eva, defaultSendMessagePorts(locator));
  EmailTemplate reminder = templateOf("Terminerinnerung", "");
  reminder.body = defaultEmailTemplate(QStringLiteral("appointment_reminder"))->informalBody;
  dialog.applyTemplate(reminder);
  const QString text = dialog.message()->text();
  // Day and month are padded to two digits to match the template's date, so 2 March reads "02.03."
  // and not "2.3.".
  const QString day = QStringLiteral("%1.%2.%3")
                          .arg(tomorrow.day(), 2, 10, QLatin1Char('0'))
                          .arg(tomorrow.month(), 2, 10, QLatin1Char('0'))
                          .arg(tomorrow.year());
  EXPECT_TRUE(text.contains(QStringLiteral("morgen, den ") + day + QStringLiteral(" um 14:30 Uhr."))) << text.toStdString();
  EXPECT_FALSE(text.contains(QLatin1String("{{"))) << text.toStdString();
  ASSERT_EQ(dialog.namedAppointments().size(), 1);  // neither the cancelled nor the past one
  ASSERT_TRUE(testing::await(SendMessageDialog::send(&dialog))) << toasts->last();

  const QList<Json> mails = backend::testing::readOutboxBack(fx.backend().outboxDir());
  ASSERT_EQ(mails.size(), 1);
  const Json& mail = mails[0];
  // A mail that could not be read back carries an error entry; checking it first shows that reason
  // instead of a puzzling failure on the attachments.
  ASSERT_FALSE(mail.contains("error")) << mail.dump();
  ASSERT_EQ(mail["attachments"].size(), 1u) << mail.dump();
  EXPECT_EQ(mail["attachments"][0]["content_type"], Json("text/calendar"));
  EXPECT_EQ(mail["attachments"][0]["filename"], Json("Termine.ics"));
  const backend::testing::IcsReadBack ics = backend::testing::readIcsBack(
      QByteArray::fromBase64(QByteArray::fromStdString(mail["attachments"][0]["base64"].get<std::string>())));
  // Without the calendar parser the test fails and does not pass unnoticed, since nothing about
  // the file would have been checked.
  ASSERT_FALSE(ics.parserMissing);
  ASSERT_TRUE(ics.error.isEmpty()) << ics.error.toStdString();
  ASSERT_EQ(ics.events.size(), 1) << ics.events.join(QLatin1Char('\n')).toStdString();
  // An event comes back as one line with fields split by "|": the title is field 0 and the start,
  // in ISO form, field 2.
  const QStringList event = ics.events[0].split(QLatin1Char('|'));
  // Compares points in time and not text, so the time zone notation in the file does not matter.
  // The appointment counts in microseconds and Qt in milliseconds, hence the division by 1000.
  EXPECT_EQ(QDateTime::fromString(event.value(2), Qt::ISODate).toMSecsSinceEpoch(),
            next.start.microsecondsSinceEpoch() / 1000)
      << ics.events[0].toStdString();
  // The title names the practice and the therapist's first name only; "Berg" must not appear.
  EXPECT_EQ(event.value(0), QStringLiteral("Termin bei Praxis Sonne (Tina)"));
}

}  // namespace
}  // namespace tolvane::communication
