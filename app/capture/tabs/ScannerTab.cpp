/*
 * Runs the search for scanners, the scans and the joining of pages into a PDF as coroutines on one
 * widget. The flags and data members are the whole state: searching and scanning set them and call
 * rebuild, which asks shownView for the view that fits and builds it anew. The first show starts
 * the search, its result fills the selection, and runScan then either hands one picture to
 * onImage_ or collects pages until finishPdf hands them on. Because the tab can be deleted while a
 * coroutine waits, each one that touches members after waiting first checks a QPointer to it.
 */
#include "capture/tabs/ScannerTab.h"
#include "shell/ViewLog.h"

#include "capture/overlay/AnalysisProgressMessages.h"
#include "capture/tabs/ScanPdf.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "ui/buttons/Buttons.h"
#include "ui/images/CircularProgress.h"
#include "ui/motion/Illustrations.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvane::capture {

namespace {
constexpr ui::IconGlyph kScannerGlyph{0xE329};
constexpr ui::IconGlyph kRefreshGlyph{0xE5D5};
constexpr ui::IconGlyph kAddGlyph{0xE145};
constexpr ui::IconGlyph kPagesGlyph{0xE873};
constexpr ui::IconGlyph kUploadGlyph{0xE9FC};

QLabel* centredText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

// The scanner field under the running scan: its line sweeps up and down,
// and the placeholder regions it crosses light up for a moment (a still
// frame under reduce motion).
ui::IllustrationPaint scannerField(const QColor& primary, const QColor& secondary) {
  // The sweep and the pulse list sit behind shared pointers so that copies of the returned
  // function continue the same animation. The second pointer level lets the non-mutable lambda
  // swap in a new list.
  auto sweep = std::make_shared<ScanSweep>();
  auto pulses = std::make_shared<std::shared_ptr<const QList<ui::ScanPulse>>>(
      std::make_shared<const QList<ui::ScanPulse>>());
  return [sweep, pulses, primary, secondary](QPainter& p, const QSizeF& size, double t, bool animate) {
    if (animate) {
      const QList<ScanPlaceholderLine> before = sweep->lines;
      sweep->advance(t);
      if (sweep->lines != before) {
        // A new list object: the painter's repaint test compares them.
        auto next = std::make_shared<QList<ui::ScanPulse>>();
        for (const ScanPlaceholderLine& line : sweep->lines)
          if (line.crossedAt > -100) next->append(ui::ScanPulse{line.box, line.crossedAt});
        *pulses = std::move(next);
      }
    }
    ui::ScannerBackdropPainter{t, *pulses, primary, secondary, animate}.paint(p, size);
  };
}
}  // namespace

QString scannedPagesText(int count) {
  if (count == 1) return QStringLiteral("1 Seite gescannt");
  return QString::number(count) + QStringLiteral(" Seiten gescannt");
}

// searching_ starts out true, so this first rebuild shows the searching view although the search
// itself waits for the first show. column_ must exist before rebuild adds a view to it.
ScannerTab::ScannerTab(ScannerService* scanner, std::function<void(QByteArray)> onImage,
                       std::function<void(QByteArray)> onPdf, QWidget* parent)
    : QWidget(parent), scanner_(scanner), onImage_(std::move(onImage)), onPdf_(std::move(onPdf)) {
  setObjectName(QStringLiteral("capture_scanner_tab"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 16, 16, 16);
  rebuild();
}

void ScannerTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // refreshScanners sets started_ as well, so a search begun before the first show is not started
  // a second time here, and hiding and showing the tab does not search again.
  if (started_) return;
  started_ = true;
  launch(refreshScanners(), this);
}

// The order decides which state wins. Running work hides everything else, and collected pages come
// before the device list, so they stay reachable even when a new search finds no scanner. Pages
// held while multiPage_ is off are kept but not shown.
QString ScannerTab::shownView() const {
  if (searching_) return QStringLiteral("searching");
  if (scanning_) return QStringLiteral("scanning");
  if (buildingPdf_) return QStringLiteral("pdf");
  if (multiPage_ && !pages_.isEmpty()) return QStringLiteral("pages");
  if (!devices_.isEmpty()) return QStringLiteral("selection");
  return QStringLiteral("none");
}

// Shows the searching view, waits for the device list and then picks a device. Without a scanner
// service the list stays empty and the tab ends in the "none" view.
QCoro::Task<void> ScannerTab::refreshScanners() {
  QPointer<ScannerTab> self(this);
  started_ = true;
  searching_ = true;
  scanError_.reset();
  rebuild();
  QList<ScannerDevice> devices;
  std::optional<QString> last;
  if (scanner_) {
    QCoro::Task<QList<ScannerDevice>> listing = scanner_->listDevices();
    devices = co_await std::move(listing);
    if (!self) co_return;
    last = scanner_->lastDeviceId();
  }
  if (!self) co_return;
  devices_ = devices;
  selected_.reset();
  // With devices A and B, a remembered B selects B, while a remembered C, no longer present, falls
  // back to A. The fallback is not passed to rememberDevice, so C is still the remembered one when
  // it is plugged in again.
  for (const ScannerDevice& d : devices_)
    if (last && d.id == *last) selected_ = d.id;
  if (!selected_ && !devices_.isEmpty()) selected_ = devices_.first().id;
  searching_ = false;
  rebuild();
}

// Clearing the selection leaves the remembered device as it is. There is no rebuild, since the
// combo box that calls this already displays the choice.
void ScannerTab::selectScanner(std::optional<QString> id) {
  selected_ = id;
  if (id && scanner_) scanner_->rememberDevice(*id);
}

void ScannerTab::setMultiPage(bool on) {
  // An unchanged value returns early and spares the view a needless replacement.
  if (multiPage_ == on) return;
  multiPage_ = on;
  rebuild();
}

namespace {

// One page as the pages of a run: none when nothing was scanned.
QCoro::Task<QList<QByteArray>> scanOnePage(ScannerService* scanner, QString deviceId) {
  // Gives a single scan the same result type as scanPages, so runScan can treat both alike. The
  // device id is taken by value and so lives in the coroutine while it waits.
  QCoro::Task<std::optional<QByteArray>> scanning = scanner->scanPage(std::move(deviceId));
  std::optional<QByteArray> bytes = co_await std::move(scanning);
  // No result and empty bytes both become an empty list, which leaves runScan one test for
  // "nothing scanned".
  if (!bytes || bytes->isEmpty()) co_return QList<QByteArray>{};
  co_return QList<QByteArray>{std::move(*bytes)};
}

}  // namespace

QCoro::Task<void> ScannerTab::scanWithSelected() {
  QCoro::Task<void> run = runScan(!multiPage_);
  co_await std::move(run);
}

// Always collects, whatever multiPage_ says, because the button for it sits in the view of already
// collected pages.
QCoro::Task<void> ScannerTab::scanMorePages() {
  QCoro::Task<void> run = runScan(false);
  co_await std::move(run);
}

// A single page goes on as the tab's picture; pages join the run's pages.
QCoro::Task<void> ScannerTab::runScan(bool singlePage) {
  // Without a selection or a service, or during a running scan, the call does nothing and leaves
  // an earlier error in place. The scanning_ test keeps a second press from starting a parallel
  // scan.
  if (!selected_ || scanning_ || !scanner_) co_return;
  QPointer<ScannerTab> self(this);
  scanning_ = true;
  scanError_.reset();
  rebuild();
  try {
    QCoro::Task<QList<QByteArray>> scanning =
        singlePage ? scanOnePage(scanner_, *selected_) : scanner_->scanPages(*selected_);
    const QList<QByteArray> pages = co_await std::move(scanning);
    if (!self) co_return;
    scanning_ = false;
    if (pages.isEmpty())
      scanError_ = QString::fromUtf8(singlePage ? kNoImageScannedText : kNoPageScannedText);
    else if (!singlePage)
      pages_.append(pages);
    rebuild();
    // Called last, after scanning_ is cleared and the view rebuilt, so the owner's callback meets
    // a tab that has finished its scan and may start the next step at once.
    if (singlePage && !pages.isEmpty() && onImage_) onImage_(pages.first());
  } catch (const ScannerException& e) {
    if (!self) co_return;
    scanning_ = false;
    scanError_ = e.message();
    rebuild();
  } catch (...) {
    if (self) {
      scanning_ = false;
      rebuild();
    }
    throw;
  }
}

QCoro::Task<void> ScannerTab::finishPdf() {
  // Needs a PDF callback and at least one page; buildScanPdf would throw for an empty list. The
  // buildingPdf_ test stops a second press from building the document twice.
  if (!onPdf_ || pages_.isEmpty() || buildingPdf_) co_return;
  QPointer<ScannerTab> self(this);
  buildingPdf_ = true;
  scanError_.reset();
  rebuild();
  // The worker gets its own list, so a change to pages_ in the meantime does not reach the
  // document being built.
  const QList<QByteArray> pages = pages_;
  std::optional<QByteArray> pdf;
  try {
    // Decoding and writing run on a pool thread to keep the interface responsive; the coroutine
    // then goes on with the result.
    pdf = co_await QtConcurrent::run(&buildScanPdf, pages);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Scan-PDF: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  buildingPdf_ = false;
  if (!pdf) scanError_ = QString::fromUtf8(kPdfFailedText);
  rebuild();
  if (pdf && onPdf_) onPdf_(std::move(*pdf));
}

// multiPage_ stays on, so after discarding, the selection view returns with its box still ticked
// and the next scan collects pages again.
void ScannerTab::discardPages() {
  pages_.clear();
  scanError_.reset();
  rebuild();
}

// The label is always created and is hidden without an error, so the views can add it
// unconditionally. Rebuilding is what brings a new text into it.
QLabel* ScannerTab::errorLabel(QWidget* parent) {
  auto* label = centredText(scanError_.value_or(QString()), parent);
  label->setObjectName(QStringLiteral("scan_error"));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ui::errorColor(this));
  label->setPalette(pal);
  label->setVisible(scanError_.has_value());
  return label;
}

// Replaces the view as a whole instead of updating it, so a change of state becomes visible only
// through this call. It also discards widget state such as keyboard focus.
void ScannerTab::rebuild() {
  if (view_) {
    column_->removeWidget(view_);
    view_->hide();
    // Deletion is deferred because the call may come from a button inside this very view. Until
    // then the old view is hidden and out of the layout, so it does not show beside the new one.
    view_->deleteLater();
  }
  const QString shown = shownView();
  if (shown == u"searching")
    view_ = buildBusy(QStringLiteral("Scanner werden gesucht …"));
  else if (shown == u"scanning")
    view_ = buildScanning();
  else if (shown == u"pdf")
    view_ = buildBusy(QStringLiteral("PDF wird erstellt …"));
  else if (shown == u"pages")
    view_ = buildPages();
  else if (shown == u"selection")
    view_ = buildSelection();
  else
    view_ = buildNone();
  view_->setObjectName(QStringLiteral("scanner_view_") + shown);
  column_->addWidget(view_);
}

QWidget* ScannerTab::buildBusy(const QString& text) {
  auto* w = new QWidget(this);
  auto* c = new QVBoxLayout(w);
  c->addStretch(1);
  c->addWidget(new ui::CircularProgress(36, std::nullopt, 4, w), 0, Qt::AlignCenter);
  c->addWidget(centredText(text, w));
  c->addStretch(1);
  return w;
}

QWidget* ScannerTab::buildScanning() {
  // The illustration is itself the parent of the emblem, ring and text, so they are drawn over the
  // moving field. Its colours are read from the theme once, when the view is built.
  auto* w = new ui::IllustrationView(scannerField(ui::primaryColor(this), ui::secondaryColor(this)), this);
  auto* c = new QVBoxLayout(w);
  c->addStretch(1);
  auto* emblem = new QLabel(ui::iconText(kScannerGlyph), w);
  emblem->setObjectName(QStringLiteral("scanner_emblem"));
  emblem->setFont(ui::iconFont(kScannerGlyph.style, 56));
  emblem->setAlignment(Qt::AlignCenter);
  emblem->setStyleSheet(QStringLiteral("color: white;"));
  c->addWidget(emblem, 0, Qt::AlignCenter);
  c->addWidget(new ui::CircularProgress(36, QColor(Qt::white), 4, w), 0, Qt::AlignCenter);
  auto* text = centredText(QStringLiteral("Scan läuft … bitte warten."), w);
  text->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
  c->addWidget(text);
  c->addStretch(1);
  return w;
}

QWidget* ScannerTab::buildSelection() {
  QPointer<ScannerTab> self(this);
  auto* w = new QWidget(this);
  auto* c = new QVBoxLayout(w);
  c->setSpacing(12);
  c->addStretch(1);
  auto* heading = centredText(QStringLiteral("Scanner auswählen"), w);
  QFont f = heading->font();
  f.setBold(true);
  f.setPixelSize(18);
  heading->setFont(f);
  c->addWidget(heading);
  auto* label = new QLabel(QStringLiteral("Scanner"), w);
  label->setFixedWidth(320);
  c->addWidget(label, 0, Qt::AlignHCenter);
  auto* choice = new QComboBox(w);
  choice->setObjectName(QStringLiteral("scanner_choice"));
  choice->setFixedWidth(320);
  // -1 leaves the combo box without a choice when selected_ is unset or matches no device.
  int current = -1;
  for (int i = 0; i < devices_.size(); ++i) {
    choice->addItem(devices_[i].name, devices_[i].id);
    if (selected_ && devices_[i].id == *selected_) current = i;  // the last with the id
  }
  choice->setCurrentIndex(current);
  // activated fires for a user's choice only, so the setCurrentIndex above does not write a
  // remembered device.
  connect(choice, &QComboBox::activated, this, [this, choice](int index) {
    selectScanner(index >= 0 ? std::optional<QString>(choice->itemData(index).toString()) : std::nullopt);
  });
  c->addWidget(choice, 0, Qt::AlignHCenter);
  // Without a PDF callback there is nowhere to deliver several pages, so the box is left out and
  // multiPage_ keeps its value.
  if (onPdf_) {
    auto* several = new QCheckBox(QStringLiteral("Mehrere Seiten scannen"), w);
    several->setObjectName(QStringLiteral("scanner_multi_page"));
    several->setFixedWidth(320);
    // Set before connecting, so that restoring the tick does not trigger setMultiPage and another
    // rebuild.
    several->setChecked(multiPage_);
    connect(several, &QCheckBox::toggled, this, [self](bool on) {
      // Rebuilding deletes the box; after its signal has returned.
      QMetaObject::invokeMethod(
          self.data(), [self, on] { if (self) self->setMultiPage(on); }, Qt::QueuedConnection);
    });
    c->addWidget(several, 0, Qt::AlignHCenter);
  }
  ui::ButtonParams scan;
  scan.label = QStringLiteral("Scannen");
  scan.icon = kScannerGlyph;
  scan.onPressed = [self] {
    if (self) launch(self->scanWithSelected(), self.data());
  };
  c->addWidget(ui::makeFilledButton(scan, w), 0, Qt::AlignHCenter);
  c->addWidget(errorLabel(w));
  c->addWidget(searchAgainButton(w), 0, Qt::AlignHCenter);
  c->addStretch(1);
  return w;
}

QWidget* ScannerTab::searchAgainButton(QWidget* parent) {
  QPointer<ScannerTab> self(this);
  ui::ButtonParams again;
  again.label = QStringLiteral("Erneut suchen");
  again.icon = kRefreshGlyph;
  again.onPressed = [self] {
    if (self) launch(self->refreshScanners(), self.data());
  };
  return ui::makeOutlineButton(again, parent);
}

// Lets the user add pages, finish or discard. The error label is here too, because a failed
// further scan or a failed PDF returns to this view with its pages kept.
QWidget* ScannerTab::buildPages() {
  QPointer<ScannerTab> self(this);
  auto* w = new QWidget(this);
  auto* c = new QVBoxLayout(w);
  c->setSpacing(12);
  c->addStretch(1);
  c->addWidget(new ui::AppIcon(kPagesGlyph, 48, std::nullopt, w), 0, Qt::AlignHCenter);
  auto* count = centredText(scannedPagesText(int(pages_.size())), w);
  count->setObjectName(QStringLiteral("scanned_pages_count"));
  c->addWidget(count);
  c->addWidget(centredText(QStringLiteral("Nächste Seite einlegen und „Weitere Seite\" wählen – oder mit „Fertig\" "
                                          "alle Seiten als ein PDF ablegen."),
                           w));
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  ui::ButtonParams more;
  more.label = QStringLiteral("Weitere Seite");
  more.icon = kAddGlyph;
  more.onPressed = [self] {
    if (self) launch(self->scanMorePages(), self.data());
  };
  row->addWidget(ui::makeOutlineButton(more, w));
  ui::ButtonParams done;
  done.label = QStringLiteral("Fertig");
  done.icon = ui::icons::check;
  done.onPressed = [self] {
    if (self) launch(self->finishPdf(), self.data());
  };
  row->addWidget(ui::makeFilledButton(done, w));
  row->addStretch(1);
  c->addLayout(row);
  c->addWidget(errorLabel(w));
  ui::ButtonParams discard;
  discard.label = QStringLiteral("Verwerfen");
  discard.icon = ui::icons::deleteIcon;
  discard.onPressed = [self] {
    // Queued, since discardPages replaces the view that holds this button; the press is handled
    // completely first.
    if (self) QMetaObject::invokeMethod(self.data(), [self] { if (self) self->discardPages(); }, Qt::QueuedConnection);
  };
  c->addWidget(ui::makeOutlineButton(discard, w), 0, Qt::AlignHCenter);
  c->addStretch(1);
  return w;
}

// Shown for an empty device list, whether the search found nothing or there is no scanner service
// at all.
QWidget* ScannerTab::buildNone() {
  QPointer<ScannerTab> self(this);
  auto* w = new QWidget(this);
  auto* c = new QVBoxLayout(w);
  c->setSpacing(12);
  c->addStretch(1);
  c->addWidget(new ui::AppIcon(kScannerGlyph, 48, std::nullopt, w), 0, Qt::AlignHCenter);
  c->addWidget(centredText(
      QStringLiteral("Kein Scanner gefunden. Verbinde einen USB- oder Netzwerkscanner und suche erneut."), w));
  c->addWidget(searchAgainButton(w), 0, Qt::AlignHCenter);
  if (pick_) {
    ui::ButtonParams instead;
    instead.label = pickLabel_;
    instead.icon = kUploadGlyph;
    instead.onPressed = [self] {
      if (self)
        QMetaObject::invokeMethod(self.data(), [self] { if (self && self->pick_) self->pick_(); }, Qt::QueuedConnection);
    };
    QWidget* button = ui::makeOutlineButton(instead, w);
    button->setObjectName(QStringLiteral("capture_scanner_pick_instead"));
    shell::noteRootView(button);
    c->addWidget(button, 0, Qt::AlignHCenter);
  }
  c->addStretch(1);
  return w;
}

void ScannerTab::setPickInstead(QString label, std::function<void()> pick) {
  pickLabel_ = std::move(label);
  pick_ = std::move(pick);
  // Only the "none" view displays the offer, so other views are left alone and pick it up when
  // buildNone next runs. An empty function removes the button.
  if (view_ && shownView() == QLatin1String("none")) rebuild();
}

}  // namespace tolvane::capture
