#pragma once
// The small pieces the examination form view and its summary share: the
// white card, dividers, labels in the cards' dark ink, the kind text under
// a field's label, the AI badge, the section ring and the fill progress.
// UI thread only.

#include "model/AnamnesisField.h"

#include <QFont>
#include <QWidget>

#include <functional>

class QLabel;

namespace tolvane::examinations {

// The cards are white whatever the page's theme: dark ink on them.
QColor examinationInk();
QLabel* examinationLabel(const QString& text, QFont::Weight weight, double opacity, QWidget* parent);
QWidget* examinationDivider(QWidget* parent);
// The font grown or shrunk, whether it is set in points or in pixels.
QFont scaledFont(QFont font, double factor);
// "Eine Antwort", "Freitext", … with " · Pflicht" for required fields.
QString examinationKindText(const AnamnesisField& field);

// A white card with a soft shadow; its content keeps 4/2/4/6 of margin
// for the shadow.
class ExaminationCard : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// "Von KI ergänzt · prüfen" in an amber pill.
class AiFilledBadge : public QWidget {
  Q_OBJECT
 public:
  explicit AiFilledBadge(QWidget* parent = nullptr);
  static QString text();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A 22 × 22 ring filled to a share (0..1).
class SectionProgressRing : public QWidget {
  Q_OBJECT
 public:
  explicit SectionProgressRing(double share, QWidget* parent = nullptr);
  double share() const { return share_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double share_;
};

// One section in the navigation: ring or done mark, title, "filled/count".
class ExaminationNavEntry : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationNavEntry(QWidget* parent = nullptr);
  void set(const QString& title, int filled, int countable);
  QString countText() const;
  bool done() const { return done_; }
  std::function<void()> onTap;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QWidget* marker_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QString fullTitle_;
  bool done_ = false;
  double share_ = -1;
};

// "3 von 7 ausgefüllt" over a thin bar.
class ExaminationFillProgress : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationFillProgress(QWidget* parent = nullptr);
  void set(const QString& text, double share);
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  double share_ = 0;
};

}  // namespace tolvane::examinations
