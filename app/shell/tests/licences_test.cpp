// The licence list: grouping and order of the entries, the run's memo, the
// page's states and the build's embedded list.

#include "shell/info/Licences.h"
#include "shell/info/LicensesPage.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>

namespace tolvane::shell {
namespace {

using tolvane::testing::runUntil;

class LicenceSourceScope {
 public:
  explicit LicenceSourceScope(LicenceSource source) {
    forgetPackageLicences();
    setLicenceSource(std::move(source));
  }
  ~LicenceSourceScope() {
    setLicenceSource({});
    forgetPackageLicences();
  }
};

QStringList names(const PackageLicenceList& list) {
  QStringList out;
  for (const auto& p : list) out << p.name;
  return out;
}

TEST(LicenceGrouping, EntriesArePairedPerPackageAndSortedIgnoringCase) {
  struct Case {
    const char* what;
    QList<LicenceEntry> entries;
    QStringList expectedNames;
    QList<int> expectedCounts;
  };
  const QList<Case> cases = {
      {"two entries naming one package",
       {{{"Qt Core"}, {"a"}}, {{"Qt Core"}, {"b", "c"}}},
       {"Qt Core"},
       {2}},
      {"an entry naming three packages is listed under each",
       {{{"Qt Gui", "Qt Core", "Qt Widgets"}, {"x"}}},
       {"Qt Core", "Qt Gui", "Qt Widgets"},
       {1, 1, 1}},
      {"lower case sorts by its letters", {{{"zeta"}, {"z"}}, {{"Alpha"}, {"a"}}, {{"beta"}, {"b"}}}, {"Alpha", "beta", "zeta"}, {1, 1, 1}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const PackageLicenceList grouped = groupLicenceEntries(c.entries);
    EXPECT_EQ(names(grouped), c.expectedNames) << c.what;
    for (int i = 0; i < std::min<int>(grouped.size(), c.expectedCounts.size()); ++i)
      EXPECT_EQ(grouped[i].licences.size(), c.expectedCounts[i]) << c.what;
  }
  const auto both = groupLicenceEntries({{{"Qt Core"}, {"a"}}, {{"Qt Core"}, {"b", "c"}}});
  EXPECT_EQ(both[0].licences, (QList<QStringList>{{"a"}, {"b", "c"}}));
}

TEST(LicenceParsing, TextIsSplitAtBlankLines) {
  const auto entries = parseLicenceList(
      R"([{"packages":["QCoro"],"text":"Files: *\nLicense: MIT\n\nLicense: MIT\n Permission is granted\n \n\n\n"}])");
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].packages, QStringList{"QCoro"});
  EXPECT_EQ(entries[0].paragraphs, (QStringList{"Files: *\nLicense: MIT", "License: MIT\n Permission is granted"}));
  EXPECT_THROW(parseLicenceList("{"), std::exception);
  EXPECT_THROW(parseLicenceList(R"([{"packages":"x"}])"), std::exception);
}

TEST(LicenceMemo, ASuccessfulLoadIsKeptAndAFailedOneIsTriedAgain) {
  int calls = 0;
  bool fail = true;
  LicenceSourceScope scope([&] {
    ++calls;
    if (fail) throw std::runtime_error("kaputt");
    return QList<LicenceEntry>{{{"QCoro"}, {"MIT"}}};
  });
  auto first = loadPackageLicences();
  first.waitForFinished();
  EXPECT_FALSE(first.result().has_value());
  fail = false;
  auto second = loadPackageLicences();
  second.waitForFinished();
  ASSERT_TRUE(second.result().has_value());
  auto third = loadPackageLicences();
  third.waitForFinished();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(names(*third.result()), QStringList{"QCoro"});
}

TEST(LicensesPageStates, RetryAfterAFailureLoadsAgainAndAReopeningShowsTheListAtOnce) {
  int calls = 0;
  bool fail = true;
  LicenceSourceScope scope([&] {
    ++calls;
    if (fail) throw std::runtime_error("kaputt");
    return QList<LicenceEntry>{{{"zeta"}, {"Z"}}, {{"Alpha"}, {"A"}}};
  });
  {
    LicensesPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(runUntil([&] { return page.state() != LicensesPage::State::waiting; }));
    EXPECT_EQ(page.state(), LicensesPage::State::failed);
    fail = false;
    page.retry();
    ASSERT_TRUE(runUntil([&] { return page.state() != LicensesPage::State::waiting; }));
    EXPECT_EQ(page.state(), LicensesPage::State::list);
    EXPECT_EQ(names(page.packages()), (QStringList{"Alpha", "zeta"}));
  }
  LicensesPage reopened;
  EXPECT_EQ(reopened.state(), LicensesPage::State::waiting);  // nothing read before the first show
  reopened.show();
  EXPECT_EQ(reopened.state(), LicensesPage::State::list);
  EXPECT_EQ(calls, 2);
}

TEST(LicensesPageStates, TheListIsReadAtTheFirstShowAndOnlyThen) {
  int calls = 0;
  LicenceSourceScope scope([&] {
    ++calls;
    return QList<LicenceEntry>{{{"QCoro"}, {"MIT"}}};
  });
  LicensesPage page;
  page.resize(1200, 800);
  tolvane::testing::drainEvents();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(page.state(), LicensesPage::State::waiting);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.state() == LicensesPage::State::list; }));
  page.hide();
  page.show();
  tolvane::testing::drainEvents();
  EXPECT_EQ(calls, 1);
}

TEST(LicensesPageStates, AnEmptyListSaysSo) {
  LicenceSourceScope scope([] { return QList<LicenceEntry>{}; });
  LicensesPage page;
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.state() != LicensesPage::State::waiting; }));
  EXPECT_EQ(page.state(), LicensesPage::State::empty);
}

TEST(LicensesPageStates, ListSpaceAndHeaderFollowTheOrientation) {
  LicenceSourceScope scope([] { return QList<LicenceEntry>{{{"QCoro"}, {"MIT"}}}; });
  QWidget window;
  window.resize(1200, 800);
  auto* page = new LicensesPage(&window);
  page->resize(window.size());
  window.show();
  ASSERT_TRUE(runUntil([&] { return page->state() == LicensesPage::State::list; }));
  EXPECT_EQ(page->listTopSpace(), 72);
  EXPECT_NE(page->findChild<QWidget*>("licenceTableHeader"), nullptr);
  window.resize(700, 1000);
  page->resize(window.size());
  tolvane::testing::drainEvents();
  EXPECT_EQ(page->listTopSpace(), 140);
  EXPECT_EQ(page->findChild<QWidget*>("licenceTableHeader"), nullptr);
  EXPECT_NE(page->findChild<QWidget*>("licenceFloatingBar"), nullptr);
}

TEST(EmbeddedLicences, TheBuildCarriesTheLinkedPackages) {
  forgetPackageLicences();
  setLicenceSource({});
  const auto loaded = loadLicenceEntries();
  ASSERT_TRUE(loaded.has_value());
  const QStringList listed = names(*loaded);
  for (const char* expected : {"Qt Core", "Qt Widgets", "QCoro", "SQLCipher", "OpenSSL", "libsodium"}) {
    if (!QFile::exists(QStringLiteral("/usr/share/doc")))
      GTEST_SKIP() << "no package documentation on this machine";
    EXPECT_TRUE(listed.contains(QString::fromLatin1(expected))) << expected;
  }
  for (const auto& package : *loaded) EXPECT_FALSE(package.licences.isEmpty()) << package.name.toStdString();
}

TEST(EmbeddedLicences, TheProjectsOwnPicturesAreListed) {
  forgetPackageLicences();
  setLicenceSource({});
  const auto loaded = loadLicenceEntries();
  ASSERT_TRUE(loaded.has_value());
  const auto own = std::find_if(loaded->begin(), loaded->end(),
                                [](const PackageLicences& p) { return p.name.contains(QStringLiteral("eigene Grafiken")); });
  ASSERT_NE(own, loaded->end());
  ASSERT_FALSE(own->licences.isEmpty());
  EXPECT_TRUE(own->licences.first().join(u' ').contains(QStringLiteral("images/velmorlogo.webp")));
}

}  // namespace
}  // namespace tolvane::shell
