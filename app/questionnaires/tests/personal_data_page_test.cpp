// The personal-data page on the local backend: unchanged data write no
// proposal; an emptied phone and a recommendation are stored; the
// first-name completion, the title guess and the postal-code look-up fill
// the fields; an aborted anamnesis asks before the typed data are sent.

#include "../../data/tests/RepositoryFixture.h"

#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "questionnaires/personaldata/PatientQuestionnairePage.h"
#include "shell/info/DataCheckPrompt.h"
#include "ui/feedback/Dialog.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/NameCompletion.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

using testing::await;
using testing::runUntil;

using Toasts = tolvane::testing::RecordingToasts;

// A two-name directory: enough to tell a man's name from a woman's.
class Names : public ui::FirstNameSource {
 public:
  // The view model gets these lists through its sources, so completion and title guess depend on
  // two known names. The membership checks compare whole names and respect case: "Johannes" is
  // male, "Joh" is neither.
  const QStringList& maleFirstNames() const override { return male_; }
  const QStringList& femaleFirstNames() const override { return female_; }
  bool isMaleFirstName(const QString& n) const override { return male_.contains(n); }
  bool isFemaleFirstName(const QString& n) const override { return female_.contains(n); }

 private:
  QStringList male_{QStringLiteral("Johannes")};
  QStringList female_{QStringLiteral("Eva")};
};

// It finishes at once with an invalid QVariant, which the page takes as an aborted anamnesis. It
// is reached only when pagesAfter announces a further page.
QCoro::Task<QVariant> abortedAnamnesis(QWidget*, shell::PatientAnamneseRouteArgs) { co_return QVariant(); }

// Each test works on one patient who exists as a backend row and as the object handed to the page.
// The page is built on the fixture's locator with a few sources replaced, and the results are read
// from the recorded toasts, the local database and the backend's rows.
class PersonalDataPageTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    // A fatal failure inside openOffice() would otherwise return only from that call, and the
    // set-up would go on without an office.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    patientId = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Berg"}});
    auto p = std::make_shared<PatientWithDetails>();
    p->patient.id = patientId;
    p->patient.firstName = QStringLiteral("Eva");
    p->patient.lastName = QStringLiteral("Berg");
    // This number and the title below are in the object only, not in the backend row. The number
    // stands for stored data that were never mended, and the title for one the form does not know;
    // tests further down rely on both.
    p->patient.phoneNumber = QStringLiteral("0431 1");
    p->patient.title = QStringLiteral("Kapitän");
    patient = p;
  }
  // Parameters left empty fall back to the fixture's patient, no address look-up and the informal
  // salutation. With pageOffset 1 and pagesAfter 0 the page counts itself as 2/2.
  std::unique_ptr<PatientQuestionnairePage> page(int pagesAfter = 0, std::shared_ptr<const PatientWithDetails> who = {},
                                                 std::shared_ptr<ui::AddressService> address = {},
                                                 Salutation salutation = Salutation::informal) {
    PatientQuestionnairePageArgs args;
    args.patient = who ? who : patient;
    args.pageOffset = 1;
    args.pagesAfter = pagesAfter;
    args.openAnamnesis = abortedAnamnesis;
    // The locator's sources come first and single ones are then replaced, so anything not named
    // here is what the fixture registered.
    PatientQuestionnaireViewModel::Sources s = PatientQuestionnaireViewModel::Sources::from(locator);
    s.address = address;
    s.firstNames = std::make_shared<Names>();
    s.patientScreen = {};
    // The fixed day keeps the birth-date rule independent of the clock: 03.02.2031 lies in the
    // future on every run.
    s.today = [] { return QDate(2026, 12, 30); };
    return std::make_unique<PatientQuestionnairePage>(args, s, toasts, salutation);
  }
  // setText() does not emit textEdited, which Qt keeps for input by the user. It is emitted by
  // hand so that the page treats the text as typed.
  void type(PatientQuestionnairePage& p, const char* name, const QString& text) {
    QLineEdit* e = p.field(QLatin1String(name));
    ASSERT_NE(e, nullptr) << name;
    e->setText(text);
    Q_EMIT e->textEdited(text);
  }
  // A row without a patient_id yields a null value, which never equals the patient's number, so
  // such rows are skipped.
  QList<Json> rowsOf(const char* table) {
    QList<Json> out;
    for (const Json& row : backendRows(QLatin1String(table)))
      if (row.value("patient_id", Json()) == Json(patientId)) out << row;
    return out;
  }
  // The connection is made before the button is pressed, so a result that arrives at once is not
  // missed. If none arrives in time, the check fails and an invalid QVariant comes back, which
  // compares unequal to true.
  QVariant run(PatientQuestionnairePage& p) {
    std::optional<QVariant> result;
    QObject::connect(&p, &PatientQuestionnairePage::finished, [&result](QVariant r) { result = r; });
    p.pressPrimary();
    EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
    return result.value_or(QVariant());
  }
  qint64 patientId = 0;
  std::shared_ptr<const PatientWithDetails> patient;
  std::shared_ptr<Toasts> toasts = std::make_shared<Toasts>();
};

// Every field of the step stands under its name, which stays when the
// field holds a value (a placeholder alone goes with the first letter).
TEST_F(PersonalDataPageTest, EveryFieldStandsUnderItsName) {
  auto p = page();
  // The height leaves room for the whole form, so that labels and fields get their real positions
  // before they are compared.
  p->resize(1280, 2400);
  p->show();
  tolvane::testing::drainEvents();
  QList<QWidget*> fields;
  // Names starting with "qt_" belong to line edits that Qt creates inside its own widgets. They
  // are not fields of the form and have no label.
  for (QLineEdit* e : p->findChildren<QLineEdit*>())
    if (!e->objectName().isEmpty() && !e->objectName().startsWith(QLatin1String("qt_"))) fields << e;
  for (QComboBox* c : p->findChildren<QComboBox*>()) fields << c;
  // The lower bound keeps the loop from passing on a form in which hardly any field was found.
  ASSERT_GE(fields.size(), 18);
  for (QWidget* field : fields) {
    // The label is found by the field's object name with "_label" added, so a new field of the
    // form has to follow that naming.
    auto* label = p->findChild<QWidget*>(field->objectName() + QStringLiteral("_label"));
    ASSERT_NE(label, nullptr) << field->objectName().toStdString();
    EXPECT_TRUE(label->isVisible()) << field->objectName().toStdString();
    // Both points are mapped into the page, because label and field may have different parents.
    // The label's lower edge may lie at most one pixel below the field's upper edge.
    const QPoint labelAt = label->mapTo(p.get(), QPoint(0, label->height()));
    const QPoint fieldAt = field->mapTo(p.get(), QPoint(0, 0));
    EXPECT_LE(labelAt.y(), fieldAt.y() + 1) << field->objectName().toStdString() << " has its name below it";
  }
}

TEST_F(PersonalDataPageTest, UnchangedDataWriteNoProposalButTheRecommendation) {
  auto p = page();
  EXPECT_EQ(p->title(), QStringLiteral("2/2  Eva Berg"));
  EXPECT_EQ(p->primaryLabel(), QStringLiteral("Fertig"));
  EXPECT_TRUE(p->showsContactCheck());
  // The shared prompt above the form asks to check the data on file.
  auto* prompt = p->findChild<shell::DataCheckPrompt*>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->title(), QStringLiteral("Stimmen deine Daten noch?"));
  EXPECT_EQ(prompt->hint(), QStringLiteral("Bitte sieh kurz drüber und ändere, was nicht mehr passt."));
  {
    auto formal = page(0, {}, {}, Salutation::formal);
    auto* asked = formal->findChild<shell::DataCheckPrompt*>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title(), QStringLiteral("Stimmen Ihre Daten noch?"));
    EXPECT_EQ(asked->hint(), QStringLiteral("Bitte sehen Sie kurz drüber und ändern Sie, was nicht mehr passt."));
  }
  // The recommendation is stored in a table of its own. The run therefore counts as completed
  // although no proposal is written, since none of the patient's own data changed.
  type(*p, "referral_name", QStringLiteral("Anna Kurz"));
  EXPECT_EQ(run(*p), QVariant(true));
  EXPECT_TRUE(rowsOf("patient_signature").isEmpty());
  ASSERT_EQ(rowsOf("patient_referral").size(), 1);
}

TEST_F(PersonalDataPageTest, AnEmptiedPhoneIsProposedAndTheUnknownTitleKept) {
  auto p = page();
  type(*p, "phone_number", QString());
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    p->show();
    // The condition is never true, so the call simply lets the event loop run until its limit and
    // the page is laid out and painted before the picture is taken.
    runUntil([] { return false; }, 100);
    p->resize(900, 1200);
    runUntil([] { return false; }, 300);
    p->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/patient_personal_data.png"));
  }
  EXPECT_EQ(run(*p), QVariant(true));
  // The local copy can be read in plain form. The emptied phone must appear in it as an empty text
  // and not be left out, as that is what tells the practice to clear it; the unknown title passes
  // through unchanged.
  const auto local = db::patientSignatureDao(*database).findAll();
  ASSERT_EQ(local.size(), 1);
  EXPECT_EQ(local[0].documentType, QStringLiteral("questionnaire"));
  EXPECT_EQ(local[0].reviewStatus, QStringLiteral("pending"));
  EXPECT_EQ(local[0].proposedData->at("phone_number"), "");
  EXPECT_EQ(local[0].proposedData->at("title"), "Kapitän");
  // The proposal rests encrypted on the backend.
  const QList<Json> rows = rowsOf("patient_signature");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(QString::fromStdString(rows[0].at("proposed_data").get<std::string>()).startsWith("enc1:"));
}

TEST_F(PersonalDataPageTest, CompletionTitleGuessAndPostalCodeFillTheFields) {
  // The fixture's patient is shared and const, so a copy is changed. Without a title and a phone
  // number the page no longer asks to check the data on file.
  auto nobody = std::make_shared<PatientWithDetails>(*patient);
  nobody->patient.title.reset();
  nobody->patient.phoneNumber.reset();
  // The look-up's own backend, with the shipped postal-code sample.
  backend::LocalBackendFixture lookup{
      backend::AuthOptions{}, QDir::cleanPath(QStringLiteral(TOLVANE_TEST_DATA "/../../../../assets/data/address_lookup.json"))};
  BackendClient lookupClient(BackendSettings{QUrl(lookup.baseUrl()), lookup.anonKey(), std::chrono::milliseconds(30000)});
  // This backend is separate from the fixture's, so its client needs a sign-in of its own before
  // the look-up is called.
  await(lookupClient.auth().signInWithPassword(lookup.admin().email, lookup.admin().password));
  auto p = page(0, nobody, std::make_shared<ui::AddressService>(ui::functionInvoker(FunctionsClient(&lookupClient))));
  EXPECT_FALSE(p->showsContactCheck());
  PatientQuestionnaireViewModel& m = p->model();
  type(*p, "first_name", QStringLiteral("Joh"));
  // "Joh" fits one name of the directory. Accepting the suggestion writes it into the field, and
  // the guess after that finds the full name among the male ones, which sets title and gender
  // together.
  EXPECT_EQ(m.state().firstNameSuggestion, QStringLiteral("Johannes"));
  m.acceptFirstNameSuggestion();
  EXPECT_EQ(p->field(QStringLiteral("first_name"))->text(), QStringLiteral("Johannes"));
  m.guessTitleFromFirstName();
  EXPECT_EQ(m.state().answers.title, QStringLiteral("herr"));
  EXPECT_EQ(m.state().answers.gender, QStringLiteral("male"));

  type(*p, "zip", QStringLiteral("10115"));
  // The city comes back from a call to the backend, so the test has to wait for it, unlike the
  // name suggestion, which is there at once.
  ASSERT_TRUE(runUntil([&] { return p->field(QStringLiteral("city"))->text() == QStringLiteral("Berlin"); }));
  // The insurance type is set before the text because the suggestions depend on it: "aok b" finds
  // three funds, regardless of case, and switching to private empties the list again.
  m.setInsuranceType(QStringLiteral("law"));
  type(*p, "insurance_company", QStringLiteral("aok b"));
  EXPECT_EQ(m.state().insuranceSuggestions,
            (QStringList{"AOK Baden-Württemberg", "AOK Bayern", "AOK Bremen/Bremerhaven"}));
  m.setInsuranceType(QStringLiteral("private"));
  EXPECT_TRUE(m.state().insuranceSuggestions.isEmpty());
  // The practice's own row: statutory billing on, both scopes offered.
  EXPECT_TRUE(m.state().statutoryAvailable);
  EXPECT_TRUE(m.state().privateAvailable);
}

TEST_F(PersonalDataPageTest, AnAbortedAnamnesisAsksBeforeTheTypedDataAreSent) {
  // One page after this one means that pressing the button opens the anamnesis, which here comes
  // back aborted at once and leads to the question.
  auto p = page(1);
  type(*p, "email", QStringLiteral("eva@example.org"));
  std::optional<QVariant> result;
  QObject::connect(p.get(), &PatientQuestionnairePage::finished, [&result](QVariant r) { result = r; });
  p->pressPrimary();
  ASSERT_TRUE(runUntil([&] { return p->openDialog() != nullptr; }));
  EXPECT_EQ(p->openDialog()->params().title, QStringLiteral("Persönliche Daten senden?"));
  // While the question is open nothing may have reached the backend. The single row counted at the
  // end is therefore the result of confirming.
  EXPECT_TRUE(rowsOf("patient_signature").isEmpty());
  p->openDialog()->confirm();
  ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
  EXPECT_NE(*result, QVariant(true));  // the run still counts as aborted
  ASSERT_EQ(rowsOf("patient_signature").size(), 1);
}

// The rules of the practice's own patient forms, with their messages: what
// they refuse never reaches the practice as a change request, and the page
// stays open to mend it.
TEST_F(PersonalDataPageTest, ImpossibleAnswersAreRefusedWithTheFormsMessages) {
  struct Case {
    const char* field;
    const char* text;
    const char* message;  // none: sent
  };
  // The refused dates fail for different reasons: 31.02.1977 has the right form but no such day
  // exists, 1977-02-03 has the wrong form, and 03.02.2031 lies after the fixed today. In 7O17X the
  // second character is a letter. The accepted 3.2.1977 shows that leading zeros are not required.
  const QList<Case> cases = {
      {"birth_date", "31.02.1977", "Bitte ein gültiges Geburtsdatum eingeben (TT.MM.JJJJ)."},
      {"birth_date", "1977-02-03", "Bitte ein gültiges Geburtsdatum eingeben (TT.MM.JJJJ)."},
      {"birth_date", "03.02.2031", "Das Geburtsdatum darf nicht in der Zukunft liegen."},
      {"zip", "ABCDE", "Bitte eine gültige Postleitzahl eingeben (5 Ziffern)."},
      {"zip", "7O17X", "Bitte eine gültige Postleitzahl eingeben (5 Ziffern)."},
      {"last_name", "  ", "Bitte einen Nachnamen eingeben."},
      {"email", "eva@", "Bitte eine gültige E-Mail-Adresse eingeben."},
      {"birth_date", "3.2.1977", nullptr},
      {"zip", "24103", nullptr},
  };
  for (const Case& c : cases) {
    // The cases share one patient, so rows add up and each case compares with its own starting
    // count. The refused ones keep it at 0, and the two sent ones take it to 1 and then 2.
    const qsizetype before = rowsOf("patient_signature").size();
    // The recorder is shared by all pages of the test; without clearing it, the message of the
    // case before would satisfy the wait below.
    toasts->shown.clear();
    auto p = page();
    type(*p, c.field, QString::fromUtf8(c.text));
    std::optional<QVariant> result;
    QObject::connect(p.get(), &PatientQuestionnairePage::finished, [&result](QVariant r) { result = r; });
    p->pressPrimary();
    if (c.message) {
      ASSERT_TRUE(runUntil([&] { return !toasts->texts().isEmpty(); })) << c.field << " " << c.text;
      EXPECT_EQ(toasts->texts(), QStringList{QString::fromUtf8(c.message)}) << c.text;
      EXPECT_FALSE(result.has_value()) << c.text << ": the page stays open";
      EXPECT_EQ(rowsOf("patient_signature").size(), before) << c.text;
    } else {
      ASSERT_TRUE(runUntil([&] { return result.has_value(); })) << c.text;
      EXPECT_EQ(rowsOf("patient_signature").size(), before + 1) << c.text;
    }
  }
}

// A stored phone number the practice has not mended does not stop the
// patient: only what is typed is checked.
TEST_F(PersonalDataPageTest, StoredDataLeftAsTheyAreAreNotRefused) {
  auto p = page();
  // The doctor is the one change made, and it is enough to write a proposal. The stored "0431 1"
  // goes untouched and brings up no message.
  type(*p, "doctor", QStringLiteral("Dr. Kranz"));
  EXPECT_EQ(run(*p), QVariant(true));
  EXPECT_EQ(rowsOf("patient_signature").size(), 1);
  EXPECT_TRUE(toasts->texts().isEmpty());
}

}  // namespace
}  // namespace tolvane::questionnaires
