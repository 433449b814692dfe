#pragma once
// The PIN entry panel (the device lock, the set-PIN dialog, the
// questionnaire's lock): a title, a subtitle, a hidden digits-only input
// bound to a TextController and a painted row of n cells with "•" for each
// typed digit, the caller's error or its own, and "Abbrechen". The steps
// after a change run after the frame (queued): the early check at the
// short length, else at n digits the confirmation, the validator, the
// start of the confirmation phase or the completion. UI thread only.

#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

class ThemedText;

struct PinEntryParams {
  QString title;
  QString subtitle;
  std::optional<QString> error;
  std::optional<QColor> accent;
  std::optional<QColor> secondaryAccent;
  int length = 4;
  std::optional<int> shortLength;
  std::function<void(const QString&)> onEarlyCheck;
  std::function<void(const QString&)> onCompleted;
  std::function<void()> onCancel;
  bool showCancel = true;
  std::function<std::optional<QString>(const QString&)> validator;
  std::optional<QString> confirmTitle;
  std::optional<QString> confirmText;
  // After every change of the entry (the lock gate follows abandoned prefixes).
  std::function<void(const QString&)> onEntryChanged;
  // The dialog's width at most (none: the kit's message width) and its
  // backdrop (none: the kit's).
  std::optional<int> maxWidth;
  std::optional<QColor> barrierColor;
};

// The painted cells of an entry: filled cells carry "•".
class PinCells : public QWidget {
  Q_OBJECT
 public:
  PinCells(int length, QColor accent, QColor secondary, QWidget* parent = nullptr);
  void setFilled(int filled);
  int filled() const { return filled_; }
  int length() const { return length_; }
  // The rectangle of cell i (for tests of the painting).
  QRect cellRect(int i) const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void pressed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  int length_;
  int filled_ = 0;
  QColor accent_;
  QColor secondary_;
};

class PinEntryPanel : public QWidget {
  Q_OBJECT
 public:
  // Opens the dialog over the context's window; null without a window.
  static PinEntryPanel* open(QWidget* context, PinEntryParams params);

  // A new error of the caller: shown, the entry emptied, the field focused.
  void setError(const std::optional<QString>& error);
  // Closes with the PIN (none: without result).
  void finish(const std::optional<QString>& pin);

  TextController& controller() { return controller_; }
  QLineEdit* input() const { return input_; }
  PinCells* cells() const { return cells_; }
  AppDialog* dialog() const { return dialog_; }
  QString titleText() const;
  QString subtitleText() const;
  // The error on show: the own one, else the caller's.
  std::optional<QString> shownError() const;
  bool inConfirmation() const { return first_.has_value(); }

 Q_SIGNALS:
  void finished(bool accepted, const QString& pin);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  explicit PinEntryPanel(PinEntryParams params);
  void onChanged();
  void afterFrame(const QString& entry);
  void emptyEntry();
  void showErrorText();

  PinEntryParams params_;
  TextController controller_;
  QLineEdit* input_ = nullptr;
  PinCells* cells_ = nullptr;
  ThemedText* subtitle_ = nullptr;
  QWidget* errorBox_ = nullptr;  // the rounded error-coloured box around the text
  ThemedText* errorText_ = nullptr;
  QPointer<AppDialog> dialog_;
  std::optional<QString> callerError_;
  std::optional<QString> ownError_;
  std::optional<QString> first_;  // the first entry of the confirmation phase
  bool done_ = false;
};

// Opens the dialog and waits: the PIN, or none when cancelled.
QCoro::Task<std::optional<QString>> showPinEntryDialog(QWidget* context, PinEntryParams params);

}  // namespace tolvane::ui
