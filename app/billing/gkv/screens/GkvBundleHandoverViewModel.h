#pragma once
// The state and the actions of the hand-over panel (tab "Kassen-Bündelung"),
// without widgets: what the panel shows for its inputs, the acceptance
// office cache it groups by, and the hand-over, take-back and list actions
// with their busy keys and messages. A partial hand-over is never reported
// as done. The widget shows `view()` and calls the actions.

#include "billing/gkv/GkvAcceptanceOfficeCache.h"
#include "billing/gkv/screens/GkvBundleHandover.h"
#include "billing/gkv/screens/GkvBundleRules.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane {

struct GkvBundleInputs {
  QList<GkvBillingCandidate> candidates;
  bool loaded = false;
  bool failed = false;
  std::optional<Office> office;
};

struct GkvBundleView {
  enum class Body { loading, failed, groups, empty };
  Body body = Body::loading;
  QList<GkvBundleOfficeGroup> groups;
  QList<GkvBillingCandidate> handedOver;  // the last 60 days, newest first
  bool handedOverExpanded = false;
  std::optional<QString> busyKey;
  std::optional<QString> listBusyKey;

  bool actionsEnabled() const { return !busyKey.has_value(); }
};

class GkvBundleHandoverViewModel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kHandedOverDays = 60;
  struct Sources {
    GkvAcceptanceOfficeCache::Loader loadDestinations;
    // The hand-over writes (GkvBundleHandover over the entity repository).
    std::function<QCoro::Task<GkvHandoverResult>(QList<qint64>)> markHandedOver;
    std::function<QCoro::Task<bool>(qint64)> undoHandover;
    // The message dialog: true when confirmed.
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirm)> confirm;
    std::function<void(const QString& text)> showInfo;
    std::function<void(const QString& text, std::exception_ptr cause)> showError;
    std::function<DateTime()> now;
  };

  explicit GkvBundleHandoverViewModel(Sources sources, QObject* parent = nullptr);

  // New inputs from the finance page; reloads the destinations when needed.
  void setInputs(GkvBundleInputs inputs);
  GkvBundleView view() const;
  const GkvAcceptanceOfficeCache& officeCache() const { return cache_; }

  void toggleHandedOver();
  QCoro::Task<void> markGroupHandedOver(GkvBundleOfficeGroup group);
  QCoro::Task<void> undoHandover(GkvBillingCandidate candidate);
  // Runs `build` for the group's list while the group's menu shows busy;
  // a failure shows "Die Rezeptliste ließ sich nicht erstellen.".
  QCoro::Task<void> withPrescriptionList(QString destinationKey, std::function<QCoro::Task<void>()> build);

  // The confirmation text of a hand-over.
  static QString handoverQuestion(qsizetype count, const QString& label);

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<void> reloadAcceptanceOffices();

  Sources sources_;
  GkvAcceptanceOfficeCache cache_;
  GkvBundleInputs inputs_;
  bool expanded_ = false;
  std::optional<QString> busyKey_;
  std::optional<QString> listBusyKey_;
};

}  // namespace tolvane
