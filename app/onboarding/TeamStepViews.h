#pragma once
// The wizard's team steps (alone or a team and its size; the members one
// after another with photo, names, gender and professions) and the
// working-hours step (per member: rhythm, free text, the week's days with
// their time ranges and totals).

#include <QList>
#include <QString>
#include <QWidget>

namespace tolvane::onboarding {

class OnboardingViewModel;
struct FooterButton;

QWidget* buildTeamStepView(OnboardingViewModel& viewModel, QWidget* parent);
QWidget* buildTherapistsStepView(OnboardingViewModel& viewModel, QWidget* parent);
QWidget* buildWorkingHoursStepView(OnboardingViewModel& viewModel, QWidget* parent);

QList<FooterButton> therapistsFooterButtons(OnboardingViewModel& viewModel);
QList<FooterButton> workingHoursFooterButtons(OnboardingViewModel& viewModel);

// "Dein Team" / "2 angelegt".
QString therapistsCategoryLabel(int members);
// "Arbeitszeiten" below two members, else "Therapeut 2 von 3".
QString hoursCategoryLabel(int position, int members);

}  // namespace tolvane::onboarding
