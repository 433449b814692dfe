#pragma once
// A help video as a tile: its picture in 16 : 9 with rounded corners,
// darkened towards the bottom, a round play button, the title and the
// offset line (or the description). A click opens the watch link (the
// caller's action, else the system's browser). A video without an id is
// not published here: its play action is disabled.
//
// The videos view lists the catalogue's videos, each tile with its
// chapters below (a click on a chapter opens the video there, when it can
// be opened), and the line "Weitere Erklärvideos folgen.".
#include "help/centre/HelpVideos.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::help {

class HelpVideoTile : public QWidget {
  Q_OBJECT
 public:
  using Open = std::function<void(const QString& link)>;
  HelpVideoTile(const HelpVideoCatalogue& catalogue, HelpVideo video, std::optional<int> startSeconds = std::nullopt,
                Open onOpen = {}, QWidget* parent = nullptr);

  bool canPlay() const { return !link_.isEmpty(); }
  const QString& link() const { return link_; }
  std::optional<QString> offsetLine() const { return helpVideoOffsetLine(video_, start_); }
  // Opens the link; nothing without one.
  void open();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width * 9 / 16; }
  QSize sizeHint() const override { return {300, 169}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  HelpVideo video_;
  std::optional<int> start_;
  QString link_;
  Open onOpen_;
  QImage picture_;
};

// Opens a watch link in the system's browser.
void openHelpVideoLink(const QString& link);

// The video's chapters, one line each ("1:32  Warteliste"); a chapter of a
// video that can be opened here links to its start.
QWidget* helpVideoChapterList(const HelpVideoCatalogue& catalogue, const HelpVideo& video, HelpVideoTile::Open onOpen,
                              QWidget* styleFrom);

class HelpVideosView : public QWidget {
  Q_OBJECT
 public:
  explicit HelpVideosView(const HelpVideoCatalogue& catalogue, HelpVideoTile::Open onOpen = {},
                          QWidget* parent = nullptr);
};

}  // namespace tolvane::help
