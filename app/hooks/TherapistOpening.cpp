/*
 * Finds a therapist by id in a stream's first list and opens the detail page with the whole list
 * as context. The short overload takes the stream from the registered repository and opens through
 * pushTherapistDetail(); the long one takes both as arguments, so it runs without a service
 * locator or navigator.
 */
#include "hooks/TherapistOpening.h"

#include "core/ServiceLocator.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"

namespace tolvane {

void pushTherapistDetail(const QWidget* from, const TherapistDetailTarget& target) {
  shell::TherapistDetailRouteArgs args;
  if (target.therapist) args.therapist = target.therapist;
  for (const auto& t : target.existingTherapists) args.existingTherapists.append(t);
  args.initialTab = target.initialTab;
  ui::launch(shell::pushRouteFrom(from, shell::TherapistDetailRoute(std::move(args))), const_cast<QWidget*>(from));
}

QCoro::Task<void> showTherapistDetailById(QPointer<QWidget> context, qint64 therapistId) {
  ServiceLocator& locator = ServiceLocator::instance();
  if (!locator.isRegistered<TherapistRepository>()) co_return;
  co_await showTherapistDetailById(context, therapistId, locator.get<TherapistRepository>()->watchTherapists(),
                                   &pushTherapistDetail);
}

QCoro::Task<void> showTherapistDetailById(QPointer<QWidget> context, qint64 therapistId, Stream<TherapistItems> therapists,
                                          std::function<void(const QWidget*, const TherapistDetailTarget&)> open,
                                          std::chrono::milliseconds timeout) {
  auto load = shell::firstValue(std::move(therapists), timeout);
  const std::optional<TherapistItems> list = co_await std::move(load);
  // The context is tested after the wait because the page may be closed while the list is still on
  // its way.
  if (!list || !context || !open) co_return;
  TherapistDetailTarget target;
  // The loop goes on after a match, since the target needs every therapist: for id 3 in a team of
  // 3 and 4, both are appended.
  for (const auto& t : *list) {
    target.existingTherapists.append(t);
    if (t && t->therapist.id == therapistId) target.therapist = t;
  }
  // A target without a therapist stands for a new one, so an unknown id must stop here or it would
  // open an empty page.
  if (!target.therapist) co_return;
  open(context, target);
}

}  // namespace tolvane
