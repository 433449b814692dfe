#pragma once
// The finance page's count of finished statutory prescriptions: the bundle
// list the hand-over panel shows and the figures of the billing tab's badge.
// The page's prescription and appointment lists emit often; a recount runs
// at most once per 400 ms burst (one pending timer absorbs the calls), and
// listeners hear of it only when the list's signature, the flags or the
// figures changed. With statutory billing off the list is empty and the
// figures 0. The finance page's view model holds one and calls
// `scheduleGkvRecount` whenever its lists emit.

#include "appointments/GkvCheck.h"
#include "model/Office.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane {

struct GkvBundleState {
  QList<GkvBillingCandidate> candidates;
  QString signature;
  bool loaded = false;
  bool failed = false;
  qint64 billableCount = 0;
  qint64 billableCents = 0;
  qint64 blockedCount = 0;

  // Equal when the signature, the flags and the figures are.
  bool operator==(const GkvBundleState& o) const;
  QString toString() const;
};

class GkvBundleRecount : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDebounceMs = 400;
  struct Sources {
    std::function<QCoro::Task<QList<GkvBillingCandidate>>()> load;
    std::function<std::optional<Office>()> currentOffice;
    // Runs `then` once after `ms` (a single-shot timer; tests step it).
    std::function<void(int ms, std::function<void()> then)> startTimer;
    // "Kassenrezepte ließen sich nicht berechnen." with the cause.
    std::function<void(const QString& text, std::exception_ptr cause)> showError;
  };

  explicit GkvBundleRecount(Sources sources, QObject* parent = nullptr);

  const GkvBundleState& state() const { return state_; }
  bool recountScheduled() const { return scheduled_; }
  void scheduleGkvRecount();
  // The recount itself (the timer's end runs it).
  QCoro::Task<void> recountGkvPrescriptions();
  // A closed recount takes nothing in any more.
  void close() { closed_ = true; }

 Q_SIGNALS:
  void changed();

 private:
  Sources sources_;
  GkvBundleState state_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace tolvane
