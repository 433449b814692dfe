#pragma once
// An area's entry in the start-up, written as one table of what the area
// offers: its service steps (each goes into the registration table at its
// step number, see ServiceRegistration.h) and the pages, tabs, sections,
// hooks and sign-out clean-ups it fills, each a row with a short label.
// installArea applies the rows in the order they stand, once per run; a row
// of kind Area installs another area's entry at that place. The labels are
// what scripts/atlas lists for the area, so a row is written with its label
// as a plain string literal.
//
// UI thread only.

#include "shell/ServiceRegistration.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::shell {

enum class OfferKind { Service, Page, Tab, Section, Hook, Cleanup, Area };
QString offerKindName(OfferKind kind);

struct AreaOffer {
  OfferKind kind = OfferKind::Hook;
  QString label;
  // Service rows: the step added to the registration table.
  std::optional<RegistrationStep> step;
  // Every other row: what it registers, run when the area is installed.
  std::function<void()> apply;
};

struct AreaRegistration {
  QString area;  // the area's folder name; an area is installed once per run
  QList<AreaOffer> offers;
};

// A row of any kind but Service.
AreaOffer offer(OfferKind kind, const char* label, std::function<void()> apply);

// The service step of type T, labelled with the locator's type name.
template <class T>
AreaOffer serviceOffer(int number, RegistrationKind kind,
                       std::function<void(ServiceLocator&, const RegistrationContext&)> registerIn) {
  RegistrationStep step = registrationStepFor<T>(number, kind, std::move(registerIn));
  AreaOffer row{OfferKind::Service, step.type, std::move(step), {}};
  return row;
}

// The same for a step that needs only the locator.
template <class T>
AreaOffer serviceOffer(int number, RegistrationKind kind, void (*registerIn)(ServiceLocator&)) {
  return serviceOffer<T>(number, kind,
                         [registerIn](ServiceLocator& l, const RegistrationContext&) { registerIn(l); });
}

// A row that installs another area's entry at this place of the table.
AreaOffer areaOffer(AreaRegistration area);

// Applies the rows in their order: a service row adds its step to the
// registration table, the others run. Nothing happens for an area already
// installed in this run.
void installArea(const AreaRegistration& area);

}  // namespace tolvane::shell
