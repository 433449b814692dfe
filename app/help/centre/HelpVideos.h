#pragma once
// The help videos: the catalogue the application carries (one file of
// data, with the video site's hosts and the videos' ids as settings), the
// chapters, the watch link with a start, and the video links the help
// assistant writes into a reply, which become video tiles.
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::help {

struct HelpVideoChapter {
  int startSeconds = 0;
  QString title;
  bool operator==(const HelpVideoChapter&) const = default;
};

struct HelpVideo {
  QString videoId;  // empty: not published here (no play action)
  QString title;
  QString description;
  QString thumbnailAsset;
  QList<HelpVideoChapter> chapters;  // ascending by start
  bool operator==(const HelpVideo&) const = default;
};

struct HelpVideoCatalogue {
  QString watchHost;  // e.g. the site's "www." host; empty: no links
  QString shortHost;  // its short-link host; empty: none
  QList<HelpVideo> videos;
};

struct HelpVideoReference {
  HelpVideo video;
  std::optional<int> startSeconds;
  bool operator==(const HelpVideoReference& o) const {
    return video.videoId == o.video.videoId && startSeconds == o.startSeconds;
  }
};

// The catalogue compiled into the program (assets/data/help_videos.json).
const HelpVideoCatalogue& helpVideoCatalogue();
// A catalogue read from the file's JSON text; an unreadable text gives none.
std::optional<HelpVideoCatalogue> parseHelpVideoCatalogue(const QByteArray& json);

// m:ss (43 → "0:43", 735 → "12:15").
QString formatVideoOffset(int seconds);
// The last chapter starting at or before `seconds`.
std::optional<HelpVideoChapter> chapterAt(const HelpVideo& video, int seconds);
// The watch link; "&t=<s>s" only for a start of at least 1 s. Empty
// without a host or an id.
QString helpVideoLink(const HelpVideoCatalogue& catalogue, const HelpVideo& video,
                      std::optional<int> startSeconds = std::nullopt);
// "Ab 1:32 · Warteliste" for a start above 0, else none.
std::optional<QString> helpVideoOffsetLine(const HelpVideo& video, std::optional<int> startSeconds);
// "Auf YouTube ansehen" / "Auf YouTube ab 1:32 ansehen".
QString helpVideoTooltip(std::optional<int> startSeconds);
// What a video that cannot be opened here says on its tile, and what the
// videos' page says when none of them can be.
QString helpVideoUnavailableText();
QString helpVideosUnavailableText();
// Whether any video of the catalogue can be opened.
bool anyHelpVideoPlays(const HelpVideoCatalogue& catalogue);

// The reply without the links to catalogue videos, and the videos they
// name in the order of their first link (a video with the same start once).
// Links to other videos stay in the text.
struct ReplyVideos {
  QString text;
  QList<HelpVideoReference> videos;
};
ReplyVideos extractHelpVideoLinks(const QString& reply, const HelpVideoCatalogue& catalogue);

}  // namespace tolvane::help
