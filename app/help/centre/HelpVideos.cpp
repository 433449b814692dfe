/*
 * Reads the video catalogue from JSON and turns its entries into links, labels and chapter
 * lookups. helpVideoCatalogue() parses the built-in file once, and the other functions work on
 * whatever catalogue or video they are given. helpVideoLink() is the one place that decides
 * whether a video can be opened. extractHelpVideoLinks() goes the opposite way, from links in a
 * reply back to catalogue entries with their starts.
 */
#include "help/centre/HelpVideos.h"

#include "core/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tolvane::help {

// Only broken JSON or a root that is not an object fails. A missing field becomes an empty text, 0
// or an empty list, and a missing host merely leaves the catalogue without links of that kind.
std::optional<HelpVideoCatalogue> parseHelpVideoCatalogue(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  HelpVideoCatalogue c;
  c.watchHost = root.value(QStringLiteral("watchHost")).toString().trimmed();
  c.shortHost = root.value(QStringLiteral("shortHost")).toString().trimmed();
  for (const QJsonValue& v : root.value(QStringLiteral("videos")).toArray()) {
    const QJsonObject o = v.toObject();
    HelpVideo video;
    video.videoId = o.value(QStringLiteral("videoId")).toString().trimmed();
    video.title = o.value(QStringLiteral("title")).toString();
    video.description = o.value(QStringLiteral("description")).toString();
    video.thumbnailAsset = o.value(QStringLiteral("thumbnailAsset")).toString();
    for (const QJsonValue& ch : o.value(QStringLiteral("chapters")).toArray())
      video.chapters << HelpVideoChapter{ch.toObject().value(QStringLiteral("startSeconds")).toInt(),
                                         ch.toObject().value(QStringLiteral("title")).toString()};
    // chapterAt() relies on this order.
    std::sort(video.chapters.begin(), video.chapters.end(),
              [](const HelpVideoChapter& a, const HelpVideoChapter& b) { return a.startSeconds < b.startSeconds; });
    // A video without a title is dropped; one without an id stays and is shown as not playable.
    if (!video.title.isEmpty()) c.videos << video;
  }
  return c;
}

const HelpVideoCatalogue& helpVideoCatalogue() {
  // Runs at the first call only. A failure is kept as well: the catalogue then stays empty until
  // the program ends, and the log line appears once.
  static const HelpVideoCatalogue catalogue = [] {
    QFile file(QStringLiteral(":/help/help_videos.json"));
    if (file.open(QIODevice::ReadOnly))
      if (std::optional<HelpVideoCatalogue> c = parseHelpVideoCatalogue(file.readAll())) return *c;
    log(QStringLiteral("❌ Erklärvideos nicht lesbar: help_videos.json"));
    return HelpVideoCatalogue{};
  }();
  return catalogue;
}

// Minutes are not split into hours (3725 gives "62:05"), and a negative value gives "0:00".
QString formatVideoOffset(int seconds) {
  const int s = std::max(0, seconds);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<HelpVideoChapter> chapterAt(const HelpVideo& video, int seconds) {
  std::optional<HelpVideoChapter> found;
  // Later matches replace earlier ones: with chapters at 0, 43 and 92, second 60 ends on the one
  // at 43. A time before the first chapter finds none.
  for (const HelpVideoChapter& c : video.chapters)
    if (c.startSeconds <= seconds) found = c;
  return found;
}

QString helpVideoLink(const HelpVideoCatalogue& catalogue, const HelpVideo& video, std::optional<int> startSeconds) {
  if (catalogue.watchHost.isEmpty() || video.videoId.isEmpty()) return {};
  QString link = QStringLiteral("https://%1/watch?v=%2").arg(catalogue.watchHost, video.videoId);
  if (startSeconds && *startSeconds >= 1) link += QStringLiteral("&t=%1s").arg(*startSeconds);
  return link;
}

std::optional<QString> helpVideoOffsetLine(const HelpVideo& video, std::optional<int> startSeconds) {
  if (!startSeconds || *startSeconds <= 0) return std::nullopt;
  // Shows the requested start, not the chapter's: 95 in a chapter that begins at 92 reads "Ab
  // 1:35" with that chapter's title.
  QString line = QStringLiteral("Ab ") + formatVideoOffset(*startSeconds);
  if (const std::optional<HelpVideoChapter> c = chapterAt(video, *startSeconds)) line += QStringLiteral(" · ") + c->title;
  return line;
}

QString helpVideoTooltip(std::optional<int> startSeconds) {
  if (!startSeconds || *startSeconds <= 0) return QStringLiteral("Auf YouTube ansehen");
  return QStringLiteral("Auf YouTube ab ") + formatVideoOffset(*startSeconds) + QStringLiteral(" ansehen");
}

QString helpVideoUnavailableText() { return QStringLiteral("Dieses Video ist hier nicht hinterlegt."); }

QString helpVideosUnavailableText() {
  return QStringLiteral("Die Erklärvideos sind hier nicht hinterlegt und lassen sich nicht abspielen. Die Kapitel "
                        "zeigen, was sie erklären.");
}

bool anyHelpVideoPlays(const HelpVideoCatalogue& catalogue) {
  for (const HelpVideo& video : catalogue.videos)
    if (!helpVideoLink(catalogue, video).isEmpty()) return true;
  return false;
}

// The link pattern is built on each call because the hosts come from the catalogue; they are
// escaped so that their dots match only dots. With neither host set the reply comes back
// unchanged.
ReplyVideos extractHelpVideoLinks(const QString& reply, const HelpVideoCatalogue& catalogue) {
  ReplyVideos out{reply, {}};
  QStringList hosts;
  if (!catalogue.watchHost.isEmpty())
    hosts << QRegularExpression::escape(catalogue.watchHost) + QStringLiteral("/watch\\?(?:[^\\s]*&)?v=");
  if (!catalogue.shortHost.isEmpty()) hosts << QRegularExpression::escape(catalogue.shortHost) + QStringLiteral("/");
  if (hosts.isEmpty()) return out;
  // The id is the first 11 fitting characters; the rest of the word, parameters and closing
  // punctuation included, belongs to the match and is removed with it.
  const QRegularExpression link(QStringLiteral("(?:https?://)?(?:") + hosts.join(QLatin1Char('|')) +
                                QStringLiteral(")([A-Za-z0-9_-]{11})\\S*"));
  // Takes "t=92", "t=92s" and "start=92". The lookahead refuses "t=1m32s", which would otherwise
  // be read as 1 second, so that link has no start.
  static const QRegularExpression start(QStringLiteral("[?&](?:t|start)=(\\d+)s?(?![\\w])"));
  QString text;
  qsizetype at = 0;
  for (auto it = link.globalMatch(reply); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString id = m.captured(1);
    const auto video = std::find_if(catalogue.videos.cbegin(), catalogue.videos.cend(),
                                    [&](const HelpVideo& v) { return v.videoId == id; });
    if (video == catalogue.videos.cend()) continue;  // another video stays as it was written
    // Copies what stands between the last removed link and this one. A skipped link does not move
    // `at`, so it is copied along here or after the loop. Spaces on both sides of a removed link
    // remain.
    text += reply.mid(at, m.capturedStart() - at);
    at = m.capturedEnd();
    HelpVideoReference ref{*video, std::nullopt};
    // A number too large for int becomes 0, which the link and the labels treat like no start.
    if (const QRegularExpressionMatch s = start.match(m.captured(0)); s.hasMatch()) ref.startSeconds = s.captured(1).toInt();
    // The same video with another start is an entry of its own; a repeated link is still cut from
    // the text.
    if (!out.videos.contains(ref)) out.videos << ref;
  }
  text += reply.mid(at);
  out.text = text;
  return out;
}

}  // namespace tolvane::help
