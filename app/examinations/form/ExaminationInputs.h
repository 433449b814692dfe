#pragma once
// The inputs beside an examination field's label: the text input, the
// yes/no toggle and the choice chips with free custom values. They hold no
// answers: they show what the row gives them and report every change; only
// the custom value editor of a chip group keeps its own state.
// UI thread only.

#include "core/Json.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace tolvane::ui {
class AppButton;
class IconActionButton;
}

namespace tolvane::examinations {

// Where an AI-filled input would use the primary colour.
QColor aiFilledColor();
// A number field takes digits only (typed or pasted).
QString examinationDigitsOnly(const QString& text);
// The text after an edit of a number field: of what the edit put between
// the unchanged start and end only the digits stay, so a value the field
// was given (the AI's "3,5") is not changed by typing next to it.
QString examinationNumberEdit(const QString& before, const QString& after);

struct ExaminationTextInputParams {
  bool multiline = false;
  bool number = false;
  bool aiFilled = false;
  QString hint;
  std::function<void(const QString&)> onChange;
  std::function<void(const QString&)> onSubmit;
  bool autofocus = false;
};

// A one-line or growing (3 to 10 lines) white input with the AI-filled border.
class ExaminationTextInput : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationTextInput(ExaminationTextInputParams params, QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);
  void setAiFilled(bool aiFilled);
  bool aiFilled() const { return params_.aiFilled; }
  QColor borderColor() const;
  QWidget* editor() const;
  void submit();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent*) override;

 private:
  void edited(const QString& text);
  void fitLines();
  ExaminationTextInputParams params_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* area_ = nullptr;
  QString shown_;  // the text before the edit being filtered
  bool focusedOnce_ = false;
  bool filtering_ = false;
};

struct ExaminationChoiceChipParams {
  QString label;
  bool selected = false;
  bool aiFilled = false;
  bool custom = false;
  bool segment = false;  // a half of the yes/no toggle: no border
  std::function<void()> onTap;
};

class ExaminationChoiceChip : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationChoiceChip(ExaminationChoiceChipParams params, QWidget* parent = nullptr);
  const ExaminationChoiceChipParams& params() const { return params_; }
  QColor fillColor() const;
  QColor borderColor() const;
  void click();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  ExaminationChoiceChipParams params_;
  QVariantAnimation* animation_ = nullptr;
  double shown_ = 0;  // 0 unselected … 1 selected
};

// "Ja" and "Nein" in a pill; tapping the chosen one clears the value.
class ExaminationYesNoToggle : public QWidget {
  Q_OBJECT
 public:
  ExaminationYesNoToggle(const Json& value, std::function<void(std::optional<bool>)> onChange, bool aiFilled,
                         QWidget* parent = nullptr);
  ExaminationChoiceChip* yes() const { return yes_; }
  ExaminationChoiceChip* no() const { return no_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ExaminationChoiceChip* yes_ = nullptr;
  ExaminationChoiceChip* no_ = nullptr;
};

struct ExaminationChoiceChipsParams {
  QStringList options;
  std::function<bool(const QString&)> isSelected;
  std::function<void(const QString&)> onTap;
  bool aiFilled = false;
  QStringList customValues;
  // (edited value or none, new text or none when emptied)
  std::function<void(const std::optional<QString>&, const std::optional<QString>&)> onCustom;
};

// The options, the custom values and "Eigener Wert" with its editor.
class ExaminationChoiceChips : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationChoiceChips(ExaminationChoiceChipsParams params, QWidget* parent = nullptr);
  bool editorOpen() const { return editorOpen_; }
  std::optional<QString> editedValue() const { return edited_; }
  ExaminationTextInput* editorInput() const { return input_; }
  void openEditor(const std::optional<QString>& value);
  void commit();
  void cancel();

 private:
  void build();
  ExaminationChoiceChipsParams params_;
  bool editorOpen_ = false;
  std::optional<QString> edited_;
  QString editorText_;
  ExaminationTextInput* input_ = nullptr;
};

}  // namespace tolvane::examinations
