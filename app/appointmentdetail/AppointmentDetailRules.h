#pragma once
// The appointment page's decisions as plain values: the tab list with its
// badges and indices, the action bar per tab, the card grid's columns, the
// duration text, the header title, the day navigation's position, the
// status reason kept by a status change, the full-prescription guard, room
// occupancy, the treatment offer and the therapist picker's entries. Pure,
// with the time passed in; the page only wires them.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/GermanGenitive.h"
#include "model/Staff.h"
#include "model/Salutations.h"
#include "model/StoredEnums.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::appointmentdetail {

enum class DetailTab { overview, prescription, moreAppointments, reports, anamnesis, heilpraktiker, media };

struct TabBadge {
  int count = 0;
  ui::MainNavBadgeTone tone = ui::MainNavBadgeTone::error;
  std::optional<QString> tooltip;
  bool operator==(const TabBadge&) const = default;
};

struct TabEntry {
  DetailTab tab = DetailTab::overview;
  QString label;
  std::optional<TabBadge> badge;  // only for a count of at least 1
  bool operator==(const TabEntry&) const = default;
};

struct TabInputs {
  bool hasPrescription = false;  // prescription and patient both loaded
  bool orphan = false;
  bool hasReport = false;
  bool heilpraktikerType = false;
  int openItems = 0;
  bool due = false;
  int prescriptionCount = 0;
  QString prescriptionText;
  int orphanPastPlanned = 0;
  int reportsMissing = 0;
};

QString tabLabel(DetailTab tab);
// Übersicht; Rezept or Weitere Termine with a prescription; Berichte for a
// real prescription or a report; Anamnese; Heilpraktiker; Bilder / Videos.
QList<TabEntry> detailTabs(const TabInputs& inputs);
// The tab at `index`, overview when out of range.
DetailTab tabAt(const QList<TabEntry>& tabs, int index);

// The prescription badge's count and its text of up to three parts.
struct PrescriptionBadge {
  int count = 0;
  QString text;
  bool operator==(const PrescriptionBadge&) const = default;
};
PrescriptionBadge prescriptionBadge(int missingFields, int deadlines, bool coPaymentOpen);

// Needs a report: not cancelled, not deleted, no report text, and past
// planned or completed.
int reportsMissing(const QList<Appointment>& appointments, const DateTime& now);

// Whether the appointment counts as due for the viewer: not for a therapist
// user on a colleague's appointment; else when it starts today or ended
// before today.
bool isAppointmentDue(const Appointment& appointment, std::optional<qint64> signedInTherapistId, const DateTime& now);

// The action bar of one tab. Empty labels mean "no button".
enum class BarAction { none, markCompleted, changeStatus, editReport, moveToPrescription, openPrescription,
                       cancelAppointments, therapyReport, complaints, examination, anamnesisForm, serviceBlock,
                       singlePosition, photo, video, upload, saveRx, cancelRx };
struct BarSlot {
  QString label;
  BarAction action = BarAction::none;
  bool enabled = true;
  bool operator==(const BarSlot&) const = default;
};
struct ActionBar {
  BarSlot primary, second, third, status;
  bool operator==(const ActionBar&) const = default;
};
struct BarInputs {
  DetailTab tab = DetailTab::overview;
  bool pastPlanned = false;
  bool narrow = false;
  bool hasReport = false;
  bool realPrescription = false;
  bool moveAllowed = false;
  bool cancellableAppointments = false;
  bool openComplaint = false;
  bool patientKnown = false;
  bool examinationsAvailable = false;
  bool patientLoaded = false;
  bool uploading = false;
  // The prescription tab's editor is in its edit mode (and saving).
  bool rxEditing = false;
  bool rxSaving = false;
};
ActionBar actionBarFor(const BarInputs& inputs);
// The icon of a bar button: each action shows what it opens or does (a
// camera for "Fotografieren", a check for "Als stattgefunden" …).
ui::IconGlyph barActionIcon(BarAction action);

// 3 columns from 1100, 2 from 700, else 1.
int cardColumns(int width);

// "45 Min.", "1 Std.", "1 Std. 30 Min.", and with several units
// " (2× 30 Min.)" when they add up, else " (2 Einheiten)". Units 1..4.
QString formatAppointmentDuration(qint64 minutes, qint64 units, int defaultMinutes);
// The units an appointment counts: 1 when missing or below 1, at most 4.
qint64 countedUnits(const std::optional<qint64>& units);

// "Anna Müllers", "Hans Schulz'": the model's possessive.
using tolvane::germanGenitive;
// "<genitive of first and last name> Termin".
QString headerTitle(const QString& firstName, const QString& lastName);
// "Termin dd.MM.yyyy HH:mm".
QString pageTitle(const Appointment& appointment);
// "assets/images/background/appointment_<therapist>_<patient>.webp".
QString backgroundPicture(const std::optional<QString>& therapistGender, const std::optional<QString>& patientGender);

// The place of the shown appointment in today's list of the therapist:
// "Heute: <first name> · 2 von 5" with its neighbours; none unless found in
// a list of at least two.
struct DayPosition {
  QString label;
  Shared<AppointmentWithDetails> previous;
  Shared<AppointmentWithDetails> next;
};
std::optional<DayPosition> dayPosition(const QList<Shared<AppointmentWithDetails>>& today,
                                       std::optional<qint64> shownId);

// The reason a status change keeps: trimmed, none when empty or for
// planned and completed.
std::optional<QString> keptStatusReason(AppointmentStatus status, const std::optional<QString>& reason);
// The note stored for a typed text: trimmed, none when empty.
std::optional<QString> trimmedNote(const QString& text);

// The live appointments of the prescription (not of the cancelled kind)
// already use up its number of appointments; units count 1..4.
bool prescriptionFull(const PrescriptionWithDetails& prescription);

// Rooms taken during the appointment by another planned or requested,
// live appointment ("Belegt 09:00–09:30 · Eva Berg"); touching ends free.
// The "Raum" value: the practice's room with the appointment's room id, or
// the room as the appointment's read model joined it (a room deleted since
// keeps its name there), else "Kein Raum".
QString roomLabel(const QList<Room>& rooms, std::optional<qint64> roomId, const std::optional<Room>& joined);
QHash<qint64, QString> roomOccupancy(const Appointment& shown, const QList<Appointment>& others,
                                     const QList<Therapist>& therapists);

// The treatments offered for the appointment: the prescription's, else the
// practice's of the appointment's kind, without initial consultations,
// then the appointment's own ones not yet listed.
QList<Treatment> treatmentOffer(const PrescriptionWithDetails* prescription, const QList<Treatment>& practice,
                                const AppointmentWithDetails& appointment);

// Not deleted and active, or the current one; in list order.
QList<Therapist> selectableTherapists(const QList<Therapist>& therapists, qint64 currentTherapistId);

}  // namespace tolvane::appointmentdetail
