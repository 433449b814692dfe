/*
 * Enters the guarded booking into the service registration and keeps the navigation's mark in step
 * with the mail approval state. The registration step also starts the mark's listener, and the
 * sign-out step only emits false, which reaches the mark through that same listener.
 */
#include "scheduling/BookingRegistration.h"

#include "access/Logout.h"
#include "scheduling/AppointmentMails.h"
#include "scheduling/BookSlot.h"
#include "scheduling/CalendarBooking.h"
#include "core/ServiceLocator.h"
#include "shell/ServiceRegistration.h"
#include "shell/scaffold/ScaffoldServices.h"

namespace tolvane {

namespace {

void showMailApprovalMark(bool attention) {
  // Works on a copy of all badges and emits it whole, so the marks of other entries stay as they
  // are.
  auto badges = shell::mainNavBadges().state();
  if (attention) {
    ui::NavBadge mark;
    mark.tone = ui::MainNavBadgeTone::warning;
    badges.insert(shell::MainNavItemType::communication, mark);
  } else {
    badges.remove(shell::MainNavItemType::communication);
  }
  shell::mainNavBadges().emit(badges);
}

}  // namespace

void installMailApprovalMark() {
  // Kept for the whole run (never destroyed, so no exit-time order matters).
  static Subscription* following = nullptr;
  if (following) return;
  following = new Subscription(
      mailApprovalAttention().changes().listen([](const bool& attention) { showMailApprovalMark(attention); }));
  // Shows the state already held, without waiting for the next change.
  showMailApprovalMark(mailApprovalAttention().state());
}

void installBookingRegistrations() {
  static bool installed = false;
  if (installed) return;
  // Set before the steps are added, so a repeated call adds nothing twice.
  installed = true;
  shell::addAreaRegistrationSteps({shell::registrationStepFor<AppointmentBookingGuard>(
      78, shell::RegistrationKind::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
        registerAppointmentBookingGuard(l);
        installMailApprovalMark();
      })});
  // The attention belongs to the signed-in practice.
  access::addCleanupStepBody(QStringLiteral("Kalender-Zwischenablage"),
                             [](ServiceLocator&) { mailApprovalAttention().emit(false); });
}

}  // namespace tolvane
