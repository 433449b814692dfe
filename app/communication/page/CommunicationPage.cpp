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
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "shell/page/PageFrame.h"
#include "ui/ActiveViewTracker.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/AppSearchField.h"
#include "ui/guide/FeatureHint.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/PageTabs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>

namespace tolvane::communication {

namespace {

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

void clear(QWidget* box) {
  for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->setParent(nullptr);
    child->deleteLater();
  }
  delete box->layout();
}

// One column of a list: its heading, its sort key (none: not sortable), its
// share of the width or a fixed width.
struct Column {
  const char* title;
  const char* key = nullptr;
  double flex = 1;
  std::optional<double> fixedWidth = std::nullopt;
};

// The kit's list heading over the columns; a click on a sortable one asks
// the page to sort, which rebuilds the list with the heading.
QWidget* tableHeader(const QList<Column>& columns, const ListSort& current, std::function<void(QString)> onSort) {
  QList<ui::ListTableColumn> heads;
  ui::ListTableHeaderParams params;
  for (int i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    ui::ListTableColumn h;
    h.label = QString::fromUtf8(c.title);
    h.flex = c.flex;
    h.fixedWidth = c.fixedWidth;
    if (c.key) {
      const QString key = QLatin1String(c.key);
      h.sortable = true;
      h.defaultAscending = key != QLatin1String("date");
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

ui::ListTableCell textCell(const QString& text, const Column& column, bool emphasis = false) {
  ui::ListTableCell c;
  c.text = text;
  c.flex = column.flex;
  c.fixedWidth = column.fixedWidth;
  c.emphasis = emphasis;
  return c;
}

ui::ListTableCell widgetCell(QWidget* child, const Column& column) {
  ui::ListTableCell c;
  c.child = child;
  c.flex = column.flex;
  c.fixedWidth = column.fixedWidth;
  return c;
}

// The row's buttons, side by side at the end of the row.
QWidget* actionButtons(const QList<std::tuple<QString, QString, std::function<void()>>>& buttons) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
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

ui::ToastService* letterPageToasts(ServiceLocator& locator) {
  if (locator.isRegistered<ui::ToastService>()) return locator.get<ui::ToastService>().get();
  return ui::toastServiceOrNull();
}

const char* const kTabLabels[] = {"Freigabe", "Briefversand", "Gesendet", "Feedback", "Einstellungen"};

const QList<Column> kHeldColumns = {{"Patient", "patient", 1.2}, {"Art", "kind", 1},
                                    {"Betreff", "subject", 2},   {"Termine", nullptr, 0.8},
                                    {"Bereit seit", "date", 1},  {"", nullptr, 1, 232}};
const QList<Column> kSentColumns = {{"Patient", "patient", 1.4}, {"E-Mail", nullptr, 1.4},
                                    {"Betreff", "subject", 2},   {"Vorlage", nullptr, 1},
                                    {"Versendet", "date", 1},    {"Status", "status", 1}};
const QList<Column> kLetterColumns = {{"Patient", "patient", 1.2}, {"Betreff", "subject", 2},
                                      {"Erstellt", "date", 1},     {"Status", "status", 1},
                                      {"", nullptr, 1, 340}};

}  // namespace

CommunicationPage::CommunicationPage(ServiceLocator& locator, QWidget* parent) : QWidget(parent), locator_(locator) {
  setObjectName(QStringLiteral("CommunicationRoute"));
  const auto scrolled = [](QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
  };
  const auto tabColumn = [](QWidget* content) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    return column;
  };
  const auto searchField = [](ui::TextController* controller, const char* key, const QString& explanation,
                              QWidget* parent) {
    ui::AppSearchFieldParams sp;
    sp.controller = controller;
    sp.hint = QStringLiteral("Suchen");
    sp.explanation = explanation;
    sp.key = QString::fromLatin1(key);
    return new ui::AppSearchField(sp, parent);
  };
  QList<QWidget*> views;

  // "Freigabe".
  auto* held = new QWidget;
  auto* heldColumn = tabColumn(held);
  heldHintTarget_ = searchField(&heldSearch_, "held_search",
                                QStringLiteral("Filtert die zurückgehaltenen Mails nach Patient, Art, Betreff oder "
                                               "Empfängeradresse."),
                                held);
  heldColumn->addWidget(heldHintTarget_);
  connect(&heldSearch_, &ui::TextController::changed, this, [this] { rebuildHeld(); });
  heldRows_ = new QWidget(held);
  heldColumn->addWidget(heldRows_);
  heldColumn->addStretch(1);
  views << scrolled(held);

  // "Briefversand".
  auto* letters = new QWidget;
  auto* lettersColumn = tabColumn(letters);
  letterRows_ = new QWidget(letters);
  lettersColumn->addWidget(letterRows_);
  lettersColumn->addStretch(1);
  views << scrolled(letters);

  // "Gesendet".
  auto* sent = new QWidget;
  auto* sentColumn = tabColumn(sent);
  sentColumn->addWidget(searchField(&sentSearch_, "sent_search",
                                    QStringLiteral("Filtert die versendeten Mails nach Patient, Empfängeradresse, "
                                                   "Betreff oder Vorlage."),
                                    sent));
  connect(&sentSearch_, &ui::TextController::changed, this, [this] { rebuildSent(); });
  sentRows_ = new QWidget(sent);
  sentColumn->addWidget(sentRows_);
  sentColumn->addStretch(1);
  views << scrolled(sent);

  // "Feedback": loaded when the tab is first shown.
  auto* feedback = new QWidget;
  auto* feedbackColumn = tabColumn(feedback);
  feedbackRows_ = new QWidget(feedback);
  feedbackColumn->addWidget(feedbackRows_);
  feedbackColumn->addStretch(1);
  views << scrolled(feedback);
  if (locator_.isRegistered<BackendClient>())
    feedback_ = std::make_unique<PatientFeedbackList>(locator_.get<BackendClient>().get());
  rebuildFeedback();

  // "Einstellungen": the cards, then the templates.
  auto* settings = new QWidget;
  auto* settingsColumn = tabColumn(settings);
  settingsColumn->addWidget(new MessageSettingsCards(locator_, settings));
  settingsColumn->addWidget(new UnsubscribeImportSection(locator_, settings));
  settingsColumn->addWidget(cell(QStringLiteral("E-Mail-Vorlagen — Vorlagen verwalten"), settings, true));
  auto* tiles = new QGridLayout;
  tiles->setSpacing(8);
  int at = 0;
  for (const DefaultEmailTemplate& t : defaultEmailTemplates()) {
    const DefaultEmailTemplate fallback = t;
    ui::ButtonParams b;
    b.label = t.title;
    b.onPressed = [this, fallback] {
      QList<EmailTemplate> stored;
      std::optional<QString> salutation;
      if (locator_.isRegistered<EntityRepository>()) {
        const std::shared_ptr<EntityRepository> entities = locator_.get<EntityRepository>();
        stored = entities->getAll<EmailTemplate>();
        // The practice's own row (the only one this device holds).
        const QList<Office> offices = entities->getAll<Office>();
        if (!offices.isEmpty()) salutation = offices.first().patientSalutation;
      }
      // In the practice's form of address, as its mails go out.
      const QString text = practiceTemplateText(fallback, stored, salutation);
      if (shell::Navigator* nav = shell::navigatorOf(this))
        nav->push(shell::EmailTemplateDetailRoute(shell::EmailTemplateDetailRouteArgs{{}, fallback.title, text}));
    };
    QWidget* tile = ui::makeOutlineButton(b, settings);
    tile->setObjectName(QStringLiteral("template_tile"));
    tiles->addWidget(tile, at / 3, at % 3);
    ++at;
  }
  settingsColumn->addLayout(tiles);
  settingsColumn->addStretch(1);
  views << scrolled(settings);

  shell::PageFrameConfig config;
  config.pageId = QString::fromLatin1(shell::CommunicationRoute::kName);
  config.pageTitle = QStringLiteral("Nachrichten");
  // With their symbols, as the patient page's tabs: the count badges sit on
  // the symbol, not on the label.
  const ui::IconGlyph icons[] = {{0xEF5F}, {0xE554}, {0xE163}, {0xE87F}, {0xE8B8}};  // outbox, post, send, feedback, settings
  for (int i = 0; i < 5; ++i) config.pageTabs << shell::PageTab{QString::fromUtf8(kTabLabels[i]), icons[i]};
  config.tabViews = views;
  config.tabScopeKey = QStringLiteral("nachrichten");
  config.onTabChanged = [this](int index) { tabShown(index); };
  std::shared_ptr<ui::ActiveViewTracker> tracker =
      locator_.isRegistered<ui::ActiveViewTracker>() ? locator_.get<ui::ActiveViewTracker>() : nullptr;
  frame_ = new shell::PageFrame(std::move(config), tracker, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame_);

  // Once, while an appointment mail was held: where held mails wait.
  {
    ui::FeatureHintSetup intro;
    intro.id = QStringLiteral("held_mails_intro");
    intro.title = QStringLiteral("Terminpläne zum Versand");
    intro.text = QStringLiteral("Hier warten die Terminpläne deiner Patienten auf den Versand. Termin-Mails gehen "
                                "nicht sofort raus — unter Nachrichten › Freigabe prüfst du sie, passt sie an und "
                                "schickst sie ab.");
    intro.side = ui::HintBubbleSide::belowTarget;
    intro.markSeenOnShow = true;
    ui::FeatureHint::attach(heldHintTarget_, std::move(intro), false);
  }

  if (locator_.isRegistered<EntityRepository>()) {
    const std::shared_ptr<EntityRepository> entities = locator_.get<EntityRepository>();
    QPointer<CommunicationPage> self(this);
    messagesSub_ = entities->watchAll<SentEmail>().listen([self](const QList<SentEmail>& rows) {
      if (self) self->setRows(rows, self->patientRows_);
    });
    patientsSub_ = entities->watchAll<Patient>().listen([self](const QList<Patient>& rows) {
      if (self) self->setRows(self->messages_, rows);
    });
    dispatchesSub_ = entities->watchAll<LetterDispatch>().listen([self](const QList<LetterDispatch>& rows) {
      if (!self) return;
      self->dispatches_ = rows;
      self->rebuild();
    });
  }
  rebuild();
}

CommunicationPage::~CommunicationPage() = default;

void CommunicationPage::setRows(QList<SentEmail> messages, QList<Patient> patients) {
  messages_ = std::move(messages);
  patientRows_ = std::move(patients);
  patients_ = patientsById(patientRows_);
  rebuild();
}

void CommunicationPage::showTab(int index) {
  if (ui::PageTabController* tabs = frame_->tabController()) {
    tabs->animateTo(index);
    tabs->finishMove();
  }
  tabShown(index);
}

void CommunicationPage::tabShown(int index) {
  if (index == 3 && !feedbackLoaded_ && feedback_) {
    feedbackLoaded_ = true;
    ui::launch(loadFeedback(), this);
  }
}

int CommunicationPage::currentTab() const {
  const ui::PageTabController* tabs = frame_->tabController();
  return tabs ? tabs->index() : 0;
}

QList<SentMessageGroup> CommunicationPage::shownSentGroups() const {
  QList<SentMessageGroup> out;
  for (qsizetype at : sentShown_) out << allSent_[at];
  return out;
}

QString CommunicationPage::tabLabel(int index) const {
  if (index < 0 || index >= 5) return {};
  const QString label = QString::fromUtf8(kTabLabels[index]);
  return tabCounts_[index] > 0 ? QStringLiteral("%1 (%2)").arg(label).arg(tabCounts_[index]) : label;
}

void CommunicationPage::rebuild() {
  allSent_ = sentGroups(messages_, patients_, sentSort_);
  rebuildHeld();
  rebuildLetters();
  rebuildSent();
  const int heldCount = int(releasableHeldMails(messages_, patients_, heldSort_).size());
  int undelivered = 0;
  for (const SentEmail& m : messages_)
    if (!m.deleted && isUndeliveredPatientMessage(m)) ++undelivered;
  int pendingLetters = 0;
  for (const LetterRow& r : letters_) pendingLetters += r.message.status == QLatin1String("pending");
  tabCounts_ = {heldCount, pendingLetters, undelivered, 0, 0};
  for (int i = 0; i < 3; ++i) {
    std::optional<ui::NavBadge> badge;
    // Held mails and letters wait for the practice; undelivered ones are faults.
    if (tabCounts_[i] > 0)
      badge = ui::NavBadge{i == 2 ? ui::MainNavBadgeTone::error : ui::MainNavBadgeTone::medium, tabCounts_[i], std::nullopt};
    frame_->setTabBadge(i, badge);
  }
  if (ui::FeatureHint* intro = ui::FeatureHint::of(heldHintTarget_))
    intro->setEnabled(shell::heldMailsAttention().state() && heldCount > 0);
}

void CommunicationPage::rebuildHeld() {
  held_ = filterHeldMails(releasableHeldMails(messages_, patients_, heldSort_), patients_, heldSearch_.text());
  clear(heldRows_);
  auto* box = new QVBoxLayout(heldRows_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(4);
  if (held_.isEmpty()) {
    box->addWidget(note(heldSearch_.text().trimmed().isEmpty() ? QStringLiteral("Keine Nachrichten warten auf Freigabe.")
                                                               : QStringLiteral("Keine passenden Nachrichten gefunden."),
                        heldRows_));
    return;
  }
  box->addWidget(note(QStringLiteral("Diese E-Mails gehen erst raus, wenn du sie hier abschickst — so geht nichts an "
                                     "einen Patienten, das niemand gesehen hat. Den automatischen Versand schaltest du "
                                     "je Art in den Einstellungen ein."),
                      heldRows_));
  QPointer<CommunicationPage> self(this);
  box->addWidget(tableHeader(kHeldColumns, heldSort_, [self](QString key) {
    if (self) self->sortHeldBy(key);
  }));
  for (const SentEmail& m : held_) {
    const QString name = heldMailPatientName(m, patients_);
    const auto send = [self, m, name] {
      if (!self) return;
      ui::AppDialogParams ask;
      ask.title = QStringLiteral("E-Mail senden?");
      ask.message = QStringLiteral("„") + m.subject + QStringLiteral("\" geht ohne weitere Prüfung an ") + name +
                    QStringLiteral(".");
      ask.confirmLabel = QStringLiteral("Senden");
      ask.onConfirm = [self, m, name] {
        if (!self) return;
        ui::launch(sendHeldMailFromList(self.data(), self->locator_, m, name, defaultHeldMailPorts(self->locator_)),
                   self.data());
      };
      ui::AppDialog::open(self, ask);
    };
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
    ui::ListTableRowParams row;
    row.cells = {textCell(name, kHeldColumns[0], true),
                 textCell(messageKindLabel(m), kHeldColumns[1]),
                 textCell(m.subject, kHeldColumns[2]),
                 textCell(heldAppointmentCountLabel(m), kHeldColumns[3]),
                 textCell(formatDateTime(m.createdAt.toLocal()), kHeldColumns[4]),
                 widgetCell(actionButtons({{QStringLiteral("Senden"), QStringLiteral("held_send"), send},
                                           {QStringLiteral("Verwerfen"), QStringLiteral("held_discard"), discard}}),
                            kHeldColumns[5])};
    row.onTap = [self, m, name] {
      if (self) HeldMailsPage::open(self, self->locator_, m, name, PendingMailMode::approval);
    };
    auto* line = new ui::ListTableRow(row, heldRows_);
    line->setObjectName(QStringLiteral("held_row_%1").arg(m.id.value_or(0)));
    box->addWidget(line);
  }
}

void CommunicationPage::rebuildSent() {
  sentShown_ = filterSentGroupIndices(allSent_, sentSearch_.text());
  clear(sentRows_);
  auto* box = new QVBoxLayout(sentRows_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(4);
  if (sentShown_.isEmpty()) {
    box->addWidget(note(sentSearch_.text().trimmed().isEmpty() ? QStringLiteral("Noch keine versendeten E-Mails vorhanden.")
                                                               : QStringLiteral("Keine passenden E-Mails gefunden."),
                        sentRows_));
    return;
  }
  QPointer<CommunicationPage> self(this);
  box->addWidget(tableHeader(kSentColumns, sentSort_, [self](QString key) {
    if (self) self->sortSentBy(key);
  }));
  for (qsizetype at : sentShown_) {
    const SentMessageGroup& g = allSent_[at];
    ui::ListTableRowParams row;
    ui::ListTableCell who = textCell(g.patientColumn(), kSentColumns[0]);
    who.leading = new MailLogAvatar(g);
    ui::ListTableCell status = textCell(
        messageStatusLabel(g.first.status, g.first.errorMessage, g.first.recipientEmail, isMessageIgnored(g.first)),
        kSentColumns[5]);
    // What did not arrive stands out; what went out reads as done.
    if (isUndeliveredPatientMessage(g.first))
      status.leadingDot = QColor(0xFF, 0x8A, 0x75);
    else if (g.first.status.trimmed().toLower() == QLatin1String("sent"))
      status.leadingDot = QColor(0x8F, 0xE3, 0x9B);
    row.cells = {who,
                 textCell(g.emailColumn(), kSentColumns[1]),
                 textCell(g.subject(), kSentColumns[2]),
                 textCell(g.templateLabel(), kSentColumns[3]),
                 textCell(formatDateTime(g.time().toLocal()), kSentColumns[4]),
                 status};
    row.onTap = [self, at] {
      if (self && at < self->allSent_.size()) self->openSent(self->allSent_[at]);
    };
    box->addWidget(new ui::ListTableRow(row, sentRows_));
  }
}

void CommunicationPage::openSent(const SentMessageGroup& group) {
  if (!group.isBulk() && isUndeliveredPatientMessage(group.first)) {
    openAddressCorrectionDialog(this, locator_, group.first, defaultFailedMailPorts(locator_));
    return;
  }
  if (!group.isBulk() && group.first.isHeldForRelease()) {
    HeldMailsPage::open(this, locator_, group.first, group.label(), PendingMailMode::approval);
    return;
  }
  SentEmailDetailDialog::open(this, group.first, group.label());
}

void CommunicationPage::sortLettersBy(const QString& key) {
  letterSort_ = nextListSort(letterSort_, key);
  rebuildLetters();
}

void CommunicationPage::sortHeldBy(const QString& key) {
  heldSort_ = nextListSort(heldSort_, key);
  rebuildHeld();
}

void CommunicationPage::sortSentBy(const QString& key) {
  sentSort_ = nextListSort(sentSort_, key);
  allSent_ = sentGroups(messages_, patients_, sentSort_);
  rebuildSent();
}

void CommunicationPage::rebuildLetters() {
  letters_ = letterRows(messages_, dispatches_, patients_, letterSort_);
  clear(letterRows_);
  auto* box = new QVBoxLayout(letterRows_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(4);
  QPointer<CommunicationPage> self(this);
  // The header always shows, so the sort can be changed on an empty list too.
  box->addWidget(tableHeader(kLetterColumns, letterSort_, [self](QString key) {
    if (self) self->sortLettersBy(key);
  }));
  if (letters_.isEmpty()) {
    box->addWidget(note(QStringLiteral("Keine Briefe vorhanden."), letterRows_));
    return;
  }
  for (const LetterRow& l : letters_) {
    const SentEmail message = l.message;
    const QString name = l.patientName, subject = l.subjectLabel;
    ui::ListTableRowParams row;
    QLabel* statusText = cell(l.statusLabel(), nullptr);
    statusText->setToolTip(l.statusExplanation());
    const ui::ListTableCell status = widgetCell(statusText, kLetterColumns[3]);
    QWidget* actions = nullptr;
    if (message.status == QLatin1String("pending")) {
      const auto mark = [self, message] {
        if (!self) return;
        ui::AppDialogParams ask;
        ask.title = QStringLiteral("Als verschickt markieren?");
        ask.message = QStringLiteral("Der Brief gilt dann als selbst gedruckt und verschickt.");
        ask.confirmLabel = QStringLiteral("Markieren");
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
    row.onTap = [self, message, name, subject] {
      if (self) LetterDispatchView::open(self, self->locator_, message, name, subject);
    };
    auto* line = new ui::ListTableRow(row, letterRows_);
    line->setObjectName(QStringLiteral("letter_row_%1").arg(message.id.value_or(0)));
    box->addWidget(line);
  }
}

QCoro::Task<void> CommunicationPage::loadFeedback() {
  QPointer<CommunicationPage> self(this);
  QList<PatientReviewFeedback> rows;
  try {
    rows = co_await feedback_->load();
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Patienten-Feedback nicht geladen: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  feedbackRows = rows;
  rebuildFeedback();
}

void CommunicationPage::rebuildFeedback() {
  clear(feedbackRows_);
  auto* box = new QVBoxLayout(feedbackRows_);
  box->setContentsMargins(0, 0, 0, 0);
  if (feedbackRows.isEmpty()) {
    box->addWidget(note(QStringLiteral("Noch kein Patienten-Feedback vorhanden. Rückmeldungen aus der Zufriedenheits-Frage "
                                       "in Rechnungs-E-Mails erscheinen hier."),
                        feedbackRows_));
    return;
  }
  QPointer<CommunicationPage> self(this);
  for (const PatientReviewFeedback& f : feedbackRows) {
    auto* row = new QWidget(feedbackRows_);
    auto* r = new QHBoxLayout(row);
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
    const qint64 id = f.id;
    auto hideButton = std::make_shared<QPointer<QWidget>>();
    ui::ButtonParams b;
    b.label = QStringLiteral("Ausblenden");
    b.compact = true;
    b.onPressed = [self, id, hideButton] {
      if (!self || !self->feedback_) return;
      if (QWidget* hide = hideButton->data()) hide->setEnabled(false);
      ui::launch(self->feedback_->hide(id), self.data(), [self, id](bool hidden) {
        if (!self) return;
        if (!hidden) {
          if (ui::ToastService* t = self->locator_.isRegistered<ui::ToastService>()
                                        ? self->locator_.get<ui::ToastService>().get()
                                        : ui::toastServiceOrNull())
            t->showError(self.data(), QStringLiteral("Feedback konnte nicht ausgeblendet werden."));
        } else {
          self->feedbackRows.erase(std::remove_if(self->feedbackRows.begin(), self->feedbackRows.end(),
                                                  [id](const PatientReviewFeedback& r) { return r.id == id; }),
                                   self->feedbackRows.end());
        }
        self->rebuildFeedback();
      });
    };
    QWidget* hide = ui::makeOutlineButton(b, row);
    hide->setObjectName(QStringLiteral("feedback_hide"));
    *hideButton = hide;
    r->addWidget(hide, 1);
    box->addWidget(row);
  }
}

void registerCommunicationPage() {
  shell::registerRoutePage(QString::fromLatin1(shell::CommunicationRoute::kName),
                           [](const shell::RoutePageRequest& r) -> QWidget* {
                             return new CommunicationPage(ServiceLocator::instance(), r.parent);
                           });
}

}  // namespace tolvane::communication
