#pragma once
// The read side of appointments: lists of shared AppointmentWithDetails
// items (AppointmentItems, see core/SharedItems.h), each appointment with its
// therapist, patient, room, treatments, complaint and the marks of
// AppointmentFlags.h. A new list shares every item that did not change with
// the list before and names the appointment ids that changed, joined or
// left. Three streams:
//
//   - the practice's appointments of the data window for the calendar:
//     built once, shared by every screen and kept running by the
//     repository's own listener, so a screen that opens later gets the
//     current list at once and the list keeps following the tables after
//     any screen closes;
//   - the appointments of one patient, and those of one prescription (with
//     the patient-wide marks worked out over all of the patient's
//     appointments): a new pipeline per call.
//
// Writes of appointments do not come through here; they reach these streams
// through the local tables. UI thread only.

#include "core/DateTime.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/AppointmentFlags.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/ReadModelStreams.h"
#include "data/repositories/StreamCombiner.h"
#include "db/TableDaos.h"
#include "model/Appointment.h"
#include "model/Office.h"

#include <QFuture>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tolvane {

class EntityRepository;
class JoinTableRepository;

namespace db {
class AppDatabase;
class AppointmentDao;
class Connection;
class PrescriptionDao;
}  // namespace db

// What the calendar's grid takes its hours, columns and scale from, as the
// start read it from the local file beside the first view's rows: the
// therapists' schedules and the office rows (the one shown follows from
// the user signed in when the calendar opens).
struct FirstGridSettings {
  TherapistItems schedules;
  db::OfficeChoice offices;
};

// The rows of the calendar's first view read before the repository exists:
// at the start, from the local file as the last run left it, beside the
// embedded backend's start and the window's build, which the read would
// otherwise follow. The repository's first view takes them where they were
// read from its own file for its days and its data window's start; in any
// other case, and when the read failed, it reads them itself.
class FirstViewReadAhead {
 public:
  // Begins the read of the days [from, to) of the file at `path`, opened
  // with `appKey`, on a thread of the global pool; `windowStart` gives the
  // data window's start from the file (run on that thread). A file whose
  // schema is not the current one is not read (its opening upgrades it).
  // The grid's settings are read first (see FirstGridSettings).
  static std::shared_ptr<FirstViewReadAhead> begin(
      const QString& path, const QString& appKey, const std::pair<DateTime, DateTime>& days,
      std::function<std::optional<DateTime>(db::Connection&)> windowStart);
  ~FirstViewReadAhead();
  FirstViewReadAhead(const FirstViewReadAhead&) = delete;
  FirstViewReadAhead& operator=(const FirstViewReadAhead&) = delete;

  // The file the rows are read from.
  const QString& path() const;
  // The grid's settings' read, once: a later call gets an empty future. It
  // finishes without a result when the read failed or was not made.
  QFuture<FirstGridSettings> takeGridSettings();

  struct State;

 private:
  friend class AppointmentRepository;
  explicit FirstViewReadAhead(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// The grid's settings read ahead, for the first calendar that opens.
class FirstGridSettingsAhead {
 public:
  explicit FirstGridSettingsAhead(QFuture<FirstGridSettings> read) : read_(std::move(read)) {}

  // What the calendar's schedules and office streams give first, with the
  // office `officeUserId`'s profile names (the user whose office those
  // streams follow).
  struct Values {
    TherapistItems schedules;
    std::optional<Office> office;
  };
  // The values read ahead, once, where that read has ended with them.
  std::optional<Values> take(const std::optional<QString>& officeUserId);
  // The same values read now on `c` (throws what the reads throw).
  static Values read(db::Connection& c, const std::optional<QString>& officeUserId);

 private:
  QFuture<FirstGridSettings> read_;
};

// The calendar's focus period [start, end): from the first day of the month
// before the date's month to the first day of the fourth month after it.
struct FocusWindow {
  DateTime start;
  DateTime end;
  static FocusWindow around(const DateTime& date);
  bool operator==(const FocusWindow&) const = default;
};

// Ids (ascending, distinct) of the patients with an active appointment that
// starts before `windowStart`: such a patient's next visit is not the first.
QList<qint64> patientsWithEarlierAppointments(db::AppDatabase& database, const DateTime& windowStart);
// The same set, followed through the appointment table's writes (50 ms
// debounce): a write of known rows looks at those rows alone, any other
// write reads everything again. Delivers when the set changed.
Stream<QList<qint64>> watchPatientsWithEarlierAppointments(db::AppDatabase& database, const DateTime& windowStart);

class AppointmentRepository {
 public:
  // What the appointment marks need from areas above the data layer. Each
  // stream may be left empty; it then stands for "nothing" (no patient with
  // base consent, no held e-mail, no treatment clauses, no statutory
  // field check).
  struct Sources {
    // Ids of the patients whose privacy and consent signatures are current.
    std::function<Stream<QList<qint64>>()> patientsWithCompleteBaseConsent;
    // Ids of the appointments named in e-mails held for approval.
    std::function<Stream<QList<qint64>>()> heldEmailAppointmentIds;
    // One ConsentRules value, or an empty list without treatment clauses.
    std::function<Stream<QList<ConsentRules>>()> consentRules;
    // The completeness check of a prescription.
    PrescriptionFieldCheckFn prescriptionFieldCheck;
    // The start of the data window; none keeps everything.
    std::function<std::optional<DateTime>()> dataWindowStart;
    // The days [from, to) the calendar shows first. With them the calendar
    // events are built first from those days' appointments alone (see
    // `watchFirstView`), and the whole list is read only after that list
    // has been handed over and one turn of the event loop has passed (the
    // calendar's first frame); every stream of the repository waits for it.
    // Empty: the whole list at once.
    std::function<std::optional<std::pair<DateTime, DateTime>>()> firstViewDays;
    // Called once when the whole read starts (at once without a first view):
    // what else waits for the first frame may read now.
    std::function<void()> wholeReadStarted;
    // The first view's rows as the start read them ahead; taken (and let
    // go) by the first first view.
    std::shared_ptr<FirstViewReadAhead> firstViewReadAhead;
  };

  static constexpr qsizetype kPrescriptionChunk = 500;

  // The ids of the appointments named in e-mails held for release
  // (heldAppointmentIds of every message row), ascending; delivered again
  // only when the list changed. The source `heldEmailAppointmentIds` of the
  // running application.
  static Stream<QList<qint64>> watchHeldAppointmentIds(EntityRepository& entities);

  // Starts the calendar stream and the repository's own listener on it.
  AppointmentRepository(EntityRepository& entities, JoinTableRepository& joins, const StreamCombiner& combiner,
                        db::AppointmentDao& appointments, db::PrescriptionDao& prescriptions, Sources sources = {});
  ~AppointmentRepository();
  AppointmentRepository(const AppointmentRepository&) = delete;
  AppointmentRepository& operator=(const AppointmentRepository&) = delete;

  // The calendar's appointments of the data window, shared; the same stream
  // until the entity repository hands out a new windowed appointment stream
  // or `resetStreams` runs.
  Stream<AppointmentItems> watchAppointments();
  // Without a data window the calendar stream; otherwise the same
  // combination built from the complete local appointment and prescription
  // tables (a new pipeline per call, for one-off reads over all rows).
  Stream<AppointmentItems> watchAppointmentsUnwindowed();
  // Every appointment row of the patient (soft-deleted ones included).
  Stream<AppointmentItems> watchAppointmentsOfPatient(qint64 patientId);
  // The prescription's appointments; first, last and unit positions are
  // worked out over every appointment of its patients.
  Stream<AppointmentItems> watchAppointmentsOfPrescription(qint64 prescriptionId);

  // The common pipeline of the three streams. Each pipeline keeps its own
  // AppointmentDetailsBuilder, so a change of a few rows maps only the
  // appointments it can affect.
  Stream<AppointmentItems> combineAppointments(Stream<SharedList<Appointment>> appointments,
                                               Stream<SharedList<Prescription>> prescriptions, bool withEarlierPatients);
  // The mapping of one combination in full. Appointments that cannot be
  // joined (no therapist; a non-blocker without patient) are left out.
  // `now` is taken once per combination.
  static AppointmentItems buildAppointmentsWithDetails(
      const QList<Appointment>& appointments, const AppointmentRelatedData& related,
      const PrescriptionFieldCheckFn& fieldCheck = {}, const DateTime& now = DateTime::now());

  // The items of the appointments that start in [from, to), and of every
  // appointment of the data window that shares a patient or a prescription
  // with one of them (the marks look at those), read and mapped from these
  // rows alone. Each of them equals the item of the same appointment in the
  // calendar list: the first frame shows what the settled calendar shows.
  // One list, then the end.
  Stream<AppointmentItems> watchFirstView(const DateTime& from, const DateTime& to);

  // Forgets the calendar stream and starts it and its listener again (after
  // a change of the data window, once the entity caches were reset).
  void resetStreams();

  // The latest list the repository's own listener received.
  const AppointmentItems& calendarAppointments() const { return calendarAppointments_; }
  const FocusWindow& focusWindow() const { return focusWindow_; }
  // Moves the focus window around the date; rebuilds the calendar events
  // when the window changed.
  void setFocusDate(const DateTime& date);
  // The focus window around the current date (the calendar page is gone).
  void resetFocusToNow();
  // Called with the calendar list and the focus window whenever the
  // calendar's events must be built again: after every new list and after a
  // move of the focus window.
  void setCalendarRebuild(std::function<void(const AppointmentItems&, const FocusWindow&)> rebuild);

 private:
  Stream<SharedList<Prescription>> prescriptionsOf(Stream<SharedList<Appointment>> appointments) const;
  // The calendar's prescriptions: the data window's live rows as digests.
  Stream<SharedList<PrescriptionDigest>> calendarPrescriptions();
  Stream<AppointmentItems> combineAppointmentDigests(Stream<SharedList<Appointment>> appointments,
                                                     Stream<SharedList<PrescriptionDigest>> prescriptions,
                                                     bool withEarlierPatients);
  Stream<AppointmentItems> combineWith(Stream<SharedList<Appointment>> appointments,
                                       Stream<SharedList<PrescriptionDigest>> prescriptions, Stream<SharedList<Patient>> patients,
                                       Stream<QList<AppointmentTreatment>> links,
                                       Stream<QList<qint64>> earlierPatients,
                                       // Items only of the rows that start in [first, second):
                                       // the other rows lend their visits to the marks.
                                       std::optional<std::pair<DateTime, DateTime>> startingWithin = std::nullopt);
  Stream<AppointmentItems> calendarStream();
  void startKeepAlive();
  void startFirstView(const std::pair<DateTime, DateTime>& days);
  // While the calendar's list holds no row (an empty device's first load):
  // the first view's days read again after a write of the appointment
  // table, and shown until the whole list brings rows.
  void readStoredWeek();
  void openFullRead();
  void rebuildCalendarEvents();

  EntityRepository* entities_;
  JoinTableRepository* joins_;
  const StreamCombiner* combiner_;
  db::AppointmentDao* appointmentDao_;
  db::PrescriptionDao* prescriptionDao_;
  Sources sources_;

  std::optional<Stream<AppointmentItems>> memoised_;
  std::optional<Stream<SharedList<Appointment>>> memoisedSource_;
  Subscription keepAlive_;
  AppointmentItems calendarAppointments_;
  // The first view's listener, and the gate the whole list waits behind
  // (open without a first view, and for good once opened).
  Subscription firstView_;
  Subscription heldAlive_;
  std::shared_ptr<StreamController<bool>> fullReadGate_ = std::make_shared<StreamController<bool>>(Replay::Latest);
  bool wholeListArrived_ = false;
  bool fullReadOpen_ = false;
  // The stored week (readStoredWeek): the first view's days, the listener
  // on the table's writes, the read running (the first view itself until
  // its frame) and whether a write came while it ran; whether the calendar
  // shows that week, and whether a whole list with rows has come (which
  // ends it for good).
  std::optional<std::pair<DateTime, DateTime>> firstViewDays_;
  Subscription weekOnWrites_;
  Subscription weekRead_;
  bool weekReading_ = false;
  bool weekWrittenAgain_ = false;
  bool showsStoredWeek_ = false;
  bool wholeListHasRows_ = false;
  FocusWindow focusWindow_;
  std::function<void(const AppointmentItems&, const FocusWindow&)> rebuild_;
  // Streams handed out hold it weakly: a pipeline built after the
  // repository is gone ends at once.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tolvane
