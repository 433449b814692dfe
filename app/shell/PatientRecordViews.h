#pragma once
// The patient's record views that the patient page shows in its tabs but
// does not build itself: the records area registers one implementation at
// start-up; without it the page shows its notice for views not built yet.

#include "core/Json.h"
#include "model/PatientRecords.h"
#include "shell/routing/RouteObject.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::shell {

struct PatientMediaTabParams {
  qint64 patientId = 0;
  bool editable = true;
  std::function<void(const RouteObject&)> pushRoute;
};

// The patient page's hold on an anamnesis being edited in its tab, so that
// the page's own save button and its unsaved-changes question cover the
// card's edits. Set by the card when editing begins, cleared when it ends.
class AnamnesisEditHolder : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The card's answers as they would be saved; unset while nobody edits.
  std::function<Json()> currentAnswers;
  QString baseline;  // JSON text of the answers when editing began
  std::function<void()> discard;
  std::function<void()> save;
  QPointer<QObject> owner;  // the card that set the entries

  bool editing() const { return bool(currentAnswers); }
  bool hasUnsavedChanges() const { return currentAnswers && jsonText(currentAnswers()) != baseline; }
  void clear() {
    currentAnswers = nullptr;
    baseline.clear();
    discard = nullptr;
    save = nullptr;
    owner = nullptr;
  }
  void notify() { Q_EMIT changed(); }
  // Saving or discarding ends the edit and clears these entries: each runs
  // from a copy, never from the member it empties.
  void runSave() const {
    if (auto f = save) f();
  }
  void runDiscard() const {
    if (auto f = discard) f();
  }

 Q_SIGNALS:
  void changed();
};

struct AnamnesisCardParams {
  qint64 patientId = 0;
  // The host's save of the edited answers; true keeps nothing in edit mode.
  // Unset: the records' own save of a new anamnesis row.
  std::function<QCoro::Task<bool>(Json answers)> save;
  AnamnesisEditHolder* editHolder = nullptr;  // the patient page's; none elsewhere
  bool ownButtons = false;  // "Speichern" and "Abbrechen" on the card itself
  // The prescription the answers are taken for (an appointment's): the
  // records' own save marks its anamnesis completed, as the questionnaire
  // does, so that the appointment no longer asks for one.
  std::optional<qint64> prescriptionId;
};

struct ComplaintsCardParams {
  qint64 patientId = 0;
  std::function<void(const RouteObject&)> pushRoute;
};

// One proposed change of a master-data field, as the patient page found it.
struct ProposedFieldRow {
  QString key;
  QString label;
  QString proposedValue;
  QString currentValue;  // "–" when the patient has none
  qint64 proposalId = 0;
};

// What the review panel shows and the page's operations it calls; the
// page hands it again whenever its proposals or its patient change.
struct ProposalReviewInputs {
  QList<ProposedFieldRow> rows;
  QList<PatientSignature> proposals;           // questionnaire proposals still differing
  QList<PatientSignature> complaintProposals;  // with at least one complaint item
  QString patientName;
  std::function<QCoro::Task<bool>(PatientSignature proposal, QString key)> applyField;
  std::function<QCoro::Task<void>(PatientSignature proposal, QSet<QString> takenOver)> setReviewStatus;
  std::function<QCoro::Task<void>(PatientSignature proposal, QSet<int> accepted)> acceptComplaintItems;
  std::function<QCoro::Task<void>()> rejectAll;
  std::function<void(QString)> info;
};

class ProposalReviewView : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void setInputs(ProposalReviewInputs inputs) = 0;
};

class PatientRecordViews {
 public:
  virtual ~PatientRecordViews() = default;
  // The tab "Bilder / Videos / Dokumente" of a patient (owned by the caller).
  virtual QWidget* createMediaTab(PatientMediaTabParams params) = 0;
  // The answers card "Anamnese" of a patient (owned by the caller).
  virtual QWidget* createAnamnesisCard(AnamnesisCardParams params) = 0;
  // The card "Beschwerden" with the marks of the open complaints; none
  // where the records do not offer it.
  virtual QWidget* createComplaintsCard(ComplaintsCardParams) { return nullptr; }
  // The panel "Änderungswünsche" (owned by the caller); none where the
  // records do not offer it.
  virtual ProposalReviewView* createProposalReviewPanel() { return nullptr; }
  // The patient's profile picture stored and written to `image_url` (the
  // picture it replaces goes); its address, or none when it failed.
  virtual QCoro::Task<std::optional<QString>> uploadAvatar(qint64 officeId, qint64 patientId, QByteArray picture,
                                                           QString previousUrl) = 0;
  // `image_url` cleared and the file removed; true when the row was written.
  virtual QCoro::Task<bool> removeAvatar(qint64 officeId, qint64 patientId, QString currentUrl) = 0;

  // The patient's media store for the pages beside the patient page (the
  // appointment page): a shrunk JPEG stored with its row (none when not
  // stored; a file without its row is removed again), the media reloaded
  // from the backend (false when it could not be read), a PDF filed among
  // the patient's documents (the stored row, none when not stored).
  virtual QCoro::Task<std::optional<PatientImage>> storePicture(qint64 officeId, qint64 patientId, QByteArray jpeg) = 0;
  virtual QCoro::Task<bool> reloadMedia(qint64 patientId) = 0;
  // A video (its extension as recorded or picked) among the patient's media; true when stored.
  virtual QCoro::Task<bool> storeVideo(qint64 officeId, qint64 patientId, QByteArray video, QString extension) = 0;
  virtual QCoro::Task<std::optional<PatientImage>> fileDocument(qint64 officeId, qint64 patientId, QByteArray pdf,
                                                                QString title, QString note) = 0;
  // A filed medium taken back out of the patient's documents, its file
  // removed with it; false when it stays.
  virtual QCoro::Task<bool> withdrawMedium(qint64 patientImageId) = 0;
};

}  // namespace tolvane::shell
