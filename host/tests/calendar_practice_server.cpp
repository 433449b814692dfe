// The backend of the calendar window test: a local backend on a loopback
// port with a small practice (three therapists with working hours, one
// absence, one meeting, a week of appointments around today). Prints
//   READY <base url> <anon key> <e-mail> <tile colour #RRGGBB> <ended tile colour>
// and, once the application asked for a login link to that address, the
// link's destination (the application's own callback, which a second start
// of the program hands to the running window):
//   LINK <de.velmor.praxis://login-callback?...>
// Runs until standard input closes or it is ended.
// With --appointments-next-week the week of appointments is the next one.
// With --first-day it serves the first working day's practice instead
// (first_day_fixture.h: one therapist, two treatments, one booked patient).
// With --prescription it serves that practice without the booking and with
// one statutorily insured patient, Anna Schmidt, who has no prescription
// yet; the input line "PRESCRIPTIONS" prints her stored prescriptions:
//   PRESCRIPTIONS <count> <number of appointments of the last> <its treatment rows as short name x count,…>
// With --own-therapist it serves the first working day's practice to Lea
// Sommer's own account (role therapist, her row's e-mail address) beside a
// colleague, Karla Test; Lea unlocks by the PIN 2580. READY and LINK then
// name her address.
// With --service-block it serves the first working day's practice with one
// Heilpraktiker service block of two positions.
// With --patient-page it serves the first working day's practice with three
// patients: Eva Meier (statutory, full master data, a running prescription
// of ten with both treatments and one planned appointment on it), a second
// "Eva Meier" entered twice by mistake (phone only, one appointment) and
// Paul Richter (one appointment), stored with the ids 1, 2 and 3; the input
// line "PATIENTS" prints the live patients by id with their live
// appointments and whether their phone number is still the one stored here
// (the program writes its fields encrypted), and the practice's live
// appointments:
//   PATIENTS <id:appointments:seeded|changed,…> APPOINTMENTS <count>
// The input line "PATIENT <last name>" prints that patient's birth date and
// address, opened with the practice's key:
//   PATIENT <last name> birth=<yyyy-MM-dd> zip=<zip> street=<street> house=<number>
// With --sealed-patients the patients' names are stored encrypted under the
// practice's key, as another device of the practice writes them; with
// --before-practice-keys too, the practice has no key and the names are
// under another device's own key.
// The input line "OUTBOX" prints the mails in the backend's outbox and its
// sent e-mails: OUTBOX <mails> SENT <rows>.
// The input line "FEEDBACK" prints the feedback rows and how many of their
// pictures lie in the practice's private folder: FEEDBACK <rows> PICTURES <n>.
// With --questionnaire-pin the practice has the questionnaire PIN 2468, so
// that a questionnaire can be started in the app.
// With --bundle-preview the practice also shows the statutory bundling
// preview (its invoices page then has the tab "Kassen-Bündelung").
// With --issued-invoice (beside --patient-page) Eva Meier's prescription is
// billed: an issued invoice R2601-7 of 90,00 € with one position, still
// waiting for its money (with --overdue-invoice issued 20 days ago: past
// its due date, no reminder sent).
// With --no-show (beside --patient-page) Eva Meier missed an appointment two
// days ago, without prescription, and the practice bills a no-show with a
// fixed fee of 25,00 €. The input line "INVOICES" prints the live invoices:
//   INVOICES <status:total cents,…>
// The input line "REPORTS" prints how many appointments carry a report and
// their statuses: REPORTS <count> <status,…>
// The input line "SIGNATURES" prints the live signature rows' document
// types, whether each holds a signature picture and whether its signed PDF
// was filed: SIGNATURES <type:picture|none[:pdf],…>
// The input line "DOCUMENT <type>" prints the practice's live documents of
// the type and the last line of the newest one's text:
//   DOCUMENT <type> <rows> <last line>
// With --proposal (beside --patient-page) Eva Meier proposed a new phone
// number, 0307654321, through the questionnaire an hour ago (pending). The
// input line "COMPLAINTS" prints the patients' complaints and the review
// statuses of the questionnaire proposals:
//   COMPLAINTS <open> <completed> <deleted> PROPOSALS <status,…> PHONE <seeded|changed>
// With --availability beside --proposal the proposal also gives Eva's
// availability, "vormittags, nicht mittwochs". With --received-anamnesis
// (beside --patient-page) Eva sent her anamnesis from outside half an hour
// ago (received, not yet seen).
// With --booking-request it serves the first working day's practice with
// online booking "Mit Bestätigung" and one booking request of Karl Muster
// (an e-mail address on file) an hour after his booked appointment, or on
// the next working day when that would lie past the working time; the
// input line "REQUESTS" prints the request's status and the answer e-mails
// held for release:
//   REQUESTS <status> HELD <number of held booking answers>

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/PinHash.h"
#include "first_day_fixture.h"
#include "model/FieldCipher.h"
#include "server/LocalBackendFixture.h"
#include "slotgrid/TherapistFilterChip.h"
#include "tiles/AppointmentTileModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QDir>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace tolvane;

namespace {

using testing::isoAt;

QString hexOf(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

void seed(backend::LocalBackendFixture& fx) {
  backend::LocalBackend& b = fx.backend();
  QList<qint64> therapistIds;
  const qint64 office = fx.officeId();
  const QStringList names{QStringLiteral("Anna Berg"), QStringLiteral("Jonas Keller"), QStringLiteral("Mara Voss")};
  for (int i = 0; i < names.size(); ++i) {
    const QStringList parts = names[i].split(QLatin1Char(' '));
    const Json row = b.insertRow(QStringLiteral("therapist"),
                                 Json{{"office_id", office},
                                      {"first_name", parts[0].toStdString()},
                                      {"last_name", parts[1].toStdString()},
                                      {"color", i},
                                      {"active", true},
                                      {"deleted", false},
                                      {"rotation_weeks", 1}});
    therapistIds << row.at("id").get<qint64>();
  }
  // Monday to Friday, 8:00 to 18:00 (week index 0: the same hours every week).
  for (qint64 therapist : therapistIds)
    for (int weekday = 0; weekday < 5; ++weekday)
      b.insertRow(QStringLiteral("therapist_working_hours"), Json{{"office_id", office},
                                                                  {"therapist_id", therapist},
                                                                  {"weekday", weekday},
                                                                  {"start_time", "08:00"},
                                                                  {"end_time", "18:00"},
                                                                  {"week_index", 0}});
  // The week the calendar opens with: this one, or from Saturday on (the
  // calendar hides weekends by default) the next.
  QDate today = QDate::currentDate();
  while (today.dayOfWeek() > 5) today = today.addDays(1);
  const QDate monday = today.addDays(1 - today.dayOfWeek());
  b.insertRow(QStringLiteral("therapist_absence"),
              Json{{"office_id", office},
                   {"therapist_id", therapistIds[2]},
                   {"start_date", isoAt(monday.addDays(4), 0).toStdString()},
                   {"end_date", isoAt(monday.addDays(4), 23, 59).toStdString()},
                   {"reason", "Urlaub"},
                   {"deleted", false}});
  b.insertRow(QStringLiteral("therapist_meetings"), Json{{"office_id", office},
                                                         {"therapist_id", therapistIds[1]},
                                                         {"title", "Teambesprechung"},
                                                         {"weekday", 2},
                                                         {"start_time", "12:00"},
                                                         {"end_time", "13:00"},
                                                         {"deleted", false}});
  const QStringList patients{QStringLiteral("Lena Hoffmann"), QStringLiteral("Paul Richter"),
                             QStringLiteral("Eva Schulz")};
  QList<qint64> patientIds;
  for (const QString& name : patients) {
    const QStringList parts = name.split(QLatin1Char(' '));
    Json row{{"office_id", office},
             {"first_name", parts[0].toStdString()},
             {"last_name", parts[1].toStdString()},
             {"deleted", false}};
    // One patient with an address: a booking for her gets an e-mail held for release.
    if (patientIds.isEmpty()) row["email"] = "lena.hoffmann@example.org";
    patientIds << b.insertRow(QStringLiteral("patient"), row).at("id").get<qint64>();
  }
  // Her prescription of this week, so that a pasted appointment of hers is booked on it.
  b.insertRow(QStringLiteral("prescription"), Json{{"office_id", office},
                                                   {"patient_id", patientIds[0]},
                                                   {"date", isoAt(today.addDays(-2), 0).toStdString()},
                                                   {"therapy_type", "physiotherapie"},
                                                   {"number_of_appointments", 10},
                                                   {"deleted", false}});
  // Every day of the week: the first therapist every hour from 8 to 17 (so
  // that whatever hours the grid scrolls to show some of them), the others a
  // morning and an afternoon hour (the third therapist's Friday is the absence).
  // With --appointments-next-week they lie a week later: the week shown
  // first has none.
  const int weekLater = QCoreApplication::arguments().contains(QStringLiteral("--appointments-next-week")) ? 7 : 0;
  for (int day = 0; day < 7; ++day) {
    const QDate date = monday.addDays(weekLater + day);
    for (int t = 0; t < therapistIds.size(); ++t) {
      if (t == 2 && day == 4) continue;
      const QList<int> hours = t == 0 ? QList<int>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17} : QList<int>{9 + t, 14 + t};
      for (int hour : hours) {
        b.insertRow(QStringLiteral("appointment"),
                    testing::plannedAppointmentRow(office, therapistIds[t], patientIds[(day + t) % patientIds.size()],
                                                   isoAt(date, hour), isoAt(date, hour, 45)));
      }
    }
  }
}

void seedPrescriptionPractice(backend::LocalBackendFixture& fx) {
  testing::seedFirstDayPractice(fx, false);
  fx.backend().insertRow(QStringLiteral("patient"), Json{{"office_id", fx.officeId()},
                                                          {"first_name", "Anna"},
                                                          {"last_name", "Schmidt"},
                                                          {"phone", "0307654321"},
                                                          {"deleted", false}});
}

// Eva Meier and her duplicate, Paul Richter: each with one appointment on the
// next working day (Eva's on her prescription).
void seedPatientPagePractice(backend::LocalBackendFixture& fx) {
  const testing::FirstDayPractice practice = testing::seedFirstDayPractice(fx, false);
  backend::LocalBackend& b = fx.backend();
  const qint64 office = fx.officeId();
  const qint64 eva = b.insertRow(QStringLiteral("patient"), Json{{"office_id", office},
                                                                 {"first_name", "Eva"},
                                                                 {"last_name", "Meier"},
                                                                 {"gender", "female"},
                                                                 {"title", "frau"},
                                                                 {"birth_date", "1968-03-14"},
                                                                 {"phone_number", "0301112233"},
                                                                 {"email", "eva.meier@example.org"},
                                                                 {"street", "Lindenweg"},
                                                                 {"house_number", "4"},
                                                                 {"zip", "10115"},
                                                                 {"city", "Berlin"},
                                                                 {"insurance_type", "law"},
                                                                 {"insurance_company", "AOK Nordost"},
                                                                 {"insurance_number", "A123456780"},
                                                                 {"therapist_id", practice.therapistId},
                                                                 {"deleted", false}})
                          .at("id")
                          .get<qint64>();
  const QDate prescribed = QDate::currentDate().addDays(-3);
  const qint64 prescription = b.insertRow(QStringLiteral("prescription"),
                                          Json{{"office_id", office},
                                               {"patient_id", eva},
                                               {"date", testing::isoAt(prescribed, 0).toStdString()},
                                               {"therapy_type", "physiotherapie"},
                                               {"number_of_appointments", 10},
                                               {"deleted", false}})
                                  .at("id")
                                  .get<qint64>();
  for (const qint64 treatment : practice.treatmentIds)
    b.insertRow(QStringLiteral("prescription_treatment"), Json{{"office_id", office},
                                                               {"prescription_id", prescription},
                                                               {"treatment_id", treatment},
                                                               {"count", 10}});
  const qint64 duplicate = b.insertRow(QStringLiteral("patient"), Json{{"office_id", office},
                                                                       {"first_name", "Eva"},
                                                                       {"last_name", "Meier"},
                                                                       {"phone_number", "0309998877"},
                                                                       {"deleted", false}})
                               .at("id")
                               .get<qint64>();
  const qint64 paul = b.insertRow(QStringLiteral("patient"), Json{{"office_id", office},
                                                                  {"first_name", "Paul"},
                                                                  {"last_name", "Richter"},
                                                                  {"phone_number", "0305554433"},
                                                                  {"deleted", false}})
                          .at("id")
                          .get<qint64>();
  QDate day = QDate::currentDate().addDays(1);
  while (day.dayOfWeek() > 5) day = day.addDays(1);
  Json onPrescription = testing::plannedAppointmentRow(office, practice.therapistId, eva, testing::isoAt(day, 9),
                                                       testing::isoAt(day, 9, 30));
  onPrescription["prescription_id"] = prescription;
  b.insertRow(QStringLiteral("appointment"), onPrescription);
  b.insertRow(QStringLiteral("appointment"),
              testing::plannedAppointmentRow(office, practice.therapistId, duplicate, testing::isoAt(day, 11),
                                             testing::isoAt(day, 11, 30)));
  b.insertRow(QStringLiteral("appointment"),
              testing::plannedAppointmentRow(office, practice.therapistId, paul, testing::isoAt(day, 14),
                                             testing::isoAt(day, 14, 30)));
}

// "PATIENTS 1:1:seeded,2:1:seeded,3:1:seeded APPOINTMENTS 3" of the live rows.
QByteArray patientsLine(backend::LocalBackend& b) {
  static const QSet<QByteArray> seededPhones{"0301112233", "0309998877", "0305554433"};
  QHash<qint64, int> appointments;
  int live = 0;
  for (const Json& row : b.rows(QStringLiteral("appointment"))) {
    if (row.value("deleted", false)) continue;
    ++live;
    const Json patient = row.value("patient_id", Json());
    if (patient.is_number()) ++appointments[patient.get<qint64>()];
  }
  QByteArrayList patients;
  for (const Json& row : b.rows(QStringLiteral("patient"))) {
    if (row.value("deleted", false)) continue;
    const qint64 id = row.at("id").get<qint64>();
    const Json phone = row.value("phone_number", Json());
    const bool seeded = phone.is_string() && seededPhones.contains(QByteArray::fromStdString(phone.get<std::string>()));
    patients << QByteArray::number(id) + ':' + QByteArray::number(appointments.value(id)) +
                    (seeded ? ":seeded" : ":changed");
  }
  return "PATIENTS " + patients.join(',') + " APPOINTMENTS " + QByteArray::number(live);
}

// "PATIENT <last name> birth=<date> zip=<zip> street=<street> house=<number>"
// of the live patient of that last name, its fields opened with the
// practice's key (the program writes them encrypted); "PATIENT <last name>
// none" without one. A missing value reads "-".
QByteArray patientLine(backend::LocalBackend& b, const QString& practiceKey, const QByteArray& lastName) {
  const FieldCipher cipher(practiceKey);
  const auto text = [](const Json& row, const char* column) -> QByteArray {
    const Json value = row.value(column, Json());
    if (!value.is_string() || value.get<std::string>().empty()) return "-";
    return QByteArray::fromStdString(value.get<std::string>());
  };
  for (const Json& stored : b.rows(QStringLiteral("patient"))) {
    if (stored.value("deleted", false)) continue;
    const Json row = cipher.decryptRow(QStringLiteral("patient"), stored);
    if (text(row, "last_name") != lastName) continue;
    return "PATIENT " + lastName + " birth=" + text(row, "birth_date").left(10) + " zip=" + text(row, "zip") +
           " street=" + text(row, "street") + " house=" + text(row, "house_number");
  }
  return "PATIENT " + lastName + " none";
}

// "OUTBOX <mails> SENT <sent rows>": the mails the backend wrote to its
// outbox and its `sent_email` rows of status "sent".
QByteArray outboxLine(backend::LocalBackend& b) {
  const int mails = int(QDir(b.outboxDir()).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
  int sent = 0;
  for (const Json& row : b.openedRows(QStringLiteral("sent_email")))
    if (row.value("status", std::string()) == "sent" && !row.value("deleted", false)) ++sent;
  return "OUTBOX " + QByteArray::number(mails) + " SENT " + QByteArray::number(sent);
}

// "MEDIA <live rows> <deleted rows> FILES <stored files>" of the patients'
// media: rows of patient_images and the files under the bucket "images".
QByteArray mediaLine(backend::LocalBackendFixture& fx) {
  int live = 0, deleted = 0, files = 0;
  for (const Json& row : fx.backend().rows(QStringLiteral("patient_images")))
    ++(row.value("deleted", false) ? deleted : live);
  QDirIterator it(fx.dataDir(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext())
    if (it.next().contains(QLatin1String("/images/patients/"))) ++files;
  return "MEDIA " + QByteArray::number(live) + ' ' + QByteArray::number(deleted) + " FILES " +
         QByteArray::number(files);
}

// "FEEDBACK <rows> PICTURES <stored>": the rows of the feedback table, and
// how many of their pictures lie as files in the practice's private
// feedback folder of the bucket "images".
QByteArray feedbackLine(backend::LocalBackendFixture& fx) {
  int rows = 0, stored = 0;
  for (const Json& row : fx.backend().rows(QStringLiteral("feedback"))) {
    ++rows;
    const Json image = row.value("image_url", Json());
    if (!image.is_string()) continue;
    const QString key = QString::fromStdString(image.get<std::string>());
    const QString folder = QStringLiteral("images/") + QString::number(fx.officeId()) + QStringLiteral("/feedback/");
    if (!key.startsWith(folder)) continue;
    QDirIterator it(fx.dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (it.next().endsWith(key)) {
        ++stored;
        break;
      }
  }
  return "FEEDBACK " + QByteArray::number(rows) + " PICTURES " + QByteArray::number(stored);
}

// "COMPLAINTS <open> <completed> <deleted> PROPOSALS <status,…> PHONE
// <seeded|changed>": the complaint rows, the questionnaire proposals' review
// statuses by id, and whether the first patient's phone number is still
// the seeded one (the program writes it encrypted).
QByteArray complaintsLine(backend::LocalBackend& b) {
  int open = 0, completed = 0, deleted = 0;
  for (const Json& row : b.rows(QStringLiteral("pain_areas"))) {
    if (row.value("deleted", false))
      ++deleted;
    else
      ++(row.value("is_completed", false) ? completed : open);
  }
  QByteArrayList statuses;
  for (const Json& row : b.rows(QStringLiteral("patient_signature")))
    if (row.value("document_type", std::string()) == "questionnaire")
      statuses << QByteArray::fromStdString(row.value("review_status", std::string()));
  const Json patients = b.rows(QStringLiteral("patient"));
  const bool seeded = !patients.empty() && patients[0].value("phone_number", std::string()) == "0301112233";
  return "COMPLAINTS " + QByteArray::number(open) + ' ' + QByteArray::number(completed) + ' ' +
         QByteArray::number(deleted) + " PROPOSALS " + (statuses.isEmpty() ? QByteArray("-") : statuses.join(',')) +
         " PHONE " + (seeded ? "seeded" : "changed");
}

// "PRESCRIPTIONS <count> <number of appointments> <KGx10,…>" of the stored prescriptions.
QByteArray prescriptionsLine(backend::LocalBackend& b) {
  QList<Json> stored;
  for (const Json& row : b.rows(QStringLiteral("prescription")))
    if (!row.value("deleted", false)) stored << row;
  QByteArray line = "PRESCRIPTIONS " + QByteArray::number(stored.size());
  if (stored.isEmpty()) return line + " - -";
  const Json& last = stored.last();
  const Json count = last.value("number_of_appointments", Json());
  line += ' ' + (count.is_number() ? QByteArray::number(count.get<qint64>()) : QByteArray("-"));
  QHash<qint64, QByteArray> shortNames;
  for (const Json& t : b.rows(QStringLiteral("treatment")))
    shortNames.insert(t.at("id").get<qint64>(), QByteArray::fromStdString(t.value("short_name", std::string())));
  QByteArrayList links;
  for (const Json& link : b.rows(QStringLiteral("prescription_treatment"))) {
    if (link.value("deleted", false) || link.value("prescription_id", Json()) != last.at("id")) continue;
    const Json n = link.value("count", Json());
    links << shortNames.value(link.value("treatment_id", Json(0)).get<qint64>()) + "x" +
                 (n.is_number() ? QByteArray::number(n.get<qint64>()) : QByteArray("-"));
  }
  return line + ' ' + (links.isEmpty() ? QByteArray("-") : links.join(','));
}

// The first day's practice with a patient's online booking waiting for
// the practice's confirmation; answers the request's id.
qint64 seedBookingRequestPractice(backend::LocalBackendFixture& fx) {
  const testing::FirstDayPractice practice = testing::seedFirstDayPractice(fx, true);
  backend::LocalBackend& b = fx.backend();
  b.updateRow(QStringLiteral("office"), fx.officeId(),
              Json{{"online_booking_enabled", true}, {"online_booking_auto_confirm", false}});
  b.updateRow(QStringLiteral("patient"), practice.patientId, Json{{"email", "karl.muster@example.org"}});
  QDate day = QDate::currentDate();
  while (day.dayOfWeek() > 5) day = day.addDays(1);
  int hour = std::clamp(QTime::currentTime().hour(), 8, 17) + 1;
  if (hour > 16) {
    day = day.addDays(1);
    while (day.dayOfWeek() > 5) day = day.addDays(1);
    hour = 9;
  }
  // As the patients' web app stores a booking: through the service.
  return b.insertRow(QStringLiteral("appointment"), Json{{"office_id", fx.officeId()},
                                                         {"therapist_id", practice.therapistId},
                                                         {"patient_id", practice.patientId},
                                                         {"start", isoAt(day, hour).toStdString()},
                                                         {"end", isoAt(day, hour, 30).toStdString()},
                                                         {"status", "requested"},
                                                         {"type", "physiotherapie"},
                                                         {"deleted", false},
                                                         {"blocker", false}})
      .at("id")
      .get<qint64>();
}

// "REQUESTS planned HELD 1" of the request and the held booking answers.
QByteArray requestsLine(backend::LocalBackend& b, qint64 request) {
  const Json row = b.row(QStringLiteral("appointment"), request);
  int held = 0;
  for (const Json& mail : b.openedRows(QStringLiteral("sent_email"))) {
    const Json meta = mail.value("metadata", Json());
    if (meta.is_object() && meta.value("hold_kind", std::string()) == "booking_decision" &&
        mail.value("status", std::string()) == "pending" && !mail.value("deleted", false))
      ++held;
  }
  return "REQUESTS " + QByteArray::fromStdString(row.value("status", std::string("-"))) + " HELD " +
         QByteArray::number(held);
}

}  // namespace

int main(int argc, char** argv) {
  // A GUI application only for the colour helpers' fonts and palette; no window.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  backend::LocalBackendFixture fx;
  qint64 bookingRequest = 0;
  if (QCoreApplication::arguments().contains(QStringLiteral("--first-day")))
    testing::seedFirstDayPractice(fx, true);
  else if (QCoreApplication::arguments().contains(QStringLiteral("--prescription")))
    seedPrescriptionPractice(fx);
  else if (QCoreApplication::arguments().contains(QStringLiteral("--patient-page")))
    seedPatientPagePractice(fx);
  else if (QCoreApplication::arguments().contains(QStringLiteral("--booking-request")))
    bookingRequest = seedBookingRequestPractice(fx);
  else if (!QCoreApplication::arguments().contains(QStringLiteral("--own-therapist")) &&
           !QCoreApplication::arguments().contains(QStringLiteral("--service-block")))
    seed(fx);
  // --sealed-patients: the patients' names as another device of the
  // practice writes them, encrypted under the practice's key. With
  // --before-practice-keys the practice has no key (it dates from before
  // practices had one) and the names are encrypted under another device's
  // own key.
  const bool beforeKeys = QCoreApplication::arguments().contains(QStringLiteral("--before-practice-keys"));
  if (QCoreApplication::arguments().contains(QStringLiteral("--sealed-patients"))) {
    const QString writer = beforeKeys ? QStringLiteral("3c").repeated(32) : fx.practiceKey(fx.officeId());
    if (beforeKeys) fx.setPracticeKey(fx.officeId(), QString());
    const FieldCipher practiceCipher(writer);
    for (const Json& patient : fx.backend().rows(QStringLiteral("patient"))) {
      Json sealed = Json::object();
      for (const char* column : {"first_name", "last_name"})
        if (patient.contains(column) && patient[column].is_string())
          sealed[column] = toStd(practiceCipher.encryptValue(fromStd(patient[column].get<std::string>())));
      fx.backend().updateRow(QStringLiteral("patient"), patient["id"].get<qint64>(), sealed);
    }
  }
  // --sent-mail FILE: a sent e-mail to the first patient whose body is the
  // file (a branded document as the backend stores it).
  if (const qsizetype at = QCoreApplication::arguments().indexOf(QStringLiteral("--sent-mail"));
      at > 0 && at + 1 < QCoreApplication::arguments().size()) {
    QFile body(QCoreApplication::arguments().at(at + 1));
    if (body.open(QIODevice::ReadOnly)) {
      const Json patients = fx.backend().rows(QStringLiteral("patient"));
      if (!patients.empty())
        fx.backend().insertRow(QStringLiteral("sent_email"),
                               Json{{"office_id", fx.officeId()},
                                    {"patient_id", patients[0]["id"]},
                                    {"recipient_email", "eva.meier@example.org"},
                                    {"subject", "Ihre Termine haben sich geändert"},
                                    {"body", QString::fromUtf8(body.readAll()).toStdString()},
                                    {"status", "sent"},
                                    {"template_identifier", "appointment_changes"},
                                    {"sent_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()},
                                    {"metadata", Json::object()},
                                    {"deleted", false}});
    }
  }
  if (QCoreApplication::arguments().contains(QStringLiteral("--issued-invoice"))) {
    const Json prescriptions = fx.backend().rows(QStringLiteral("prescription"));
    if (!prescriptions.empty()) {
      const Json& rx = prescriptions[0];
      const qint64 invoice =
          fx.backend()
              .insertRow(QStringLiteral("invoice"),
                         Json{{"office_id", fx.officeId()},
                              {"patient_id", rx["patient_id"]},
                              {"prescription_id", rx["id"]},
                              {"status", "issued"},
                              {"type", "prescription"},
                              {"payer_type", "self_pay"},
                              {"total_cents", 9000},
                              {"public_invoice_number", "R2601-7"},
                              {"created_at", QDateTime::currentDateTimeUtc()
                                                 .addDays(QCoreApplication::arguments().contains(
                                                              QStringLiteral("--overdue-invoice"))
                                                              ? -20
                                                              : 0)
                                                 .toString(Qt::ISODateWithMs)
                                                 .toStdString()},
                              {"deleted", false}})
              .at("id")
              .get<qint64>();
      fx.backend().insertRow(QStringLiteral("invoice_item"),
                             Json{{"office_id", fx.officeId()},
                                  {"invoice_id", invoice},
                                  {"description", "Krankengymnastik"},
                                  {"quantity", 3},
                                  {"unit_price_cents", 3000},
                                  {"total_cents", 9000},
                                  {"deleted", false}});
    }
  }
  // --letter: a letter to the first patient that waits to be printed and
  // sent ("Briefversand", status "pending"); with --issued-invoice it is
  // that invoice's letter, whose document is the invoice.
  if (QCoreApplication::arguments().contains(QStringLiteral("--letter"))) {
    const Json patients = fx.backend().rows(QStringLiteral("patient"));
    const Json invoices = fx.backend().rows(QStringLiteral("invoice"));
    Json metadata{{"channel", "letter"}};
    if (!invoices.empty()) metadata["invoice_id"] = invoices[0]["id"];
    if (!patients.empty())
      fx.backend().insertRow(QStringLiteral("sent_email"),
                             Json{{"office_id", fx.officeId()},
                                  {"patient_id", invoices.empty() ? patients[0]["id"] : invoices[0]["patient_id"]},
                                  {"recipient_email", ""},
                                  {"subject", invoices.empty() ? "Terminübersicht" : "Rechnung R2601-7"},
                                  {"body", ""},
                                  {"status", "pending"},
                                  {"provider", "letter"},
                                  {"template_title", "Briefversand"},
                                  {"template_identifier", invoices.empty() ? "other" : "invoice"},
                                  {"metadata", metadata},
                                  {"deleted", false}});
  }
  if (QCoreApplication::arguments().contains(QStringLiteral("--no-show"))) {
    const Json patients = fx.backend().rows(QStringLiteral("patient"));
    const Json therapists = fx.backend().rows(QStringLiteral("therapist"));
    if (!patients.empty() && !therapists.empty()) {
      const QDate missed = QDate::currentDate().addDays(-2);
      Json row = testing::plannedAppointmentRow(fx.officeId(), therapists[0]["id"].get<qint64>(),
                                                patients[0]["id"].get<qint64>(), testing::isoAt(missed, 10),
                                                testing::isoAt(missed, 10, 30));
      row["status"] = "didNotShowUp";
      fx.backend().insertRow(QStringLiteral("appointment"), row);
      fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                             Json{{"no_show_fee_mode", "fixed"}, {"no_show_fee_cents", 2500}});
    }
  }
  if (QCoreApplication::arguments().contains(QStringLiteral("--proposal"))) {
    const Json patients = fx.backend().rows(QStringLiteral("patient"));
    Json proposed{{"phone_number", "0307654321"}};
    if (QCoreApplication::arguments().contains(QStringLiteral("--availability")))
      proposed["availability"] = "vormittags, nicht mittwochs";
    if (!patients.empty())
      fx.backend().insertRow(
          QStringLiteral("patient_signature"),
          Json{{"office_id", fx.officeId()},
               {"patient_id", patients[0]["id"].get<qint64>()},
               {"document_type", "questionnaire"},
               {"review_status", "pending"},
               {"proposed_data", proposed},
               {"signed_at", QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate).toStdString()},
               {"deleted", false}});
  }
  if (QCoreApplication::arguments().contains(QStringLiteral("--received-anamnesis"))) {
    const Json patients = fx.backend().rows(QStringLiteral("patient"));
    if (!patients.empty())
      fx.backend().insertRow(
          QStringLiteral("patient_signature"),
          Json{{"office_id", fx.officeId()},
               {"patient_id", patients[0]["id"].get<qint64>()},
               {"document_type", "anamnese"},
               {"review_status", "received"},
               {"proposed_data", Json{{"occupation", "Tischler"}}},
               {"signed_at", QDateTime::currentDateTimeUtc().addSecs(-1800).toString(Qt::ISODate).toStdString()},
               {"deleted", false}});
  }
  if (QCoreApplication::arguments().contains(QStringLiteral("--questionnaire-pin"))) {
    // The device comes back from the patient with the questionnaire PIN 2468.
    const QString salt = QStringLiteral("salt-of-questionnaire");
    fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                           Json{{"questionnaire_pin_hash", hashUnlockPin(QStringLiteral("2468"), salt).toStdString()},
                                {"questionnaire_pin_salt", salt.toStdString()}});
  }
  if (QCoreApplication::arguments().contains(QStringLiteral("--bundle-preview")))
    fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"gkv_bundle_preview", true}});
  backend::PracticeAccount signingIn = fx.admin();
  if (QCoreApplication::arguments().contains(QStringLiteral("--service-block"))) {
    // The first day's practice with a Heilpraktiker service block of two positions.
    testing::seedFirstDayPractice(fx, false);
    fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"heilpraktiker_enabled", true}});
    const qint64 block = fx.backend()
                             .insertRow(QStringLiteral("heilpraktiker_service_block"),
                                        Json{{"office_id", fx.officeId()}, {"name", "Erstbehandlung Akupunktur"}, {"deleted", false}})
                             .at("id")
                             .get<qint64>();
    for (const auto& [code, price] : {std::pair{"1", 2050}, std::pair{"2", 900}})
      fx.backend().insertRow(QStringLiteral("heilpraktiker_service_block_item"),
                             Json{{"office_id", fx.officeId()}, {"block_id", block}, {"type", "GebüH"}, {"code", code},
                                  {"name", std::string("Position ") + code}, {"price_cents", price}, {"is_analog", false},
                                  {"sort_order", std::stoi(code)}, {"deleted", false}});
  }
  if (QCoreApplication::arguments().contains(QStringLiteral("--own-therapist"))) {
    const testing::FirstDayPractice practice = testing::seedFirstDayPractice(fx, true);
    signingIn = fx.backend().createUser(fx.officeId(), QStringLiteral("lea.sommer@praxis.test"),
                                        QStringLiteral("passwort-lea-123"), QStringLiteral("therapist"));
    // The account's own PIN 135792 (a device locks only with one), and Lea
    // unlocks the device with hers, 2580.
    fx.backend().updateRow(QStringLiteral("user_profile"), signingIn.profileId,
                           Json{{"unlock_pin_hash", hashUnlockPin(QStringLiteral("135792"), QStringLiteral("salt-of-account")).toStdString()},
                                {"unlock_pin_salt", "salt-of-account"}});
    const QString salt = QStringLiteral("salt-of-lea");
    fx.backend().updateRow(QStringLiteral("therapist"), practice.therapistId,
                           Json{{"email", "lea.sommer@praxis.test"},
                                {"phone_number", "030 5550101"},
                                {"unlock_pin_hash", hashUnlockPin(QStringLiteral("2580"), salt).toStdString()},
                                {"unlock_pin_salt", salt.toStdString()}});
    fx.backend().insertRow(QStringLiteral("therapist"), Json{{"office_id", fx.officeId()},
                                                             {"first_name", "Karla"},
                                                             {"last_name", "Test"},
                                                             {"email", "karla@praxis.test"},
                                                             {"color", 3},
                                                             {"active", true},
                                                             {"deleted", false},
                                                             {"rotation_weeks", 1}});
  }
  const QColor tile = therapistCalendarColor(0);
  const QColor ended = overWhite(tile, 125);
  std::printf("READY %s %s %s %s %s\n", qPrintable(fx.baseUrl()), qPrintable(fx.anonKey()),
              qPrintable(signingIn.email), qPrintable(hexOf(tile)), qPrintable(hexOf(ended)));
  std::fflush(stdout);

  // The login link: opened as the browser would, its destination printed once.
  QTimer poll;
  bool handed = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (handed) return;
    const QString link = fx.lastLink(signingIn.email);
    if (link.isEmpty()) return;
    const backend::HttpResult opened = fx.openLink(link);
    const QByteArray destination = opened.header("Location");
    if (destination.isEmpty()) return;
    handed = true;
    std::printf("LINK %s\n", destination.constData());
    std::fflush(stdout);
  });
  poll.start(200);

  // Lines on standard input: "VERSION <latest> <min>" sets this platform's
  // app_version row (as an operator would, through the service), so the
  // update banner and the update page can be seen; end of input quits.
  qint64 versionRow = 0;
  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, n);
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
      pending.remove(0, end + 1);
      if (words.size() == 1 && words[0] == "PRESCRIPTIONS") {
        std::printf("%s\n", prescriptionsLine(fx.backend()).constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "REQUESTS") {
        std::printf("%s\n", requestsLine(fx.backend(), bookingRequest).constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "COMPLAINTS") {
        std::printf("%s\n", complaintsLine(fx.backend()).constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "MEDIA") {
        std::printf("%s\n", mediaLine(fx).constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "ANAMNESES") {
        // "ANAMNESES <review_status,…>" of the live anamnesis rows, in stored order.
        QByteArrayList statuses;
        for (const Json& row : fx.backend().rows(QStringLiteral("patient_signature")))
          if (!row.value("deleted", false) && row.value("document_type", std::string()) == "anamnese")
            statuses << QByteArray::fromStdString(row.value("review_status", std::string()));
        std::printf("ANAMNESES %s\n", statuses.join(',').constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "INVOICES") {
        // "INVOICES <status:total_cents,…>" of the live invoices, by id.
        QByteArrayList invoices;
        for (const Json& row : fx.backend().rows(QStringLiteral("invoice")))
          if (!row.value("deleted", false))
            invoices << QByteArray::fromStdString(row.value("status", std::string())) + ':' +
                            QByteArray::number(row.value("total_cents", qint64(0)));
        std::printf("INVOICES %s\n", invoices.join(',').constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "REPORTS") {
        // "REPORTS <appointments with a report> <their statuses,…>": the report
        // itself is stored encrypted, so only whether there is one shows.
        QByteArrayList statuses;
        for (const Json& row : fx.backend().rows(QStringLiteral("appointment"))) {
          const Json report = row.value("report", Json());
          if (row.value("deleted", false) || !report.is_string() || report.get<std::string>().empty()) continue;
          statuses << QByteArray::fromStdString(row.value("status", std::string()));
        }
        std::printf("REPORTS %lld %s\n", static_cast<long long>(statuses.size()), statuses.join(',').constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "SIGNATURES") {
        // "SIGNATURES <document type:with|without a signature picture,…>" of the live signature rows.
        QByteArrayList rows;
        for (const Json& row : fx.backend().rows(QStringLiteral("patient_signature"))) {
          if (row.value("deleted", false)) continue;
          const Json path = row.value("storage_path", Json());
          const bool picture = path.is_string() && !path.get<std::string>().empty();
          const Json pdf = row.value("document_pdf_path", Json());
          const bool filed = pdf.is_string() && !pdf.get<std::string>().empty();
          rows << QByteArray::fromStdString(row.value("document_type", std::string())) + ':' +
                      (picture ? "picture" : "none") + (filed ? ":pdf" : "");
        }
        std::printf("SIGNATURES %s\n", rows.join(',').constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 2 && words[0] == "DOCUMENT") {
        // "DOCUMENT <type> <live rows of the type> <last line of the newest one's text>".
        qint64 live = 0;
        QString last;
        for (const Json& row : fx.backend().rows(QStringLiteral("office_document"))) {
          if (row.value("deleted", false) || row.value("type", std::string()) != words[1].toStdString()) continue;
          ++live;
          const QStringList lines =
              QString::fromStdString(row.value("content", std::string())).trimmed().split(QLatin1Char('\n'));
          last = lines.isEmpty() ? QString() : lines.last().trimmed();
        }
        std::printf("DOCUMENT %s %lld %s\n", words[1].constData(), static_cast<long long>(live), qPrintable(last));
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "FEEDBACK") {
        std::printf("%s\n", feedbackLine(fx).constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "OUTBOX") {
        std::printf("%s\n", outboxLine(fx.backend()).constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 2 && words[0] == "PATIENT") {
        std::printf("%s\n", patientLine(fx.backend(), fx.practiceKey(fx.officeId()), words[1]).constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() == 1 && words[0] == "PATIENTS") {
        std::printf("%s\n", patientsLine(fx.backend()).constData());
        std::fflush(stdout);
        continue;
      }
      if (words.size() != 3 || words[0] != "VERSION") continue;
      const Json fields{{"latest_version", words[1].toStdString()},
                        {"min_version", words[2].toStdString()},
                        {"download_url", "https://example.org/tolvane/download"}};
      if (versionRow == 0) {
        Json row = fields;
        row["platform"] = "linux";
        versionRow = fx.backend().insertRow(QStringLiteral("app_version"), row).at("id").get<qint64>();
      } else {
        fx.backend().updateRow(QStringLiteral("app_version"), versionRow, fields);
      }
      std::printf("VERSION %s %s\n", words[1].constData(), words[2].constData());
      std::fflush(stdout);
    }
  });
  return app.exec();
}
