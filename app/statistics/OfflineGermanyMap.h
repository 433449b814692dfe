#pragma once
// The catchment map without map tiles: Web Mercator over the offline data
// of OfflineMapData.h, with drag and wheel zoom. Layers from the bottom: the
// state areas, the city names for the current camera, the patients' heat
// (radial blobs accumulated in an offscreen picture, then coloured by their
// strength) and the practice marker. UI thread only.

#include "core/SharedItems.h"
#include "model/Patient.h"
#include "statistics/OfflineMapData.h"

#include <QImage>
#include <QWidget>

namespace tolvane::statistics {

struct PatientHeatPoint {
  GeoPosition position;
  double weight = 1;
  bool operator==(const PatientHeatPoint&) const = default;
};
// One point per coordinate (six decimals), weighted by its patients, in
// the order the coordinates first appear; patients without a readable
// location are left out.
QList<PatientHeatPoint> patientHeatPoints(const QList<Shared<Patient>>& patients);

// The patients per postal-code area (the first two digits of a five-digit
// German postal code), most patients first, then by area; patients without
// such a code are left out. What the catchment card lists when no map can
// be drawn.
struct PostalAreaCount {
  QString area;  // "70"
  int patients = 0;
  bool operator==(const PostalAreaCount&) const = default;
};
QList<PostalAreaCount> postalAreaCounts(const QList<Shared<Patient>>& patients);
// "PLZ 70…: 12 Patienten" / "PLZ 01…: 1 Patient".
QString postalAreaLine(const PostalAreaCount& count);
// What the catchment card says without a drawable map: the map data is
// missing, or the patients have no positions; with postal codes, that the
// list below counts them by area.
QString catchmentWithoutMapText(bool mapDataMissing, bool anyPostalCode);

// The heat's colour for an accumulated strength 0..1: transparent below
// a trace, blue up to 0.5, violet at 0.8, red at 1.
QColor heatColour(double strength);

class OfflineGermanyMapLayer : public QWidget {
  Q_OBJECT
 public:
  explicit OfflineGermanyMapLayer(GeoPosition centre = kDefaultMapCentre, double zoom = 10, QWidget* parent = nullptr);

  // None (a failed load) draws the plain background.
  void setMapData(std::optional<OfflineMapData> data);
  void setHeatPoints(QList<PatientHeatPoint> points);
  void setPracticePosition(GeoPosition position);
  void setCamera(GeoPosition centre, double zoom);

  GeoPosition centre() const { return centre_; }
  double zoom() const { return zoom_; }
  bool hasMapData() const { return data_.has_value(); }
  // Widget pixels of a position at the current camera.
  QPointF project(const GeoPosition& position) const;
  GeoPosition unproject(const QPointF& point) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage heatImage() const;

  GeoPosition centre_;
  double zoom_;
  std::optional<OfflineMapData> data_;
  QList<PatientHeatPoint> heat_;
  GeoPosition practice_;
  std::optional<QPoint> dragFrom_;
  mutable QImage heatCache_;
  mutable bool heatDirty_ = true;
};

}  // namespace tolvane::statistics
