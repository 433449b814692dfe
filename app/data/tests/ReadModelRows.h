#pragma once
// Small rows for the read-model tests, written straight into the local
// tables (each write announces its table like a synchronisation would).

#include "RepositoryFixture.h"

#include "core/DateTime.h"
#include "data/repositories/StreamCombiner.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"

#include <optional>

namespace tolvane::testing {

// A patient's signature of one document version, signed (and made) at `at`.
inline PatientSignature signatureRow(qint64 id, qint64 patient, const char* type, const QString& version,
                                     const DateTime& at) {
  PatientSignature s;
  s.id = id;
  s.officeId = 1;
  s.patientId = patient;
  s.documentType = QString::fromLatin1(type);
  s.documentVersion = version;
  s.signedAt = at;
  s.createdAt = at;
  return s;
}

// 10:00 on the day `days` from today.
inline DateTime dayAt10(int days) { return DateTime::today().addDays(days).addSeconds(10 * 3600); }

inline Therapist therapistRow(qint64 id, const QString& first) {
  Therapist t;
  t.id = id;
  t.firstName = first;
  t.lastName = QStringLiteral("Berg");
  t.officeId = 1;
  return t;
}

inline Patient patientRow(qint64 id, const QString& last, std::optional<qint64> therapistId = std::nullopt) {
  Patient p;
  p.id = id;
  p.firstName = QStringLiteral("Jana");
  p.lastName = last;
  p.therapistId = therapistId;
  p.email = QStringLiteral("jana@example.org");
  p.officeId = 1;
  return p;
}

inline Appointment appointmentRow(qint64 id, qint64 patientId, int days, std::optional<qint64> prescriptionId = {},
                                  qint64 therapistId = 1) {
  Appointment a;
  a.id = id;
  a.patientId = patientId;
  a.therapistId = therapistId;
  a.prescriptionId = prescriptionId;
  a.officeId = 1;
  a.start = dayAt10(days);
  a.end = a.start.addSeconds(1800);
  return a;
}

inline Prescription prescriptionRow(qint64 id, qint64 patientId, const QString& formType = QStringLiteral("statutory")) {
  Prescription p;
  p.id = id;
  p.patientId = patientId;
  p.officeId = 1;
  p.numberOfAppointments = 6;
  p.formType = formType;
  p.createdAt = DateTime::today().addDays(-3);
  return p;
}

inline Treatment treatmentRow(qint64 id, const QString& name) {
  Treatment t;
  t.id = id;
  t.name = name;
  t.officeId = 1;
  return t;
}

inline Room roomRow(qint64 id, const QString& name) {
  Room r;
  r.id = id;
  r.name = name;
  r.officeId = 1;
  return r;
}

inline Office officeRow(bool roomManagement) {
  Office o;
  o.id = 1;
  o.roomManagementEnabled = roomManagement;
  return o;
}

inline AppointmentTreatment appointmentLink(qint64 id, qint64 appointmentId, qint64 treatmentId) {
  AppointmentTreatment l;
  l.id = id;
  l.officeId = 1;
  l.appointmentId = appointmentId;
  l.treatmentId = treatmentId;
  l.createdAt = DateTime::now();
  return l;
}

inline PainArea complaintRow(qint64 id, qint64 patientId, const DateTime& createdAt) {
  PainArea c;
  c.id = id;
  c.patientId = patientId;
  c.officeId = 1;
  c.createdAt = createdAt;
  return c;
}

// The repository test set-up without sign-in: the read models only read the
// local tables.
class ReadModelTest : public RepositoryTest {
 protected:
  void SetUp() override { wire(); }
  // Listeners on the database's table announcements: every live table
  // watch holds one.
  std::size_t tableWatchers() const { return database->changeListener()->listenerCount(); }
  // The table watchers left after one listener came and went. The first
  // listener makes the entity repositories build their cached table
  // streams, which keep a listener of their own on purpose; what a read
  // model holds beyond that must go with its listener.
  template <class T>
  std::size_t watchersAfterOneListener(const Stream<T>& stream) {
    {
      Collector<T> once(stream);
      EXPECT_TRUE(once.waitFor(1));
    }
    drainEvents();
    return tableWatchers();
  }

  StreamCombiner combiner;
};

}  // namespace tolvane::testing
