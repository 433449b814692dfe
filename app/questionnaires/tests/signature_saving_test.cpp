// Saving signatures against the local backend: encrypted images in the
// bucket "signatures", the PDFs among the patient's documents, one row per
// document bound to its version; a failed run and its retry leave nothing
// twice; a run without a stored patient writes nothing; no second run
// while one is going; another practice's folder and patient are refused.

#include "../../data/tests/RepositoryFixture.h"

#include "data/client/StorageClient.h"
#include "db/TableDaos.h"
#include "model/PracticeDocumentText.h"
#include "questionnaires/signing/SignatureSaving.h"
#include "questionnaires/signing/SignedPdfFiling.h"
#include "records/PatientMediaService.h"
#include "ui/tests/support/PngBytes.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

using testing::await;

// The seed picks the column of the one black pixel, so the signatures of a run differ and a mix-up
// between documents shows. Seeds that are 120 apart give the same image.
QByteArray png(int seed) {
  QImage image(120, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setPixelColor(seed % 120, 20, Qt::black);
  return ::tolvane::testing::pngBytes(image);
}

// The page's filer with what a stored patient and practice give it.
QCoro::Task<std::optional<QString>> filePdf(records::PatientMediaService* media, SignedPdfContext context,
                                            SignedSubmission submission, DateTime signedAt) {
  // Context and submission are parameters by value and so live in the coroutine's frame while it
  // is suspended. The service is only pointed to and has to outlive the task.
  co_return co_await fileSignedDocumentPdf(*media, std::move(context), std::move(submission), signedAt);
}

// Gives each test a stored patient, the real media service and saver, and two signed documents.
// Tests change the members patient, submissions or fee and then call save().
class SignatureSavingTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    // A fatal failure inside openOffice() leaves only that function; the wrapper stops the set-up
    // as well.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Berg"}});
    media = std::make_unique<records::PatientMediaService>(client, entities(), db::patientImageDao(*database));
    saver = std::make_unique<SignatureSaver>(
        &client, entities(), db::patientSignatureDao(*database),
        [this](const SignedSubmission& s, DateTime at) { return filePdf(media.get(), pdfContext(), s, at); });
    // The order counts: privacy comes first and consent second, and tests rely on it by index and
    // when they make the second upload fail.
    for (const char* type : {officedocs::kPrivacyType, officedocs::kConsentType}) {
      const QString t = QLatin1String(type);
      submissions << SignedSubmission{{officedocs::documentTypeTitle(t), t, officedocs::documentVersionOf(t, {}, std::nullopt)},
                                      png(submissions.size() + 1),
                                      std::nullopt};
    }
  }
  SignedPdfContext pdfContext() {
    SignedPdfContext c;
    c.office = offices().currentOffice();
    Patient p;
    p.id = patient;
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Berg");
    c.patient = p;
    c.place = QStringLiteral("Kiel");
    c.documentText = [](const QString& type) { return QStringLiteral("Text der ") + type; };
    c.fee = fee;
    return c;
  }
  // The patient passed here is the one the signatures are saved for, whereas the PDF context and
  // rowsOf() take the member. A test that uses another patient has to change both.
  SignatureSaver::Outcome save(std::optional<qint64> officeId, qint64 patientId) {
    return await(saver->save(officeId, patientId, submissions, DateTime::now()));
  }
  QList<Json> rowsOf(const QString& table) {
    QList<Json> out;
    for (const Json& row : backendRows(table)) {
      // Only rows of the current patient count. A row without the field compares as null and is
      // skipped.
      if (row.value("patient_id", Json()) == Json(patient)) out << row;
    }
    return out;
  }
  // Counts the files on the backend's disk, so an image without a row, left behind by a failed
  // run, is seen too.
  int storedSignatureFiles() {
    int n = 0;
    QDirIterator it(fx.dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (it.next().contains(QStringLiteral("/%1/%2/signature_").arg(office()).arg(patient))) ++n;
    return n;
  }
  // Makes the next matching request fail with status 500, once. The same request succeeds on the
  // retry.
  void refuse(const QString& pattern, const QString& method) {
    backend::FaultRule rule;
    rule.pathPattern = pattern;
    rule.method = method;
    rule.status = 500;
    rule.times = 1;
    fx.addFault(rule);
  }
  qint64 patient = 0;
  std::unique_ptr<records::PatientMediaService> media;
  // Declared after the media service, so it is destroyed first and its PDF callback never outlives
  // the service it uses.
  std::unique_ptr<SignatureSaver> saver;
  QList<SignedSubmission> submissions;
  std::optional<FeeAgreementPdfFacts> fee;
};

TEST_F(SignatureSavingTest, TwoDocumentsGiveTwoEncryptedImagesTwoPdfsAndTwoBoundRows) {
  ASSERT_EQ(save(office(), patient), SignatureSaver::Outcome::saved);
  const QList<Json> rows = rowsOf("patient_signature");
  // Stops here on a wrong count, because the loop indexes both rows and matches row i with
  // submission i.
  ASSERT_EQ(rows.size(), 2);
  QStringList paths;
  for (int i = 0; i < 2; ++i) {
    const Json& row = rows[i];
    const SignedSubmission& s = submissions[i];
    EXPECT_EQ(row.at("document_type").get<std::string>(), s.document.type.toStdString());
    EXPECT_EQ(row.at("document_version").get<std::string>(), s.document.version.toStdString());
    EXPECT_EQ(row.at("signed_at"), row.at("created_at"));
    EXPECT_EQ(row.at("signed_at"), rows[0].at("signed_at"));
    const QString path = QString::fromStdString(row.at("storage_path").get<std::string>());
    EXPECT_TRUE(path.startsWith(QStringLiteral("%1/%2/signature_").arg(office()).arg(patient))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QLatin1Char('_') + s.document.type + QStringLiteral(".png")));
    // Takes what stands between the first and the second underscore, the signing moment:
    // "signature_1_einwilligung.png" gives "1".
    paths << path.section(QLatin1Char('_'), 1, 1);
    const QByteArray stored = await(client.storage().downloadRaw(QLatin1String(kSignaturesBucket), path));
    // The raw bytes begin with the marker of the encrypted form and not as a PNG, while the normal
    // download gives back exactly the image that was signed.
    EXPECT_TRUE(stored.startsWith("VLE1"));
    EXPECT_EQ(await(client.storage().download(QLatin1String(kSignaturesBucket), path)), s.png);
    EXPECT_TRUE(row.contains("document_pdf_path") && row.at("document_pdf_path").is_string());
  }
  EXPECT_EQ(paths[0], paths[1]);  // one signing moment for the run
  ASSERT_EQ(rowsOf("patient_images").size(), 2);
  // The local mirror holds the decrypted title and note; each row's PDF path is its document.
  QStringList titles;
  for (const PatientImage& doc : db::patientImageDao(*database).findAll()) {
    EXPECT_EQ(doc.note, QLatin1String(kSignedPdfNote));
    EXPECT_EQ(doc.mediaType, QStringLiteral("document"));
    // Cuts off the date, so "Datenschutzerklärung vom ..." leaves the bare title and the test does
    // not depend on the day it runs.
    titles << doc.title.value_or(QString()).section(QStringLiteral(" vom "), 0, 0);
    bool referenced = false;
    // Each filed document has to be named by one of the signature rows, so no PDF stands alone.
    for (const Json& row : rows) referenced |= row.at("document_pdf_path").get<std::string>() == doc.imagePath.toStdString();
    EXPECT_TRUE(referenced) << doc.imagePath.toStdString();
  }
  // Sorted so that the order in which the table returns its rows does not matter.
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"Datenschutzerklärung", "Einwilligungserklärung"}));
  // Mirrored into the local table as well.
  EXPECT_EQ(db::patientSignatureDao(*database).findAll().size(), 2);
}

TEST_F(SignatureSavingTest, AFeeAgreementIsFiledByItsKindAndWithoutFactsSavedWithoutPdf) {
  const SignedSubmission agreement{{QStringLiteral("Zuzahlungsvereinbarung"), QStringLiteral("honorarvereinbarung"),
                                    QStringLiteral("hv-5-abc")},
                                   png(9),
                                   std::nullopt};
  submissions = {agreement};
  // Set before saving, since the context for the PDF is built during the run.
  fee = FeeAgreementPdfFacts{FeeAgreementKind::coPayment, {{QStringLiteral("KG"), 3, 1234}}, {}, {}, {}, {}};
  ASSERT_EQ(save(office(), patient), SignatureSaver::Outcome::saved);
  const QList<PatientImage> filed = db::patientImageDao(*database).findAll();
  ASSERT_EQ(filed.size(), 1);
  EXPECT_TRUE(filed[0].title.value_or(QString()).startsWith(QStringLiteral("Zuzahlungsvereinbarung vom ")));

  // Without a chosen prescription there is no PDF, and the signature is saved all the same.
  fee.reset();
  submissions = {SignedSubmission{agreement.document, png(10), std::nullopt}};
  ASSERT_EQ(save(office(), patient), SignatureSaver::Outcome::saved);
  const QList<Json> rows = rowsOf("patient_signature");
  ASSERT_EQ(rows.size(), 2);
  // The default makes a missing field and a stored null count alike.
  EXPECT_TRUE(rows[1].value("document_pdf_path", Json()).is_null());
  EXPECT_TRUE(rows[1].value("proposed_data", Json()).is_null());
  // Still the one document from the first half; the second signature has added none.
  EXPECT_EQ(db::patientImageDao(*database).findAll().size(), 1);
}

// Breaks the run at two points, once when the first image is already stored and once when the rows
// are to be written. The retry must end with the same counts as a run without a failure.
TEST_F(SignatureSavingTest, RetryAfterAFailureLeavesNothingTwice) {
  struct Case {
    const char* name;
    QString pattern;
    QString method;
  };
  const QList<Case> cases = {
      {"second upload", QStringLiteral("^/storage/v1/object/signatures/.*_einwilligung"), QStringLiteral("POST")},
      {"row insert", QStringLiteral("^/rest/v1/patient_signature"), QStringLiteral("POST")},
  };
  for (const Case& c : cases) {
    // A new patient for each case lets the counts start at zero. The assignment also moves the PDF
    // context and both counting helpers to that patient.
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", c.name}});
    refuse(c.pattern, c.method);
    EXPECT_EQ(save(office(), patient), SignatureSaver::Outcome::failed) << c.name;
    // Not even the document whose upload worked has a row, so no signature counts as saved before
    // the whole run is.
    EXPECT_EQ(rowsOf("patient_signature").size(), 0) << c.name;
    EXPECT_EQ(save(office(), patient), SignatureSaver::Outcome::saved) << c.name;
    EXPECT_EQ(rowsOf("patient_signature").size(), 2) << c.name;
    EXPECT_EQ(rowsOf("patient_images").size(), 2) << c.name;
    // Images from the failed run must have been removed or replaced by now, otherwise there would
    // be more than two.
    EXPECT_EQ(storedSignatureFiles(), 2) << c.name;
  }
}

TEST_F(SignatureSavingTest, NothingIsWrittenWithoutPatientOrOfficeOrSignature) {
  EXPECT_EQ(save(office(), 0), SignatureSaver::Outcome::failed);
  EXPECT_EQ(save(std::nullopt, patient), SignatureSaver::Outcome::failed);
  // One empty image is enough to refuse the whole run; the intact first document is not saved
  // either.
  submissions[1].png.clear();  // cleared before saving
  EXPECT_EQ(save(office(), patient), SignatureSaver::Outcome::failed);
  EXPECT_EQ(rowsOf("patient_signature").size(), 0);
  EXPECT_EQ(storedSignatureFiles(), 0);
  EXPECT_EQ(rowsOf("patient_images").size(), 0);
}

TEST_F(SignatureSavingTest, ASecondRunWhileOneGoesIsRefused) {
  // A QCoro task starts when it is created and runs to its first suspension, so the saver is
  // already busy before anything awaits it.
  QCoro::Task<SignatureSaver::Outcome> first = saver->save(office(), patient, submissions, DateTime::now());
  EXPECT_TRUE(saver->isRunning());
  EXPECT_EQ(await(saver->save(office(), patient, submissions, DateTime::now())), SignatureSaver::Outcome::busy);
  // The refused call must not disturb the first run, which is awaited only now. A task can be
  // moved but not copied.
  EXPECT_EQ(await(std::move(first)), SignatureSaver::Outcome::saved);
  // Two rows and not four, so the refused run wrote nothing.
  EXPECT_EQ(rowsOf("patient_signature").size(), 2);
}

TEST_F(SignatureSavingTest, AnotherPracticesFolderAndPatientAreRefused) {
  const backend::PracticeAccount other =
      fx.backend().createPractice(QStringLiteral("inhaber@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // The explicit office id places this patient in the other practice.
  const qint64 foreign =
      insertBackend("patient", Json{{"first_name", "Udo"}, {"last_name", "Fremd"}, {"office_id", other.officeId}});
  StorageUploadOptions options;
  options.contentType = QStringLiteral("image/png");
  // Goes past the saver straight to the storage, so the refusal does not depend on the saver's own
  // checks.
  EXPECT_THROW(await(client.storage().upload(QLatin1String(kSignaturesBucket),
                                             signatureStoragePath(other.officeId, foreign, 1, "einwilligung"), png(1),
                                             options)),
               StorageException);
  // Without this, rowsOf() would still look at the own patient and find nothing, whatever had been
  // written for the other one.
  patient = foreign;
  EXPECT_EQ(save(office(), foreign), SignatureSaver::Outcome::failed);
  EXPECT_TRUE(rowsOf("patient_signature").isEmpty());
}

}  // namespace
}  // namespace tolvane::questionnaires
