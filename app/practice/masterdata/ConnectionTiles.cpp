/*
 * Builds the two connection tiles, each a heading with a status chip and, when the owner passes
 * actions, the buttons that suit the status. setParams stores the new params, derives the status
 * from the office row and joins what is visible into a key; rebuild runs only when that key
 * changes. rebuild fills a new body off to the side and replaceBody then swaps it in, so pointers
 * to the chip, buttons or sender line last only until the next rebuild. The key records whether an
 * action is set, not which one, so buttons already on display keep the callbacks they were built
 * with.
 */
#include "practice/masterdata/ConnectionTiles.h"

#include "core/ServiceLocator.h"
#include "data/services/PublicConfigService.h"
#include "model/Office.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

const QString kWait = QStringLiteral("Bitte warten…");

// The label with the status chip beside it.
QWidget* headline(const QString& label, const ConnectionStatus& status, const std::optional<QColor>& color,
                  ui::Pill** chip, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  ui::TextOptions o;
  o.maxLines = 1;
  o.color = color;
  h->addWidget(new ui::ThemedText(ui::TextRole::body, label, o, row));
  *chip = ui::makeStatusChip(status.label, connectionToneColor(status.tone), std::nullopt, false, false, status.tooltip,
                             1, row);
  (*chip)->setObjectName(QStringLiteral("connection-status"));
  h->addWidget(*chip);
  // The stretch takes the spare width, which keeps the label and the chip together at the left.
  h->addStretch(1);
  return row;
}

// A button that runs its action, or stands disabled while `busy` (or without one).
ui::AppButton* actionButton(ui::ButtonKind kind, const QString& label, const std::function<void()>& action, bool busy,
                            QWidget* parent) {
  ui::ButtonParams p;
  p.label = label;
  if (!busy) p.onPressed = action;
  auto* b = new ui::AppButton(kind, std::move(p), parent);
  // The visible label is also the object name, so a button that shows "Bitte warten…" goes by that
  // name until the next rebuild.
  b->setObjectName(label);
  b->setAccessibleName(label);
  return b;
}

// Updates the tile's body pointer through the reference. The tile must already have its layout,
// which is why both constructors create it before they call setParams.
void replaceBody(QWidget* tile, QWidget*& body, QWidget* next) {
  if (body) {
    // deleteLater acts only once control is back in the event loop, so the old body is hidden at
    // once; otherwise both bodies would show for a moment. The delay also lets a click handler of
    // an old button return before that button is destroyed.
    body->hide();
    body->deleteLater();
  }
  body = next;
  tile->layout()->addWidget(next);
}

QVBoxLayout* bodyColumn(QWidget* box) {
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  return l;
}

}  // namespace

HiddenConnections hiddenConnections(ServiceLocator& locator) {
  // Without the service both flags stay false, so both tiles are shown.
  if (!locator.isRegistered<PublicConfigService>()) return {};
  const std::shared_ptr<PublicConfigService> config = locator.get<PublicConfigService>();
  return {config->hideBankConnection(), config->hideEmailDomain()};
}

// ---- bank ----

BankConnectionTile::BankConnectionTile(BankTileParams params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bank-connection-tile"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // body_ is still null here, so this first call builds the body in any case.
  setParams(std::move(params));
}

void BankConnectionTile::setParams(BankTileParams params) {
  params_ = std::move(params);
  // The status comes first because its label and tooltip are part of the key below.
  status_ = bankConnectionStatus(params_.office.get(), params_.now);
  const bool connected = isBankConnected(params_.office.get());
  // After label and tooltip come three digits for busy, connect action and linked account, then
  // the colour. An idle tile with actions and a linked account has "011"; once an operation starts
  // it becomes "111" and the tile is drawn again.
  const QString key = status_.label + QLatin1Char('|') + status_.tooltip + QLatin1Char('|') +
                      QString::number(params_.busy) + QString::number(bool(params_.onConnect)) +
                      QString::number(connected) + params_.textColor.value_or(QColor()).name();
  // params_ and status_ are already replaced at this point, so status() is current even when the
  // widgets stay.
  if (key == shownKey_ && body_) return;
  shownKey_ = key;
  rebuild();
}

void BankConnectionTile::rebuild() {
  auto* body = new QWidget(this);
  QVBoxLayout* column = bodyColumn(body);
  column->addWidget(headline(QStringLiteral("Bankkonto"), status_, params_.textColor, &chip_, body));
  // Cleared first because no button is made without onConnect, and the pointer would otherwise
  // still refer to the old body's button.
  button_ = nullptr;
  // onConnect alone decides whether the tile has a button, including the one that disconnects.
  if (params_.onConnect) {
    if (isBankConnected(params_.office.get()))
      button_ = actionButton(ui::ButtonKind::outline,
                             params_.busy ? kWait : QStringLiteral("Bankverbindung trennen"), params_.onDisconnect,
                             params_.busy, body);
    else
      button_ = actionButton(ui::ButtonKind::filled, params_.busy ? QStringLiteral("Öffne…") : QStringLiteral("Konto verbinden"),
                             params_.onConnect, params_.busy, body);
    column->addWidget(button_, 0, Qt::AlignLeft);
  }
  replaceBody(this, body_, body);
}

// ---- sender domain ----

EmailDomainTile::EmailDomainTile(EmailDomainTileParams params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("email-domain-tile"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  setParams(std::move(params));
}

void EmailDomainTile::setParams(EmailDomainTileParams params) {
  params_ = std::move(params);
  status_ = emailDomainStatus(params_.office.get(), params_.cloudflareUsed);
  // No office and an office without a domain both give an empty text.
  const QString domain = params_.office ? params_.office->emailDomain.value_or(QString()) : QString();
  // The domain is in the key because the sender line shows it. The digits stand for busy, DNS
  // button, connect, automatic connect and remove, in that order: an idle tile with the DNS button
  // and all three actions has "01111".
  const QString key = status_.label + QLatin1Char('|') + status_.tooltip + QLatin1Char('|') + domain +
                      QLatin1Char('|') + QString::number(params_.busy) + QString::number(params_.showDnsRecordsButton) +
                      QString::number(bool(params_.onConnectDomain)) +
                      QString::number(bool(params_.onConnectDomainAutomatically)) +
                      QString::number(bool(params_.onRemoveDomain)) + params_.textColor.value_or(QColor()).name();
  if (key == shownKey_ && body_) return;
  shownKey_ = key;
  rebuild();
}

// Searches by the label on display. While busy the connect button is found as "Bitte warten…", not
// as "Domain verbinden"; the other buttons keep their labels.
ui::AppButton* EmailDomainTile::button(const QString& label) const {
  for (ui::AppButton* b : buttons_)
    if (b->params().label == label) return b;
  return nullptr;
}

void EmailDomainTile::rebuild() {
  auto* body = new QWidget(this);
  QVBoxLayout* column = bodyColumn(body);
  column->addWidget(headline(QStringLiteral("Eigene E-Mail-Domain"), status_, params_.textColor, &chip_, body));
  const EmailDomainState state = emailDomainState(params_.office.get());
  // Reset because the line is made only for a connected domain; a pending or failed one must not
  // leave the old pointer behind.
  senderLine_ = nullptr;
  const QString domain = params_.office ? params_.office->emailDomain.value_or(QString()) : QString();
  if (state == EmailDomainState::connected && !domain.isEmpty()) {
    ui::TextOptions o;
    o.maxLines = 1;
    o.overflow = ui::TextOverflow::ellipsis;
    o.color = params_.textColor;
    senderLine_ = new ui::ThemedText(ui::TextRole::small, QStringLiteral("Absender-Domain: ") + domain, o, body);
    senderLine_->setObjectName(QStringLiteral("sender-domain"));
    column->addWidget(senderLine_);
  }
  // The old pointers belong to the body that replaceBody is about to delete.
  buttons_.clear();
  // Without onConnectDomain neither the buttons nor the explanation appear, even if onRemoveDomain
  // is set.
  if (params_.onConnectDomain) {
    // Keeps buttons_ in the order in which the buttons stand in the column.
    const auto add = [&](ui::AppButton* b) {
      buttons_ << b;
      column->addWidget(b, 0, Qt::AlignLeft);
    };
    // No domain offers only connecting. Pending and failed share the explanation and the automatic
    // and DNS buttons. A connected domain skips both branches and is left with removal alone.
    if (state == EmailDomainState::none) {
      add(actionButton(ui::ButtonKind::filled, params_.busy ? kWait : QStringLiteral("Domain verbinden"),
                       params_.onConnectDomain, params_.busy, body));
    } else if (state == EmailDomainState::pending || state == EmailDomainState::failed) {
      ui::TextOptions o;  // wraps over as many lines as it needs
      o.color = params_.textColor;
      column->addWidget(new ui::ThemedText(
          ui::TextRole::small,
          QStringLiteral("Die Domain wird automatisch überprüft. Sobald die DNS-Einträge aktiv sind, schaltet sie sich "
                         "frei — meist innerhalb weniger Minuten (bei Cloudflare oft sofort), je nach DNS-Anbieter "
                         "gelegentlich bis zu 24 Stunden."),
          o, body));
      if (params_.onConnectDomainAutomatically)
        add(actionButton(ui::ButtonKind::outline, QStringLiteral("Automatisch verbinden"),
                         params_.onConnectDomainAutomatically, params_.busy, body));
      // Showing the records changes nothing: it stays usable while an operation runs.
      if (params_.showDnsRecordsButton)
        add(actionButton(ui::ButtonKind::outline, QStringLiteral("DNS-Einträge"), params_.onShowDnsRecords, false, body));
    }
    if (state != EmailDomainState::none && params_.onRemoveDomain)
      add(actionButton(ui::ButtonKind::outline, QStringLiteral("Domain entfernen"), params_.onRemoveDomain, params_.busy,
                       body));
  }
  // Swapped in last, when the new body is complete.
  replaceBody(this, body_, body);
}

}  // namespace tolvane::practice
