#pragma once
// The controls the form editor page is made of: the type picker, the field
// rows (header, drag handle, drop indicators, the open field's editor with
// its options), the section cards, the outline, the settings card and the
// live preview. They read FormEditorViewModel and change it through its
// operations or through the page's callbacks; the rules they follow (the
// picker's layout, the options' editing, where a drop lands, the drag's
// automatic scrolling) are plain functions beside them. UI thread only.

#include "questionnaires/FormEditorViewModel.h"
#include "ui/painters/ShapePainters.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMimeData;
class QScrollArea;
class QVBoxLayout;

namespace tolvane::questionnaires {

// ---- rules ----

// The type grid's width in a window: window − 72, clamped to 200 … 560.
int fieldTypePickerWidth(int windowWidth);
// 3 columns from 480 on, else 2.
int fieldTypePickerColumns(int pickerWidth);
// floor((width − (columns − 1) × 8) / columns).
int fieldTypeCardWidth(int pickerWidth);
// The picker's types in order; drawing only on examination forms.
QList<AnamnesisFieldType> pickableFieldTypes(bool drawingOffered);
QString fieldTypeDescription(AnamnesisFieldType type);
// "Auswahl · 2 Optionen", "Zeichnung · Körper", "Kurzer Text".
QString fieldSummaryLine(const FormEditorField& field);
// "1 Feld" or "n Felder".
QString fieldCountText(int count);

// An options list after an edit, and the row that takes the focus next.
struct OptionsEdit {
  QStringList options;
  int focus = 0;
  bool operator==(const OptionsEdit&) const = default;
};
// Typing into row i: a text with line breaks becomes one option per line
// (focus on the last of them).
OptionsEdit typeIntoOption(QStringList options, int row, const QString& text);
// Backspace on an empty row while more than one exists removes it (focus on
// the row before, or the first); none: the key stays with the text field.
std::optional<OptionsEdit> backspaceOnOption(QStringList options, int row);
// "Option entfernen": the single row becomes empty instead.
OptionsEdit removeOption(QStringList options, int row);
OptionsEdit addOption(QStringList options);

// Where a drop on row `rowIndex` lands: above the row's middle before it,
// else after it.
int dropIndexOnRow(int rowIndex, double y, double rowHeight);
// The automatic scroll step of a drag at `y` in the scroll view: −14 within
// 72 of the top edge (`top`), +14 within 72 of the bottom edge, else 0.
int dragScrollStep(double y, double top, double bottom);

// The mime type a dragged field carries (its id as the data).
inline constexpr const char* kFieldDragMime = "application/x-tolvane-form-field";
QMimeData* fieldDragData(const QString& fieldId);
// The dragged field's id; empty when the data is no field drag.
QString draggedFieldId(const QMimeData* data);

// Scrolls the editor column while a field is dragged near its edges: a
// 16 ms timer runs only while the step is not 0, and stops with the drag,
// and with this object.
class DragAutoScroller : public QObject {
  Q_OBJECT
 public:
  explicit DragAutoScroller(QScrollArea* area, QObject* parent = nullptr);
  ~DragAutoScroller() override;
  // A drag's pointer at a global position.
  void pointerAt(const QPoint& globalPos);
  void stop();
  int step() const { return step_; }
  bool running() const { return timer_.isActive(); }
  void tick();

 private:
  QPointer<QScrollArea> area_;
  QTimer timer_;
  int step_ = 0;
};

// ---- controls ----

// The grid of type cards; a tap answers the type.
class FieldTypePicker : public QWidget {
  Q_OBJECT
 public:
  FieldTypePicker(bool drawingOffered, std::optional<AnamnesisFieldType> current, int pickerWidth,
                  std::function<void(AnamnesisFieldType)> onPicked, QWidget* parent = nullptr);
};

// The callbacks the page wires to a field row.
struct FieldRowHooks {
  std::function<void(const QString& fieldId)> onTap;
  // Drop of `fieldId` into the row's section at `index`.
  std::function<void(const QString& fieldId, int index)> onDrop;
  std::function<void(const QPoint& globalPos)> onDragMoved;
  std::function<void()> onDragEnded;
  std::function<void(const QString& fieldId)> onChangeType;
  std::function<void(const QString& fieldId)> onDelete;
  // The control (by object name) that takes the focus after the next rebuild.
  std::function<void(const QString& objectName)> focusAfterRebuild;
};

// One field of a section: the header card with its drag handle, the drop
// indicators above and below, and when open the field's editor underneath.
class FieldRow : public QWidget {
  Q_OBJECT
 public:
  FieldRow(FormEditorViewModel* model, const FormEditorField& field, int index, bool expanded, bool examination,
           FieldRowHooks hooks, QWidget* parent = nullptr);
  const QString& fieldId() const { return id_; }
  // Which indicator shows: -1 above, +1 below, 0 none.
  int indicator() const { return indicator_; }
  QWidget* handle() const { return handle_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showIndicator(int which);
  void startDrag();

  QString id_;
  int index_;
  FieldRowHooks hooks_;
  QWidget* handle_ = nullptr;
  QFrame* above_ = nullptr;
  QFrame* below_ = nullptr;
  int indicator_ = 0;
  QPoint pressAt_;
  bool pressed_ = false;
};

// The options of a choice field: one row per option, add and remove.
class OptionsEditor : public QWidget {
  Q_OBJECT
 public:
  OptionsEditor(const QString& fieldId, QStringList options, bool multiple,
                std::function<void(const QStringList&, int focusRow)> onChanged, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStringList options_;
  QList<QLineEdit*> inputs_;
  std::function<void(const QStringList&, int)> onChanged_;
};

// A drop target at the end of a section (its empty box or bottom zone).
class SectionDropZone : public QFrame {
  Q_OBJECT
 public:
  SectionDropZone(std::function<void(const QString& fieldId)> onDrop, std::function<void(const QPoint&)> onDragMoved,
                  QWidget* parent = nullptr);
  bool hovered() const { return hovered_; }
  // The empty section's box is outlined with dashes (darker while a field
  // hovers over it); the zone below a section's rows is not.
  void setOutlined(bool outlined);
  std::optional<ui::OutlinePainter> outline() const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setHovered(bool on);
  std::function<void(const QString&)> onDrop_;
  std::function<void(const QPoint&)> onDragMoved_;
  bool hovered_ = false;
  bool outlined_ = false;
};

// The tile under the sections that adds one: a dashed outline around its label.
class AddSectionTile : public QPushButton {
  Q_OBJECT
 public:
  explicit AddSectionTile(QWidget* parent = nullptr);
  ui::OutlinePainter outline() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

struct SectionCardHooks {
  std::function<void()> onAddField;
  std::function<void()> onDelete;
  std::function<void(const QString& fieldId)> onDropAtEnd;
  std::function<void(const QPoint& globalPos)> onDragMoved;
};

// A section: number badge, name, field count, move and delete buttons, its
// rows (or the empty drop box) and "Feld hinzufügen".
class FormSectionCard : public QFrame {
  Q_OBJECT
 public:
  FormSectionCard(FormEditorViewModel* model, const FormEditorSection& section, int number, bool first, bool last,
                  QList<FieldRow*> rows, SectionCardHooks hooks, QWidget* parent = nullptr);
};

// The list of sections beside the editor; a tap picks one.
class SectionOutline : public QWidget {
  Q_OBJECT
 public:
  SectionOutline(const QList<FormEditorSection>& sections, const QString& selectedId,
                 std::function<void(const QString&)> onPick, std::function<void()> onAdd, QWidget* parent = nullptr);
  // Marks another entry as the section being read.
  void setSelected(const QString& sectionId);
};

// "Ungespeicherte Änderungen", "Noch nicht gespeichert" or "Alle Änderungen
// gespeichert".
QString saveStateText(bool dirty, bool neverSaved);

// The form's name and settings, the save state and the skipped-questions
// notice of the last import.
class FormSettingsCard : public QFrame {
  Q_OBJECT
 public:
  FormSettingsCard(FormEditorViewModel* model, AnamnesisFormKind kind, bool isNew, QStringList skipped,
                   std::function<void()> onDismissSkipped, QWidget* parent = nullptr);
  // Follows the model without rebuilding (keeps the name field's cursor).
  void refresh();

 private:
  FormEditorViewModel* model_;
  bool isNew_;
  QLineEdit* name_ = nullptr;
  QLabel* state_ = nullptr;
  QLabel* dot_ = nullptr;
};

// The form as the patient or the therapist will see it, made anew at every
// change of the model: each question with the answer control of the filled
// form, left empty and taking no input; a tap on a question answers its id.
class FormLivePreview : public QFrame {
  Q_OBJECT
 public:
  FormLivePreview(FormEditorViewModel* model, bool examination, std::function<void(const QString&)> onField,
                  QWidget* parent = nullptr);
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The colour of the open question's mark and of the complaints block.
  QColor accent() const;
  QLabel* dimmed(QLabel* label) const;
  // One question's card: its caption over the patient's control.
  QWidget* fieldCard(const AnamnesisField& field);
  FormEditorViewModel* model_;
  bool examination_;
  std::function<void(const QString&)> onField_;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace tolvane::questionnaires
