#pragma once
// The avatar creation dialog: a description of how the person looks goes
// to the backend's image function with the person's colour; the dialog
// shows the drawing progress with its changing texts, the picture or the
// failure text, and hands an accepted picture on after it has closed.
// This installation's backend answers "not available": the dialog then
// shows its failure text and lets the user try again.
#include "data/client/FunctionsClient.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/AvatarDesigner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>

class QLabel;
class QPlainTextEdit;

namespace tolvane {
class BackendClient;
}

namespace tolvane::ui {
class AppButton;
}

namespace tolvane::help {

inline constexpr char kAvatarFunction[] = "gemini_avatar";

// The picture's bytes, or none (a description under 3 characters asks
// nothing; every failure is logged). A backend that offers no drawing (no
// AI provider set up that draws pictures) ends it with AvatarNotOffered.
struct AvatarNotOffered : std::runtime_error {
  AvatarNotOffered() : std::runtime_error("the avatar drawing is not offered here") {}
};
using AvatarInvoke = std::function<QCoro::Task<FunctionResponse>(QString, Json)>;
QCoro::Task<std::optional<QByteArray>> createAvatarImage(AvatarInvoke invoke, QString accentColor, QString description);
AvatarInvoke avatarInvokeThrough(QPointer<BackendClient> client);

// The text shown after `elapsedSeconds`: one per period, the last one
// staying; none without texts.
std::optional<int> rotatingStatusIndex(double elapsedSeconds, double secondsPerText, qsizetype count);

// A line of texts that change in turn (each sliding in over 380 ms) under
// a picture drawn from the elapsed time. The ticker runs only while shown.
class RotatingStatusText : public QWidget {
  Q_OBJECT
 public:
  using Picture = std::function<void(QPainter&, const QRectF&, double elapsedSeconds)>;
  RotatingStatusText(QStringList texts, double secondsPerText, Picture picture, QSize pictureSize,
                     std::function<qint64()> nowMs = {}, QWidget* parent = nullptr);
  std::optional<int> shownIndex() const;
  double elapsedSeconds() const;
  bool ticking() const { return ticker_.isActive(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QStringList texts_;
  double secondsPerText_;
  Picture picture_;
  QSize pictureSize_;
  std::function<qint64()> nowMs_;
  qint64 startMs_ = 0;
  std::optional<int> lastIndex_;
  qint64 changedAtMs_ = 0;
  QTimer ticker_;
};

// The four texts of the drawing, 3.2 s each.
const QStringList& avatarProgressTexts();
inline constexpr double kAvatarSecondsPerText = 3.2;

// The dialog's state: busy while drawing, failed after an attempt that gave
// no picture (the earlier picture is gone then), the last picture.
struct AvatarCreatorState {
  bool busy = false;
  bool failed = false;
  bool notOffered = false;  // failed: the backend offers no drawing
  std::optional<QByteArray> image;
  auto fields() const { return std::tie(busy, failed, notOffered, image); }
  TOLVANE_STATE_RECORD(AvatarCreatorState)
};

class AvatarCreatorViewModel : public ui::BaseViewModel<AvatarCreatorState> {
  Q_OBJECT
 public:
  using Create = std::function<QCoro::Task<std::optional<QByteArray>>(QString accent, QString description)>;
  AvatarCreatorViewModel(QString accentColor, Create create, QObject* parent = nullptr);
  bool busy() const { return state().busy; }
  bool failed() const { return state().failed; }
  bool notOffered() const { return state().notOffered; }
  const std::optional<QByteArray>& image() const { return state().image; }
  // Runs one attempt with the description; nothing while one runs.
  QCoro::Task<void> create(QString description);

 private:
  QString accent_;
  Create create_;
};

// The dialog's content (title and frame come from the kit's dialog).
class AvatarCreatorView : public QWidget {
  Q_OBJECT
 public:
  AvatarCreatorView(ui::AvatarDesignRequest request, AvatarCreatorViewModel::Create create, QWidget* parent = nullptr);
  AvatarCreatorViewModel& model() { return *model_; }
  QPlainTextEdit* field() const { return field_; }
  QWidget* button(const QString& label) const;
  QString failureText() const;
  RotatingStatusText* progress() const { return progress_; }
  // Set by the dialog: how the view closes it, taking the picture or not.
  void setClose(std::function<void(bool take)> close) { close_ = std::move(close); }

 private:
  void refresh();
  void start();
  void apply();

  ui::AvatarDesignRequest request_;
  AvatarCreatorViewModel* model_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  QWidget* pictureBox_ = nullptr;
  RotatingStatusText* progress_ = nullptr;
  QLabel* failure_ = nullptr;
  QWidget* buttons_ = nullptr;
  QList<QPointer<ui::AppButton>> shownButtons_;
  std::function<void(bool take)> close_;
};

// "Beschreibe, wie die Person aussieht — …. Daraus entsteht ein gezeichneter Avatar in der <noun>."
QString avatarExplanation(const QString& colorNoun);

// Opens the dialog; ends when it has closed (and an accepted picture has
// been handed on).
QCoro::Task<void> showAvatarCreator(QWidget* context, ui::AvatarDesignRequest request,
                                    AvatarCreatorViewModel::Create create);

}  // namespace tolvane::help
