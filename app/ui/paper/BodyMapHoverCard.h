#pragma once
// The card the complaints body map shows beside the pointer: one line per
// complaint under it, white on the alert colour, placed 14 right of and 10
// above the pointer; changes of its place and size animate over 200 ms.
// UI thread only.

#include "model/PatientRecords.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace tolvane::ui {

// "Rücken · seit 3 Wochen"; "Ohne Beschreibung" for an empty description,
// the duration only when given.
QStringList bodyMapHoverLines(const QList<PainArea>& complaints);
// The card's top-left corner for a pointer position.
QPoint bodyMapHoverPosition(QPoint pointer);

class BodyMapHoverCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 200;
  explicit BodyMapHoverCard(QWidget* parent = nullptr);
  void show(const QList<PainArea>& complaints, QPoint pointer);
  QStringList lines() const { return lines_; }
  QRect targetGeometry() const { return target_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList lines_;
  QLabel* text_ = nullptr;
  QRect target_;
  QPointer<QVariantAnimation> animation_;
};

}  // namespace tolvane::ui
