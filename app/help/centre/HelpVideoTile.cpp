/*
 * Paints a help video as a clickable card and builds the chapter lists and the page of all videos
 * around it. Whether a video can be opened hangs on one value, the watch link: a tile works it out
 * once in its constructor, and an empty one dims the play button, adds a note and turns a click
 * into a tooltip. Clicks on tiles and chapters go to the caller's action if there is one, else to
 * openHelpVideoLink(). The catalogue is read only while the widgets are built; a tile keeps its
 * own copy of its video.
 */
#include "help/centre/HelpVideoTile.h"

#include "help/centre/CentreScroll.h"
#include "ui/theme/Assets.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvane::help {

namespace {

constexpr ui::IconGlyph kPlayIcon{0xE037};     // play_arrow
constexpr ui::IconGlyph kMoreIcon{0xE8B5};     // schedule
constexpr double kRadius = 24;

// Draws `text` in at most `lines` lines from `top`, the last one cut with
// an ellipsis; answers the bottom.
qreal drawLines(QPainter& p, const QString& text, const QFont& font, qreal left, qreal top, qreal width, int lines) {
  // A line's length is known only after setLineWidth(), so each line is made, given its width and
  // then read back. Short text ends the loop early, and the returned bottom covers just the lines
  // drawn.
  QTextLayout layout(text, font);
  layout.beginLayout();
  qreal y = top;
  const QFontMetricsF metrics(font);
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // Only the last permitted line is cut, and only if text is left after it: the whole remainder
    // then goes to elidedText(), which fits it into one line.
    const bool last = i == lines - 1 && line.textStart() + line.textLength() < text.size();
    const QString part = last ? metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width)
                              : text.mid(line.textStart(), line.textLength()).trimmed();
    p.setFont(font);
    p.drawText(QPointF(left, y + metrics.ascent()), part);
    y += metrics.height();
  }
  layout.endLayout();
  return y;
}

}  // namespace

void openHelpVideoLink(const QString& link) {
  if (!link.isEmpty()) QDesktopServices::openUrl(QUrl(link));
}

// link_ is built from video_ because `video` has been moved from by then. This needs video_
// declared before link_ in the class, since members are initialised in that order.
HelpVideoTile::HelpVideoTile(const HelpVideoCatalogue& catalogue, HelpVideo video, std::optional<int> startSeconds,
                             Open onOpen, QWidget* parent)
    : QWidget(parent),
      video_(std::move(video)),
      start_(startSeconds),
      link_(helpVideoLink(catalogue, video_, startSeconds)),
      onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("help_video_") + video_.videoId);
  if (!video_.thumbnailAsset.isEmpty()) picture_.load(ui::assetPath(video_.thumbnailAsset));
  setToolTip(canPlay() ? helpVideoTooltip(start_ && *start_ > 0 ? start_ : std::nullopt) : helpVideoUnavailableText());
  if (canPlay()) setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts ask heightForWidth() only if the policy carries this flag.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Takes effect below a width of 214, where 16 : 9 gives less than 120 (213 gives 119).
  setMinimumHeight(120);
}

void HelpVideoTile::open() {
  if (!canPlay()) {
    // A click on a video that is not there says so at once.
    QToolTip::showText(mapToGlobal(rect().center()), helpVideoUnavailableText(), this);
    return;
  }
  if (onOpen_)
    onOpen_(link_);
  else
    openHelpVideoLink(link_);
}

void HelpVideoTile::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the tile and released outside opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void HelpVideoTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  QPainterPath card;
  card.addRoundedRect(box, kRadius, kRadius);
  // The clip holds for everything painted after it, so the picture and the shade both end at the
  // rounded corners.
  p.setClipPath(card);
  if (!picture_.isNull()) {
    // Cropped to cover.
    const QSizeF scaled = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 400 × 300 picture on a 320 × 180 tile is scaled to 320 × 240 and starts at y = -30, so 30
    // pixels are cut off at the top and at the bottom.
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawImage(target, picture_);
  } else {
    p.fillRect(box, ui::secondaryColor(this));
  }
  // Clear down to 45 % of the height, then darker towards the bottom, so that the white text stays
  // readable on a bright picture.
  QLinearGradient shade(box.topLeft(), box.bottomLeft());
  shade.setColorAt(0.45, QColor(0, 0, 0, 0));
  shade.setColorAt(1.0, QColor(0, 0, 0, int(0.87 * 255)));
  p.fillRect(box, shade);

  // The play button; dimmed when the video cannot be opened here.
  const QRectF play(box.center().x() - 28, box.center().y() - 28 - box.height() * 0.08, 56, 56);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, canPlay() ? 235 : 90));
  p.drawEllipse(play);
  ui::paintIcon(p, play, kPlayIcon, 34, canPlay() ? QColor(0x06, 0x67, 0x5F) : QColor(255, 255, 255, 160));
  if (!canPlay()) {
    QFont note = font();
    note.setPixelSize(12);
    note.setWeight(QFont::DemiBold);
    p.setFont(note);
    const QString text = helpVideoUnavailableText();
    const QFontMetricsF metrics(note);
    // At most the tile's width less 16 on either side; the note is elided to the pill's width less
    // its 20 of padding.
    const QRectF pill(16, 14, std::min(metrics.horizontalAdvance(text) + 20, box.width() - 32), metrics.height() + 8);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, pill.width() - 20));
    p.setPen(Qt::NoPen);
  }

  p.setPen(Qt::white);
  QFont title = font();
  title.setPixelSize(16);
  title.setWeight(QFont::Bold);
  QFont small = font();
  small.setPixelSize(12);
  const qreal inner = box.width() - 32;
  const std::optional<QString> offset = offsetLine();
  // A tile with a start above 0 shows the offset line in place of the description, on one line
  // instead of up to four.
  const QString second = offset.value_or(video_.description);
  const int secondLines = offset ? 1 : 4;
  // Laid out from the bottom: the second text's lines, then the title.
  const qreal smallHeight = QFontMetricsF(small).height();
  // An estimate from the unwrapped width: a text 700 wide over an inner width of 288 gives 2 + 1 =
  // 3 lines. The lower limit of 1 on the divisor covers tiles no wider than their margins.
  const int shownSecond = std::min<int>(secondLines, std::max(1, int(QFontMetricsF(small).horizontalAdvance(second) /
                                                                        std::max<qreal>(inner, 1)) + 1));
  const qreal titleHeight = QFontMetricsF(title).height() * 2;
  // Two title lines are always reserved. On a 320 × 180 tile with line heights of 19 and 15, one
  // second line puts the title at 180 - 16 - 15 - 38 = 111. Two lines would give 96, but the play
  // button ends at 103.6, so the title is pushed down to 107.6.
  qreal top = box.bottom() - 16 - shownSecond * smallHeight - titleHeight;
  top = std::max(top, play.bottom() + 4);
  // The second text follows the title's real bottom, so a title of one line leaves no gap.
  const qreal afterTitle = drawLines(p, video_.title, title, 16, top, inner, 2);
  p.setPen(QColor(255, 255, 255, 220));
  drawLines(p, second, small, 16, afterTitle + 2, inner, secondLines);
}

// The list is returned without a parent, so the caller has to place it in a layout or delete it.
// `styleFrom` only lends its text colour.
QWidget* helpVideoChapterList(const HelpVideoCatalogue& catalogue, const HelpVideo& video, HelpVideoTile::Open onOpen,
                              QWidget* styleFrom) {
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("help_video_chapters"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QColor text = ui::onPrimaryColor(styleFrom);
  // Host and id are the same for every chapter, so the link without a start decides for the whole
  // list.
  const bool playable = !helpVideoLink(catalogue, video).isEmpty();
    for (const HelpVideoChapter& chapter : video.chapters) {
      const QString at = playable ? helpVideoLink(catalogue, video, chapter.startSeconds) : QString();
      QColor ink = text;
      ink.setAlphaF(playable ? 1.0 : 0.8);
      const QString offset = QStringLiteral("<span style=\"font-family: monospace\">%1</span>")
                                 .arg(formatVideoOffset(chapter.startSeconds));
      // The label reads rich text, so a "<" or "&" in a title has to be escaped. The link text is
      // filled by one arg() call with four strings, which leaves a "%2" inside a title as it is.
      const QString title = chapter.title.toHtmlEscaped();
      // A chapter of a video that can be opened here is a link to its start.
      auto* row = new QLabel(at.isEmpty() ? offset + QStringLiteral("&nbsp;&nbsp;") + title
                                          : QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none\">%3"
                                                           "&nbsp;&nbsp;%4</a>")
                                                .arg(at.toHtmlEscaped(), ink.name(QColor::HexRgb), offset, title));
      row->setObjectName(QStringLiteral("help_video_chapter"));
      row->setTextFormat(Qt::RichText);
      row->setWordWrap(true);
      // The alpha form carries the 0.8 of a chapter that cannot be opened. The link's own colour
      // has no alpha, which loses nothing, as links appear only with full ink.
      row->setStyleSheet(QStringLiteral("color: %1; padding: 2px 0;").arg(ink.name(QColor::HexArgb)));
      if (!at.isEmpty()) {
        row->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        row->setToolTip(helpVideoTooltip(chapter.startSeconds > 0 ? std::optional<int>(chapter.startSeconds) : std::nullopt));
        // The lambda keeps its own copy of onOpen, since clicks come long after this function has
        // returned.
        QObject::connect(row, &QLabel::linkActivated, row, [onOpen](const QString& link) {
          if (onOpen)
            onOpen(link);
          else
            openHelpVideoLink(link);
        });
      }
      column->addWidget(row);
    }
  return list;
}

HelpVideosView::HelpVideosView(const HelpVideoCatalogue& catalogue, HelpVideoTile::Open onOpen, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("help_videos_view"));
  QVBoxLayout* column = scrollingCentreColumn(this, 0);
  const QColor text = ui::onPrimaryColor(this);
  // An empty catalogue counts as not playable too, so the page then shows this notice and the
  // closing hint.
  if (!anyHelpVideoPlays(catalogue)) {
    auto* notice = new QLabel(helpVideosUnavailableText());
    notice->setObjectName(QStringLiteral("help_videos_unavailable"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: %1; padding-bottom: 8px;").arg(text.name(QColor::HexArgb)));
    column->addWidget(notice);
  }
  for (const HelpVideo& video : catalogue.videos) {
    // Without a start, so the tile shows the video's description rather than an offset line.
    auto* tile = new HelpVideoTile(catalogue, video, std::nullopt, onOpen);
    column->addWidget(tile);
    column->addSpacing(8);
    column->addWidget(helpVideoChapterList(catalogue, video, onOpen, this));
    column->addSpacing(16);
  }
  auto* more = new QWidget;
  more->setObjectName(QStringLiteral("help_videos_more_hint"));
  auto* moreRow = new QHBoxLayout(more);
  moreRow->setContentsMargins(0, 0, 0, 0);
  QColor faded = text;
  faded.setAlphaF(0.75);
  auto* icon = new QLabel(ui::iconText(kMoreIcon));
  icon->setFont(ui::iconFont(kMoreIcon.style, 16));
  icon->setStyleSheet(QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
  auto* line = new QLabel(QStringLiteral("Weitere Erklärvideos folgen."));
  line->setStyleSheet(QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
  moreRow->addWidget(icon);
  moreRow->addWidget(line, 1);
  column->addWidget(more);
  // Takes up the spare height, so that a short page stays at the top.
  column->addStretch(1);
}

}  // namespace tolvane::help
