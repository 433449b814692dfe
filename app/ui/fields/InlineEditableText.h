#pragma once
// A text shown with an edit action: a click on the pencil (or Enter on the
// focused text) switches to a one-line editor, Enter or leaving the field
// hands the new text over and switches back, Escape switches back without
// it. With edit-when-empty on, an empty text starts in the editor. UI thread
// only.
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QLabel;
class QStackedLayout;

namespace tolvane::ui {

// Whether the control starts in the editor.
bool inlineEditStartsEditing(const QString& text, bool editWhenEmpty);

class InlineEditableText : public QWidget {
  Q_OBJECT
 public:
  InlineEditableText(QString text, bool editWhenEmpty, std::function<void(const QString&)> onSubmitted,
                     QWidget* parent = nullptr);
  bool editing() const { return editing_; }
  QString text() const { return text_; }
  void startEditing();
  void submit();
  void cancel();
  QLineEdit* editor() const { return editor_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setEditing(bool editing);
  QString text_;
  std::function<void(const QString&)> onSubmitted_;
  QLabel* label_ = nullptr;
  QLineEdit* editor_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  bool editing_ = false;
};

}  // namespace tolvane::ui
