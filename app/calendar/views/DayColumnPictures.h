#pragma once
// The painted pixels of day columns, kept for the run across views,
// selections, filters and pages: a column of a day canvas's kept picture,
// under the geometry of the canvas that painted it and the day model it
// shows. A column whose model paints the same as a kept one, on a canvas of
// the same geometry, takes the kept pixels instead of being painted again,
// so that switching back to a state seen before (another therapist shown
// again, a search cleared, the week before) paints nothing anew. Evicted by
// size (and at 256 columns), the least recently used first, and as soon as
// no later frame is likely to take them: a picture of a model whose every
// tile shows an item that no list holds any more (the first view's and the
// stored week's items once the whole list replaced them), and a picture of
// a column without tiles once the same day was kept from another model (the
// empty week painted before its rows came, at any geometry).
// A model found again is kept in place of the one painted (it paints the
// same): the picture then holds the newest list's items, not the list's
// before. UI thread only.

#include <QDate>
#include <QImage>
#include <QSize>

#include <list>
#include <map>

namespace tolvane {

struct CalendarDayModel;

// Whether two day models paint the same pixels: the same day, slot grids
// whose every part is painted alike, and tiles that paint the same in the
// same order.
bool dayModelsPaintSame(const CalendarDayModel& a, const CalendarDayModel& b);

// What a day column's pixels depend on besides its model: the canvas's
// geometry (the hour lines and day separators over it) and the picture's
// format and scale.
struct DayColumnGeometry {
  QDate day;
  int index = 0;
  QSize canvas;
  double ruler = 0;
  double columnWidth = 0;
  double pixelsPerMinute = 0;
  int days = 0;
  int startHour = 0;
  int endHour = 0;
  int subLines = 0;
  QImage::Format format = QImage::Format_Invalid;
  qreal scale = 1;
  bool operator==(const DayColumnGeometry&) const = default;
};

class DayColumnPictures {
 public:
  static DayColumnPictures& instance();

  // Rows of one band of a column as painted: the pixels, whose first row
  // is `top` rows below the band's top.
  struct Rows {
    int top = 0;
    QImage pixels;
  };
  // The kept bands of the column (by their index from the top), painted
  // from a model that paints the same under the same geometry; none when
  // nothing is kept. Valid until the next `keep`.
  const std::map<int, Rows>* find(const DayColumnGeometry& geometry, const CalendarDayModel& model);
  // Keeps rows of bands of the column as painted from `model`; rows that
  // reach fewer pixels than the ones kept of a band are left out.
  void keep(const DayColumnGeometry& geometry, const CalendarDayModel& model, std::map<int, Rows> bands);
  // The kept picture of a model that paints as `model` holds `model` from
  // now on (a canvas whose column's new model painted as its shown one).
  void takeNewerModel(const DayColumnGeometry& geometry, const CalendarDayModel& model);
  // Lets go of the pictures of models whose every tile shows an item held
  // by that picture alone (see above); for a canvas after its lookups.
  void letGoOfSuperseded();
  void clear();
  // The most bytes of pixels kept (64 MiB unless set).
  void setLimit(qint64 bytes);
  qint64 bytes() const { return bytes_; }

 private:
  struct Entry;
  Entry* lookup(const DayColumnGeometry& geometry, const CalendarDayModel& model);
  void evict();
  void drop(std::list<Entry>::iterator entry);

  std::list<Entry> entries_;  // the most recently used first
  qint64 bytes_ = 0;
  qint64 limit_ = qint64(64) << 20;
};

}  // namespace tolvane
