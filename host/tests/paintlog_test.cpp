// The first-paint log: a watched view that never paints leaves its watcher
// to the application, which takes it along at exit (before, the program
// under the leak checker reported the watcher of a calendar it never
// showed).

#include "PaintLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

TEST(PaintLogTest, AWatcherWhoseViewNeverPaintsBelongsToTheApplication) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qputenv("TOLVANE_VIEW_LOG", dir.filePath(QStringLiteral("views.jsonl")).toUtf8());
  const qsizetype before = QCoreApplication::instance()->children().size();
  logFirstPaintOf({QStringLiteral("NeverShownRoute")});
  qunsetenv("TOLVANE_VIEW_LOG");
  const QObjectList children = QCoreApplication::instance()->children();
  ASSERT_EQ(children.size(), before + 1);
  delete children.last();
}

// The widget list of a first frame (for the start-up benchmark's window of
// Qt's widgets alone): every widget of the window, parents before their
// children with their depth, the Qt class, whether it is shown, its text.
TEST(PaintLogTest, TheFirstFrameListsTheWindowsWidgetsParentsBeforeChildren) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString views = dir.filePath(QStringLiteral("views.jsonl"));
  const QString widgets = dir.filePath(QStringLiteral("widgets.jsonl"));
  qputenv("TOLVANE_VIEW_LOG", views.toUtf8());
  qputenv("TOLVANE_FIRST_FRAME_WIDGETS", widgets.toUtf8());
  logFirstPaintOf({QStringLiteral("ListedRoute")});
  qunsetenv("TOLVANE_VIEW_LOG");
  QWidget window;
  window.resize(240, 120);
  auto* route = new QWidget(&window);
  route->setObjectName(QStringLiteral("ListedRoute"));
  route->setGeometry(0, 0, 240, 120);
  new QLabel(QStringLiteral("Heute"), route);
  auto* hidden = new QWidget(route);
  new QPushButton(QStringLiteral("Los"), hidden);
  hidden->hide();
  new QLabel(QStringLiteral("Morgen"), &window);
  window.show();
  // The list is written in the turn after the first paint.
  for (int i = 0; i < 2000 && !QFile::exists(widgets); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(1);
  }
  qunsetenv("TOLVANE_FIRST_FRAME_WIDGETS");
  QFile list(widgets);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  QStringList lines;
  for (const QByteArray& line : list.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    lines << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(o.value(QStringLiteral("depth")).toInt())
                 .arg(o.value(QStringLiteral("class")).toString(), o.value(QStringLiteral("name")).toString())
                 .arg(o.value(QStringLiteral("shown")).toBool() ? QStringLiteral("shown") : QStringLiteral("hidden"),
                      o.value(QStringLiteral("text")).toString());
  }
  EXPECT_EQ(lines, (QStringList{QStringLiteral("0 QWidget  shown "), QStringLiteral("1 QWidget ListedRoute shown "),
                                QStringLiteral("2 QLabel  shown Heute"), QStringLiteral("2 QWidget  hidden "),
                                QStringLiteral("3 QPushButton  shown Los"), QStringLiteral("1 QLabel  shown Morgen")}));
}

// `ready` is asked once the frame is done, so that it answers for what the
// frame painted: a view whose content counts its own paints (as the
// calendar's canvas counts those that showed tiles) is logged at the first
// frame in which it painted, not at the frame after.
class CountingWidget : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(PaintLogTest, ReadyIsAskedAfterTheFramesPaint) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString views = dir.filePath(QStringLiteral("views.jsonl"));
  qputenv("TOLVANE_VIEW_LOG", views.toUtf8());
  QWidget window;
  window.resize(200, 100);
  auto* route = new CountingWidget(&window);
  route->setObjectName(QStringLiteral("CountedRoute"));
  route->setGeometry(0, 0, 200, 100);
  QList<int> paintsWhenAsked;
  logFirstPaintOf({QStringLiteral("CountedRoute")}, [&](const QString&) {
    paintsWhenAsked << route->paints;
    return route->paints > 0;
  });
  qunsetenv("TOLVANE_VIEW_LOG");
  window.show();
  for (int i = 0; i < 2000 && !QFile::exists(views); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(1);
  }
  ASSERT_TRUE(QFile::exists(views));
  // Asked first after the first paint, which it answered for.
  ASSERT_FALSE(paintsWhenAsked.isEmpty());
  EXPECT_GE(paintsWhenAsked.first(), 1);
  QFile log(views);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), QByteArray("{\"object\":\"CountedRoute\",\"painted\":true}\n"));
}

}  // namespace
}  // namespace tolvane::host
