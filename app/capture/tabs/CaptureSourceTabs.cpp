/*
 * Offers the capture sources as tabs, with one index serving sources_, the tab bar and the page
 * stack alike. The first show finds out whether a camera is there and which source was used last;
 * buildTabs() then replaces the spinner with the bar and its pages. From there the bar leads: its
 * currentChanged reaches onTabChanged(), which switches the page, renews a camera page that is
 * left and stores the choice. Camera and built-in upload deliver to the caller's onImage, while
 * card reading and file picking run as tasks behind a CaptureActionTab, which blocks a second
 * start until the first ends.
 */
#include "capture/tabs/CaptureSourceTabs.h"

#include "access/AccessSessionService.h"
#include "capture/ScannerService.h"
#include "capture/tabs/CameraTab.h"
#include "capture/tabs/ScannerTab.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "shell/ViewLog.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/FilePickArea.h"
#include "ui/images/PickedImage.h"
#include "ui/feedback/Toast.h"
#include "ui/images/CircularProgress.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace tolvane::capture {

namespace {

constexpr ui::IconGlyph kCameraGlyph{0xE412};
constexpr ui::IconGlyph kScannerGlyph{0xE329};
constexpr ui::IconGlyph kCardGlyph{0xE870};
constexpr ui::IconGlyph kUploadGlyph{0xE9FC};
constexpr ui::IconGlyph kPrivacyGlyph{0xF0DC};

ui::IconGlyph sourceGlyph(CaptureSource s) {
  switch (s) {
    case CaptureSource::camera:
      return kCameraGlyph;
    case CaptureSource::scanner:
      return kScannerGlyph;
    case CaptureSource::card:
      return kCardGlyph;
    case CaptureSource::upload:
      return kUploadGlyph;
  }
  // Reached only by a value outside the enum; with no default case above, compilers can warn when
  // a new source lacks its glyph.
  return kCameraGlyph;
}

// The red box of the privacy notice (radius 16).
class PrivacyNotice : public QWidget {
 public:
  explicit PrivacyNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("capture_privacy_notice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // Aligned to the top so that the icon stays beside the first line when the notice wraps.
    row->addWidget(new ui::AppIcon(kPrivacyGlyph, 22, QColor(Qt::white), this), 0, Qt::AlignTop);
    auto* text = new QLabel(QString::fromUtf8(kCapturePrivacyNotice), this);
    text->setWordWrap(true);
    // The box has a fixed red ground, so the writing is fixed to white as well instead of
    // following the theme's text colour.
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(pal);
    row->addWidget(text, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC3, 0x4A, 0x36));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }
};

// A finished task for the upload action to return when the tabs are already gone, since it has to
// give back a task in either case.
QCoro::Task<void> nothingToDo() { co_return; }

QLabel* wrappedCentred(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Collects what is registered and leaves the rest empty, so the tabs also work with a partial
// locator: no preferences means no remembered source, no access service means no account ids.
CaptureParts capturePartsFrom(ServiceLocator& locator) {
  CaptureParts parts;
  // The program registers the system's cameras; without them no camera is listed.
  if (locator.isRegistered<CameraFacility>()) parts.cameras = locator.get<CameraFacility>();
  if (locator.isRegistered<ScannerService>()) parts.scanner = locator.get<ScannerService>();
  if (locator.isRegistered<shell::PreferenceStore>()) parts.preferences = locator.get<shell::PreferenceStore>();
  if (locator.isRegistered<ui::ToastService>()) parts.toasts = locator.get<ui::ToastService>();
  if (locator.isRegistered<access::AccessSessionService>()) {
    // Held weakly so that the tabs do not keep the session service alive. The ids are read anew at
    // each call and thus follow a change of account; once the service is gone the answer is
    // nullopt.
    std::weak_ptr<access::AccessSessionService> weak = locator.get<access::AccessSessionService>();
    parts.access = [weak]() -> std::optional<CaptureAccessIds> {
      auto service = weak.lock();
      if (!service) return std::nullopt;
      const access::ActiveAccess& a = service->current();
      CaptureAccessIds ids;
      ids.therapistId = a.therapistId;
      ids.localUserId = a.userId;
      if (a.profile) ids.profileId = a.profile->id;
      return ids;
    };
  }
  return parts;
}

// ---- card and upload tabs

CaptureActionTab::CaptureActionTab(ui::IconGlyph icon, QString text, QString idleLabel, QString busyLabel,
                                   std::function<QCoro::Task<void>()> action, QWidget* parent)
    : QWidget(parent), idleLabel_(std::move(idleLabel)), busyLabel_(std::move(busyLabel)), action_(std::move(action)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(16);
  column_->addStretch(1);
  icon_ = new ui::AppIcon(icon, 64, std::nullopt, this);
  icon_->setObjectName(QStringLiteral("capture_action_icon"));
  // The big icon is what the eye goes to: a click on it does what the button does.
  icon_->setCursor(Qt::PointingHandCursor);
  // The icon is no button of its own, so its mouse events are caught here and handled in
  // eventFilter().
  icon_->installEventFilter(this);
  column_->addWidget(icon_, 0, Qt::AlignHCenter);
  column_->addWidget(wrappedCentred(text, this));
  rebuildButton();
  column_->addStretch(1);
}

bool CaptureActionTab::eventFilter(QObject* watched, QEvent* event) {
  const auto* mouse = event->type() == QEvent::MouseButtonRelease ? static_cast<QMouseEvent*>(event) : nullptr;
  // Qt sends the release to the widget that was pressed even if the pointer has moved off it; the
  // rect check lets the user cancel by dragging away, as with a button. A click while busy gets as
  // far as press(), which returns at once.
  if (watched == icon_ && mouse && mouse->button() == Qt::LeftButton && icon_->rect().contains(mouse->position().toPoint())) {
    launch(press(), this);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The button's name follows the tab's: capture_card_tab gives capture_card_tab_button.
// rebuildButton() derives it again from objectName(), so the name survives each exchange of the
// button.
void CaptureActionTab::setName(const QString& name) {
  setObjectName(name);
  if (button_) button_->setObjectName(name + QStringLiteral("_button"));
}

QString CaptureActionTab::buttonLabel() const { return busy_ ? busyLabel_ : idleLabel_; }

// Swaps the button for a new one whenever busy_ changes, as label and handler are fixed when it is
// made. The new one takes the old one's place in the column.
void CaptureActionTab::rebuildButton() {
  int at = column_->count() - 1;  // before the closing stretch
  if (button_) {
    at = column_->indexOf(button_);
    column_->removeWidget(button_);
    button_->hide();
    // press() often runs from this very button's handler, so it is hidden now and deleted only
    // when control is back in the event loop.
    button_->deleteLater();
  }
  ui::ButtonParams b;
  b.label = buttonLabel();
  // The dialog's ground is the primary colour a filled button takes: the
  // button is white with primary writing, or it reads as plain text.
  b.backgroundColor = ui::onPrimaryColor(this);
  b.foregroundColor = ui::primaryColor(this);
  // While busy the button gets no handler and just shows the busy label.
  if (!busy_) {
    QPointer<CaptureActionTab> self(this);
    b.onPressed = [self] {
      if (self) launch(self->press(), self.data());
    };
  }
  button_ = ui::makeFilledButton(b, this);
  button_->setObjectName(objectName().isEmpty() ? QStringLiteral("capture_action_button")
                                                 : objectName() + QStringLiteral("_button"));
  shell::noteRootView(button_);
  column_->insertWidget(at < 0 ? column_->count() : at, button_, 0, Qt::AlignHCenter);
}

// Runs the action once at a time. busy_ is set before the action starts, so a click on the icon or
// button during the wait ends at the first check; it is cleared on success and on failure,
// provided the tab still exists.
QCoro::Task<void> CaptureActionTab::press() {
  if (busy_ || !action_) co_return;
  QPointer<CaptureActionTab> self(this);
  busy_ = true;
  rebuildButton();
  try {
    QCoro::Task<void> running = action_();
    co_await std::move(running);
  } catch (...) {
    if (self) {
      busy_ = false;
      rebuildButton();
    }
    // Only the button's state is restored here; the error goes on to whoever awaits the press,
    // even when the tab is gone.
    throw;
  }
  if (!self) co_return;
  busy_ = false;
  rebuildButton();
}

// ---- the tabs

CaptureSourceTabs::CaptureSourceTabs(CaptureSourceTabsParams params, CaptureParts parts, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("capture_source_tabs"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  spinner_ = new QWidget(this);
  auto* spin = new QVBoxLayout(spinner_);
  spin->addStretch(1);
  spin->addWidget(new ui::CircularProgress(36, std::nullopt, 4, spinner_), 0, Qt::AlignCenter);
  spin->addStretch(1);
  column_->addWidget(spinner_, 1);
}

CaptureSourceTabs::~CaptureSourceTabs() = default;

void CaptureSourceTabs::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!loaded()) loadLastCaptureSource();
}

void CaptureSourceTabs::loadLastCaptureSource() {
  if (loaded()) return;
  bool camera = true;
  try {
    // Decides only which tab comes first; without a facility there is no camera, and the camera
    // tab itself reports what is wrong when it is shown.
    camera = parts_.cameras ? !parts_.cameras->listCameras().isEmpty() : false;
  } catch (const std::exception&) {
    camera = true;  // a failed listing counts as a camera being there
  }
  std::optional<QString> last;
  if (parts_.preferences) {
    // The key made from the current access ids is asked first, then the general one.
    // onTabChanged() writes only the former, so the general entry serves as a default until a
    // first choice is stored.
    const QString key = captureTabsLastSourceKey(parts_.access ? parts_.access() : std::nullopt);
    last = parts_.preferences->text(key);
    if (!last) last = parts_.preferences->text(QString::fromLatin1(kCaptureTabsLastSourceKey));
  }
  // Must be set before buildTabs(), which dereferences it to choose the first tab.
  hasCamera_ = camera;
  lastSource_ = last;
  buildTabs();
}

void CaptureSourceTabs::buildTabs() {
  const QList<CaptureSource> sources =
      captureSourcesFor(bool(params_.onReadCard), bool(params_.onPickFile), params_.allowUpload);
  if (tabBar_ && sources.size() == sources_.size()) return;
  // Removing and adding tabs makes QTabBar emit currentChanged; adding the first tab to an empty
  // bar selects it, for example. The flag makes onTabChanged() ignore this, or building the bar
  // would overwrite the stored source with one the user did not choose.
  building_ = true;
  sources_ = sources;
  if (spinner_) {
    spinner_->hide();
    spinner_->deleteLater();
    spinner_ = nullptr;
  }
  if (params_.showPrivacyNotice && !notice_) {
    notice_ = new PrivacyNotice(this);
    column_->addWidget(notice_);
    shell::noteRootView(notice_);  // window tests find the parts by name
  }
  if (!tabBar_) {
    tabBar_ = new QTabBar(this);
    tabBar_->setObjectName(QStringLiteral("capture_tab_bar"));
    tabBar_->setExpanding(true);
    tabBar_->setDrawBase(false);
    tabBar_->setFocusPolicy(Qt::NoFocus);
    column_->addWidget(tabBar_);
    shell::noteRootView(tabBar_);
    pages_ = new QStackedWidget(this);
    column_->addWidget(pages_, 1);
    connect(tabBar_, &QTabBar::currentChanged, this, &CaptureSourceTabs::onTabChanged);
  }
  while (tabBar_->count() > 0) tabBar_->removeTab(0);
  while (pages_->count() > 0) {
    QWidget* w = pages_->widget(0);
    // removeWidget() takes the page out of the stack but does not delete it, hence the separate
    // deleteLater().
    pages_->removeWidget(w);
    w->deleteLater();
  }
  const QColor on = ui::onSecondaryColorOf(this);
  // Tab and page are added in the same pass to keep their indices equal; page() and onTabChanged()
  // rely on it.
  for (CaptureSource s : sources_) {
    tabBar_->addTab(ui::iconText(sourceGlyph(s)) + QStringLiteral("  ") + captureSourceLabel(s));
    QWidget* page = buildPage(s);
    pages_->addWidget(page);
    shell::noteRootView(page);
  }
  // %1 colours the resting tabs, %2 the selected one's writing and its underline. HexArgb is
  // needed because the default colour name drops the alpha, and with it the 60 % opacity.
  tabBar_->setStyleSheet(QStringLiteral("QTabBar::tab { color: %1; padding: 10px 16px; border: none; }"
                                        "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }")
                             .arg(ui::withOpacity(on, 0.6).name(QColor::HexArgb), on.name(QColor::HexArgb)));
  const int first = initialCaptureTab(sources_, *hasCamera_, params_.initialSource, lastSource_);
  tabBar_->setCurrentIndex(first);
  pages_->setCurrentIndex(first);
  // Set by hand, since onTabChanged() is still held off by building_ and would otherwise not know
  // which tab is being left at the first switch.
  shownIndex_ = first;
  building_ = false;
}

// Makes a fresh page, parented to pages_ but not yet inserted. A camera page stays idle until its
// first show, so building it does not open the camera.
QWidget* CaptureSourceTabs::buildPage(CaptureSource source) {
  QPointer<CaptureSourceTabs> self(this);
  switch (source) {
    case CaptureSource::camera: {
      auto* tab = new CameraTab(parts_.cameras, params_.onImage, pages_);
      if (params_.pickPictureInstead)
        tab->setPickInstead(QString::fromUtf8(kPickPictureInsteadLabel), params_.pickPictureInstead);
      return tab;
    }
    case CaptureSource::scanner: {
      auto* tab = new ScannerTab(parts_.scanner.get(), params_.onImage, params_.onPdf, pages_);
      if (params_.pickDocumentInstead)
        tab->setPickInstead(QString::fromUtf8(kPickDocumentInsteadLabel), params_.pickDocumentInstead);
      return tab;
    }
    case CaptureSource::card: {
      auto* tab = new CaptureActionTab(
          kCardGlyph,
          QStringLiteral("Versichertenkarte ins Lesegerät stecken und einlesen — die Stammdaten werden übernommen."),
          QStringLiteral("Karte einlesen"), QStringLiteral("Karte wird gelesen…"), params_.onReadCard, pages_);
      tab->setName(QStringLiteral("capture_card_tab"));
      return tab;
    }
    case CaptureSource::upload: {
      std::function<QCoro::Task<void>()> action = params_.onPickFile;
      // The caller's picker takes precedence. This lambda is a plain function that returns a task,
      // not a coroutine, so the running upload does not depend on its captures; the QPointer
      // covers a press after the tabs are gone.
      if (!action) action = [self]() -> QCoro::Task<void> { return self ? self->builtInUpload() : nothingToDo(); };
      auto* tab = new CaptureActionTab(kUploadGlyph, QStringLiteral("Datei vom Gerät auswählen — PDF oder Bild."),
                                       QStringLiteral("Datei auswählen"), QStringLiteral("Datei wird geöffnet…"),
                                       std::move(action), pages_);
      tab->setName(QStringLiteral("capture_upload_tab"));
      return tab;
    }
  }
  // For a value outside the enum an empty page still fills the slot, so the pages after it keep
  // their index.
  return new QWidget(pages_);
}

QCoro::Task<void> CaptureSourceTabs::builtInUpload() {
  QPointer<CaptureSourceTabs> self(this);
  QCoro::Task<std::optional<QByteArray>> picking = ui::pickImageBytes(QPointer<QWidget>(this), parts_.toasts);
  std::optional<QByteArray> bytes = co_await std::move(picking);
  // No bytes means nothing was picked, and the caller hears nothing. The tabs may also have been
  // closed while the picker was open.
  if (!self || !bytes) co_return;
  if (self->params_.onImage) self->params_.onImage(std::move(*bytes));
}

void CaptureSourceTabs::onTabChanged(int index) {
  if (building_ || index < 0 || index >= sources_.size()) return;
  // The bar already reports the new index, so the tab being left is known only from shownIndex_.
  const int left = shownIndex_;
  shownIndex_ = index;
  // The camera is released when its tab is left, and opened anew on return.
  if (left >= 0 && left < sources_.size() && sources_[left] == CaptureSource::camera && left != index) {
    // With the camera at 0 and a switch to 1, the old page 0 is taken out and an unopened one
    // inserted at 0, so the other pages keep their places. Deleting the old page releases its
    // device.
    QWidget* old = pages_->widget(left);
    pages_->removeWidget(old);
    old->deleteLater();
    pages_->insertWidget(left, buildPage(CaptureSource::camera));
  }
  // Comes after the exchange above, because removing and inserting pages can move the stack's own
  // current index.
  pages_->setCurrentIndex(index);
  if (parts_.preferences) {
    const QString key = captureTabsLastSourceKey(parts_.access ? parts_.access() : std::nullopt);
    parts_.preferences->setText(key, captureSourceName(sources_[index]));
  }
}

// Empty until the tabs are built at the first show.
std::optional<CaptureSource> CaptureSourceTabs::currentSource() const {
  if (!tabBar_ || tabBar_->currentIndex() < 0 || tabBar_->currentIndex() >= sources_.size()) return std::nullopt;
  return sources_[tabBar_->currentIndex()];
}

// Does nothing before the tabs are built or for a source not on offer. Otherwise it acts like a
// click: the change runs through onTabChanged(), which also stores the source.
void CaptureSourceTabs::selectSource(CaptureSource source) {
  if (tabBar_ && sources_.contains(source)) tabBar_->setCurrentIndex(int(sources_.indexOf(source)));
}

// Do not keep the result across tab changes: the camera page is replaced by a new widget each time
// it is left.
QWidget* CaptureSourceTabs::page(CaptureSource source) const {
  if (!pages_ || !sources_.contains(source)) return nullptr;
  return pages_->widget(int(sources_.indexOf(source)));
}

// These accessors give null when the source is not on offer or the tabs are not built yet, as
// qobject_cast passes a null through.
CameraTab* CaptureSourceTabs::cameraTab() const { return qobject_cast<CameraTab*>(page(CaptureSource::camera)); }
ScannerTab* CaptureSourceTabs::scannerTab() const { return qobject_cast<ScannerTab*>(page(CaptureSource::scanner)); }
CaptureActionTab* CaptureSourceTabs::cardTab() const {
  return qobject_cast<CaptureActionTab*>(page(CaptureSource::card));
}
CaptureActionTab* CaptureSourceTabs::uploadTab() const {
  return qobject_cast<CaptureActionTab*>(page(CaptureSource::upload));
}

}  // namespace tolvane::capture
