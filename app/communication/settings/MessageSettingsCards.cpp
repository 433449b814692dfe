/*
 * Draws the three mail settings cards from the state of one MailSettingsCardViewModel and turns
 * taps and typed day counts into its actions. Showing the widget starts load(), which reads the
 * settings and hands them to the view model as one state. A changed state leads to rebuild(),
 * which throws the old widgets away and creates new ones, so a widget pointer is good only until
 * the next rebuild. What must survive a rebuild lives in the view model's state, in gkvEnabled_
 * and loaded_, or, for the day field being typed in, is carried over by rebuild() itself.
 */
#include "communication/settings/MessageSettingsCards.h"

#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "model/Communication.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/fields/SelectField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <optional>

namespace tolvane::communication {

namespace {

// One switch of the third card. `kind` is at once the key of the setting, the source of the row's
// title through messageKindLabel() and part of the switch's object name.
struct AutoSendRow {
  const char* kind;
  const char* description;
};
// The rows appear in this order. A new kind needs a name in messageKindLabel() as well, since the
// title and the toast are taken from there.
const AutoSendRow kAutoSendRows[] = {
    {"booking_request",
     "Eingangsbestätigung nach einer Online-Terminanfrage, solange die Praxis sie noch nicht bestätigt hat. Standard: "
     "an — sie geht sofort raus."},
    {"invoice",
     "Rechnung aus dem Rechnungs-Editor. Eingeschaltet geht sie beim Abschluss sofort raus; ausgeschaltet wartet sie in "
     "der Freigabe (Standard für neue Praxen). „Erneut senden\" in der Rechnung geht immer direkt raus."},
    {"payment_reminder",
     "Freundliche Erinnerung an eine überfällige Rechnung. Ob und nach wie vielen Tagen sie entsteht, steht in den "
     "Abrechnungs-Einstellungen."},
    {"dunning",
     "Mahnung mit Mahngebühr und neuem Zahlungsziel. In der Freigabe nicht bearbeitbar — der Text steht im Mahnungs-PDF. "
     "Fristen und Gebühr in den Abrechnungs-Einstellungen."},
    {"open_appointments", "Erinnerung an ein Rezept mit offenen Terminen."},
    {"recall", "Erinnerung, sich ein Folgerezept zu holen."},
    {"birthday", "Glückwunsch am Geburtstag des Patienten."},
    {"review_request", "Frage „Zufrieden mit uns?\" nach Behandlungsende."},
};

// One always-on mail of the second card. `title` also begins the toast: "Terminerinnerung" becomes
// "Terminerinnerung aktiviert."
struct AlwaysOnRow {
  const char* kind;
  const char* title;
  const char* description;
};
const AlwaysOnRow kAlwaysOnRows[] = {
    {"appointment_reminder", "Terminerinnerung",
     "Erinnert Patienten vor ihrem Termin. Geht automatisch raus; einzelne Patienten können sie im Patienten-Profil "
     "abbestellen."},
    {"birthday_greeting", "Geburtstagsgruß",
     "Glückwunsch am Geburtstag des Patienten. Ohne E-Mail-Adresse entsteht stattdessen eine Briefversand-Aufgabe."},
    {"wrong_amount_notice", "Hinweis bei abweichendem Zahlungseingang",
     "Meldet dem Patienten, wenn zu wenig oder zu viel überwiesen wurde. Nur bei frischen Kontodaten — sonst könnte "
     "eine zweite Überweisung noch unterwegs sein."},
};

// Plain text is set explicitly, because a QLabel otherwise guesses the format and could read text
// with angle brackets as rich text.
QLabel* wrapped(const QString& text, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

}  // namespace

MessageSettingsCards::MessageSettingsCards(ServiceLocator& locator, QWidget* parent)
    : QWidget(parent), locator_(locator), card_(std::make_unique<MailSettingsCardViewModel>(locator)) {
  card_->setContext(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget(this);
  column->addWidget(body_);
  connect(card_.get(), &ui::ViewModelBase::changed, this, [this] { rebuild(); });
  // The first drawing comes before any read, so the cards stand there at once, with the messaging
  // and automation switches disabled.
  rebuild();
}

// card_ is a member and is destroyed before the QWidget base deletes body_ and its day fields.
// Their editingFinished handler holds a plain pointer to the view model, so it has to be cut off
// here.
MessageSettingsCards::~MessageSettingsCards() {
  // The day fields go after the view model: the focus one of them loses on
  // the way out takes nothing.
  for (QLineEdit* field : body_->findChildren<QLineEdit*>())
    QObject::disconnect(field, &QLineEdit::editingFinished, nullptr, nullptr);
  card_->dispose();
}

// Reads again at each show, so a setting changed elsewhere in the meantime appears when the user
// comes back.
void MessageSettingsCards::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ui::launch(load(), this);
}

QCoro::Task<void> MessageSettingsCards::load() {
  QPointer<MessageSettingsCards> self(this);
  // Without the service loaded_ stays false, and the switches that depend on the reads stay
  // disabled.
  if (!locator_.isRegistered<OfficeService>()) co_return;
  const std::shared_ptr<OfficeService> offices = locator_.get<OfficeService>();
  // Collected in a local and handed over in one piece, so the cards never show half of the reads.
  MailSettingsCardState loaded;
  // Each read falls back to its assumed value (the service logs a failure).
  loaded.messagingEnabled = co_await offices->isMessagingEnabled();
  loaded.automation = co_await offices->readPatientMailAutomation();
  loaded.openAppointmentsReminder = co_await offices->readOpenAppointmentsReminder();
  loaded.autoSend = co_await offices->readAutoSendMailSettings();
  loaded.alwaysOn = co_await offices->readAlwaysOnMailSettings();
  // One check after the last read is enough, because the reads before it use only locals; members
  // are touched from here on.
  if (!self) co_return;
  const std::optional<Office> office = offices->currentOffice();
  // Only an explicit false hides the review request rows. No office, or an office without a value,
  // counts as true.
  gkvEnabled_ = !office || office->gkvEnabled.value_or(true);
  // Set before the state goes out, so a redraw set off by setLoaded() already draws the auto-send
  // switches enabled.
  loaded_ = true;
  card_->setLoaded(std::move(loaded));
  // gkvEnabled_ and loaded_ are not part of the card state. This call draws them even if the
  // loaded state brings no change signal.
  rebuild();
}

// Finds switches of the current drawing only. Null for a key without a row, such as
// "review_request" while gkvEnabled_ is false.
ui::AppSwitch* MessageSettingsCards::switchFor(const QString& key) const {
  return body_->findChild<ui::AppSwitch*>(QStringLiteral("switch_") + key);
}

// Works in a fixed order: note the focused day field, detach the old widgets, build the three
// cards, then give the typed text back. It can run inside a handler of one of the widgets it
// replaces.
void MessageSettingsCards::rebuild() {
  // The day field being typed in gets the focus back in the new cards, with
  // its text and cursor: what is typed is taken when the user leaves it, not
  // when a taken count or a switch draws the cards anew.
  struct TypedDays {
    QString name;
    QString text;
    int cursor = 0;
  };
  // One slot is enough, since at most one field has the focus. The object name identifies it
  // again, because its successor gets the same one.
  std::optional<TypedDays> typed;
  for (QLineEdit* field : body_->findChildren<QLineEdit*>()) {
    if (field->hasFocus()) typed = TypedDays{field->objectName(), field->text(), field->cursorPosition()};
    // Going, it takes nothing: its focus leaves it on the way out.
    QObject::disconnect(field, &QLineEdit::editingFinished, nullptr, nullptr);
  }
  // Must go before the new layout is made: Qt does not set a second layout on a widget that still
  // has one. Deleting a layout leaves its widgets alive, so they are taken away separately below.
  delete body_->layout();
  // A switch may be in the middle of its own tap: it leaves the tab now
  // and goes once its handler has returned.
  for (QWidget* child : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    // deleteLater() acts only once control is back in the event loop. Without the detaching, a
    // findChild() by name could still meet the old switch or day field until then.
    child->setParent(nullptr);
    child->deleteLater();
  }
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  // A reference for drawing only. The handlers below run after this function has returned, so they
  // capture copies of what they need and not s.
  const MailSettingsCardState& s = card_->state();
  // card_ belongs to this widget, so a handler that finds self still set may use the plain pointer
  // card as well.
  QPointer<MessageSettingsCards> self(this);
  MailSettingsCardViewModel* card = card_.get();

  // Adds one line with title and description on the left and the switch on the right. Returns the
  // text column, so that a day field can be placed under the description.
  auto row = [&](QWidget* parent, QVBoxLayout* into, const QString& key, const QString& title,
                 const QString& description, bool value, bool enabled, std::function<void(bool)> onChanged) {
    auto* line = new QWidget(parent);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->addWidget(wrapped(title, line, true));
    texts->addWidget(wrapped(description, line));
    h->addLayout(texts, 1);
    auto* toggle = new ui::AppSwitch(value, std::move(onChanged), line);
    toggle->setObjectName(QStringLiteral("switch_") + key);
    toggle->setEnabled(enabled);
    h->addWidget(toggle, 0, Qt::AlignTop);
    into->addWidget(line);
    return texts;
  };
  // `review` picks both the object name and the commit, so the two day fields share this code
  // without mixing their values.
  auto dayField = [&](QVBoxLayout* into, QWidget* parent, int days, bool review) {
    auto* line = new QWidget(parent);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(QString::number(days), line);
    field->setObjectName(review ? QStringLiteral("days_review_request") : QStringLiteral("days_recall"));
    field->setFixedWidth(120);
    // Lets digits through and also an empty field. The range is left to the commit: an emptied
    // field or "200" gets the stored count back.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), field));
    h->addWidget(field);
    h->addWidget(new QLabel(QStringLiteral("Tage"), line));
    h->addStretch(1);
    // The field itself is the context object, so the connection ends with it.
    QObject::connect(field, &QLineEdit::editingFinished, field, [card, field, review] {
      // The commit can redraw the cards while this handler still runs. The old field is then
      // detached but not yet deleted, so setText() still has a living widget.
      field->setText(review ? card->commitReviewRequestDays(field->text()) : card->commitRecallDays(field->text()));
    });
    into->addWidget(line);
  };
  // Returns the content widget as parent for the rows and its box as the layout they go into; both
  // are needed by row().
  auto makeCard = [&](const QString& title, const QString& subtitle) {
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    ui::AppCardParams params;
    params.title = title;
    params.subtitle = subtitle;
    params.padding = QMargins(16, 12, 16, 16);
    column->addWidget(new ui::AppCard(params, content, nullptr, body_));
    return std::pair{content, box};
  };

  {
    auto [content, box] = makeCard(QStringLiteral("Nachrichtenversand"), QStringLiteral("E-Mails an Patienten"));
    // A value not yet read is drawn as on, while has_value() keeps the switch disabled until the
    // read is in.
    const bool on = s.messagingEnabled.value_or(true);
    row(content, box, QStringLiteral("messaging"),
        on ? QStringLiteral("Nachrichtenversand aktiv") : QStringLiteral("Nachrichtenversand inaktiv"),
        QStringLiteral("Wenn deaktiviert, werden keine E-Mails an Patienten gesendet — weder manuell noch automatisch. "
                       "Hilfreich in der Einrichtungsphase der Praxis."),
        on, s.messagingEnabled.has_value(), [self, card](bool v) {
          if (self) ui::launch(card->setMessagingEnabled(v), self.data());
        });
  }
  {
    auto [content, box] = makeCard(QStringLiteral("Automatische Patienten-Mails"),
                                   gkvEnabled_ ? QStringLiteral("Bewertungsanfrage & Folgerezept-Erinnerung")
                                               : QStringLiteral("Folgerezept-Erinnerung"));
    const bool ready = s.automation.has_value();
    // The default record only stands in so that its fields can be read; the `ready` tests below
    // keep its values from being shown as settings.
    const PatientMailAutomation automation = s.automation.value_or(PatientMailAutomation{});
    if (gkvEnabled_) {
      auto* texts = row(content, box, QStringLiteral("review_request"),
                        QStringLiteral("Bewertungsanfrage nach Behandlungsende (nur gesetzlich Versicherte)"),
                        QStringLiteral("Fragt nach dem letzten stattgefundenen Termin eines Rezepts per E-Mail "
                                       "\"Zufrieden mit uns?\" — bei Ja folgt die Google-Bewertung, bei Nein ein "
                                       "Feedback an die Praxis. Geht NUR an gesetzlich Versicherte: Privat- und "
                                       "Selbstzahler-Patienten haben dieselbe Frage bereits in ihrer Rechnungs-Mail. "
                                       "Höchstens alle 6 Monate je Patient; Text unter Vorlagen (\"Bewertungsanfrage\") "
                                       "anpassbar."),
                        ready && automation.reviewRequestEnabled, ready, [self, card](bool v) {
                          if (self) ui::launch(card->setReviewRequestEnabled(v), self.data());
                        });
      // The day field exists only while the switch is on. Switching changes the state, and the
      // redraw that follows adds or removes it; a failed write reverses that.
      if (ready && automation.reviewRequestEnabled) dayField(texts, content, automation.reviewRequestAfterDays, true);
    }
    auto* recall = row(content, box, QStringLiteral("recall"), QStringLiteral("Folgerezept-Erinnerung (Recall)"),
                       QStringLiteral("Erinnert Patienten einige Tage nach dem letzten Termin eines aufgebrauchten "
                                      "Rezepts daran, sich ein Folgerezept zu holen — nur, wenn kein neues Rezept und "
                                      "kein weiterer Termin existiert. Text unter Vorlagen (\"Folgerezept-Erinnerung\") "
                                      "anpassbar."),
                       ready && automation.recallEnabled, ready, [self, card](bool v) {
                         if (self) ui::launch(card->setRecallEnabled(v), self.data());
                       });
    if (ready && automation.recallEnabled) dayField(recall, content, automation.recallAfterDays, false);
    row(content, box, QStringLiteral("open_appointments_reminder"), QStringLiteral("Erinnerung an offene Termine"),
        QStringLiteral("Schreibt Patienten an, deren Rezept noch nicht ausgeschöpft ist und deren letzter Termin mehr "
                       "als drei Monate zurückliegt. Gilt nur für Rezepte, die in Tolvane entstanden sind — importierte "
                       "Altrezepte werden nie angeschrieben, und nichts, dessen letzter Termin über ein Jahr "
                       "zurückliegt."),
        s.openAppointmentsReminder, true, [self, card](bool v) {
          if (self) ui::launch(card->setOpenAppointmentsReminder(v), self.data());
        });
    for (const AlwaysOnRow& r : kAlwaysOnRows) {
      const QString kind = QString::fromLatin1(r.kind);
      // Titles and descriptions hold characters such as "ß" and "ä" and are decoded as UTF-8; the
      // kinds are plain ASCII keys.
      const QString title = QString::fromUtf8(r.title);
      row(content, box, kind, title, QString::fromUtf8(r.description), s.alwaysOn.isOn(kind), true,
          [self, card, kind, title](bool v) {
            if (self) ui::launch(card->setAlwaysOnMail(kind, v, title), self.data());
          });
    }
    // The daily run at once, for a practice that will not wait for the morning.
    auto* line = new QWidget(content);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->addWidget(wrapped(QStringLiteral("Täglicher Versand"), line, true));
    texts->addWidget(wrapped(QStringLiteral("Die Patienten-Mails und Zahlungserinnerungen entstehen jeden Morgen um "
                                            "06:00 Uhr; für später gebuchte Termine von morgen folgt die "
                                            "Terminerinnerung zur nächsten vollen Stunde."),
                             line));
    h->addLayout(texts, 1);
    // A button without a handler is drawn disabled.
    ui::ButtonParams runNow;
    runNow.label = QStringLiteral("Jetzt ausführen");
    // While a start is under way the button gets no handler. runDailyMailsNow() clears the flag
    // afterwards, and the redraw brings the handler back.
    if (!s.dailyRunStarting)
      runNow.onPressed = [self, card] {
        if (self) ui::launch(card->runDailyMailsNow(), self.data());
      };
    auto* now = new ui::AppButton(ui::ButtonKind::outline, runNow, line);
    now->setObjectName(QStringLiteral("run_daily_mails"));
    h->addWidget(now, 0, Qt::AlignTop);
    box->addWidget(line);
  }
  {
    auto [content, box] = makeCard(QStringLiteral("Automatischer Versand ohne Freigabe"),
                                   QStringLiteral("Standard: Eingangsbestätigungen gehen sofort raus"));
    box->addWidget(wrapped(
        QStringLiteral("Automatische Patienten-Mails werden vorbereitet und warten unter Nachrichten › Freigabe, bis "
                       "jemand sie abschickt. So geht kein falscher Datenstand ungeprüft an Patienten. Wer eine Art "
                       "ohne diesen Zwischenschritt verschicken will, schaltet sie hier ein. Terminänderungen und neue "
                       "Termine aus dem Kalender warten immer."),
        content));
    for (const AutoSendRow& r : kAutoSendRows) {
      const QString kind = QString::fromLatin1(r.kind);
      // Left out together with the review request row of the second card, so no release setting
      // shows for a mail whose own switch is hidden.
      if (kind == QLatin1String("review_request") && !gkvEnabled_) continue;
      // Until loaded_ is set, autoSend holds its default and not the practice's choice, so these
      // switches cannot be tapped before that.
      row(content, box, kind, messageKindLabel(kind), QString::fromUtf8(r.description), s.autoSend.contains(kind),
          loaded_, [self, card, kind](bool v) {
            if (self) ui::launch(card->setAutoSendMail(kind, v), self.data());
          });
    }
  }
  // If the field is no longer drawn, for example "days_recall" after the recall switch went off,
  // the typed text is dropped.
  if (typed)
    if (auto* field = body_->findChild<QLineEdit*>(typed->name)) {
      // The text goes first, because setText() moves the cursor to the end: "21" with the cursor
      // after the 2 would otherwise continue after the 1. It does not emit editingFinished, so
      // nothing is saved here.
      field->setText(typed->text);
      field->setCursorPosition(typed->cursor);
      field->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace tolvane::communication
