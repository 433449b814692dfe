#pragma once
// Two controls of the prescription form: one prescribed remedy with its
// count (`RemedyRow`) and the treatment rhythm per week
// (`TherapyFrequencyPicker`) on the editor's two frequency fields. Both
// take their actions as callbacks; neither writes anything itself. UI
// thread only.

#include "model/Catalogue.h"
#include "prescriptions/PrescriptionPageRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tolvane::ui {
class ChoiceChip;
class TextController;
}  // namespace tolvane::ui

class QLayout;

namespace tolvane {

// The type face of the paper-like form around `context`, or none outside it.
std::optional<QString> formFontFamily(const QWidget* context);

// Shows the direct children of `parent` that nobody showed or hid yet: a
// widget added to a shown parent stays hidden until it is shown.
void showAddedChildren(QWidget* parent);
// Empties `layout`: its widgets and those of its nested layouts are hidden
// and deleted later (deleting a nested layout alone leaves its widgets
// shown on the parent).
void clearLayout(QLayout* layout);

struct RemedyRowParams {
  Treatment treatment;
  int position = 0;
  std::optional<QString> roleLabel;  // "vorrangig" / "ergänzend"
  std::function<void()> onToggleRole;
  qint64 count = 1;
  bool editMode = false;
  std::function<void(qint64)> onCountChanged;
  std::function<void()> onDelete;
};

class RemedyRow : public QWidget {
  Q_OBJECT
 public:
  explicit RemedyRow(RemedyRowParams params, QWidget* parent = nullptr);
  ~RemedyRow() override;

  // "treatment-count-12", or "treatment-count-new-3" without an id.
  static QString keyOf(const Treatment& treatment, int position);
  QString key() const { return keyOf(params_.treatment, params_.position); }

  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  QLabel* countLabel() const { return countLabel_; }  // outside edit mode
  QLineEdit* countField() const { return field_; }
  QToolButton* minusButton() const { return minus_; }
  QToolButton* plusButton() const { return plus_; }
  QToolButton* deleteButton() const { return delete_; }
  QWidget* roleChip() const { return role_; }

  // Minus (-1) and plus (+1).
  void stepCount(int step);
  // A typed count is taken over when the field loses the focus.
  void commitTypedCount();

  // Where the focus stands in the row, for the row that takes its place
  // when the form is drawn anew: the count field with what is typed in it
  // and its cursor, or one of the buttons. None when the row has no focus.
  struct FocusMemo {
    enum class Part { count, minus, plus, remove, role };
    Part part = Part::count;
    QString text;
    int cursor = 0;
  };
  std::optional<FocusMemo> focusMemo() const;
  void restoreFocus(const FocusMemo& memo);
  // The row is about to be replaced: the focus it loses on the way takes no
  // typed count (the new row holds the text until the user leaves it).
  void release();

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyFont();
  void updateMinus();
  RemedyRowParams params_;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QLineEdit* field_ = nullptr;
  QToolButton* minus_ = nullptr;
  QToolButton* plus_ = nullptr;
  QToolButton* delete_ = nullptr;
  QWidget* role_ = nullptr;
};

class TherapyFrequencyPicker : public QWidget {
  Q_OBJECT
 public:
  TherapyFrequencyPicker(ui::TextController& minField, ui::TextController& maxField, bool editMode,
                         std::function<void()> startEditing, QWidget* parent = nullptr);
  ~TherapyFrequencyPicker() override;

  QList<ui::ChoiceChip*> chips() const { return chips_; }
  ui::ChoiceChip* otherChip() const { return other_; }
  QLineEdit* fromField() const { return from_; }
  QLineEdit* toField() const { return to_; }
  bool showCustomFrequency() const { return showCustom_; }
  // The listeners on the two fields (none after dispose).
  bool watchingFields() const;
  void dispose();

  void tapChip(const FrequencyValue& value);
  void toggleCustom();

 private:
  void rebuild();
  QPointer<ui::TextController> min_;
  QPointer<ui::TextController> max_;
  bool editMode_;
  std::function<void()> startEditing_;
  bool showCustom_ = false;
  QMetaObject::Connection minWatch_;
  QMetaObject::Connection maxWatch_;
  QWidget* chipRow_ = nullptr;
  QWidget* customRow_ = nullptr;
  QList<ui::ChoiceChip*> chips_;
  ui::ChoiceChip* other_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
};

}  // namespace tolvane
