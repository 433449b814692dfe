/*
 * Keeps the one registered card maker and passes requests on to it, moving the patient and
 * examinations along; the null check comes first because calling an empty std::function throws.
 */
#include "hooks/ExaminationCard.h"

namespace tolvane {

namespace {
ExaminationCardFactory& factory() {
  static ExaminationCardFactory registered;
  return registered;
}
}  // namespace

void registerExaminationCard(ExaminationCardFactory f) { factory() = std::move(f); }

QWidget* makeExaminationCard(QWidget* context, Patient patient, QList<Examination> examinations, QWidget* parent) {
  if (!factory()) return nullptr;
  return factory()(context, std::move(patient), std::move(examinations), parent);
}

}  // namespace tolvane
