/*
 * Shows the agreement's state and full text on the practice page and carries out confirming and
 * printing. The text card is built once in the constructor; the status card is emptied and built
 * again by rebuildStatus whenever acceptance_ or saving_ has changed. Reading, saving, printing,
 * the admin question and the toasts go through AvvCardPorts, which AvvCardPorts::from binds to the
 * service locator. Because reload and confirm are coroutines, the widget can be gone when they
 * resume, so both check a QPointer to it before touching members again.
 */
#include "officedocuments/AvvAgreementCard.h"

#include "access/PermissionService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/CurrentPracticeService.h"
#include "documents/PdfPrinting.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/feedback/Toast.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvane::officedocs {

namespace {

constexpr ui::IconGlyph kAgreementIcon{0xE8E8};  // verified user
constexpr ui::IconGlyph kTextIcon{0xE873};       // description

QLabel* chipLabel(const QString& text, bool confirmed) {
  auto* chip = new QLabel(text);
  chip->setObjectName(QStringLiteral("avv-chip"));
  chip->setStyleSheet(confirmed ? QStringLiteral("QLabel { background: #E3F1E5; color: #2E7D32; border-radius: 10px; "
                                                 "padding: 2px 10px; font-weight: 600; }")
                                : QStringLiteral("QLabel { background: #FDECE4; color: #B3461E; border-radius: 10px; "
                                                 "padding: 2px 10px; font-weight: 600; }"));
  return chip;
}

// Empties the layout, going down into nested rows such as the chip row and the button row. takeAt
// hands the item over, hence the delete. Widgets are hidden and detached at once but destroyed
// through deleteLater, because a rebuild can start from the click of a button that stands in this
// very layout and is still handling its event.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

// The section cards stand on the page's teal: their texts take the page's
// light ink, as the other practice pages' cards do.
ui::TextOptions onCard(bool bold = false) {
  ui::TextOptions o;
  if (bold) o.fontWeight = 700;
  return o;
}

QCoro::Task<AvvAcceptance> readAcceptanceOf(ServiceLocator* locator) {
  // Without an office service the answer is an empty acceptance, so the card changes from loading
  // to "Offen" instead of waiting for good.
  if (!locator->isRegistered<OfficeService>()) co_return AvvAcceptance{};
  QCoro::Task<AvvAcceptance> reading = locator->get<OfficeService>()->readAvvAcceptance();
  co_return co_await std::move(reading);
}

// The version is taken by value, so the coroutine's frame owns it while the save is pending.
QCoro::Task<void> acceptOf(ServiceLocator* locator, QString version) {
  // Unlike reading, saving without a service must fail: the exception reaches confirm, which then
  // shows the error toast and not a success.
  if (!locator->isRegistered<OfficeService>()) throw std::runtime_error("no office service");
  QCoro::Task<void> accepting = locator->get<OfficeService>()->acceptAvv(std::move(version));
  co_await std::move(accepting);
}

}  // namespace

// The ports keep a raw pointer to the locator, so it has to outlive them and the card that holds
// them. Services are looked up at the time of each call, which means one registered later is still
// found.
AvvCardPorts AvvCardPorts::from(ServiceLocator& locator) {
  AvvCardPorts ports;
  ServiceLocator* l = &locator;
  ports.read = [l]() { return readAcceptanceOf(l); };
  ports.accept = [l](QString version) { return acceptOf(l, std::move(version)); };
  ports.print = [l](QPointer<QWidget> context, std::optional<AvvAcceptance> acceptance) {
    return printAvvPdf(std::move(context), std::move(acceptance), l);
  };
  ports.isAdmin = [l] { return access::isCurrentUserAdmin(*l); };
  // Prefers the registered toast service, then the general one. The result can be null, and
  // confirm checks for that.
  ports.toasts = [l]() -> ui::ToastService* {
    if (l->isRegistered<ui::ToastService>()) return l->get<ui::ToastService>().get();
    return ui::toastServiceOrNull();
  };
  return ports;
}

// Collects office, logo and confirmation, builds the PDF and passes it to printing. The arguments
// are taken by value because the logo download may outlast the caller's own copies, and the
// context is a QPointer because the widget may be destroyed in the meantime. An exception from
// avvText leaves through the returned task.
QCoro::Task<void> printAvvPdf(QPointer<QWidget> context, std::optional<AvvAcceptance> acceptance,
                              ServiceLocator* locator) {
  std::optional<Office> office;
  if (locator && locator->isRegistered<OfficeService>()) office = locator->get<OfficeService>()->currentOffice();
  QByteArray logo;
  // The order of the tests matters: with a null locator there is no office, so the condition ends
  // before the locator is used. The download is skipped for own stationery, where buildAvvPdf
  // would discard the logo anyway.
  if (office && !office->usesOwnLetterStationery && office->invoiceLogoUrl &&
      !office->invoiceLogoUrl->trimmed().isEmpty() && locator->isRegistered<BackendClient>()) {
    QCoro::Task<QByteArray> loading =
        downloadOfficeLogo(QPointer<BackendClient>(locator->get<BackendClient>().get()), *office->invoiceLogoUrl);
    logo = co_await std::move(loading);
  }
  AvvPdfInput input;
  // Printing while the confirmation is still loading gives a PDF without the confirmation box.
  if (acceptance) {
    input.confirmedAt = acceptance->acceptedAt;
    input.version = acceptance->version;
  }
  input.ownStationery = office && office->usesOwnLetterStationery;
  input.logo = logo;
  input.office = office;
  // An empty name is allowed; buildAvvPdf then leaves out the "Verantwortlicher" box.
  input.practiceName = office ? office->name.value_or(QString()) : QString();
  const QByteArray pdf = buildAvvPdf(input, avvText());
  QCoro::Task<documents::PrintResult> printing = documents::printPdf(context, pdf, QStringLiteral("tolvane-avv.pdf"));
  co_await std::move(printing);
}

AvvAgreementCard::AvvAgreementCard(AvvCardPorts ports, AvvText text, QWidget* parent)
    : QWidget(parent), ports_(std::move(ports)), text_(std::move(text)) {
  setObjectName(QStringLiteral("avv-agreement-card"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);

  // status_ is the layout of this inner widget, not of the card itself, so rebuildStatus can clear
  // it without disturbing the section frame or the text card.
  auto* statusBody = new QWidget;
  status_ = new QVBoxLayout(statusBody);
  status_->setContentsMargins(0, 0, 0, 0);
  status_->setSpacing(10);
  col->addWidget(new ui::SectionCard(kAgreementIcon, QStringLiteral("Datenschutz"),
                                     QStringLiteral("Auftragsverarbeitung"), QString(), statusBody));

  auto* textBody = new QWidget;
  textBody->setObjectName(QStringLiteral("avv-text"));
  auto* t = new QVBoxLayout(textBody);
  t->setContentsMargins(0, 0, 0, 0);
  t->setSpacing(6);
  t->addWidget(new ui::ThemedText(ui::TextRole::body, text_.parties, onCard()));
  for (const AvvSection& s : text_.sections) {
    t->addSpacing(8);
    t->addWidget(new ui::ThemedText(ui::TextRole::smallTitle, s.title, onCard(true)));
    for (const QString& p : s.paragraphs) t->addWidget(new ui::ThemedText(ui::TextRole::body, p, onCard()));
  }
  col->addWidget(new ui::SectionCard(kTextIcon, text_.subtitle, text_.heading, QString(), textBody));
  col->addStretch(1);
  // Must come after status_ is set. acceptance_ is still empty here, so the first state is the
  // loading text.
  rebuildStatus();
}

// Showing the card starts a new read. Until it finishes, the last known state stays visible.
void AvvAgreementCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ui::launch(reload(), this);
}

QCoro::Task<void> AvvAgreementCard::reload() {
  QPointer<AvvAgreementCard> self(this);
  if (!ports_.read) co_return;
  QCoro::Task<AvvAcceptance> reading = ports_.read();
  // A failing read throws here, before acceptance_ is assigned, so the card keeps the state it
  // had.
  const AvvAcceptance read = co_await std::move(reading);
  if (!self) co_return;
  acceptance_ = read;
  rebuildStatus();
}

QCoro::Task<void> AvvAgreementCard::confirm() {
  // saving_ is set before the first suspension, so a second call during the save returns here and
  // can't write twice.
  if (saving_ || !ports_.accept) co_return;
  QPointer<AvvAgreementCard> self(this);
  saving_ = true;
  // Rebuilds at once so that "Bestätigen" loses its handler while the save runs.
  rebuildStatus();
  ui::ToastService* toasts = ports_.toasts ? ports_.toasts() : nullptr;
  // The exception is stored instead of handled in the catch block, so that success and failure
  // both pass the check of self below before the card is used.
  std::exception_ptr failure;
  try {
    QCoro::Task<void> accepting = ports_.accept(QString::fromLatin1(kCurrentAvvVersion));
    co_await std::move(accepting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    if (toasts) toasts->showError(this, QStringLiteral("Bestätigung konnte nicht gespeichert werden."), failure);
  } else {
    if (toasts) toasts->showInfo(this, QStringLiteral("Auftragsverarbeitung bestätigt."));
  }
  saving_ = false;
  rebuildStatus();
  // acceptance_ isn't set by hand after a save. The fresh read brings version and date as they are
  // stored, and a failed save skips it because nothing has changed.
  if (!failure) {
    QCoro::Task<void> reloading = reload();
    co_await std::move(reloading);
  }
}

void AvvAgreementCard::print() {
  if (ports_.print) ui::launch(ports_.print(QPointer<QWidget>(this), acceptance_), this);
}

void AvvAgreementCard::rebuildStatus() {
  clearLayout(status_);
  const AvvCardView v = view();
  if (v.chip) {
    auto* chipRow = new QHBoxLayout;
    // A chip exists once the acceptance has been read, so not offering a confirmation means
    // confirmed here, and green is right.
    chipRow->addWidget(chipLabel(*v.chip, !v.offersConfirmation));
    chipRow->addStretch(1);
    status_->addLayout(chipRow);
  }
  auto* state = new ui::ThemedText(ui::TextRole::body, v.stateText, onCard(v.emphasised));
  state->setObjectName(QStringLiteral("avv-state"));
  status_->addWidget(state);

  QPointer<AvvAgreementCard> self(this);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  const auto printPressed = [self] {
    if (self) self->print();
  };
  if (v.offersConfirmation) {
    // Asked again on each rebuild. A missing isAdmin port counts as no admin, which leaves the
    // button locked.
    const bool admin = ports_.isAdmin && ports_.isAdmin();
    ui::ButtonParams confirm;
    confirm.label = QStringLiteral("Bestätigen");
    // While saving, onPressed stays empty. The handler goes through the QPointer, so a click that
    // arrives after the card's end does nothing.
    if (!saving_)
      confirm.onPressed = [self] {
        if (self) ui::launch(self->confirm(), self.data());
      };
    if (!admin) confirm.lockReason = QString::fromUtf8(kAvvAdminOnlyReason);
    QWidget* confirmButton = ui::makeFilledButton(confirm);
    confirmButton->setObjectName(QStringLiteral("avv-confirm"));
    buttons->addWidget(confirmButton);
    QWidget* printButton = ui::makeFilledButton({.label = QStringLiteral("PDF drucken"), .onPressed = printPressed});
    printButton->setObjectName(QStringLiteral("avv-print"));
    buttons->addWidget(printButton);
  } else {
    // Reached when confirmed and also while loading, so printing is offered in every state; beside
    // an open confirmation the print button is filled instead. Both carry the same object name.
    QWidget* printButton = ui::makeOutlineButton({.label = QStringLiteral("PDF drucken"), .onPressed = printPressed});
    printButton->setObjectName(QStringLiteral("avv-print"));
    buttons->addWidget(printButton);
  }
  buttons->addStretch(1);
  status_->addLayout(buttons);
}

}  // namespace tolvane::officedocs
