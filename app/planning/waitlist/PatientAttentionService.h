#pragma once
// Which waitlist entries have a fitting free slot now, and the earliest
// such slot of one entry. The service keeps the latest values of its
// sources (entries, therapists with their schedules, patients,
// appointments, the practice, prescriptions, invoices), recomputes the
// matched set whenever one of them changes and once a minute from its
// clock (so a slot that has passed loses its mark), and hands the set on
// through `watch`. The calendar's "Warteliste" count follows the same set.
// UI thread only.

#include "core/StateHolder.h"
#include "core/Stream.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/readmodels/WaitlistMatching.h"
#include "model/Invoice.h"
#include "model/Office.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace tolvane {

class AvailabilityTextParser;
class HolidayService;
class ServiceLocator;

// One set of the sources at one moment. The appointments and prescriptions
// are the lists the calendar and the open-item counts hold, shared.
struct WaitlistSnapshot {
  QList<WaitlistEntry> entries;
  QList<TherapistWithDetails> therapists;
  SharedList<Patient> patients;
  SharedList<Appointment> appointments;
  std::optional<Office> office;
  PrescriptionItems prescriptions;
  QList<Invoice> invoices;
};

// The rules of the match over one snapshot (held by reference).
WaitlistMatchRules waitlistRulesFor(const WaitlistSnapshot& snapshot, const AvailabilityTextParser& parser,
                                    HolidayService& holidays);
// Copies of the patients the entries name (of the shared rows of all).
QList<Patient> patientsOfEntries(const SharedList<Patient>& patients, const QList<WaitlistEntry>& entries);
// The appointments that can meet a slot between today and day 14.
QList<Appointment> appointmentsOfTheNextTwoWeeks(const SharedList<Appointment>& appointments, const DateTime& now);

struct PatientAttentionSources {
  Stream<QList<WaitlistEntry>> entries;
  Stream<TherapistItems> therapists;
  Stream<SharedList<Patient>> patients;
  Stream<SharedList<Appointment>> appointments;
  Stream<std::optional<Office>> office;
  Stream<PrescriptionItems> prescriptions;
  Stream<QList<Invoice>> invoices;
  std::function<DateTime()> now;
  // Starts the minute tick; none in tests, which call `recompute` themselves.
  bool minuteTimer = true;
};
PatientAttentionSources patientAttentionSourcesFrom(ServiceLocator& locator);

class PatientAttentionService : public QObject {
  Q_OBJECT
 public:
  PatientAttentionService(PatientAttentionSources sources, const AvailabilityTextParser& parser,
                          HolidayService& holidays);
  ~PatientAttentionService() override;

  // The ids of the entries with a free slot; the current set first.
  Stream<QSet<qint64>> watch() const;
  const QSet<qint64>& matched() const { return matched_; }
  // The earliest free slot of the entry over the latest values.
  std::optional<WaitlistSlot> nextFreeSlot(const WaitlistEntry& entry) const;
  void recompute();
  const WaitlistSnapshot& snapshot() const { return snapshot_; }
  // Hands every new matched set on (kept as long as the service).
  void forwardTo(std::function<void(const QSet<qint64>&)> sink);

 private:
  PatientAttentionSources sources_;
  const AvailabilityTextParser& parser_;
  HolidayService& holidays_;
  WaitlistSnapshot snapshot_;
  QSet<qint64> matched_;
  bool computed_ = false;
  StreamController<QSet<qint64>> changes_{Replay::Latest};
  std::vector<Subscription> subscriptions_;
  QTimer* minute_ = nullptr;
};

}  // namespace tolvane
