#pragma once
// The notice of what patients sent through the questionnaire, on top of
// the patient page's tabs: "Fragebogen vom … eingegangen" (or "Anamnese",
// or both), how many submissions differ from the patient's file, and the
// buttons "Angaben prüfen", "Ansehen" and "Gesehen". The rules are free
// functions over the page's state; the banner only draws them and hands
// its buttons to the page. UI thread only.

#include "core/DateTime.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace tolvane::patients {

struct PatientDetailState;

struct QuestionnaireNoticeInputs {
  // Latest signed_at of the pending questionnaire and complaint proposals.
  std::optional<DateTime> questionnaireDate;
  // Latest signed_at of the anamneses nobody has marked as seen.
  std::optional<DateTime> anamnesisDate;
  bool hasPendingQuestionnaire = false;
  int differenceCount = 0;  // questionnaireChangeCount (PatientPageRules.h)
  bool operator==(const QuestionnaireNoticeInputs&) const = default;
};
QuestionnaireNoticeInputs questionnaireNoticeInputs(const PatientDetailState& state);

inline const QString kReviewChangesLabel = QStringLiteral("Angaben prüfen");
inline const QString kShowAnamnesisLabel = QStringLiteral("Ansehen");
inline const QString kSeenLabel = QStringLiteral("Gesehen");

struct QuestionnaireNoticeContent {
  QString title;
  QString subtitle;
  QStringList buttons;  // in their order; the first is the filled one
  bool operator==(const QuestionnaireNoticeContent&) const = default;
};
// None without any date: the banner then takes no space.
std::optional<QuestionnaireNoticeContent> questionnaireNoticeContent(const QuestionnaireNoticeInputs& inputs);
// The buttons stand beside the text from 700 (one button) or 900 (more).
bool noticeButtonsBesideText(int width, int buttonCount);

class QuestionnaireNoticeBanner : public QWidget {
  Q_OBJECT
 public:
  // `onButton` gets the pressed button's label.
  explicit QuestionnaireNoticeBanner(std::function<void(const QString&)> onButton, QWidget* parent = nullptr);
  void setInputs(const QuestionnaireNoticeInputs& inputs);
  const std::optional<QuestionnaireNoticeContent>& content() const { return content_; }
  // The buttons' widgets by label, for the wiring tests.
  QWidget* button(const QString& label) const;
  bool buttonsBesideText() const { return beside_; }

 Q_SIGNALS:
  // The banner came or went.
  void shownChanged(bool shown);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setShown(bool shown);
  void rebuildButtons();
  void placeButtons();

  std::function<void(const QString&)> onButton_;
  std::optional<QuestionnaireNoticeInputs> inputs_;
  std::optional<QuestionnaireNoticeContent> content_;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* lineButtons_ = nullptr;   // beside the text
  QWidget* belowButtons_ = nullptr;  // on their own line
  QList<QPointer<QWidget>> buttons_;
  QStringList buttonLabels_;
  bool beside_ = false;
  bool placed_ = false;  // the buttons stand where beside_ says
};

}  // namespace tolvane::patients
