#pragma once
// The users page's PIN actions: choosing a person's unlock PIN (stored by
// the access session, which checks who may) and showing the readable copy
// of a PIN to an administrator. UI thread only.

#include "model/Accounts.h"
#include "model/Staff.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::practice {

// A person whose PIN is shown: a user profile and/or a therapist.
struct PinTarget {
  std::optional<UserProfile> user;
  std::optional<Therapist> therapist;
};

QCoro::Task<void> promptSetUserPin(ServiceLocator& locator, QWidget* page, UserProfile user);
QCoro::Task<void> promptSetTherapistPin(ServiceLocator& locator, QWidget* page, Therapist therapist);
QCoro::Task<void> showRevealedPin(ServiceLocator& locator, QWidget* page, PinTarget target);
// The panel with the text, the PIN in large letters and "Verstanden".
QCoro::Task<void> showPinDialog(QWidget* context, QString text, QString pin, QString title);

}  // namespace tolvane::practice
