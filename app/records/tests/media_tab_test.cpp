// The media tab's state over the real store: the filter, the upload queue
// (a file handed in during an upload waits its turn and is stored too), a
// failed load shown as such, and a tab that asks nothing until shown.

#include "MediaRepositoryTest.h"

#include "capture/tests/CaptureTestSupport.h"
#include "db/TableDaos.h"
#include "model/FileCipher.h"
#include "records/MediaTabViewModel.h"
#include "records/PatientMediaTab.h"
#include "shell/ProcessState.h"
#include "ui/components/Badges.h"
#include "ui/cards/Cards.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Fonts.h"
#include "ui/feedback/Toast.h"
#include "ui/images/StoredPdfThumbnail.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/tests/support/Screenshots.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using testing::await;

// The ids are needed here, since the filter's results are compared by them. An empty optional as
// the title stands for a medium that was never named.
PatientImage medium(qint64 id, const char* path, std::optional<QString> title, const char* type = "image") {
  PatientImage m;
  m.id = id;
  m.imagePath = QString::fromLatin1(path);
  m.title = std::move(title);
  m.mediaType = QString::fromLatin1(type);
  return m;
}

// The search and the kinds both have to fit. The search is trimmed and ignores case, so "  knie "
// finds "Knie links" and "Übung KNIE"; together with the kind "video" just the second remains. An
// empty search or an empty set of kinds restricts nothing.
TEST(MediaTabFilter, SearchAndKindsNarrowTheList) {
  const QList<PatientImage> media = {
      medium(1, "p/a.jpg", QStringLiteral("Knie links")),
      medium(2, "p/b.mp4", QStringLiteral("Übung KNIE"), "video"),
      medium(3, "p/c.pdf", std::nullopt, "document"),
      medium(4, "p/d.jpg", std::nullopt),
  };
  struct Case {
    const char* search;
    QSet<QString> kinds;
    QList<qint64> ids;
  };
  const Case cases[] = {
      {"", {}, {1, 2, 3, 4}},
      {"  knie ", {}, {1, 2}},
      {"x", {}, {}},
      {"", {QStringLiteral("image"), QStringLiteral("document")}, {1, 3, 4}},
      {"knie", {QStringLiteral("video")}, {2}},
      {"", {QStringLiteral("document")}, {3}},
  };
  for (const Case& c : cases) {
    QList<qint64> ids;
    for (const PatientImage& m : filterMedia(media, QString::fromUtf8(c.search), c.kinds)) ids << *m.id;
    EXPECT_EQ(ids, c.ids) << c.search;
  }
  // Without a title, a document is called by its kind, while a picture is called "Ohne Titel".
  EXPECT_EQ(mediaDisplayTitle(media[2]), QStringLiteral("Dokument"));
  EXPECT_EQ(mediaDisplayTitle(media[3]), QStringLiteral("Ohne Titel"));
  EXPECT_EQ(mediaDisplayTitle(media[0]), QStringLiteral("Knie links"));
}

// The day is added on a second line unless the title already names that same day. "Bericht vom
// 01.01.2027" names another one, so 02.01.2027 is added; the confirmation of 02.01.2027 stays as
// it is.
TEST(MediaTabTiles, ATileNamesItsDayOnceAndAMediumWithoutTitleByItsKind) {
  // An empty string leaves the title unset, while "  " is stored as a title of blanks. Both cases
  // are in the table and both have to fall back to the kind's word.
  const auto medium = [](const char* title, const char* type, const char* path) {
    PatientImage m;
    if (*title) m.title = QString::fromUtf8(title);
    m.mediaType = QString::fromUtf8(type);
    m.imagePath = QString::fromUtf8(path);
    return m;
  };
  const QString day = QStringLiteral("02.01.2027");
  struct Case {
    PatientImage medium;
    const char* text;
  };
  const Case cases[] = {
      {medium("Behandlungsbestätigung vom 02.01.2027", "document", "p/a.pdf"), "Behandlungsbestätigung vom 02.01.2027"},
      {medium("Bericht vom 01.01.2027", "document", "p/b.pdf"), "Bericht vom 01.01.2027\n02.01.2027"},
      {medium("Knie links", "image", "p/c.jpg"), "Knie links\n02.01.2027"},
      {medium("", "video", "p/d.webm"), "Video\n02.01.2027"},
      {medium("  ", "image", "p/e.jpg"), "Bild\n02.01.2027"},
      {medium("", "image", "p/f.pdf"), "Dokument\n02.01.2027"},
  };
  for (const Case& c : cases) EXPECT_EQ(mediaTileText(c.medium, day), QString::fromUtf8(c.text)) << c.text;
  // Without a day, the text is the title alone, with no line break at its end.
  EXPECT_EQ(mediaTileText(cases[2].medium, QString()), QStringLiteral("Knie links"));
}

class MediaTabTest : public MediaRepositoryTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(openPatientMedia(Json{{"first_name", "Eva"}})); }
  // The caller takes over the pointer: a test holds it in a unique_ptr or hands it to a tab. The
  // office's id is copied into the lambda, and the rows come from a watch on the local table, so
  // whatever the service writes there reaches the model without a reload.
  MediaTabViewModel* newModel() {
    const qint64 officeId = office();
    return new MediaTabViewModel(*service, dao().watchByPatientId(patient), patient, [officeId] { return officeId; },
                             std::make_shared<ui::AppToastService>());
  }
};

// The model stores one file at a time. A second one goes into the queue and is started when the
// first has ended, so nothing handed in during an upload is lost.
TEST_F(MediaTabTest, AnUploadHandedInDuringAnotherWaitsAndIsStoredToo) {
  std::unique_ptr<MediaTabViewModel> model(newModel());
  model->start();
  int finished = 0, stored = 0;
  QObject::connect(model.get(), &MediaTabViewModel::uploadFinished, [&](UploadKind, bool ok) {
    ++finished;
    stored += ok ? 1 : 0;
  });
  // The upload begins within this call, so uploading() is true right after it. The second call
  // therefore finds the model busy and queues its file, without a race with the event loop.
  model->addUpload({UploadKind::document, QByteArray("%PDF-1.4 eins"), QStringLiteral("Eins.pdf")});
  ASSERT_TRUE(model->uploading());
  model->addUpload({UploadKind::picture, QByteArray("\xFF\xD8\xFF\xE0zwei", 8), QString()});
  EXPECT_EQ(model->queuedUploads(), 1);
  // Waits for both signals and for the model to be idle; after the first signal alone, the second
  // file may still be on its way.
  ASSERT_TRUE(testing::runUntil([&] { return finished == 2 && !model->uploading(); }));
  EXPECT_EQ(stored, 2);
  // The list follows the local table and is updated by the event loop, so it can lag behind the
  // signals and has to be waited for separately.
  ASSERT_TRUE(testing::runUntil([&] { return model->media().size() == 2; }));
  EXPECT_EQ(backendRows("patient_images").size(), 2u);
}

// A photo taken while a scan is being stored is not dropped: it waits its
// turn. The scan is filed as the document "Scan <today>".
TEST_F(MediaTabTest, ACapturedPhotoDuringAScanUploadIsStoredAfterIt) {
  std::unique_ptr<MediaTabViewModel> model(newModel());
  // Fixes the day, so the title "Scan 30.12.2026" can be compared on whatever day the test runs.
  model->setToday([] { return QDate(2026, 12, 30); });
  model->start();
  int ended = 0;
  // uploadEnded counts successes and failures alike. That nothing failed is shown afterwards by
  // the empty list of kept uploads.
  QObject::connect(model.get(), &MediaTabViewModel::uploadEnded, [&](const MediaUpload&, bool) { ++ended; });
  model->storeScannedDocument(QByteArray("%PDF-1.4 scan"));
  ASSERT_TRUE(model->uploading());
  // The literal is split before "foto", because the hex escape would otherwise take the "f" as a
  // further digit.
  model->uploadCapturedPhoto(QByteArray("\xFF\xD8\xFF\xE0" "foto", 8));
  EXPECT_EQ(model->queuedUploads(), 1);
  ASSERT_TRUE(testing::runUntil([&] { return ended == 2 && !model->uploading(); }));
  EXPECT_TRUE(model->keptUploads().isEmpty());
  const auto rows = backendRows("patient_images");
  ASSERT_EQ(rows.size(), 2u);
  QStringList kinds;
  for (const Json& row : rows) kinds << QString::fromStdString(row.value("media_type", std::string()));
  // Sorted, because the test does not depend on the order in which the backend returns the rows.
  kinds.sort();
  EXPECT_EQ(kinds, (QStringList{QStringLiteral("document"), QStringLiteral("image")}));
  ASSERT_TRUE(testing::runUntil([&] { return model->media().size() == 2; }));
  // The title is looked for among both media, since their order in the list is not the point here.
  bool titled = false;
  for (const PatientImage& m : model->media()) titled |= m.title == QStringLiteral("Scan 30.12.2026");
  EXPECT_TRUE(titled);
}

// A scan that still waits at the limit is taken out of the queue with the
// message and kept; "Erneut versuchen" stores it.
TEST_F(MediaTabTest, AScanWaitingPastTheLimitIsKeptAndStoredOnRetry) {
  std::unique_ptr<MediaTabViewModel> model(newModel());
  std::function<void()> limitReached;
  std::chrono::milliseconds asked{0};
  // Replaces the timer: the delay is noted and the callback kept, so the test reaches the limit by
  // calling it and does not have to wait.
  model->setScheduler([&](std::chrono::milliseconds delay, QObject*, std::function<void()> then) {
    asked = delay;
    limitReached = std::move(then);
  });
  model->start();
  int notFiled = 0;
  QObject::connect(model.get(), &MediaTabViewModel::scanNotFiled, [&] { ++notFiled; });
  // This document occupies the model, so that the scan handed in next has to wait in the queue.
  // Without it the scan would start at once and ask for no limit.
  model->addUpload({UploadKind::document, QByteArray("%PDF-1.4 eins"), QStringLiteral("Eins.pdf")});
  ASSERT_TRUE(model->uploading());
  model->storeScannedDocument(QByteArray("%PDF-1.4 scan"));
  ASSERT_TRUE(limitReached);
  EXPECT_EQ(asked, std::chrono::milliseconds(kScanWaitLimit));
  // The first document is still being stored at this moment. The scan leaves the queue and moves
  // to the kept uploads, so it is neither sent later on its own nor lost.
  limitReached();
  EXPECT_EQ(notFiled, 1);
  EXPECT_EQ(model->queuedUploads(), 0);
  ASSERT_EQ(model->keptUploads().size(), 1);
  // After the first document is done, one row exists: the kept scan has not been started by the
  // end of the other upload.
  ASSERT_TRUE(testing::runUntil([&] { return !model->uploading(); }));
  EXPECT_EQ(backendRows("patient_images").size(), 1u);
  // The retry takes the scan out of the kept list and uploads it, which makes the second row.
  model->retryKeptUploads();
  EXPECT_TRUE(model->keptUploads().isEmpty());
  ASSERT_TRUE(testing::runUntil([&] { return !model->uploading(); }));
  EXPECT_EQ(backendRows("patient_images").size(), 2u);
  // A scan that started at once has no limit left to reach.
  limitReached = nullptr;
  model->storeScannedDocument(QByteArray("%PDF-1.4 sofort"));
  // The scheduler was not called again, so the callback is still empty.
  EXPECT_FALSE(limitReached);
  ASSERT_TRUE(testing::runUntil([&] { return !model->uploading(); }));
}

// A capture whose file or row could not be written stays for another try
// (the tab says so and offers "Erneut versuchen"); a file stored before a
// failed row is removed again, so no half medium is left.
TEST_F(MediaTabTest, ACaptureThatFailsToUploadStaysRetryable) {
  struct Case {
    const char* name;
    const char* path;
    const char* method;
  };
  // An upload writes the file first and the row second. The two cases break it at either step, and
  // the user must see the same in both: one kept capture and no new row.
  const Case cases[] = {
      {"the row is refused", "^/rest/v1/patient_images", "POST"},
      {"the file is refused", "^/storage/v1/object/images", "POST"},
  };
  // Counts the rows of the rounds before. Each round expects this number unchanged after the
  // failure and one more after the retry, so the second round begins at 1.
  std::size_t rows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell::PatientMediaTabParams params;
    params.patientId = patient;
    params.editable = true;
    auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
    tab->show();
    ASSERT_TRUE(testing::runUntil([&] { return !tab->model().loading(); }));
    backend::FaultRule refused;
    refused.pathPattern = QString::fromLatin1(c.path);
    refused.method = QString::fromLatin1(c.method);
    refused.status = 500;
    // The rule gives no number of requests; clearFaults() below lifts it before the retry.
    fx.addFault(refused);
    tab->model().uploadCapturedPhoto(QByteArray("\xFF\xD8\xFF\xE0" "foto", 8));
    ASSERT_TRUE(testing::runUntil([&] { return !tab->model().uploading(); }));
    ASSERT_EQ(tab->model().keptUploads().size(), 1);
    // The panel is updated through the model's signals, so waiting events are handled before its
    // visibility is read.
    testing::drainEvents();
    EXPECT_TRUE(tab->keptPanel()->isVisibleTo(tab.get()));
    EXPECT_EQ(tab->findChild<QLabel*>(QStringLiteral("mediaKeptText"))->text(),
              QStringLiteral("1 Aufnahme ist noch nicht gespeichert."));
    EXPECT_EQ(backendRows("patient_images").size(), rows);
    // Nothing waits for removal either: where the file had been stored before the row was refused,
    // it is already gone again.
    EXPECT_TRUE(service->pendingRemovals().isEmpty());
    fx.clearFaults();
    // The retry goes through the button, which covers the way from the panel to the model as well.
    // A successful one empties the list and hides the panel.
    tab->findChild<QPushButton*>(QStringLiteral("mediaKeptRetry"))->click();
    ASSERT_TRUE(testing::runUntil([&] { return !tab->model().uploading(); }));
    EXPECT_TRUE(tab->model().keptUploads().isEmpty());
    EXPECT_EQ(backendRows("patient_images").size(), ++rows);
    testing::drainEvents();
    EXPECT_FALSE(tab->keptPanel()->isVisibleTo(tab.get()));
  }
}

TEST_F(MediaTabTest, AFailedLoadIsShownAsFailureNotAsAnEmptyRecord) {
  std::unique_ptr<MediaTabViewModel> model(newModel());
  // Refuses one GET, so the first reload fails and the second gets through. loadFailed() has to be
  // taken back by the success, or the tab would go on showing the failure.
  refuseRequests("patient_images", "GET", 1);
  await(model->reload());
  EXPECT_TRUE(model->loadFailed());
  EXPECT_FALSE(model->loading());
  await(model->reload());
  EXPECT_FALSE(model->loadFailed());
}

// "Hinzufügen" stands at the window's right edge: its menu opens inside the
// window (narrower than the offscreen screen, as 1280 on a larger monitor).
TEST_F(MediaTabTest, TheAddMenuOpensInsideTheWindow) {
  shell::PatientMediaTabParams params;
  params.patientId = patient;
  params.editable = true;
  auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
  tab->setGeometry(0, 0, 600, 500);
  tab->show();
  testing::drainEvents();
  auto* add = tab->findChild<QPushButton*>(QStringLiteral("mediaAddButton"));
  ASSERT_NE(add, nullptr);
  ASSERT_NE(add->menu(), nullptr);
  // Asks for the menu at the button's lower left corner, in screen coordinates. A menu wider than
  // the button would run past the window's right edge from there, so it has to be moved to the
  // left.
  add->menu()->popup(add->mapToGlobal(QPoint(0, add->height())));
  testing::drainEvents();
  // The window's area in screen coordinates, like the menu's geometry. QRect::right() names the
  // last column inside, which is why equality is allowed.
  const QRect inside(tab->mapToGlobal(QPoint(0, 0)), tab->size());
  EXPECT_LE(add->menu()->geometry().right(), inside.right()) << "the menu ends at x " << add->menu()->geometry().right();
  add->menu()->hide();
  tab.reset();
  testing::drainEvents();
}

// The tabs of a patient's page can be built before anyone opens them, so the work is tied to the
// first show. Requests, timers and the subscription to the local rows are checked one by one.
TEST_F(MediaTabTest, ABuiltTabAsksNothingAndRunsNoTimerUntilShown) {
  // A row that a request would find. If the tab loaded too early, it would turn up in the local
  // table, which is expected to be empty below.
  insertBackend("patient_images", Json{{"patient_id", patient}, {"image_path", "p/q.jpg"}, {"deleted", false}});
  shell::PatientMediaTabParams params;
  params.patientId = patient;
  auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
  testing::drainEvents();
  EXPECT_FALSE(tab->model().loading());
  EXPECT_TRUE(tab->model().media().isEmpty());
  EXPECT_TRUE(dao().findAll().isEmpty());
  for (QTimer* timer : tab->findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
  EXPECT_EQ(tab->model().subscriptionCount(), 0u) << "the local rows are followed from the first show on";
  EXPECT_EQ(tab->objectName(), QStringLiteral("patient_images_%1").arg(patient));
  tab->show();
  ASSERT_TRUE(testing::runUntil([&] { return !tab->model().loading() && tab->model().media().size() == 1; }));
  EXPECT_EQ(tab->model().subscriptionCount(), 1u);
  // The tab works on the fixture's service, so it is destroyed here and the events left over are
  // handled while that service still exists.
  tab.reset();
  testing::drainEvents();
}

// An upload by the patient is offered in a panel until the practice accepts it. Accepting writes
// the seen time; the row then no longer counts as pending and leaves the panel.
TEST_F(MediaTabTest, APatientsUploadIsOfferedUntilKeptAndTwoTapsWriteOnce) {
  // The last segment begins with "patient_upload_" and there is no "office_seen_at", which
  // together make the row pending. The second row is an ordinary picture and must be among the
  // media but not in the panel.
  const qint64 upload = insertBackend("patient_images", Json{{"patient_id", patient},
                                                            {"office_id", office()},
                                                            {"image_path", "patients/x/y/patient_upload_befund.pdf"},
                                                            {"media_type", "document"},
                                                            {"note", "Vom Hausarzt"},
                                                            {"deleted", false}});
  insertBackend("patient_images", Json{{"patient_id", patient}, {"image_path", "patients/x/y/own.jpg"}, {"deleted", false}});
  shell::PatientMediaTabParams params;
  params.patientId = patient;
  auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
  tab->show();
  ASSERT_TRUE(testing::runUntil([&] { return tab->model().media().size() == 2 && !tab->model().loading(); }));
  ASSERT_EQ(tab->model().pendingUploads().size(), 1);
  testing::drainEvents();
  EXPECT_TRUE(tab->pendingPanel()->isVisibleTo(tab.get()));
  QStringList texts;
  for (QLabel* label : tab->pendingPanel()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Der Patient hat dieses Dokument geschickt. Behalten oder verwerfen?")));
  // The label joins the note to what stands before it with a dot. Exactly one label may contain
  // it, so the note is not shown twice.
  EXPECT_TRUE(texts.filter(QStringLiteral("· „Vom Hausarzt\"")).size() == 1) << texts.join(" | ").toStdString();
  // The keys automated use finds the panel and the upload's row by, and the count beside the title.
  EXPECT_EQ(tab->pendingPanel()->objectName(), QStringLiteral("new_patient_uploads_section"));
  EXPECT_NE(tab->pendingPanel()->findChild<QWidget*>(QStringLiteral("new_patient_upload_%1").arg(upload)), nullptr);
  auto* count = tab->pendingPanel()->findChild<ui::CountBadge*>(QStringLiteral("new_patient_uploads_count"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("1"));

  // A copy, since the list it comes from becomes empty as soon as the upload has been accepted.
  const PatientImage medium = tab->model().pendingUploads().first();
  // A QCoro task starts when it is called and runs to its first suspension. The first write is
  // therefore under way when the second call is made, which answers std::nullopt at once instead
  // of writing again.
  QCoro::Task<std::optional<bool>> first = tab->model().acceptUpload(medium);
  EXPECT_EQ(await(tab->model().acceptUpload(medium)), std::nullopt) << "a second tap while the first writes does nothing";
  EXPECT_EQ(await(std::move(first)), std::optional<bool>(true));
  // The seen time must have reached the backend, not just the local row, so that other devices
  // stop offering the upload too.
  EXPECT_FALSE(backendRow("patient_images", upload).at("office_seen_at").is_null());
  ASSERT_TRUE(testing::runUntil([&] { return tab->model().pendingUploads().isEmpty(); }))
      << "the kept upload leaves the panel through its local row, without a reload";
  testing::drainEvents();
  EXPECT_FALSE(tab->pendingPanel()->isVisibleTo(tab.get()));
  tab.reset();
  testing::drainEvents();
}

TEST_F(MediaTabTest, APicturesTileShowsItsThumbnailReadThroughTheEnvelope) {
  const QByteArray jpeg = capture::testsupport::pictureBytes(64, 48, "JPEG", QColor(0x3a, 0x7b, 0xd5));
  ASSERT_TRUE(await(service->createImage(office(), patient, jpeg)));
  ASSERT_TRUE(await(service->createDocument(office(), patient, QByteArray("%PDF-1.4 t"), QStringLiteral("Befund"))));
  shell::PatientMediaTabParams params;
  params.patientId = patient;
  auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
  tab->show();
  auto* tiles = tab->findChild<QListWidget*>(QStringLiteral("mediaTiles"));
  ASSERT_NE(tiles, nullptr);
  // Tells three states apart: no tile of this kind yet, a tile without an icon and a tile with
  // one. The tile's user data hold the path, whose ending separates the document from the picture.
  const auto iconOf = [tiles](bool document) -> std::optional<bool> {
    for (int i = 0; i < tiles->count(); ++i)
      if (tiles->item(i)->data(Qt::UserRole).toString().endsWith(".pdf") == document) return !tiles->item(i)->icon().isNull();
    return std::nullopt;
  };
  // The picture is read from storage and opened after the tiles are there, so its icon comes later
  // and is waited for.
  ASSERT_TRUE(testing::runUntil([&] { return iconOf(false) == std::optional<bool>(true); }))
      << "the picture's tile shows the picture";
  // A PDF's tile shows the document card (it used to be an empty tile with
  // the letters "PDF"), and its text is its title and date alone.
  EXPECT_EQ(iconOf(true), std::optional<bool>(true)) << "a document's tile has its card";
  for (int i = 0; i < tiles->count(); ++i)
    EXPECT_FALSE(tiles->item(i)->text().startsWith(QStringLiteral("PDF"))) << tiles->item(i)->text().toStdString();
  tab.reset();
  testing::drainEvents();
}

// A stored PDF's tile shows its first page, read through the envelope and
// rendered small; a second tab on the same patient serves it from memory.
TEST_F(MediaTabTest, ADocumentsTileShowsItsFirstPage) {
  QByteArray pdf;
  {
    // The block's end finishes the PDF: the painter goes first, then the writer, then the buffer.
    // Read earlier, the bytes would lack the end of the file.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    // The whole page is filled, so the middle of the thumbnail is red however the page is scaled
    // or placed.
    painter.fillRect(QRect(0, 0, writer.width(), writer.height()), QColor(0xd0, 0x20, 0x20));
  }
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  ASSERT_TRUE(await(service->createDocument(office(), patient, pdf, QStringLiteral("Befund"))));
  // Looks at the pixel in the middle of the tile's picture. The page's red is 208 with 32 of green
  // and blue; the limits 180 and 80 leave room for the rendering and scaling, which need not keep
  // the colour exactly.
  const auto firstPageShown = [](QListWidget* tiles) {
    for (int i = 0; i < tiles->count(); ++i) {
      if (!tiles->item(i)->data(Qt::UserRole).toString().endsWith(".pdf")) continue;
      const QImage face = tiles->item(i)->icon().pixmap(QSize(144, 80)).toImage();
      if (face.isNull()) return false;
      const QColor middle = face.pixelColor(face.width() / 2, face.height() / 2);
      return middle.red() > 180 && middle.green() < 80 && middle.blue() < 80;
    }
    return false;
  };
  // The cache is shared by the whole process. Emptied here, its size of 1 after the first round
  // counts this document alone.
  ui::pdfThumbnailCache().clear();
  // Each round builds a new tab with a new model, so what the second one finds in memory can only
  // come from the shared cache.
  for (int round = 0; round < 2; ++round) {
    shell::PatientMediaTabParams params;
    params.patientId = patient;
    auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
    tab->resize(900, 500);
    tab->show();
    auto* tiles = tab->findChild<QListWidget*>(QStringLiteral("mediaTiles"));
    ASSERT_NE(tiles, nullptr);
    EXPECT_TRUE(testing::runUntil([&] { return firstPageShown(tiles); })) << "round " << round;
    if (round == 0) testing::keepScreenshot(tab.get(), QStringLiteral("patient_media_document_tile"));
    tab.reset();
    testing::drainEvents();
    if (round == 0) EXPECT_EQ(ui::pdfThumbnailCache().size(), 1);
  }
}

// A medium the patient sent carries the mark "Vom Patienten" on its tile
// and says so in the tile's tooltip; the practice's own medium does not.
TEST_F(MediaTabTest, APatientsUploadCarriesTheMarkOnItsTile) {
  // The seen time is set, so this upload is not pending any more and the mark has to stay all the
  // same: it tells where the file came from, not whether it still waits. The note's outer blanks
  // have to be gone in the tooltip.
  insertBackend("patient_images", Json{{"patient_id", patient},
                                       {"office_id", office()},
                                       {"image_path", "patients/x/y/patient_upload_befund.pdf"},
                                       {"media_type", "document"},
                                       {"note", " Vom Hausarzt "},
                                       {"office_seen_at", "2026-03-05T10:00:00Z"},
                                       {"deleted", false}});
  // The name contains both words but not the prefix "patient_upload_", so a looser search would
  // mark this file by mistake.
  insertBackend("patient_images", Json{{"patient_id", patient},
                                       {"office_id", office()},
                                       {"image_path", "patients/x/y/upload_patient_1.pdf"},
                                       {"media_type", "document"},
                                       {"deleted", false}});
  shell::PatientMediaTabParams params;
  params.patientId = patient;
  auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
  tab->resize(700, 400);
  tab->show();
  auto* tiles = tab->findChild<QListWidget*>(QStringLiteral("mediaTiles"));
  ASSERT_NE(tiles, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return tiles->count() == 2; }));
  QListWidgetItem* sent = nullptr;
  QListWidgetItem* own = nullptr;
  // The conditional chooses the variable to assign to, so the order of the tiles does not matter.
  // Both must be set afterwards.
  for (int i = 0; i < tiles->count(); ++i)
    (tiles->item(i)->data(Qt::UserRole).toString().contains(QStringLiteral("patient_upload_")) ? sent : own) = tiles->item(i);
  ASSERT_TRUE(sent && own);
  EXPECT_TRUE(sent->toolTip().contains(QStringLiteral("Vom Patienten über die Patienten-App gesendet am ")))
      << sent->toolTip().toStdString();
  EXPECT_TRUE(sent->toolTip().endsWith(QStringLiteral("\n„Vom Hausarzt\""))) << sent->toolTip().toStdString();
  EXPECT_FALSE(own->toolTip().contains(QStringLiteral("Vom Patienten")));
  // The chip lies in the top left corner, in the neutral colour; the
  // unmarked card is white there.
  const QImage marked = sent->icon().pixmap(QSize(144, 80)).toImage();
  const QImage plain = own->icon().pixmap(QSize(144, 80)).toImage();
  // Searches the corner from 6 to 39 across and 6 to 19 down for a strongly blue pixel with little
  // red. One is enough, as letters and rounded corners cover part of the chip.
  const auto chipColoured = [](const QImage& image) {
    for (int x = 6; x < 40; ++x)
      for (int y = 6; y < 20; ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > 120 && c.red() < 80) return true;
      }
    return false;
  };
  EXPECT_TRUE(chipColoured(marked));
  EXPECT_FALSE(chipColoured(plain));
  tolvane::testing::keepScreenshot(tab.get(), "media_patient_upload_mark");
  tab.reset();
  testing::drainEvents();
}

// The tab lies on the patient page's teal: the tiles' list is not a white
// box, and a document's card is light with its symbol in it.
TEST_F(MediaTabTest, TheTilesLieOnThePagesColourAndADocumentHasItsCard) {
  ASSERT_TRUE(await(service->createDocument(office(), patient, QByteArray("%PDF-1.4 t"), QStringLiteral("Befund"))));
  // The page stands in for the patient's page and paints its own background. It is also the tab's
  // parent and deletes it.
  QWidget page;
  page.setAutoFillBackground(true);
  QPalette teal = page.palette();
  teal.setColor(QPalette::Window, QColor(0x0b, 0x6b, 0x64));
  page.setPalette(teal);
  page.resize(900, 600);
  shell::PatientMediaTabParams params;
  params.patientId = patient;
  auto* tab = new PatientMediaTab(locator, newModel(), params, &page);
  tab->resize(page.size());
  page.show();
  auto* tiles = tab->findChild<QListWidget*>(QStringLiteral("mediaTiles"));
  ASSERT_NE(tiles, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return tiles->count() == 1 && tiles->isVisible(); }));
  testing::drainEvents();
  // Taken from the page, not from the list: where the list paints no background, the page's colour
  // shows through and can be compared exactly.
  const QImage shot = page.grab().toImage();
  // A point 20 pixels from the list's lower right corner, far from the single tile at the top,
  // converted into the page's coordinates.
  const QPoint empty = tiles->mapTo(&page, QPoint(tiles->width() - 20, tiles->height() - 20));
  EXPECT_EQ(QColor(shot.pixel(empty)), QColor(0x0b, 0x6b, 0x64)) << "the list paints its own white";

  // The card is drawn without the list here, so its pixels can be read at known places. The first
  // check, at the left edge in half height, asks for an almost opaque pixel.
  const QImage card = mediaKindTileImage(QSize(144, 80), true);
  EXPECT_GT(qAlpha(card.pixel(4, 40)), 200) << "a light card";
  bool symbol = false;
  // Searches the middle of the card, 50 to 93 across and 20 to 59 down, for the symbol's reddish
  // colour and stops at the first hit.
  for (int x = 50; x < 94 && !symbol; ++x)
    for (int y = 20; y < 60 && !symbol; ++y) symbol = QColor(card.pixel(x, y)).red() > 150 && QColor(card.pixel(x, y)).green() < 120;
  EXPECT_TRUE(symbol) << "the document's symbol on the card";
}

// A signed form's tile read "Einwilligungserkläru… vom 31.12.2026…": the
// grid was too small for its name and its date. Every tile's text fits
// its place in the grid whole.
TEST_F(MediaTabTest, ATilesNameAndDateFitItsPlace) {
  // The tiles are measured in the application's fonts, as the program has
  // them from its start (an earlier test may have begun loading them).
  ui::loadApplicationFonts();
  for (const char* title : {"Einwilligungserklärung vom 31.12.2026", "Datenschutzerklärung vom 31.12.2026",
                            "Honorarvereinbarung für Selbstzahler vom 31.12.2026"})
    ASSERT_TRUE(await(service->createDocument(office(), patient, QByteArray("%PDF-1.4 t"), QString::fromUtf8(title))));
  shell::PatientMediaTabParams params;
  params.patientId = patient;
  PatientMediaTab tab(locator, newModel(), params);
  tab.resize(1280, 700);
  tab.show();
  auto* tiles = tab.findChild<QListWidget*>(QStringLiteral("mediaTiles"));
  ASSERT_NE(tiles, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return tiles->count() == 3 && tiles->isVisible(); }));
  testing::drainEvents();
  // Repeats the options with which an icon view lays out a tile: the icon on top, the text wrapped
  // and centred, in the fonts of the list. The delegate then says how much room the tile needs,
  // and this must not exceed the grid in either direction.
  for (int i = 0; i < tiles->count(); ++i) {
    QStyleOptionViewItem option;
    option.initFrom(tiles->viewport());
    option.font = tiles->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.decorationSize = tiles->iconSize();
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.displayAlignment = Qt::AlignCenter;
    option.features = QStyleOptionViewItem::WrapText;
    // The width of this rectangle decides where the text is wrapped. With another one, the height
    // would be that of other line breaks.
    option.rect = QRect(QPoint(0, 0), tiles->gridSize());
    option.widget = tiles;
    const QSize needed = tiles->itemDelegate()->sizeHint(option, tiles->model()->index(i, 0));
    const QString text = tiles->item(i)->text();
    EXPECT_LE(needed.height(), tiles->gridSize().height()) << text.toStdString();
    EXPECT_LE(needed.width(), tiles->gridSize().width()) << text.toStdString();
    // The tooltip has to contain the first line of the tile, which is the name.
    EXPECT_TRUE(tiles->item(i)->toolTip().contains(text.section(QLatin1Char('\n'), 0, 0))) << text.toStdString();
  }
}

// The dialog over the tab that is still open.
ui::AppDialog* openDialog() {
  // Dialogs are children of the window they cover, so every top-level window is searched. A closed
  // one can exist for a while until it is deleted and is passed over.
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* d : w->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
  return nullptr;
}

// The media table's row whose title cell reads `title`, or -1.
int tableRowOf(QTableWidget* table, const QString& title) {
  // A cell may hold no item, so the pointer is tested before its text is read.
  for (int r = 0; r < table->rowCount(); ++r)
    if (table->item(r, 0) && table->item(r, 0)->text() == title) return r;
  return -1;
}

class MediaTabActionsTest : public MediaTabTest {
 protected:
  // The base class comes first, since it opens the service registered here. The fixture goes on
  // owning that service: the shared pointer has a deleter that does nothing, so the locator does
  // not delete it a second time. The toasts go to a recorder, where the tests read them.
  void SetUp() override {
    MediaTabTest::SetUp();
    locator.registerSingleton<ui::ToastService>(toasts);
    // The PDF viewer reads the document's bytes through the service.
    locator.registerSingleton<PatientMediaService>(
        std::shared_ptr<PatientMediaService>(service.get(), [](PatientMediaService*) {}));
  }
  // Writes the row to the backend alone, without a file in storage. The tab gets it with its first
  // load.
  qint64 addRow(const char* path, const char* type, const char* title) {
    return insertBackend("patient_images", Json{{"patient_id", patient},
                                                {"image_path", path},
                                                {"media_type", type},
                                                {"title", title},
                                                {"deleted", false}});
  }
  // The tab in list view once its rows are in.
  std::unique_ptr<PatientMediaTab> listTab(bool editable, int rows, int width = 900) {
    // rows has to be the exact number the backend holds for the patient, as the wait ends at that
    // count. The check inside is an EXPECT, because a fatal assertion cannot be used in a function
    // that returns a value.
    shell::PatientMediaTabParams params;
    params.patientId = patient;
    params.editable = editable;
    auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
    tab->resize(width, 500);
    tab->show();
    EXPECT_TRUE(testing::runUntil([&] { return tab->model().media().size() == rows && !tab->model().loading(); }));
    // The tab opens with the tiles; the click changes to the table, which the callers then look
    // up.
    tab->findChild<QPushButton*>(QStringLiteral("mediaViewSwitch"))->click();
    testing::drainEvents();
    return tab;
  }
  // Created with the fixture and so before SetUp registers it.
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
};

// "Umbenennen oder löschen" of a row opens the title dialog with "Löschen";
// after the question the toast names the medium's kind, a document tested
// before a video, or says that deleting failed.
TEST_F(MediaTabActionsTest, DeletingFromTheTableTellsTheKindOrTheFailure) {
  struct Case {
    const char* path;
    const char* type;
    const char* title;
    bool refused;
    const char* word;
    const char* toast;
  };
  // The first row is a PDF typed "video". Title dialog and toast call it "Dokument", while
  // kindKey() answers "video" for such a row, so the two orders must not be merged without a look
  // at this case.
  const Case cases[] = {
      {"patients/1/2/befund.pdf", "video", "Befund", false, "Dokument", "Dokument gelöscht."},
      {"patients/1/2/gang.webm", "video", "Gang", false, "Video", "Video gelöscht."},
      {"patients/1/2/knie.jpg", "image", "Knie", false, "Bild", "Bild gelöscht."},
      {"patients/1/2/ruecken.jpg", "image", "Rücken", true, "Bild", "Löschen fehlgeschlagen."},
  };
  for (const Case& c : cases) addRow(c.path, c.type, c.title);
  auto tab = listTab(true, 4);
  auto* table = tab->findChild<QTableWidget*>(QStringLiteral("mediaTable"));
  ASSERT_NE(table, nullptr);
  int rows = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Looked up anew in every round, because each deletion moves the rows below it.
    const int r = tableRowOf(table, QString::fromUtf8(c.title));
    ASSERT_GE(r, 0);
    auto* edit = qobject_cast<QPushButton*>(table->cellWidget(r, 3));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Umbenennen oder löschen"));
    edit->click();
    ASSERT_TRUE(testing::runUntil([] { return openDialog() != nullptr; }));
    ui::AppDialog* titleDialog = openDialog();
    EXPECT_EQ(titleDialog->params().title, QString::fromUtf8(c.word));
    ASSERT_NE(titleDialog->buttonFor(ui::DialogButtonRole::extra), nullptr);
    EXPECT_EQ(titleDialog->params().extraLabel.value_or(QString()), QStringLiteral("Löschen"));
    // "Löschen" is the extra button of the title dialog. It does not delete yet but leads to the
    // question.
    qobject_cast<ui::AppButton*>(titleDialog->buttonFor(ui::DialogButtonRole::extra))->click();
    // The title dialog may still be found for a moment, so the wait asks for a different dialog.
    ASSERT_TRUE(testing::runUntil([&] { return openDialog() != nullptr && openDialog() != titleDialog; }));
    ui::AppDialog* question = openDialog();
    EXPECT_EQ(question->params().title, QStringLiteral("Wirklich löschen?"));
    // Set just before the confirmation, so the refused PATCH is the one that would mark this row
    // as deleted.
    if (c.refused) refuseRequests("patient_images", "PATCH", 1);
    toasts->shown.clear();
    question->confirm();
    ASSERT_TRUE(testing::runUntil([&] { return !toasts->shown.empty(); }));
    EXPECT_EQ(toasts->last(), (testing::Shown{c.refused ? "error" : "info", QString::fromUtf8(c.toast)}));
    if (!c.refused) --rows;
    // The refused row stays, so the count goes 4, 3, 2, 1 and remains at 1. Waiting until no
    // dialog is open keeps the next round from finding the old one.
    ASSERT_TRUE(testing::runUntil([&] { return table->rowCount() == rows && openDialog() == nullptr; }));
  }
  tab.reset();
  testing::drainEvents();
}

// The table marks a patient's upload in its title cell; the action column
// is there only for a user who may change the record, and the columns of
// a minimum width show in a window that wide.
TEST_F(MediaTabActionsTest, TheTableMarksAPatientsUploadAndShowsItsColumnsByRightsAndWidth) {
  // Again an upload the practice has already seen: the mark in the table does not depend on the
  // pending state either.
  insertBackend("patient_images", Json{{"patient_id", patient},
                                       {"image_path", "patients/1/2/patient_upload_befund.pdf"},
                                       {"media_type", "document"},
                                       {"title", "Befund"},
                                       {"note", " Vom Hausarzt "},
                                       {"office_seen_at", "2026-03-05T10:00:00Z"},
                                       {"deleted", false}});
  addRow("patients/1/2/upload_patient_1.jpg", "image", "Knie");
  struct Case {
    bool editable;
    int width;
    int columns;
    bool kindShown, dateShown;
  };
  // The two conditions work differently. Without the right to edit, the action column does not
  // exist, which leaves 3 columns; a narrow tab hides columns but still counts them. At 650 the
  // date is hidden, at 560 the kind as well.
  const Case cases[] = {{true, 900, 4, true, true}, {false, 650, 3, true, false}, {true, 560, 4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto tab = listTab(c.editable, 2, c.width);
    auto* table = tab->findChild<QTableWidget*>(QStringLiteral("mediaTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), c.columns);
    EXPECT_EQ(table->isColumnHidden(1), !c.kindShown);
    EXPECT_EQ(table->isColumnHidden(2), !c.dateShown);
    const int sent = tableRowOf(table, QStringLiteral("Befund"));
    const int own = tableRowOf(table, QStringLiteral("Knie"));
    ASSERT_TRUE(sent >= 0 && own >= 0);
    // The mark lies in a widget over the title cell, which exists for the patient's upload alone.
    // The title itself stays in the cell's item, so tableRowOf() finds the row in both cases.
    ASSERT_NE(table->cellWidget(sent, 0), nullptr);
    auto* badge = table->cellWidget(sent, 0)->findChild<ui::Pill*>(QStringLiteral("patient_upload_badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->params().label, QStringLiteral("Vom Patienten"));
    EXPECT_TRUE(badge->params().tooltip.value_or(QString()).endsWith(QStringLiteral("\n„Vom Hausarzt\"")));
    EXPECT_EQ(table->cellWidget(own, 0), nullptr) << "the practice's own medium carries no mark";
    // A medium without a picture of its own shows its kind's 40 × 40 symbol.
    EXPECT_FALSE(table->item(sent, 0)->icon().isNull());
    EXPECT_EQ(table->item(sent, 0)->icon().availableSizes().value(0), QSize(40, 40));
    // For a column that does not exist, cellWidget() returns null, so one comparison covers both
    // rights.
    for (int r : {sent, own}) EXPECT_EQ(table->cellWidget(r, 3) != nullptr, c.editable) << r;
    if (c.width == 900) tolvane::testing::keepScreenshot(tab.get(), "media_table_patient_upload_mark");
    tab.reset();
    testing::drainEvents();
  }
}

// A tile's secondary action opens the title dialog with "Löschen" for a
// user who may change the record and nothing otherwise; the PDF viewer's
// rename opens it without "Löschen".
TEST_F(MediaTabActionsTest, TheTitleDialogOffersDeleteFromATileButNotFromTheViewersRename) {
  // Stored with the type "video": still a PDF, which opens in the PDF viewer.
  addRow("patients/1/2/befund.pdf", "video", "Befund");
  for (const bool editable : {true, false}) {
    SCOPED_TRACE(editable);
    // Declared before the tab, whose callback refers to it, so the list outlives the tab.
    QList<shell::RouteObject> routes;
    shell::PatientMediaTabParams params;
    params.patientId = patient;
    params.editable = editable;
    params.pushRoute = [&routes](const shell::RouteObject& r) { routes << r; };
    auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
    tab->resize(900, 500);
    tab->show();
    auto* tiles = tab->findChild<QListWidget*>(QStringLiteral("mediaTiles"));
    ASSERT_TRUE(testing::runUntil([&] { return tiles->count() == 1 && tiles->isVisible(); }));
    testing::drainEvents();
    const QRect tile = tiles->visualItemRect(tiles->item(0));
    // Sends the signal that a right click would cause, with a position inside the tile. The tab
    // has to find the medium from that position.
    Q_EMIT tiles->customContextMenuRequested(tile.center());
    testing::drainEvents();
    ui::AppDialog* dialog = openDialog();
    if (!editable) {
      EXPECT_EQ(dialog, nullptr);
    } else {
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->params().title, QStringLiteral("Dokument"));
      EXPECT_EQ(dialog->params().extraLabel.value_or(QString()), QStringLiteral("Löschen"));
      // The dialog has to be closed before the viewer's part, since openDialog() would otherwise
      // return this one.
      dialog->cancel();
      ASSERT_TRUE(testing::runUntil([] { return openDialog() == nullptr; }));
    }
    // Opening pushes a route instead of showing a window, so the test can read the viewer's
    // arguments.
    tab->openMedium(tab->model().media().first());
    ASSERT_EQ(routes.size(), 1);
    const auto* args = routes[0].argsAs<shell::PdfViewerRouteArgs>();
    ASSERT_NE(args, nullptr) << "the PDF did not open in the PDF viewer";
    EXPECT_EQ(args->title, QStringLiteral("Befund"));
    // The viewer receives the callbacks only from a tab that may edit. An empty function is the
    // sign that the action is not offered.
    EXPECT_EQ(bool(args->onRename), editable);
    EXPECT_EQ(bool(args->onDelete), editable);
    if (editable) {
      args->onRename(QString());
      ASSERT_TRUE(testing::runUntil([] { return openDialog() != nullptr; }));
      EXPECT_TRUE(!openDialog()->params().extraLabel) << "the viewer's rename offers no delete";
      openDialog()->cancel();
      ASSERT_TRUE(testing::runUntil([] { return openDialog() == nullptr; }));
    }
    tab.reset();
    testing::drainEvents();
  }
}

// "Per E-Mail senden" of the PDF viewer opened from the tab: a message the
// practice holds opens for review by its row; a patient without an address
// gets the warning.
TEST_F(MediaTabActionsTest, MailingADocumentFromItsViewerOpensTheHeldMessage) {
  std::optional<std::pair<qint64, PendingMailMode>> opened;
  const shell::HeldMailOpener before = shell::heldMailOpener();
  // The opener is shared by the whole process and replaced by one that notes the message's id and
  // mode. The guard below puts the old one back even when a fatal assertion leaves the test early.
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened = {id, mode}; };
  const auto restore = qScopeGuard([&before] { shell::heldMailOpener() = before; });
  // A second patient with an address; the fixture's own patient has none. The two owners in the
  // loop lead to the two outcomes.
  const qint64 mailed = insertBackend("patient", Json{{"first_name", "Ida"}, {"email", "ida@example.test"}});
  for (const qint64 owner : {mailed, patient}) {
    SCOPED_TRACE(owner == mailed ? "with address" : "without address");
    ASSERT_TRUE(await(service->createDocument(office(), owner, QByteArray("%PDF-1.4 Befund"), QStringLiteral("Befund"))));
    QList<shell::RouteObject> routes;
    shell::PatientMediaTabParams params;
    params.patientId = owner;
    params.pushRoute = [&routes](const shell::RouteObject& r) { routes << r; };
    const qint64 officeId = office();
    // Built by hand, because newModel() is bound to the fixture's patient and this round may
    // belong to the other one.
    auto tab = std::make_unique<PatientMediaTab>(
        locator,
        new MediaTabViewModel(*service, dao().watchByPatientId(owner), owner, [officeId] { return officeId; },
                              std::make_shared<ui::AppToastService>()),
        params);
    tab->resize(900, 500);
    tab->show();
    ASSERT_TRUE(testing::runUntil([&] { return tab->model().media().size() == 1 && !tab->model().loading(); }));
    tab->openMedium(tab->model().media().first());
    ASSERT_EQ(routes.size(), 1);
    const auto* args = routes[0].argsAs<shell::PdfViewerRouteArgs>();
    ASSERT_NE(args, nullptr);
    ASSERT_TRUE(args->onSendEmail);
    toasts->shown.clear();
    args->onSendEmail();
    // Ends at either outcome, so a wrong one is reported by the checks below with its toast and
    // not as an expired wait.
    ASSERT_TRUE(testing::runUntil([&] { return opened || !toasts->shown.empty(); }));
    if (owner == mailed) {
      // The opener must have been given the id of the one held row, with the mode for review, and
      // no toast may appear beside it.
      const Json held = backendRows("sent_email");
      ASSERT_EQ(held.size(), 1u);
      ASSERT_TRUE(opened) << "shown instead: " << toasts->last().text.toStdString();
      EXPECT_EQ(opened->first, held[0].at("id").get<qint64>());
      EXPECT_EQ(opened->second, PendingMailMode::review);
      EXPECT_TRUE(toasts->shown.empty());
    } else {
      EXPECT_EQ(toasts->last(), (testing::Shown{"warning", QStringLiteral("Patient hat keine E-Mail-Adresse.")}));
    }
    // Without this the value of the first round would end the second round's wait at once.
    opened.reset();
    tab.reset();
    testing::drainEvents();
  }
}

// "Hochladen" of the add menu takes one picture, video or PDF from the
// device and stores it by its extension: a PDF under its file name without
// ".pdf", a video with its own extension; the toast says what was uploaded.
TEST_F(MediaTabActionsTest, UploadingFromTheDeviceStoresEachKindAndSaysSo) {
  const QByteArray png = capture::testsupport::pictureBytes(8, 8, "PNG", Qt::red);
  // A complete box: 0x14 = 20 bytes, made of the length, "ftypqt  ", four zeros and "qt  ". The
  // count is passed because of the zeros, and the literal is split so that the hex escape ends
  // before the "f".
  QByteArray mov("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20);
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* toast;
    const char* type;   // of the stored row; none: nothing stored
    const char* title;  // of the stored row
    const char* pathEnd;
  };
  // The title is taken over for the PDF alone; video and picture are stored without one. The PNG
  // ends as ".jpg", so the path's extension is not that of the picked file. The empty file counts
  // as unreadable and leaves no row.
  const Case cases[] = {
      {"Befund vom Hausarzt.PDF", QByteArray("%PDF-1.4 befund"), "Dokument hochgeladen.", "document",
       "Befund vom Hausarzt", ".pdf"},
      {"gang.MOV", mov, "Video hochgeladen.", "video", "", ".mov"},
      {"knie.png", png, "Bild hochgeladen.", "image", "", ".jpg"},
      {"leer.pdf", QByteArray(), "Datei konnte nicht gelesen werden.", nullptr, "", ""},
  };
  QStringList offered;
  const Case* current = nullptr;
  // Takes the place of the system's file dialog. It refers to current, which the loop sets before
  // each trigger, and notes the extensions it was asked for.
  ui::setFilePickerForTesting([&](const QStringList& extensions) -> std::optional<ui::PickedFile> {
    offered = extensions;
    return ui::PickedFile{QString::fromUtf8(current->name), current->bytes};
  });
  const auto restore = qScopeGuard([] { ui::setFilePickerForTesting({}); });
  shell::PatientMediaTabParams params;
  params.patientId = patient;
  auto tab = std::make_unique<PatientMediaTab>(locator, newModel(), params);
  tab->show();
  testing::drainEvents();
  auto* menu = tab->findChild<QMenu*>(QStringLiteral("mediaAddMenu"));
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  QAction* upload = nullptr;
  for (QAction* a : menu->actions()) {
    entries << a->text();
    if (a->text() == QStringLiteral("Hochladen")) upload = a;
  }
  EXPECT_EQ(entries, (QStringList{"Fotografieren", "Filmen", "Hochladen", "Scannen"}));
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->toolTip(), QStringLiteral("Bild, Video oder PDF vom Gerät"));
  size_t rows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    toasts->shown.clear();
    // The picker answers at once, so after this call the upload is already running and the note
    // can be checked. The unreadable file starts none, and the note stays hidden.
    upload->trigger();
    // While the file is stored the media stay and the note stands below them.
    auto* uploading = tab->findChild<QLabel*>(QStringLiteral("mediaUploading"));
    ASSERT_NE(uploading, nullptr);
    EXPECT_EQ(uploading->isVisibleTo(tab.get()), c.type != nullptr);
    EXPECT_EQ(uploading->text(), QStringLiteral("Wird hochgeladen..."));
    ASSERT_TRUE(testing::runUntil([&] { return !toasts->shown.empty() && !tab->model().uploading(); }));
    EXPECT_FALSE(uploading->isVisibleTo(tab.get()));
    EXPECT_EQ(toasts->last().text, QString::fromUtf8(c.toast));
    const Json stored = backendRows("patient_images");
    if (!c.type) {
      EXPECT_EQ(stored.size(), rows);
      continue;
    }
    ASSERT_EQ(stored.size(), ++rows);
    // The file stored last is at the end of the backend's list, so its row is the one of this
    // round.
    const Json& row = stored.back();
    const PatientImage read = PatientImage::fromJson(row);
    EXPECT_EQ(read.mediaType, QString::fromUtf8(c.type));
    EXPECT_EQ(read.title.value_or(QString()), QString::fromUtf8(c.title));
    EXPECT_TRUE(read.imagePath.endsWith(QString::fromUtf8(c.pathEnd))) << read.imagePath.toStdString();
  }
  // Checks that each of these extensions is offered. The list may contain others, and their order
  // is left open.
  for (const char* extension : {"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "mp4", "mov", "webm", "avi", "pdf"})
    EXPECT_TRUE(offered.contains(QString::fromUtf8(extension))) << extension;
  tab.reset();
  testing::drainEvents();
}

}  // namespace
}  // namespace tolvane::records
