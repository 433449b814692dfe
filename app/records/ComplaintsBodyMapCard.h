#pragma once
// The card "Beschwerden" of the patient page: the marks of every open
// complaint on one body picture, the complaints under the mouse as a
// tooltip, those under a long-pressed spot in a dialog, and a tap that opens
// the patient's complaints (or, without any, the new-complaint page). UI
// thread only.

#include "core/Stream.h"
#include "records/BodyMapCanvas.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane::shell {
struct RouteObject;
}

namespace tolvane::records {

// "2 aktive Beschwerden · 1 abgeschlossen"; empty without complaints.
QString complaintsCardSummary(const QList<PainArea>& complaints);
// The strokes of the open complaints, one separator between complaints
// (complaints without marks skipped).
StrokePoints complaintsCardMarks(const QList<PainArea>& complaints);

class ComplaintsBodyMapCard : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    std::optional<qint64> patientId;
    Stream<QList<PainArea>> complaints;
    std::function<void(const shell::RouteObject&)> pushRoute;
  };
  explicit ComplaintsBodyMapCard(Params params, QWidget* parent = nullptr);
  ~ComplaintsBodyMapCard() override;

  void setComplaints(const QList<PainArea>& complaints);
  const QList<PainArea>& complaints() const { return complaints_; }
  // The open complaints marked at a global position.
  QList<PainArea> complaintsAt(QPointF global) const;
  BodyMapCanvas* picture() const { return upper_; }
  QWidget* tooltip() const { return tooltip_; }
  QString summaryText() const;

  void showHoverTooltip(QPointF global);
  void removeTooltip();
  // The dialog of the complaints at the spot; none when nothing is hit.
  bool showComplaintsDialog(QPointF global);
  void openComplaints();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void rebuild();

  Params params_;
  QList<PainArea> complaints_;
  bool built_ = false;
  QWidget* content_ = nullptr;
  QPointer<BodyMapCanvas> upper_;
  QPointer<QWidget> tooltip_;
  QTimer longPress_;
  QPointF pressAt_;
  bool longPressed_ = false;
  Subscription subscription_;
};

}  // namespace tolvane::records
