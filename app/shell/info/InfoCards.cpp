/*
 * Builds the profile page's feedback and publisher cards and opens the store listing. Both cards
 * fill a content widget and pass it to cardIn, which wraps it in an AppCard. Publisher lines and
 * listing come from imprintSettings, which lays values of an INI file over built-in defaults.
 * Problems with the listing are only logged.
 */
#include "shell/info/InfoCards.h"

#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/QuickActions.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

constexpr ui::IconGlyph kFeedbackIcon{0xE87F};
constexpr ui::IconGlyph kImprintIcon{0xE88E};

// Gives the owner its only layout, so call it once per owner and only on one without a layout. The
// padding in params is overwritten here.
QWidget* cardIn(QWidget* owner, ui::AppCardParams params, QWidget* content) {
  auto* outer = new QVBoxLayout(owner);
  outer->setContentsMargins(0, 0, 0, 0);
  params.padding = QMargins(16, 16, 16, 16);
  auto* card = new ui::AppCard(std::move(params), content);
  outer->addWidget(card);
  return card;
}

}  // namespace

ImprintSettings imprintSettings(const QString& settingsFile) {
  // Placeholders; an installation names its own publisher.
  ImprintSettings s{QStringLiteral("Tolvane Herausgeber"), QStringLiteral("Musterstraße 1"),
                    QStringLiteral("12345 Musterstadt"), {}};
  const QString file = settingsFile.isEmpty() ? SecureKeyStore::defaultConfigFile() : settingsFile;
  if (!QFileInfo::exists(file)) return s;
  QSettings settings(file, QSettings::IniFormat);
  // A missing or blank value leaves the default in place, so a file with only imprint_city changes
  // the city and keeps the other two lines.
  const auto read = [&](const char* key, QString& into) {
    const QString value = settings.value(QString::fromLatin1(key)).toString().trimmed();
    if (!value.isEmpty()) into = value;
  };
  read("imprint_publisher", s.publisher);
  read("imprint_street", s.street);
  read("imprint_city", s.city);
  // Has no placeholder: without a value it stays empty, which openStoreListing reports as not set.
  read("rating_url", s.storeListing);
  return s;
}

AppFeedbackCard::AppFeedbackCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AppFeedbackCard"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new ui::BodyText(
      QStringLiteral("Etwas funktioniert nicht oder könnte besser sein? Schreib es uns kurz auf — auf Wunsch mit "
                     "Screenshot des aktuellen Screens.")));
  column->addSpacing(16);
  ui::ButtonParams button;
  button.label = QStringLiteral("Feedback geben");
  button.icon = kFeedbackIcon;
  // Capturing this is fine for the button's lifetime, since it sits inside this card and goes with
  // it.
  button.onPressed = [this] { giveFeedback(); };
  column->addWidget(ui::makeOutlineButton(button), 0, Qt::AlignLeft);
  ui::AppCardParams card;
  card.title = QStringLiteral("App-Feedback");
  card.subtitle = QStringLiteral("Hilf uns, besser zu werden");
  card.titleIcon = kFeedbackIcon;
  cardIn(this, card, content);
}

// Takes one of two ways, depending on whether a help opener is registered at the moment of the
// click, so one registered after the card was built still counts. Without an opener and without a
// navigator, nothing happens.
void AppFeedbackCard::giveFeedback() {
  if (!helpAssistantOpener()) {
    // No help panel in this build yet.
    if (Navigator* navigator = navigatorOf(this)) {
      ui::launch(navigator->pushPage(new NotBuiltPage(QStringLiteral("Feedback"))), this);  // nothing comes back
    }
    return;
  }
  HelpOptions options;
  options.flag = true;  // the panel opens on its feedback tab
  ui::launch(openHelpWithContext(this, options), this);
}

ImprintCard::ImprintCard(ImprintSettings settings, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ImprintCard"));
  // The same list feeds the labels below and lines(), in this order. An empty field is not skipped
  // and takes up a line.
  lines_ = {settings.publisher, settings.street, settings.city};
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  for (const QString& line : lines_) column->addWidget(new ui::BodyText(line));
  ui::AppCardParams card;
  card.title = QStringLiteral("Herausgeber");
  card.subtitle = QStringLiteral("Adresse");
  card.titleIcon = kImprintIcon;
  cardIn(this, card, content);
}

void openStoreListing(const QString& listing, const UrlOpener& openUrl) {
  const QString prefix = QStringLiteral("⚠️ Store-Seite konnte nicht geöffnet werden: ");
  // Strict mode makes a malformed address invalid instead of repairing it, so it is turned away
  // below.
  const QUrl url(listing.trimmed(), QUrl::StrictMode);
  // Tested before validity, because an empty QUrl is invalid too and the log would then blame the
  // address instead of the missing setting.
  if (listing.trimmed().isEmpty()) {
    log(prefix + QStringLiteral("keine Store-Seite eingestellt"));
    return;
  }
  if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) {
    log(prefix + QStringLiteral("keine https-Adresse"));
    return;
  }
  // An opener passed by the caller replaces the desktop's browser call; both answer whether the
  // address was opened.
  const bool opened = openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
  if (!opened) log(prefix + QStringLiteral("der Browser hat die Adresse nicht geöffnet"));
}

}  // namespace tolvane::shell
