#pragma once
// The parts the appointment page assembles: the overview's header and
// cards, and the content of the tabs it draws itself (the prescription tab
// is PrescriptionTabSection). Each is built afresh from the page's state
// when the page renders, draws that state, and hands every tap to the
// page's actions or pushes a route; none keeps state or starts work. Private
// to this area.

#include "appointmentdetail/AppointmentDetailPage.h"
#include "appointmentdetail/DetailPageKit.h"
#include "appointments/AppointmentDetailRules.h"

class QWidget;

namespace tolvane::appointmentdetail {

// The header above the cards (DetailHeader.cpp).
QWidget* overviewHeader(AppointmentDetailPage& page);
// "Hinweise"; none when there is nothing to point at (HintsCard.cpp).
QWidget* hintsCard(AppointmentDetailPage& page);
// What the count of open items is made of, the same for the card's badge
// and the overview tab's (HintsCard.cpp).
OpenHintInputs openHintInputsOf(const AppointmentDetailViewModel& model, const DateTime& now);
// "Termin" (AppointmentCard.cpp).
QWidget* appointmentCard(AppointmentDetailPage& page);
// "Behandlung" (TreatmentCard.cpp).
QWidget* treatmentCard(AppointmentDetailPage& page);
// "Patient" (PatientCard.cpp).
QWidget* patientCard(AppointmentDetailPage& page);
// "Notiz" (NoteCard.cpp).
QWidget* noteCard(AppointmentDetailPage& page);
// "Verwaltung"; none without any entry (AdminCard.cpp).
QWidget* adminCard(AppointmentDetailPage& page);

// "Weitere Termine" (OrphanAppointmentsTab.cpp).
QWidget* orphanAppointmentsTab(AppointmentDetailPage& page);
// "Positionen" (PositionsTab.cpp).
QWidget* positionsTab(AppointmentDetailPage& page);
// "Bilder / Videos" (MediaTab.cpp).
QWidget* mediaTab(AppointmentDetailPage& page);

}  // namespace tolvane::appointmentdetail
