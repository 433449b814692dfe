#pragma once
// The local tables of a large practice for the benchmarks: 12 therapists
// (or as many as a benchmark asks for),
// 20,000 patients, 40,000 prescriptions and 200,000 appointments spread over
// four years from `first` (8:00 to 18:00, half-hour slots), with a few
// soft-deleted patients and appointments. Fixed seed, so every run and every
// benchmark sees the same rows.

#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/TableDaos.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QString>

#include <memory>
#include <optional>
#include <random>

namespace tolvane::bench {

inline constexpr int kPatients = 20000;
inline constexpr int kPrescriptions = 40000;
inline constexpr int kAppointments = 200000;
inline constexpr int kTherapists = 12;
inline const QString kBenchKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// The rows of the large practice, in memory.
struct LargePracticeRows {
  QList<Therapist> therapists;
  QList<Patient> patients;
  QList<Prescription> prescriptions;
  QList<Appointment> appointments;
};

inline LargePracticeRows largePracticeRows(const DateTime& first, int therapists = kTherapists) {
  std::mt19937 random(42);
  LargePracticeRows rows;
  for (int i = 1; i <= therapists; ++i) {
    Therapist t;
    t.id = i;
    t.firstName = QStringLiteral("Therapeut%1").arg(i);
    t.officeId = 1;
    rows.therapists << t;
  }
  for (int i = 1; i <= kPatients; ++i) {
    Patient p;
    p.id = i;
    p.firstName = QStringLiteral("Vorname%1").arg(i);
    p.lastName = QStringLiteral("Nachname%1").arg(i);
    p.therapistId = qint64(random() % therapists) + 1;
    p.officeId = 1;
    p.deleted = i % 50 == 0;
    rows.patients << p;
  }
  for (int i = 1; i <= kPrescriptions; ++i) {
    Prescription p;
    p.id = i;
    p.patientId = (i - 1) % kPatients + 1;
    p.officeId = 1;
    p.numberOfAppointments = 6;
    p.formType = QStringLiteral("statutory");
    p.createdAt = first.addDays(int(random() % 1460));
    rows.prescriptions << p;
  }
  rows.appointments.reserve(kAppointments);
  for (int i = 1; i <= kAppointments; ++i) {
    Appointment a;
    a.id = i;
    a.patientId = qint64(random() % kPatients) + 1;
    a.therapistId = qint64(random() % therapists) + 1;
    a.prescriptionId = qint64(random() % kPrescriptions) + 1;
    a.officeId = 1;
    a.start = first.addDays(int(random() % 1460)).addSeconds(qint64(random() % 20) * 1800);
    a.end = a.start.addSeconds(1800);
    a.deleted = i % 40 == 0;
    rows.appointments << a;
  }
  return rows;
}

inline void fillLargePractice(db::AppDatabase& db, const DateTime& first, int therapists = kTherapists) {
  const LargePracticeRows rows = largePracticeRows(first, therapists);
  db::therapistDao(db).insertAllOrReplace(rows.therapists);
  db::patientDao(db).insertAllOrReplace(rows.patients);
  db::prescriptionDao(db).insertAllOrReplace(rows.prescriptions);
  for (qsizetype from = 0; from < rows.appointments.size(); from += 5000) {
    db::appointmentDao(db).insertAllOrReplace(rows.appointments.mid(from, 5000));
  }
  db.database().exec(QStringLiteral("ANALYZE"));
}

// A new SQLCipher file at `path` under the bench key, of the current schema
// with its indexes, filled by fillLargePractice.
inline std::unique_ptr<db::AppDatabase> openLargePractice(const QString& path, const DateTime& first,
                                                         int therapists = kTherapists) {
  auto db = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
  db->open(path, kBenchKey);
  db->ensureIndexes();
  fillLargePractice(*db, first, therapists);
  return db;
}

// One patient's page in the large practice: the patient (id 1) with 40
// prescriptions and 500 appointments over two years from `first`, each
// appointment booked on one of the prescriptions, among the practice's
// 20,000 patients, 40,000 prescriptions and 200,000 appointments of
// largePracticeRows. What the generator gave patient 1 goes to patient 2,
// and the other patients' appointments on the page's prescriptions to other
// prescriptions, so that the page holds exactly its own rows. Fixed seed.
inline constexpr int kPagePrescriptions = 40;
inline constexpr int kPageAppointments = 500;

inline LargePracticeRows patientPageRows(const DateTime& first) {
  LargePracticeRows rows = largePracticeRows(first);
  std::mt19937 random(7);
  for (Prescription& p : rows.prescriptions) {
    if (p.id.value_or(0) <= kPagePrescriptions) {
      p.patientId = 1;
      p.createdAt = first.addDays(int(random() % 730));
    } else if (p.patientId == 1) {
      p.patientId = 2;
    }
  }
  for (Appointment& a : rows.appointments) {
    const qint64 id = a.id.value_or(0);
    if (id <= kPageAppointments) {
      a.patientId = 1;
      a.prescriptionId = (id - 1) % kPagePrescriptions + 1;
      a.deleted = false;
      a.start = first.addDays(int(random() % 730)).addSeconds(qint64(random() % 20) * 1800);
      a.end = a.start.addSeconds(1800);
      continue;
    }
    if (a.patientId == 1) a.patientId = 2;
    if (a.prescriptionId && *a.prescriptionId <= kPagePrescriptions)
      a.prescriptionId = *a.prescriptionId + kPagePrescriptions;
  }
  return rows;
}

// A SQLCipher file at `path` holding patientPageRows(first). The file is
// filled once per process (about half a minute at this size) and copied for
// every later call with the same `first`, so that each opening of a page
// starts on a fresh file with cold caches.
inline std::unique_ptr<db::AppDatabase> openPatientPage(const QString& path, const DateTime& first) {
  static QTemporaryDir filled;
  static std::optional<DateTime> filledFor;
  const QString source = filled.filePath(QStringLiteral("page.db"));
  if (filledFor != first) {
    QFile::remove(source);
    {
      auto db = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
      db->open(source, kBenchKey);
      db->ensureIndexes();
      const LargePracticeRows rows = patientPageRows(first);
      db::therapistDao(*db).insertAllOrReplace(rows.therapists);
      db::patientDao(*db).insertAllOrReplace(rows.patients);
      db::prescriptionDao(*db).insertAllOrReplace(rows.prescriptions);
      for (qsizetype from = 0; from < rows.appointments.size(); from += 5000)
        db::appointmentDao(*db).insertAllOrReplace(rows.appointments.mid(from, 5000));
      db->database().exec(QStringLiteral("ANALYZE"));
    }  // closed: the file is complete on its own
    filledFor = first;
  }
  QFile::remove(path);
  if (!QFile::copy(source, path)) qFatal("the page's practice could not be copied to %s", qPrintable(path));
  auto db = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
  db->open(path, kBenchKey);
  return db;
}

}  // namespace tolvane::bench
