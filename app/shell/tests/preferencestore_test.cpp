#include "shell/PreferenceStore.h"

#include "ShellTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tolvane::shell::PreferenceStore;
using tolvane::testing::runUntil;

namespace {

// What the file itself holds, read through a copy (another path, so nothing
// the process keeps of the original answers).
std::optional<QStringList> listInFile(const QTemporaryDir& dir, const QString& file, const QString& key) {
  const QString copy = dir.filePath(QStringLiteral("copy.ini"));
  QFile::remove(copy);
  if (!QFile::copy(file, copy)) return std::nullopt;
  return PreferenceStore(copy).textList(key);
}

}  // namespace

TEST(PreferenceStore, KeepsTextsAndListsAcrossInstances) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("prefs.ini"));
  {
    PreferenceStore store(file);
    EXPECT_FALSE(store.text(QStringLiteral("last_authenticated_user_id")).has_value());
    store.setText(QStringLiteral("last_authenticated_user_id"), QStringLiteral("u-1"));
    store.setTextList(QStringLiteral("seen"), {QStringLiteral("a")});
    store.setTextList(QStringLiteral("empty"), {});
  }
  PreferenceStore again(file);
  EXPECT_EQ(again.text(QStringLiteral("last_authenticated_user_id")), QStringLiteral("u-1"));
  EXPECT_EQ(again.textList(QStringLiteral("seen")), QStringList{QStringLiteral("a")});
  EXPECT_EQ(again.textList(QStringLiteral("empty")), QStringList{});
  EXPECT_FALSE(again.textList(QStringLiteral("missing")).has_value());
}

TEST(PreferenceStore, RemovesByKeyAndByPrefixOnly) {
  QTemporaryDir dir;
  PreferenceStore store(dir.filePath(QStringLiteral("prefs.ini")));
  store.setText(QStringLiteral("user/1/a"), QStringLiteral("x"));
  store.setText(QStringLiteral("user/1/b"), QStringLiteral("x"));
  store.setText(QStringLiteral("user/2/a"), QStringLiteral("x"));
  store.setText(QStringLiteral("other"), QStringLiteral("x"));
  store.removeWithPrefix(QStringLiteral("user/1/"));
  EXPECT_FALSE(store.contains(QStringLiteral("user/1/a")));
  EXPECT_FALSE(store.contains(QStringLiteral("user/1/b")));
  EXPECT_TRUE(store.contains(QStringLiteral("user/2/a")));
  store.remove(QStringLiteral("other"));
  EXPECT_FALSE(store.contains(QStringLiteral("other")));
  EXPECT_TRUE(store.contains(QStringLiteral("user/2/a")));
}

// The lists are written to the file later: whichever way the store ends,
// the file holds the last list set (a list of one and an empty list too,
// which the INI file writes like a text and like no value), and later
// texts and removals of the same key win over a list still waiting.
TEST(PreferenceStore, AListSetLastIsInTheFileHoweverTheStoreEnds) {
  const QString key = QStringLiteral("calendar/therapists");
  const QStringList first{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
  using After = std::function<void(PreferenceStore&, const QTemporaryDir&, const QStringList&)>;
  struct Case {
    const char* name;
    After after;  // after the lists are set
    bool ends;    // the store ends before the file is read
    bool kept;    // the last list is still there
    std::optional<QString> text;
  };
  const Case cases[] = {
      {"the store ends", {}, true, true, {}},
      {"the application quits",
       [](PreferenceStore&, const QTemporaryDir&, const QStringList&) {
         QMetaObject::invokeMethod(qApp, "aboutToQuit");
       },
       false, true, {}},
      {"flushed", [](PreferenceStore& s, const QTemporaryDir&, const QStringList&) { s.flush(); }, false, true, {}},
      {"written a moment later",
       [&](PreferenceStore& s, const QTemporaryDir& dir, const QStringList& last) {
         EXPECT_TRUE(runUntil([&] { return listInFile(dir, s.filePath(), key) == last; }));
       },
       false, true, {}},
      {"removed", [&](PreferenceStore& s, const QTemporaryDir&, const QStringList&) { s.remove(key); }, true, false,
       {}},
      {"removed by prefix",
       [](PreferenceStore& s, const QTemporaryDir&, const QStringList&) { s.removeWithPrefix(QStringLiteral("calendar/")); },
       true, false, {}},
      {"a text set", [&](PreferenceStore& s, const QTemporaryDir&, const QStringList&) { s.setText(key, QStringLiteral("x")); },
       true, false, QStringLiteral("x")},
  };
  const QStringList lasts[] = {{QStringLiteral("2")}, {}, {QStringLiteral("2"), QStringLiteral("5")}};
  for (const QStringList& last : lasts) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", last list " + last.join(QLatin1Char(',')).toStdString());
      QTemporaryDir dir;
      const QString file = dir.filePath(QStringLiteral("prefs.ini"));
      auto store = std::make_unique<PreferenceStore>(file);
      store->setText(QStringLiteral("other"), QStringLiteral("kept"));
      store->setTextList(key, first);
      store->setTextList(key, last);
      EXPECT_EQ(store->textList(key), last);
      if (c.after) c.after(*store, dir, last);
      // A text reads as a list of one: the file cannot tell them apart.
      const std::optional<QStringList> expected =
          c.kept ? std::optional(last) : c.text ? std::optional(QStringList{*c.text}) : std::nullopt;
      EXPECT_EQ(store->textList(key), expected);
      EXPECT_EQ(store->contains(key), expected.has_value());
      if (c.ends) store.reset();
      EXPECT_EQ(listInFile(dir, file, key), expected);
      const PreferenceStore copy(dir.filePath(QStringLiteral("copy.ini")));
      if (c.text) EXPECT_EQ(copy.text(key), c.text);
      EXPECT_EQ(copy.text(QStringLiteral("other")), QStringLiteral("kept"));
    }
  }
}
