#pragma once
// The state holder of the page "Nachrichten". It follows the practice's
// templates, messages (e-mails and letter tasks), patients, practice row and
// letter dispatches, and keeps beside that record what the page works with:
// which loads have answered, whether the settings tab is offered, the
// lists' searches and sorts, the patients' feedback, the messaging switch
// and the invoice numbers letter subjects need. Whenever the messages
// change it repairs two things in the background: a held appointment mail
// whose appointments all lie in the past is marked skipped (once, and only
// while it is still held), and the numbers of the invoices that letters
// without a subject stand for are read from the local file.
//
// The sorts go back to date, newest first, when the page stops being the
// one shown (not when its own tabs change); searches and the letter filter
// stay while the page lives. UI thread only.

#include "communication/page/MessageLists.h"
#include "communication/page/PatientFeedback.h"
#include "core/DateTime.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace tolvane {
class BackendClient;
class EntityRepository;
class OfficeService;
class ServiceLocator;
struct Invoice;
}  // namespace tolvane

namespace tolvane::access {
class AccessSessionService;
class PermissionService;
struct ActiveAccess;
}  // namespace tolvane::access

namespace tolvane::communication {

inline constexpr const char* kTemplatesLoadFailedText = "Laden der E-Mail-Vorlagen fehlgeschlagen.";
inline constexpr const char* kSentLoadFailedText = "Laden der versendeten E-Mails fehlgeschlagen.";
inline constexpr const char* kPatientsLoadFailedText = "Laden der Patienten fehlgeschlagen.";
inline constexpr const char* kOfficeLoadFailedText = "Laden der Praxis fehlgeschlagen.";
inline constexpr const char* kLettersLoadFailedText = "Laden der Briefe fehlgeschlagen.";

struct CommunicationState {
  // Until templates, messages, patients and the practice row each answered
  // once (with rows or with an error).
  bool isLoading = true;
  QList<EmailTemplate> emailTemplates;
  QList<SentEmail> sentEmails;
  QList<Patient> patients;  // not deleted
  std::shared_ptr<const Office> office;
  QList<LetterDispatch> letterDispatches;
  QSet<QString> letterFilters;  // the chosen letter status keys
  bool showLetterFilter = false;
  bool sendingLetter = false;
  // Offered the settings tab (see canManageCommunicationSettings).
  bool canManageSettings = false;
  bool messagingEnabled = true;
  ListSort approvalsSort, sentSort, lettersSort, feedbackSort;
  // The three searches' texts, as their fields hold them.
  QString lettersQuery, approvalsQuery, sentQuery;
  QSet<qint64> sendingHeld;  // held mails sent from their row right now
  QHash<qint64, QString> invoiceNumbers;  // of the letters without subject
  bool feedbackLoading = true;
  // Counts up with each change of the feedback rows beside the record
  // (read, hidden, a hide refused), which have no equality of their own.
  int feedbackRevision = 0;
  auto fields() const {
    return std::tie(isLoading, emailTemplates, sentEmails, patients, office, letterDispatches, letterFilters,
                    showLetterFilter, sendingLetter, canManageSettings, messagingEnabled, approvalsSort, sentSort,
                    lettersSort, feedbackSort, lettersQuery, approvalsQuery, sentQuery, sendingHeld, invoiceNumbers,
                    feedbackLoading, feedbackRevision);
  }
  TOLVANE_STATE_RECORD(CommunicationState)
  // "CommunicationState(isLoading: true, emailTemplates: 0, …)": lists by
  // their size, the filters sorted.
  QString toString() const;
};

// Whether the acting person is offered the settings tab: somebody is known
// (a signed-in account's profile, or a chosen local user) and may change
// the practice's settings.
bool canManageCommunicationSettings(const access::ActiveAccess& access, bool mayChangeSettings);

// The letter status keys in the order of their filter chips.
inline const QStringList& letterStatusKeys() {
  static const QStringList keys{QStringLiteral("open"), QStringLiteral("manual"), QStringLiteral("service"),
                                QStringLiteral("failed"), QStringLiteral("withdrawn")};
  return keys;
}

struct CommunicationServices {
  std::shared_ptr<EntityRepository> entities;
  std::shared_ptr<OfficeService> office;
  // Each may be absent: no settings tab without both; no invoice numbers,
  // no feedback.
  std::shared_ptr<access::AccessSessionService> access;
  std::shared_ptr<access::PermissionService> permissions;
  std::function<QList<Invoice>(const QList<qint64>& ids)> invoicesByIds;
  QPointer<BackendClient> client;
  std::function<DateTime()> now = [] { return DateTime::now(); };
  std::function<bool()> lastNameFirst = [] { return false; };
  static CommunicationServices from(ServiceLocator& locator);
};

class CommunicationViewModel : public ui::BaseViewModel<CommunicationState> {
 public:
  CommunicationViewModel(CommunicationServices services, std::shared_ptr<ui::ToastService> toast);
  ~CommunicationViewModel() override;
  void dispose() override;

  // ---- working data beside the record ----
  bool canManageSettings() const { return state().canManageSettings; }
  bool messagingEnabled() const { return state().messagingEnabled; }
  bool feedbackLoading() const { return state().feedbackLoading; }
  const QList<PatientReviewFeedback>& feedback() const { return feedback_; }
  const QHash<qint64, QString>& invoiceNumbers() const { return state().invoiceNumbers; }
  bool lastNameFirst() const { return services_.lastNameFirst(); }

  ui::TextController& lettersSearch() { return lettersSearch_; }
  ui::TextController& approvalsSearch() { return approvalsSearch_; }
  ui::TextController& sentSearch() { return sentSearch_; }

  const ListSort& approvalsSort() const { return state().approvalsSort; }
  const ListSort& sentSort() const { return state().sentSort; }
  const ListSort& lettersSort() const { return state().lettersSort; }
  const ListSort& feedbackSort() const { return state().feedbackSort; }
  void setApprovalsSort(ListSort sort);
  void setSentSort(ListSort sort);
  void setLettersSort(ListSort sort);
  void setFeedbackSort(ListSort sort);

  void toggleLetterFilter();
  void setLetterFilter(const QString& key, bool selected);

  // The page tells whether it is the one shown: leaving it puts the four
  // sorts back to date, newest first.
  void setPageCurrent(bool current);

  // ---- the lists the page shows ----
  QList<SentEmail> releasableHeldMails() const;
  QList<SentEmail> filteredHeldMails() const;
  QList<LetterRow> letterRows() const;
  QList<LetterRow> filteredLetterRows() const;
  // Grouped once per change of the messages, patients or sort.
  const QList<SentMessageGroup>& sentGroups() const;
  // Positions in sentGroups() the sent search keeps.
  QList<qsizetype> filteredSentGroups() const;
  QList<PatientReviewFeedback> sortedFeedback() const;
  int pendingLetters() const;
  int undeliveredCount() const;

  // A held mail sent from its row: its row shows the send running.
  void setSendingHeldMail(qint64 id, bool running);
  bool isSendingHeldMail(qint64 id) const { return state().sendingHeld.contains(id); }

  // ---- actions ----
  // Hides the feedback row on the server; the row leaves the list once it
  // did, else an error toast and the row stays.
  QCoro::Task<void> hidePatientFeedback(PatientReviewFeedback row);
  bool isHidingFeedback(qint64 id) const { return feedbackList_ && feedbackList_->isHiding(id); }

  // The background repairs, run on every change of the messages (public
  // for the tests that hand the rows in).
  void markOutdatedHeldMails(const QList<SentEmail>& messages);
  void loadLetterInvoiceNumbers(const QList<SentEmail>& messages);

 protected:
  // The feedback is read at the page's first show, not when it is built.
  void onActivate() override;

 private:
  void answered(bool& flag);
  bool loadsDone() const;
  void loadFailed(bool* flag, const char* text, std::exception_ptr error);
  void recomputeSettingsRight();
  // The steps of the construction, in their order: the templates, messages
  // and patients; the practice's row; the rights; the messaging switch; the
  // letters; the three searches.
  void listenToMessagesAndPatients();
  void listenToOffice();
  void listenToRights();
  void followMessagingSwitch();
  void listenToLetters();
  void followSearches();
  QCoro::Task<void> markOutdated(qint64 id);
  QCoro::Task<void> loadFeedback();

  CommunicationServices services_;
  bool templatesLoaded_ = false, sentLoaded_ = false, patientsLoaded_ = false, officeLoaded_ = false;
  std::optional<bool> lastAccessKnown_;
  bool wasCurrent_ = true;
  ui::TextController lettersSearch_, approvalsSearch_, sentSearch_;
  std::unique_ptr<PatientFeedbackList> feedbackList_;
  QList<PatientReviewFeedback> feedback_;
  Subscription messagingSub_;
  QSet<qint64> requestedInvoiceIds_;
  QSet<qint64> outdatedMarkedIds_;
  PatientsById patientsById_;

  // The grouping of the sent list, kept while its inputs stay the same.
  struct SentCache {
    QList<SentEmail> messages;
    QList<Patient> patients;
    ListSort sort;
    bool lastNameFirst = false;
    QList<SentMessageGroup> groups;
    bool valid = false;
  };
  mutable SentCache sentCache_;
};

}  // namespace tolvane::communication
