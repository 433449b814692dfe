#pragma once
// Which prescription a booking from the new-patient wizard takes: the kind
// of therapy the preselected therapist gives, and the first saved
// prescription of that kind. UI thread only.

#include "data/readmodels/PrescriptionReadModel.h"
#include "model/StoredEnums.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace tolvane {

class ServiceLocator;

// The prescription's kind of therapy (its `therapy_type` read as a therapy
// kind) is the given one.
bool matchesAppointmentType(const PrescriptionWithDetails& prescription, AppointmentType type);

// The kind of therapy of the therapist's roles; none without id, for an
// unknown therapist or when the therapists cannot be read.
QCoro::Task<std::optional<AppointmentType>> therapyTypeOfTherapist(ServiceLocator& locator,
                                                                   std::optional<qint64> therapistId);

// Among the prescriptions the wizard saved: without any, none; without a
// kind of the preselected therapist, the first; else the first of that
// kind, falling back to the first.
QCoro::Task<std::optional<PrescriptionWithDetails>> prescriptionForPreselectedTherapist(
    ServiceLocator& locator, std::optional<qint64> preselectedTherapistId, QList<PrescriptionWithDetails> saved);

}  // namespace tolvane
