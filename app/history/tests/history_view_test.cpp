// What the history's view draws for its states: the progress indicator
// while the first page loads, and a picture line's thumbnail with its
// broken-image stand-in.
#include "history/ChangeHistoryView.h"

#include "ui/images/CircularProgress.h"
#include "ui/images/SupabaseImage.h"
#include "ui/tests/support/PngBytes.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace tolvane::history {
namespace {

// A data URL carries the picture inside the entry, so no server is needed. The fill gives all 8x8
// pixels a defined colour, since a new QImage is uninitialised.
QString pngDataUrl() {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(testing::pngBytes(image).toBase64());
}

// The change has the shape {"image_url": {"old": null, "new": url}}: a picture set where there was
// none. Entries differ only in record and url.
AuditEntry pictureChange(qint64 recordId, const QString& url) {
  AuditEntry e;
  e.tableName = QStringLiteral("patient");
  e.operation = QStringLiteral("update");
  e.recordId = recordId;
  e.createdAt = DateTime::utc(2026, 3, 2, 9, 0);
  e.changes = Json{{"image_url", Json{{"old", nullptr}, {"new", url.toStdString()}}}};
  return e;
}

HistorySources answering(QList<AuditEntry> rows) {
  HistorySources s;
  s.fetchPage = [rows](qint64, std::optional<qint64>, std::optional<QString>) -> QCoro::Task<QList<AuditEntry>> {
    co_return rows;
  };
  s.therapistNames = []() -> QCoro::Task<TherapistNames> { co_return TherapistNames{}; };
  return s;
}

// One handled event can post the next, so a single pass may leave work behind. The five passes do
// not wait for time to elapse; a load behind a timer needs a loop against a clock.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST(HistoryView, WhileThePageLoadsAProgressIndicatorShows) {
  HistorySources s = answering({});
  s.fetchPage = [](qint64, std::optional<qint64>, std::optional<QString>) -> QCoro::Task<QList<AuditEntry>> {
    QTimer slow;
    slow.setSingleShot(true);
    // The load stays pending for 300 ms, so the event pass right after show() still finds the view
    // waiting. The timer lives in the coroutine's frame and outlasts the suspension.
    slow.start(std::chrono::milliseconds(300));
    co_await qCoro(slow).waitForTimeout();
    co_return QList<AuditEntry>{};
  };
  ChangeHistoryView view(std::move(s), std::nullopt, std::nullopt, false);
  view.show();
  QApplication::processEvents();
  const QWidget* loading = view.findChild<QWidget*>(QStringLiteral("history-loading"));
  ASSERT_TRUE(loading);
  EXPECT_TRUE(loading->findChild<ui::CircularProgress*>());
  QElapsedTimer waited;  // the page arrives: the indicator gives way
  waited.start();
  // Ends once the indicator is gone or after 5 seconds, so a view that kept it fails the check
  // below instead of hanging the test.
  while (view.findChild<QWidget*>(QStringLiteral("history-loading")) && waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("history-loading")));
}

TEST(HistoryView, APictureLineShowsTheNewPictureOrTheBrokenImageIcon) {
  ChangeHistoryView view(answering({pictureChange(1, pngDataUrl()), pictureChange(2, QStringLiteral("data:image/png;base64,AAAA"))}),
                         std::nullopt, std::nullopt, false);
  view.show();
  settle();
  // The indices below stand for records 1 and 2, which relies on the view creating its lines in
  // the order of the rows.
  const QList<ui::SupabaseImage*> thumbs = view.findChildren<ui::SupabaseImage*>(QStringLiteral("history-thumbnail"));
  ASSERT_EQ(thumbs.size(), 2);
  // The 8x8 picture and the one that fails to load must both take the same 40x40 space.
  for (const ui::SupabaseImage* t : thumbs) EXPECT_EQ(t->size(), QSize(40, 40));
  EXPECT_EQ(thumbs[0]->view(), ui::SupabaseImage::View::picture);
  EXPECT_EQ(thumbs[1]->view(), ui::SupabaseImage::View::error);
  EXPECT_TRUE(thumbs[1]->findChild<QLabel*>(QStringLiteral("history-thumbnail-broken")));
  const QList<QLabel*> details = view.findChildren<QLabel*>(QStringLiteral("history-detail"));
  ASSERT_FALSE(details.isEmpty());
  EXPECT_EQ(details.front()->text(), QStringLiteral("Das Bild des Patienten wurde geändert."));
}

}  // namespace
}  // namespace tolvane::history
