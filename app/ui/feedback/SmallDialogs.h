#pragma once
// Small dialogs that many screens share: the title question of renames,
// the frame of dialogs that fill the window, and the list row whose delete
// button shows on hover and asks before it deletes. UI thread only.
#include "ui/feedback/Dialog.h"
#include "ui/page/PageRules.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

namespace tolvane::ui {

class IconActionButton;

struct TitleInputDialogParams {
  QString title;
  QString initialText;
  std::function<void(const QString&)> onSave;  // the text as typed, blanks kept
  std::optional<QString> extraLabel;
  std::optional<IconGlyph> extraIcon;
  std::function<void()> onExtra;
};
// A panel dialog with one field "Titel"; "Speichern" (and Ctrl+S) hands the
// text to onSave untrimmed. Closes after each button without a result.
AppDialogParams titleInputDialogParams(TitleInputDialogParams params, TextController* controller);
AppDialog* openTitleInputDialog(QWidget* context, TitleInputDialogParams params);

// The outer frame of the large review dialogs: a card in the secondary
// colour over the whole window, 16 from every edge below 1500 wide (content
// with square corners), else 40 left and right, 24 above and below (content
// clipped round by 44). The inset moves in 100 ms. Opened, it is one of
// the kit's modal overlays (the lock hides it, shortcuts behind it rest) and
// the route container of its content, so the content closes it as its route.
class FullWindowDialog : public QWidget, public RouteContainer {
  Q_OBJECT
 public:
  // Lays the frame over the context's window, modal.
  static FullWindowDialog* open(QWidget* context, QWidget* content);
  explicit FullWindowDialog(QWidget* content, QWidget* parent = nullptr);
  ~FullWindowDialog() override;
  QWidget* content() const { return content_; }
  FullWindowDialogFrame frame() const { return frame_; }
  QRect cardRect() const;
  void close();
  void closeTopRoute() override { close(); }
  bool maybePopTopRoute() override {
    close();
    return true;
  }

 Q_SIGNALS:
  void finished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  // A close through QWidget (the lock ending the previous person's
  // dialogs) closes it as close() does.
  void closeEvent(QCloseEvent*) override;

 private:
  void place(bool animate);
  QWidget* content_;
  FullWindowDialogFrame frame_;
  QMarginsF shown_;  // the inset as drawn (animated)
  QVariantAnimation* move_;
  QPointer<QWidget> focusBefore_;  // focused when it opened
  bool closed_ = false;
};

}  // namespace tolvane::ui
