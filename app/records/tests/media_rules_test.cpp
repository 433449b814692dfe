// The media decisions without a backend: kinds, storage paths and content
// types, the envelope exemption, download names, the e-mail function's
// answers, the viewer's pages and the prune rule of a fetch.

#include "records/MediaRules.h"

#include "model/FileCipher.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

// An id of 0 stands for none: the optional stays empty, as for a medium that has no row yet. Tests
// that compare ids therefore have to pass 1 or more.
PatientImage medium(const QString& path, const QString& type = QStringLiteral("image"), qint64 id = 0) {
  PatientImage m;
  if (id) m.id = id;
  m.imagePath = path;
  m.mediaType = type;
  return m;
}

// The extension can overrule the type: "a.PDF" typed "image" is a document and "a.MOV" typed
// "image" a video, whatever the case of the letters. An empty path leaves the type to decide,
// which gives "Bild" for "image".
TEST(MediaKinds, KindFollowsTypeThenFileName) {
  struct Case {
    const char* path;
    const char* type;
    const char* key;
    const char* label;
  };
  const Case cases[] = {
      {"patients/1/2/a.jpg", "image", "image", "Bild"},
      {"patients/1/2/a.PDF", "image", "document", "Dokument"},
      {"patients/1/2/a.jpg", "document", "document", "Dokument"},
      {"patients/1/2/a.mp4", "image", "video", "Video"},
      {"patients/1/2/a.MOV", "image", "video", "Video"},
      {"patients/1/2/a.mkv", "image", "video", "Video"},
      {"patients/1/2/a.3gp", "image", "video", "Video"},
      {"patients/1/2/a.m4v", "image", "video", "Video"},
      {"patients/1/2/a.pdf", "video", "video", "Video"},  // video is tested first
      {"", "image", "image", "Bild"},
  };
  for (const Case& c : cases) {
    const PatientImage m = medium(QString::fromLatin1(c.path), QString::fromLatin1(c.type));
    EXPECT_EQ(kindKey(m), QString::fromLatin1(c.key)) << c.path << " " << c.type;
    EXPECT_EQ(kindLabel(m), QString::fromLatin1(c.label)) << c.path << " " << c.type;
  }
}

// The loop runs over videoExtensions() itself, so an extension added there is checked for both
// rules at once: FileCipher leaves its path plain, and isVideo() knows it by the path, since
// medium() sets the type "image". If the two lists drifted apart, a video would be enveloped and
// could not be played through a signed link.
TEST(MediaKinds, EveryVideoExtensionStaysPlainAndEveryOtherFileIsEnveloped) {
  for (const QString& extension : videoExtensions()) {
    const QString path = videoPath(4, 9, QStringLiteral("u"), extension.toUpper());
    EXPECT_FALSE(FileCipher::shouldEncrypt(QStringLiteral("images"), path)) << path.toStdString();
    EXPECT_TRUE(isVideo(medium(path))) << path.toStdString();
  }
  // The loop above would also pass over a list without these two, so they are asked for by name.
  EXPECT_TRUE(videoExtensions().contains(QStringLiteral("mkv")));
  EXPECT_TRUE(videoExtensions().contains(QStringLiteral("3gp")));
  EXPECT_TRUE(FileCipher::shouldEncrypt(QStringLiteral("images"), documentPath(4, 9, QStringLiteral("u"))));
  EXPECT_TRUE(FileCipher::shouldEncrypt(QStringLiteral("images"), QStringLiteral("patients/4/9/u.jpg")));
}

// A patient's upload is known by the prefix "patient_upload_" of its file name. It is pending as
// long as the office has not seen it and it is not deleted.
TEST(MediaKinds, PatientUploadsByTheLastSegment) {
  PatientImage upload = medium(QStringLiteral("patients/1/2/patient_upload_x.jpg"));
  EXPECT_TRUE(isPatientUpload(upload));
  EXPECT_TRUE(isPendingPatientUpload(upload));
  // The seen time alone ends the pending state; the file keeps its name.
  upload.officeSeenAt = DateTime::local(2026, 3, 1);
  EXPECT_FALSE(isPendingPatientUpload(upload));
  PatientImage deleted = medium(QStringLiteral("patients/1/2/patient_upload_y.jpg"));
  deleted.deleted = true;
  EXPECT_FALSE(isPendingPatientUpload(deleted));
  // The prefix is compared with its case, so a capital P does not match. In the next line the
  // prefix stands in a folder's name, which does not count either.
  EXPECT_FALSE(isPatientUpload(medium(QStringLiteral("patients/1/2/Patient_upload_x.jpg"))));
  EXPECT_FALSE(isPatientUpload(medium(QStringLiteral("patient_upload_dir/x.jpg"))));
}

// A note of blanks reads like no note, so no empty pair of quotes is added. "  Vom Hausarzt "
// loses its outer blanks and goes on a second line of its own; the first line shows the day
// without the time 9:30.
TEST(MediaKinds, APatientUploadsTooltipNamesTheDayAndTheTrimmedNote) {
  struct Case {
    std::optional<QString> note;
    const char* tooltip;
  };
  const Case cases[] = {
      {std::nullopt, "Vom Patienten über die Patienten-App gesendet am 04.03.2026"},
      {QStringLiteral("   "), "Vom Patienten über die Patienten-App gesendet am 04.03.2026"},
      {QStringLiteral("  Vom Hausarzt "), "Vom Patienten über die Patienten-App gesendet am 04.03.2026\n„Vom Hausarzt\""},
  };
  for (const Case& c : cases) {
    PatientImage upload = medium(QStringLiteral("patients/1/2/patient_upload_x.jpg"));
    upload.createdAt = DateTime::local(2026, 3, 4, 9, 30);
    upload.note = c.note;
    EXPECT_EQ(patientUploadTooltip(upload), QString::fromUtf8(c.tooltip));
  }
}

// The decision rests on the first bytes, not on a name or type. MP4 and QuickTime carry a box type
// at offset 4, after the four bytes of the box's length; RIFF files are told apart by the form
// type at offset 8, which is "AVI " for a film and "WAVE" for sound.
TEST(MediaKinds, OnlyAVideoContainerCountsAsAVideoFile) {
  QFile tiny(QStringLiteral(TOLVANE_TEST_DATA "/tiny.mp4"));
  ASSERT_TRUE(tiny.open(QIODevice::ReadOnly));
  const QByteArray mp4 = tiny.readAll();
  EXPECT_TRUE(isVideoContainer(mp4));
  EXPECT_TRUE(isVideoContainer(mp4.left(mp4.size() / 2))) << "a cut-off MP4 still opens; the player tells where it stops";
  // The arrays with zero bytes inside are built with an explicit length of 16, because QByteArray
  // would otherwise end the literal at its first zero. The QuickTime entry announces a box of 0x14
  // = 20 bytes and holds 16, so a box cut short still counts; seven bytes, which do not even
  // complete the box type, do not.
  const std::pair<QByteArray, bool> cases[] = {
      {QByteArray::fromHex("1A45DFA3A3428681") + QByteArray(8, 0), true},           // WebM / Matroska
      {QByteArray::fromHex("00000014") + "ftypqt  " + QByteArray(4, 0), true},     // QuickTime
      {QByteArray::fromHex("00000008") + "wide" + QByteArray(4, 0) + "mdat", true},  // old QuickTime
      {QByteArray("RIFF\x10\0\0\0AVI LIST", 16), true},                            // AVI
      {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), false},                           // sound, not video
      {QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
      {QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"), false},
      {QByteArray::fromHex("7f3a11c09d2e6b5a44f10e8c2b9d7a31"), false},               // random bytes
      {QByteArray::fromHex("00000014") + "fty", false},                           // too short for a box
      {QByteArray(), false},
  };
  for (const auto& [bytes, video] : cases) EXPECT_EQ(isVideoContainer(bytes), video) << bytes.toHex().toStdString();
}

// The builders share one folder per office and patient, in that order. The expected strings are
// fixed here because stored rows keep their path: another scheme would leave older files outside
// the folder.
TEST(MediaPaths, PathsAndContentTypes) {
  EXPECT_EQ(patientMediaFolder(4, 9), QStringLiteral("patients/4/9"));
  EXPECT_EQ(documentPath(4, 9, QStringLiteral("abc")), QStringLiteral("patients/4/9/abc.pdf"));
  // The extension is normalised before it is appended: ".MOV" loses its dot and its capitals. The
  // next line shows that a dot in the middle goes as well, so "m.p4" becomes "mp4" and the path
  // keeps a single dot.
  EXPECT_EQ(videoPath(4, 9, QStringLiteral("abc"), QStringLiteral(".MOV")), QStringLiteral("patients/4/9/abc.mov"));
  EXPECT_EQ(videoPath(4, 9, QStringLiteral("abc"), QStringLiteral("m.p4")), QStringLiteral("patients/4/9/abc.mp4"));
  // Of the extensions listed, only "mov" in either case has a content type of its own; the others
  // share "video/mp4", containers such as webm and mkv included.
  const std::pair<const char*, const char*> types[] = {
      {"MOV", "video/quicktime"}, {"mov", "video/quicktime"}, {"avi", "video/mp4"}, {"webm", "video/mp4"},
      {"mkv", "video/mp4"},       {"3gp", "video/mp4"},       {"mp4", "video/mp4"},
  };
  for (const auto& [extension, type] : types)
    EXPECT_EQ(videoContentType(QString::fromLatin1(extension)), QString::fromLatin1(type)) << extension;
}

// The base name is the trimmed title, or the kind's word with the day of creation where the title
// is blank or not set. The extension comes from the path if its last segment has one, then from
// the bytes, and at last from the kind.
TEST(MediaDownload, NameFromTitleOrKindAndDateExtensionFromPathOrMagicBytes) {
  PatientImage titled = medium(QStringLiteral("patients/1/2/a.pdf"), QStringLiteral("document"));
  titled.title = QStringLiteral("  Befund Knie ");
  EXPECT_EQ(downloadBaseName(titled), QStringLiteral("Befund Knie"));
  // A title of three blanks counts as none, so the name is built from the kind and the day. The
  // time 23:30 must not move the day: the name says 2025-03-07, as the local date does.
  PatientImage untitled = medium(QStringLiteral("patients/1/2/noext"));
  untitled.title = QStringLiteral("   ");
  untitled.createdAt = DateTime::local(2025, 3, 7, 23, 30);
  EXPECT_EQ(downloadBaseName(untitled), QStringLiteral("Bild 2025-03-07"));

  // A PDF header may stand a little after the start. With 20 blanks before it, it is found; with
  // 1030 it lies beyond the first 1024 bytes that are searched, and the file falls back to "jpg".
  const QByteArray pdf = QByteArray(20, ' ') + "%PDF-1.7\n";
  const QByteArray latePdf = QByteArray(1030, ' ') + "%PDF-1.7";
  const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  const QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
  struct Case {
    const char* what;
    PatientImage m;
    QByteArray bytes;
    const char* extension;
  };
  // The first case gives PDF bytes to a path ending in ".PNG" and still expects "png", so the
  // bytes are not consulted once the path has an extension. The second has its dot in the folder
  // "1.x", which is not taken for one. Where nothing is recognised, a video becomes "mp4" and
  // other media "jpg".
  const Case cases[] = {
      {"path extension wins", medium(QStringLiteral("patients/1/2/a.PNG")), pdf, "png"},
      {"dot in a folder only", medium(QStringLiteral("patients/1.x/2/file")), png, "png"},
      {"pdf header", medium(QStringLiteral("p/file")), pdf, "pdf"},
      {"pdf header after 1024 bytes", medium(QStringLiteral("p/file")), latePdf, "jpg"},
      {"short pdf header", medium(QStringLiteral("p/file")), QByteArray("%PDF-1"), "jpg"},
      {"jpeg", medium(QStringLiteral("p/file")), jpeg, "jpg"},
      {"unknown video", medium(QStringLiteral("p/file"), QStringLiteral("video")), QByteArray("xxxx"), "mp4"},
      {"unknown picture", medium(QStringLiteral("p/file")), QByteArray("xx"), "jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(downloadExtension(c.m, c.bytes), QString::fromLatin1(c.extension)) << c.what;
}

// The cases fix the order of the checks. A "skipped" reason comes first, so it wins over "ok" and
// "held" together; then "ok" must be true, since a held answer with "ok" false is a failure. The
// count may come as a number or as digits in a string: "1" is sent, "x" is failed.
TEST(MediaEmail, AnswersReadAsOutcomes) {
  struct Case {
    const char* answer;
    MediaEmailOutcome outcome;
  };
  const Case cases[] = {
      {R"({"ok":true,"sent":"1"})", MediaEmailOutcome::sent},
      {R"({"ok":true,"sent":2})", MediaEmailOutcome::sent},
      {R"({"ok":true,"sent":0,"held":true})", MediaEmailOutcome::held},
      {R"({"ok":false,"held":true})", MediaEmailOutcome::failed},
      {R"({"ok":false,"skipped":"no_email"})", MediaEmailOutcome::noEmail},
      {R"({"ok":true,"held":true,"skipped":"no_email"})", MediaEmailOutcome::noEmail},
      {R"({"skipped":"too_large"})", MediaEmailOutcome::tooLarge},
      {R"({"skipped":"messaging_disabled"})", MediaEmailOutcome::messagingDisabled},
      {R"({"ok":true,"sent":"x"})", MediaEmailOutcome::failed},
      {R"([{"ok":true,"sent":1}])", MediaEmailOutcome::failed},
      {R"("sent")", MediaEmailOutcome::failed},
      {"null", MediaEmailOutcome::failed},
  };
  // An array, a bare string and null are legal JSON but no answer object. They have to end as
  // failed without an exception, because Json::parse accepts them and hands them on.
  for (const Case& c : cases) EXPECT_EQ(parseMediaEmailOutcome(Json::parse(c.answer)), c.outcome) << c.answer;
  // The id is accepted as a number or as digits in a string. A value that is no number and an
  // absent key both give no id, not 0, which could be taken for a row.
  EXPECT_EQ(parseSentEmailId(Json::parse(R"({"sent_email_id":"17"})")), std::optional<qint64>(17));
  EXPECT_EQ(parseSentEmailId(Json::parse(R"({"sent_email_id":17})")), std::optional<qint64>(17));
  EXPECT_EQ(parseSentEmailId(Json::parse(R"({"sent_email_id":"x"})")), std::nullopt);
  EXPECT_EQ(parseSentEmailId(Json::parse(R"({})")), std::nullopt);
  // The caller passes the kind's word, and the text is built around it, so one sentence serves
  // pictures, videos and documents.
  EXPECT_EQ(mediaEmailOutcomeText(MediaEmailOutcome::sent, QStringLiteral("Dokument")),
            QStringLiteral("Dokument versendet."));
  EXPECT_EQ(mediaEmailOutcomeText(MediaEmailOutcome::tooLarge, QStringLiteral("Video")),
            QStringLiteral("Video ist zu groß für eine E-Mail — bitte herunterladen."));
  EXPECT_EQ(mediaEmailOutcomeText(MediaEmailOutcome::failed, QStringLiteral("Bild")),
            QStringLiteral("Bild konnte nicht versendet werden."));
}

// Row 4 is typed "image" but ends in ".PDF", so it is left out like the real document: the viewer
// goes by the kind, not by the stored type. The order of the remaining media is kept.
TEST(MediaViewer, PagesOnlyPicturesAndVideos) {
  const QList<PatientImage> media = {
      medium(QStringLiteral("p/a.jpg"), QStringLiteral("image"), 1),
      medium(QStringLiteral("p/b.pdf"), QStringLiteral("document"), 2),
      medium(QStringLiteral("p/c.mp4"), QStringLiteral("video"), 3),
      medium(QStringLiteral("p/d.PDF"), QStringLiteral("image"), 4),
  };
  const QList<PatientImage> pages = viewableMedia(media);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_EQ(pages[0].id, std::optional<qint64>(1));
  EXPECT_EQ(pages[1].id, std::optional<qint64>(3));
  // The index counts in the filtered list, so id 3 is at 1 although it was third in the full one.
  // An id that is not a page, or no id at all, starts at the first page.
  EXPECT_EQ(viewerStartIndex(pages, 3), 1);
  EXPECT_EQ(viewerStartIndex(pages, 2), 0);  // a document is not a page
  EXPECT_EQ(viewerStartIndex(pages, std::nullopt), 0);
}

// A row is pruned if it is local and absent from the answer, but this holds only for an answer
// known to be whole. One with kMediaFetchLimit rows may have been cut off there, so its gaps prove
// nothing and no row is removed.
TEST(MediaFetchPrune, OnlyACompleteAnswerRemovesLocalRows) {
  // Makes consecutive ids beginning at from: rows(1, 3) gives 1, 2 and 3. from must not be 0, as
  // medium() would then leave the first row without an id.
  auto rows = [](int from, int count) {
    QList<PatientImage> out;
    for (int i = 0; i < count; ++i) out << medium(QStringLiteral("p/x.jpg"), QStringLiteral("image"), from + i);
    return out;
  };
  const QList<PatientImage> local = rows(1, 3) + rows(500, 1);
  // An empty answer is complete too: the patient has no media left, and all four local rows go.
  // With rows 1 to 3 or 1 to 199 answered, 500 is the one that is not among them.
  EXPECT_EQ(prunedMediaIds({}, local), (QSet<qint64>{1, 2, 3, 500}));
  EXPECT_EQ(prunedMediaIds(rows(1, 3), local), (QSet<qint64>{500}));
  EXPECT_EQ(prunedMediaIds(rows(1, 199), local), (QSet<qint64>{500}));
  EXPECT_TRUE(prunedMediaIds(rows(1, kMediaFetchLimit), local).isEmpty());
}

}  // namespace
}  // namespace tolvane::records
