#pragma once
// The model every text field of the kit binds to: text, selection and
// composing range, with a change signal. Owned by the caller, which reads
// the value from it. UI thread only.
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>

namespace tolvane::ui {

struct TextRange {
  int start = -1, end = -1;  // -1: none
  bool operator==(const TextRange&) const = default;
};

class TextController : public QObject {
  Q_OBJECT
 public:
  explicit TextController(QString text = {}, QObject* parent = nullptr);
  const QString& text() const { return text_; }
  TextRange selection() const { return selection_; }
  TextRange composing() const { return composing_; }
  void setText(const QString& text);
  void setSelection(TextRange r);
  void setComposing(TextRange r);
  void clear() { setText(QString()); }

 Q_SIGNALS:
  void changed();

 private:
  QString text_;
  TextRange selection_;
  TextRange composing_;
};

// A single-line field on a private value that starts with the caller's
// controller and copies every change into it (one way: what the caller
// writes into its controller later does not show here). The copy runs also
// when the dialog is then cancelled: callers must not read the value after
// a cancel. Numeric fields keep digits only, also of pasted text.
class MirroredTextField : public QLineEdit {
  Q_OBJECT
 public:
  MirroredTextField(TextController* target, bool numeric, QWidget* parent = nullptr);

 private:
  void onEdited(const QString& text);
  QPointer<TextController> target_;
  bool numeric_;
};

// Digits 0-9 of the text, in order.
QString digitsOnly(const QString& text);

}  // namespace tolvane::ui
