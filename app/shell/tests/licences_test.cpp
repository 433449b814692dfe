// The licence list: grouping and order of the entries, the run's memo, the
// page's states and the build's embedded list.

#include "shell/info/Licences.h"
#include "shell/info/LicensesPage.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "ui/text/ThemedText.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace tolvane::shell {
namespace {

using tolvane::testing::runUntil;

// Swaps in a licence source for one test. Sources here often capture locals by reference, so the
// scope is declared after those variables and ends before they do.
class LicenceSourceScope {
 public:
  explicit LicenceSourceScope(LicenceSource source) {
    // The memo is kept for the whole process. Without dropping it, a list loaded by an earlier
    // test would answer and the new source would not be called.
    forgetPackageLicences();
    setLicenceSource(std::move(source));
  }
  ~LicenceSourceScope() {
    setLicenceSource({});
    // Dropped again on the way out, or the list from the test's source would reach the next test.
    forgetPackageLicences();
  }
};

// Keeps the order of the list, so comparing the names also checks the sorting.
QStringList listedNames(const PackageLicenceList& list) {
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
  // The counts are licence texts per package: two entries for Qt Core give 2, while one entry
  // naming three packages gives 1 for each of them.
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
    EXPECT_EQ(listedNames(grouped), c.expectedNames) << c.what;
    // The bound is the shorter of the two lists. A result of the wrong length then fails on the
    // names above and does not index past its end.
    for (int i = 0; i < std::min<int>(grouped.size(), c.expectedCounts.size()); ++i)
      EXPECT_EQ(grouped[i].licences.size(), c.expectedCounts[i]) << c.what;
  }
  const auto both = groupLicenceEntries({{{"Qt Core"}, {"a"}}, {{"Qt Core"}, {"b", "c"}}});
  // Texts of one package stay separate lists in the order of their entries. Merged into one they
  // would read a, b, c, and it would be lost where a licence ends.
  EXPECT_EQ(both[0].licences, (QList<QStringList>{{"a"}, {"b", "c"}}));
}

TEST(LicenceParsing, TextIsSplitAtBlankLines) {
  const auto entries = parseLicenceList(
      R"([{"packages":["QCoro"],"text":"Files: *\nLicense: MIT\n\nLicense: MIT\n Permission is granted\n \n\n\n"}])");
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].packages, QStringList{"QCoro"});
  // A line holding only a space counts as blank too, and the run of empty lines at the end adds no
  // empty paragraph. The space before "Permission" stays, since only paragraphs are cut here.
  EXPECT_EQ(entries[0].paragraphs, (QStringList{"Files: *\nLicense: MIT", "License: MIT\n Permission is granted"}));
  // Broken JSON must throw and not give an empty list, because the page shows those two cases
  // differently.
  EXPECT_THROW(parseLicenceList("{"), std::exception);
  // Valid JSON of the wrong shape is refused in the same way.
  EXPECT_THROW(parseLicenceList(R"([{"packages":"x"}])"), std::exception);
}

// A small machine-readable copyright file: header, two groups of files
// and a licence text with a paragraph break.
constexpr char kCopyrightFixture[] = R"(Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: qcoro
Source: https://qcoro.github.io

Files: *
Copyright: 2021-2022, Daniel Example <dan@example.org>
           2023 Other Author
License: MIT

Files: debian/*
Copyright: Copyright 2022 Deb Packager
License: MIT or GPL-2+
Comment: The packaging follows the upstream licence.

License: MIT
 Permission is hereby granted, free of charge, to any person obtaining
 a copy of this software.
 .
 THE SOFTWARE IS PROVIDED "AS IS".
)";

TEST(LicenceParsing, AMachineReadableCopyrightFileBecomesText) {
  const ReadableLicence readable = readableLicence(QString::fromUtf8(kCopyrightFixture));
  // MIT is named by a group of files and again by the licence text but is listed once. "MIT or
  // GPL-2+" stays one name and is not split at "or".
  EXPECT_EQ(readable.licenceNames, (QStringList{"MIT", "MIT or GPL-2+"}));
  const QString text = readable.paragraphs.join(QStringLiteral("\n\n"));
  // No field name of the file format may open a line of the readable text; the reader sees German
  // labels such as "Dateien:" and "Lizenz:" instead.
  for (const QString& line : text.split(u'\n'))
    for (const char* field : {"Format:", "Files:", "Copyright:", "License:", "Upstream-Name:", "Source:", "Comment:"})
      EXPECT_FALSE(line.startsWith(QLatin1String(field))) << line.toStdString();
  // Copyright holders keep one line each, marked once.
  EXPECT_TRUE(readable.paragraphs.contains(
      "Dateien: *\n© 2021-2022, Daniel Example <dan@example.org>\n© 2023 Other Author\nLizenz: MIT"));
  EXPECT_TRUE(text.contains("\nCopyright 2022 Deb Packager\n")) << text.toStdString();
  // The licence text flows into paragraphs at its "." lines.
  EXPECT_TRUE(readable.paragraphs.contains(
      "Permission is hereby granted, free of charge, to any person obtaining a copy of this software."));
  // The "." line of the fixture ends the paragraph before it. Without that rule both sentences
  // would run together.
  EXPECT_TRUE(readable.paragraphs.contains(R"(THE SOFTWARE IS PROVIDED "AS IS".)"));
  EXPECT_TRUE(readable.paragraphs.contains("Quelle: https://qcoro.github.io"));
  EXPECT_TRUE(readable.paragraphs.contains("The packaging follows the upstream licence."));
}

TEST(LicenceParsing, VersionsAndLicenceNamesReachThePackagesRow) {
  // Versions go with packages by position: "0.8.0-2" belongs to QCoro Network. The second object
  // has no versions and must still parse.
  QJsonArray list{QJsonObject{{"packages", QJsonArray{"QCoro", "QCoro Network"}},
                              {"versions", QJsonArray{"0.8.0-1", "0.8.0-2"}},
                              {"text", QString::fromUtf8(kCopyrightFixture)}},
                  QJsonObject{{"packages", QJsonArray{"Lexend"}},
                              {"text", "Copyright 2019 The Lexend Project Authors\n\n"
                                       "This Font Software is licensed under the SIL Open Font License, Version 1.1."}}};
  const auto grouped = groupLicenceEntries(parseLicenceList(QJsonDocument(list).toJson()));
  // The first entry names two packages and the second one, which makes three rows, sorted as
  // Lexend, QCoro, QCoro Network.
  ASSERT_EQ(grouped.size(), 3);
  // The plain text has no licence field, so the name is picked out of its sentence: "SIL Open Font
  // License, Version 1.1" becomes "SIL Open Font License 1.1".
  EXPECT_EQ(licenceSummary(grouped[0]), QStringLiteral("Lizenz: SIL Open Font License 1.1"));  // Lexend, no version
  EXPECT_EQ(licenceSummary(grouped[1]), QStringLiteral("Version 0.8.0-1 · Lizenz: MIT, MIT or GPL-2+"));
  EXPECT_EQ(grouped[2].version, QStringLiteral("0.8.0-2"));
  EXPECT_EQ(grouped[0].licences.first().size(), 2);  // a plain text keeps its paragraphs
}

TEST(LicenceMemo, ASuccessfulLoadIsKeptAndAFailedOneIsTriedAgain) {
  int calls = 0;
  bool fail = true;
  // The source reads fail by reference, so the test can repair it between two loads.
  LicenceSourceScope scope([&] {
    ++calls;
    if (fail) throw std::runtime_error("kaputt");
    return QList<LicenceEntry>{{{"QCoro"}, {"MIT"}}};
  });
  auto first = loadPackageLicences();
  // Waiting for the end also means that no load is still using calls or fail when the test reads
  // or changes them.
  first.waitForFinished();
  // A failed load comes back as an empty optional; the exception from the source does not reach
  // the caller.
  EXPECT_FALSE(first.result().has_value());
  fail = false;
  auto second = loadPackageLicences();
  second.waitForFinished();
  ASSERT_TRUE(second.result().has_value());
  auto third = loadPackageLicences();
  third.waitForFinished();
  // One failed call and one good one. The third load is answered from the memo; had the failure
  // been kept, the count would have stopped at 1.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(listedNames(*third.result()), QStringList{"QCoro"});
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
    // The page lives in a block of its own, so it is gone before the second one opens. What that
    // one shows can only come from the memo.
    LicensesPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(runUntil([&] { return page.state() != LicensesPage::State::waiting; }));
    EXPECT_EQ(page.state(), LicensesPage::State::failed);
    fail = false;
    // retry() must leave the failed state before it returns. Otherwise the wait below would end at
    // once on the old state.
    page.retry();
    ASSERT_TRUE(runUntil([&] { return page.state() != LicensesPage::State::waiting; }));
    EXPECT_EQ(page.state(), LicensesPage::State::list);
    EXPECT_EQ(listedNames(page.packages()), (QStringList{"Alpha", "zeta"}));
  }
  LicensesPage reopened;
  EXPECT_EQ(reopened.state(), LicensesPage::State::waiting);  // nothing read before the first show
  reopened.show();
  // No events are processed between show() and this check, so a list in the memo has to be taken
  // over inside show() without a moment of waiting.
  EXPECT_EQ(reopened.state(), LicensesPage::State::list);
  // The failure and the retry; reopening the page adds no call.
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
  // Gives a load queued by the constructor the chance to run, so the zero below means that none
  // was started.
  tolvane::testing::drainEvents();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(page.state(), LicensesPage::State::waiting);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.state() == LicensesPage::State::list; }));
  page.hide();
  // A second show must not read again. The events are drained before counting, so a late load
  // would be seen.
  page.show();
  tolvane::testing::drainEvents();
  EXPECT_EQ(calls, 1);
}

TEST(LicensesPageStates, AnEmptyListSaysSo) {
  LicenceSourceScope scope([] { return QList<LicenceEntry>{}; });
  LicensesPage page;
  page.show();
  // Waits for any result and not for the empty state, so a wrong state is reported by name and not
  // as a timeout.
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
  // In landscape the list starts at 72, with a table header above it; in portrait it starts at
  // 140, below a floating bar.
  EXPECT_EQ(page->listTopSpace(), 72);
  EXPECT_NE(page->findChild<QWidget*>("licenceTableHeader"), nullptr);
  window.resize(700, 1000);
  page->resize(window.size());
  tolvane::testing::drainEvents();
  EXPECT_EQ(page->listTopSpace(), 140);
  // findChild also finds hidden widgets, so the header must really be deleted on the change of
  // orientation.
  EXPECT_EQ(page->findChild<QWidget*>("licenceTableHeader"), nullptr);
  EXPECT_NE(page->findChild<QWidget*>("licenceFloatingBar"), nullptr);
}

// Collects the text of each themed label at any depth below the page, hidden ones included.
QStringList shownTexts(const QWidget& page) {
  QStringList out;
  for (const auto* text : page.findChildren<ui::ThemedText*>()) out << text->text();
  return out;
}

// The page a row of the list opens, as the page registry builds it.
TEST(LicenseTextPageRoute, ShowsEveryTextParagraphByParagraphUnderItsFixedTitle) {
  // Three texts are passed and the middle one is empty. It must leave no trace, not even an empty
  // paragraph.
  const RouteObject route(QStringLiteral("LicenseRoute"),
                          shareRouteArgs(LicenseRouteArgs{std::nullopt, QStringLiteral("QCoro"),
                                                          {QStringLiteral("MIT License\n\nCopyright 2020 QCoro\n\n"
                                                                          "Permission is hereby granted"),
                                                           QString(), QStringLiteral("Second text")}}));
  QWidget window;
  window.resize(1200, 800);
  // Built through the registry and not by the constructor, so the test also covers the way from
  // the route's arguments to the page.
  auto* page = buildRoutePage(RoutePageRequest{route, false, &window});
  ASSERT_NE(page, nullptr);
  page->resize(window.size());
  window.show();
  tolvane::testing::drainEvents();

  const QStringList shown = shownTexts(*page);
  EXPECT_TRUE(shown.contains(QStringLiteral("Lizenz"))) << shown.join(u'|').toStdString();
  // The title is the same for each package, so the name given in the route must not appear
  // anywhere.
  EXPECT_FALSE(shown.contains(QStringLiteral("QCoro")));
  QStringList paragraphs;
  // Chosen by object name, which keeps the title out. The order matters for the comparison below.
  for (const auto* text : page->findChildren<ui::ThemedText*>(QStringLiteral("licenceParagraph"))) paragraphs << text->text();
  // The first text splits at its two blank lines into three paragraphs, and the last text adds the
  // fourth.
  EXPECT_EQ(paragraphs, (QStringList{QStringLiteral("MIT License"), QStringLiteral("Copyright 2020 QCoro"),
                                     QStringLiteral("Permission is hereby granted"), QStringLiteral("Second text")}));
  auto* textPage = qobject_cast<LicenseTextPage*>(page);
  ASSERT_NE(textPage, nullptr);
  EXPECT_EQ(textPage->textTopSpace(), 16);
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("licenceTextBar")), nullptr);

  window.resize(700, 1000);
  page->resize(window.size());
  tolvane::testing::drainEvents();
  // The text moves down from 16 to 156 in portrait, where the bar checked below lies over the
  // page.
  EXPECT_EQ(textPage->textTopSpace(), 156);
  EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("licenceTextBar")), nullptr);
  EXPECT_TRUE(shownTexts(*page).contains(QStringLiteral("Lizenz")));
  EXPECT_FALSE(shownTexts(*page).contains(QStringLiteral("QCoro")));
}

TEST(EmbeddedLicences, TheBuildCarriesTheLinkedPackages) {
  // The memo and any source left by another test are cleared, so the list comes from the default
  // source.
  forgetPackageLicences();
  setLicenceSource({});
  const auto loaded = loadLicenceEntries();
  ASSERT_TRUE(loaded.has_value());
  const QStringList listed = listedNames(*loaded);
  for (const char* expected : {"Qt Core", "Qt Widgets", "QCoro", "SQLCipher", "OpenSSL", "libsodium"}) {
    // Without this directory there is no package documentation to expect, so the test is skipped
    // before the first name is checked.
    if (!QFile::exists(QStringLiteral("/usr/share/doc")))
      GTEST_SKIP() << "no package documentation on this machine";
    EXPECT_TRUE(listed.contains(QString::fromLatin1(expected))) << expected;
  }
  // Holds for the whole list: a package without a text or without a recognised licence name fails
  // and is named in the message.
  for (const auto& package : *loaded) {
    EXPECT_FALSE(package.licences.isEmpty()) << package.name.toStdString();
    EXPECT_FALSE(package.licenceNames.isEmpty()) << package.name.toStdString();
  }
  const auto qcoro = std::find_if(loaded->begin(), loaded->end(), [](const PackageLicences& p) { return p.name == "QCoro"; });
  ASSERT_NE(qcoro, loaded->end());
  EXPECT_FALSE(qcoro->version.isEmpty());
  // The pictures are written only when the variable names a directory; a normal run ends before
  // this.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    LicensesPage list;
    list.resize(1200, 800);
    list.show();
    ASSERT_TRUE(runUntil([&] { return list.state() == LicensesPage::State::list; }));
    tolvane::testing::drainEvents();
    list.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/licence_list.png"));
    // The text page splits its texts at blank lines, so the paragraphs are joined with one to come
    // out the same.
    QStringList texts;
    for (const QStringList& paragraphs : qcoro->licences) texts << paragraphs.join(QStringLiteral("\n\n"));
    LicenseTextPage page(qcoro->name, texts);
    page.resize(1200, 800);
    page.show();
    tolvane::testing::drainEvents();
    page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/licence_text.png"));
  }
}

TEST(EmbeddedLicences, TheProjectsOwnPicturesAreListed) {
  forgetPackageLicences();
  setLicenceSource({});
  const auto loaded = loadLicenceEntries();
  ASSERT_TRUE(loaded.has_value());
  // Found by a part of the name, so the rest of the entry's title is free to change.
  const auto own = std::find_if(loaded->begin(), loaded->end(),
                                [](const PackageLicences& p) { return p.name.contains(QStringLiteral("eigene Grafiken")); });
  // Must stop here if the entry is missing, as the end iterator is dereferenced in the next lines
  // otherwise.
  ASSERT_NE(own, loaded->end());
  ASSERT_FALSE(own->licences.isEmpty());
  // All paragraphs of the first licence become one string, so it does not matter which of them
  // holds the words looked for.
  const QString text = own->licences.first().join(u' ');
  EXPECT_TRUE(text.contains(QStringLiteral("Tolvane-Zeichen"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("images/background/office.webp"))) << text.toStdString();
}

}  // namespace
}  // namespace tolvane::shell
