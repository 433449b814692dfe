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
#include "ui/guide/FeatureHint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvane::communication {

namespace {

// A list row that opens something on a click.
class ClickRow : public QWidget {
 public:
  ClickRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

QLabel* cell(const QString& text, QWidget* parent, int stretchWidth = 0, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  if (stretchWidth > 0) label->setMinimumWidth(stretchWidth);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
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

// A table header whose sortable columns (a key) sort on a click and show
// the marker of the current sort; the others are plain titles.
QWidget* sortHeader(QWidget* parent, const QString& prefix,
                    const QList<std::pair<const char*, const char*>>& columns, const ListSort& current,
                    std::function<void(QString)> onSort) {
  auto* header = new QWidget(parent);
  auto* h = new QHBoxLayout(header);
  for (const auto& [title, key] : columns) {
    if (!key) {
      h->addWidget(cell(QString::fromUtf8(title), header, 0, true), 1);
      continue;
    }
    QString label = QString::fromUtf8(title);
    if (current.key == QLatin1String(key)) label += current.ascending ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
    auto* button = new QPushButton(label, header);
    button->setFlat(true);
    button->setObjectName(prefix + QLatin1String(key));
    QFont f = button->font();
    f.setBold(true);
    button->setFont(f);
    const QString sortKey = QLatin1String(key);
    QObject::connect(button, &QPushButton::clicked, header, [onSort, sortKey] { onSort(sortKey); });
    h->addWidget(button, 1);
  }
  return header;
}

ui::ToastService* letterPageToasts(ServiceLocator& locator) {
  if (locator.isRegistered<ui::ToastService>()) return locator.get<ui::ToastService>().get();
  return ui::toastServiceOrNull();
}

const char* const kTabLabels[] = {"Freigabe", "Briefversand", "Gesendet", "Feedback", "Einstellungen"};

}  // namespace

CommunicationPage::CommunicationPage(ServiceLocator& locator, QWidget* parent) : QWidget(parent), locator_(locator) {
  setObjectName(QStringLiteral("CommunicationRoute"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 16);
  column->setSpacing(12);
  auto* tabRow = new QHBoxLayout;
  for (int i = 0; i < 5; ++i) {
    auto* tab = new QPushButton(QString::fromUtf8(kTabLabels[i]), this);
    tab->setCheckable(true);
    tab->setObjectName(QStringLiteral("communication_tab_%1").arg(i));
    connect(tab, &QPushButton::clicked, this, [this, i] { showTab(i); });
    tabs_ << tab;
    tabRow->addWidget(tab);
  }
  tabRow->addStretch(1);
  column->addLayout(tabRow);
  // Once, while an appointment mail was held: where held mails wait.
  {
    ui::FeatureHintSetup intro;
    intro.id = QStringLiteral("held_mails_intro");
    intro.title = QStringLiteral("Terminpläne zum Versand");
    intro.text = QStringLiteral("Hier warten die Terminpläne deiner Patienten auf den Versand. Termin-Mails gehen "
                                "nicht sofort raus — unter Nachrichten › Freigabe prüfst du sie, passt sie an und "
                                "schickst sie ab.");
    intro.side = ui::HintBubbleSide::rightOfTarget;
    intro.markSeenOnShow = true;
    ui::FeatureHint::attach(tabs_[0], std::move(intro), false);
  }
  stack_ = new QStackedWidget(this);
  column->addWidget(stack_, 1);

  auto scrolled = [this](QWidget* content) {
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    stack_->addWidget(scroll);
  };

  // "Freigabe".
  auto* held = new QWidget;
  auto* heldColumn = new QVBoxLayout(held);
  heldSearch_ = new QLineEdit(held);
  heldSearch_->setObjectName(QStringLiteral("held_search"));
  heldSearch_->setPlaceholderText(QStringLiteral("Suchen"));
  heldSearch_->setToolTip(
      QStringLiteral("Filtert die zurückgehaltenen Mails nach Patient, Art, Betreff oder Empfängeradresse."));
  connect(heldSearch_, &QLineEdit::textChanged, this, [this] { rebuildHeld(); });
  heldColumn->addWidget(heldSearch_);
  heldRows_ = new QWidget(held);
  heldColumn->addWidget(heldRows_);
  heldColumn->addStretch(1);
  scrolled(held);

  // "Briefversand".
  auto* letters = new QWidget;
  auto* lettersColumn = new QVBoxLayout(letters);
  letterRows_ = new QWidget(letters);
  lettersColumn->addWidget(letterRows_);
  lettersColumn->addStretch(1);
  scrolled(letters);

  // "Gesendet".
  auto* sent = new QWidget;
  auto* sentColumn = new QVBoxLayout(sent);
  sentSearch_ = new QLineEdit(sent);
  sentSearch_->setObjectName(QStringLiteral("sent_search"));
  sentSearch_->setPlaceholderText(QStringLiteral("Suchen"));
  sentSearch_->setToolTip(
      QStringLiteral("Filtert die versendeten Mails nach Patient, Empfängeradresse, Betreff oder Vorlage."));
  connect(sentSearch_, &QLineEdit::textChanged, this, [this] { rebuildSent(); });
  sentColumn->addWidget(sentSearch_);
  sentRows_ = new QWidget(sent);
  sentColumn->addWidget(sentRows_);
  sentColumn->addStretch(1);
  scrolled(sent);

  // "Feedback": loaded when the tab is first shown.
  auto* feedback = new QWidget;
  auto* feedbackColumn = new QVBoxLayout(feedback);
  feedbackRows_ = new QWidget(feedback);
  feedbackColumn->addWidget(feedbackRows_);
  feedbackColumn->addStretch(1);
  scrolled(feedback);
  if (locator_.isRegistered<BackendClient>())
    feedback_ = std::make_unique<PatientFeedbackList>(locator_.get<BackendClient>().get());
  rebuildFeedback();

  // "Einstellungen": the cards, then the templates.
  auto* settings = new QWidget;
  auto* settingsColumn = new QVBoxLayout(settings);
  settingsColumn->addWidget(new MessageSettingsCards(locator_, settings));
  settingsColumn->addWidget(new UnsubscribeImportSection(locator_, settings));
  auto* templatesTitle = cell(QStringLiteral("E-Mail-Vorlagen — Vorlagen verwalten"), settings, 0, true);
  settingsColumn->addWidget(templatesTitle);
  for (const DefaultEmailTemplate& t : defaultEmailTemplates()) {
    auto* tile = new QPushButton(t.title, settings);
    tile->setObjectName(QStringLiteral("template_tile"));
    const DefaultEmailTemplate fallback = t;
    connect(tile, &QPushButton::clicked, this, [this, fallback] {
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
    });
    settingsColumn->addWidget(tile);
  }
  settingsColumn->addStretch(1);
  scrolled(settings);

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
  showTab(0);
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
  stack_->setCurrentIndex(index);
  if (index == 3 && !feedbackLoaded_ && feedback_) {
    feedbackLoaded_ = true;
    ui::launch(loadFeedback(), this);
  }
  for (int i = 0; i < tabs_.size(); ++i) tabs_[i]->setChecked(i == index);
}

int CommunicationPage::currentTab() const { return stack_->currentIndex(); }

QList<SentMessageGroup> CommunicationPage::shownSentGroups() const {
  QList<SentMessageGroup> out;
  for (qsizetype at : sentShown_) out << allSent_[at];
  return out;
}

QString CommunicationPage::tabLabel(int index) const { return tabs_.value(index) ? tabs_[index]->text() : QString(); }

void CommunicationPage::rebuild() {
  allSent_ = sentGroups(messages_, patients_, sentSort_);
  rebuildHeld();
  rebuildLetters();
  rebuildSent();
  const int heldCount = int(releasableHeldMails(messages_, patients_, heldSort_).size());
  int undelivered = 0;
  for (const SentEmail& m : messages_)
    if (!m.deleted && isUndeliveredPatientMessage(m)) ++undelivered;
  auto badge = [](const char* label, int count) {
    return count > 0 ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(label)).arg(count) : QString::fromUtf8(label);
  };
  tabs_[0]->setText(badge(kTabLabels[0], heldCount));
  if (ui::FeatureHint* intro = ui::FeatureHint::of(tabs_[0]))
    intro->setEnabled(shell::heldMailsAttention().state() && heldCount > 0);
  tabs_[2]->setText(badge(kTabLabels[2], undelivered));
  int pendingLetters = 0;
  for (const LetterRow& r : letters_) pendingLetters += r.message.status == QLatin1String("pending");
  tabs_[1]->setText(badge(kTabLabels[1], pendingLetters));
}

void CommunicationPage::rebuildHeld() {
  held_ = filterHeldMails(releasableHeldMails(messages_, patients_, heldSort_), patients_, heldSearch_->text());
  clear(heldRows_);
  auto* box = new QVBoxLayout(heldRows_);
  box->setContentsMargins(0, 0, 0, 0);
  if (held_.isEmpty()) {
    box->addWidget(cell(heldSearch_->text().trimmed().isEmpty() ? QStringLiteral("Keine Nachrichten warten auf Freigabe.")
                                                                : QStringLiteral("Keine passenden Nachrichten gefunden."),
                        heldRows_));
    return;
  }
  auto* intro = cell(QStringLiteral("Diese E-Mails gehen erst raus, wenn du sie hier abschickst — so geht nichts an "
                                    "einen Patienten, das niemand gesehen hat. Den automatischen Versand schaltest du "
                                    "je Art in den Einstellungen ein."),
                     heldRows_);
  intro->setWordWrap(true);
  box->addWidget(intro);
  QPointer<CommunicationPage> self(this);
  box->addWidget(sortHeader(heldRows_, QStringLiteral("held_sort_"),
                            {{"Patient", "patient"}, {"Art", "kind"}, {"Betreff", "subject"}, {"Termine", nullptr},
                             {"Bereit seit", "date"}, {"", nullptr}},
                            heldSort_, [self](QString key) {
                              if (self) self->sortHeldBy(key);
                            }));
  for (const SentEmail& m : held_) {
    const QString name = heldMailPatientName(m, patients_);
    auto* row = new ClickRow([self, m, name] {
      if (self) HeldMailsPage::open(self, self->locator_, m, name, PendingMailMode::approval);
    }, heldRows_);
    row->setObjectName(QStringLiteral("held_row_%1").arg(m.id.value_or(0)));
    auto* r = new QHBoxLayout(row);
    r->addWidget(cell(name, row, 0, true), 1);
    r->addWidget(cell(messageKindLabel(m), row), 1);
    r->addWidget(cell(m.subject, row), 1);
    r->addWidget(cell(heldAppointmentCountLabel(m), row), 1);
    r->addWidget(cell(formatDateTime(m.createdAt.toLocal()), row), 1);
    auto* actions = new QHBoxLayout;
    auto* send = new QPushButton(QStringLiteral("Senden"), row);
    send->setObjectName(QStringLiteral("held_send"));
    connect(send, &QPushButton::clicked, this, [self, m, name] {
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
    });
    auto* discard = new QPushButton(QStringLiteral("Verwerfen"), row);
    discard->setObjectName(QStringLiteral("held_discard"));
    connect(discard, &QPushButton::clicked, this, [self, m, name] {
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
    });
    actions->addWidget(send);
    actions->addWidget(discard);
    r->addLayout(actions, 1);
    box->addWidget(row);
  }
}

void CommunicationPage::rebuildSent() {
  sentShown_ = filterSentGroupIndices(allSent_, sentSearch_->text());
  clear(sentRows_);
  auto* box = new QVBoxLayout(sentRows_);
  box->setContentsMargins(0, 0, 0, 0);
  if (sentShown_.isEmpty()) {
    box->addWidget(cell(sentSearch_->text().trimmed().isEmpty() ? QStringLiteral("Noch keine versendeten E-Mails vorhanden.")
                                                                : QStringLiteral("Keine passenden E-Mails gefunden."),
                        sentRows_));
    return;
  }
  QPointer<CommunicationPage> self(this);
  box->addWidget(sortHeader(sentRows_, QStringLiteral("sent_sort_"),
                            {{"Patient", "patient"}, {"E-Mail", nullptr}, {"Betreff", "subject"}, {"Vorlage", nullptr},
                             {"Versendet", "date"}, {"Status", "status"}},
                            sentSort_, [self](QString key) {
                              if (self) self->sortSentBy(key);
                            }));
  for (qsizetype at : sentShown_) {
    const SentMessageGroup& g = allSent_[at];
    auto* row = new ClickRow([self, at] {
      if (self && at < self->allSent_.size()) self->openSent(self->allSent_[at]);
    }, sentRows_);
    auto* r = new QHBoxLayout(row);
    auto* who = new QHBoxLayout;
    who->addWidget(new MailLogAvatar(g, row));
    who->addWidget(cell(g.patientColumn(), row), 1);
    r->addLayout(who, 1);
    r->addWidget(cell(g.emailColumn(), row), 1);
    r->addWidget(cell(g.subject(), row), 1);
    r->addWidget(cell(g.templateLabel(), row), 1);
    r->addWidget(cell(formatDateTime(g.time().toLocal()), row), 1);
    r->addWidget(cell(messageStatusLabel(g.first.status, g.first.errorMessage, g.first.recipientEmail,
                                         isMessageIgnored(g.first)),
                      row),
                 1);
    box->addWidget(row);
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
  QPointer<CommunicationPage> self(this);
  // The header always shows, so the sort can be changed on an empty list too.
  QWidget* header = sortHeader(letterRows_, QStringLiteral("letters_sort_"),
                               {{"Patient", "patient"}, {"Betreff", "subject"}, {"Erstellt", "date"}, {"Status", "status"}, {"", nullptr}},
                               letterSort_, [self](QString key) {
                                 if (self) self->sortLettersBy(key);
                               });
  box->addWidget(header);
  if (letters_.isEmpty()) {
    box->addWidget(cell(QStringLiteral("Keine Briefe vorhanden."), letterRows_));
    return;
  }
  for (const LetterRow& l : letters_) {
    const SentEmail message = l.message;
    const QString name = l.patientName, subject = l.subjectLabel;
    auto* row = new ClickRow([self, message, name, subject] {
      if (self) LetterDispatchView::open(self, self->locator_, message, name, subject);
    }, letterRows_);
    row->setObjectName(QStringLiteral("letter_row_%1").arg(message.id.value_or(0)));
    auto* r = new QHBoxLayout(row);
    r->addWidget(cell(l.patientName, row, 0, true), 1);
    r->addWidget(cell(l.subjectLabel, row), 1);
    r->addWidget(cell(formatDateTime(l.message.createdAt.toLocal()), row), 1);
    auto* status = cell(l.statusLabel(), row);
    status->setToolTip(l.statusExplanation());
    r->addWidget(status, 1);
    auto* actions = new QHBoxLayout;
    if (message.status == QLatin1String("pending")) {
      auto* mark = new QPushButton(QStringLiteral("Als verschickt markieren"), row);
      mark->setObjectName(QStringLiteral("letter_mark_sent"));
      connect(mark, &QPushButton::clicked, this, [self, message] {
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
      });
      auto* discard = new QPushButton(QStringLiteral("Verwerfen"), row);
      discard->setObjectName(QStringLiteral("letter_discard"));
      connect(discard, &QPushButton::clicked, this, [self, message] {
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
      });
      actions->addWidget(mark);
      actions->addWidget(discard);
    }
    r->addLayout(actions, 1);
    box->addWidget(row);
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
    auto* empty = cell(QStringLiteral("Noch kein Patienten-Feedback vorhanden. Rückmeldungen aus der Zufriedenheits-Frage "
                                      "in Rechnungs-E-Mails erscheinen hier."),
                       feedbackRows_);
    empty->setWordWrap(true);
    box->addWidget(empty);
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
    auto* hide = new QPushButton(QStringLiteral("Ausblenden"), row);
    hide->setObjectName(QStringLiteral("feedback_hide"));
    const qint64 id = f.id;
    connect(hide, &QPushButton::clicked, this, [self, id, hide] {
      if (!self || !self->feedback_) return;
      hide->setEnabled(false);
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
    });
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
