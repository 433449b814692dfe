// A held message released, discarded, found outdated and sent after all,
// against the real local backend: what reaches the outbox, how the row
// ends, what the person is told. And the review's pure parts: the table
// rows that follow the edited text, the next releasable message.

#include "communication/held/HeldMailContent.h"
#include "communication/held/HeldMailViewModel.h"
#include "communication/held/HeldMailsPage.h"
#include "communication/preview/EmailPreviewCard.h"
#include "ui/feedback/Dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "../../../backend/tests/mail_read_back.h"
#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/CurrentPracticeService.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"

#include <QDir>
#include <QFile>

#include <QLabel>
#include "ui/buttons/Buttons.h"
#include "ui/theme/Icons.h"
#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using testing::runUntil;

// A plain character constant, because it goes into Json as it stands and into a QString through
// fromLatin1.
constexpr const char* kAddress = "eva.roth@example.org";

// Inside this namespace "testing" names tolvane::testing, which lookup finds before the global
// gtest namespace. The task is moved on, so it can be awaited just once.
template <class T>
T wait(QCoro::Task<T> task) {
  return testing::await(std::move(task));
}

// The tests put held rows straight into the backend, act through the view model, the list actions
// or the review dialog, and then judge by three things: the row read back, the files in the outbox
// and the recorded toasts.
class HeldMailTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    page = std::make_unique<QWidget>();
  }

  // A held row as the backend's preparing functions leave it.
  SentEmail held(const QString& kind, const QString& text, Json extra = Json::object()) {
    // The extra values are written after the two basic ones, so a key given twice takes the value
    // from extra. {"invoice_id", 7} simply joins the hold kind and the text.
    Json metadata{{"hold_kind", toStd(kind)}, {"body_text", toStd(text)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) metadata[it.key()] = it.value();
    // The row is written at the backend alone. A test that needs it in the local table has to
    // fetch it first.
    const qint64 id = insertBackend(QStringLiteral("sent_email"),
                                    Json{{"status", "pending"},
                                         {"provider", "resend"},
                                         {"template_identifier", toStd(kind)},
                                         {"recipient_email", kAddress},
                                         {"subject", "Ihre Rechnung"},
                                         {"body", "<p>alt</p>"},
                                         {"metadata", metadata}});
    // Read back so that the object has its id and its fields in readable form.
    return SentEmail::fromJson(openedBackendRow(QStringLiteral("sent_email"), id));
  }
  // Uses the real ports and the actual clock. The name given here is the one that appears in
  // toasts such as "E-Mail an Eva Roth gesendet."
  std::shared_ptr<HeldMailViewModel> model(const SentEmail& m) {
    auto vm = std::make_shared<HeldMailViewModel>(locator, m, QStringLiteral("Eva Roth"), defaultHeldMailPorts(locator));
    vm->setContext(page.get());
    return vm;
  }
  // The review of `m` for approval, opened over the page at its size.
  QPointer<ui::AppDialog> openReview(const SentEmail& m) {
    // The result is a QPointer, which turns null when the dialog is deleted. Tests that wait for
    // the dialog to close therefore check for null before they call isClosed.
    page->resize(1000, 800);
    page->show();
    return HeldMailsPage::open(page.get(), locator, m, QStringLiteral("Eva Roth"), PendingMailMode::approval);
  }
  // Fetches the row anew at each call, so a check sees the state at that moment and not the one
  // the test began with.
  Json row(const SentEmail& m) { return openedBackendRow(QStringLiteral("sent_email"), *m.id); }
  // The reason as the application reads it (the column is encrypted).
  QString reason(const SentEmail& m) { return SentEmail::fromJson(row(m)).errorMessage.value_or(QString()); }
  QString status(const SentEmail& m) { return fromStd(row(m).value("status", std::string())); }
  // Returns the mails sorted by file name. The size of this list is how the tests tell whether
  // something was sent.
  QStringList outbox() {
    QStringList mails;
    QDir dir(fx.backend().outboxDir());
    for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) mails << QString::fromUtf8(f.readAll());
    }
    return mails;
  }

  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
  std::unique_ptr<QWidget> page;
};

TEST_F(HeldMailTest, AReleaseSendsTheEditedTextOnlyWhenItChanged) {
  // For subject and text a null string means that the setter is not called. An empty string would
  // be a value of its own, so the loop asks isNull and not isEmpty.
  struct Case {
    const char* name;
    QString subject;  // none: untouched
    QString text;
    bool edited;
  };
  // " Ihre Rechnung " differs from the stored subject by outer blanks alone. That is no edit, and
  // the stored subject stays "Ihre Rechnung".
  const Case cases[] = {
      {"untouched", QString(), QString(), false},
      {"one blank more in the subject", QStringLiteral(" Ihre Rechnung "), QString(), false},
      {"a new text", QStringLiteral("Ihre neue Rechnung"), QStringLiteral("Hallo Eva,\n\nneu geschrieben."), true},
  };
  for (const Case& c : cases) {
    const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Hallo Eva,\n\nanbei die Rechnung."));
    const auto vm = model(m);
    if (!c.subject.isNull()) vm->setSubject(c.subject);
    if (!c.text.isNull()) vm->setBodyText(c.text);
    EXPECT_EQ(vm->hasEdits(), c.edited) << c.name;
    // All three cases share one outbox, which fills up from round to round, so each compares with
    // the count just before its own send.
    const qsizetype before = outbox().size();
    EXPECT_TRUE(wait(vm->send())) << c.name;
    EXPECT_EQ(status(m), QStringLiteral("sent")) << c.name;
    ASSERT_EQ(outbox().size(), before + 1) << c.name;
    // An edited text has to be found in the row after the send, and an untouched one has to stay
    // as it was. Otherwise the stored mail would differ from what the patient received.
    const Json stored = row(m);
    EXPECT_EQ(fromStd(stored["metadata"].value("body_text", std::string())),
              c.edited ? c.text : QStringLiteral("Hallo Eva,\n\nanbei die Rechnung."))
        << c.name;
    EXPECT_EQ(fromStd(stored.value("subject", std::string())), c.edited ? c.subject : QStringLiteral("Ihre Rechnung"))
        << c.name;
    EXPECT_EQ(toasts->last().text, QStringLiteral("E-Mail an Eva Roth gesendet.")) << c.name;
    EXPECT_FALSE(vm->state().isSending) << c.name;
  }
}

TEST_F(HeldMailTest, AReleaseHandsWhatTheServerCannotReadSoTheMailGreetsByNameAndRepliesToThePractice) {
  // The practice and the patient as the application stores them: the
  // names, addresses and the phone encrypted, out of the server's reach.
  fx.backend().updateRow(QStringLiteral("office"), office(),
                         FieldCipher::instance().encryptRow(
                             QStringLiteral("office"), Json{{"name", "Praxis Sonnenhof"},
                                                            {"email", "info@praxis-sonnenhof.de"},
                                                            {"phone_number", "030 1234567"},
                                                            {"patient_salutation", "formal"}}));
  // The office row was changed directly at the backend, so the application has to load it before a
  // release can hand on its readable values.
  ASSERT_TRUE(wait(offices().loadOffice()).has_value());
  Patient p;
  p.officeId = office();
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.gender = QStringLiteral("female");
  p.email = QString::fromLatin1(kAddress);
  const Patient patient = wait(entities().add(p)).value();
  // Proves the starting point: the server holds the last name as "enc1:" text. If it were readable
  // there, the greeting checked below would show nothing about the handed-over values.
  ASSERT_TRUE(fromStd(backendRow(QStringLiteral("patient"), *patient.id).value("last_name", std::string()))
                  .startsWith(QLatin1String("enc1:")));

  SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Guten Tag,\n\nanbei erhalten Sie Ihre Rechnung "
                                                               "R2612-1.\n\nMit freundlichen Grüßen\nPraxis Sonnenhof"));
  // The link to the patient is set on the stored row and on the local copy, because the view model
  // is built from the copy.
  fx.backend().updateRow(QStringLiteral("sent_email"), *m.id, Json{{"patient_id", *patient.id}});
  m.patientId = patient.id;
  ASSERT_TRUE(wait(model(m)->send()));

  const QList<Json> mails = backend::testing::readOutboxBack(fx.backend().outboxDir());
  ASSERT_EQ(mails.size(), 1);
  const Json& mail = mails[0];
  // A mail that cannot be parsed comes back with an "error" entry; without this check the accesses
  // below would fail with a less telling message.
  ASSERT_FALSE(mail.contains("error")) << mail.dump();
  // The stored text opens with the neutral "Guten Tag,". With a formal practice, a female patient
  // and the last name Roth it becomes "Sehr geehrte Frau Roth,".
  EXPECT_TRUE(fromStd(mail["text"].get<std::string>()).startsWith(QStringLiteral("Sehr geehrte Frau Roth,")))
      << mail["text"];
  EXPECT_EQ(mail["Reply-To"], Json("info@praxis-sonnenhof.de"));
  // The practice's name stands in front of a sender address that is not its own, which is why
  // answers need the Reply-To checked before.
  EXPECT_EQ(mail["From"], Json("Praxis Sonnenhof <no-reply@tolvane.localhost>"));
  const QString html = fromStd(mail["html"].get<std::string>());
  // The stored number "030 1234567" has to lose its blank to become a working tel: target.
  EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"tel:0301234567\""))) << html.toStdString();
  // Encrypted text that slipped through as if it were a value would show by its prefix.
  EXPECT_FALSE(html.contains(QStringLiteral("enc1:")));
  // The server keeps none of it.
  EXPECT_FALSE(fromStd(row(m).dump()).contains(QStringLiteral("Roth")));
}

// The review lists a payment reminder's PDF: the released mail carries it,
// made at the release; one that cannot be made sends nothing.
TEST_F(HeldMailTest, AReleasedPaymentReminderCarriesItsDocument) {
  const QByteArray pdf = backend::testing::smallPdf();
  // The round that works comes first, so the failing one starts with one mail in the outbox and
  // has to leave it at one.
  for (const bool made : {true, false}) {
    const SentEmail m = held(QStringLiteral("payment_reminder"), QStringLiteral("Guten Tag,\n\nbitte zahlen Sie."),
                             Json{{"invoice_id", 7}});
    // value_or supplies a default attachment, so a mail without one fails the comparison instead
    // of dereferencing an empty optional.
    ASSERT_EQ(heldMailAttachment(m).value_or(EmailAttachment{}).kind, EmailAttachmentKind::paymentReminder);
    HeldMailPorts ports = defaultHeldMailPorts(locator);
    std::optional<EmailAttachment> asked;
    // Stands in for the making of the document: it notes what was asked for and returns either the
    // small PDF or nothing. It refers to locals of the loop, which live until the awaited send is
    // done.
    ports.attachment = [&](EmailAttachment a) -> QCoro::Task<std::optional<LetterDocument>> {
      asked = a;
      if (!made) co_return std::nullopt;
      co_return LetterDocument{pdf, QStringLiteral("R2612-7_zahlungserinnerung.pdf")};
    };
    auto vm = std::make_shared<HeldMailViewModel>(locator, m, QStringLiteral("Eva Roth"), ports);
    vm->setContext(page.get());
    const qsizetype before = outbox().size();
    EXPECT_EQ(wait(vm->send()), made);
    ASSERT_TRUE(asked.has_value());
    // The 7 comes from the invoice_id in the mail's metadata, so the request is tied to the right
    // invoice.
    EXPECT_EQ(asked->invoiceId, 7);
    if (!made) {
      // The failure comes before the release, so the row is still pending and can be released
      // again later.
      EXPECT_EQ(status(m), QStringLiteral("pending"));
      EXPECT_EQ(outbox().size(), before);
      EXPECT_EQ(toasts->last().text,
                QStringLiteral("Der Anhang konnte nicht erstellt werden — die E-Mail wurde nicht gesendet."));
      continue;
    }
    EXPECT_EQ(status(m), QStringLiteral("sent"));
    const QList<Json> mails = backend::testing::readOutboxBack(fx.backend().outboxDir());
    ASSERT_EQ(mails.size(), before + 1);
    const Json& mail = mails.last();
    ASSERT_EQ(mail["attachments"].size(), 1u) << mail.dump();
    EXPECT_EQ(mail["attachments"][0]["filename"], Json("R2612-7_zahlungserinnerung.pdf"));
  }
}

// Needs no backend: the function takes an optional patient and an optional practice and returns
// the values as Json.
TEST(HeldMailRelease, ThePlainValuesLeaveOutWhatIsNotThere) {
  Patient eva;
  // The blanks around the name are there on purpose; the expected value is "Eva".
  eva.firstName = QStringLiteral(" Eva ");
  eva.lastName = QStringLiteral("Roth");
  Office practice;
  practice.email = QStringLiteral("info@praxis.test");
  Office bare;
  struct Case {
    const char* what;
    std::optional<Patient> patient;
    std::optional<Office> practice;
    Json expected;
  };
  const Case cases[] = {
      {"everything", eva, practice,
       Json{{"recipient_first_name", "Eva"}, {"recipient_last_name", "Roth"}, {"practice_email", "info@praxis.test"}}},
      {"a practice without address or phone", eva, bare,
       Json{{"recipient_first_name", "Eva"}, {"recipient_last_name", "Roth"}}},
      {"no patient, no practice", std::nullopt, std::nullopt, Json::object()},
  };
  // The objects are compared as a whole. A value that is not there must have no key at all; one
  // sent as an empty string would fail.
  for (const Case& c : cases) EXPECT_EQ(releasePlainValues(c.patient, c.practice), c.expected) << c.what;
}

// Released, the row is sent in the local table at once: the invoice stops
// saying "Wartet auf Freigabe" and its history shows the dispatch.
TEST_F(HeldMailTest, AReleasedMailIsSentInTheLocalTableAtOnce) {
  const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Hallo Eva,\n\nanbei die Rechnung."),
                           Json{{"invoice_id", 41}});
  // held writes at the backend alone, so this call brings the row into the local table first.
  // Without it there would be nothing local for the release to update.
  ASSERT_TRUE(wait(entities().removeLocalRowsMissingRemotely<SentEmail>(*m.id)));
  // Looks straight into the local table, with no call to the backend. If the row is absent an
  // empty mail comes back, which fails the checks instead of crashing.
  const auto local = [this, &m] {
    const QList<SentEmail> rows = locator.get<db::SentEmailDao>()->findByIdsIncludingDeleted({*m.id});
    return rows.isEmpty() ? SentEmail() : rows.first();
  };
  ASSERT_TRUE(local().isHeldForRelease());
  EXPECT_TRUE(wait(model(m)->send()));
  EXPECT_EQ(status(m), QStringLiteral("sent"));
  EXPECT_EQ(local().status, QStringLiteral("sent"));
  EXPECT_FALSE(local().isHeldForRelease());
  // The time has to be set locally as well, since the invoice's history shows the dispatch from
  // this row.
  EXPECT_TRUE(local().sentAt.has_value());
}

TEST_F(HeldMailTest, AnEditIsPublishedOnceAndTheSameValueNotAtAll) {
  struct Step {
    const char* name;
    std::function<void(HeldMailViewModel&)> act;
    // How many change signals the step has to raise: 1 when the value differs, 0 when it is
    // already set.
    int published;
  };
  const Step steps[] = {
      {"a new subject", [](HeldMailViewModel& vm) { vm.setSubject(QStringLiteral("Neu")); }, 1},
      {"the same subject", [](HeldMailViewModel& vm) { vm.setSubject(QStringLiteral("Neu")); }, 0},
      {"a new text", [](HeldMailViewModel& vm) { vm.setBodyText(QStringLiteral("Anders")); }, 1},
      {"the same text", [](HeldMailViewModel& vm) { vm.setBodyText(QStringLiteral("Anders")); }, 0},
      {"editing starts", [](HeldMailViewModel& vm) { vm.startEditing(); }, 1},
      {"editing again", [](HeldMailViewModel& vm) { vm.startEditing(); }, 0},
      {"handled", [](HeldMailViewModel& vm) { vm.markHandled(); }, 1},
      {"handled again", [](HeldMailViewModel& vm) { vm.markHandled(); }, 0},
  };
  const auto vm = model(held(QStringLiteral("invoice"), QStringLiteral("Text")));
  // The steps run in order on one view model and build on each other: "the same subject" is silent
  // only because the step before it has set "Neu".
  for (const Step& step : steps) {
    int published = 0;
    // The connection refers to this round's counter, so it has to be cut before the counter goes
    // out of scope.
    const QMetaObject::Connection counting =
        QObject::connect(vm.get(), &ui::ViewModelBase::changed, [&published] { ++published; });
    const PendingAppointmentMailState before = vm->state();
    step.act(*vm);
    QObject::disconnect(counting);
    EXPECT_EQ(published, step.published) << step.name;
    // Ties the signal to the state: no signal exactly when the state before and after are equal. A
    // setter that raised one without a change, or changed without raising one, would fail here.
    EXPECT_EQ(before == vm->state(), step.published == 0) << step.name << ": " << vm->state().toString().toStdString();
  }
  EXPECT_EQ(vm->subject(), QStringLiteral("Neu"));
  EXPECT_EQ(vm->bodyText(), QStringLiteral("Anders"));
  EXPECT_TRUE(vm->handled());
  // Personal values are only named as set.
  EXPECT_FALSE(vm->state().toString().contains(QStringLiteral("Eva")));
}

TEST_F(HeldMailTest, ASecondReleaseIsToldItWasHandledMeanwhile) {
  const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Text"));
  EXPECT_TRUE(wait(model(m)->send()));
  const auto stale = model(m);  // a second page opened before the first sent
  EXPECT_FALSE(wait(stale->send()));
  EXPECT_EQ(toasts->last().text, QStringLiteral("Diese E-Mail wurde inzwischen gesendet oder verworfen."));
  EXPECT_FALSE(stale->state().isSending);
  // One file in the outbox, from the first release. The refused second one added none.
  EXPECT_EQ(outbox().size(), 1);
}

TEST_F(HeldMailTest, AFailedDeliveryLeavesTheRowFailedAndSaysSo) {
  const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Text"));
  // Set just before the send, because it makes the next delivery fail, whichever mail that is.
  fx.backend().failNextMailDelivery(550, QStringLiteral("mailbox unavailable"));
  EXPECT_FALSE(wait(model(m)->send()));
  // The row does not fall back to pending after a refusal; it is kept as failed, which is the
  // state the correction of an address starts from.
  EXPECT_EQ(status(m), QStringLiteral("failed"));
  EXPECT_EQ(toasts->last().text, QStringLiteral("E-Mail konnte nicht gesendet werden."));
}

TEST_F(HeldMailTest, EditsAndSendabilityFollowTheKind) {
  // A dunning has its text in its document. An empty subject and an empty text therefore neither
  // count as edits nor stop the send, and there is nothing to start editing.
  const SentEmail dunning = held(QStringLiteral("dunning"), QString());
  const auto d = model(dunning);
  d->setSubject(QString());
  EXPECT_FALSE(d->hasEdits());
  EXPECT_TRUE(d->canSend());
  EXPECT_FALSE(d->canStartEditing());

  const auto invoice = model(held(QStringLiteral("invoice"), QStringLiteral("Text")));
  // Blanks alone count as an empty subject, which for an invoice blocks the send.
  invoice->setSubject(QStringLiteral("  "));
  EXPECT_FALSE(invoice->canSend());
  invoice->setSubject(QStringLiteral("Betreff"));
  EXPECT_TRUE(invoice->canSend());
  invoice->startEditing();
  // Opening the editor is no change yet, so closing now would raise no question.
  EXPECT_FALSE(invoice->hasUnsavedEdits());
  invoice->setBodyText(QStringLiteral("Text "));  // reverted up to a blank: no question
  EXPECT_FALSE(invoice->hasUnsavedEdits());
  invoice->setBodyText(QStringLiteral("Anderer Text"));
  EXPECT_TRUE(invoice->hasUnsavedEdits());

  // An appointment mail of which one appointment has passed: the line is
  // gone from the editor, which counts as an edit.
  const DateTime now = DateTime::local(2026, 3, 20, 12, 0);
  // The clock is fixed at 20.03.2026, 12:00. Of the two lines the one for 18.03. has passed and
  // the one for 24.03. lies ahead.
  const SentEmail mixed = held(QStringLiteral("appointment_changes"),
                               QStringLiteral("Deine Termine:\n- 18.03.2026, 10:00 Uhr\n- 24.03.2026, 14:30 Uhr"));
  HeldMailViewModel appointments(locator, mixed, QStringLiteral("Eva Roth"), defaultHeldMailPorts(locator), now);
  EXPECT_EQ(appointments.bodyText(), QStringLiteral("Deine Termine:\n- 24.03.2026, 14:30 Uhr"));
  EXPECT_TRUE(appointments.hasEdits());
  // One line still lies ahead, so the mail can go out in its shortened form. It counts as outdated
  // once no line is left, as with the single one for 18.03. below.
  EXPECT_FALSE(appointments.isOutdated());
  const SentEmail past = held(QStringLiteral("appointment_changes"), QStringLiteral("- 18.03.2026, 10:00 Uhr"));
  EXPECT_TRUE(HeldMailViewModel(locator, past, QString(), defaultHeldMailPorts(locator), now).isOutdated());
}

TEST_F(HeldMailTest, DiscardSkipsMostKindsAndDeletesReminders) {
  const SentEmail invoice = held(QStringLiteral("invoice"), QStringLiteral("Text"));
  EXPECT_TRUE(wait(model(invoice)->discard()));
  EXPECT_EQ(status(invoice), QStringLiteral("skipped"));
  EXPECT_EQ(reason(invoice), QStringLiteral("discarded_by_office"));
  // The skipped row is kept and not marked as deleted, so it can still be listed and sent after
  // all.
  EXPECT_FALSE(row(invoice).value("deleted", false));

  const SentEmail birthday = held(QStringLiteral("birthday"), QStringLiteral("Alles Gute"));
  EXPECT_TRUE(wait(model(birthday)->discard()));
  // The row can still be read at the backend; a reminder is marked as deleted, not removed from
  // the table.
  EXPECT_TRUE(row(birthday).value("deleted", false));
  EXPECT_EQ(toasts->last().text, QStringLiteral("Nachricht verworfen."));
}

TEST_F(HeldMailTest, AnOutdatedDiscardWritesOnlyWhilePending) {
  // model uses the actual clock, so the date lies years back to be past whenever the test runs.
  const SentEmail m = held(QStringLiteral("appointment_changes"), QStringLiteral("- 18.03.2020, 10:00 Uhr"));
  EXPECT_TRUE(wait(model(m)->discardOutdated()));
  EXPECT_EQ(status(m), QStringLiteral("skipped"));
  EXPECT_EQ(reason(m), QStringLiteral("outdated_appointments"));

  // Released on another device meanwhile: nothing is overwritten.
  const SentEmail other = held(QStringLiteral("appointment_changes"), QStringLiteral("- 18.03.2020, 10:00 Uhr"));
  // Changes the row behind the back of the local copy, which still says pending. The discard has
  // to go by the stored status, or it would overwrite a mail that has been sent.
  fx.backend().updateRow(QStringLiteral("sent_email"), *other.id, Json{{"status", "sent"}});
  EXPECT_FALSE(wait(model(other)->discardOutdated()));
  EXPECT_EQ(status(other), QStringLiteral("sent"));
  EXPECT_EQ(toasts->last().text, QStringLiteral("Diese E-Mail wurde inzwischen gesendet oder verworfen."));
}

TEST_F(HeldMailTest, ListActionsDisposeTheirViewModelAndRefuseEmptyTexts) {
  const SentEmail empty = held(QStringLiteral("invoice"), QStringLiteral("   "));
  // The text is blanks already; the HTML body is emptied too, so this copy has nothing left that
  // could be sent.
  SentEmail blank = empty;
  blank.body = QString();
  EXPECT_FALSE(wait(sendHeldMailFromList(page.get(), locator, blank, QStringLiteral("Eva Roth"),
                                         defaultHeldMailPorts(locator))));
  EXPECT_EQ(toasts->last().text, QStringLiteral("Betreff und Text dürfen nicht leer sein — öffne die E-Mail."));
  // The refusal comes before any write, so the message is still waiting and can be opened and
  // completed.
  EXPECT_EQ(status(empty), QStringLiteral("pending"));
  const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Text"));
  EXPECT_TRUE(wait(discardHeldMailFromList(page.get(), locator, m, QStringLiteral("Eva Roth"),
                                           defaultHeldMailPorts(locator))));
  EXPECT_EQ(status(m), QStringLiteral("skipped"));
}

TEST_F(HeldMailTest, ADiscardedMailIsSentAfterAllOrReturnsToDiscarded) {
  // Answers the confirmation with yes and leaves the other hook empty, so the tests run through
  // without a dialog.
  const SendAfterAllHooks yes{[](QPointer<QWidget>, QString) -> QCoro::Task<bool> { co_return true; }, {}};
  // Sent after all.
  {
    const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Text"));
    EXPECT_TRUE(wait(model(m)->discard()));
    // Read again after the discard: m still says pending, while the check and the send below need
    // the skipped status and its reason.
    const SentEmail discarded = SentEmail::fromJson(row(m));
    ASSERT_TRUE(canSendDiscardedAfterAll(discarded));
    bool closed = false;
    // The last argument is called to close the view the action was started from; the flag shows
    // that this happens when the send goes through.
    EXPECT_TRUE(wait(sendDiscardedMailAfterAll(page.get(), locator, discarded, QStringLiteral("Eva Roth"),
                                               defaultHeldMailPorts(locator), yes, [&closed] { closed = true; })));
    EXPECT_TRUE(closed);
    EXPECT_EQ(status(m), QStringLiteral("sent"));
  }
  // The delivery fails: the row goes back to discarded.
  {
    const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Text"));
    EXPECT_TRUE(wait(model(m)->discard()));
    // Placed after the discard and directly before the send, so that the refusal meets the mail
    // sent after all.
    fx.backend().failNextMailDelivery(550, QStringLiteral("refused"));
    EXPECT_FALSE(wait(sendDiscardedMailAfterAll(page.get(), locator, SentEmail::fromJson(row(m)),
                                                QStringLiteral("Eva Roth"), defaultHeldMailPorts(locator), yes)));
    // The refused delivery left it failed, which the revert (only while
    // pending) leaves alone.
    EXPECT_EQ(status(m), QStringLiteral("failed"));
  }
  // Empty editors refuse the send, and the revert fails twice: the person
  // learns that the message now waits for release.
  {
    const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Text"));
    EXPECT_TRUE(wait(model(m)->discard()));
    SentEmail discarded = SentEmail::fromJson(row(m));
    // The subject is emptied in the row and in the copy. The message is reopened first and then
    // turned down for its empty subject, which is what calls for the revert.
    fx.backend().updateRow(QStringLiteral("sent_email"), *m.id, Json{{"subject", ""}});
    discarded.subject = QString();
    HeldMailPorts ports = defaultHeldMailPorts(locator);
    const auto real = ports.update;
    // Shared and held by value in the lambda, so every copy made of the ports counts in the same
    // integer.
    auto calls = std::make_shared<int>(0);
    // A plain function that returns a task, not a coroutine itself. The refusing branch starts an
    // inner coroutine that takes the id as a parameter, because parameters are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda.
    ports.update = [real, calls](qint64 id, Json fields, Json conditions, bool refresh) -> QCoro::Task<bool> {
      // The reopen goes through; every later write is refused.
      if (++*calls > 1) return [](qint64 refusedId) -> QCoro::Task<bool> {
        // The condition holds for every stored row. The co_return after it is what makes the
        // lambda a coroutine, so the error is raised when the task is awaited and not when it is
        // created.
        if (refusedId > 0) throw std::runtime_error("refused");
        co_return false;
      }(id);
      return real(id, std::move(fields), std::move(conditions), refresh);
    };
    EXPECT_FALSE(wait(sendDiscardedMailAfterAll(page.get(), locator, discarded, QStringLiteral("Eva Roth"), ports, yes)));
    EXPECT_EQ(*calls, 3);  // reopen, revert, one retry
    // The reopening write went through and both attempts to undo it failed. The row really is
    // pending, which is why the toast has to tell the person where it now waits.
    EXPECT_EQ(status(m), QStringLiteral("pending"));
    EXPECT_TRUE(toasts->contains(QStringLiteral("Die Nachricht konnte nicht wieder verworfen werden — sie wartet "
                                                      "jetzt unter Nachrichten › Freigabe.")));
  }
}

// The review's section "Nachricht" tells whether the text may be changed:
// a dunning's stands locked in its document, any other mail's carries a
// pen, and its subtitle says so while it is being edited.
TEST_F(HeldMailTest, TheReviewsMessageSectionShowsWhetherItsTextMayChange) {
  struct Case {
    const char* kind;
    bool edit;  // "Bearbeiten" pressed
    bool locked;
    // A null subtitle is an expectation of its own: the label must not exist, which differs from
    // one that is there and empty.
    const char* subtitle;  // none: no subtitle
    const char* line;      // a further line the section shows
  };
  // The three rows give the three looks of the section: locked, changeable with its attachment
  // named, and being edited, where the "Betreff" label of the subject field shows up.
  const Case cases[] = {
      {"dunning", false, true, "Nicht bearbeitbar", "Der Text dieser Mahnung steht im Mahnungs-PDF."},
      {"prescription_scan", false, false, nullptr, "Anhang: Rezeptscan"},
      {"invoice", true, false, "Vor dem Senden anpassen", "Betreff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const SentEmail m = held(QString::fromLatin1(c.kind), QStringLiteral("Hallo Eva,\n\nText."));
    QPointer<ui::AppDialog> dialog = openReview(m);
    ASSERT_NE(dialog, nullptr);
    auto* review = dialog->findChild<HeldMailsPage*>();
    ASSERT_NE(review, nullptr);
    // A locked text gets no "Bearbeiten" button at all, so the button's absence and the lock
    // symbol have to go together.
    EXPECT_EQ(dialog->buttonFor(ui::DialogButtonRole::extra) != nullptr, !c.locked) << "\"Bearbeiten\"";
    if (c.edit) review->startEditing();
    testing::drainEvents();  // widgets added to a shown dialog show on the next turn
    auto* symbol = dialog->findChild<ui::AppIcon*>(QStringLiteral("held_mail_section_icon"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->isVisibleTo(dialog));
    // Compared in both directions: the lock has to show for the dunning and must not show for the
    // others.
    EXPECT_EQ(symbol->glyph() == ui::icons::lock, c.locked);
    auto* subtitle = dialog->findChild<QLabel*>(QStringLiteral("held_mail_section_subtitle"));
    if (c.subtitle) {
      ASSERT_NE(subtitle, nullptr);
      EXPECT_EQ(subtitle->text(), QString::fromUtf8(c.subtitle));
    } else {
      EXPECT_EQ(subtitle, nullptr);
    }
    bool lineShown = false;
    // The line has no object name, so it is sought among all labels by its beginning. It must also
    // be visible, because a hidden label with the right text would mislead.
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (l->text().startsWith(QString::fromUtf8(c.line)) && l->isVisibleTo(dialog)) lineShown = true;
    EXPECT_TRUE(lineShown) << c.line;
    dialog->closeWith(false);
  }
}

TEST_F(HeldMailTest, TheReviewEditsSendsAndCloses) {
  const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Hallo Eva,\n\nanbei die Rechnung."));
  QPointer<ui::AppDialog> dialog = openReview(m);
  ASSERT_NE(dialog, nullptr);
  auto* review = dialog->findChild<HeldMailsPage*>();
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(QStringLiteral("held_mail_text")), nullptr);  // not before "Bearbeiten"
  review->startEditing();
  auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("held_mail_text"));
  ASSERT_NE(text, nullptr);
  // Goes through the real editor widget and not the view model, so the link from the widget to the
  // model and the preview is tested too.
  text->setPlainText(QStringLiteral("Hallo Eva,\n\ndie Rechnung kommt morgen."));
  // The preview follows the keystroke.
  review->previewCard()->setShowPlainText(true);
  EXPECT_TRUE(review->previewCard()->shownText().contains(QStringLiteral("die Rechnung kommt morgen.")));
  EXPECT_TRUE(review->model().hasUnsavedEdits());
  review->sendNow();
  // The send runs on in the event loop, so the test turns it until the row is sent and the dialog
  // has gone. The null check comes first because the dialog may already be deleted.
  ASSERT_TRUE(runUntil([&] { return status(m) == QStringLiteral("sent") && (!dialog || dialog->isClosed()); }));
  EXPECT_EQ(fromStd(row(m)["metadata"].value("body_text", std::string())),
            QStringLiteral("Hallo Eva,\n\ndie Rechnung kommt morgen."));
}

// The review's buttons follow the message: "Senden" only with subject and
// text, the hint under them while it cannot be sent, and while it goes out
// "Sendet..." with nothing else to press.
TEST_F(HeldMailTest, TheReviewsButtonsFollowWhatCanBeSent) {
  const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Hallo Eva,\n\nanbei die Rechnung."));
  QPointer<ui::AppDialog> dialog = openReview(m);
  ASSERT_NE(dialog, nullptr);
  auto* review = dialog->findChild<HeldMailsPage*>();
  ASSERT_NE(review, nullptr);
  // The base button has no label to ask for here; the cast to AppButton gives access to its
  // params, which the check for "Sendet..." needs.
  auto* send = qobject_cast<ui::AppButton*>(dialog->buttonFor(ui::DialogButtonRole::confirm));
  auto* discard = dialog->buttonFor(ui::DialogButtonRole::cancel);
  auto* hint = dialog->findChild<QLabel*>(QStringLiteral("held_mail_blank_hint"));
  ASSERT_TRUE(send && discard && hint);
  const auto hintShown = [&] { return hint->isVisibleTo(dialog); };
  EXPECT_TRUE(send->isEnabled());
  EXPECT_FALSE(hintShown());

  review->startEditing();
  auto* subject = dialog->findChild<QLineEdit*>(QStringLiteral("held_mail_subject"));
  ASSERT_NE(subject, nullptr);
  subject->setText(QStringLiteral("   "));
  // QLineEdit raises textEdited for typing but not for setText, so the signal is sent by hand to
  // act like a person at the keyboard.
  Q_EMIT subject->textEdited(subject->text());
  EXPECT_FALSE(send->isEnabled());
  EXPECT_TRUE(hintShown());
  EXPECT_EQ(hint->text(), QStringLiteral("Betreff und Text dürfen nicht leer sein."));
  subject->setText(QStringLiteral("Deine Rechnung"));
  Q_EMIT subject->textEdited(subject->text());
  EXPECT_TRUE(send->isEnabled());
  EXPECT_FALSE(hintShown());

  review->sendNow();
  // Checked straight after sendNow, without turning the event loop, so this sees the state between
  // the press and the answer of the server.
  EXPECT_EQ(send->params().label, QStringLiteral("Sendet..."));
  EXPECT_FALSE(send->isEnabled());
  EXPECT_FALSE(discard->isEnabled());
  // "Senden" is disabled here too, but because the mail is on its way, not because a field is
  // empty. The hint must not appear for that.
  EXPECT_FALSE(hintShown());
  // The send has to finish within the test, while the fixture's backend and page still exist.
  ASSERT_TRUE(runUntil([&] { return status(m) == QStringLiteral("sent") && (!dialog || dialog->isClosed()); }));
}

TEST_F(HeldMailTest, ClosingTheReviewWithEditsNotSentAsksFirst) {
  const SentEmail m = held(QStringLiteral("invoice"), QStringLiteral("Hallo Eva,\n\nanbei die Rechnung."));
  page->resize(1000, 800);
  page->show();
  // Counts the open questions. A closed dialog may still hang below the window until it is
  // deleted, so it is left out.
  const auto questions = [&] {
    QList<ui::AppDialog*> open;
    for (ui::AppDialog* d : page->window()->findChildren<ui::AppDialog*>())
      if (d->params().title == QStringLiteral("Änderungen verwerfen?") && !d->isClosed()) open << d;
    return open;
  };
  // Unchanged: Escape closes at once.
  QPointer<ui::AppDialog> plain = HeldMailsPage::open(page.get(), locator, m, QStringLiteral("Eva Roth"), PendingMailMode::approval);
  // This is the way Escape takes, and it may ask first. The tests elsewhere use closeWith, which
  // closes directly.
  plain->maybePopTopRoute();
  EXPECT_TRUE(!plain || plain->isClosed());
  EXPECT_TRUE(questions().isEmpty());

  QPointer<ui::AppDialog> dialog = HeldMailsPage::open(page.get(), locator, m, QStringLiteral("Eva Roth"), PendingMailMode::approval);
  auto* review = dialog->findChild<HeldMailsPage*>();
  review->startEditing();
  dialog->findChild<QPlainTextEdit*>(QStringLiteral("held_mail_text"))->setPlainText(QStringLiteral("Neuer Text"));
  ASSERT_TRUE(review->model().hasUnsavedEdits());
  dialog->maybePopTopRoute();
  EXPECT_FALSE(dialog->isClosed());
  ASSERT_EQ(questions().size(), 1);
  // Cancelling the question keeps the review open, and the next attempt has to ask afresh. The
  // count of one there also shows that the answered question is gone.
  questions().first()->cancel();
  EXPECT_FALSE(dialog->isClosed()) << "kept: the edits are still there";
  dialog->maybePopTopRoute();
  ASSERT_EQ(questions().size(), 1);
  questions().first()->confirm();
  ASSERT_TRUE(runUntil([&] { return !dialog || dialog->isClosed(); }));
  EXPECT_EQ(status(m), QStringLiteral("pending")) << "closing sends nothing";
}

TEST_F(HeldMailTest, OpeningByIdOpensOnlyAHeldMail) {
  page->resize(1000, 800);
  page->show();
  const SentEmail waiting = held(QStringLiteral("invoice"), QStringLiteral("Text"));
  const SentEmail released = held(QStringLiteral("invoice"), QStringLiteral("Text"));
  // The row is released at the backend after it was read, as if by another device. Opening by id
  // has to look at the current status.
  fx.backend().updateRow(QStringLiteral("sent_email"), *released.id, Json{{"status", "sent"}});
  struct Case {
    const char* name;
    qint64 id;
    bool opens;
  };
  // The last id belongs to no row, which has to end in the same message as a mail released
  // meanwhile.
  const Case cases[] = {{"held", *waiting.id, true}, {"released meanwhile", *released.id, false}, {"gone", 999999, false}};
  for (const Case& c : cases) {
    // Cleared for each case, so a message from an earlier round cannot satisfy the check.
    toasts->shown.clear();
    // The review opened in the first case is still there in the later ones, so the difference
    // counts and not the total.
    const qsizetype before = page->window()->findChildren<HeldMailsPage*>().size();
    // The then gives wait a bool to hand back; the value itself has no meaning.
    wait(openHeldMailById(page.get(), locator, c.id).then([] { return true; }));
    EXPECT_EQ(page->window()->findChildren<HeldMailsPage*>().size() - before, c.opens ? 1 : 0) << c.name;
    EXPECT_EQ(toasts->contains(QStringLiteral("Die E-Mail liegt unter Nachrichten › Freigabe bereit.")), !c.opens)
        << c.name;
  }
}

TEST(HeldMailContent, TheTableFollowsTheEditedText) {
  // A heading and three dated lines. They belong to the rows by position: the first dated line to
  // the first row, and so on.
  const QString list = QStringLiteral("Deine Termine:\n- 24.03.2026, 14:30 Uhr\n- 31.03.2026, 15:00 Uhr\n- 07.04.2026, 09:00 Uhr");
  auto row = [](const char* date) {
    PreviewAppointmentRow r;
    r.date = QString::fromLatin1(date);
    return r;
  };
  const QList<PreviewAppointmentRow> rows = {row("24.03.2026"), row("31.03.2026"), row("07.04.2026")};
  struct Case {
    const char* name;
    QString text;
    std::optional<QString> listText;
    QList<PreviewAppointmentRow> rows;
    // Holds both the list text as it now stands and the rows that remain, since the preview has to
    // replace one by the other.
    ReconciledRows expected;
  };
  // With the line for 31.03. deleted, the first and third rows stay and the list text shrinks to
  // match. With all dated lines gone, or three dated lines against two rows, neither text nor rows
  // are left, so no table claims appointments the text does not name. Without a list text there is
  // nothing to compare, and the rows pass through unchanged.
  const Case cases[] = {
      {"unedited", QStringLiteral("Hallo\n") + list + QStringLiteral("\nGruß"), list, rows, {list, rows}},
      {"one line deleted",
       QStringLiteral("Hallo\nDeine Termine:\n- 24.03.2026, 14:30 Uhr\n- 07.04.2026, 09:00 Uhr"), list, rows,
       {QStringLiteral("Deine Termine:\n- 24.03.2026, 14:30 Uhr\n- 07.04.2026, 09:00 Uhr"),
        {row("24.03.2026"), row("07.04.2026")}}},
      {"every dated line deleted", QStringLiteral("Hallo\nDeine Termine:"), list, rows, {std::nullopt, {}}},
      {"rows and dated lines do not pair", QStringLiteral("Hallo"), list, {row("24.03.2026"), row("31.03.2026")},
       {std::nullopt, {}}},
      {"no list text", QStringLiteral("Hallo"), std::nullopt, rows, {std::nullopt, rows}},
  };
  for (const Case& c : cases) EXPECT_EQ(reconcileAppointmentRows(c.text, c.listText, c.rows), c.expected) << c.name;
}

TEST(HeldMailContent, TheNextReleasableMailIsTheNewestOther) {
  // day is the day in March 2026 on which the mail was created; the order of the mails rests on
  // it, not on the id.
  auto mail = [](qint64 id, int day, const char* kind, const char* text) {
    SentEmail m;
    m.id = id;
    m.status = QStringLiteral("pending");
    m.createdAt = DateTime::local(2026, 3, day, 9, 0);
    m.templateIdentifier = QString::fromLatin1(kind);
    m.metadata = Json{{"hold_kind", kind}, {"body_text", text}};
    return m;
  };
  const DateTime now = DateTime::local(2026, 3, 20, 12, 0);
  SentEmail deleted = mail(5, 19, "invoice", "x");
  deleted.deleted = true;
  // From the newest down: 5 is deleted, 3 has an appointment two days past, 4 is the mail just
  // handled. That leaves 2 from the 15th and 1 from the 10th, and the newer one wins.
  const QList<SentEmail> pending = {mail(1, 10, "invoice", "x"), mail(2, 15, "invoice", "x"),
                                    mail(3, 18, "appointment_changes", "- 18.03.2026, 10:00 Uhr"),  // outdated
                                    mail(4, 17, "birthday", "x"), deleted};
  const auto next = nextReleasableMail(pending, 4, now);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->first.id, 2);
  // The second value counts the mails that can still be released, here 1 and 2, including the one
  // returned.
  EXPECT_EQ(next->second, 2);
  // The mail just handled does not count as its own successor, so a list holding nothing else
  // gives no next one.
  EXPECT_FALSE(nextReleasableMail({mail(4, 17, "birthday", "x")}, 4, now).has_value());
  // One message is written out as a word with a singular verb; from the plural on the number is
  // shown.
  EXPECT_EQ(pendingApprovalCountText(1), QStringLiteral("Es wartet noch eine Nachricht auf die Freigabe."));
  EXPECT_EQ(pendingApprovalCountText(3), QStringLiteral("Es warten noch 3 Nachrichten auf die Freigabe."));
}

}  // namespace
}  // namespace tolvane::communication
