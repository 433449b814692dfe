#pragma once
// The patient's record views that the patient page shows in its tabs but
// does not build itself: the records area registers one implementation at
// start-up; without it the page shows its notice for views not built yet.

#include "core/Json.h"
#include "shell/routing/RouteObject.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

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
};

class PatientRecordViews {
 public:
  virtual ~PatientRecordViews() = default;
  // The tab "Bilder / Videos / Dokumente" of a patient (owned by the caller).
  virtual QWidget* createMediaTab(PatientMediaTabParams params) = 0;
  // The answers card "Anamnese" of a patient (owned by the caller).
  virtual QWidget* createAnamnesisCard(AnamnesisCardParams params) = 0;
};

}  // namespace tolvane::shell
