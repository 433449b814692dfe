/*
 * Turns what the version service knows into widgets: a bar, a blocking page, a gate that creates
 * and deletes that page, and a host that runs the checks and asks by dialog. The bar and the gate
 * read the service again on its changed signal, while the host awaits a check and then reads the
 * result. Each way to a download ends in openWebAddress, which hands on only an address rebuilt by
 * webAddress. Opener, delay and page address travel together as one DownloadSeams value, and
 * completed fills its gaps before they are used.
 */
#include "shell/version/UpdateNotices.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "shell/ErrorSurface.h"
#include "shell/PreferenceStore.h"
#include "shell/version/AppVersionService.h"
#include "shell/version/VersionRules.h"
#include "ui/images/CircularProgress.h"
#include "ui/buttons/ActionBanner.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/feedback/Dialog.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

const QString kStartedNote = QStringLiteral(
    "Download gestartet — bitte im Browser abwarten und danach die heruntergeladene Datei ausführen. "
    "Tolvane kannst du währenddessen schließen.");

// Asks isRegistered first, so a missing service gives null instead of a lookup. The bare pointer
// keeps nothing alive; the banner and the gate put it in a QPointer, which turns null when the
// service is deleted.
template <class T>
T* registeredService() {
  ServiceLocator& locator = ServiceLocator::instance();
  return locator.isRegistered<T>() ? locator.get<T>().get() : nullptr;
}

// Members that are already set stay as they are, so running this twice does no harm: the page
// completes its seams and its model completes them again.
DownloadSeams completed(DownloadSeams seams) {
  if (!seams.openUrl) seams.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (!seams.later)
    seams.later = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> call) {
      // Qt drops the call when the context object dies first. The callers below rely on that,
      // since their lambdas capture a bare this.
      QTimer::singleShot(delay, context, std::move(call));
    };
  if (seams.downloadPage.isEmpty()) seams.downloadPage = downloadPageUrl();
  return seams;
}

}  // namespace

std::optional<QUrl> webAddress(const QString& text) {
  // Strict mode makes malformed text invalid instead of letting Qt repair it; only blanks around
  // the text are forgiven.
  const QUrl parsed(text.trimmed(), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  // A relative or empty text has no scheme and fails the scheme test; a scheme followed by nothing
  // passes that one and fails on the empty host.
  if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      parsed.host().isEmpty())
    return std::nullopt;
  // Only the parts set below are carried over, so a user name or password written into the text
  // does not reach the browser. A text without a port gives -1, which setPort takes as "none".
  QUrl url;
  url.setScheme(scheme);
  url.setHost(parsed.host());
  url.setPort(parsed.port());
  url.setPath(parsed.path());
  // Read and written in encoded form, so an escaped ampersand inside a value stays escaped and
  // does not split it. The guard keeps an address without a query from gaining an empty one.
  if (parsed.hasQuery()) url.setQuery(parsed.query(QUrl::FullyEncoded), QUrl::StrictMode);
  if (parsed.hasFragment()) url.setFragment(parsed.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

// False covers both a refused address and a failed launch; only the log line tells the two apart.
bool openWebAddress(const QString& text, const UrlOpener& openUrl) {
  const auto url = webAddress(text);
  if (!url) {
    log(QStringLiteral("Download-Adresse ignoriert (keine http- oder https-Adresse)."));
    return false;
  }
  const bool opened = openUrl ? openUrl(*url) : QDesktopServices::openUrl(*url);
  if (!opened) log(QStringLiteral("Could not launch update URL"));
  return opened;
}

QString newVersionDialogText(const std::optional<QString>& message, const std::optional<QString>& latestVersion) {
  // A message of nothing but blanks trims to empty and gives way to the standard text, just as a
  // missing one does.
  const QString own = message.value_or(QString()).trimmed();
  if (!own.isEmpty()) return own;
  return QStringLiteral("Version ") + latestVersion.value_or(QString()) +
         QStringLiteral(" von Tolvane ist verfügbar. Aktualisiere die App, um alle Neuerungen zu erhalten.");
}

QString updateBannerText(const std::optional<QString>& latestVersion) {
  const QString version = latestVersion.value_or(QString()).trimmed();
  if (version.isEmpty()) return QStringLiteral("Neue Version verfügbar – jetzt herunterladen");
  return QStringLiteral("Neue Version ") + version + QStringLiteral(" verfügbar – jetzt herunterladen");
}

// UpdateRequiredViewModel -------------------------------------------------------

// The page has no toast to show: the base's toast service is the stateless
// one of the kit.
UpdateRequiredViewModel::UpdateRequiredViewModel(DownloadSeams seams, QObject* parent)
    : BaseViewModel(UpdateRequiredState{}, std::make_shared<ui::AppToastService>()),
      seams_(completed(std::move(seams))) {
  // The base constructor receives only the first state and the toast service, so ownership is set
  // here. The page deletes its model through this parent link alone.
  setParent(parent);
}

void UpdateRequiredViewModel::startDownload(const QString& address) {
  // The flags go from false/false to true/false on the first press, and to true/true after the
  // delay. Only the middle state refuses a press, so no second retry call is scheduled while one
  // is pending.
  if (state().downloadStarted && !state().retryOffered) return;
  // The state changes before the browser is called, so a press that arrives during the launch
  // meets the guard above.
  emit(UpdateRequiredState{.downloadStarted = true, .retryOffered = false});
  // The retry is offered in every case, also after a failed launch.
  seams_.later(kDownloadRetryDelay, this, [this] { emit(UpdateRequiredState{.downloadStarted = true, .retryOffered = true}); });
  openWebAddress(address, seams_.openUrl);
}

// UpdateRequiredPage -----------------------------------------------------------

UpdateRequiredPage::UpdateRequiredPage(std::optional<QString> message, DownloadSeams seams, QWidget* parent)
    : QWidget(parent), message_(std::move(message)) {
  seams = completed(std::move(seams));
  // Copied out before the seams are moved into the model; the button handler needs the address
  // later.
  downloadPage_ = seams.downloadPage;
  model_ = new UpdateRequiredViewModel(std::move(seams), this);
  setObjectName(QStringLiteral("UpdateRequiredPage"));
  // Promises Qt that paintEvent covers every pixel, so the background is not erased first.
  // paintEvent must therefore go on filling the whole rect.
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch(1);
  // Centred by stretches, not by an alignment: an aligned item gets the
  // height its text needs at the page's full width, so a text that wraps
  // only at the column's 520 would lose its second line.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  column_ = new QWidget(this);
  column_->setMaximumWidth(520);
  row->addWidget(column_);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  // rebuild() fetches this layout with an unchecked static_cast, so it must exist before the first
  // call and stay a QVBoxLayout.
  new QVBoxLayout(column_);
  connect(model_, &UpdateRequiredViewModel::changed, this, &UpdateRequiredPage::rebuild);
  rebuild();
}

QString UpdateRequiredPage::bodyText() const {
  const QString own = message_.value_or(QString()).trimmed();
  if (!own.isEmpty()) return own;
  return QStringLiteral(
      "Diese Version von Tolvane wird nicht mehr unterstützt. Bitte aktualisiere die App, um weiterzuarbeiten.");
}

// Empties the column and fills it again from the model's state on each change. It shows either the
// first button, or the spinner with its note, or those two plus the retry button.
void UpdateRequiredPage::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(column_->layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater waits for the event loop, so without hiding, the old widgets would stay
      // visible among the new ones until then.
      w->hide();
      w->deleteLater();  // the button may be the one being pressed
    }
    // takeAt hands the item over to the caller, and deleting a widget's layout item does not
    // delete the widget, so both need their own clean-up.
    delete item;
  }
  // While the spinner stands alone no button is made, and downloadButton() then answers null
  // rather than a widget about to be deleted.
  button_ = nullptr;
  column->setSpacing(16);
  ui::TextOptions centred;
  centred.align = Qt::AlignHCenter;
  centred.color = ui::onPrimaryColor(this);
  column->addWidget(new ui::TitleText(QStringLiteral("Neue Version erforderlich"), centred));
  column->addWidget(new ui::BodyText(bodyText(), centred));
  ui::ButtonParams p;
  p.icon = ui::icons::download;
  // Both buttons share this handler; whether a press counts is decided in the model.
  p.onPressed = [this] { model_->startDownload(downloadPage_); };
  if (!model_->downloadStarted()) {
    p.label = QStringLiteral("Jetzt aktualisieren");
    p.backgroundColor = ui::onPrimaryColor(this);
    p.foregroundColor = ui::primaryColor(this);
    button_ = ui::makeFilledButton(p);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    return;
  }
  column->addWidget(new ui::CircularProgress(32, ui::onPrimaryColor(this), 3), 0, Qt::AlignHCenter);
  column->addWidget(new ui::BodyText(kStartedNote, centred));
  if (model_->retryOffered()) {
    p.label = QStringLiteral("Erneut herunterladen");
    p.borderColor = ui::onPrimaryColor(this);
    p.foregroundColor = ui::onPrimaryColor(this);
    button_ = ui::makeOutlineButton(p);
    column->addWidget(button_, 0, Qt::AlignHCenter);
  }
}

void UpdateRequiredPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::primaryColor(this));
}

// UpdateBanner -------------------------------------------------------------------

UpdateBanner::UpdateBanner(AppVersionService* service, DownloadSeams seams, QWidget* parent)
    : QWidget(parent),
      service_(service ? service : registeredService<AppVersionService>()),
      seams_(completed(std::move(seams))) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  bar_ = new ui::ActionBanner(ui::ActionBannerParams{ui::icons::download, {}, std::nullopt, false, {}}, this);
  box->addWidget(bar_);
  if (service_) connect(service_, &AppVersionService::changed, this, &UpdateBanner::refresh);
  refresh();
}

bool UpdateBanner::offered() const {
  // The first test also covers a service deleted meanwhile. Required beats available: the gate's
  // page takes over then, and the bar goes away.
  return service_ && service_->updateAvailable() && !service_->updateRequired();
}

QSize UpdateBanner::sizeHint() const { return offered() ? QWidget::sizeHint() : QSize(0, 0); }

void UpdateBanner::refresh() {
  const bool show = offered();
  bar_->setVisible(show);
  // The banner itself stays in its layout and shrinks to height 0; only the inner bar is hidden.
  setFixedHeight(show ? bar_->sizeHint().height() : 0);
  // Must come before the text is built: past this point offered() has shown that service_ is not
  // null.
  if (!show) return;
  ui::ActionBannerParams params{ui::icons::download, {}, std::nullopt, false, {}};
  // While launching, the params carry no onTap; the offer text and its tap handler come back
  // together with the refresh after the delay.
  if (launching_) {
    params.text = QStringLiteral("Download gestartet – bitte im Browser abwarten und danach den Installer ausführen");
    params.busy = true;
  } else {
    params.text = updateBannerText(service_->latestVersion());
    params.onTap = [this] { launch(); };
  }
  bar_->setParams(std::move(params));
}

// Locks the bar for the retry delay whether or not the browser opened. Unlike the page, it then
// returns to its first offer.
void UpdateBanner::launch() {
  if (launching_) return;
  launching_ = true;
  refresh();
  seams_.later(kDownloadRetryDelay, this, [this] {
    launching_ = false;
    refresh();
  });
  openWebAddress(seams_.downloadPage, seams_.openUrl);
}

// UpdateRequiredGate -----------------------------------------------------------

UpdateRequiredGate::UpdateRequiredGate(QWidget* content, AppVersionService* service, DownloadSeams seams,
                                       QWidget* parent)
    : QWidget(parent),
      service_(service ? service : registeredService<AppVersionService>()),
      seams_(std::move(seams)),
      content_(content) {
  // Qt's parent link makes the gate the owner of the content.
  if (content_) content_->setParent(this);
  if (service_) connect(service_, &AppVersionService::changed, this, &UpdateRequiredGate::refresh);
  refresh();
}

void UpdateRequiredGate::refresh() {
  // Without a service nothing is required, so the content stays usable.
  const bool required = service_ && service_->updateRequired();
  // As a layer without content it lets the pointer through while open.
  if (!content_) setAttribute(Qt::WA_TransparentForMouseEvents, !required);
  setBelowEnabled(!required);
  if (!required) {
    // The page's model goes with it, and with the model as context a pending retry call is
    // dropped. If the version is required again later, a new page starts from its first state.
    delete page_;
    page_ = nullptr;
    return;
  }
  // An open page is kept on later changes, so a started download does not fall back to the first
  // button.
  if (!page_) {
    page_ = new UpdateRequiredPage(service_->message(), seams_, this);
    // Needed here because resizeEvent only sets the page's size when the gate is resized. A child
    // added to a visible parent also stays hidden until show().
    page_->setGeometry(rect());
    page_->show();
  }
  page_->raise();
  // Nothing below the page keeps the keyboard.
  page_->setFocusPolicy(Qt::StrongFocus);
  // Takes the focus only from a widget in this same window; a separate window keeps its own.
  if (QWidget* focus = QApplication::focusWidget(); focus && focus != page_ && window()->isAncestorOf(focus))
    page_->setFocus();
}

// What lies under the page (its content, or the layers stacked below it)
// is disabled while the page shows, so that neither Tab nor a shortcut
// reaches it. Widgets that disabled themselves stay so afterwards.
void UpdateRequiredGate::setBelowEnabled(bool enabled) {
  if (content_) {
    content_->setEnabled(enabled);
    return;
  }
  QWidget* parent = parentWidget();
  if (!parent) return;
  // Qt keeps child widgets in stacking order. With layers A, B, this gate and C, the loop switches
  // A and B and stops, leaving C on top untouched.
  for (QObject* child : parent->children()) {  // bottom to top
    if (child == this) break;
    if (auto* below = qobject_cast<QWidget*>(child)) below->setEnabled(enabled);
  }
}

void UpdateRequiredGate::resizeEvent(QResizeEvent*) {
  // No layout manages the gate, so content and page get their size by hand.
  if (content_) content_->setGeometry(rect());
  if (page_) page_->setGeometry(rect());
}

// UpdateCheckHost ----------------------------------------------------------------

UpdateCheckHost::UpdateCheckHost(QWidget* content, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), timer_(new QTimer(this)) {
  options_.seams = completed(std::move(options_.seams));
  if (!options_.service) options_.service = registeredService<AppVersionService>();
  if (!options_.preferences) options_.preferences = registeredService<PreferenceStore>();
  if (!options_.today) options_.today = [] { return QDate::currentDate(); };
  if (!options_.askToDownload) {
    // Must stay free of captures: a coroutine lambda reads them from the lambda object, which
    // lives in options_ and could die with the host while the dialog is open. Title and text come
    // by value and live in the coroutine's frame.
    options_.askToDownload = [](QWidget* context, QString title, QString text) -> QCoro::Task<bool> {
      ui::AppDialogParams p;
      p.title = std::move(title);
      p.message = std::move(text);
      p.kind = ui::DialogAlertKind::message;
      p.confirmLabel = QStringLiteral("Herunterladen");
      p.confirmIcon = ui::icons::download;
      p.cancelLabel = QStringLiteral("Später");
      const std::optional<bool> answer = co_await ui::showAppDialog(context, std::move(p));
      // A dialog that ends without an answer counts as "later".
      co_return answer.value_or(false);
    };
  }
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  if (content) box->addWidget(content);
  // 6 hours are 21,600,000 ms. The timer only starts with the first show.
  timer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kUpdateCheckInterval));
  connect(timer_, &QTimer::timeout, this, [self = QPointer<UpdateCheckHost>(this)] {
    run(self);  // not awaited: the task runs on by itself
  });
}

UpdateCheckHost::~UpdateCheckHost() {
  // Set only when this host began the watch itself, so a watch started elsewhere is left running.
  if (watched_) watched_->stopWatchingVersionRecord();
}

bool UpdateCheckHost::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  // Show events come again after each hide; the flag limits the start to the first one.
  if (e->type() == QEvent::Show && !started_) {
    started_ = true;
    if (options_.service && !options_.service->isWatching()) {
      options_.service->watchVersionRecord();
      watched_ = options_.service;
    }
    timer_->start();
    // After the first frame.
    QTimer::singleShot(0, this, [self = QPointer<UpdateCheckHost>(this)] { run(self); });
  }
  return handled;
}

QCoro::Task<void> UpdateCheckHost::run(QPointer<UpdateCheckHost> self) {
  // The pointer is passed by value into the task, so a host already gone simply ends it.
  if (self) co_await self->checkForUpdateAndNotify();
}

QCoro::Task<void> UpdateCheckHost::checkForUpdateAndNotify() {
  // Host or service may be deleted during an await. Both are held in local guards, because members
  // cannot be read once the host is gone.
  QPointer<UpdateCheckHost> self(this);
  QPointer<AppVersionService> service = options_.service;
  if (!service) co_return;
  try {
    co_await service->check();
  } catch (const std::exception&) {
    co_return;  // the next check tries again
  }
  // The host is tested first, as dialogOpen_ is its member. That flag stops a timer tick from
  // opening a second dialog while one is still unanswered, even past midnight.
  if (!self || !service || service->updateRequired() || !service->updateAvailable() || dialogOpen_) co_return;
  const QString today = dayKey(options_.today());
  PreferenceStore* preferences = options_.preferences;
  // Without a preference store the daily limit does not apply, and only dialogOpen_ holds back a
  // repeat.
  if (preferences && preferences->text(QString::fromLatin1(kUpdateNoticeLastShownKey)) == today) co_return;
  // A dialog that fails to open has therefore used up the day as well.
  if (preferences) preferences->setText(QString::fromLatin1(kUpdateNoticeLastShownKey), today);
  dialogOpen_ = true;
  bool download = false;
  try {
    download = co_await options_.askToDownload(this, QStringLiteral("Neue Version verfügbar"),
                                               newVersionDialogText(service->message(), service->latestVersion()));
  } catch (const std::exception&) {
    // The flag must be cleared on this path too, or no later check could show the dialog again.
    if (self) dialogOpen_ = false;
    co_return;
  }
  if (!self) co_return;
  dialogOpen_ = false;
  if (download) openWebAddress(options_.seams.downloadPage, options_.seams.openUrl);
}

}  // namespace tolvane::shell
