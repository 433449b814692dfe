/*
 * Renders the state of ProfileViewModel as a column of named sections and sends button presses
 * back to the model. The constructor builds the fixed frame once, while render() replaces the
 * whole content inside it, so handlers and widgets from an earlier state are dropped together.
 * Buttons carry their label as a property, and the query methods and press() find them through it
 * in the current content. Debug actions live in one list shared by all pages and are read at each
 * render, so an action registered later appears with the next one.
 */
#include "access/profile/ProfilePage.h"

#include "access/AccessSessionService.h"
#include "access/profile/HintSettingsCard.h"
#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "shell/StartupSettings.h"
#include "shell/info/InfoCards.h"
#include "shell/info/LegalPages.h"
#include "shell/page/PageFlight.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/KitServices.h"
#include "ui/Launch.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/SmallViews.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QProcessEnvironment>
#include <QVBoxLayout>

namespace tolvane::access {

namespace {

constexpr ui::IconGlyph kSyncIcon{0xE627};
constexpr ui::IconGlyph kLinkIcon{0xE157};
constexpr ui::IconGlyph kStarIcon{0xE838};
const QColor kPinWarningColor(195, 74, 54);
// The corner radius the legal pages grow from (the text buttons' own).
constexpr double kLinkRadius = 8;

// Name of the dynamic property that holds a button's label. button() sets it, and the lookups by
// label depend on it.
const char* const kButtonProperty = "profileLabel";

// Buttons in rows that wrap by the available width.
class WrappingRow : public QWidget {
 public:
  explicit WrappingRow(QWidget* parent = nullptr) : QWidget(parent) {}
  // The row becomes the Qt parent and so owns the widget; items_ only keeps the order. Nothing is
  // placed here, that happens with the next resize. Add widgets before the row is shown, because
  // Qt does not show a child that is added to a visible parent.
  void add(QWidget* w) {
    w->setParent(this);
    items_ << w;
  }
  // Layouts ask for heightForWidth() only when this is true. Without it a narrow page would not
  // reserve room for the wrapped lines.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  // The hints pair a fixed width with the height the buttons need at that width, so both sides of
  // the hint fit together.
  QSize sizeHint() const override { return {480, heightForWidth(480)}; }
  QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // Measuring and placing share this one walk, so the height reported to the layout matches the
  // real lines. With apply false no widget moves. Example for width 480 and buttons 200, 200 and
  // 150 wide, each 40 high: the second starts at 208, the third would end at 566 and moves to y
  // 48, and the result is 88. An empty row gives 0.
  int place(int width, bool apply) const {
    int x = 0, y = 0, rowHeight = 0;
    for (QWidget* w : items_) {
      const QSize s = w->sizeHint();
      // The test for x > 0 keeps a button wider than the row on its own line instead of leaving an
      // empty line above it.
      if (x > 0 && x + s.width() > width) {
        x = 0;
        y += rowHeight + 8;
        rowHeight = 0;
      }
      if (apply) w->setGeometry(x, y, s.width(), s.height());
      x += s.width() + 8;
      rowHeight = std::max(rowHeight, s.height());
    }
    return y + rowHeight;
  }
  QList<QWidget*> items_;
};

// The button has no parent yet; the caller hands it to a row or layout, which takes it over. An
// empty onPressed is how callers pass on that an action is not available at the moment.
ui::AppButton* button(const QString& label, ui::IconGlyph icon, std::function<void()> onPressed, ui::ButtonKind kind,
                      bool destructive = false) {
  ui::ButtonParams p;
  p.label = label;
  p.icon = icon;
  p.onPressed = std::move(onPressed);
  p.destructive = destructive;
  auto* b = new ui::AppButton(kind, p);
  b->setProperty(kButtonProperty, label);
  return b;
}

}  // namespace

ProfilePage::ProfilePage(ServiceLocator& locator, std::shared_ptr<AccessSessionService> access,
                         ProfileViewModel::Hooks hooks, QString ratingUrl, QWidget* parent)
    : ViewModelPageOf(parent), ratingUrl_(std::move(ratingUrl).trimmed()) {
  setObjectName(QStringLiteral("ProfileRoute"));
  // Opening routes is the one hook whose default is set here and not in the view model. Without a
  // navigator above the page the request is dropped.
  if (!hooks.openRoute) {
    hooks.openRoute = [](QWidget* page, QString routeName) {
      if (shell::Navigator* navigator = shell::navigatorOf(page)) {
        ui::launch(navigator->push(shell::RouteObject(routeName)), page);  // the page's result is not needed
      }
    };
  }
  auto* body = new QWidget;
  // render() returns at once while host_ is null, so the host has to exist before build() below
  // brings in the view model.
  host_ = new QVBoxLayout(body);
  host_->setContentsMargins(8, 16, 8, 16);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("ProfileRoute");
  config.pageTitle = QStringLiteral("Profil");
  config.pageBody = body;
  config.scrollBody = true;
  config.showBackgroundImage = true;
  auto* frame = new shell::PageFrame(std::move(config), nullptr, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  build([&locator, access, hooks] { return std::make_unique<ProfileViewModel>(locator, access, hooks); });
}

namespace {
// A function-local static is created on first use, so actions can also be registered during the
// start of the program, before other globals of this file are ready.
QList<ProfileDebugAction>& debugActions() {
  static QList<ProfileDebugAction> actions;
  return actions;
}
}  // namespace

// The build kind comes in as a parameter, so the rule can be evaluated for both kinds in one
// program. All three conditions must hold.
bool profileShowsDebugCard(UserRole role, bool anyAction, bool developerBuild) {
  return developerBuild && anyAction && role == UserRole::admin;
}

// Labels stay unique: a repeated label replaces the action in place and keeps its position, a new
// one goes to the end. press() depends on this, as it takes the first button with a label.
void registerProfileDebugAction(ProfileDebugAction action) {
  for (ProfileDebugAction& a : debugActions())
    if (a.label == action.label) {
      a = std::move(action);
      return;
    }
  debugActions().append(std::move(action));
}

// 1. "Angemeldet": who is signed in and what they may do with their account.
QWidget* ProfilePage::signedInCard() {
  ProfileViewModel& vm = model();
  const ProfileState& s = vm.state();
  const bool busy = s.busy;
  QPointer<ProfilePage> self(this);
  // Turns a view model method into a click handler. The handler holds the page weakly and does
  // nothing once the page is gone.
  const auto act = [self](auto method) {
    return [self, method] {
      if (!self) return;
      ui::launch((self->model().*method)(), self.data());  // its outcome is a toast
    };
  };
  auto* signedIn = new QWidget;
  auto* signedInColumn = new QVBoxLayout(signedIn);
  signedInColumn->setContentsMargins(0, 0, 0, 0);
  signedInColumn->setSpacing(12);
  auto* who = new ui::BodyText(vm.signedInText(), {}, signedIn);
  who->setObjectName(QStringLiteral("signedInText"));
  signedInColumn->addWidget(who);
  auto* row = new WrappingRow(signedIn);
  // The view model decides which buttons exist and in what order; this chain only adds icon,
  // handler and style. A label without a branch here yields no button, so a text changed in
  // profileButtonLabels() must be changed here too.
  for (const QString& label : vm.buttonLabels()) {
    // While busy, the PIN, reload and deletion buttons get an empty handler, so a second run
    // cannot be started from them. Changing the password and logging out stay available. Labels
    // with umlauts are compared as QStringLiteral, because QLatin1String would read their UTF-8
    // bytes as separate characters.
    if (label == QStringLiteral("PIN vergeben") || label == QStringLiteral("PIN ändern")) {
      row->add(button(label, ui::icons::lock, busy ? std::function<void()>() : act(&ProfileViewModel::chooseOwnPin),
                      ui::ButtonKind::filled));
    } else if (label == QStringLiteral("Passwort ändern")) {
      row->add(button(label, ui::icons::password,
                      [self] {
                        if (self) self->model().openRoute(QStringLiteral("SetPasswordRoute"));
                      },
                      ui::ButtonKind::outline));
    } else if (label == QLatin1String("Daten neu laden")) {
      row->add(button(label, kSyncIcon, busy ? std::function<void()>() : act(&ProfileViewModel::askReloadAllData),
                      ui::ButtonKind::outline));
    } else if (label == QLatin1String("Ausloggen")) {
      row->add(button(label, ui::icons::logout,
                      [self] {
                        if (self) self->model().logout();
                      },
                      ui::ButtonKind::outline));
    } else if (label == QStringLiteral("Konto löschen")) {
      row->add(button(label, ui::icons::deleteIcon, busy ? std::function<void()>() : act(&ProfileViewModel::deleteOwnAccount),
                      ui::ButtonKind::filled, true));
    }
  }
  signedInColumn->addWidget(row);
  if (s.access.needsPinSetup()) {
    ui::Pill* chip = ui::makeStatusChip(QStringLiteral("Bitte einen PIN vergeben"), kPinWarningColor);
    // showsPinWarning() looks the chip up by this name.
    chip->setObjectName(QStringLiteral("pinWarning"));
    signedInColumn->addWidget(chip, 0, Qt::AlignLeft);
  }
  ui::AppCardParams card;
  card.title = QStringLiteral("Angemeldet");
  card.titleIcon = ui::icons::person;
  card.padding = QMargins(16, 16, 16, 16);
  return new ui::AppCard(card, signedIn);
}

// 4. The legal pages and 5. the program's listing.
QWidget* ProfilePage::legalLinksCard() {
  QPointer<ProfilePage> self(this);
  auto* links = new QWidget;
  auto* linkColumn = new QVBoxLayout(links);
  linkColumn->setContentsMargins(0, 0, 0, 0);
  linkColumn->setSpacing(4);
  // The privacy and terms pages grow out of their entries.
  struct LegalLink {
    const char* label;
    const char* route;
    std::optional<shell::LegalText> page;
  };
  // A link with a LegalText gets a marker around its button as the origin of the page flight. The
  // licences have none and open without it.
  for (const LegalLink& link : {LegalLink{"Privatsphäre", "PrivacyRoute", shell::LegalText::privacy},
                                LegalLink{"Nutzungsbedingungen", "TermsRoute", shell::LegalText::terms},
                                LegalLink{"Lizenzen", "LicensesRoute", std::nullopt}}) {
    const QString routeName = QString::fromLatin1(link.route);
    QWidget* entry = button(QString::fromUtf8(link.label), kLinkIcon,
                            [self, routeName] {
                              if (self) self->model().openRoute(routeName);
                            },
                            ui::ButtonKind::textLink);
    if (link.page) {
      auto* marker = new shell::FlightOriginMarker(entry, kLinkRadius);
      marker->setFlightTag(shell::legalPageFlightTag(*link.page));
      // The marker takes the button's place in the column. The button is then one level deeper,
      // which the lookups by label still reach, since findChildren searches recursively.
      entry = marker;
    }
    linkColumn->addWidget(entry, 0, Qt::AlignLeft);
  }
  // 5. The listing of the program, when the practice's build names one.
  if (!ratingUrl_.isEmpty()) {
    // The handler keeps its own copy of the address and needs nothing from the page.
    const QString listing = ratingUrl_;
    linkColumn->addWidget(button(QStringLiteral("Tolvane bewerten"), kStarIcon,
                                 [listing] { shell::openStoreListing(listing); }, ui::ButtonKind::textLink),
                          0, Qt::AlignLeft);
  }
  ui::AppCardParams linksCard;
  linksCard.padding = QMargins(16, 12, 16, 12);
  return new ui::AppCard(linksCard, links);
}

void ProfilePage::render() {
  if (!host_) return;
  // The old content may hold the very button whose click led to this render, so it is deleted
  // later from the event loop and not here. Hiding it takes it out of the layout's space until
  // then.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  ProfileViewModel& vm = model();
  const ProfileState& s = vm.state();
  const bool busy = s.busy;
  QPointer<ProfilePage> self(this);

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  // Adds a section and gives it the name that sectionNames() reports. The name replaces one the
  // widget set itself: HintSettingsCard calls itself "hintSettingsCard" and becomes "hintSettings"
  // here.
  const auto section = [column](QWidget* widget, const char* name, Qt::Alignment alignment = {}) {
    widget->setObjectName(QLatin1String(name));
    column->addWidget(widget, 0, alignment);
  };
  section(signedInCard(), "signedIn");

  // Receptionists record their working time by hand on their own page.
  if (s.access.type != ActiveAccessType::none && roleOfAccess(s.access) == UserRole::receptionist) {
    QWidget* entry = button(QStringLiteral("Meine Arbeitszeit"), kLinkIcon,
                            [self] {
                              if (self) self->model().openRoute(QStringLiteral("OwnWorkingTimeRoute"));
                            },
                            ui::ButtonKind::outline);
    section(entry, "ownWorkingTime", Qt::AlignLeft);
  }

  // Feedback for the maker, how often the guide character offers hints on
  // this device, and the imprint.
  section(new shell::AppFeedbackCard, "feedback");
  section(new HintSettingsCard(ui::installedKitServices().hints), "hintSettings");
  section(new shell::ImprintCard, "imprint");

  section(legalLinksCard(), "links");

  // The actions other areas offer administrators for trying things out.
  if (profileShowsDebugCard(roleOfAccess(s.access), !debugActions().isEmpty(), kDeveloperBuild)) {
    auto* debug = new WrappingRow(nullptr);
    for (const ProfileDebugAction& action : debugActions()) {
      // The handler gets a copy of the function, because the list entry can be replaced or moved
      // by a later registration while this button still exists.
      const auto run = action.run;
      debug->add(button(action.label, kSyncIcon,
                        busy ? std::function<void()>() : std::function<void()>([self, run] {
                          if (self && run) run(self);
                        }),
                        ui::ButtonKind::outline));
    }
    ui::AppCardParams debugCard;
    debugCard.title = QStringLiteral("Debug");
    debugCard.padding = QMargins(16, 16, 16, 16);
    section(new ui::AppCard(debugCard, debug), "debug");
  }

  // The program's version, last: what a user reads out when asking for help.
  QColor versionColor = ui::onPrimaryColor(this);
  versionColor.setAlphaF(0.7);
  section(new ui::VersionLabel(versionColor), "version", Qt::AlignHCenter);
  // The stretch takes up spare height, so the sections stay at the top. It is a layout item
  // without a widget, which sectionNames() skips.
  column->addStretch(1);
  host_->addWidget(content_);
}

// Reads the layout's direct items and not the nested widgets, so names inside a card do not
// appear.
QStringList ProfilePage::sectionNames() const {
  QStringList names;
  if (!content_) return names;
  QLayout* column = content_->layout();
  for (int i = 0; i < column->count(); ++i)
    if (QWidget* w = column->itemAt(i)->widget()) names << w->objectName();
  return names;
}

QStringList ProfilePage::buttonLabels() const {
  QStringList labels;
  if (!content_) return labels;
  // AppButtons that did not come from button() lack the property and are left out, such as any
  // that another card creates for itself.
  for (auto* b : content_->findChildren<ui::AppButton*>())
    if (b->property(kButtonProperty).isValid()) labels << b->property(kButtonProperty).toString();
  return labels;
}

// A label that is not shown gives false, the same answer as a disabled button.
bool ProfilePage::isButtonEnabled(const QString& label) const {
  if (!content_) return false;
  for (auto* b : content_->findChildren<ui::AppButton*>())
    if (b->property(kButtonProperty).toString() == label) return b->isEnabled();
  return false;
}

bool ProfilePage::press(const QString& label) {
  if (!content_) return false;
  for (auto* b : content_->findChildren<ui::AppButton*>()) {
    if (b->property(kButtonProperty).toString() != label) continue;
    if (!b->isEnabled()) return false;
    // The click can trigger a new render and so change content_, which is why the loop is left
    // right after it.
    b->click();
    return true;
  }
  return false;
}

bool ProfilePage::showsPinWarning() const {
  return content_ && content_->findChild<QWidget*>(QStringLiteral("pinWarning")) != nullptr;
}

// Returns the text on the page and not the model's current one; before the first render it is
// empty.
QString ProfilePage::signedInText() const {
  if (!content_) return {};
  auto* t = content_->findChild<ui::ThemedText*>(QStringLiteral("signedInText"));
  return t ? t->text() : QString();
}

}  // namespace tolvane::access
