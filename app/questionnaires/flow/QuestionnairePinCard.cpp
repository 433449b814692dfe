/*
 * Runs the set-PIN flow and draws the settings card that starts it. The card's button calls a
 * closure of the holder widget, which launches a coroutine: the dialog asks for the PIN,
 * storeQuestionnairePin writes it through an OfficeFieldsWriter and a toast tells the outcome.
 * Publishing the new hash changes the session's access, which the holder listens to, so the card
 * is replaced without a refresh from the flow. The coroutines can outlive the widgets that started
 * them, so widgets are held by QPointer, the session by shared_ptr and the practice service by
 * weak_ptr.
 */
#include "questionnaires/flow/QuestionnairePinCard.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "access/pin/PinEntryDialog.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "shell/page/TabSlots.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Toast.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

namespace {

constexpr ui::IconGlyph kTabletIcon{0xE32F};
const QColor kWarning(0xF0, 0xA2, 0x02);

// Takes its arguments by value because a coroutine keeps them in its frame across the await.
// Locking the weak pointer here holds the service until the update is finished; a service already
// gone and a standard exception both answer false, so the caller sees one kind of failure.
QCoro::Task<bool> writeOffice(std::weak_ptr<OfficeService> weak, qint64 officeId, Json fields) {
  auto service = weak.lock();
  if (!service) co_return false;
  try {
    auto update = service->updateOffice(officeId, std::move(fields));
    co_return co_await update;
  } catch (const std::exception& e) {
    // The reason only: the columns hold nothing to log.
    log(QStringLiteral("❌ setQuestionnairePin failed: ") + QString::fromUtf8(e.what()));
    co_return false;
  }
}

// A false answer as a task, for functions that return a task without being coroutines themselves.
QCoro::Task<bool> refused() { co_return false; }

}  // namespace

OfficeFieldsWriter officeFieldsWriterOf(ServiceLocator& locator) {
  if (!locator.isRegistered<OfficeService>()) return [](qint64, Json) { return refused(); };
  // The writer may be kept for long, as the settings holder does, so it must not keep the service
  // alive; each call locks it anew.
  std::weak_ptr<OfficeService> weak = locator.get<OfficeService>();
  return [weak](qint64 officeId, Json fields) { return writeOffice(weak, officeId, std::move(fields)); };
}

QCoro::Task<bool> setQuestionnairePin(QPointer<QWidget> context, access::AccessSessionService& session,
                                      OfficeFieldsWriter writeOffice) {
  if (!context) co_return false;
  auto asked = access::showSetPinDialog(
      context.data(), kQuestionnairePinLength,
      QStringLiteral("Wähle einen 4-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."),
      QStringLiteral("Fragebogen-PIN"));
  const std::optional<QString> pin = co_await asked;
  // The dialog is awaited, and the widget may be gone by the time it answers; then the PIN is
  // dropped before it is stored.
  if (!pin || !context) co_return false;
  auto storing = storeQuestionnairePin(session, std::move(writeOffice), *pin);
  const bool stored = co_await storing;
  // The store is through by now, so a vanished widget costs the toast but not the result.
  if (context) {
    if (ui::ToastService* toasts = ui::toastServiceOrNull()) {
      if (stored) {
        toasts->showInfo(context, QStringLiteral("Fragebogen-PIN gespeichert."));
      } else {
        toasts->showError(context, QStringLiteral("Fragebogen-PIN konnte nicht gespeichert werden."));
      }
    }
  }
  co_return stored;
}

namespace {

// Keeps the session for as long as the flow runs.
QCoro::Task<bool> setPinOfSession(QPointer<QWidget> context, std::shared_ptr<access::AccessSessionService> session,
                                  OfficeFieldsWriter writeOffice) {
  // setQuestionnairePin takes the session by reference, which stays valid because the shared_ptr
  // parameter lives in this coroutine's frame until the await ends.
  auto setting = setQuestionnairePin(std::move(context), *session, std::move(writeOffice));
  co_return co_await setting;
}

}  // namespace

// Not a coroutine: the locator is read before this returns, so the task holds no reference to it.
QCoro::Task<bool> setQuestionnairePinFrom(ServiceLocator& locator, QPointer<QWidget> context) {
  if (!locator.isRegistered<access::AccessSessionService>()) return refused();
  return setPinOfSession(std::move(context), locator.get<access::AccessSessionService>(),
                         officeFieldsWriterOf(locator));
}

QStringList questionnairePinCardKeywords() {
  return {QStringLiteral("Fragebogen-PIN"), QStringLiteral("Für Tablets, auf denen Patienten unterschreiben"),
          QStringLiteral("PIN vergeben"), QStringLiteral("PIN ändern"), QStringLiteral("Sperrbildschirm")};
}

bool questionnairePinCardVisible(const QString& search) {
  // Splitting at white space makes the word order irrelevant: "tablets pin" gives two words, both
  // found, so the card shows; "pin xyz" fails at the second. A blank search leaves no words and
  // answers true.
  const QStringList words = search.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  const QString haystack = questionnairePinCardKeywords().join(QLatin1Char(' '));
  for (const QString& w : words)
    if (!haystack.contains(w, Qt::CaseInsensitive)) return false;
  return true;
}

QuestionnairePinCard::QuestionnairePinCard(bool hasPin, bool isAdmin, std::function<void()> openDialog,
                                           QWidget* parent)
    : QWidget(parent), hasPin_(hasPin) {
  setObjectName(QStringLiteral("questionnaire_pin_card"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  ui::TextOptions wrap;
  column->addWidget(new ui::ThemedText(
      ui::TextRole::body,
      QStringLiteral("Gilt für Tablets der Praxis, die ein Patient in die Hand bekommt, um Anmeldebogen und Datenschutz "
                     "auszufüllen und zu unterschreiben. Nach dem Fragebogen fragt das Gerät diesen PIN ab, bevor der "
                     "Sperrbildschirm mit den Namen des Teams erscheint — der Patient kommt so nicht in die "
                     "Praxisdaten. Solange keiner vergeben ist, sperrt das Gerät nach dem Fragebogen mit dem eigenen PIN der "
                     "angemeldeten Person; nur wer keinen von beiden hat, kann keinen Fragebogen starten."),
      wrap, body));
  if (!hasPin) {
    auto* chip = new QLabel(QStringLiteral("Noch kein PIN vergeben"), body);
    chip->setObjectName(QStringLiteral("questionnaire_pin_missing"));
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 10px; padding: 2px 10px; }")
                            .arg(kWarning.name()));
    column->addWidget(chip, 0, Qt::AlignLeft);
    chip_ = chip;
  }
  ui::ButtonParams b;
  b.label = hasPin ? QStringLiteral("PIN ändern") : QStringLiteral("PIN vergeben");
  b.icon = ui::icons::password;
  b.onPressed = std::move(openDialog);
  // The button stays in place for others than administrators and carries the reason;
  // storeQuestionnairePin checks the role again.
  if (!isAdmin) b.lockReason = QStringLiteral("Nur Admins vergeben den Fragebogen-PIN.");
  button_ = hasPin ? ui::makeOutlineButton(std::move(b), body) : ui::makeFilledButton(std::move(b), body);
  column->addWidget(button_, 0, Qt::AlignLeft);

  ui::AppCardParams card;
  card.title = QStringLiteral("Fragebogen-PIN");
  card.subtitle = QStringLiteral("Für Tablets, auf denen Patienten unterschreiben");
  card.titleIcon = kTabletIcon;
  card.padding = QMargins(16, 16, 16, 16);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new ui::AppCard(card, body, nullptr, this));
}

namespace {

// Rebuilds the card whenever the device's PIN copies or the acting role change.
class PinSettingsHolder : public QWidget {
 public:
  PinSettingsHolder(std::shared_ptr<access::AccessSessionService> session, OfficeFieldsWriter writeOffice,
                    QWidget* parent)
      : QWidget(parent), session_(std::move(session)), writeOffice_(std::move(writeOffice)) {
    setObjectName(QStringLiteral("settings.questionnaire-pin"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The card is made in show(), so the holder is empty until the subscription delivers an
    // access. Errors of the stream are swallowed and leave the last card standing.
    sub_ = session_->changes().listen([this](const access::ActiveAccess& a) { show(a); }, [](std::exception_ptr) {});
  }

 private:
  void show(const access::ActiveAccess& a) {
    const bool hasPin = a.hasPinAccess();
    const bool admin = access::roleOfAccess(a) == UserRole::admin;
    // shown_ starts as false and false, which is also the real state without a PIN and without an
    // administrator, so card_ must be tested too or the first card would not be built in that
    // case. Changes of the access that touch neither flag keep the card.
    if (card_ && shown_ == std::make_pair(hasPin, admin)) return;
    shown_ = {hasPin, admin};
    delete card_;
    QPointer<PinSettingsHolder> self(this);
    card_ = new QuestionnairePinCard(hasPin, admin, [self] {
      if (self)
        ui::launch(setPinOfSession(QPointer<QWidget>(self.data()), self->session_, self->writeOffice_), self.data());
    }, this);
    layout()->addWidget(card_);
  }

  std::shared_ptr<access::AccessSessionService> session_;
  OfficeFieldsWriter writeOffice_;
  QPointer<QuestionnairePinCard> card_;
  std::pair<bool, bool> shown_;
  Subscription sub_;
};

}  // namespace

QWidget* buildQuestionnairePinSettingsCard(ServiceLocator& locator, QWidget* parent) {
  if (!locator.isRegistered<access::AccessSessionService>()) return nullptr;
  return new PinSettingsHolder(locator.get<access::AccessSessionService>(), officeFieldsWriterOf(locator), parent);
}

}  // namespace tolvane::questionnaires
