// The start video's dialog body: with the video not published here the
// tile cannot play and its chapters are listed; with an id the tile plays,
// and a click closes the dialog before the browser opens at the link.
#include "help/centre/HelpVideoTile.h"
#include "help/centre/HelpVideos.h"
#include "help/centre/StartVideoDialog.h"

#include "UiTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

TEST(StartVideoTest, AnUnpublishedVideoListsItsChaptersAndCannotPlay) {
  const HelpVideoCatalogue& catalogue = helpVideoCatalogue();
  ASSERT_FALSE(catalogue.videos.isEmpty());
  ASSERT_TRUE(catalogue.videos.first().videoId.isEmpty()) << "the file carries no id";
  std::unique_ptr<QWidget> body(startVideoBody(catalogue, [] {}));
  auto* tile = body->findChild<HelpVideoTile*>();
  ASSERT_NE(tile, nullptr);
  EXPECT_FALSE(tile->canPlay());
  // It says it cannot play, on the tile and in the dialog.
  EXPECT_EQ(tile->toolTip(), helpVideoUnavailableText());
  auto* notice = body->findChild<QLabel*>(QStringLiteral("start_video_unavailable"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->text().startsWith(helpVideoUnavailableText()));
  const auto chapters = body->findChildren<QLabel*>(QStringLiteral("help_video_chapter"));
  ASSERT_EQ(chapters.size(), 26);
  EXPECT_TRUE(chapters[3]->text().contains(QStringLiteral("1:32")));
  EXPECT_TRUE(chapters[3]->text().contains(QStringLiteral("Warteliste")));
  EXPECT_FALSE(chapters[3]->text().contains(QStringLiteral("href"))) << "no link without an id";
}

TEST(StartVideoTest, APublishedVideoClosesTheDialogThenOpensTheLink) {
  HelpVideoCatalogue catalogue = helpVideoCatalogue();
  catalogue.watchHost = QStringLiteral("video.example");
  catalogue.videos.first().videoId = QStringLiteral("Ab3_kLm9-Qz");
  QStringList steps;
  std::unique_ptr<QWidget> body(startVideoBody(
      catalogue, [&] { steps << QStringLiteral("closed"); }, [&](const QString& link) { steps << link; }));
  auto* tile = body->findChild<HelpVideoTile*>();
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->canPlay());
  EXPECT_EQ(body->findChild<QWidget*>(QStringLiteral("help_video_chapters")), nullptr);
  EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("start_video_unavailable")), nullptr);
  tile->open();
  ASSERT_EQ(steps.size(), 2);
  EXPECT_EQ(steps[0], QStringLiteral("closed"));
  EXPECT_EQ(steps[1], helpVideoLink(catalogue, catalogue.videos.first()));
  EXPECT_FALSE(steps[1].isEmpty());
}

// After the first-start wizard the dialog is offered only where the
// calendar video can be watched; the shipped catalogue has no id.
TEST(StartVideoTest, TheDialogIsOfferedOnlyForAPublishedVideo) {
  HelpVideoCatalogue published = helpVideoCatalogue();
  published.watchHost = QStringLiteral("video.example");
  published.videos.first().videoId = QStringLiteral("Ab3_kLm9-Qz");
  HelpVideoCatalogue noHost = published;
  noHost.watchHost.clear();
  const struct {
    const char* name;
    HelpVideoCatalogue catalogue;
    bool offered;
  } cases[] = {{"shipped without ids", helpVideoCatalogue(), false},
               {"an id without the site's host", noHost, false},
               {"no video at all", HelpVideoCatalogue{}, false},
               {"published", published, true}};
  for (const auto& c : cases) EXPECT_EQ(bool(startVideoDialogFor(c.catalogue)), c.offered) << c.name;
}

TEST(HelpVideosViewTest, ThePageSaysWhenNoVideoCanBePlayedHere) {
  HelpVideoCatalogue published = helpVideoCatalogue();
  published.watchHost = QStringLiteral("video.example");
  published.videos.first().videoId = QStringLiteral("Ab3_kLm9-Qz");
  const struct {
    const char* name;
    HelpVideoCatalogue catalogue;
    bool notice;
  } cases[] = {{"shipped without ids", helpVideoCatalogue(), true}, {"published", published, false}};
  for (const auto& c : cases) {
    HelpVideosView view(c.catalogue);
    auto* notice = view.findChild<QLabel*>(QStringLiteral("help_videos_unavailable"));
    EXPECT_EQ(notice != nullptr, c.notice) << c.name;
    if (notice) EXPECT_EQ(notice->text(), helpVideosUnavailableText());
    for (auto* tile : view.findChildren<HelpVideoTile*>())
      EXPECT_EQ(tile->toolTip() == helpVideoUnavailableText(), !tile->canPlay()) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::help
