// The first-paint log: a watched view that never paints leaves its watcher
// to the application, which takes it along at exit (before, the program
// under the leak checker reported the watcher of a calendar it never
// showed).

#include "PaintLog.h"

#include <QCoreApplication>
#include <QTemporaryDir>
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

}  // namespace
}  // namespace tolvane::host
