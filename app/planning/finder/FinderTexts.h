#pragma once
// The texts of the finder page: durations, frequencies, amounts, treatment
// and prescription names on the plan cards, the series panel's sentence,
// the page title, the buttons, the remove question and the zoom steps.
// Pure functions.

#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/FeatureEnums.h"
#include "model/Staff.h"
#include "planning/finder/AddAppointmentState.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// "45 Min.", "1 Std.", "1 Std. 30 Min."; 0 gives "0 Min.".
QString formatDurationMinutes(int minutes);
// "1 Std. (2× 30 Min.)", "50 Min. (3 Einheiten)" or the duration alone.
QString durationWithUnitsLabel(int minutes, int units, int slotMinutes);
// The units a duration books: the clamped units when it is their exact length
// (or no length is given), else 1.
int unitsForDuration(int slotMinutes, int duration, int units);
// "KG – Krankengymnastik"; the name alone when the short name is empty or
// the name itself.
QString treatmentChoiceName(const Treatment& treatment);
// "20 Min. KG – Krankengymnastik".
QString treatmentOptionLabel(const Treatment& treatment);
QString frequencyLabel(AppointmentFrequency frequency);
QString amountLabel(AppointmentsAmount amount);
// The order the frequency field offers.
QList<AppointmentFrequency> frequencyChoices();
QString planPrescriptionLabel(const PrescriptionWithDetails& prescription);
QString planCardTitle(const PrescriptionWithDetails& prescription);
QString openCountLabel(const PrescriptionWithDetails& prescription);
QString therapistChoiceLabel(const QList<Therapist>& therapists);
QString prescriptionChoiceLabel(const PrescriptionWithDetails& prescription);
// The prescriptions a card may switch to: of the loaded ones, those of the
// card prescription's kind that no plan holds (the card's own included).
QList<SharedPrescription> prescriptionsForPlanCard(const QList<SharedPrescription>& loaded,
                                                   const QList<FinderPlan>& plans,
                                                   const PrescriptionWithDetails& card);
// "Anderes KG-Rezept planen (2 weitere mit offenen Terminen)".
QString switchPrescriptionTooltip(const PrescriptionWithDetails& card, int choices);
// "KG-Rezept wechseln".
QString switchPrescriptionTitle(const PrescriptionWithDetails& card);
// "Der Patient hat weitere KG-Rezepte mit offenen Terminen. Welches soll diese Leiste planen?"
QString switchPrescriptionText(const PrescriptionWithDetails& card);

struct SeriesPanelInput {
  std::optional<QDate> prescriptionDate;
  int openCount = 0;
  int prescribedCount = 0;
  int preselectedCount = 0;
  QList<PrescriptionWithDetails> planPrescriptions;
  bool justCreated = false;
};
QString seriesPanelText(const SeriesPanelInput& input);

// Fields per row of a plan card of inner width `width`: 1, 2, 4 or 5.
int planCardFieldsPerRow(double width);

// "Termine für <name> für das Rezept vom <date>", else "Termine <name>".
QString finderTitle(const Patient* patient, const PrescriptionWithDetails* prescription);
QString finderPrimaryButtonLabel(bool saving, int confirmedCount, int suggestionCount);
// "Mo., 23.03. 09:00 – 09:30 wird aus der Auswahl genommen."
QString removeSlotQuestion(const TimeRange& range);
// "ddd, dd.MM. HH:mm" in German.
QString finderSlotDateText(const DateTime& time);

// 0.75, 1.0, 1.25, 1.5, 2.0.
const QList<double>& finderZoomLevels();
double zoomedIn(double zoom);
double zoomedOut(double zoom);
bool canZoomIn(double zoom);
bool canZoomOut(double zoom);
// A stored value that is exactly one of the levels, else 1.0.
double storedZoomOrDefault(std::optional<double> stored);

}  // namespace tolvane
