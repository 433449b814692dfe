/*
 * Shows one download card per platform and a button that leads on into the web application. The
 * constructor builds the cards from the fallback addresses, so the page is usable before any
 * request. The first show event starts loadDownloadAddresses(), which merges the backend's rows
 * into addresses_ and has rebuildCards() replace every card. addressFor() decides between a loaded
 * address and a fallback for the two desktop systems, while the phone cards use the configured
 * store listings throughout.
 */
#include "shell/version/InviteAcceptedPage.h"

#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Assets.h"
#include "ui/theme/OwnArtwork.h"
#include "ui/theme/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

constexpr ui::IconGlyph kMacIcon{58123};
constexpr ui::IconGlyph kWindowsIcon{58124};
constexpr ui::IconGlyph kPhoneIcon{57383};
constexpr ui::IconGlyph kAndroidIcon{59481};
constexpr ui::IconGlyph kWebIcon{59403};

ui::TextOptions centred(QColor color) {
  ui::TextOptions o;
  o.align = Qt::AlignHCenter;
  o.color = color;
  return o;
}

// The Tolvane mark on the primary ground: an on-primary tile with the
// letter in primary.
class Logo : public QWidget {
 public:
  explicit Logo(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("tolvane_mark"));
    setFixedSize(56, 56);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Both colours are looked up at each paint, so a repaint after a theme change picks up the new
    // ones.
    ui::paintTolvaneMark(p, QRectF(rect()), ui::onPrimaryColor(this), ui::primaryColor(this));
  }
};

}  // namespace

DownloadFallbacks downloadFallbacks(const QString& settingsFile) {
  // Placeholders under a reserved name; installations set their own.
  DownloadFallbacks f{QStringLiteral("https://tolvane.example/download/windows"),
                      QStringLiteral("https://tolvane.example/download/macos"),
                      QStringLiteral("https://tolvane.example/download/ios"),
                      QStringLiteral("https://tolvane.example/download/android")};
  const QString file = settingsFile.isEmpty() ? SecureKeyStore::defaultConfigFile() : settingsFile;
  // Without a settings file the defaults stand as they are.
  if (!QFileInfo::exists(file)) return f;
  QSettings settings(file, QSettings::IniFormat);
  const auto read = [&](const char* key, QString& into) {
    const QString value = settings.value(QString::fromLatin1(key)).toString().trimmed();
    // A missing or blank key leaves the default in place, so a file that sets only one address
    // changes just that one.
    if (!value.isEmpty()) into = value;
  };
  read("download_fallback_windows", f.windows);
  read("download_fallback_macos", f.macos);
  read("store_listing_ios", f.appStore);
  read("store_listing_android", f.playStore);
  return f;
}

// Turns the rows into a lookup table and skips unusable ones singly, so one bad row does not cost
// the others. Two "windows" rows with addresses A and then B leave B; if the second address is
// blank, A stays, because the blank row never reaches insert().
QMap<QString, QString> downloadAddressesFromRows(const Json& rows) {
  QMap<QString, QString> map;
  if (!rows.is_array()) return map;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const auto platform = row.find("platform");
    const auto url = row.find("download_url");
    // The address must be a string, while the platform may be any value but null, since it goes
    // through jsonValueText().
    if (platform == row.end() || platform->is_null() || url == row.end() || !url->is_string()) continue;
    const QString name = jsonValueText(*platform).trimmed();
    const QString address = fromStd(url->get<std::string>()).trimmed();
    if (!name.isEmpty() && !address.isEmpty()) map.insert(name, address);
  }
  return map;
}

// PlatformDownloadCard -----------------------------------------------------------

PlatformDownloadCard::PlatformDownloadCard(QString name, QString actionLine, ui::IconGlyph icon, bool highlighted,
                                           std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      actionLine_(std::move(actionLine)),
      highlighted_(highlighted),
      action_(std::move(action)) {
  // This choice has to match the one in paintEvent(): the highlighted card is filled with the
  // primary container, the others with a thin tint of the on-primary colour.
  const QColor fg = highlighted_ ? ui::onPrimaryContainerOf(this) : ui::onPrimaryColor(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(0);
  row->addWidget(new ui::AppIcon(icon, 30, fg));
  row->addSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QHBoxLayout;
  ui::TextOptions nameStyle;
  nameStyle.color = fg;
  title->addWidget(new ui::SubtitleText(name_, nameStyle));
  if (highlighted_) {
    // The platform this computer runs.
    title->addSpacing(8);
    auto* chip = new QLabel(QStringLiteral("Dein System"));
    chip->setObjectName(QStringLiteral("platform_own_system"));
    QFont small = ui::themeSmallBodyStyle(this).font();
    small.setWeight(QFont::Bold);
    chip->setFont(small);
    // The first arg() call fills %1 and %2, the second %3. The radius is half the text height plus
    // the two 2px paddings, which rounds the ends fully: a height of 16 gives (16 + 4) / 2 = 10.
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: 2px 8px; }")
                            .arg(ui::secondaryColor(this).name(), ui::onSecondaryColorOf(this).name())
                            .arg((QFontMetrics(small).height() + 4) / 2));
    title->addWidget(chip, 0, Qt::AlignVCenter);
  }
  title->addStretch(1);
  texts->addLayout(title);
  ui::TextOptions lineStyle;
  lineStyle.color = ui::withOpacity(fg, 0.6);
  texts->addWidget(new ui::SmallText(actionLine_, lineStyle));
  row->addLayout(texts, 1);
  // The action is set only at construction, so symbol and cursor need no later update; a card
  // whose action changes has to be built anew.
  if (action_) {
    row->addWidget(new ui::AppIcon(ui::icons::download, 24, fg));
    setCursor(Qt::PointingHandCursor);
  }
  setAccessibleName(name_);
}

void PlatformDownloadCard::tap() {
  if (action_) action_();
}

void PlatformDownloadCard::mouseReleaseEvent(QMouseEvent* e) {
  // The tap counts on release, and only inside the card, so dragging the pointer off before
  // letting go cancels it.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void PlatformDownloadCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // This opacity multiplies with that of the fill: a plain card without an action ends at 0.55 ×
  // 0.12, about 0.07. It concerns this painter only; the labels and icons are child widgets that
  // paint themselves.
  if (!action_) p.setOpacity(0.55);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, highlighted_ ? ui::primaryContainerOf(this) : ui::withOpacity(ui::onPrimaryColor(this), 0.12));
}

// InviteAcceptedPage -------------------------------------------------------------

InviteAcceptedPage::InviteAcceptedPage(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("InviteAcceptedPage"));
  if (!options_.client) {
    ServiceLocator& locator = ServiceLocator::instance();
    // If no client is registered either, the pointer stays null: loading then ends at once, the
    // fallback addresses remain, and the web button leads to the login.
    if (locator.isRegistered<BackendClient>()) options_.client = locator.get<BackendClient>().get();
  }
  const QColor onPrimary = ui::onPrimaryColor(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* centring = new QHBoxLayout(inner);
  centring->setContentsMargins(24, 24, 24, 24);
  auto* columnWidget = new QWidget;
  // Caps the line length on wide windows; the column then sits centred at the top, within margins
  // of 24.
  columnWidget->setMaximumWidth(520);
  centring->addWidget(columnWidget, 1, Qt::AlignHCenter | Qt::AlignTop);
  auto* column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(32);
  column->addWidget(new Logo, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(new ui::TitleText(QStringLiteral("Willkommen bei Tolvane"), centred(onPrimary)));
  column->addSpacing(8);
  column->addWidget(new ui::BodyText(QStringLiteral("Lade die App für dein System herunter."),
                                     centred(ui::withOpacity(onPrimary, 0.8))));
  column->addSpacing(32);
  cards_ = new QWidget;
  // Constructing the layout with cards_ as parent installs it there. rebuildCards() casts
  // cards_->layout() to QVBoxLayout without a check, so the type must stay the same in both
  // places. The separate container lets the cards be replaced without touching the rest of the
  // column.
  new QVBoxLayout(cards_);
  cards_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(cards_);
  column->addSpacing(32);
  ui::ButtonParams web;
  web.label = QStringLiteral("Im Web fortfahren");
  web.icon = kWebIcon;
  web.onPressed = [this] { continueOnTheWeb(); };
  web.backgroundColor = onPrimary;
  web.foregroundColor = ui::primaryColor(this);
  continue_ = ui::makeFilledButton(web);
  column->addWidget(continue_);
  column->addSpacing(16);
  column->addWidget(new ui::SmallText(QStringLiteral("Bei der Anmeldung entscheidest du selbst: Login-Link ohne "
                                                     "Passwort oder Registrierung mit eigenem Passwort."),
                                      centred(ui::withOpacity(onPrimary, 0.6))));
  column->addSpacing(32);
  scroll->setWidget(inner);
  // Needs cards_ and its layout to exist. addresses_ is still empty here, so this first set shows
  // the fallbacks.
  rebuildCards();
}

void InviteAcceptedPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it reappears, and the flag keeps that from repeating the
  // request. It is set before the launch and not reset, so a failed load is not retried by showing
  // the page again; loadDownloadAddresses() can still be called directly.
  if (loadStarted_) return;
  loadStarted_ = true;
  ui::launch(loadDownloadAddresses(), this);  // logs its own failure
}

// A loaded address wins over the configured one. If only a "windows" row was read, "windows" gives
// that row's address and "macos" its fallback. Other names give an empty string, even when
// addresses_ has an entry for them.
QString InviteAcceptedPage::addressFor(const QString& platform) const {
  if (platform == QLatin1String("windows") || platform == QLatin1String("macos")) {
    const QString mapped = addresses_.value(platform);
    if (!mapped.isEmpty()) return mapped;
  }
  if (platform == QLatin1String("windows")) return options_.fallbacks.windows;
  if (platform == QLatin1String("macos")) return options_.fallbacks.macos;
  return {};
}

QCoro::Task<void> InviteAcceptedPage::loadDownloadAddresses() {
  QPointer<InviteAcceptedPage> self(this);
  QPointer<BackendClient> client = options_.client;
  if (!client) co_return;
  Json rows;
  try {
    // No platform filter here: the page offers downloads for other systems, so it wants all rows,
    // not just the one that AppVersionService::check() reads.
    rows = co_await client->from(QStringLiteral("app_version")).select(QStringLiteral("platform,download_url")).execute();
  } catch (const std::exception& e) {
    log(QStringLiteral("app_version download_urls nicht ladbar: ") + QString::fromUtf8(e.what()));
    // Leaving here keeps the present addresses and cards, so a failed request takes no choice
    // away.
    co_return;
  }
  // The page may have been closed during the request; from here on members are used.
  if (!self) co_return;
  QMap<QString, QString> next = addresses_;
  const QMap<QString, QString> read = downloadAddressesFromRows(rows);
  // New rows are laid over the known ones rather than replacing the map. With windows = A and
  // macos = B known, an answer holding only windows = C gives windows = C and macos = B.
  for (auto it = read.cbegin(); it != read.cend(); ++it) next.insert(it.key(), it.value());
  addresses_ = std::move(next);
  // Each card's action holds the address it was built with, so new addresses take effect only
  // through new cards.
  rebuildCards();
}

void InviteAcceptedPage::rebuildCards() {
  auto* column = static_cast<QVBoxLayout*>(cards_->layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    // A layout item does not own its widget, so both are deleted. For the spacings widget() is
    // null, and deleting null does nothing. Pointers obtained earlier from card() are invalid
    // after this loop.
    delete item->widget();
    delete item;
  }
  const auto opener = [this](QString address) {
    // The address is copied into the action, while openUrl is read through the page at the time of
    // the tap. Capturing the page is sound because the cards are its descendants and are destroyed
    // with it.
    return [this, address] { openWebAddress(address, options_.openUrl); };
  };
  // This build runs on none of the four platforms, so no card is marked as
  // the user's own system.
  const QString windows = addressFor(QStringLiteral("windows"));
  column->addWidget(new PlatformDownloadCard(QStringLiteral("macOS"), QStringLiteral("Desktop-App laden"), kMacIcon,
                                             false, opener(addressFor(QStringLiteral("macos")))));
  column->addSpacing(8);
  // An empty address gives the card an empty function, which makes it inert and changes its line
  // to "Bald verfügbar". The other three cards get an action in any case.
  column->addWidget(new PlatformDownloadCard(QStringLiteral("Windows"),
                                             windows.isEmpty() ? QStringLiteral("Bald verfügbar")
                                                               : QStringLiteral("Desktop-App laden"),
                                             kWindowsIcon, false,
                                             windows.isEmpty() ? std::function<void()>() : opener(windows)));
  column->addSpacing(8);
  // Takes the store listing directly, as the Android card below does, so a backend row for a phone
  // platform has no effect on these cards.
  column->addWidget(new PlatformDownloadCard(QStringLiteral("iPhone / iPad"), QStringLiteral("Im App Store laden"),
                                             kPhoneIcon, false, opener(options_.fallbacks.appStore)));
  column->addSpacing(8);
  column->addWidget(new PlatformDownloadCard(QStringLiteral("Android"), QStringLiteral("Im Play Store laden"),
                                             kAndroidIcon, false, opener(options_.fallbacks.playStore)));
}

PlatformDownloadCard* InviteAcceptedPage::card(const QString& name) const {
  // Compares with the displayed name, case included: "macOS" finds a card, the platform key
  // "macos" gives null.
  for (auto* c : cards_->findChildren<PlatformDownloadCard*>())
    if (c->name() == name) return c;
  return nullptr;
}

void InviteAcceptedPage::continueOnTheWeb() {
  // Looked up at the time of the call, because the navigator around the page depends on where the
  // page has been placed by then. Without one the button does nothing.
  Navigator* navigator = options_.navigator ? options_.navigator : navigatorOf(this);
  if (!navigator) return;
  if (options_.client && options_.client->auth().hasSession()) {
    // The calendar inside the main scaffold: the calendar's route alone
    // would be a page without the side menu, the banners and the lock.
    navigator->replaceAll(MainScaffold({CalendarRoute()}));
    return;
  }
  const QString email = options_.email.value_or(QString()).trimmed();
  // The address is handed to the login only if it contains "@" after trimming; a missing, blank or
  // otherwise unfit text such as "guest" becomes nullopt.
  navigator->replaceAll(LoginRoute(email.contains(QLatin1Char('@')) ? std::optional<QString>(email) : std::nullopt));
}

void InviteAcceptedPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::primaryColor(this));
}

RoutePageBuilder inviteAcceptedPageBuilder() {
  return [](const RoutePageRequest& request) -> QWidget* {
    InviteAcceptedPage::Options options;
    // A route without these arguments is allowed and leaves the email unset. Client, navigator and
    // opener keep their defaults, so the page finds them itself.
    if (const auto* args = request.route.argsAs<InviteAcceptedRouteArgs>()) options.email = args->email;
    return new InviteAcceptedPage(std::move(options), request.parent);
  };
}

}  // namespace tolvane::shell
