// The anamnesis page on the local backend: the built-in sections store
// one anamnesis row and one complaint proposal and close the page with
// true; the practice's form is chosen once and its required questions
// block "Weiter" with the count; an abort asks, locks and stores nothing.

#include "ui/text/ThemedText.h"
#include "../../data/tests/RepositoryFixture.h"

#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "questionnaires/anamnesis/PatientAnamnesePage.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/feedback/Toast.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

using testing::await;
using testing::runUntil;

using Toasts = tolvane::testing::RecordingToasts;

// Each test gets an opened office, one stored patient and fresh counters. The callbacks handed to
// the page write into this fixture, so a test reads from locks, screens and toasts what the page
// asked of its surroundings.
class AnamnesisPageTest : public testing::RepositoryTest {
 protected:
  // The row is inserted first because the backend gives out its id. The in-memory patient must
  // carry that same id, or rowsOf would find none of the rows the page stores.
  void SetUp() override {
    // A fatal failure inside openOffice leaves that helper alone. The macro carries it on, so the
    // set-up stops here instead of inserting into an office that did not open.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    patientId = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Berg"}, {"gender", "female"}});
    auto p = std::make_shared<PatientWithDetails>();
    p->patient.id = patientId;
    p->patient.firstName = QStringLiteral("Eva");
    p->patient.gender = QStringLiteral("female");
    patient = p;
  }
  // Builds the page as the second one of a run, since pageOffset is 1. The caller sets how many
  // pages follow: page(1) gives the title 2/3, from 1 before, the page itself and 1 after.
  std::unique_ptr<PatientAnamnesePage> page(int pagesAfter = 0) {
    PatientAnamnesePageArgs args;
    args.patient = patient;
    args.pageOffset = 1;
    args.pagesAfter = pagesAfter;
    args.lockDevice = [this] { ++locks; };
    auto s = PatientAnamneseViewModel::Sources::from(locator);
    // Opening adds 1 and closing takes 1 away, so a 0 at the end of a test means that the reports
    // balanced.
    s.patientScreen = [this](bool opened) { screens += opened ? 1 : -1; };
    auto out = std::make_unique<PatientAnamnesePage>(args, s, toasts, Salutation::informal);
    // Runs what was queued while the page was built, so the caller starts with a settled page.
    testing::drainEvents();
    return out;
  }
  // Reads the backend's rows rather than the page's own state, so a test sees what was really
  // stored. A row without one of the two keys compares as null and is passed over instead of
  // throwing.
  QList<Json> rowsOf(const char* type) {
    QList<Json> out;
    for (const Json& row : backendRows(QStringLiteral("patient_signature")))
      if (row.value("patient_id", Json()) == Json(patientId) && row.value("document_type", Json()) == Json(type))
        out << row;
    return out;
  }
  qint64 patientId = 0;
  std::shared_ptr<const PatientWithDetails> patient;
  std::shared_ptr<Toasts> toasts = std::make_shared<Toasts>();
  // Counts the calls of lockDevice; the abort test expects exactly one.
  int locks = 0;
  int screens = 0;
};

TEST_F(AnamnesisPageTest, TheBuiltInSectionsStoreTheAnamnesisAndTheProposedComplaint) {
  auto p = page(1);
  EXPECT_EQ(p->title(), QStringLiteral("2/3  Anamnese"));
  // One page still follows here, so the button leads on. With page(0) the same button reads
  // "Fertig".
  EXPECT_EQ(p->primaryLabel(), QStringLiteral("Weiter"));
  EXPECT_EQ(screens, 1);
  PatientAnamneseViewModel& m = p->model();
  m.description(0)->setText(QStringLiteral("Zerrung"));
  m.addBodyPoint(0, QPointF(0.2, 0.3));
  // The empty entry stays in the list beside the point, which is why the body map below holds 2
  // entries for a single touched spot.
  m.addBodyPoint(0, std::nullopt);
  ASSERT_NE(p->bodyMap(0), nullptr);
  EXPECT_EQ(p->bodyMap(0)->points().size(), 2);
  m.toggleCondition(QStringLiteral("Schwangerschaft"));
  m.addComplaint();
  // The added complaint has index 1, so removing it brings the list back from 2 to 1.
  m.removeComplaint(1);
  EXPECT_EQ(m.state().complaints.size(), 1);
  m.removeComplaint(0);  // the last one stays
  EXPECT_EQ(m.state().complaints.size(), 1);
  // Pictures are taken when the variable names a folder; an ordinary run skips this block.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    p->show();
    // The condition never holds, so runUntil keeps the event loop going up to its limit and the
    // page has time to lay itself out and paint.
    runUntil([] { return false; }, 100);
    p->resize(1000, 1300);
    runUntil([] { return false; }, 300);
    p->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/patient_anamnese.png"));
  }

  bool completed = false;
  // Connected before the press so the signal cannot be missed. A finished(false) would leave the
  // flag false and let the wait below run out.
  QObject::connect(p.get(), &PatientAnamnesePage::finished, [&completed](bool done) { completed = done; });
  p->pressPrimary();
  p->pressPrimary();  // a second press while saving stores nothing twice
  // Saving is asynchronous, so the rows are read after the page has reported its end. Reading them
  // earlier could find none.
  ASSERT_TRUE(runUntil([&] { return completed; }));
  ASSERT_EQ(rowsOf("anamnese").size(), 1);
  ASSERT_EQ(rowsOf("complaint_proposal").size(), 1);
  // Destroys the page here rather than at the end of the scope, so that the count of open screens
  // can still be checked afterwards.
  p.reset();
  EXPECT_EQ(screens, 0);
}

// The complaints' hint is a dimmed line under the card's title, and the
// card's subtitle on a window narrower than 600.
TEST_F(AnamnesisPageTest, TheComplaintsHintMovesIntoTheSubtitleOnANarrowWindow) {
  auto p = page(1);
  const QString hint = QStringLiteral("Markiere die betroffene Stelle am Körper");
  // The line is looked up afresh on each call because the layout may drop it when the width
  // changes. A pointer kept from the wide layout could dangle.
  const auto hintLine = [&p] { return p->findChild<ui::AppText*>(QStringLiteral("complaints-hint")); };
  // Collects the texts of all themed labels, wherever they sit. Counting the hint in this list
  // shows that it appears in exactly one place, which the lookup by name alone could not tell.
  const auto shownTexts = [&p] {
    QStringList out;
    for (const ui::ThemedText* t : p->findChildren<ui::ThemedText*>()) out << t->text();
    return out;
  };
  p->show();
  p->resize(1000, 1300);
  runUntil([] { return false; }, 100);
  ASSERT_TRUE(hintLine());
  EXPECT_EQ(hintLine()->text(), hint);
  EXPECT_EQ(shownTexts().count(hint), 1);
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    p->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/patient_anamnese_hint_wide.png"));
  // 500 lies below the limit of 600, so the card changes to its narrow layout.
  p->resize(500, 1300);
  runUntil([] { return false; }, 100);
  EXPECT_FALSE(hintLine()) << "no line of its own on a narrow window";
  EXPECT_EQ(shownTexts().count(hint), 1) << "the hint is the card's subtitle";
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    p->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/patient_anamnese_hint_narrow.png"));
}

// Walks the form from unanswered to stored: 2 questions missing, then 1, then none. The two
// presses in between must leave the backend without a row.
TEST_F(AnamnesisPageTest, ThePracticeFormIsChosenOnceAndItsRequiredQuestionsBlock) {
  // The form has to be stored before the page is built, as the page loads it from the backend by
  // itself.
  AnamnesisForm form;
  form.officeId = office();
  form.name = QStringLiteral("Rücken");
  form.defaultForType = QStringLiteral("physiotherapie");
  form.showComplaints = false;
  // Two questions are required and the third merely shows a text. The total is therefore 2,
  // although the form has three fields.
  form.fields = QStringLiteral(R"([{"id":"a","label":"Beruf","type":"text","required":true},
    {"id":"b","label":"Sport?","type":"yesno","required":true},{"id":"c","label":"Hinweis","type":"info"}])");
  ASSERT_TRUE(await(entities().add(form)));
  auto p = page(0);
  PatientAnamneseViewModel& m = p->model();
  // The form arrives some time after the page was built. Its name, renderer and counter are read
  // once the fields are there.
  ASSERT_TRUE(runUntil([&] { return !m.state().customFields.isEmpty(); }));
  EXPECT_EQ(m.state().formName, QStringLiteral("Rücken"));
  ASSERT_NE(p->formRenderer(), nullptr);
  EXPECT_EQ(p->primaryLabel(), QStringLiteral("Fertig"));
  EXPECT_EQ(p->answeredText(), QStringLiteral("0 / 2 beantwortet"));  // the info field does not count

  p->pressPrimary();
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Bitte die 2 markierten Pflichtfelder ausfüllen.")});
  EXPECT_EQ(m.state().missingCustomFieldIds, (QSet<QString>{"a", "b"}));
  // Answering "b" moves the counter from 0 to 1 at once, while the set of marked questions keeps
  // both ids.
  m.setCustomValue(QStringLiteral("b"), true);
  EXPECT_EQ(m.state().missingCustomFieldIds.size(), 2);  // the marks stay until the next press
  EXPECT_EQ(p->answeredText(), QStringLiteral("1 / 2 beantwortet"));
  // This press checks again and finds just "a" missing, so the message changes to its singular
  // form.
  p->pressPrimary();
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Bitte das markierte Pflichtfeld ausfüllen."));
  EXPECT_TRUE(rowsOf("anamnese").isEmpty());

  // A text answer is entered through the controller kept under the question's id, while the yes/no
  // answer above was set as a value.
  m.customTextControllers().value(QStringLiteral("a"))->setText(QStringLiteral("Lehrerin"));
  bool completed = false;
  QObject::connect(p.get(), &PatientAnamnesePage::finished, [&completed](bool done) { completed = done; });
  p->pressPrimary();
  ASSERT_TRUE(runUntil([&] { return completed; }));
  const QList<Json> rows = rowsOf("anamnese");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rowsOf("complaint_proposal").isEmpty());  // the form asks no complaints
}

// Nothing may be finished by the press alone: it opens the dialog, and the confirmation closes the
// page and locks the device.
TEST_F(AnamnesisPageTest, AnAbortAsksLocksAndStoresNothing) {
  auto p = page(0);
  p->model().description(0)->setText(QStringLiteral("Zerrung"));
  // Both flags start at the opposite of what is expected, so each check depends on the signal
  // having set them.
  bool closed = false, completed = true;
  QObject::connect(p.get(), &PatientAnamnesePage::finished, [&](bool done) {
    closed = true;
    completed = done;
  });
  p->pressAbort();
  ASSERT_NE(p->abortDialog(), nullptr);
  // The wording addresses the patient with "du", as the page was built with the informal
  // salutation.
  EXPECT_EQ(p->abortDialog()->params().message,
            QStringLiteral("Möchtest du den Fragebogen wirklich abbrechen? Alle Eingaben werden verworfen."));
  p->abortDialog()->confirm();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(completed);
  EXPECT_EQ(locks, 1);
  // A save still waiting in the queue would run here and show up in the rows read next.
  testing::drainEvents();
  EXPECT_TRUE(rowsOf("anamnese").isEmpty());
}

}  // namespace
}  // namespace tolvane::questionnaires
