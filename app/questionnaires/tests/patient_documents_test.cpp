// The signing page on the local backend: its view model follows the
// stored practice and patient, the page walks the two practice documents
// (title, buttons, hint, abort question), saving writes one encrypted
// image, one PDF and one row per document bound to the shown text, a
// failed save keeps the signatures and its retry leaves nothing twice, and
// once the rows are stored nothing is left to sign.

#include "../../data/tests/RepositoryFixture.h"

#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/StreamCombiner.h"
#include "db/TableDaos.h"
#include "questionnaires/signing/PatientDocumentsPage.h"
#include "records/PatientMediaService.h"
#include "ui/drawing/SignatureField.h"
#include "ui/fields/FormTextField.h"
#include "ui/feedback/Dialog.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/PngBytes.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

using testing::await;
using testing::runUntil;

using Toasts = tolvane::testing::RecordingToasts;

QByteArray ink(int x) {
  QImage image(120, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  for (int i = 0; i < 30; ++i) image.setPixelColor(x + i, 20, Qt::black);
  return ::tolvane::testing::pngBytes(image);
}

QCoro::Task<SignatureVerdict> genuine(QByteArray) { co_return SignatureVerdict::signature; }

class PatientDocumentsTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(openOffice());
    locator.registerSingleton<StreamCombiner>(std::make_shared<StreamCombiner>());
    StreamCombiner& combiner = *locator.get<StreamCombiner>();
    locator.registerSingleton<PatientRepository>(std::make_shared<PatientRepository>(entities(), combiner));
    locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
        entities(), joins(), combiner, *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>()));
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities(), joins(), combiner, *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>()));
    locator.registerSingleton<records::PatientMediaService>(std::make_shared<records::PatientMediaService>(
        client, entities(), *locator.get<db::PatientImageDao>()));
    Patient p;
    p.officeId = office();
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Berg");
    const std::optional<Patient> stored = await(entities().add(p));
    ASSERT_TRUE(stored && stored->id);
    patient = std::make_shared<PatientWithDetails>();
    patient->patient = *stored;
  }
  PatientDocumentsViewModel::Sources sources() {
    PatientDocumentsViewModel::Sources s = PatientDocumentsViewModel::Sources::from(locator);
    s.check = genuine;
    s.checkDebounceMs = 0;
    s.patientScreen = [this](bool opened) { screens += opened ? 1 : -1; };
    return s;
  }
  std::unique_ptr<PatientDocumentsPage> page(int pagesAfter = 0) {
    PatientDocumentsPageArgs args;
    args.patient = patient;
    args.pagesAfter = pagesAfter;
    auto p = std::make_unique<PatientDocumentsPage>(args, sources(), toasts, Salutation::formal);
    EXPECT_TRUE(runUntil([&] { return p->model().loaded() && p->model().pendingDocuments().size() == 2; }));
    testing::drainEvents();
    return p;
  }
  // Read to the end and signed, the check done.
  void signCurrent(PatientDocumentsPage& p, int x) {
    PatientDocumentsViewModel& m = p.model();
    const QString type = m.currentDocument()->type;
    m.checks().markReadToEnd(type, true);
    for (const QString& id : m.missingRequiredFields(type)) m.setAnswer(type, id, true);
    if (m.state().place.trimmed().isEmpty()) m.setPlace(QStringLiteral("Kiel"));
    m.checks().setSignature(type, ink(x));
    ASSERT_TRUE(runUntil([&] { return !m.checks().isChecking(type); }));
  }
  QList<Json> rowsOf(const QString& table) {
    QList<Json> out;
    for (const Json& row : backendRows(table))
      if (row.value("patient_id", Json()) == Json(*patient->patient.id)) out << row;
    return out;
  }

  std::shared_ptr<PatientWithDetails> patient;
  std::shared_ptr<Toasts> toasts = std::make_shared<Toasts>();
  int screens = 0;
};

TEST_F(PatientDocumentsTest, WalksTheDocumentsWithTheirTitlesButtonsAndHints) {
  auto p = page(1);
  EXPECT_EQ(screens, 1);
  PatientDocumentsViewModel& m = p->model();
  EXPECT_EQ(m.state().place, offices().currentOffice()->city.value_or(QString()).trimmed());
  EXPECT_EQ(p->title(), QStringLiteral("2/3  Datenschutzerklärung (1 von 2)"));
  EXPECT_EQ(p->secondaryLabel(), QStringLiteral("Abbrechen"));
  EXPECT_EQ(p->primaryLabel(), QStringLiteral("Weiter"));
  EXPECT_FALSE(p->primaryEnabled());
  EXPECT_EQ(p->hint(), QStringLiteral("Bitte lesen Sie das Dokument erst bis zum Ende durch."));
  ASSERT_NE(p->signatureField(), nullptr);

  signCurrent(*p, 10);
  m.setPlace(QStringLiteral("Kiel"));
  EXPECT_EQ(p->hint(), std::nullopt);
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    p->show();
    runUntil([] { return false; }, 100);
    p->resize(900, 1100);
    runUntil([] { return false; }, 300);
    auto* list = p->findChild<QScrollArea*>(QStringLiteral("patient-documents-datenschutz"));
    ASSERT_NE(list, nullptr);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    runUntil([] { return false; }, 100);
    p->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/patient_documents_signed.png"));
  }
  ASSERT_TRUE(p->primaryEnabled());
  p->pressPrimary();
  EXPECT_EQ(p->title(), QStringLiteral("2/3  Einwilligungserklärung (2 von 2)"));
  EXPECT_EQ(p->secondaryLabel(), QStringLiteral("Zurück"));
  EXPECT_EQ(p->primaryLabel(), QStringLiteral("Weiter"));  // a page follows
  EXPECT_EQ(m.state().place, QStringLiteral("Kiel"));      // one place for all documents

  p->pressSecondary();
  EXPECT_EQ(m.currentNumber(), 1);
  EXPECT_TRUE(m.checks().hasSignature(QStringLiteral("datenschutz")));  // going back keeps it
  p->pressSecondary();  // the first document: the abort question, nothing dropped yet
  ASSERT_NE(p->abortDialog(), nullptr);
  EXPECT_EQ(p->abortDialog()->params().confirmLabel, QStringLiteral("Ja, abbrechen"));
  EXPECT_EQ(p->abortDialog()->params().message,
            QStringLiteral("Möchten Sie wirklich abbrechen? Die Unterschriften werden verworfen."));
  p->abortDialog()->close();
  p.reset();
  EXPECT_EQ(screens, 0);
  EXPECT_TRUE(rowsOf(QStringLiteral("patient_signature")).isEmpty());
}

// A question of the practice's own text answered in words: the answer goes
// to the view model with every key, and the field being typed in stays
// with its focus and its text.
TEST_F(PatientDocumentsTest, TypingAnAnswerIntoTheDocumentKeepsTheFieldAndItsFocus) {
  PatientDocumentsPageArgs args;
  args.patient = patient;
  PatientDocumentsViewModel::Sources s = sources();
  OfficeDocument own;
  own.officeId = office();
  own.type = QStringLiteral("datenschutz");
  own.title = QStringLiteral("Datenschutz");
  own.content = QStringLiteral("# Datenschutz\nText\n[_] Bemerkung");
  s.documents = [own] { return Stream<QList<OfficeDocument>>::value({own}); };
  PatientDocumentsPage p(args, s, toasts, Salutation::formal);
  ASSERT_TRUE(runUntil([&] { return p.model().loaded() && !p.model().pendingDocuments().isEmpty(); }));
  p.resize(1000, 800);
  p.show();
  p.activateWindow();
  testing::drainEvents();
  ASSERT_EQ(p.model().currentDocument()->type, QStringLiteral("datenschutz"));
  const auto field = [&p] { return p.findChild<QLineEdit*>(QStringLiteral("document-field-f1")); };
  QLineEdit* edit = field();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  testing::drainEvents();
  for (const QString& key : {QStringLiteral("K"), QStringLiteral("n"), QStringLiteral("i")}) {
    QLineEdit* now = field();
    ASSERT_NE(now, nullptr);
    ASSERT_TRUE(now->hasFocus()) << key.toStdString();
    now->insert(key);
    testing::drainEvents();
  }
  EXPECT_EQ(p.model().answersOf(QStringLiteral("datenschutz")).value(QStringLiteral("f1")).toString(), QStringLiteral("Kni"));
  EXPECT_EQ(field(), edit);  // the same field all along
  EXPECT_EQ(edit->text(), QStringLiteral("Kni"));
  EXPECT_TRUE(edit->hasFocus());
}

TEST_F(PatientDocumentsTest, SavesBothDocumentsOnceAcrossAFailedRun) {
  auto p = page(0);
  PatientDocumentsViewModel& m = p->model();
  const QList<PendingDocument> pending = m.pendingDocuments();
  signCurrent(*p, 10);
  EXPECT_EQ(p->hint(), std::nullopt);
  p->pressPrimary();
  EXPECT_EQ(m.currentNumber(), 2);
  signCurrent(*p, 50);
  EXPECT_EQ(p->primaryLabel(), QStringLiteral("Fertig"));

  // The rows are refused once: the images and PDFs of the run stay for the retry.
  refuseRequests(QStringLiteral("patient_signature"), QStringLiteral("POST"), 1);
  EXPECT_FALSE(await(m.saveAll()));
  EXPECT_TRUE(m.checks().hasSignature(pending[0].type));
  EXPECT_FALSE(m.state().isSaving);
  ASSERT_TRUE(await(m.saveAll()));

  const QList<Json> rows = rowsOf(QStringLiteral("patient_signature"));
  ASSERT_EQ(rows.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rows[i].at("document_type").get<std::string>(), pending[i].type.toStdString());
    EXPECT_EQ(rows[i].at("document_version").get<std::string>(), pending[i].version.toStdString());
  }
  EXPECT_EQ(rowsOf(QStringLiteral("patient_images")).size(), 2);  // one PDF each, none twice
  // The stored rows are current: nothing is left to sign, and a page
  // opened now passes itself by once, writing nothing.
  EXPECT_TRUE(runUntil([&] { return m.nothingToSign(); }));
  PatientDocumentsPageArgs args;
  args.patient = patient;
  PatientDocumentsPage again(args, sources(), toasts, Salutation::formal);
  int completed = 0;
  QObject::connect(&again, &PatientDocumentsPage::completed, [&completed] { ++completed; });
  ASSERT_TRUE(runUntil([&] { return completed > 0; }));
  testing::drainEvents();
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(again.model().autoAdvanceScheduled());
  EXPECT_EQ(rowsOf(QStringLiteral("patient_signature")).size(), 2);
}

TEST_F(PatientDocumentsTest, AFailedSaveSaysSoAndKeepsThePageAsItWas) {
  auto p = page(0);
  PatientDocumentsViewModel& m = p->model();
  signCurrent(*p, 10);
  p->pressPrimary();
  signCurrent(*p, 50);
  refuseRequests(QStringLiteral("patient_signature"), QStringLiteral("POST"));
  p->pressPrimary();
  ASSERT_TRUE(runUntil([&] { return !toasts->texts().isEmpty(); }));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Unterschrift konnte nicht gespeichert werden. Bitte erneut versuchen.")});
  EXPECT_EQ(m.currentNumber(), 2);
  EXPECT_TRUE(p->primaryEnabled());
}

}  // namespace
}  // namespace tolvane::questionnaires

namespace tolvane::questionnaires {
namespace {

// On a busy machine the layout passes of the rebuilt document come in one by
// one before anything else runs; one of them is short (the fresh document
// view before its text is laid out). The reader who typed the place at the
// list's end stays there.
TEST_F(PatientDocumentsTest, TheListStaysAtItsEndWhileThePlaceIsTypedAndItsLayoutComesInSteps) {
  auto p = page(1);
  p->resize(1280, 800);
  p->show();
  testing::drainEvents();
  auto* list = p->findChild<QScrollArea*>(QStringLiteral("patient-documents-datenschutz"));
  ASSERT_NE(list, nullptr);
  QScrollBar* bar = list->verticalScrollBar();
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  testing::drainEvents();
  ASSERT_GT(bar->value(), 0);
  for (const QString& place : {QStringLiteral("B"), QStringLiteral("Be"), QStringLiteral("Ber")}) {
    p->model().setPlace(place);
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    testing::drainEvents();
    EXPECT_EQ(bar->value(), bar->maximum()) << "after " << place.toStdString();
  }
}


// A layout pass may make the list short for a moment without any redraw of
// the page (the document's view between two of its own passes): the reader
// stays where they were once the list is long again.
TEST_F(PatientDocumentsTest, AListShortForOneLayoutPassKeepsTheReadersPlace) {
  auto p = page(1);
  p->resize(1280, 800);
  p->show();
  testing::drainEvents();
  auto* list = p->findChild<QScrollArea*>(QStringLiteral("patient-documents-datenschutz"));
  ASSERT_NE(list, nullptr);
  QScrollBar* bar = list->verticalScrollBar();
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  testing::drainEvents();
  const int end = bar->value();
  ASSERT_GT(end, 0);
  bar->setRange(0, 0);
  bar->setRange(0, end);
  EXPECT_EQ(bar->value(), end);
  // The reader's own scrolling is theirs: a short pass after it keeps that.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  const int read = bar->value();
  ASSERT_LT(read, end);
  bar->setRange(0, 10);
  bar->setRange(0, end);
  EXPECT_EQ(bar->value(), read);
}

}  // namespace
}  // namespace tolvane::questionnaires
