#pragma once
// The large practice of the synchronisation benchmark, generated once into
// a local backend data folder and kept between runs, and the measurement
// helpers (peak memory, local row counts).
//
// The practice: one office with its administrator, therapists, rooms,
// treatments, patients, prescriptions and appointments, every sensitive
// column holding a real field-cipher ciphertext, created_at and updated_at
// spread over the years before the generation day.

#include "core/DateTime.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "core/Json.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/Staff.h"
#include "model/WorkingTime.h"

#include "auth/Auth.h"
#include "engines/Sql.h"
#include "rest/Tables.h"
#include "server/LocalBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <malloc.h>

namespace tolvane::bench {

// Raise when the generated data changes: a cache of another version is
// generated again.
constexpr int kPracticeDataVersion = 2;

// The device's own key (its local database, the app key entry).
inline const QString kAppKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
// The practice's key, which the backend hands its members at sign-in: the
// practice is made with it, and every encrypted column of its rows is
// written under it. Not the device's key, as in a real practice; fixed, so
// that a benchmark reading the backend's rows itself can open them.
inline const QString kPracticeKey = QStringLiteral("8f3a6c1d5e7b9024a6c8e0f2143b5d7f9a1c3e5b7d9f0a2c4e6b8d0f1a3c5e7b");
inline const QString kAdminEmail = QStringLiteral("admin@bench-praxis.test");
inline const QString kAdminPassword = QStringLiteral("bench-passwort-123");

// An empty encrypted local database of the current schema, as a device has
// before its first load.
inline std::shared_ptr<db::AppDatabase> openFreshDatabase(const QString& path) {
  auto database = std::make_shared<db::AppDatabase>(db::currentSchemaSource());
  database->open(path, kAppKey);
  database->ensureIndexes();
  return database;
}

struct PracticeSize {
  double scale = 1.0;
  int patients = 20000;
  int prescriptions = 40000;
  int appointments = 200000;
  int therapists = 12;
  int rooms = 6;
  int treatments = 10;
  int deltaRows = 1000;

  // TOLVANE_BENCH_SCALE (0 < s <= 2) shrinks the three big tables and the
  // delta for trial runs, or grows them up to twice (how memory and time
  // grow with the practice).
  static PracticeSize fromEnvironment() {
    PracticeSize s;
    const QByteArray text = qgetenv("TOLVANE_BENCH_SCALE");
    if (text.isEmpty()) return s;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !(v > 0.0) || v > 2.0) {
      std::fprintf(stderr, "TOLVANE_BENCH_SCALE must be a number in (0, 2]; using 1\n");
      return s;
    }
    s.scale = v;
    auto scaled = [v](int n) { return std::max(10, int(std::lround(n * v))); };
    s.patients = scaled(s.patients);
    s.prescriptions = scaled(s.prescriptions);
    s.appointments = scaled(s.appointments);
    s.deltaRows = scaled(s.deltaRows);
    return s;
  }
  QString key() const {
    return QStringLiteral("v%1-p%2-r%3-a%4").arg(kPracticeDataVersion).arg(patients).arg(prescriptions).arg(appointments);
  }
};

// ---- memory -------------------------------------------------------------------

struct MemoryStatus {
  qint64 rssKb = 0;
  qint64 peakKb = 0;  // VmHWM
};

inline MemoryStatus memoryStatus() {
  MemoryStatus m;
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return m;
  for (const QByteArray& line : f.readAll().split('\n')) {
    auto value = [&line] { return line.mid(6).trimmed().split(' ').value(0).toLongLong(); };
    if (line.startsWith("VmRSS:")) m.rssKb = value();
    if (line.startsWith("VmHWM:")) m.peakKb = value();
  }
  return m;
}

// Hands freed heap back and sets the peak back to the current size, so that
// a phase's peak is its own. False where the kernel refuses the reset; the
// peak then includes earlier phases.
inline bool resetPeakMemory() {
  malloc_trim(0);
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (!f.open(QIODevice::WriteOnly)) return false;
  return f.write("5") == 1;
}

// ---- the practice -----------------------------------------------------------------

struct GeneratedPractice {
  QString dataDir;  // the cached backend data folder (never changed by a run)
  qint64 officeId = 0;
  PracticeSize size;
};

namespace detail {

inline const QStringList& firstNames() {
  static const QStringList n = {
      QStringLiteral("Anna"),   QStringLiteral("Lukas"),   QStringLiteral("Marie"),  QStringLiteral("Jonas"),
      QStringLiteral("Sophie"), QStringLiteral("Felix"),   QStringLiteral("Lea"),    QStringLiteral("Paul"),
      QStringLiteral("Hannah"), QStringLiteral("Maximilian"), QStringLiteral("Emma"), QStringLiteral("Leon"),
      QStringLiteral("Jürgen"), QStringLiteral("Ursula"),  QStringLiteral("Klaus"),  QStringLiteral("Gisela"),
      QStringLiteral("Dieter"), QStringLiteral("Renate"),  QStringLiteral("Günther"), QStringLiteral("Brigitte")};
  return n;
}
inline const QStringList& lastNames() {
  static const QStringList n = {
      QStringLiteral("Müller"),  QStringLiteral("Schmidt"), QStringLiteral("Schneider"), QStringLiteral("Fischer"),
      QStringLiteral("Weber"),   QStringLiteral("Meyer"),   QStringLiteral("Wagner"),    QStringLiteral("Becker"),
      QStringLiteral("Schulz"),  QStringLiteral("Hoffmann"), QStringLiteral("Schäfer"),  QStringLiteral("Koch"),
      QStringLiteral("Bauer"),   QStringLiteral("Richter"), QStringLiteral("Klein"),     QStringLiteral("Wolf"),
      QStringLiteral("Schröder"), QStringLiteral("Neumann"), QStringLiteral("Schwarz"),  QStringLiteral("Zimmermann")};
  return n;
}
inline const QStringList& streets() {
  static const QStringList n = {QStringLiteral("Hauptstraße"), QStringLiteral("Schulstraße"),
                                QStringLiteral("Gartenweg"),   QStringLiteral("Bahnhofstraße"),
                                QStringLiteral("Lindenallee"), QStringLiteral("Kirchplatz"),
                                QStringLiteral("Am Mühlbach"), QStringLiteral("Rosenstraße")};
  return n;
}
inline const QStringList& cities() {
  static const QStringList n = {QStringLiteral("Freiburg im Breisgau"), QStringLiteral("Emmendingen"),
                                QStringLiteral("Lörrach"), QStringLiteral("Offenburg"), QStringLiteral("Kehl")};
  return n;
}
inline const QStringList& insurers() {
  static const QStringList n = {QStringLiteral("AOK Baden-Württemberg"), QStringLiteral("Techniker Krankenkasse"),
                                QStringLiteral("BARMER"), QStringLiteral("DAK-Gesundheit"),
                                QStringLiteral("IKK classic"), QStringLiteral("Debeka")};
  return n;
}
inline const QStringList& diagnoses() {
  static const QStringList n = {
      QStringLiteral("Lumbalgie bei Bandscheibenprotrusion L4/L5, Bewegungseinschränkung"),
      QStringLiteral("Zervikobrachialgie rechts, muskuläre Dysbalance"),
      QStringLiteral("Z. n. Knie-TEP links, Gangstörung"),
      QStringLiteral("Impingement-Syndrom der Schulter links"),
      QStringLiteral("Lymphödem des Unterschenkels nach Operation")};
  return n;
}
inline const QStringList& icdCodes() {
  static const QStringList n = {QStringLiteral("M54.5"), QStringLiteral("M53.1"), QStringLiteral("Z96.6"),
                                QStringLiteral("M75.4"), QStringLiteral("I89.0")};
  return n;
}

struct Stamped {
  QString table;
  qint64 id;
  qint64 updatedUs;
};

class Generator {
 public:
  Generator(backend::LocalBackend& backend, qint64 officeId, const PracticeSize& size)
      : backend_(backend), officeId_(officeId), size_(size), random_(20240501) {
    // The history ends two days before generation: a load right after
    // generation then sees stamps older than an hour, as in a practice
    // that has worked with the system for years.
    historyEndUs_ = backend::nowMicros() - 2LL * kDay;
  }

  std::vector<Stamped> stamps;

  void run() {
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= size_.treatments; ++i) treatments_ << insertTreatment(i);
    for (int i = 1; i <= size_.rooms; ++i) rooms_ << insertRoom(i);
    for (int i = 1; i <= size_.therapists; ++i) therapists_ << insertTherapist(i);
    for (int i = 1; i <= size_.patients; ++i) {
      patients_ << insertPatient(i);
      progress("patients", i, size_.patients, timer);
    }
    for (int i = 1; i <= size_.prescriptions; ++i) {
      prescriptions_ << insertPrescription(i);
      progress("prescriptions", i, size_.prescriptions, timer);
    }
    for (int i = 1; i <= size_.appointments; ++i) {
      insertAppointment(i);
      progress("appointments", i, size_.appointments, timer);
    }
  }

  qint64 historyEndUs() const { return historyEndUs_; }
  qint64 firstPatientId() const { return patients_.value(0); }

 private:
  static constexpr qint64 kDay = 86400LL * 1000000LL;

  qint64 uniform(qint64 from, qint64 to) {  // [from, to]
    if (to <= from) return from;
    return from + qint64(random_() % quint64(to - from + 1));
  }
  template <class L>
  const QString& pick(const L& list) {
    return list.at(qsizetype(random_() % quint64(list.size())));
  }
  bool chance(int percent) { return int(random_() % 100) < percent; }

  static void progress(const char* what, int i, int total, const QElapsedTimer& timer) {
    if (i % 20000 == 0 || i == total)
      std::fprintf(stderr, "  generated %d/%d %s (%.0f s)\n", i, total, what, timer.elapsed() / 1000.0);
  }

  // Stores the backend form with the creation time; the change time is set
  // afterwards (the server stamps every insert with its own clock).
  qint64 insert(const QString& table, Json form, qint64 createdUs, qint64 updatedUs) {
    form.erase("id");
    form.erase("updated_at");
    form["office_id"] = officeId_;
    form["created_at"] = toStd(backend::timestampText(createdUs));
    // Idempotent: values the entity already encrypted stay as they are.
    form = FieldCipher::instance().encryptRow(table, form);
    const Json stored = backend_.insertRow(table, form);
    const qint64 id = stored.at("id").get<qint64>();
    stamps.push_back({table, id, std::max(createdUs, updatedUs)});
    return id;
  }
  // A creation time in the last `years` of the history and a change time
  // between it and the end of the history.
  std::pair<qint64, qint64> createdAndUpdated(int years) {
    const qint64 created = uniform(historyEndUs_ - years * 365 * kDay, historyEndUs_);
    const qint64 updated = chance(40) ? created : uniform(created, historyEndUs_);
    return {created, updated};
  }

  qint64 insertTreatment(int i) {
    static const QStringList names = {QStringLiteral("Krankengymnastik"), QStringLiteral("Manuelle Therapie"),
                                      QStringLiteral("Manuelle Lymphdrainage 30"), QStringLiteral("Massage"),
                                      QStringLiteral("Wärmetherapie"), QStringLiteral("KG-ZNS"),
                                      QStringLiteral("Elektrotherapie"), QStringLiteral("Hausbesuch"),
                                      QStringLiteral("Befundbericht"), QStringLiteral("Osteopathie")};
    Treatment t;
    t.name = names.value((i - 1) % names.size()) + (i > names.size() ? QStringLiteral(" %1").arg(i) : QString());
    t.shortName = t.name.left(3).toUpper();
    t.duration = 20 + 10 * (i % 4);
    t.priceCents = 2500 + 500 * i;
    t.positionNumber = QStringLiteral("X%1").arg(1000 + i);
    t.officeId = officeId_;
    const auto [c, u] = createdAndUpdated(6);
    return insert(QStringLiteral("treatment"), t.toJson(), c, u);
  }
  qint64 insertRoom(int i) {
    Room r;
    r.name = QStringLiteral("Behandlungsraum %1").arg(i);
    r.officeId = officeId_;
    const auto [c, u] = createdAndUpdated(6);
    return insert(QStringLiteral("room"), r.toJson(), c, u);
  }
  qint64 insertTherapist(int i) {
    Therapist t;
    t.firstName = pick(firstNames());
    t.lastName = pick(lastNames());
    t.color = i % 16;
    t.email = QStringLiteral("therapeut%1@bench-praxis.test").arg(i);
    t.phoneNumber = QStringLiteral("0761 %1").arg(400000 + i);
    t.officeId = officeId_;
    t.schedulingMode = QStringLiteral("fixed");
    t.gender = i % 2 ? QStringLiteral("female") : QStringLiteral("male");
    const auto [c, u] = createdAndUpdated(6);
    return insert(QStringLiteral("therapist"), t.toJson(), c, u);
  }
  qint64 insertPatient(int i) {
    Patient p;
    p.firstName = pick(firstNames());
    p.lastName = pick(lastNames());
    p.gender = chance(55) ? QStringLiteral("female") : QStringLiteral("male");
    p.street = pick(streets());
    p.houseNumber = QString::number(1 + i % 120);
    p.zip = QStringLiteral("79%1").arg(100 + i % 900);
    p.city = pick(cities());
    p.location = p.city;
    p.phoneNumber = QStringLiteral("0761 %1").arg(1000000 + i);
    if (chance(70)) p.email = QStringLiteral("patient%1@beispiel.test").arg(i);
    if (chance(30)) p.notes = QStringLiteral("Kommt mit dem Rollator; bitte Termine vormittags. Rückruf unter Mobilnummer.");
    p.insuranceType = chance(85) ? QStringLiteral("law") : QStringLiteral("private");
    p.insuranceCompany = pick(insurers());
    p.insuranceNumber = QStringLiteral("A%1").arg(100000000 + i);
    p.birthDate = DateTime::local(1935 + int(random_() % 70), 1 + int(random_() % 12), 1 + int(random_() % 28));
    p.doctor = QStringLiteral("Dr. med. ") + pick(lastNames());
    p.therapistId = therapists_.value(qsizetype(random_() % quint64(therapists_.size())));
    p.officeId = officeId_;
    p.deleted = i % 50 == 0;
    const auto [c, u] = createdAndUpdated(5);
    patientCreated_ << c;
    return insert(QStringLiteral("patient"), p.toJson(), c, u);
  }
  qint64 insertPrescription(int i) {
    const int patientIndex = (i - 1) % int(patients_.size());
    Prescription r;
    r.patientId = patients_.at(patientIndex);
    r.officeId = officeId_;
    r.firstName = pick(firstNames());
    r.lastName = pick(lastNames());
    r.birthDate = DateTime::local(1950, 1 + i % 12, 1 + i % 28);
    r.patientStreet = pick(streets());
    r.patientHouseNumber = QString::number(1 + i % 120);
    r.patientZipCode = QStringLiteral("79%1").arg(100 + i % 900);
    r.patientCity = pick(cities());
    r.insuranceCompany = pick(insurers());
    r.insuredType = QStringLiteral("law");
    r.diagnosis = pick(diagnoses());
    r.icd10Code = pick(icdCodes());
    r.doctor = QStringLiteral("Dr. med. ") + pick(lastNames());
    r.doctorLanr = QString::number(100000000 + i);
    r.doctorBsnr = QString::number(200000000 + i % 500);
    r.numberOfAppointments = 6 + 2 * (i % 4);
    r.frequencyPerWeekMin = 1;
    r.frequencyPerWeekMax = 2;
    r.therapyGoals = QStringLiteral("Schmerzreduktion, Verbesserung der Beweglichkeit");
    const qint64 created = uniform(patientCreated_.at(patientIndex), historyEndUs_);
    const qint64 updated = chance(40) ? created : uniform(created, historyEndUs_);
    r.createdAt = DateTime::fromMicrosecondsSinceEpoch(created, true);
    const DateTime issued = DateTime::fromMicrosecondsSinceEpoch(created - 3 * kDay, false);
    r.issueDate = DateTime::local(issued.year(), issued.month(), issued.day());
    r.date = r.issueDate;
    return insert(QStringLiteral("prescription"), r.toJson(), created, updated);
  }
  void insertAppointment(int i) {
    // Three years of history and two months ahead, 8:00 to 18:00.
    const qsizetype prescriptionIndex = qsizetype(random_() % quint64(prescriptions_.size()));
    const qsizetype patientIndex = prescriptionIndex % patients_.size();
    const DateTime firstDay = DateTime::fromMicrosecondsSinceEpoch(historyEndUs_ - 3 * 365 * kDay, false);
    const DateTime day = DateTime::local(firstDay.year(), firstDay.month(), firstDay.day(), 8)
                             .addDays(int(random_() % (3 * 365 + 60)));
    Appointment a;
    a.patientId = patients_.at(patientIndex);
    a.prescriptionId = prescriptions_.at(prescriptionIndex);
    a.therapistId = therapists_.at(qsizetype(random_() % quint64(therapists_.size())));
    a.roomId = rooms_.at(qsizetype(random_() % quint64(rooms_.size())));
    a.officeId = officeId_;
    a.start = day.addSeconds(qint64(random_() % 20) * 1800);
    a.end = a.start.addSeconds(1800);
    a.units = 1;
    const bool past = a.start.microsecondsSinceEpoch() < historyEndUs_;
    a.status = past ? (chance(8) ? QStringLiteral("canceledByPatient") : QStringLiteral("completed")) : QStringLiteral("planned");
    if (chance(30)) a.note = QStringLiteral("Patient bringt aktuelle MRT-Bilder mit.");
    if (past && chance(25)) a.report = QStringLiteral("Beweglichkeit verbessert, Schmerz VAS 4/10, Eigenübungen besprochen.");
    if (a.status == QLatin1String("canceledByPatient")) a.statusReason = QStringLiteral("Krankheit");
    a.deleted = i % 40 == 0;
    const qint64 start = a.start.microsecondsSinceEpoch();
    const qint64 created = std::min(start, historyEndUs_) - uniform(0, 45 * kDay);
    const qint64 updated = uniform(created, std::min(start + kDay, historyEndUs_));
    insert(QStringLiteral("appointment"), a.toJson(), created, updated);
  }

  backend::LocalBackend& backend_;
  qint64 officeId_;
  PracticeSize size_;
  std::mt19937_64 random_;
  qint64 historyEndUs_ = 0;
  QList<qint64> treatments_, rooms_, therapists_, patients_, prescriptions_;
  QList<qint64> patientCreated_;
};

inline void writeMarker(const QString& path, qint64 officeId) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write " + path.toStdString());
  f.write(QByteArray::number(officeId));
}

// Moves every row's updated_at to its place in the history. The server
// stamps each write with its own clock, and no service call takes a given
// change time, so this one step writes the backend's stored rows directly
// (table `r_<name>`, column `data`), with the server stopped.
inline void applyChangeTimes(const QString& dataDir, const std::vector<Stamped>& stamps, qint64 historyEndUs) {
  backend::SqlDb db;
  db.open(dataDir + QStringLiteral("/backend.sqlite"));
  {
    backend::SqlTransaction tx(db);
    for (const Stamped& s : stamps) {
      // Table names are the generator's constants. (The statement class
      // has no reset, so one statement per row.)
      auto st = db.prepare(QStringLiteral("UPDATE r_%1 SET data = json_set(data, '$.updated_at', ?) WHERE id = ?").arg(s.table));
      st.bindAll({backend::timestampText(s.updatedUs), s.id});
      st.run();
    }
    // Rows the practice set-up wrote (office, user profile, ...) end the
    // history too.
    const QString end = backend::timestampText(historyEndUs);
    for (const auto& t : backend::tableDescriptions()) {
      if (t.ownership == backend::Ownership::Audit) continue;
      auto up = db.prepare(QStringLiteral("UPDATE r_%1 SET data = json_set(data, '$.updated_at', ?) "
                                          "WHERE data ->> '$.updated_at' > ?")
                               .arg(t.name));
      up.bindAll({end, end});
      up.run();
    }
    tx.commit();
  }
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  db.close();
}

// Throws unless the stored office and a stored patient hold encrypted
// values that open under the key the backend hands the practice's members:
// a practice the program could not load is not kept.
inline void checkReadable(backend::LocalBackend& server, qint64 officeId, qint64 patientId) {
  const FieldCipher cipher(server.practiceKey(officeId));
  for (const auto& [table, id] : {std::pair{QStringLiteral("office"), officeId}, std::pair{QStringLiteral("patient"), patientId}}) {
    const Json row = server.row(table, id);
    const bool encrypted = row.is_object() && std::any_of(row.begin(), row.end(), [](const Json& v) {
      return FieldCipher::isEncrypted(v);
    });
    if (!encrypted) throw std::runtime_error("the generated " + table.toStdString() + " holds no encrypted value");
    try {
      (void)cipher.decryptRow(table, row);
    } catch (const std::exception& e) {
      throw std::runtime_error("the generated " + table.toStdString() +
                               " does not open under the practice's key: " + e.what());
    }
  }
}

}  // namespace detail

// The cached practice for `size`, generated when missing. The cache lives
// under `cacheRoot`/<size key>; a folder without its completion marker is
// generated again.
inline GeneratedPractice cachedPractice(const QString& cacheRoot, const PracticeSize& size) {
  GeneratedPractice out;
  out.size = size;
  out.dataDir = QDir(cacheRoot).filePath(size.key());
  const QString marker = out.dataDir + QStringLiteral("/bench-complete");
  QFile existing(marker);
  if (existing.open(QIODevice::ReadOnly)) {
    out.officeId = existing.readAll().trimmed().toLongLong();
    if (out.officeId > 0) {
      std::fprintf(stderr, "sync bench: using the generated practice in %s\n", qPrintable(out.dataDir));
      return out;
    }
  }
  QDir(out.dataDir).removeRecursively();
  if (!QDir().mkpath(out.dataDir)) throw std::runtime_error("cannot create " + out.dataDir.toStdString());
  std::fprintf(stderr, "sync bench: generating the practice in %s ...\n", qPrintable(out.dataDir));
  QElapsedTimer timer;
  timer.start();
  std::vector<detail::Stamped> stamps;
  qint64 historyEnd = 0;
  {
    backend::LocalBackendOptions options;
    options.dataDir = out.dataDir;
    options.fastPasswordHashing = true;
    options.practiceKeyForNewPractices = kPracticeKey;
    backend::LocalBackend server(options);
    server.start();
    // The rows are encrypted as a member's device encrypts them: under the
    // practice's key.
    FieldCipher::install(kPracticeKey);
    Json office{{"name", "Physiotherapie am Schlossberg"}, {"street", "Schlossbergring"}, {"house_number", "12"},
                {"zip", "79098"}, {"city", "Freiburg im Breisgau"}, {"phone_number", "0761 123456"},
                {"email", "info@bench-praxis.test"}};
    const backend::PracticeAccount admin =
        server.createPractice(kAdminEmail, kAdminPassword, FieldCipher::instance().encryptRow(QStringLiteral("office"), office));
    out.officeId = admin.officeId;
    if (server.practiceKey(admin.officeId) != kPracticeKey)
      throw std::runtime_error("the generated practice does not hold the benchmark's practice key");
    detail::Generator generator(server, admin.officeId, size);
    generator.run();
    detail::checkReadable(server, admin.officeId, generator.firstPatientId());
    stamps = std::move(generator.stamps);
    historyEnd = generator.historyEndUs();
    server.stop();
  }
  detail::applyChangeTimes(out.dataDir, stamps, historyEnd);
  detail::writeMarker(marker, out.officeId);
  std::fprintf(stderr, "sync bench: generated in %.1f s\n", timer.elapsed() / 1000.0);
  return out;
}

// Copies the data folder (a run changes rows and sessions; the cache stays
// as generated).
inline void copyFolder(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString relative = QDir(from).relativeFilePath(source);
    const QString target = QDir(to).filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(source, target)) throw std::runtime_error("cannot copy " + source.toStdString());
    QFile::setPermissions(target, QFile::permissions(source));
  }
}

}  // namespace tolvane::bench
