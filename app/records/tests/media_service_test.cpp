// The media store against the local backend: files in the bucket "images"
// with their rows, the envelope per kind, the fetch with its prune and its
// failure, deleting with the file's removal and its retry, renaming, and
// the e-mail function's answers.

#include "MediaRepositoryTest.h"

#include "data/client/StorageClient.h"
#include "db/TableDaos.h"
#include "model/FileCipher.h"
#include "records/PatientMediaService.h"
#include "records/PatientMediaTab.h"
#include "rest/Functions.h"
#include "shell/PatientRecordViews.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using testing::await;

// The helpers look at a medium from three sides, which the tests compare: its row in the local
// table, its file on the backend's disk and the storage requests. A test for a failure needs more
// than one of them, since a row can be gone while its file remains.
class MediaServiceTest : public MediaRepositoryTest {
 protected:
  // A fatal failure in a called function returns from that function alone. The macro carries it
  // on, so SetUp ends there and the test body is not run without a patient.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(openPatientMedia(Json{{"first_name", "Eva"}, {"last_name", "Berg"}})); }
  // Rows marked as deleted are found as well. An empty result therefore means that the row was
  // pruned or was not stored, not that it merely carries the mark.
  std::optional<PatientImage> localRow(qint64 id) {
    const QList<PatientImage> rows = dao().findByIdsIncludingDeleted({id});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
  }
  // The files the backend keeps on disk under the patient's folder.
  int storedFiles() {
    // The closing slash belongs to the search: without it, the folder of patient 9 would also
    // match the files of patient 90.
    const QString folder = patientMediaFolder(office(), patient) + QLatin1Char('/');
    int n = 0;
    QDirIterator it(fx.dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (it.next().contains(folder)) ++n;
    return n;
  }
  // Asks for the file with a real download, so it sees what a client would see. A status of 400 or
  // 404 reads as absent; another error is thrown on and fails the test, because a refused request
  // says nothing about the file.
  bool fileExists(const QString& path) {
    try {
      await(client.storage().downloadRaw(QStringLiteral("images"), path));
      return true;
    } catch (const StorageException& e) {
      if (e.status() == 404 || e.status() == 400) return false;
      throw;
    }
  }
  // The pattern is anchored at the start alone and so matches every object of the bucket "images".
  // The method narrows it to uploads or removals, and times says how many requests are refused
  // before the storage works again.
  void refuseStorage(const QString& method, int times) {
    backend::FaultRule rule;
    rule.pathPattern = QStringLiteral("^/storage/v1/object/images");
    rule.method = method;
    rule.status = 500;
    rule.times = times;
    fx.addFault(rule);
  }
};

// The same store call that files a medium decides about its envelope by the path's extension. The
// raw download shows what lies in storage, the service's download what a user gets; for a document
// the two differ, for a video they have to be equal.
TEST_F(MediaServiceTest, DocumentsAreEnvelopedAndVideosStayPlainUnderTheirKindsPath) {
  const QByteArray pdf("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
  const auto document = await(service->createDocument(office(), patient, pdf, QStringLiteral("Befund.pdf")));
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->id);
  EXPECT_EQ(kindKey(*document), QStringLiteral("document"));
  EXPECT_TRUE(document->imagePath.startsWith(patientMediaFolder(office(), patient) + "/"));
  EXPECT_TRUE(document->imagePath.endsWith(".pdf"));
  EXPECT_TRUE(FileCipher::isEnveloped(await(client.storage().downloadRaw("images", document->imagePath))));
  EXPECT_EQ(await(service->download(*document)), pdf);
  EXPECT_FALSE(document->imageUrl.value_or(QString()).contains("/public/"));
  EXPECT_TRUE(document->imageUrl.value_or(QString()).startsWith("/storage/v1/object/authenticated/images/"))
      << "the row names bucket and path, not the backend's changing host and port";

  // The length is given because the literal begins with zero bytes. It is written in two parts
  // since a hex escape takes all hex digits that follow: "\x18f" would swallow the "f" of "ftyp".
  const QByteArray video("\x00\x00\x00\x18" "ftypmp42 fixture", 20);
  for (const char* extension : {"MOV", "mkv"}) {
    const auto stored = await(service->createVideo(office(), patient, video, QString::fromLatin1(extension)));
    ASSERT_TRUE(stored) << extension;
    EXPECT_EQ(kindKey(*stored), QStringLiteral("video"));
    EXPECT_TRUE(stored->imagePath.endsWith(QLatin1Char('.') + QString::fromLatin1(extension).toLower()));
    // Equal raw bytes prove that no envelope was put around the video. A player that streams from
    // a link could not open one.
    EXPECT_EQ(await(client.storage().downloadRaw("images", stored->imagePath)), video) << extension;
    // A player reads it through a signed link.
    EXPECT_TRUE(await(service->signedLink(*stored)).contains("/object/sign/images/"));
  }
  // One document and two videos: each create call also writes its row to the local table, without
  // a fetch in between.
  EXPECT_EQ(dao().findAll().size(), 3);
}

// A document is filed as the backend's flattening gives it back (form
// fields become plain ink, as a later viewer cannot change them); where the
// backend cannot flatten or answers no PDF, the document is filed as made.
TEST_F(MediaServiceTest, DocumentsAreFiledFlattenedWhereTheBackendCanAndAsMadeOtherwise) {
  // The two contents differ in the form entry alone, so the bytes read back tell which of them was
  // filed.
  const QByteArray made("%PDF-1.4\n1 0 obj\n<< /AcroForm 2 0 R >>\nendobj\n%%EOF\n");
  const QByteArray flat("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n");
  struct Case {
    const char* name;
    std::optional<Json> answer;  // none: the backend's own "not available"
    QByteArray filed;
  };
  const Case cases[] = {
      {"flattening not available", std::nullopt, made},
      {"flattened", Json{{"pdf_base64", flat.toBase64().toStdString()}}, flat},
      {"an answer that is no PDF", Json{{"pdf_base64", QByteArray("not a pdf").toBase64().toStdString()}}, made},
  };
  for (const Case& c : cases) {
    // The handler below refers to this list, which lives for one round. The next round that files
    // a document with an answer registers its own handler first, so the old one is not called
    // again.
    QList<Json> asked;
    if (c.answer) {
      // Copied so that the handler owns its answer and does not depend on the table of cases.
      const Json answer = *c.answer;
      fx.backend().functions().add(QStringLiteral("flatten_pdf"),
                                   backend::FunctionEntry{[&asked, answer](const backend::FunctionCall& call) {
                                     asked << call.body;
                                     return backend::FunctionRegistry::jsonReply(200, answer);
                                   }});
    }
    // No error is expected in any case: flattening improves the document but is not a condition
    // for filing it.
    const auto document = await(service->createDocument(office(), patient, made, QStringLiteral("Bescheinigung")));
    ASSERT_TRUE(document) << c.name;
    EXPECT_EQ(await(service->download(*document)), c.filed) << c.name;
    // Where a handler was registered, it must have been asked exactly once and with the bytes as
    // made. A second request would mean that the document is flattened twice.
    if (c.answer) {
      ASSERT_EQ(asked.size(), 1) << c.name;
      EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(asked.first().value("pdf_base64", std::string()))),
                made)
          << c.name;
    }
  }
}

// The file is uploaded before its row is written, so a refused row would leave a file that no row
// names. The picture stored first is the control: the count has to go back to 1, not to 0, which
// shows that just the new file was removed.
TEST_F(MediaServiceTest, AFailedRowInsertRemovesTheUploadedFile) {
  ASSERT_TRUE(await(service->createImage(office(), patient, QByteArray("\xFF\xD8\xFF\xE0jpeg", 8))));
  ASSERT_EQ(storedFiles(), 1);
  refuseRequests("patient_images", "POST");
  // The failure is told by an empty result, not by an exception, so callers have to test it before
  // they use the document.
  EXPECT_FALSE(await(service->createDocument(office(), patient, QByteArray("%PDF-1.4 xxxx"), QStringLiteral("x"))));
  EXPECT_EQ(storedFiles(), 1);
  EXPECT_EQ(dao().findAll().size(), 1);
}

// Deleting has two steps, the mark on the row and the removal of the file. The mark decides the
// result; a file that could not be removed is remembered in pendingRemovals() and tried again by
// the next fetch.
TEST_F(MediaServiceTest, DeletingRemovesTheFileAndAFailedRemovalIsRetriedAtTheNextFetch) {
  const auto first = await(service->createImage(office(), patient, QByteArray("\xFF\xD8\xFF\xE0one", 7)));
  const auto second = await(service->createImage(office(), patient, QByteArray("\xFF\xD8\xFF\xE0two", 7)));
  ASSERT_TRUE(first && second);

  EXPECT_TRUE(await(service->deleteMedia(*first)));
  EXPECT_FALSE(fileExists(first->imagePath));
  // The row stays in the backend and carries the mark. It is not removed there, so other devices
  // can learn of the deletion.
  EXPECT_TRUE(backendRow("patient_images", *first->id).at("deleted").get<bool>());

  // One refusal is enough for the removal inside deleteMedia() and is then used up, so the attempt
  // made by the fetch below gets through.
  refuseStorage("DELETE", 1);
  EXPECT_TRUE(await(service->deleteMedia(*second)));  // the row is marked; the file waits
  EXPECT_TRUE(fileExists(second->imagePath));
  EXPECT_TRUE(service->pendingRemovals().contains(second->imagePath));

  // The fetch does both jobs: it clears the waiting file and answers the patient's rows. Both
  // media are marked as deleted, so the list is empty although the fetch did not fail.
  const MediaFetch fetched = await(service->fetchMediaOfPatient(patient));
  EXPECT_FALSE(fetched.failed);
  EXPECT_TRUE(fetched.rows.isEmpty());
  EXPECT_FALSE(fileExists(second->imagePath));
  EXPECT_TRUE(service->pendingRemovals().isEmpty());

  // Without an id there is no row to mark, and the answer is false even though the path is known.
  PatientImage withoutId = *second;
  withoutId.id.reset();
  EXPECT_FALSE(await(service->deleteMedia(withoutId)));
}

// A fetch has to tell "no media" from "no answer". Only the first may remove local rows; the
// second sets failed and leaves the table as it was.
TEST_F(MediaServiceTest, FetchMirrorsPrunesAndReportsAFailureInsteadOfAnEmptyList) {
  const auto kept = await(service->createDocument(office(), patient, QByteArray("%PDF-1.4 kept"), QStringLiteral("a")));
  ASSERT_TRUE(kept);
  PatientImage gone;  // a local row the backend no longer holds
  gone.id = 999999;
  gone.officeId = office();
  gone.patientId = patient;
  gone.imagePath = QStringLiteral("patients/x/y/z.jpg");
  gone.createdAt = DateTime::now();
  dao().insertOrReplace(gone);
  // Written straight to the backend, so the local table learns of it through the fetch. Its
  // creation time lies in the past, which puts it behind the document filed just now.
  const qint64 other = insertBackend("patient_images", Json{{"patient_id", patient}, {"image_path", "p/q.jpg"},
                                                           {"deleted", false}, {"created_at", "2025-01-01T10:00:00Z"}});

  const MediaFetch fetched = await(service->fetchMediaOfPatient(patient));
  ASSERT_FALSE(fetched.failed);
  // The answer holds the document and the row above. 999999 is not among them, and with two rows
  // the answer is complete, so that local row is pruned.
  ASSERT_EQ(fetched.rows.size(), 2);
  EXPECT_EQ(fetched.rows[0].id, kept->id);  // newest first
  EXPECT_EQ(fetched.rows[1].id, std::optional<qint64>(other));
  EXPECT_FALSE(localRow(999999));
  EXPECT_TRUE(localRow(other));

  // Refuses a single GET. The rows fetched before must still be there afterwards, because a failed
  // request is not an empty answer.
  refuseRequests("patient_images", "GET", 1);
  const MediaFetch refused = await(service->fetchMediaOfPatient(patient));
  EXPECT_TRUE(refused.failed);
  EXPECT_TRUE(localRow(other));  // a failure removes nothing
}

// A title is cleared with std::nullopt, which has to arrive in the backend as null. If the key
// were left out of the update instead, the old title would stay there.
TEST_F(MediaServiceTest, RenamingStoresAndClearsTheTitle) {
  const auto stored = await(service->createDocument(office(), patient, QByteArray("%PDF-1.4 r"), QStringLiteral("a")));
  ASSERT_TRUE(stored);
  ASSERT_TRUE(await(service->renameMedia(*stored, QStringLiteral("Röntgen Knie"))));
  EXPECT_EQ(localRow(*stored->id)->title, std::optional<QString>(QStringLiteral("Röntgen Knie")));
  ASSERT_TRUE(await(service->renameMedia(*stored, std::nullopt)));
  EXPECT_FALSE(localRow(*stored->id)->title);
  EXPECT_TRUE(backendRow("patient_images", *stored->id).at("title").is_null());
}

// Three results that callers must tell apart: a known medium whose patient has no address is
// noEmail, an id the server does not know is failed, and a medium without an id gives the default
// result.
TEST_F(MediaServiceTest, MailingAMediumOfAPatientWithoutAddressAnswersNoEmail) {
  const auto stored = await(service->createDocument(office(), patient, QByteArray("%PDF-1.4 m"), QStringLiteral("a")));
  ASSERT_TRUE(stored);
  EXPECT_EQ(await(service->sendMediaByEmail(*stored)).outcome, MediaEmailOutcome::noEmail);
  PatientImage unknown = *stored;
  unknown.id = 987654;
  EXPECT_EQ(await(service->sendMediaByEmail(unknown)).outcome, MediaEmailOutcome::failed);
  unknown.id.reset();
  EXPECT_EQ(await(service->sendMediaByEmail(unknown)), MediaEmailResult{});
}

// A mailed document needs a second, plain copy, since the recipient cannot open the envelope. The
// test follows that copy from the held message to its place in storage.
TEST_F(MediaServiceTest, AMailedDocumentHandsTheServerItsReadableBytes) {
  const qint64 mailed = insertBackend("patient", Json{{"first_name", "Eva"}, {"email", "eva@example.test"}});
  const QByteArray pdf("%PDF-1.4 Befund");
  const auto stored = await(service->createDocument(office(), mailed, pdf, QStringLiteral("Befund")));
  ASSERT_TRUE(stored);
  // Stored in the envelope the server cannot open.
  ASSERT_TRUE(FileCipher::isEnveloped(await(client.storage().downloadRaw(QStringLiteral("images"), stored->imagePath))));
  // held means that the message waits in the practice before it is sent. The result then carries
  // the id of its row in "sent_email", through which it can be opened.
  const MediaEmailResult result = await(service->sendMediaByEmail(*stored));
  ASSERT_EQ(result.outcome, MediaEmailOutcome::held);
  ASSERT_TRUE(result.sentEmailId);
  // The row's metadata name the attachment's bucket and path. The bucket is "documents", not
  // "images", so the medium's own file keeps its envelope, and the raw bytes found there must
  // equal the PDF.
  const Json meta = openedBackendRow("sent_email", *result.sentEmailId).at("metadata");
  EXPECT_EQ(meta.at("attachment_bucket"), Json("documents"));
  EXPECT_EQ(await(client.storage().downloadRaw(QStringLiteral("documents"),
                                               QString::fromStdString(meta.at("attachment_path").get<std::string>()))),
            pdf);
}

// The upload goes through four steps: shrink, store, write the address into the patient's row,
// remove the predecessor. The order matters, as a failure must leave the patient either with the
// old picture or with the new one, and no file that no row names.
TEST_F(MediaServiceTest, TheProfilePictureIsShrunkStoredPrivatelyAndItsPredecessorRemoved) {
  // A ratio of 4 to 3, five times the expected size in both directions: 4000 / 5 = 800 and 3000 /
  // 5 = 600. A picture that was cropped or stretched would not give 800 × 600.
  QImage photo(4000, 3000, QImage::Format_RGB32);
  photo.fill(QColor(0x3a, 0x7b, 0xd5));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "PNG");

  // The last argument is the address of the picture to be replaced; an empty one means that there
  // is none.
  const std::optional<QString> first = await(service->uploadAvatar(office(), patient, png, QString()));
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->contains("/public/")) << "the bucket is private: the row keeps the object's address";
  // The row names bucket and path, not the backend's host and port, which
  // are others after a restart of the embedded backend.
  const QUrl address(*first);
  EXPECT_TRUE(address.host().isEmpty() && address.port() == -1 && address.scheme().isEmpty()) << first->toStdString();
  EXPECT_TRUE(first->startsWith("/storage/v1/object/authenticated/images/")) << first->toStdString();
  EXPECT_EQ(backendRow("patient", patient).at("image_url").get<std::string>(), first->toStdString());
  // avatarPathOf() turns the stored address back into the path in the bucket. Without this way
  // back, the predecessor could not be found for removal.
  const std::optional<QString> firstPath = avatarPathOf(*first, office(), patient);
  ASSERT_TRUE(firstPath);
  // The download is given a medium with nothing but its path, so the avatar is read like any other
  // file, through the envelope if it has one.
  const QByteArray stored = await(service->download([&] {
    PatientImage m;
    m.imagePath = *firstPath;
    return m;
  }()));
  const QImage back = QImage::fromData(stored, "JPEG");
  EXPECT_EQ(back.size(), QSize(800, 600)) << "a 4000 × 3000 photo is stored as 800 × 600 JPEG";

  // The file's name is built from a time stamp. Two uploads within one millisecond would get the
  // same path, and the comparison of the addresses below would fail.
  QThread::msleep(5);  // a new time stamp for the second file
  const std::optional<QString> second = await(service->uploadAvatar(office(), patient, png, *first));
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(fileExists(*firstPath)) << "the replaced picture does not stay in storage";
  EXPECT_EQ(storedFiles(), 1);

  // Both sides are checked: the address in the patient's row becomes null and the file leaves the
  // storage.
  EXPECT_TRUE(await(service->removeAvatar(office(), patient, *second)));
  EXPECT_TRUE(backendRow("patient", patient).at("image_url").is_null());
  EXPECT_EQ(storedFiles(), 0) << "a removed picture does not stay in storage";

  // Only the write of the patient's row is refused; the file itself is stored first. It has to be
  // taken back, so the folder is as empty as before the upload.
  refuseRequests("patient", "PATCH");
  EXPECT_FALSE(await(service->uploadAvatar(office(), patient, png, QString())));
  EXPECT_EQ(storedFiles(), 0) << "a file whose row write failed is removed again";
}

// avatarPathOf() decides which file may be removed when a picture is replaced, so it answers a
// path for an avatar of exactly this office and patient and otherwise nothing.
TEST(AvatarPaths, OnlyThisPatientsAvatarsAreNamed) {
  const QString base = QStringLiteral("http://127.0.0.1:9/storage/v1/object/authenticated/");
  struct Case {
    const char* name;
    QString url;
    std::optional<QString> path;
  };
  // The way of access does not matter: an authenticated address, a signed link with its query and
  // an address without a host give the same path. The rest must fit: bucket, folder and the prefix
  // "avatar_". The case "avatar_../../8/x.jpg" begins correctly, so a comparison of the beginning
  // alone would let it through.
  const Case cases[] = {
      {"own avatar", base + "images/patients/3/7/avatar_17.jpg", QStringLiteral("patients/3/7/avatar_17.jpg")},
      {"signed link of it", QStringLiteral("http://h/storage/v1/object/sign/images/patients/3/7/avatar_17.jpg?token=x"),
       QStringLiteral("patients/3/7/avatar_17.jpg")},
      {"another patient's", base + "images/patients/3/8/avatar_17.jpg", std::nullopt},
      {"a medium, not an avatar", base + "images/patients/3/7/abc.jpg", std::nullopt},
      {"another bucket", base + "logos/patients/3/7/avatar_17.jpg", std::nullopt},
      {"a way out of the folder", base + "images/patients/3/7/avatar_../../8/x.jpg", std::nullopt},
      {"kept without host", "/storage/v1/object/authenticated/images/patients/3/7/avatar_17.jpg",
       QStringLiteral("patients/3/7/avatar_17.jpg")},
      {"empty", QString(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(avatarPathOf(c.url, 3, 7), c.path) << c.name;
  // The name carries the time stamp in full digits, and avatarPathOf() accepts names of this form.
  EXPECT_EQ(avatarPath(3, 7, 1700000000000), QStringLiteral("patients/3/7/avatar_1700000000000.jpg"));
}

// The page has no access to the media service itself; it files, reloads and withdraws through the
// functions in PatientRecordViews, which the locator hands out. The results are read from the same
// backend and disk as in the other tests.
TEST_F(MediaServiceTest, TheAppointmentPageFilesAndWithdrawsThroughTheOneStore) {
  // This call puts PatientRecordViews into the locator. It has to come before the lookup, and the
  // assertion stops the test before the pointer is used without it.
  registerRecordsServices(locator);
  ASSERT_TRUE(locator.isRegistered<shell::PatientRecordViews>());
  shell::PatientRecordViews& views = *locator.get<shell::PatientRecordViews>();
  const std::optional<PatientImage> filed = await(views.fileDocument(office(), patient, QByteArray("%PDF-1.4 filed"),
                                                                     QStringLiteral("Bestätigung"), QStringLiteral("Gesendet")));
  ASSERT_TRUE(filed && filed->id);
  ASSERT_EQ(storedFiles(), 1);
  EXPECT_TRUE(await(views.reloadMedia(patient)));
  // The page knows the medium by its id alone, and this is enough to mark the row and to remove
  // the file.
  EXPECT_TRUE(await(views.withdrawMedium(*filed->id)));
  EXPECT_TRUE(backendRow("patient_images", *filed->id).at("deleted").get<bool>());
  EXPECT_EQ(storedFiles(), 0) << "a withdrawn document does not stay in storage";
  refuseRequests("patient_images", "GET", 1);
  EXPECT_FALSE(await(views.reloadMedia(patient))) << "a failed reload is told, not taken for an empty record";
}

}  // namespace
}  // namespace tolvane::records
