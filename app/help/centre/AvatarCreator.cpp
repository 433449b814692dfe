/*
 * Lets the user describe a person in words, has a backend function draw the portrait and shows it
 * in a dialog for acceptance. The view passes the typed text to its model, the model awaits the
 * injected create function and publishes a new state, and each state change makes the view rebuild
 * its picture area and buttons. While a drawing runs, a self-timed widget rotates progress texts
 * under an animated sketch. The accepted picture leaves through a value shared between the close
 * callback and the waiting coroutine, and is applied only after the dialog has closed.
 */
#include "help/centre/AvatarCreator.h"

#include "core/Launch.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/motion/Illustrations.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tolvane::help {

namespace {

constexpr ui::IconGlyph kFaceIcon{0xE7FD};  // person
// Placeholder, sketch and finished portrait share this 3:4 size, so swapping one for another does
// not move the layout.
constexpr int kPictureWidth = 168;
constexpr int kPictureHeight = 224;
constexpr int kSlideMs = 380;

// Builds the text for the log. {"detail":"quota"} gives quota without quotes, a detail that is no
// string is dumped as JSON, and an object without one is dumped whole. For binary data only the
// byte count is written.
QString detailOf(const FunctionData& data) {
  if (data.kind == FunctionData::Kind::Json) {
    if (data.json.is_object()) {
      const auto it = data.json.find("detail");
      if (it != data.json.end()) return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                        : QString::fromStdString(it->dump());
    }
    return QString::fromStdString(data.json.dump());
  }
  if (data.kind == FunctionData::Kind::Text) return data.text;
  return QStringLiteral("<%1 bytes>").arg(data.bytes.size());
}

}  // namespace

// ---- the backend call ----

AvatarInvoke avatarInvokeThrough(QPointer<BackendClient> client) {
  // The lambda holds the client weakly, so keeping the returned function does not keep the client
  // alive.
  return [client](QString name, Json body) { return invokeEdgeFunction(client, std::move(name), std::move(body)); };
}

// The parameters are taken by value so that they live in the coroutine across the wait. Ordinary
// failures come back as nullopt; only a function that is not served here is reported by an
// exception, so that the caller can tell the user that trying again is pointless.
QCoro::Task<std::optional<QByteArray>> createAvatarImage(AvatarInvoke invoke, QString accentColor, QString description) {
  const QString trimmed = description.trimmed();
  // The length is taken after trimming, so "  ab  " counts as 2 and ends here without a request.
  if (trimmed.size() < 3 || !invoke) co_return std::nullopt;
  Json body = Json::object();
  body["description"] = trimmed.toStdString();
  body["accent_color"] = accentColor.toStdString();
  FunctionResponse response;
  try {
    // Both starting the call and awaiting it stand inside the try, so an exception from either is
    // logged and turned into a result.
    QCoro::Task<FunctionResponse> running = invoke(QString::fromLatin1(kAvatarFunction), std::move(body));
    response = co_await std::move(running);
  } catch (const FunctionException& e) {
    log(QStringLiteral("❌ Avatar konnte nicht erzeugt werden (") + QString::number(e.status()) + QStringLiteral("): ") +
        detailOf(e.data()));
    // An exception thrown inside a handler is not caught by the handlers next to it, so
    // AvatarNotOffered gets past the std::exception branch below and reaches the caller.
    if (isNotServedHere(e.status(), e.data())) throw AvatarNotOffered();
    co_return std::nullopt;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Avatar konnte nicht erzeugt werden: ") + QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
  const FunctionData& data = response.data;
  if (data.kind != FunctionData::Kind::Json || !data.json.is_object()) co_return std::nullopt;
  const auto it = data.json.find("image_base64");
  // A missing, non-string or empty entry counts as no picture, and nothing is logged for it.
  if (it == data.json.end() || !it->is_string() || it->get<std::string>().empty()) co_return std::nullopt;
  // Strict decoding: without the abort flag Qt skips illegal characters and would return damaged
  // bytes. A data-URL prefix would also be refused, since its colon is not a Base64 character.
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(it->get<std::string>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    log(QStringLiteral("❌ Avatar konnte nicht erzeugt werden: ungültige Base64-Daten"));
    co_return std::nullopt;
  }
  co_return *decoded;
}

// ---- the changing texts ----

std::optional<int> rotatingStatusIndex(double elapsedSeconds, double secondsPerText, qsizetype count) {
  // Picks the text for the elapsed time and stays on the last one instead of starting over. With 4
  // texts at 3.2 s each, 7 s gives 7 / 3.2 = 2.19 and so index 2, while 20 s gives 6.25, which is
  // capped at 3.
  if (count <= 0) return std::nullopt;
  // Without a positive period there is nothing to divide by, so the final text shows at once.
  if (secondsPerText <= 0) return int(count - 1);
  // (A hair over the quotient: 9.6 / 3.2 is just under 3 in binary.)
  const double periods = std::floor(std::max(0.0, elapsedSeconds) / secondsPerText + 1e-9);
  // The cap is applied while the value is still a double, so a very long wait cannot overflow the
  // conversion to int.
  return int(std::min<double>(periods, double(count - 1)));
}

const QStringList& avatarProgressTexts() {
  static const QStringList texts = {QStringLiteral("Skizze entsteht …"), QStringLiteral("Gesicht wird gezeichnet …"),
                                    QStringLiteral("Farben werden gesetzt …"), QStringLiteral("Letzter Schliff …")};
  return texts;
}

RotatingStatusText::RotatingStatusText(QStringList texts, double secondsPerText, Picture picture, QSize pictureSize,
                                       std::function<qint64()> nowMs, QWidget* parent)
    : QWidget(parent),
      texts_(std::move(texts)),
      secondsPerText_(secondsPerText),
      picture_(std::move(picture)),
      pictureSize_(pictureSize),
      nowMs_(nowMs ? std::move(nowMs) : std::function<qint64()>([] { return QDateTime::currentMSecsSinceEpoch(); })) {
  // The start time must be set before shownIndex() is called, because the elapsed time is measured
  // from it.
  startMs_ = nowMs_();
  lastIndex_ = shownIndex();
  // Counting the start as a change makes the first text slide in like the later ones.
  changedAtMs_ = startMs_;
  // About 60 repaints a second carry the animation; under reduce motion four are enough to notice
  // the next text.
  ticker_.setInterval(ui::reduceMotion() ? 250 : 16);
  connect(&ticker_, &QTimer::timeout, this, [this] {
    const auto index = shownIndex();
    // Only a real change of text restarts the slide; the repaint below happens on every tick,
    // because the sketch moves too.
    if (index != lastIndex_) {
      lastIndex_ = index;
      changedAtMs_ = nowMs_();
    }
    update();
  });
  setMinimumSize(sizeHint());
}

// Time runs from construction, not from the first showing.
double RotatingStatusText::elapsedSeconds() const { return double(nowMs_() - startMs_) / 1000.0; }
std::optional<int> RotatingStatusText::shownIndex() const {
  return rotatingStatusIndex(elapsedSeconds(), secondsPerText_, texts_.size());
}

QSize RotatingStatusText::sizeHint() const {
  // Without texts the widget is just the picture; otherwise one line of text is added with a gap
  // of 10 above and 4 below.
  return {pictureSize_.width(), pictureSize_.height() + (texts_.isEmpty() ? 0 : 10 + fontMetrics().height() + 4)};
}

// The ticker runs only while the widget is visible. The clock goes on meanwhile, so a widget shown
// again continues at the text that is due by then.
void RotatingStatusText::showEvent(QShowEvent*) { ticker_.start(); }
void RotatingStatusText::hideEvent(QHideEvent*) { ticker_.stop(); }

void RotatingStatusText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF picture((width() - pictureSize_.width()) / 2.0, 0, pictureSize_.width(), pictureSize_.height());
  // The picture is drawn before the check for a text, so it also appears when the list is empty.
  if (picture_) picture_(p, picture, elapsedSeconds());
  const auto index = shownIndex();
  if (!index) return;
  // The new text fades in and slides up from 0.45 of its height below.
  const double t = ui::reduceMotion() ? 1.0 : std::clamp(double(nowMs_() - changedAtMs_) / kSlideMs, 0.0, 1.0);
  // Half way through, at 190 ms, t is 0.5 and the cubic ease gives 1 - 0.5³ = 0.875. The text is
  // then 87.5 % opaque and sits 0.125 × 0.45, about 0.06 of its height, below its resting place.
  const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
  const QFontMetricsF metrics(font());
  const double lineTop = picture.bottom() + 10 + (1 - eased) * 0.45 * metrics.height();
  QColor ink = ui::onPrimaryColor(this);
  ink.setAlphaF(eased);
  p.setPen(ink);
  const QString text = metrics.elidedText(texts_[*index], Qt::ElideRight, width());
  p.drawText(QRectF(0, lineTop, width(), metrics.height() + 2), Qt::AlignHCenter | Qt::AlignTop, text);
}

// ---- the model ----

// The dialog shows a failure itself: the base's toast service is the
// stateless one of the kit.
AvatarCreatorViewModel::AvatarCreatorViewModel(QString accentColor, Create create, QObject* parent)
    : BaseViewModel(AvatarCreatorState{}, std::make_shared<ui::AppToastService>()),
      accent_(std::move(accentColor)),
      create_(std::move(create)) {
  // The base constructor is not given the parent, so ownership is set here.
  setParent(parent);
}

QCoro::Task<void> AvatarCreatorViewModel::create(QString description) {
  // One drawing at a time: a second call during a run ends without touching the state.
  if (state().busy) co_return;
  // The earlier picture stays in the state while the new one is drawn.
  emit(AvatarCreatorState{.busy = true, .failed = false, .image = state().image});
  // The view owns the model, so closing the dialog can destroy it during the wait. After the
  // co_await no member may be used until this pointer has been checked.
  QPointer<AvatarCreatorViewModel> self(this);
  std::optional<QByteArray> result;
  bool notOffered = false;
  // Without a create function the result stays empty and the attempt counts as failed.
  if (create_) {
    try {
      auto running = create_(accent_, description);
      result = co_await std::move(running);
    } catch (const AvatarNotOffered&) {
      // The result is empty in this case too, so failed and notOffered are both set: the first
      // makes the message visible, the second chooses its wording.
      notOffered = true;
    }
  }
  if (!self) co_return;
  // A failed attempt also takes the earlier picture away.
  emit(AvatarCreatorState{.busy = false, .failed = !result, .notOffered = notOffered, .image = result});
}

// ---- the view ----

QString avatarExplanation(const QString& colorNoun) {
  // The noun follows "in der", so it must be a feminine one without its article, for example
  // "Praxisfarbe".
  return QStringLiteral("Beschreibe, wie die Person aussieht — zum Beispiel „keine Haare, blonder Bart, Brille\". "
                        "Daraus entsteht ein gezeichneter Avatar in der ") +
         colorNoun + QLatin1Char('.');
}

AvatarCreatorView::AvatarCreatorView(ui::AvatarDesignRequest request, AvatarCreatorViewModel::Create create, QWidget* parent)
    : QWidget(parent), request_(std::move(request)) {
  setObjectName(QStringLiteral("avatar_creator"));
  // The model must exist before the failure label is filled further down, since failureText()
  // reads it. As a child of the view it is destroyed with it.
  model_ = new AvatarCreatorViewModel(request_.accentColor, std::move(create), this);
  setMaximumWidth(420);
  const QColor text = ui::onPrimaryColor(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* explanation = new QLabel(avatarExplanation(request_.colorNoun));
  explanation->setWordWrap(true);
  explanation->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
  column->addWidget(explanation);
  auto* label = new QLabel(QStringLiteral("Aussehen"));
  label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(text.name()));
  column->addWidget(label);
  field_ = new ui::PlainTextEdit;
  field_->setObjectName(QStringLiteral("avatar_description"));
  field_->setPlaceholderText(QStringLiteral("z. B. keine Haare, blonder Bart, Brille"));
  const int line = field_->fontMetrics().lineSpacing();
  // The field shows two to three lines. With a line spacing of 17 that is 2 × 17 + 16 = 50 up to 3
  // × 17 + 16 = 67 pixels.
  field_->setMinimumHeight(2 * line + 16);
  field_->setMaximumHeight(3 * line + 16);
  field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: #1F2937; border-radius: 10px; "
                                       "padding: 4px; }"));
  column->addWidget(field_);
  pictureBox_ = new QWidget;
  // The fixed size, with 40 pixels more than the picture for the progress text below it, keeps the
  // dialog still when the content changes.
  pictureBox_->setFixedSize(kPictureWidth, kPictureHeight + 40);
  auto* pictureLayout = new QVBoxLayout(pictureBox_);
  pictureLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pictureBox_, 0, Qt::AlignHCenter);
  failure_ = new QLabel(failureText());
  failure_->setObjectName(QStringLiteral("avatar_failed"));
  failure_->setWordWrap(true);
  failure_->setAlignment(Qt::AlignHCenter);
  failure_->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
  column->addWidget(failure_);
  buttons_ = new QWidget;
  auto* row = new QHBoxLayout(buttons_);
  row->setContentsMargins(0, 0, 0, 0);
  column->addWidget(buttons_);
  connect(model_, &AvatarCreatorViewModel::changed, this, [this] { refresh(); });
  // The signal reports changes only, so the first state has to be drawn by hand.
  refresh();
}

QString AvatarCreatorView::failureText() const {
  if (model_->notOffered())
    return QStringLiteral("Gezeichnete Avatare gibt es hier nicht: Dafür ist kein KI-Anbieter eingerichtet, der Bilder "
                          "zeichnet. Ein Foto lässt sich weiterhin hochladen.");
  return QStringLiteral("Das hat nicht geklappt. Bitte die Beschreibung anpassen und es noch einmal versuchen.");
}

// Searches the buttons of the latest refresh by their visible label. The label depends on the
// state: "Erstellen" is found only until there is a picture, then it is "Neu erstellen".
QWidget* AvatarCreatorView::button(const QString& label) const {
  for (ui::AppButton* b : shownButtons_)
    if (b && b->params().label == label) return b;
  return nullptr;
}

void AvatarCreatorView::start() {
  if (model_->busy()) return;
  launch(model_->create(field_->toPlainText()), this);
}

void AvatarCreatorView::apply() {
  // Guards the call itself as well as the button, so nothing can be accepted during a drawing or
  // without a picture.
  if (model_->busy() || !model_->image()) return;
  if (close_) close_(true);
}

// Brings the whole view in line with the model. Picture and buttons are rebuilt from nothing each
// time, so no state of an earlier pass has to be undone.
void AvatarCreatorView::refresh() {
  const bool busy = model_->busy();
  field_->setReadOnly(busy);
  failure_->setText(failureText());
  failure_->setVisible(model_->failed());
  // The picture area.
  QLayout* pictureLayout = pictureBox_->layout();
  // takeAt() hands over the layout item but not its widget, so the two are released separately.
  while (QLayoutItem* item = pictureLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  progress_ = nullptr;
  const QColor ink = ui::onPrimaryColor(this);
  if (busy) {
    // Each run gets a new widget, which starts its clock and its texts from zero.
    progress_ = new RotatingStatusText(
        avatarProgressTexts(), kAvatarSecondsPerText,
        // The portrait being sketched and coloured; its still frame under
        // reduce motion.
        [ink, animate = !ui::reduceMotion()](QPainter& p, const QRectF& box, double elapsed) {
          // The shift to the box must be undone, because the widget draws its status text with the
          // same painter afterwards.
          p.save();
          p.translate(box.topLeft());
          ui::AvatarSketchPainter{elapsed, ink, animate}.paint(p, box.size());
          p.restore();
        },
        QSize(kPictureWidth, kPictureHeight));
    progress_->setObjectName(QStringLiteral("avatar_progress"));
    pictureLayout->addWidget(progress_);
  } else if (!model_->image()) {
    auto* placeholder = new QLabel(ui::iconText(kFaceIcon));
    placeholder->setFont(ui::iconFont(kFaceIcon.style, 96));
    QColor faded = ink;
    faded.setAlphaF(0.4);
    // The HexArgb form carries the alpha value; the plain colour name would drop it and the icon
    // would show at full strength.
    placeholder->setStyleSheet(QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setFixedSize(kPictureWidth, kPictureHeight);
    pictureLayout->addWidget(placeholder);
  } else {
    QImage picture = QImage::fromData(*model_->image());
    QImage shown(kPictureWidth, kPictureHeight, QImage::Format_ARGB32_Premultiplied);
    // The ground is transparent so that the corners outside the rounded clip let the dialog colour
    // through. Bytes that cannot be read as an image leave it empty.
    shown.fill(Qt::transparent);
    if (!picture.isNull()) {
      QPainter p(&shown);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      QPainterPath clip;
      clip.addRoundedRect(QRectF(0, 0, kPictureWidth, kPictureHeight), 16, 16);
      p.setClipPath(clip);
      // The picture is scaled to cover the frame and centred, so its proportions stay and the
      // excess is cut off. A square of 1024 becomes 224 × 224 and starts at x = (168 - 224) / 2 =
      // -28, losing 28 pixels on each side.
      const QSizeF scaled = QSizeF(picture.size()).scaled(QSizeF(kPictureWidth, kPictureHeight),
                                                         Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF((kPictureWidth - scaled.width()) / 2, (kPictureHeight - scaled.height()) / 2,
                         scaled.width(), scaled.height()),
                  picture);
    }
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("avatar_image"));
    label->setPixmap(QPixmap::fromImage(shown));
    label->setFixedSize(kPictureWidth, kPictureHeight);
    pictureLayout->addWidget(label);
  }
  // The buttons, centred; every one disabled while drawing.
  QLayout* row = buttons_->layout();
  // A click on one of these buttons can lead to this refresh while its handler is still running,
  // hence deleteLater() instead of an immediate delete.
  while (QLayoutItem* item = row->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  static_cast<QHBoxLayout*>(row)->addStretch(1);
  // The list must not keep the buttons that were just given up for deletion.
  shownButtons_.clear();
  const auto add = [&](ui::ButtonKind kind, const QString& label, std::function<void()> run) {
    ui::ButtonParams p;
    p.label = label;
    if (!busy) p.onPressed = std::move(run);
    // Without a requested colour, filled buttons take the theme's secondary one, while the outline
    // button keeps its own default border.
    const QColor fill = request_.buttonColor.value_or(ui::secondaryColor(this));
    if (kind == ui::ButtonKind::filled) p.backgroundColor = fill;
    else if (request_.buttonColor) p.borderColor = *request_.buttonColor;
    auto* b = new ui::AppButton(kind, std::move(p));
    b->setEnabled(!busy);
    row->addWidget(b);
    shownButtons_.append(b);
  };
  add(ui::ButtonKind::outline, QStringLiteral("Abbrechen"), [this] {
    // Cuts the model's signals to this view, so a later state change no longer rebuilds widgets of
    // a dialog that is closing.
    model_->disconnect(this);
    if (close_) close_(false);
  });
  add(ui::ButtonKind::filled, model_->image() ? QStringLiteral("Neu erstellen") : QStringLiteral("Erstellen"),
      [this] { start(); });
  // Accepting is offered only once there is a picture.
  if (model_->image()) add(ui::ButtonKind::filled, QStringLiteral("Übernehmen"), [this] { apply(); });
  static_cast<QHBoxLayout*>(row)->addStretch(1);
}

QCoro::Task<void> showAvatarCreator(QWidget* context, ui::AvatarDesignRequest request, AvatarCreatorViewModel::Create create) {
  // Shared by the close callback and this coroutine, so it stays valid whichever of them lasts
  // longer.
  auto accepted = std::make_shared<std::optional<QByteArray>>();
  auto onApply = request.onApply;
  auto* view = new AvatarCreatorView(request, std::move(create));
  // The callback is stored in the view itself and therefore refers to it weakly.
  QPointer<AvatarCreatorView> guard(view);
  view->setClose([guard, accepted](bool take) {
    if (!guard) return;
    // "Übernehmen" keeps the picture, "Abbrechen" none; the dialog closes
    // before it is used.
    *accepted = !take || guard->model().busy() ? std::nullopt : guard->model().image();
    // The dialog is looked up when closing, by climbing the parents, because the view gets its
    // place in it only after this callback is made.
    for (QWidget* w = guard->parentWidget(); w; w = w->parentWidget()) {
      if (auto* dialog = qobject_cast<ui::AppDialog*>(w)) {
        // The dialog's own result stays empty; the picture travels through the shared value.
        dialog->closeWith(std::nullopt);
        return;
      }
    }
  });
  ui::AppDialogParams params;
  params.title = QStringLiteral("Avatar erstellen");
  params.body = view;
  params.width = 460;
  params.hideButtons = true;
  params.backgroundColor = request.dialogColor;
  auto showing = ui::showAppDialog(context, std::move(params));
  co_await std::move(showing);
  // Closing the dialog in a way that does not run the callback leaves the value empty, and nothing
  // is applied.
  if (*accepted && onApply) {
    auto applying = onApply(**accepted);
    co_await std::move(applying);
  }
}

}  // namespace tolvane::help
