/*
 * Shows two cards with a QR code, the practice's fixed one and the patient app's, and exports
 * either as a poster PDF. The first card fetches its link when first shown, then watches the
 * session stream and ages its status by a timer; the second has its link from construction. Both
 * exports take one path: a flag blocks a second run, runPosterExport loads the logo and reports
 * the outcome, a step builds the PDF, and the ports carry it to the print or save dialog. Widgets
 * may go while a dialog is open, so the exports hold guarded pointers and copies.
 */
#include "practice/qr/PracticeQrCards.h"

#include "core/ErrorText.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/QrMatrix.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/CurrentPracticeService.h"
#include "documents/PdfPrinting.h"
#include "documents/posters/PracticePosters.h"
#include "practice/settings/OnlineBookingRules.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/text/ThemedText.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/Toast.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kQrIcon{0xEF6B};  // a QR code
constexpr ui::IconGlyph kCounterIcon{0xE32C};  // a phone

QWidget* sectionCard(ui::IconGlyph icon, const QString& title, const QString& subtitle, QWidget* content) {
  ui::AppCardParams card;
  card.title = title;
  card.subtitle = subtitle;
  card.titleIcon = icon;
  card.padding = QMargins(16, 12, 16, 16);
  auto* shown = new ui::AppCard(std::move(card), content);
  shown->setObjectName(QStringLiteral("master-data-card"));
  shown->setAccessibleName(title);
  return shown;
}

// `owner` filled by a section card over a column; answers the column.
QVBoxLayout* sectionCardColumn(QWidget* owner, ui::IconGlyph icon, const QString& title, const QString& subtitle) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* outer = new QVBoxLayout(owner);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(sectionCard(icon, title, subtitle, content));
  return column;
}

// Texts in the card's surface colours (light on the practice page's dark cards).
ui::ThemedText* noteLabel(const QString& text, QWidget* parent) { return new ui::AppText(text, {}, parent); }

// Widgets go through deleteLater because render can be reached from a widget inside the layout,
// such as the share button starting an export; deleting it at once would pull it from under its
// own handler. Until the event loop gets to them, the old widgets still exist. Layout items are no
// QObjects and are deleted directly. The columns hold widgets alone, so nested layouts are not
// descended into.
void clearLayout(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

// The guarded pointer does not keep the client alive; it turns null when the client goes.
QPointer<BackendClient> backendOf(ServiceLocator& locator) {
  if (!locator.isRegistered<BackendClient>()) return nullptr;
  return QPointer<BackendClient>(locator.get<BackendClient>().get());
}

// A failed print is thrown, not answered with false, because runPosterExport reads false as a
// cancelled dialog and an exception as an error. Saving in place of printing counts as done.
QCoro::Task<bool> printPoster(QPointer<QWidget> context, QByteArray pdf, QString documentName) {
  QCoro::Task<documents::PrintResult> printing = documents::printPdf(context, std::move(pdf), documentName);
  const documents::PrintResult result = co_await std::move(printing);
  if (result == documents::PrintResult::failed) throw std::runtime_error("the poster could not be printed");
  co_return result == documents::PrintResult::printed || result == documents::PrintResult::savedInstead;
}

QCoro::Task<bool> savePoster(QPointer<QWidget> context, QByteArray pdf, QString title, QString fileName) {
  QCoro::Task<bool> saving = ui::saveBytesWithDialog(context, std::move(pdf), title, fileName, {QStringLiteral("pdf")});
  co_return co_await std::move(saving);
}

// A built poster handed to the print dialog, or to the save dialog under
// `saveTitle`.
QCoro::Task<bool> handPoster(PosterExportPorts ports, QPointer<QWidget> context, QByteArray pdf, QString file,
                             bool print, QString saveTitle) {
  if (print) {
    QCoro::Task<bool> printing = ports.print(context, pdf, file);
    co_return co_await std::move(printing);
  }
  QCoro::Task<bool> saving = ports.save(context, pdf, saveTitle, file);
  co_return co_await std::move(saving);
}

// The counter display's poster, built and handed to the save or print dialog.
QCoro::Task<bool> counterDisplayStep(PosterExportPorts ports, QPointer<QWidget> context, Office office, QString link,
                                     bool print, QByteArray logo, bool ownStationery) {
  const QByteArray pdf = documents::buildCounterDisplayPdf(ownStationery, logo, office, link);
  const QString name = QString::fromLatin1(documents::kCounterDisplayFileName);
  QCoro::Task<bool> handing = handPoster(ports, context, pdf, name, print, QStringLiteral("Thekendisplay speichern"));
  co_return co_await std::move(handing);
}

// Everything comes by value, so the coroutine's frame owns its inputs while a dialog is open. The
// office is optional here, unlike in counterDisplayStep: this poster can be built without a
// practice row, from the name and the link.
QCoro::Task<bool> practiceQrStep(PosterExportPorts ports, QPointer<QWidget> context, std::optional<Office> office,
                                 QString name, QString url, bool print, QByteArray logo, bool ownStationery) {
  const QByteArray pdf = documents::buildPracticeQrPdf(ownStationery, logo, office, name, url);
  const QString file = QString::fromLatin1(documents::kPracticeQrFileName);
  QCoro::Task<bool> handing = handPoster(ports, context, pdf, file, print, QStringLiteral("Praxis-QR-Code speichern"));
  co_return co_await std::move(handing);
}

// The menu of a poster: "Als PDF speichern" and `printLabel`, each calling
// `exporting` with whether it prints; `busy` while an export runs.
ui::ShareMenuButton* pdfShareButton(const QString& name, const QString& printLabel, std::function<void(bool)> exporting,
                                    bool busy) {
  ui::ShareMenuSection section{name,
                               {ui::ShareMenuAction::download([exporting] { exporting(false); },
                                                              QStringLiteral("Als PDF speichern")),
                                ui::ShareMenuAction::print([exporting] { exporting(true); }, printLabel)}};
  // The busy flag is copied into the menu when the button is made. A change of the flag needs a
  // new button, which is why both sections render again before and after an export.
  return new ui::ShareMenuButton(ui::ShareMenu(name, {}, QList<ui::ShareMenuSection>{section}, std::nullopt, busy));
}

}  // namespace

// A session counts as live until its heartbeat is more than 90 seconds old. With a heartbeat at
// 10:00:00 the code is still active at 10:01:30, an age of exactly 90,000,000 microseconds, and
// inactive one microsecond later. A heartbeat ahead of `now` gives a negative age and counts as
// live.
QString practiceQrStatusText(const std::optional<FormQrSession>& session, const DateTime& now) {
  const qint64 age = session ? now.microsecondsSinceEpoch() - session->heartbeatAt.microsecondsSinceEpoch() : 0;
  if (!session || age > qint64(90) * 1000000)
    return QStringLiteral("Nicht freigegeben — der Code zeigt nur einen Hinweis.");
  QString text = QStringLiteral("Aktiv");
  if (!session->deviceName.trimmed().isEmpty()) text += QStringLiteral(" auf ") + session->deviceName.trimmed();
  const DateTime since = session->activatedAt.toLocal();
  // Hour and minute are padded to two digits: activated at five past nine local time on a device
  // named Tablet, the text begins "Aktiv auf Tablet seit 09:05". The numbers are filled into this
  // piece before it is appended, so a "%1" inside a device name is left alone.
  text += QStringLiteral(" seit %1:%2").arg(since.hour(), 2, 10, QLatin1Char('0')).arg(since.minute(), 2, 10, QLatin1Char('0'));
  return text + QStringLiteral(" — der Code führt gerade zu einem Fragebogen.");
}

// The services are looked up when a port is called, not here, so one registered later is still
// found. The closures hold a plain pointer to the locator, which must outlive the ports and any
// export running with them.
PosterExportPorts PosterExportPorts::from(ServiceLocator& locator) {
  PosterExportPorts ports;
  ServiceLocator* l = &locator;
  ports.currentOffice = [l]() -> std::optional<Office> {
    if (!l->isRegistered<OfficeService>()) return std::nullopt;
    return l->get<OfficeService>()->currentOffice();
  };
  ports.downloadLogo = [l](QString url) { return downloadOfficeLogo(backendOf(*l), std::move(url)); };
  ports.save = [](QPointer<QWidget> context, QByteArray pdf, QString title, QString fileName) {
    return savePoster(std::move(context), std::move(pdf), std::move(title), std::move(fileName));
  };
  ports.print = [](QPointer<QWidget> context, QByteArray pdf, QString name) {
    return printPoster(std::move(context), std::move(pdf), std::move(name));
  };
  // The locator's service comes first, then the application's. The answer may be null, and
  // runPosterExport then shows no toast.
  ports.toasts = [l]() -> ui::ToastService* {
    if (l->isRegistered<ui::ToastService>()) return l->get<ui::ToastService>().get();
    return ui::toastServiceOrNull();
  };
  return ports;
}

// The frame around both exports. Success is silent, false becomes the "abgebrochen" info, and an
// exception from the download or the step is logged and shown as an error. Such exceptions end
// here, so the callers can clear their busy flag after the wait without a try block of their own.
QCoro::Task<void> runPosterExport(PosterExportPorts ports, QPointer<QWidget> context, std::optional<Office> office,
                                  PosterStep step) {
  ui::ToastService* toasts = ports.toasts ? ports.toasts() : nullptr;
  try {
    const bool ownStationery = office && office->usesOwnLetterStationery;
    QByteArray logo;
    // The logo is loaded only for an office without its own stationery and with a URL that is not
    // blank. In the other cases the step runs with empty bytes.
    if (!ownStationery && office && office->invoiceLogoUrl && !office->invoiceLogoUrl->trimmed().isEmpty() &&
        ports.downloadLogo) {
      QCoro::Task<QByteArray> loading = ports.downloadLogo(*office->invoiceLogoUrl);
      logo = co_await std::move(loading);
    }
    QCoro::Task<bool> running = step(logo, ownStationery);
    const bool done = co_await std::move(running);
    // The widget may have gone while the dialog was open, and a toast needs it.
    if (!context) co_return;
    if (!done && toasts) toasts->showInfo(context, QStringLiteral("Vorgang abgebrochen."));
  } catch (...) {
    // Logged before the widget is checked, so the failure leaves a trace even when nobody is left
    // to see the toast.
    log(QStringLiteral("❌ Aushang-PDF: ") + tolvane::errorText(std::current_exception()));
    if (context && toasts) toasts->showError(context, QStringLiteral("PDF konnte nicht erstellt werden."));
  }
}

// ---- the card state

PracticeQrCodeCardState::PracticeQrCodeCardState(
    std::function<std::shared_ptr<PracticeQrChannel>()> channel,
    std::function<Stream<std::optional<FormQrSession>>(PracticeQrChannel&)> sessions)
    : channelFactory_(std::move(channel)), sessionFactory_(std::move(sessions)) {}

// A fetchOnce still waiting holds its own share of this flag and learns from it that the state is
// gone.
PracticeQrCodeCardState::~PracticeQrCodeCardState() { *alive_ = false; }

// Makes the channel at first use and keeps it. Without a factory, or when the factory yields null,
// a channel built from null and an empty id takes its place, so callers get a reference in either
// case.
PracticeQrChannel& PracticeQrCodeCardState::qrChannel() {
  if (!channel_) channel_ = channelFactory_ ? channelFactory_() : nullptr;
  if (!channel_) channel_ = std::make_shared<PracticeQrChannel>(nullptr, [] { return std::optional<qint64>(); });
  return *channel_;
}

// Fetches at most once per card: link_ leaves notFetched before the first wait, so a second call
// returns at once. A fetch without a URL ends as none and is not repeated.
QCoro::Task<void> PracticeQrCodeCardState::fetchOnce() {
  if (link_ != Link::notFetched) co_return;
  link_ = Link::fetching;
  // The channel is shared; it outlives this card when the card goes first.
  qrChannel();
  const std::shared_ptr<PracticeQrChannel> channel = channel_;
  const std::shared_ptr<bool> alive = alive_;
  QCoro::Task<std::optional<QString>> fetching = channel->fetchPracticeQrUrl();
  std::optional<QString> url = co_await std::move(fetching);
  // During the wait this object may have been destroyed, so no member may be touched before the
  // flag is read from the local copy.
  if (!*alive) co_return;
  url_ = std::move(url);
  link_ = url_ ? Link::ready : Link::none;
}

// Nothing until the link is ready. The stream is made by the first call after that and then handed
// out again, so repeated rendering does not open another one.
std::optional<Stream<std::optional<FormQrSession>>> PracticeQrCodeCardState::sessionStatus() {
  if (link_ != Link::ready) return std::nullopt;
  if (!sessions_) sessions_ = sessionFactory_ ? sessionFactory_(qrChannel()) : qrChannel().watchSession();
  return sessions_;
}

// ---- the code on screen

QrCodeView::QrCodeView(QString data, int size, QWidget* parent) : QWidget(parent), data_(std::move(data)) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("QR-Code"));
}

// The white ground is painted whatever the theme, since scanners expect dark modules on light.
// Data that gives an empty matrix leaves a plain white square.
void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QrMatrix matrix = QrMatrix::encode(data_, QrErrorLevel::L);
  if (matrix.isEmpty()) return;
  // For a matrix of 21 modules at 180 pixels the unit is 180 / 25 = 7.2. The first module starts
  // at 2 * 7.2 = 14.4 and the last one ends at 23 * 7.2 = 165.6, which leaves the same margin on
  // both sides. Fractional units are kept, so the code fills its square at any size.
  const double unit = double(width()) / (matrix.size() + 4);  // two light modules around
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  for (int y = 0; y < matrix.size(); ++y)
    for (int x = 0; x < matrix.size(); ++x)
      if (matrix.isDark(x, y)) p.drawRect(QRectF((x + 2) * unit, (y + 2) * unit, unit, unit));
}

// ---- "Praxis-QR-Code"

PracticeQrSection::PracticeQrSection(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), state_(inputs_.channel, inputs_.sessions) {
  // state_ is initialised from inputs_, not from the moved-from parameter, so inputs_ has to be
  // declared before state_ in the class.
  setObjectName(QStringLiteral("practice_qr_section"));
  body_ = sectionCardColumn(this, kQrIcon, QStringLiteral("Praxis-QR-Code"), QStringLiteral("Fester Code für den Tresen"));
  // The status row ages with the clock: read again every 30 seconds while
  // the code is shown. A child of the card, stopped when it goes.
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("practice_qr_status_refresh"));
  // Set up but not started; render starts it once the session is being watched. If heartbeats stop
  // without a new event, a tick is what moves the text to "Nicht freigegeben".
  timer_->setInterval(kPracticeQrStatusRefreshMs);
  connect(timer_, &QTimer::timeout, this, [this] { renderStatus(); });
  render();
}

PracticeQrSection::~PracticeQrSection() { dispose(); }

// Leaves `sessions` and `now` unset, so the card uses the channel's own watchSession and the
// system clock. The locator must outlive the section, since the channel is looked up later.
PracticeQrSection::Inputs PracticeQrSection::inputsFrom(ServiceLocator& locator) {
  Inputs in;
  ServiceLocator* l = &locator;
  in.channel = [l]() -> std::shared_ptr<PracticeQrChannel> {
    if (!l->isRegistered<PracticeQrChannel>()) return nullptr;
    return l->get<PracticeQrChannel>();
  };
  in.ports = PosterExportPorts::from(locator);
  return in;
}

// Stops the two sources that keep calling back into the section, the timer and the session
// subscription.
void PracticeQrSection::dispose() {
  if (timer_) timer_->stop();
  session_.cancel();
}

QString PracticeQrSection::statusText() const { return status_ ? status_->text() : QString(); }

QString PracticeQrSection::messageText() const {
  for (const ui::ThemedText* label : findChildren<ui::ThemedText*>(QStringLiteral("practice_qr_message")))
    if (label->text() == QString::fromUtf8(kPracticeQrUnavailableText)) return label->text();
  return {};
}

void PracticeQrSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget is shown again after each hiding, for example on a change of tab; the flag keeps the
  // fetch to the first time. Fetching here and not in the constructor means that a card nobody
  // opens asks for no link.
  if (started_) return;
  started_ = true;
  QPointer<PracticeQrSection> self(this);
  launch(state_.fetchOnce(), this, [self] {
    if (self) self->render();
  });
  render();
}

// Rebuilds the column from the link state. The two member pointers are cleared at once because
// their widgets have just been given up for deletion, and the early returns below leave them null,
// which renderStatus relies on.
void PracticeQrSection::render() {
  clearLayout(body_);
  status_ = nullptr;
  share_ = nullptr;
  switch (state_.link()) {
    case PracticeQrCodeCardState::Link::notFetched:
    case PracticeQrCodeCardState::Link::fetching: {
      auto* progress = new QProgressBar;
      progress->setRange(0, 0);
      progress->setObjectName(QStringLiteral("practice_qr_progress"));
      body_->addWidget(progress);
      return;
    }
    case PracticeQrCodeCardState::Link::none: {
      ui::ThemedText* label = noteLabel(QString::fromUtf8(kPracticeQrUnavailableText), nullptr);
      label->setObjectName(QStringLiteral("practice_qr_message"));
      body_->addWidget(label);
      return;
    }
    case PracticeQrCodeCardState::Link::ready: break;
  }
  // The state becomes ready only together with a URL, so the link can be dereferenced here.
  body_->addWidget(new QrCodeView(*state_.qrUrl(), 180), 0, Qt::AlignHCenter);
  body_->addWidget(noteLabel(QStringLiteral("Ausgedruckt am Tresen bleibt dieser Code immer gleich. Er führt zum "
                                            "Fragebogen des Patienten, dessen Fragebogen-Fenster gerade in der App "
                                            "geöffnet ist — sonst zeigt er nur einen Hinweis."),
                             nullptr));
  status_ = noteLabel(QString(), nullptr);
  status_->setObjectName(QStringLiteral("practice_qr_status"));
  body_->addWidget(status_);
  QPointer<PracticeQrSection> self(this);
  share_ = pdfShareButton(
      QStringLiteral("Praxis-QR-Code"), QStringLiteral("Für den Tresen ausdrucken"),
      [self](bool print) {
        if (self) ui::launch(self->exportPracticeQrPdf(print), self);
      },
      state_.exporting);
  body_->addWidget(share_, 0, Qt::AlignLeft);
  // The session is watched only while a code is shown.
  if (!session_.isActive()) {
    if (const auto stream = state_.sessionStatus()) {
      // The session is kept in latest_ because timer ticks and later renders need it between two
      // events.
      session_ = stream->listen([self](const std::optional<FormQrSession>& session) {
        if (!self) return;
        self->latest_ = session;
        self->renderStatus();
      });
      timer_->start();
    }
  }
  renderStatus();
}

// Called by the timer, the stream and render. While no code is shown there is no label, and the
// call does nothing.
void PracticeQrSection::renderStatus() {
  if (!status_) return;
  status_->setText(practiceQrStatusText(latest_, inputs_.now ? inputs_.now() : DateTime::now()));
}

QCoro::Task<void> PracticeQrSection::exportPracticeQrPdf(bool print) {
  // The flag is set before the first wait, so a second tap finds it and returns. Rendering right
  // after swaps the share button for a busy one.
  if (state_.exporting || state_.link() != PracticeQrCodeCardState::Link::ready) co_return;
  state_.exporting = true;
  render();
  QPointer<PracticeQrSection> self(this);
  const PosterExportPorts ports = inputs_.ports;
  std::optional<Office> office;
  // No wait has happened yet, so the section can still be used directly. runPosterExport is not
  // running either, so a failure here has to show its own toast and clear the flag itself.
  try {
    office = ports.currentOffice ? ports.currentOffice() : std::nullopt;
  } catch (...) {
    if (ui::ToastService* toasts = ports.toasts ? ports.toasts() : nullptr)
      toasts->showError(this, QStringLiteral("PDF konnte nicht erstellt werden."));
    state_.exporting = false;
    render();
    co_return;
  }
  // A missing or blank name becomes "Praxis"; otherwise the name is passed on without its outer
  // spaces.
  const QString name = office && office->name && !office->name->trimmed().isEmpty() ? office->name->trimmed()
                                                                                     : QStringLiteral("Praxis");
  const QString url = *state_.qrUrl();
  QPointer<QWidget> context(this);
  // The step is a plain lambda that calls a coroutine: its captured copies become parameters in
  // that coroutine's frame. It refers to the section through the guarded context alone.
  const PosterStep step = [ports, context, office, name, url, print](QByteArray logo, bool own) {
    return practiceQrStep(ports, context, office, name, url, print, std::move(logo), own);
  };
  QCoro::Task<void> running = runPosterExport(ports, context, office, step);
  co_await std::move(running);
  // From here on the section may be gone, so the flag and the rendering are reached through self.
  if (!self) co_return;
  self->state_.exporting = false;
  self->render();
}

// ---- "Thekendisplay"

CounterDisplaySection::CounterDisplaySection(std::optional<Office> office, QString webApp, PosterExportPorts ports,
                                             QWidget* parent)
    : QWidget(parent), office_(std::move(office)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("counter_display_section"));
  // Computed once from the office handed in; a changed public id or web address needs a new
  // section.
  if (office_) link_ = buildPatientAppLink(webApp, office_->publicId);
  body_ = sectionCardColumn(this, kCounterIcon, QStringLiteral("Thekendisplay"), QStringLiteral("App für Patienten"));
  render();
}

void CounterDisplaySection::render() {
  clearLayout(body_);
  share_ = nullptr;
  // Without an office or a link the card shows the notice and no share button, so no export can be
  // started from it.
  if (!office_ || !link_) {
    ui::ThemedText* label = noteLabel(QString::fromUtf8(kCounterDisplayUnavailableText), nullptr);
    label->setObjectName(QStringLiteral("counter_display_message"));
    body_->addWidget(label);
    return;
  }
  body_->addWidget(new QrCodeView(*link_, 140), 0, Qt::AlignHCenter);
  body_->addWidget(noteLabel(QStringLiteral("Aushang für den Aufsteller am Tresen (DIN A4): Mit dem Code öffnen "
                                            "Patienten die Patienten-App dieser Praxis — Termine, Fragebögen und, "
                                            "wenn eingeschaltet, die Online-Buchung."),
                             nullptr));
  QPointer<CounterDisplaySection> self(this);
  share_ = pdfShareButton(
      QStringLiteral("Thekendisplay"), QStringLiteral("Für den Aufsteller ausdrucken"),
      [self](bool print) {
        if (self) ui::launch(self->exportCounterDisplayPdf(print), self);
      },
      exporting_);
  body_->addWidget(share_, 0, Qt::AlignLeft);
}

QCoro::Task<void> CounterDisplaySection::exportCounterDisplayPdf(bool print) {
  // Rejects a second run and guarantees values for the two dereferences below.
  if (exporting_ || !office_ || !link_) co_return;
  exporting_ = true;
  render();
  QPointer<CounterDisplaySection> self(this);
  QPointer<QWidget> context(this);
  const PosterExportPorts ports = ports_;
  // Copies taken while the section surely exists; the step works on them even if the section goes
  // during a dialog.
  const Office office = *office_;
  const QString link = *link_;
  const PosterStep step = [ports, context, office, link, print](QByteArray logo, bool own) {
    return counterDisplayStep(ports, context, office, link, print, std::move(logo), own);
  };
  QCoro::Task<void> running = runPosterExport(ports, context, office_, step);
  co_await std::move(running);
  // A section that went during the export has no flag left to clear and nothing to draw.
  if (!self) co_return;
  self->exporting_ = false;
  self->render();
}

}  // namespace tolvane::practice
