/*
 * Shows held mails, letters, sent mails, patient feedback and settings as tabs of one page and
 * redraws them from the view model. The tab views are built once and move from frame to frame,
 * because the frame is replaced when the right to manage settings changes. Each render empties the
 * row containers and fills them again, so callbacks hold a guarded page pointer and copies of
 * their row's data instead of references into the lists. Searches, sorts and filters live in the
 * model; the page only passes clicks on and keeps what the last render showed.
 */
#include "communication/page/CommunicationPage.h"

#include "appointments/TimeFormats.h"
#include "communication/held/HeldMailViewModel.h"
#include "communication/held/HeldMailsPage.h"
#include "communication/held/HeldMailContent.h"
#include "communication/letters/LetterActions.h"
#include "communication/letters/LetterDispatchDialog.h"
#include "communication/page/FailedMails.h"
#include "communication/page/MailLogAvatar.h"
#include "communication/preview/EmailPreviewCard.h"
#include "communication/settings/MessageSettingsCards.h"
#include "communication/settings/UnsubscribeImport.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "ui/feedback/Toast.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/DefaultEmailTemplates.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "shell/page/AreaTabTarget.h"
#include "shell/page/PageFrame.h"
#include "ui/ActiveViewTracker.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Badges.h"
#include "ui/fields/AppSearchField.h"
#include "ui/guide/FeatureHint.h"
#include "ui/fields/Choices.h"
#include "ui/images/CircularProgress.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/PageTabs.h"
#include "ui/text/TextComponents.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <tuple>

namespace tolvane::communication {

namespace {

// Plain text is set on purpose: names, subjects and feedback come from data, and a label left to
// detect the format itself would render a text with tags as markup.
QLabel* cell(const QString& text, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: white;"));
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

QLabel* note(const QString& text, QWidget* parent) {
  QLabel* label = cell(text, parent);
  label->setWordWrap(true);
  return label;
}

// Empties a container but keeps the container itself, so members such as heldRows_ stay valid from
// one rebuild to the next. Hiding and detaching act at once, while deleteLater waits for the event
// loop; a child whose own click set off the rebuild is therefore not destroyed in the middle of
// its handler.
void clear(QWidget* box) {
  for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->setParent(nullptr);
    child->deleteLater();
  }
  // A widget takes no second layout while it still has one, so the old one must go before a
  // rebuild sets its own. Deleting null does nothing, which covers the first call.
  delete box->layout();
}

// One column of a list: its heading, its sort key (none: not sortable), its
// share of the width or a fixed width.
struct Column {
  // The lists below fill these fields by position: {"Art", "kind", 1, 132} means flex 1 and a
  // fixed width of 132. A new field therefore belongs at the end, with a default.
  const char* title;
  const char* key = nullptr;
  double flex = 1;
  std::optional<double> fixedWidth = std::nullopt;
  double minWidth = 0;
  double minWindowWidth = 0;  // left out in narrower windows
};

// The kit's list heading over the columns; a click on a sortable one asks
// the page to sort, which rebuilds the list with the heading.
QWidget* tableHeader(const QList<Column>& columns, const ListSort& current, std::function<void(QString)> onSort) {
  // One heading is appended for each column, in order, so the loop index can also serve as the
  // index of the sorted column.
  QList<ui::ListTableColumn> heads;
  ui::ListTableHeaderParams params;
  for (int i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    ui::ListTableColumn h;
    h.label = QString::fromUtf8(c.title);
    h.flex = c.flex;
    h.fixedWidth = c.fixedWidth;
    h.minWidth = c.minWidth;
    h.minScreenWidth = c.minWindowWidth;
    if (c.key) {
      const QString key = QLatin1String(c.key);
      h.sortable = true;
      // Dates start with the newest at the top, the other keys in ascending order.
      h.defaultAscending = key != QLatin1String("date");
      // The direction the heading offers is ignored. The page works out the next sort from its
      // current one and the key, so that rule stays in one place.
      h.onSort = [onSort, key](bool) { onSort(key); };
      if (current.key == key) {
        params.sortColumn = i;
        params.sortAscending = current.ascending;
      }
    }
    heads << h;
  }
  return new ui::ListTableHeader(heads, params);
}

// The widths come from the same Column the heading was made from, which keeps cell and heading in
// line. The caller has to pass the column that stands at the cell's position in the row.
ui::ListTableCell textCell(const QString& text, const Column& column, bool emphasis = false) {
  ui::ListTableCell c;
  c.text = text;
  c.flex = column.flex;
  c.fixedWidth = column.fixedWidth;
  c.minWidth = column.minWidth;
  c.minScreenWidth = column.minWindowWidth;
  c.emphasis = emphasis;
  return c;
}

ui::ListTableCell widgetCell(QWidget* child, const Column& column) {
  ui::ListTableCell c;
  c.child = child;
  c.flex = column.flex;
  c.fixedWidth = column.fixedWidth;
  c.minWidth = column.minWidth;
  c.minScreenWidth = column.minWindowWidth;
  return c;
}

// The row's buttons, side by side at the end of the row.
QWidget* actionButtons(const QList<std::tuple<QString, QString, std::function<void()>>>& buttons) {
  // The box is made without a parent and is handed on through widgetCell into a row.
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  // Each entry holds the label, the object name and the callback. Object names repeat from row to
  // row, so a search for one button has to start at its row.
  for (const auto& [label, name, onPressed] : buttons) {
    ui::ButtonParams b;
    b.label = label;
    b.compact = true;
    b.onPressed = onPressed;
    QWidget* button = ui::makeOutlineButton(b, box);
    button->setObjectName(name);
    row->addWidget(button);
  }
  return box;
}

// In place of a row's buttons while its send runs.
QWidget* sendingMark() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("held_sending"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  row->addWidget(new ui::CircularProgress(18, std::nullopt, 2, box));
  row->addWidget(cell(QStringLiteral("Sendet..."), box));
  return box;
}

// Before a held mail's patient: the mail waits for the practice.
QWidget* awaitingReleaseMark() {
  const QString label = QStringLiteral("Wartet auf deine Freigabe");
  auto* mark = new ui::BadgedIcon(ui::NavBadge{ui::MainNavBadgeTone::error, std::nullopt, label});
  mark->setObjectName(QStringLiteral("held_awaiting_release"));
  mark->setAccessibleName(label);
  return mark;
}

// The service registered in the locator goes first, then the shared one. The pointer is borrowed
// and can be null, so whoever receives it must cope with having no toasts.
ui::ToastService* letterPageToasts(ServiceLocator& locator) {
  if (locator.isRegistered<ui::ToastService>()) return locator.get<ui::ToastService>().get();
  return ui::toastServiceOrNull();
}

// Labels, icons, section keys, views_ and tabCounts_ all share this order, and a tab that moves
// has to move in each of them. The settings stand last so that a frame without them can simply use
// the first four entries.
const char* const kTabLabels[] = {"Freigabe", "Briefversand", "Gesendet", "Feedback", "Einstellungen"};
// With their symbols, as the patient page's tabs: outbox, post, send,
// feedback, settings.
const ui::IconGlyph kTabIcons[] = {{0xEF5F}, {0xE554}, {0xE163}, {0xE87F}, {0xE8B8}};
// Names the indices the empty lists use to pick their tab's icon.
enum TabIndex { kHeldTab = 0, kLettersTab = 1, kSentTab = 2 };
// The area of links to the page, and its tabs' keys ("nachrichten:feedback").
const char* const kArea = "nachrichten";
// Links name a tab by these keys, not by its label: "terminaenderungen" opens the tab labelled
// "Freigabe". Renaming a key would break the links that use it.
const char* const kSectionKeys[] = {"terminaenderungen", "briefversand", "email", "feedback", "einstellungen"};

// Narrow windows leave out the columns that matter least.
const QList<Column> kHeldColumns = {{"Patient", "patient", 2},
                                    {"Art", "kind", 1, 132},
                                    {"Betreff", "subject", 2},
                                    {"Termine", nullptr, 1, std::nullopt, 0, 900},
                                    {"Bereit seit", "date", 1, std::nullopt, 0, 700},
                                    {"", nullptr, 1, 232}};
// rebuildSent picks these by index, so a column put in between shifts the cells after it. In a
// window 800 wide "Vorlage" (from 1200) and "Versendet" (from 900) are left out, while "E-Mail"
// (from 700) stays.
const QList<Column> kSentColumns = {{"Patient", "patient", 1.5},
                                    {"E-Mail", nullptr, 2, std::nullopt, 0, 700},
                                    {"Betreff", "subject", 1.5},
                                    {"Vorlage", nullptr, 1, std::nullopt, 0, 1200},
                                    {"Versendet", "date", 1, std::nullopt, 0, 900},
                                    // Room for the longest status with its dot ("Fehlende E-Mail ignoriert").
                                    {"Status", "status", 1, std::nullopt, 200}};
// After the sent list's columns while a row offers to send a discarded mail.
const Column kSentActionColumn = {"", nullptr, 1, 150};
// The last column has a fixed width for the two buttons of an open letter and is kept for the
// other rows too, so the columns before it do not jump.
const QList<Column> kLetterColumns = {{"Patient", "patient", 2},
                                      {"Betreff", "subject", 2, std::nullopt, 0, 600},
                                      {"Erstellt", "date", 1, std::nullopt, 0, 700},
                                      {"Status", "status", 1, std::nullopt, 124},
                                      {"", nullptr, 1, 340}};
// Only the heading uses these. The feedback rows are plain layouts that repeat the shares 2, 8 and
// 1 as stretch factors, so both places have to change together.
const QList<Column> kFeedbackColumns = {{"Datum", "date", 2}, {"Feedback", nullptr, 8}, {"", nullptr, 1}};

// A list with nothing to show: the symbol of its tab over the centred text.
QWidget* emptyList(TabIndex tab, const QString& text, const char* name, QWidget* parent) {
  auto* empty = new ui::IconMessage(kTabIcons[tab], text, std::nullopt, parent);
  empty->setObjectName(QString::fromLatin1(name));
  return empty;
}

// The scroll area takes ownership of the content but has no parent itself. Until a frame takes it
// in, nothing but the page's destructor would delete it.
QWidget* scrolled(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

QVBoxLayout* tabColumn(QWidget* content) {
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  return column;
}

// The controller belongs to the view model, so the typed text does not depend on the field. The
// fields sit outside the row containers, so a rebuild of the rows leaves the field and its focus
// alone while the user types.
ui::AppSearchField* searchField(ui::TextController* controller, const char* key, const QString& explanation,
                                QWidget* parent) {
  ui::AppSearchFieldParams sp;
  sp.controller = controller;
  sp.hint = QStringLiteral("Suchen");
  sp.explanation = explanation;
  sp.key = QString::fromLatin1(key);
  return new ui::AppSearchField(sp, parent);
}

}  // namespace

// The order matters: the tab builders need the model for their search controllers, buildFrame
// needs the finished views, and it adds the frame to a layout that must already be set.
CommunicationPage::CommunicationPage(ServiceLocator& locator, QWidget* parent)
    : ViewModelPageOf(parent), locator_(locator) {
  setObjectName(QStringLiteral("CommunicationRoute"));
  build([&locator] {
    return std::make_unique<CommunicationViewModel>(CommunicationServices::from(locator),
                                                    locator.get<ui::ToastService>());
  });
  // The position in views_ is the tab index, so these lines follow the order of the tab labels.
  views_ << buildHeldTab();
  views_ << buildLettersTab();
  views_ << buildSentTab();
  views_ << buildFeedbackTab();
  views_ << buildSettingsTab();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  buildFrame(model().canManageSettings());

  // Once, while an appointment mail was held: where held mails wait.
  ui::FeatureHint::attach(heldHintTarget_, shell::heldMailsIntroHint(ui::HintBubbleSide::belowTarget), false);
}

QWidget* CommunicationPage::buildHeldTab() {
  // "Freigabe".
  auto* held = new QWidget;
  auto* heldColumn = tabColumn(held);
  // The search field also serves as the anchor of the hint about held mails. It suits that because
  // it stays in place while the rows below it are replaced.
  heldHintTarget_ = searchField(&model().approvalsSearch(), "held_search",
                                QStringLiteral("Filtert die zurückgehaltenen Mails nach Patient, Art, Betreff oder "
                                               "Empfängeradresse."),
                                held);
  heldColumn->addWidget(heldHintTarget_);
  // An empty container that rebuildHeld fills at each render; the other lists work the same way.
  heldRows_ = new QWidget(held);
  heldColumn->addWidget(heldRows_);
  heldColumn->addStretch(1);
  return scrolled(held);
}

QWidget* CommunicationPage::buildLettersTab() {
  // "Briefversand": the search with its filter button, the status filter
  // while it is open, the letters.
  auto* letters = new QWidget;
  auto* lettersColumn = tabColumn(letters);
  auto* letterSearchRow = new QHBoxLayout;
  letterSearchRow->setSpacing(8);
  letterSearchRow->addWidget(searchField(&model().lettersSearch(), "letter_search",
                                         QStringLiteral("Filtert die Briefe nach Patient, Betreff oder Status. Der "
                                                        "Filter-Knopf grenzt zusätzlich nach Status ein."),
                                         letters),
                             1);
  {
    ui::IconButtonParams filter;
    filter.icon = ui::IconGlyph{0xEF4F};  // filter list
    filter.tooltip = QStringLiteral("Filter");
    // The guarded pointer becomes null when the page is destroyed, so a late click does nothing
    // instead of reaching a dead page.
    QPointer<CommunicationPage> self(this);
    filter.onPressed = [self] {
      if (self) self->model().toggleLetterFilter();
    };
    auto* button = new ui::IconActionButton(filter, letters);
    button->setObjectName(QStringLiteral("letter_filter_button"));
    letterSearchRow->addWidget(button, 0, Qt::AlignTop);
  }
  lettersColumn->addLayout(letterSearchRow);
  letterFilterBar_ = new QWidget(letters);
  letterFilterBar_->setObjectName(QStringLiteral("letter_filter_bar"));
  letterFilterBar_->hide();
  lettersColumn->addWidget(letterFilterBar_);
  letterRows_ = new QWidget(letters);
  lettersColumn->addWidget(letterRows_);
  lettersColumn->addStretch(1);
  return scrolled(letters);
}

QWidget* CommunicationPage::buildSentTab() {
  // "Gesendet".
  auto* sent = new QWidget;
  auto* sentColumn = tabColumn(sent);
  sentColumn->addWidget(searchField(&model().sentSearch(), "sent_search",
                                    QStringLiteral("Filtert die versendeten Mails nach Patient, Empfängeradresse, "
                                                   "Betreff oder Vorlage."),
                                    sent));
  sentRows_ = new QWidget(sent);
  sentColumn->addWidget(sentRows_);
  sentColumn->addStretch(1);
  return scrolled(sent);
}

QWidget* CommunicationPage::buildFeedbackTab() {
  // "Feedback": read at the page's first show.
  auto* feedback = new QWidget;
  auto* feedbackColumn = tabColumn(feedback);
  feedbackRows_ = new QWidget(feedback);
  feedbackColumn->addWidget(feedbackRows_);
  feedbackColumn->addStretch(1);
  return scrolled(feedback);
}

QWidget* CommunicationPage::buildSettingsTab() {
  // "Einstellungen": the cards, then the templates.
  auto* settings = new QWidget;
  auto* settingsColumn = tabColumn(settings);
  // The two settings sections get the locator and look after themselves. A render replaces only
  // the template tiles below them.
  settingsColumn->addWidget(new MessageSettingsCards(locator_, settings));
  settingsColumn->addWidget(new UnsubscribeImportSection(locator_, settings));
  settingsColumn->addWidget(cell(QStringLiteral("E-Mail-Vorlagen — Vorlagen verwalten"), settings, true));
  templateTiles_ = new QWidget(settings);
  settingsColumn->addWidget(templateTiles_);
  settingsColumn->addStretch(1);
  return scrolled(settings);
}

// This body runs before Qt deletes the page's children, so the current frame still exists and the
// views it uses still have a parent. Those are left to the frame; deleting them here is not this
// destructor's job.
CommunicationPage::~CommunicationPage() {
  // The tab views belong to the frame; the ones a frame without settings
  // left out go with the page.
  for (const QPointer<QWidget>& view : views_)
    if (view && !view->parent()) delete view.data();
}

// Runs once from the constructor and again when the right to manage settings changes. The views
// are taken out of the old frame first, since they would otherwise be destroyed together with it.
void CommunicationPage::buildFrame(bool withSettings) {
  // The new frame starts at its first tab, so the tab in view is noted before the old frame goes.
  const int shownTab = frame_ ? currentTab() : 0;
  if (frame_) {
    // The views live on in the next frame.
    for (const QPointer<QWidget>& view : views_)
      if (view) view->setParent(nullptr);
    // The old frame disappears at once but is deleted later, so code of its own that is still
    // running on the stack can finish first.
    frame_->hide();
    frame_->deleteLater();
    frame_ = nullptr;
  }
  // From here on tabCount and render go by what this frame was built with, not by the model's
  // present answer.
  frameHasSettings_ = withSettings;
  shell::PageFrameConfig config;
  config.pageId = QString::fromLatin1(shell::CommunicationRoute::kName);
  config.pageTitle = QStringLiteral("Nachrichten");
  config.showBackgroundImage = true;
  config.backgroundImage = QStringLiteral("assets/images/background/messages.webp");
  // The count badges sit on the tab's symbol, not on its label.
  const int tabs = withSettings ? 5 : 4;
  QStringList sectionKeys;
  for (int i = 0; i < tabs; ++i) {
    config.pageTabs << shell::PageTab{QString::fromUtf8(kTabLabels[i]), kTabIcons[i]};
    // views_ keeps the bare view even for the first tab, which gets a wrapper below. The wrapper
    // goes with its frame, and the next frame puts a new one around the same view.
    config.tabViews << views_[i].data();
    sectionKeys << QString::fromLatin1(kSectionKeys[i]);
  }
  // Inside the frame's tab scope, so that a link into the area (before the
  // page opens or while it is open) selects its tab; the view leaves it
  // with the frame.
  config.tabViews[0] = new shell::AreaTabTarget(QString::fromLatin1(kArea), sectionKeys, nullptr, views_[0].data());
  config.tabScopeKey = QString::fromLatin1(kArea);
  // The tracker is optional; the frame is given null when none is registered.
  std::shared_ptr<ui::ActiveViewTracker> tracker =
      locator_.isRegistered<ui::ActiveViewTracker>() ? locator_.get<ui::ActiveViewTracker>() : nullptr;
  frame_ = new shell::PageFrame(std::move(config), tracker, this);
  layout()->addWidget(frame_);
  // If the settings tab (index 4) was open and the right is gone, tabs is 4, the test fails and
  // the page stays on the first tab.
  if (shownTab > 0 && shownTab < tabs) showTab(shownTab);
}

void CommunicationPage::showTab(int index) {
  if (ui::PageTabController* tabs = frame_->tabController()) {
    tabs->animateTo(index);
    tabs->finishMove();
  }
}

// Needs an existing frame, which is why buildFrame asks for frame_ before calling this. A frame
// without a tab controller counts as showing the first tab.
int CommunicationPage::currentTab() const {
  const ui::PageTabController* tabs = frame_->tabController();
  return tabs ? tabs->index() : 0;
}

int CommunicationPage::tabCount() const { return frameHasSettings_ ? 5 : 4; }

// sentShown_ holds positions in the model's group list, not copies. They come from the last
// rebuildSent and fit only the list they were taken from.
QList<SentMessageGroup> CommunicationPage::shownSentGroups() const {
  QList<SentMessageGroup> out;
  const QList<SentMessageGroup>& all = model().sentGroups();
  for (qsizetype at : sentShown_) out << all[at];
  return out;
}

// With three held mails the first tab reads "Freigabe (3)", with none just "Freigabe". The counts
// are those of the last render, and an index without a tab gives an empty text.
QString CommunicationPage::tabLabel(int index) const {
  if (index < 0 || index >= tabCount()) return {};
  const QString label = QString::fromUtf8(kTabLabels[index]);
  return tabCounts_[index] > 0 ? QStringLiteral("%1 (%2)").arg(label).arg(tabCounts_[index]) : label;
}

// Spontaneous events come from the window system, for example when a minimised window is restored.
// They are no change of page, so the model hears only of the other kind.
void CommunicationPage::showEvent(QShowEvent* event) {
  ViewModelPageOf::showEvent(event);
  if (!event->spontaneous()) model().setPageCurrent(true);
}

void CommunicationPage::hideEvent(QHideEvent* event) {
  // Another page took its place (not the window minimised or closed): the
  // lists' sorts start again from the newest when it comes back.
  if (!event->spontaneous() && window()->isVisible()) model().setPageCurrent(false);
  ViewModelPageOf::hideEvent(event);
}

void CommunicationPage::render() {
  // The frame is settled first, because the badges further down are set on it and their number
  // depends on its tabs.
  if (model().canManageSettings() != frameHasSettings_) buildFrame(model().canManageSettings());
  rebuildHeld();
  rebuildLetterFilter();
  rebuildLetters();
  rebuildSent();
  rebuildFeedback();
  rebuildTemplates();
  // The badge counts what the model holds as releasable. held_ is not used for it, because that is
  // the list narrowed by the search.
  const int heldCount = int(model().releasableHeldMails().size());
  // The entries follow the tab order. Feedback has no count, and the settings get a 1 while
  // messaging is switched off, so that their tab asks for attention.
  tabCounts_ = {heldCount, model().pendingLetters(), model().undeliveredCount(), 0,
                model().messagingEnabled() ? 0 : 1};
  for (int i = 0; i < tabCount(); ++i) {
    if (i == 3) continue;
    // An empty badge is passed on as well, so a count that has dropped to 0 removes the badge of
    // the render before.
    std::optional<ui::NavBadge> badge;
    // Every count asks the practice to act, in the one tone of the main
    // navigation's communication entry.
    if (tabCounts_[i] > 0) badge = ui::NavBadge{ui::MainNavBadgeTone::error, tabCounts_[i], std::nullopt};
    frame_->setTabBadge(i, badge);
  }
  // The hint may no longer exist. It is enabled only while the attention state is on and at least
  // one held mail is there to point at.
  if (ui::FeatureHint* intro = ui::FeatureHint::of(heldHintTarget_))
    intro->setEnabled(shell::heldMailsAttention().state() && heldCount > 0);
}

void CommunicationPage::rebuildTemplates() {
  clear(templateTiles_);
  auto* tiles = new QGridLayout(templateTiles_);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(8);
  // While loading, a spinner takes the place of the tiles; a later render replaces it.
  if (state().isLoading) {
    tiles->addWidget(new ui::CircularProgress(24, std::nullopt, 3, templateTiles_), 0, 0);
    return;
  }
  int at = 0;
  QPointer<CommunicationPage> self(this);
  for (const DefaultEmailTemplate& t : defaultEmailTemplates()) {
    // The click handler outlives this loop, so it gets its own copy of the template.
    const DefaultEmailTemplate fallback = t;
    ui::ButtonParams b;
    b.label = t.title;
    b.onPressed = [self, fallback] {
      if (!self) return;
      // The state is read at the click and not when the tile is built, so the text opened reflects
      // the templates and the practice of that moment. Without a practice the form of address
      // stays unset.
      const CommunicationState& s = self->state();
      std::optional<QString> salutation;
      if (s.office) salutation = s.office->patientSalutation;
      // In the practice's form of address, as its mails go out.
      const QString text = practiceTemplateText(fallback, s.emailTemplates, salutation);
      if (shell::Navigator* nav = shell::navigatorOf(self))
        nav->push(shell::EmailTemplateDetailRoute(shell::EmailTemplateDetailRouteArgs{{}, fallback.title, text}));
    };
    QWidget* tile = ui::makeOutlineButton(b, templateTiles_);
    tile->setObjectName(QStringLiteral("template_tile"));
    // Three tiles to a row: the fifth tile (at 4) lands in row 1, column 1, counted from 0.
    tiles->addWidget(tile, at / 3, at % 3);
    ++at;
  }
}

void CommunicationPage::rebuildLetterFilter() {
  const CommunicationState& s = state();
  // Visibility is set on each render, also when the bar closes; the chips are built only while it
  // is open.
  letterFilterBar_->setVisible(s.showLetterFilter);
  clear(letterFilterBar_);
  if (!s.showLetterFilter) return;
  auto* row = new QHBoxLayout(letterFilterBar_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(cell(QStringLiteral("Status:"), letterFilterBar_));
  QPointer<CommunicationPage> self(this);
  // The labels go with letterStatusKeys() by position. A status added there needs its label here
  // at the same place, otherwise the loop reads past the end of this list.
  const QStringList labels{QStringLiteral("Offen"), QStringLiteral("Selbst verschickt"),
                           QStringLiteral("Per Briefservice"), QStringLiteral("Fehlgeschlagen"),
                           QStringLiteral("Zurückgezogen")};
  for (int i = 0; i < letterStatusKeys().size(); ++i) {
    const QString key = letterStatusKeys()[i];
    const bool selected = s.letterFilters.contains(key);
    // The chip carries the selection it was built with and asks for the opposite, so a selected
    // chip switches its status off. The bar has to be rebuilt after a change for the next click to
    // be right.
    auto* chip = new ui::ChoiceChip(ui::ChoiceChip::Kind::filter, labels[i], selected, [self, key, selected] {
      if (self) self->model().setLetterFilter(key, !selected);
    }, letterFilterBar_);
    chip->setObjectName(QStringLiteral("letter_filter_") + key);
    row->addWidget(chip);
  }
  row->addStretch(1);
  ui::IconButtonParams close;
  close.icon = ui::IconGlyph{0xE5CD};  // close
  close.tooltip = QStringLiteral("Filter schließen");
  close.size = 32;
  close.onPressed = [self] {
    if (self) self->model().toggleLetterFilter();
  };
  row->addWidget(new ui::IconActionButton(close, letterFilterBar_));
}

void CommunicationPage::rebuildHeld() {
  // The page keeps the filtered list so that the rows and held_ stay in step for the length of
  // this render.
  held_ = model().filteredHeldMails();
  clear(heldRows_);
  auto* box = new QVBoxLayout(heldRows_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(4);
  // An empty result has two wordings: one for nothing waiting at all, one for a search without a
  // match. A search of blanks alone counts as no search.
  if (held_.isEmpty()) {
    box->addWidget(emptyList(kHeldTab,
                             model().approvalsSearch().text().trimmed().isEmpty()
                                 ? QStringLiteral("Keine Nachrichten warten auf Freigabe.")
                                 : QStringLiteral("Keine passenden Nachrichten gefunden."),
                             "held_empty", heldRows_));
    return;
  }
  box->addWidget(note(QStringLiteral("Diese E-Mails gehen erst raus, wenn du sie hier abschickst — so geht nichts an "
                                     "einen Patienten, das niemand gesehen hat. Den automatischen Versand schaltest du "
                                     "je Art in den Einstellungen ein."),
                      heldRows_));
  QPointer<CommunicationPage> self(this);
  box->addWidget(tableHeader(kHeldColumns, model().approvalsSort(), [self](QString key) {
    if (self) self->sortHeldBy(key);
  }));
  for (const SentEmail& m : held_) {
    const QString name = heldMailPatientName(m, patientsById(state().patients), model().lastNameFirst());
    // The handler copies the mail and the name, since held_ is replaced at the next render while a
    // dialog opened from this row may still be on screen.
    const auto send = [self, m, name] {
      if (!self) return;
      ui::AppDialogParams ask;
      ask.title = QStringLiteral("E-Mail senden?");
      ask.message = QStringLiteral("„") + m.subject + QStringLiteral("\" geht ohne weitere Prüfung an ") + name +
                    QStringLiteral(".");
      ask.confirmLabel = QStringLiteral("Senden");
      ask.onConfirm = [self, m, name] {
        // The page is checked again here because it can be gone by the time the question is
        // answered. A mail without an id is not sent, as its send could not be marked or cleared.
        if (!self || !m.id) return;
        const qint64 id = *m.id;
        // The mark is set before the task starts, so a render in between shows "Sendet..." in
        // place of the buttons. The completion callback clears it whatever the result was, which
        // brings the buttons back if the mail is still listed.
        self->model().setSendingHeldMail(id, true);
        ui::launch(sendHeldMailFromList(self.data(), self->locator_, m, name, defaultHeldMailPorts(self->locator_)),
                   self.data(), [self, id](bool) {
                     if (self) self->model().setSendingHeldMail(id, false);
                   });
      };
      ui::AppDialog::open(self, ask);
    };
    // Works like the send, but the row keeps its buttons while the discard runs, as no mark is set
    // for it.
    const auto discard = [self, m, name] {
      if (!self) return;
      ui::AppDialogParams ask;
      ask.title = QStringLiteral("Nachricht verwerfen?");
      ask.message = discardConfirmationText();
      ask.confirmLabel = QStringLiteral("Verwerfen");
      ask.destructive = true;
      ask.onConfirm = [self, m, name] {
        if (!self) return;
        ui::launch(discardHeldMailFromList(self.data(), self->locator_, m, name, defaultHeldMailPorts(self->locator_)),
                   self.data());
      };
      ui::AppDialog::open(self, ask);
    };
    ui::ListTableCell patient = textCell(name, kHeldColumns[0], true);
    patient.leading = awaitingReleaseMark();
    ui::ListTableRowParams row;
    // One cell for each entry of kHeldColumns, in the same order. The last one shows either the
    // running send or the two buttons.
    row.cells = {patient,
                 textCell(messageKindLabel(m), kHeldColumns[1]),
                 textCell(m.subject, kHeldColumns[2]),
                 textCell(heldAppointmentCountLabel(m), kHeldColumns[3]),
                 textCell(formatDateTime(m.createdAt.toLocal()), kHeldColumns[4]),
                 m.id && model().isSendingHeldMail(*m.id)
                     ? widgetCell(sendingMark(), kHeldColumns[5])
                     : widgetCell(actionButtons({{QStringLiteral("Senden"), QStringLiteral("held_send"), send},
                                                 {QStringLiteral("Verwerfen"), QStringLiteral("held_discard"), discard}}),
                                  kHeldColumns[5])};
    // A tap on the row opens the mail for approval; the buttons at its end act without opening it.
    row.onTap = [self, m, name] {
      if (self) HeldMailsPage::open(self, self->locator_, m, name, PendingMailMode::approval);
    };
    auto* line = new ui::ListTableRow(row, heldRows_);
    line->setObjectName(QStringLiteral("held_row_%1").arg(m.id.value_or(0)));
    box->addWidget(line);
  }
}

void CommunicationPage::rebuildSent() {
  // These are positions in the model's groups, already filtered and sorted; the groups themselves
  // stay in the model.
  sentShown_ = model().filteredSentGroups();
  clear(sentRows_);
  auto* box = new QVBoxLayout(sentRows_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(4);
  if (state().isLoading) {
    // Nothing is listed while the spinner shows, so shownSentGroups must not report rows from this
    // call either.
    sentShown_.clear();
    box->addWidget(new ui::CircularProgress(24, std::nullopt, 3, sentRows_), 0, Qt::AlignHCenter);
    return;
  }
  if (sentShown_.isEmpty()) {
    box->addWidget(emptyList(kSentTab,
                             model().sentSearch().text().trimmed().isEmpty()
                                 ? QStringLiteral("Noch keine versendeten E-Mails vorhanden.")
                                 : QStringLiteral("Keine passenden E-Mails gefunden."),
                             "sent_empty", sentRows_));
    return;
  }
  QPointer<CommunicationPage> self(this);
  // A single discarded mail that may still go out offers it on its row.
  const auto offersAfterAll = [](const SentMessageGroup& g) { return !g.isBulk() && canSendDiscardedAfterAll(g.first); };
  // A first pass finds out whether the extra column is needed at all, because the heading is built
  // before the rows and both need the same number of columns.
  bool anyAfterAll = false;
  for (qsizetype at : sentShown_) anyAfterAll = anyAfterAll || offersAfterAll(model().sentGroups()[at]);
  // A copy, so the extra column is added for this render only and the shared list stays as it is.
  QList<Column> columns = kSentColumns;
  if (anyAfterAll) columns << kSentActionColumn;
  box->addWidget(tableHeader(columns, model().sentSort(), [self](QString key) {
    if (self) self->sortSentBy(key);
  }));
  for (qsizetype at : sentShown_) {
    const SentMessageGroup& g = model().sentGroups()[at];
    ui::ListTableRowParams row;
    ui::ListTableCell who = textCell(g.patientColumn(), kSentColumns[0]);
    who.leading = new MailLogAvatar(g);
    // Worked out once and used for label, colour and tooltip, so the three describe the same
    // state.
    const bool ignored = isMessageIgnored(g.first);
    ui::ListTableCell status = textCell(
        messageStatusLabel(g.first.status, g.first.errorMessage, g.first.recipientEmail, ignored), kSentColumns[5]);
    // The state's colour as a dot before it, and what it means on hover.
    status.leadingDot = messageStatusColor(g.first.status, g.first.errorMessage, ignored, g.first.recipientEmail);
    status.tooltip = messageStatusTooltip(g.first.status, g.first.errorMessage, ignored, g.first.recipientEmail);
    row.cells = {who,
                 textCell(g.emailColumn(), kSentColumns[1]),
                 textCell(g.subject(), kSentColumns[2]),
                 textCell(g.templateLabel(), kSentColumns[3]),
                 textCell(formatDateTime(g.time().toLocal()), kSentColumns[4]),
                 status};
    if (anyAfterAll) {
      if (offersAfterAll(g)) {
        // g refers into the model's list, which may be replaced before the click, so the handler
        // takes copies of the message and its label.
        const SentEmail message = g.first;
        const QString label = g.label();
        const auto sendAfterAll = [self, message, label] {
          if (!self) return;
          ServiceLocator& locator = self->locator_;
          SendAfterAllHooks hooks;
          // The hook reads the mails when it is called and not when the row is built. It holds a
          // reference to the locator, which therefore has to outlive the task.
          hooks.all = [&locator] { return locator.get<EntityRepository>()->getAll<SentEmail>(); };
          ui::launch(sendDiscardedMailAfterAll(self.data(), locator, message, label, defaultHeldMailPorts(locator), hooks),
                     self.data());
        };
        row.cells << widgetCell(
            actionButtons({{QStringLiteral("Doch senden"), QStringLiteral("sent_send_after_all"), sendAfterAll}}),
            kSentActionColumn);
      } else {
        // Rows without the offer get an empty cell, so that they have as many cells as the heading
        // has columns.
        row.cells << textCell(QString(), kSentActionColumn);
      }
    }
    // Only the position is kept, and the group is looked up at the tap. If the list has become too
    // short for it by then, the tap does nothing.
    row.onTap = [self, at] {
      if (self && at < self->model().sentGroups().size()) self->openSent(self->model().sentGroups()[at]);
    };
    box->addWidget(new ui::ListTableRow(row, sentRows_));
  }
}

// The tests go from special to general: a single undelivered mail opens the address correction, a
// single one held for release opens the approval, and the rest opens the details. Bulk groups skip
// both special cases, because those work on one mail only.
void CommunicationPage::openSent(const SentMessageGroup& group) {
  if (!group.isBulk() && isUndeliveredPatientMessage(group.first)) {
    openAddressCorrectionDialog(this, locator_, group.first, defaultFailedMailPorts(locator_));
    return;
  }
  if (!group.isBulk() && group.first.isHeldForRelease()) {
    HeldMailsPage::open(this, locator_, group.first, group.label(), PendingMailMode::approval);
    return;
  }
  QList<SentEmailDetailDialog::Recipient> recipients;
  // The dialog gets each recipient of the group, so a bulk mail lists all of them next to the
  // first mail's content.
  for (const SentRecipientRow& r : group.rows) recipients << SentEmailDetailDialog::Recipient{r.name, r.recipientEmail};
  SentEmailDetailDialog::open(this, group.first, group.label(), recipients, group.isBulk(), group.hasDistinctBodies());
}

// The sort itself is kept in the model. The page only derives the next one from the current sort
// and the clicked key, and the sorted rows come back through the next render.
void CommunicationPage::sortLettersBy(const QString& key) {
  model().setLettersSort(nextListSort(model().lettersSort(), key));
}

void CommunicationPage::sortHeldBy(const QString& key) {
  model().setApprovalsSort(nextListSort(model().approvalsSort(), key));
}

void CommunicationPage::sortSentBy(const QString& key) {
  model().setSentSort(nextListSort(model().sentSort(), key));
}

void CommunicationPage::rebuildLetters() {
  // The filtered rows are kept in the page for the length of the render; the handlers below copy
  // what they need from them.
  letters_ = model().filteredLetterRows();
  clear(letterRows_);
  auto* box = new QVBoxLayout(letterRows_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(4);
  QPointer<CommunicationPage> self(this);
  // The header always shows, so the sort can be changed on an empty list too.
  box->addWidget(tableHeader(kLetterColumns, model().lettersSort(), [self](QString key) {
    if (self) self->sortLettersBy(key);
  }));
  if (letters_.isEmpty()) {
    box->addWidget(emptyList(kLettersTab,
                             model().lettersSearch().text().trimmed().isEmpty()
                                 ? QStringLiteral("Keine Briefe vorhanden.")
                                 : QStringLiteral("Keine passenden Briefe gefunden."),
                             "letters_empty", letterRows_));
    return;
  }
  for (const LetterRow& l : letters_) {
    const SentEmail message = l.message;
    const QString name = l.patientName, subject = l.subjectLabel;
    ui::ListTableRowParams row;
    QLabel* statusText = cell(l.statusLabel(), nullptr);
    statusText->setToolTip(l.statusExplanation());
    const ui::ListTableCell status = widgetCell(statusText, kLetterColumns[3]);
    // Stays null for letters that are no longer pending, which then get an empty last cell instead
    // of buttons.
    QWidget* actions = nullptr;
    // Marking and discarding are offered for open letters only. Other letters can still be opened
    // by a tap on their row.
    if (message.status == QLatin1String("pending")) {
      const auto mark = [self, message] {
        if (!self) return;
        ui::AppDialogParams ask;
        ask.title = QStringLiteral("Als verschickt markieren?");
        ask.message = QStringLiteral("Der Brief gilt dann als selbst gedruckt und verschickt.");
        ask.confirmLabel = QStringLiteral("Markieren");
        // The question may stay open for a while, so the page is checked once more before the
        // update starts. The message was copied and does not depend on the row still being there.
        ask.onConfirm = [self, message] {
          if (!self) return;
          ui::launch(markLetterSent(self.data(), letterPageToasts(self->locator_), message,
                                    defaultLetterRowUpdate(self->locator_)),
                     self.data());
        };
        ui::AppDialog::open(self, ask);
      };
      const auto discard = [self, message] {
        if (!self) return;
        ui::AppDialogParams ask;
        ask.title = QStringLiteral("Brief verwerfen?");
        ask.message = QStringLiteral("Der Brief verschwindet aus dem Briefversand und wird nicht verschickt.");
        ask.confirmLabel = QStringLiteral("Verwerfen");
        ask.destructive = true;
        ask.onConfirm = [self, message] {
          if (!self) return;
          ui::launch(discardLetter(self.data(), letterPageToasts(self->locator_), message,
                                   defaultLetterRowUpdate(self->locator_)),
                     self.data());
        };
        ui::AppDialog::open(self, ask);
      };
      actions = actionButtons({{QStringLiteral("Als verschickt markieren"), QStringLiteral("letter_mark_sent"), mark},
                               {QStringLiteral("Verwerfen"), QStringLiteral("letter_discard"), discard}});
    }
    row.cells = {textCell(l.patientName, kLetterColumns[0], true), textCell(l.subjectLabel, kLetterColumns[1]),
                 textCell(formatDateTime(l.message.createdAt.toLocal()), kLetterColumns[2]), status,
                 actions ? widgetCell(actions, kLetterColumns[4]) : textCell(QString(), kLetterColumns[4])};
    // The dispatch view gets copies of name and subject as the row showed them, so a later render
    // does not affect it.
    row.onTap = [self, message, name, subject] {
      if (self) LetterDispatchView::open(self, self->locator_, message, name, subject);
    };
    auto* line = new ui::ListTableRow(row, letterRows_);
    // The id makes the row findable by name; a letter without one is named with 0.
    line->setObjectName(QStringLiteral("letter_row_%1").arg(message.id.value_or(0)));
    box->addWidget(line);
  }
}

// The heading is built before loading and emptiness are looked at, so it stays in place in both
// cases.
void CommunicationPage::rebuildFeedback() {
  clear(feedbackRows_);
  auto* box = new QVBoxLayout(feedbackRows_);
  box->setContentsMargins(0, 0, 0, 0);
  QPointer<CommunicationPage> self(this);
  // "Datum" sorts the rows, the newest first at the first click.
  QWidget* header = tableHeader(kFeedbackColumns, model().feedbackSort(), [self](QString key) {
    if (self) self->model().setFeedbackSort(nextListSort(self->model().feedbackSort(), key));
  });
  header->setObjectName(QStringLiteral("feedback_header"));
  box->addWidget(header);
  // Loading is tested before the empty list, so that the text about missing feedback does not
  // appear before the answer is there.
  if (model().feedbackLoading()) {
    box->addWidget(new ui::CircularProgress(24, std::nullopt, 3, feedbackRows_), 0, Qt::AlignHCenter);
    return;
  }
  const QList<PatientReviewFeedback> rows = model().sortedFeedback();
  if (rows.isEmpty()) {
    box->addWidget(note(QStringLiteral("Noch kein Patienten-Feedback vorhanden. Rückmeldungen aus der Zufriedenheits-Frage "
                                       "in Rechnungs-E-Mails erscheinen hier."),
                        feedbackRows_));
    return;
  }
  for (const PatientReviewFeedback& f : rows) {
    auto* row = new QWidget(feedbackRows_);
    auto* r = new QHBoxLayout(row);
    // The day shown is that of local time, padded to two digits: 3 February 2025 reads
    // "03.02.2025".
    const DateTime at = f.createdAt.toLocal();
    r->addWidget(cell(QStringLiteral("%1.%2.%3")
                          .arg(at.day(), 2, 10, QLatin1Char('0'))
                          .arg(at.month(), 2, 10, QLatin1Char('0'))
                          .arg(at.year()),
                      row),
                 2);
    auto* message = cell(f.message, row);
    message->setWordWrap(true);
    r->addWidget(message, 8);
    ui::ButtonParams b;
    b.label = QStringLiteral("Ausblenden");
    b.compact = true;
    // The handler has to reach the button it belongs to, but the button is made from the
    // parameters that already contain the handler. The shared holder is filled once the button
    // exists, and its guarded pointer turns null if a render has removed the button.
    auto pressed = std::make_shared<QPointer<QWidget>>();
    b.onPressed = [self, f, pressed] {
      if (!self) return;
      // Disables the button at once, without waiting for a render to show that the request is
      // running.
      if (QWidget* button = pressed->data()) button->setEnabled(false);
      ui::launch(self->model().hidePatientFeedback(f), self.data());
    };
    QWidget* hide = ui::makeOutlineButton(b, row);
    *pressed = hide;
    hide->setObjectName(QStringLiteral("feedback_hide"));
    // One request at a time.
    hide->setEnabled(!model().isHidingFeedback(f.id));
    r->addWidget(hide, 1);
    box->addWidget(row);
  }
}

}  // namespace tolvane::communication
