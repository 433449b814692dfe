#pragma once
// The page "Nachrichten": the practice's outbox in one page. "Freigabe"
// lists the held messages with their send and discard actions, "Gesendet"
// what left the practice (bulk mails as one row), "Einstellungen" the
// message settings and the template list. The lists follow the local rows.

#include "communication/page/MessageLists.h"
#include "communication/page/PatientFeedback.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

#include "core/Stream.h"
#include "ui/feedback/TextController.h"

namespace tolvane {
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::shell {
class PageFrame;
}

namespace tolvane::communication {

class CommunicationPage : public QWidget {
  Q_OBJECT
 public:
  explicit CommunicationPage(ServiceLocator& locator, QWidget* parent = nullptr);
  ~CommunicationPage() override;

  void setRows(QList<SentEmail> messages, QList<Patient> patients);
  void showTab(int index);
  int currentTab() const;
  // The tab's label, with its count as its badge shows it: "Freigabe (1)".
  QString tabLabel(int index) const;
  const QList<SentEmail>& shownHeldMails() const { return held_; }
  const QList<PatientReviewFeedback>& shownFeedback() const { return feedbackRows; }
  const QList<LetterRow>& shownLetters() const { return letters_; }
  const ListSort& letterSort() const { return letterSort_; }
  // A click on a letters header: the other direction when the column
  // already sorts, else the column's first-click direction.
  void sortLettersBy(const QString& key);
  void sortHeldBy(const QString& key);
  void sortSentBy(const QString& key);
  const ListSort& heldSort() const { return heldSort_; }
  const ListSort& sentSort() const { return sentSort_; }
  QList<SentMessageGroup> shownSentGroups() const;

 private:
  void rebuild();
  void rebuildHeld();
  void rebuildSent();
  void openSent(const SentMessageGroup& group);
  void rebuildFeedback();
  void rebuildLetters();
  void tabShown(int index);
  QCoro::Task<void> loadFeedback();

  ServiceLocator& locator_;
  QList<SentEmail> messages_;
  PatientsById patients_;
  QList<SentEmail> held_;
  QList<qsizetype> sentShown_;  // positions in allSent_
  QList<LetterRow> letters_;
  // Grouped once per change of the rows; a keystroke only filters.
  QList<SentMessageGroup> allSent_;
  ListSort heldSort_;
  ListSort sentSort_;
  ListSort letterSort_;
  shell::PageFrame* frame_ = nullptr;
  QList<int> tabCounts_ = QList<int>(5, 0);
  ui::TextController heldSearch_;
  ui::TextController sentSearch_;
  QWidget* heldHintTarget_ = nullptr;
  QWidget* heldRows_ = nullptr;
  QWidget* sentRows_ = nullptr;
  QWidget* feedbackRows_ = nullptr;
  QWidget* letterRows_ = nullptr;
  QList<LetterDispatch> dispatches_;
  Subscription dispatchesSub_;
  std::unique_ptr<PatientFeedbackList> feedback_;
  QList<PatientReviewFeedback> feedbackRows;
  bool feedbackLoaded_ = false;
  Subscription messagesSub_;
  Subscription patientsSub_;
  QList<Patient> patientRows_;
};

void registerCommunicationPage();

}  // namespace tolvane::communication
