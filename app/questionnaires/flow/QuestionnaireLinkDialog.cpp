/*
 * Takes a questionnaire link from its creation to the dialog that shows it, and opens the same
 * questionnaire on this device as the other way in. startQrQuestionnaire gets the link and passes
 * its token to showQuestionnaireLink, which claims the printed code before any dialog opens and
 * then picks the body: PracticeQrView when the claim and the address both came, otherwise
 * PersonalQrCode with a reason. The coroutines test their widget again after backend waits,
 * because it can go meanwhile. A successful claim has to be given back on each way out: the
 * practice view does it through its keeper, the other paths call releaseFormQrSession.
 */
#include "questionnaires/flow/QuestionnaireLinkDialog.h"

#include "access/device/DeviceSessionService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "questionnaires/flow/FlowRules.h"
#include "questionnaires/flow/FormQrSessionKeeper.h"
#include "questionnaires/flow/PersonalQrCode.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSysInfo>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

namespace {

const QColor kAccentGreen(0x31, 0x88, 0x43);
constexpr int kPulseMs = 1400;
constexpr int kFadeMs = 300;

// The filled dot with its ring growing from 14 to 34 and fading out.
class PulseDot : public QWidget {
 public:
  // The animation belongs to the view and is shared by reference; the dot only repaints on its
  // ticks, so it stands still once the view stops the pulse.
  PulseDot(QVariantAnimation& pulse, QWidget* parent) : QWidget(parent), pulse_(pulse) {
    setObjectName(QStringLiteral("practice_qr_active_dot"));
    setFixedSize(34, 34);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = pulse_.currentValue().toDouble();
    const QPointF c = QRectF(rect()).center();
    // A diameter: at t = 0 it is 14, just the dot's own size, at t = 0.5 it is 24 with alpha 0.35,
    // and at t = 1 it is 34, the widget's full width, with alpha 0. The jump back to the start of
    // the loop is therefore not seen as a ring vanishing.
    const double ring = 14 + 20 * t;
    QColor ringColor = kAccentGreen;
    ringColor.setAlphaF(0.7 * (1.0 - t));
    p.setPen(Qt::NoPen);
    p.setBrush(ringColor);
    p.drawEllipse(c, ring / 2, ring / 2);
    QColor shadow(0, 0, 0, 50);
    p.setBrush(shadow);
    p.drawEllipse(c + QPointF(0, 1), 8, 8);
    p.setBrush(kAccentGreen);
    p.drawEllipse(c, 7, 7);
  }

 private:
  QVariantAnimation& pulse_;
};

// An empty text counts as missing, so the hint does not end up without a reason.
QString fallbackReason(const std::optional<QString>& text) {
  return text && !text->isEmpty() ? *text : QStringLiteral("unbekannt");
}

}  // namespace

// A service that is not registered leaves its port at the default: a null client, no channel or an
// empty device key. The heartbeat interval is not touched here and stays at 30000 ms.
LinkPorts LinkPorts::from(ServiceLocator& locator) {
  LinkPorts p;
  if (locator.isRegistered<BackendClient>()) p.client = locator.get<BackendClient>().get();
  if (locator.isRegistered<PracticeQrChannel>()) p.channel = locator.get<PracticeQrChannel>();
  if (locator.isRegistered<access::DeviceSessionService>()) p.deviceKey = locator.get<access::DeviceSessionService>()->deviceKey();
  p.deviceName = QSysInfo::machineHostName().trimmed();
  return p;
}

// ---- the practice code ----

PracticeQrView::PracticeQrView(QString address, QString patientName, LinkPorts ports, QWidget* parent)
    : QWidget(parent), address_(std::move(address)), patientName_(std::move(patientName)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("practice_qr_view"));
  // Created but not started: showEvent starts it, so a view that is built and not shown sends no
  // heartbeat.
  keeper_ = new FormQrSessionKeeper(ports_.client, ports_.deviceKey, ports_.heartbeatInterval, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("practiceQrCard"));
  card->setAttribute(Qt::WA_StyledBackground, true);
  card->setStyleSheet(QStringLiteral("#practiceQrCard { background: #000000; border-radius: 12px; }"));
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(16, 16, 16, 16);
  auto* code = new ui::QrCodeBox(address_, kCodeSize, card);
  code->setFixedSize(kCodeSize, kCodeSize);
  cardLayout->addWidget(code, 0, Qt::AlignCenter);
  card->setFixedSize(kCodeSize + 32, kCodeSize + 32);
  // The effect sits on the card, so code and dark ground fade together when onSession dims them.
  codeOpacity_ = new QGraphicsOpacityEffect(card);
  codeOpacity_->setOpacity(1.0);
  card->setGraphicsEffect(codeOpacity_);
  column->addWidget(card, 0, Qt::AlignHCenter);

  pill_ = new QWidget(this);
  pill_->setObjectName(QStringLiteral("practice_qr_active_pill"));
  pill_->setAttribute(Qt::WA_StyledBackground, true);
  auto* row = new QHBoxLayout(pill_);
  dot_ = new PulseDot(pulse_, pill_);
  row->addWidget(dot_, 0, Qt::AlignTop);
  auto* check = new ui::AppIcon(ui::icons::check, 40, kAccentGreen, pill_);
  check->setObjectName(QStringLiteral("practice_qr_scanned_icon"));
  check_ = check;
  row->addWidget(check_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  title_ = new ui::ThemedText(ui::TextRole::smallTitle, QString(), {}, pill_);
  text_ = new ui::ThemedText(ui::TextRole::small, QString(), {}, pill_);
  texts->addWidget(title_);
  texts->addWidget(text_);
  row->addLayout(texts, 1);
  column->addWidget(pill_);

  pulse_.setStartValue(0.0);
  pulse_.setEndValue(1.0);
  pulse_.setDuration(kPulseMs);
  pulse_.setLoopCount(-1);
  QEasingCurve ease(QEasingCurve::BezierSpline);
  // One Bézier segment that starts fast and slows towards the end, so the ring shoots out and then
  // eases into its full size.
  ease.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  pulse_.setEasingCurve(ease);
  // Comes last because it sets the dot, the check mark, the pill and both texts, which must exist
  // by then.
  render();
}

PracticeQrView::~PracticeQrView() {
  // The subscription goes first, so that no session value reaches the view while it is being taken
  // down.
  sub_ = Subscription();
  pulse_.stop();
  // The keeper releases the claim as it goes (the release outlives the view).
  keeper_->stop();
}

bool PracticeQrView::heartbeating() const { return keeper_->isRunning(); }

QString PracticeQrView::titleText() const { return title_->text(); }
QString PracticeQrView::bodyText() const { return text_->text(); }

void PracticeQrView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  keeper_->start();
  if (!scanned_) pulse_.start();
  // Hiding does not end the subscription, so a second show finds it active and does not listen
  // twice. After a stream that has ended, the next show listens again.
  if (!sub_.isActive() && ports_.channel) {
    QPointer<PracticeQrView> self(this);
    sub_ = ports_.channel->watchSession().listen(
        [self](const std::optional<FormQrSession>& session) {
          if (self) self->onSession(session);
        },
        [](std::exception_ptr error) {
          QString text = QStringLiteral("unbekannt");
          try {
            // An exception_ptr can only be read by rethrowing it. The error is just logged; the
            // view keeps the state it last showed.
            if (error) std::rethrow_exception(error);
          } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
          } catch (...) {
            // Not a std::exception: the text stays "unbekannt".
          }
          log(QStringLiteral("⚠️ Praxis-QR-Status nicht lesbar: ") + text);
        });
  }
}

void PracticeQrView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Heartbeats only while the code is on screen.
  keeper_->pause();
  pulse_.stop();
}

void PracticeQrView::onSession(const std::optional<FormQrSession>& session) {
  const bool scanned = isScanned(session);
  // The stream may repeat a state; without this check each repeat would start another fade and set
  // the texts again.
  if (scanned == scanned_) return;
  scanned_ = scanned;
  if (scanned) {
    pulse_.stop();
  } else if (isVisible()) {
    // A session can go back to unscanned. While hidden the pulse stays off, and the next showEvent
    // starts it.
    pulse_.start();
  }
  auto* fade = new QPropertyAnimation(codeOpacity_, "opacity", this);
  fade->setDuration(kFadeMs);
  // No start value is set, so the fade begins at the card's present opacity. Scanned leaves the
  // code at 0.35, still visible but clearly done with.
  fade->setEndValue(scanned ? 0.35 : 1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  render();
}

void PracticeQrView::render() {
  dot_->setVisible(!scanned_);
  check_->setVisible(scanned_);
  // The name must be set before the style sheet below, whose selector is built from it; the frame
  // would otherwise not match the pill.
  pill_->setObjectName(scanned_ ? QStringLiteral("practice_qr_scanned_pill") : QStringLiteral("practice_qr_active_pill"));
  const int border = scanned_ ? 2 : 1;
  pill_->layout()->setContentsMargins(scanned_ ? QMargins(16, 16, 16, 16) : QMargins(12, 12, 12, 12));
  pill_->setStyleSheet(QStringLiteral("#%1 { border: %2px solid %3; border-radius: 16px; }")
                           .arg(pill_->objectName())
                           .arg(border)
                           .arg(kAccentGreen.name()));
  if (scanned_) {
    title_->setText(QStringLiteral("Fragebogen geöffnet"));
    text_->setObjectName(QStringLiteral("practice_qr_scanned_text"));
    text_->setText(patientName_ +
                   QStringLiteral(" hat den Code gescannt und füllt den Fragebogen am eigenen Gerät aus. Dieses "
                                  "Fenster kann jetzt geschlossen werden."));
  } else {
    title_->setText(QStringLiteral("Praxis-QR-Code aktiv"));
    text_->setObjectName(QStringLiteral("practice_qr_active_text"));
    text_->setText(QStringLiteral("Der gedruckte Code am Tresen führt jetzt zum Fragebogen von ") + patientName_ +
                   QStringLiteral(". Solange dieses Fenster offen ist, kann der Patient ihn scannen."));
  }
}

// ---- the dialog ----

QCoro::Task<void> showQuestionnaireLink(QPointer<QWidget> context, QString url, QString patientName, QString token,
                                        LinkPorts ports) {
  // The claim runs before anything is shown, since its result decides which dialog the user gets.
  // The arguments are held by value, so they outlast the waits.
  auto claiming = claimFormQrSession(ports.client, token, ports.deviceKey, ports.deviceName);
  const FormQrClaimResult claim = co_await claiming;
  if (!context) {
    // The widget went away during the claim. No view exists yet to release it, so it is released
    // here.
    if (claim.ok) {
      auto releasing = releaseFormQrSession(ports.client, ports.deviceKey);
      co_await releasing;
    }
    co_return;
  }
  // Another device holds the printed code: the user is told which one, and neither the personal
  // code nor the link dialog follows.
  if (claim.isActiveElsewhere()) {
    ui::AppDialogParams held;
    held.title = QStringLiteral("Praxis-QR-Code ist belegt");
    held.message = activeElsewhereText(claim.deviceName);
    held.confirmLabel = QStringLiteral("Verstanden");
    held.cancelLabel = QString();
    auto told = ui::showAppDialog(context, std::move(held));
    co_await told;
    co_return;
  }
  std::optional<QString> address;
  QString reason;
  // The address is asked for only with a claim in hand. Claim and address: practice code. Claim
  // but no address: personal code with the channel's last error. No claim: personal code with the
  // claim's error.
  if (claim.ok && ports.channel) {
    auto fetching = ports.channel->fetchPracticeQrUrl();
    address = co_await fetching;
    if (!address) reason = fallbackReason(ports.channel->lastError());
  } else {
    reason = fallbackReason(claim.error);
  }
  const bool practiceCode = address.has_value();
  // Fetching the address was another wait, so the widget is tested again before a body is built.
  if (!context) {
    if (claim.ok) {
      auto releasing = releaseFormQrSession(ports.client, ports.deviceKey);
      co_await releasing;
    }
    co_return;
  }
  QWidget* body = practiceCode ? static_cast<QWidget*>(new PracticeQrView(*address, patientName, ports))
                               : static_cast<QWidget*>(new PersonalQrCode(url, reason));
  // The cancel handler needs the dialog, which exists only after open() has taken the handlers.
  // The shared slot is filled afterwards, and its QPointer does not keep the dialog alive.
  auto dialogRef = std::make_shared<QPointer<ui::AppDialog>>();
  ui::AppDialogParams params;
  params.title = QStringLiteral("Fragebogen-Link");
  params.kind = DialogAlertKind::panel;
  params.body = body;
  params.confirmLabel = QStringLiteral("Link kopieren");
  params.confirmIcon = ui::icons::copy;
  params.cancelLabel = QStringLiteral("Schließen");
  // Copying leaves the dialog open: closing it takes the link off the clipboard again.
  params.closeOnAction = false;
  QPointer<QWidget> toastContext = context;
  params.onConfirm = [url, toastContext] {
    QGuiApplication::clipboard()->setText(url);
    if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showInfo(toastContext, QStringLiteral("Link kopiert."));
  };
  // With closeOnAction off, the button has to close the dialog itself.
  params.onCancel = [dialogRef] {
    if (*dialogRef) (*dialogRef)->closeWith(false);
  };
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(params));
  *dialogRef = dialog;
  if (dialog) {
    auto closed = qCoro(dialog.data(), &ui::AppDialog::finished);
    co_await closed;
  }
  // Cleared only while it still holds this link, so that something copied since then is kept.
  if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && clipboard->text() == url) clipboard->clear();
  // The practice code's view releases the claim as it goes.
  if (claim.ok && !practiceCode) {
    // The personal code has no keeper. A claim that succeeded but brought no address would
    // otherwise stay on the printed code.
    auto releasing = releaseFormQrSession(ports.client, ports.deviceKey);
    co_await releasing;
  }
  if (!dialog) delete body;
}

QCoro::Task<void> startQrQuestionnaire(QPointer<QWidget> context, qint64 patientId, QString patientName,
                                       QString appointmentType, std::optional<qint64> prescriptionId, LinkPorts ports) {
  // An id of zero or less ends quietly, without a request or a toast.
  if (patientId <= 0) co_return;
  auto creating = createFormToken(ports.client, patientId, appointmentType, prescriptionId);
  const FormLinkResult made = co_await creating;
  // With the widget gone there is nowhere to show the link or the error, so both are dropped.
  if (!context) co_return;
  const std::optional<FormLink>& link = made.link;
  if (!link) {
    if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showError(context, formLinkFailureText(made.error));
    co_return;
  }
  // The url and the token are copied into the dialog's coroutine; the ports can be moved because
  // this is their last use.
  auto showing = showQuestionnaireLink(context, link->url, patientName, link->token, std::move(ports));
  co_await showing;
}

QCoro::Task<void> openQuestionnaireOnDevice(QPointer<QWidget> context, std::shared_ptr<const PatientWithDetails> patient,
                                            std::optional<QString> appointmentType, std::optional<qint64> prescriptionId,
                                            bool needsAnamnese) {
  // Both are needed: the widget to find where to push the page, the patient because the route
  // carries the loaded record and not just an id.
  if (!context || !patient) co_return;
  shell::PatientFormOverviewRouteArgs args;
  args.patientWithDetails = std::move(patient);
  args.appointmentType = std::move(appointmentType);
  args.prescriptionId = prescriptionId;
  args.needsAnamnese = needsAnamnese;
  auto pushed = shell::pushRouteFrom(context, shell::PatientFormOverviewRoute(std::move(args)));
  co_await pushed;
}

}  // namespace tolvane::questionnaires
