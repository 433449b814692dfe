#pragma once
// The page "Nachrichten": the practice's outbox in one page. "Freigabe"
// lists the held messages with their send and discard actions,
// "Briefversand" the letters to print and post, "Gesendet" what left the
// practice (bulk mails as one row), "Feedback" the patients' answers,
// "Einstellungen" the message settings and the template list. The page
// draws what its state holder (CommunicationViewModel) holds.

#include "communication/page/CommunicationViewModel.h"
#include "communication/page/MessageLists.h"
#include "communication/page/PatientFeedback.h"
#include "ui/ViewModelPage.h"

#include <QPointer>
#include <QWidget>

namespace tolvane {
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::shell {
class PageFrame;
}

namespace tolvane::communication {

class CommunicationPage : public ui::ViewModelPageOf<CommunicationViewModel> {
  Q_OBJECT
 public:
  explicit CommunicationPage(ServiceLocator& locator, QWidget* parent = nullptr);
  ~CommunicationPage() override;

  void showTab(int index);
  int currentTab() const;
  // The tabs shown: "Einstellungen" only for those who may change the
  // practice's settings.
  int tabCount() const;
  // The tab's label, with its count as its badge shows it: "Freigabe (1)".
  QString tabLabel(int index) const;
  const QList<SentEmail>& shownHeldMails() const { return held_; }
  const QList<PatientReviewFeedback>& shownFeedback() const { return model().feedback(); }
  const QList<LetterRow>& shownLetters() const { return letters_; }
  const ListSort& letterSort() const { return model().lettersSort(); }
  // A click on a letters header: the other direction when the column
  // already sorts, else the column's first-click direction.
  void sortLettersBy(const QString& key);
  void sortHeldBy(const QString& key);
  void sortSentBy(const QString& key);
  const ListSort& heldSort() const { return model().approvalsSort(); }
  const ListSort& sentSort() const { return model().sentSort(); }
  QList<SentMessageGroup> shownSentGroups() const;

 protected:
  void render() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The tabs, each in its scroll area: "Freigabe", "Briefversand",
  // "Gesendet", "Feedback" and "Einstellungen".
  QWidget* buildHeldTab();
  QWidget* buildLettersTab();
  QWidget* buildSentTab();
  QWidget* buildFeedbackTab();
  QWidget* buildSettingsTab();
  void buildFrame(bool withSettings);
  void rebuildHeld();
  void rebuildSent();
  void openSent(const SentMessageGroup& group);
  void rebuildFeedback();
  void rebuildLetters();
  void rebuildLetterFilter();
  void rebuildTemplates();

  ServiceLocator& locator_;
  QList<SentEmail> held_;
  QList<qsizetype> sentShown_;  // positions in the model's sent groups
  QList<LetterRow> letters_;
  shell::PageFrame* frame_ = nullptr;
  bool frameHasSettings_ = false;
  QList<int> tabCounts_ = QList<int>(5, 0);
  QList<QPointer<QWidget>> views_;
  QWidget* heldHintTarget_ = nullptr;
  QWidget* heldRows_ = nullptr;
  QWidget* sentRows_ = nullptr;
  QWidget* feedbackRows_ = nullptr;
  QWidget* letterFilterBar_ = nullptr;
  QWidget* letterRows_ = nullptr;
  QWidget* templateTiles_ = nullptr;
};

}  // namespace tolvane::communication
