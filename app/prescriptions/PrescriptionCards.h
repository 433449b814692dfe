#pragma once
// The two cards at the top of the prescription overview.
//
// `PrescriptionCompletenessCard`: whether the important fields are filled,
// with a ring and one chip per missing field (a tap starts editing with the
// missing fields marked and, 80 ms later, focuses the field); "Rezept
// scannen" and "Manuell vervollständigen". A prescription complete from the
// start never shows it; once shown, complete outside edit mode it waits
// 2 s, then fades (500 ms) and collapses (400 ms); edit mode holds it;
// missing fields bring it back whole.
//
// `PrescriptionValuesCard` "Werte aus dem Rezept übernehmen": one tile per
// value in which the prescription differs from the patient record, each to
// take over or decline, and two buttons for all. When the last one is
// settled it stays 950 ms, then fades and collapses; differences coming
// back show it again.
//
// Delays and the fade's clock are injectable; under reduce motion both jump
// to their end. UI thread only.

#include "appointments/PrescriptionCompleteness.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionPageRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QColor;
class QGridLayout;
class QLabel;

namespace tolvane::ui {
class CompletenessRing;
class FadeCollapse;
class ValueChangeTile;
}  // namespace tolvane::ui

namespace tolvane {

struct PrescriptionCardOptions {
  // Runs `task` `delayMs` later; unset: a single-shot timer on the card.
  std::function<void(int delayMs, std::function<void()> task)> later;
  // Milliseconds for the fade; unset: the wall clock.
  std::function<qint64()> nowMs;
};

class PrescriptionCompletenessCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSuccessDelayMs = 2000;
  static constexpr int kFocusDelayMs = 80;
  // From this card width the buttons stand beside the texts, else under them.
  static constexpr int kButtonsBesideFrom = 700;

  struct Actions {
    std::function<void()> scan;           // none: no "Rezept scannen"
    std::function<void()> completeByHand; // none: editing at the first missing field
    std::function<void(RxField)> focusField;
  };
  PrescriptionCompletenessCard(PrescriptionDetailViewModel& viewModel, Actions actions, PrescriptionCardOptions options = {},
                               QWidget* parent = nullptr);

  enum class Shown { nothing, incomplete, complete, gone };
  Shown shown() const;
  QList<QWidget*> missingChips() const { return chips_; }
  QWidget* scanButton() const { return scanButton_; }
  QWidget* completeButton() const { return completeButton_; }
  ui::CompletenessRing* ring() const { return ring_; }
  ui::FadeCollapse* fade() const { return fade_; }
  bool fadeScheduled() const { return fadeScheduled_; }
  // A chip: editing with the missing fields marked, then the field focused.
  void startEditingAt(PrescriptionRequiredField field);
  // Follows the editor (its `changed()` calls it).
  void refresh();
  // Whether the buttons stand beside the texts (a wide card).
  bool buttonsBeside() const { return buttonsBeside_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuildContent(const QList<PrescriptionFieldState>& missing, int total, bool editMode);
  QWidget* missingChips(const QList<PrescriptionFieldState>& missing, const QColor& accent, QWidget* top);
  void later(int ms, std::function<void()> task);

  PrescriptionDetailViewModel& viewModel_;
  Actions actions_;
  PrescriptionCardOptions options_;
  ui::FadeCollapse* fade_ = nullptr;
  QWidget* content_ = nullptr;
  ui::CompletenessRing* ring_ = nullptr;
  QList<QWidget*> chips_;
  QWidget* scanButton_ = nullptr;
  QWidget* completeButton_ = nullptr;
  QString contentKey_;
  bool buttonsBeside_ = false;
  bool hasShown_ = false;
  bool fadeScheduled_ = false;
  int timerGeneration_ = 0;
  bool complete_ = false;
};

// Tiles per row: 3 from 1100, 2 from 700, else 1.
int valuesCardColumns(int width);

class PrescriptionValuesCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShortLabelsBelow = 420;
  PrescriptionValuesCard(PrescriptionDetailViewModel& viewModel, PrescriptionCardOptions options = {},
                         QWidget* parent = nullptr);

  QList<ui::ValueChangeTile*> tiles() const { return tiles_; }
  QWidget* declineAllButton() const { return declineAll_; }
  QWidget* acceptAllButton() const { return acceptAll_; }
  const QList<PatientDifference>& listed() const { return last_; }
  ui::FadeCollapse* fade() const { return fade_; }
  bool hasShown() const { return hasShown_; }
  void refresh();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuildContent();
  PrescriptionDetailViewModel& viewModel_;
  PrescriptionCardOptions options_;
  ui::FadeCollapse* fade_ = nullptr;
  QWidget* content_ = nullptr;
  QList<ui::ValueChangeTile*> tiles_;
  QWidget* declineAll_ = nullptr;
  QWidget* acceptAll_ = nullptr;
  QList<PatientDifference> last_;
  int columns_ = 0;
  bool narrow_ = false;
  bool hasShown_ = false;
  bool holding_ = false;  // settled, waiting the moment before it fades
};

}  // namespace tolvane
