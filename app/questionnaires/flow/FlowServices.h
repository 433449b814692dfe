#pragma once
// What the pages of a patient's questionnaire run work with beyond their
// patient: the device's access session (counting, locking), the practice's
// salutation, the device preferences (the once-per-device PIN offer), the
// write of the patient's own salutation and the set-PIN flow. Tests hand
// in their own; the route pages take the service locator's.

#include "data/services/UsageEvents.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::access {
class AccessSessionService;
}

namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane::questionnaires {

struct FlowServices {
  access::AccessSessionService* access = nullptr;  // none: nothing counted, no lock
  std::shared_ptr<SalutationService> salutation;   // none: informal texts
  shell::PreferenceStore* preferences = nullptr;   // none: no PIN offer
  // Stores "formal" or "informal" on the patient; its answer is not read.
  std::function<QCoro::Task<bool>(qint64 patientId, QString salutation)> writePatientSalutation;
  // The set-PIN flow (answers whether a PIN was stored); unset: no offer.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context)> setPin;

  static FlowServices from(ServiceLocator& locator);
  QString pick(const QString& informal, const QString& formal) const {
    return salutation ? salutation->pick(informal, formal) : informal;
  }
};

// The locator's salutation (none without one).
std::shared_ptr<SalutationService> salutationOf(ServiceLocator& locator);
// The locator's access session (null without one).
access::AccessSessionService* accessOf(ServiceLocator& locator);
// Tells the locator's access session that a patient's page opened (true)
// or closed (false); does nothing without one.
std::function<void(bool opened)> patientScreenNoticeOf(ServiceLocator& locator);

}  // namespace tolvane::questionnaires
