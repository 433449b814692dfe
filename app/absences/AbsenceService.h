#pragma once
// The absence service: finds the booked appointments an absence strands
// and hands them over (to colleagues, cancelled, or knowingly left), and
// the hand-over flow that asks the user what to do. The calendar's absence
// dialog and the staff screens use both.
//
// The hand-over and the absence row it was asked for are written in one
// backend call (`hand_over_appointments`): either every move, cancellation
// and the absence are stored, or nothing is. The backend applies its
// appointment rules to every moved row, so a move onto a colleague's
// booked time refuses the whole hand-over.
//
// UI thread only.

#include "absences/AbsenceHandover.h"
#include "core/Json.h"
#include "core/Stream.h"
#include "model/FeatureEnums.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

class AbsenceService {
 public:
  struct Sources {
    // The shared list of the data window (AppointmentRepository::watchAppointments).
    std::function<Stream<AppointmentItems>()> appointments;
    // TherapistRepository::watchTherapists.
    std::function<Stream<TherapistItems>()> therapists;
    // The practice's scheduling mode; unset: fixed.
    std::function<SchedulingMode()> schedulingMode;
    // A backend procedure: name and parameters, its answer; throws on a refusal.
    std::function<QCoro::Task<Json>(QString, Json)> rpc;
    // Puts the backend's rows of these appointments and of the absence
    // (when given) into the local tables.
    std::function<QCoro::Task<void>(QList<qint64>, std::optional<qint64>)> refreshLocal;
    // Unset: the system clock.
    std::function<DateTime()> now;
    std::chrono::milliseconds timeout{5000};
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  explicit AbsenceService(Sources sources);

  DateTime now() const;
  SchedulingMode schedulingMode() const;

  // First values of the sources (empty after the time-out or an error).
  QCoro::Task<AppointmentItems> loadWindow();
  QCoro::Task<TherapistItems> loadTherapists();

  // The therapist's appointments of the data window that an absence of
  // [start, end] strands (an end at 00:00 covers that whole day).
  QCoro::Task<QList<AppointmentWithDetails>> affectedAppointments(qint64 therapistId, DateTime start, DateTime end);
  QCoro::Task<HandoverPlan> planHandover(QList<AppointmentWithDetails> affected, qint64 absentId);
  QCoro::Task<QList<AppointmentWithDetails>> appointmentsNotFitting(QList<AppointmentWithDetails> appointments,
                                                                    qint64 chosenId, HandoverPlan plan);
  QCoro::Task<QList<Therapist>> candidatesFor(qint64 absentId);

  // One hand-over as the backend stores it.
  struct Write {
    QList<std::pair<qint64, qint64>> transfers;  // appointment id, therapist id
    QList<qint64> cancelIds;
    std::optional<TherapistAbsence> absence;
  };
  // The plan's targets and, with a chosen colleague, the unassigned
  // appointments to that colleague; without one they are cancelled.
  static Write transferWrite(const HandoverPlan& plan, std::optional<qint64> chosenId);
  static Write cancelWrite(const QList<AppointmentWithDetails>& appointments);
  struct Written {
    bool ok = false;
    std::optional<qint64> absenceId;  // the stored absence's id, when one was written
  };
  // All or nothing; the changed rows are then mirrored locally.
  QCoro::Task<Written> write(Write write);

 private:
  Sources sources_;
};

// What the hand-over flow asks the user; the dialogs implement it, tests
// script it.
class HandoverPrompts {
 public:
  virtual ~HandoverPrompts() = default;
  // "Termine betroffen": the choice, none when dismissed.
  virtual QCoro::Task<std::optional<AppointmentConflictAction>> chooseAction(Therapist absent, HandoverPlan plan) = 0;
  // "Termine übergeben an…": the colleague, none when cancelled.
  virtual QCoro::Task<std::optional<Therapist>> chooseColleague(Therapist absent, int count,
                                                                QList<Therapist> candidates) = 0;
  // "Termine passen nicht": true after "Trotzdem übergeben".
  virtual QCoro::Task<bool> confirmMisfits(Therapist chosen, int misfits, int handedOver) = 0;
  virtual void showError(const QString& text) = 0;
  // The asking screen is still there.
  virtual bool mounted() const = 0;
};

enum class HandoverOutcome {
  stop,          // nothing written; the caller stops
  proceed,       // the caller writes its change (the absence was not part of the hand-over)
  absenceSaved,  // the hand-over stored the given absence with it
};

// Asks what to do with the appointments and writes the answer. An empty
// list (or an absent therapist without id) proceeds at once. With an
// absence, a transfer or cancellation stores it in the same call.
QCoro::Task<HandoverOutcome> handOverAppointmentsForAbsence(AbsenceService& service, HandoverPrompts& prompts,
                                                            QList<AppointmentWithDetails> affected, Therapist absent,
                                                            std::optional<TherapistAbsence> absence = std::nullopt);

}  // namespace tolvane
