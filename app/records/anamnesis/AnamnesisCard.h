#pragma once
// The answers card "Anamnese" ("Beruf & Lebensweise"): the current
// anamnesis read-only, an edit mode on a click, and the host's save of the
// edited answers. On the patient page it registers its edits with the
// page's edit holder, so the page's save button and unsaved-changes
// question cover them; on the appointment page it has its own buttons.

#include "core/Json.h"
#include "core/Stream.h"
#include "model/PatientRecords.h"
#include "records/anamnesis/AnamnesisAnswers.h"
#include "shell/PatientRecordViews.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tolvane::records {

class AnamnesisCard : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::function<QCoro::Task<bool>(Json answers)> save;
    QPointer<shell::AnamnesisEditHolder> holder;
    bool ownButtons = false;
  };
  explicit AnamnesisCard(Params params, QWidget* parent = nullptr);
  ~AnamnesisCard() override;

  // The patient's signature rows; the read view follows the current one.
  void setSignatures(const QList<PatientSignature>& rows);
  const Json& storedAnswers() const { return stored_; }

  // Edit mode; 80 ms later the input of `focusKey` takes the focus.
  void startEditing(const QString& focusKey = QString());
  Json currentAnswers() const;
  // Runs the host's save once at a time; leaves edit mode on success.
  QCoro::Task<bool> save();
  void cancelEditing();

  bool editing() const { return edit_.has_value(); }
  bool saving() const { return saving_; }
  AnamnesisEditState* editState() { return edit_ ? &*edit_ : nullptr; }
  // The input a key is edited in (tests and the delayed focus).
  QWidget* inputOf(const QString& key) const { return inputs_.value(key).data(); }
  void setSaveAction(std::function<QCoro::Task<bool>(Json answers)> save) { params_.save = std::move(save); }
  // A feed that lives as long as the card.
  void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

 private:
  void rebuild();
  void buildReadView(QVBoxLayout* into);
  void buildEditView(QVBoxLayout* into);
  void releaseHolder();

  Params params_;
  Json stored_ = Json::object();
  std::optional<AnamnesisEditState> edit_;
  bool saving_ = false;
  QVBoxLayout* body_ = nullptr;
  QMap<QString, QPointer<QWidget>> inputs_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace tolvane::records
