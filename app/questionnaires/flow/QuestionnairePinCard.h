#pragma once
// Setting the practice's questionnaire PIN: the set-PIN flow (the dialog,
// the store, its toast) and the settings card "Fragebogen-PIN" for
// tablets that patients get into their hands. The practice page shows the
// card through the tab slot "settings.questionnaire-pin".
//
// UI thread only.

#include "questionnaires/flow/QuestionnairePin.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::questionnaires {

// The office row's writer of the locator's practice service (false when it
// changed no row or failed).
OfficeFieldsWriter officeFieldsWriterOf(ServiceLocator& locator);

// "Fragebogen-PIN": the set-PIN dialog (four digits under the PIN rules,
// asked twice), then the store. True when a new PIN was stored; a
// cancelled dialog answers false without a message, a refused or failed
// store with "Fragebogen-PIN konnte nicht gespeichert werden.".
QCoro::Task<bool> setQuestionnairePin(QPointer<QWidget> context, access::AccessSessionService& session,
                                      OfficeFieldsWriter writeOffice);
// The same over the access session and practice service of `locator`.
QCoro::Task<bool> setQuestionnairePinFrom(ServiceLocator& locator, QPointer<QWidget> context);

// The card's search words.
QStringList questionnairePinCardKeywords();
// No search, or every word of it found in the keywords (any case).
bool questionnairePinCardVisible(const QString& search);

class QuestionnairePinCard : public QWidget {
  Q_OBJECT
 public:
  QuestionnairePinCard(bool hasPin, bool isAdmin, std::function<void()> openDialog, QWidget* parent = nullptr);
  bool hasPin() const { return hasPin_; }
  QWidget* button() const { return button_; }
  // Whether the "Noch kein PIN vergeben" chip shows.
  bool showsMissingChip() const { return chip_ != nullptr; }

 private:
  bool hasPin_;
  QWidget* button_ = nullptr;
  QWidget* chip_ = nullptr;
};

// The card for the practice page: follows the device's access (the PIN set
// here or synced from elsewhere) and opens the set-PIN flow.
// None without an access session in `locator`.
QWidget* buildQuestionnairePinSettingsCard(ServiceLocator& locator, QWidget* parent);

}  // namespace tolvane::questionnaires
