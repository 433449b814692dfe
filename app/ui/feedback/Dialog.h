#pragma once
// The dialog scaffold: a modal card (corner radius 36, primary colour) over
// the application window with a dimmed backdrop; a click on the backdrop
// and Escape close it without a result. Callers await `showAppDialog`
// (QCoro on `finished`); no nested exec() loop. The button list, the
// widths and the keyboard rules are pure functions of the parameters.
// Enter and Ctrl+S are one ShortcutScope around the card; the card holds
// the focus when it opens, and no button is a default button. UI thread only.
#include "model/FeatureEnums.h"
#include "ui/feedback/TextController.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

// The kit names the application's one layout kind of a dialog.
using tolvane::DialogAlertKind;

// What the confirm button does: a save gets the save icon and Ctrl+S.
enum class DialogConfirmRole { confirm, save };

struct AppDialogParams;
// The role of the dialog's confirm button, as given or as its label says.
DialogConfirmRole dialogConfirmRole(const AppDialogParams& p);

struct AppDialogParams {
  QString title;
  QString message;
  QWidget* body = nullptr;  // taken over by the dialog
  DialogAlertKind kind = DialogAlertKind::message;
  std::optional<int> width;
  QString confirmLabel = QStringLiteral("OK");
  QString cancelLabel = QStringLiteral("Abbrechen");
  std::optional<IconGlyph> confirmIcon;
  // Unset: a confirm button that reads exactly "Speichern" saves, any other confirms.
  std::optional<DialogConfirmRole> confirmRole;
  std::optional<IconGlyph> cancelIcon;
  std::function<void()> onConfirm;
  std::function<void()> onCancel;
  bool destructive = false;
  bool submitOnEnter = true;
  std::optional<QColor> backgroundColor;
  std::optional<QColor> buttonColor;
  std::optional<QString> extraLabel;
  std::optional<IconGlyph> extraIcon;
  std::function<void()> onExtra;
  std::optional<QString> secondExtraLabel;
  std::optional<IconGlyph> secondExtraIcon;
  std::function<void()> onSecondExtra;
  bool hideButtons = false;
  bool showConfirm = true;
  bool closeOnAction = true;
  std::optional<QString> inputLabel;
  QPointer<TextController> inputController;
  std::optional<QString> inputHint;
  bool numericInput = false;
  bool barrierDismissible = true;
  // The dimmed backdrop's colour; none: black at 54 %.
  std::optional<QColor> barrierColor;
  // With a trail key the dialog joins the breadcrumb trail when it is first
  // shown (under the trail label, else its title) and leaves it when it
  // goes; nothing while the kit's services hold no ActiveViewTracker.
  std::optional<QString> trailKey;
  std::optional<QString> trailLabel;
};

enum class DialogButtonRole { cancel, extra, secondExtra, confirm };
struct DialogButtonSpec {
  DialogButtonRole role;
  QString label;
  IconGlyph icon;
  bool filled = false;
  std::optional<QColor> background;  // filled: its fill
  std::optional<QColor> foreground;  // none: the button's own default
  std::optional<QColor> border;      // outlined in a panel
  bool operator==(const DialogButtonSpec&) const = default;
};
QList<DialogButtonSpec> dialogButtons(const AppDialogParams& params, const QWidget* context);

// message: at most the width (380 when none); panel: window − 80 within
// 0 … width (460 when none).
int dialogContentWidth(DialogAlertKind kind, std::optional<int> width, int windowWidth);
// The action row of a message stacks (confirm on top) when the buttons do
// not fit side by side, 8 apart.
bool dialogButtonsStack(int available, const QList<int>& buttonWidths);
bool dialogHasEnterBinding(const AppDialogParams& params);
bool dialogHasSaveBinding(const AppDialogParams& params);

// Results: 1 confirmed, 0 cancelled, -1 nothing (extra button, backdrop,
// Escape).
class AppDialog : public QWidget, public RouteContainer {
  Q_OBJECT
 public:
  // Shows the dialog over the context's window.
  static AppDialog* open(QWidget* context, AppDialogParams params);

  const AppDialogParams& params() const { return params_; }
  QWidget* card() const { return card_; }
  QList<QWidget*> buttons() const { return buttons_; }
  QWidget* buttonFor(DialogButtonRole role) const;
  MirroredTextField* inputField() const { return input_; }
  QWidget* contentBox() const { return content_; }
  bool buttonsStacked() const { return stacked_; }
  bool isClosed() const { return closed_; }

  // The buttons' actions, as a click runs them.
  void confirm();
  void cancel();
  void closeWith(std::optional<bool> result);
  // Closes without a result after a choice in the body that ends the dialog
  // by itself (no button): a click that follows soon where the card stood
  // (meant for its buttons) stays with the dialog.
  void closeAfterChoice();

  // A dialog registered under its element id remembers how many pages the
  // router held then; its close-back pops politely back to that depth.
  void rememberPageDepth(int depth) { rememberedDepth_ = depth; }
  std::optional<int> rememberedPageDepth() const { return rememberedDepth_; }
  int closeBack(const PageStackAccess& stack) const { return closeBackTo(rememberedDepth_, stack); }

  void closeTopRoute() override { closeWith(std::nullopt); }
  // Back, Escape and the backdrop ask the dialog's pop check first (an
  // unsaved-changes guard on the dialog keeps it open and asks).
  bool maybePopTopRoute() override {
    dismiss();
    return true;
  }
  void dismiss();

 Q_SIGNALS:
  void finished(int result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  AppDialog(QWidget* window, AppDialogParams params);
  void build();
  void relayout();
  void runButton(DialogButtonRole role);
  void closeAfterAction(std::optional<bool> result);
  void closeCatching(std::optional<bool> result, bool followingClickToo);

  AppDialogParams params_;
  QWidget* card_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* actionRow_ = nullptr;
  QList<QWidget*> buttons_;
  QList<DialogButtonRole> roles_;
  MirroredTextField* input_ = nullptr;
  bool stacked_ = false;
  std::optional<int> rememberedDepth_;
  bool closed_ = false;
  bool relayoutPending_ = false;
};

// Opens the dialog and waits for its end: true, false or none.
QCoro::Task<std::optional<bool>> showAppDialog(QWidget* context, AppDialogParams params);

// Presets.
AppDialogParams discardChangesDialogParams(std::function<void()> onDiscard,
                                           std::optional<QColor> backgroundColor = std::nullopt);
AppDialogParams confirmDeleteDialogParams(QString title, QString message, std::function<void()> onConfirm);

// Around an edit page: a pop is refused while there are changes, the
// discard question is asked, and after "Verwerfen" the page is closed when
// it still exists (`onDiscard` runs first: what the page kept of its
// changes goes with them). The window's close control asks the same while
// any guarded page in the window has changes (the page shown or one further
// down a stack): "Abbrechen" keeps the window open, "Verwerfen" runs each
// such page's `onDiscard` and closes the window.
class UnsavedChangesGuard : public QObject {
  Q_OBJECT
 public:
  UnsavedChangesGuard(QWidget* page, std::function<bool()> hasChanges, std::function<void()> onDiscard = {});
  ~UnsavedChangesGuard() override;
  // The last question asked (tests answer it).
  AppDialog* pendingQuestion() const { return question_; }
  // The pop check the guard installs: true without changes, else asks. A
  // page that also refuses to be left for reasons of its own (a save under
  // way) installs its own check after the guard and asks this one last.
  bool allowPop();

 private:
  QPointer<QWidget> page_;
  std::function<bool()> hasChanges_;
  std::function<void()> onDiscard_;
  QPointer<AppDialog> question_;
};

}  // namespace tolvane::ui
