#include "shell/PreferenceStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using tolvane::shell::PreferenceStore;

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
