#include "onboarding/OnboardingGateRules.h"

namespace tolvane::onboarding {

namespace {
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

bool needsOnboardingSetup(const GateFields& f) {
  // The wizard waits for the first synchronisation before it asks to set up
  // a practice whose therapists have not arrived yet.
  return f.signedIn && f.practiceLoaded && !f.practiceCompleted && f.therapistsLoaded &&
         (f.initialLoadFinished || f.newPractice) && !f.hasTherapists;
}

bool showsOnboardingWelcome(const GateFields& f) { return f.signedIn && !f.welcomeSeen && needsOnboardingSetup(f); }

bool showsOnboardingOverlay(const GateFields& f) {
  return !f.dismissed && f.signedIn && (f.privacyNeeded || needsOnboardingSetup(f));
}

PageInputs pageInputs(const GateFields& f) {
  const bool setup = needsOnboardingSetup(f);
  PageInputs inputs;
  inputs.showWelcome = showsOnboardingWelcome(f);
  // The consent is the device's: once "Zustimmen" was given here for the
  // current text, a practice set up on this device is not asked again.
  inputs.includePrivacy = f.privacyNeeded;
  inputs.includeSetup = setup;
  if (f.ownRestart) inputs.presetStartMode = StartMode::own;
  return inputs;
}

QString pageKey(const GateFields& f) {
  return QStringLiteral("onboarding-%1-%2-%3-%4")
      .arg(flag(showsOnboardingWelcome(f)), flag(f.privacyNeeded), flag(needsOnboardingSetup(f)), flag(f.ownRestart));
}

bool shouldMarkCompleted(const GateFields& f, bool resetting) {
  return !f.markStarted && !f.restartRequested && !resetting && f.signedIn && f.practiceLoaded &&
         !f.practiceCompleted && f.hasTherapists;
}

GateFields afterRestart(GateFields f, bool leftDemo) {
  f.restartRequested = true;
  f.ownRestart = leftDemo;
  f.dismissed = false;
  f.welcomeSeen = leftDemo;
  f.privacyNeeded = !leftDemo;
  return f;
}

GateFields afterFinished(GateFields f) {
  if (needsOnboardingSetup(f)) f.dismissed = true;
  f.welcomeSeen = true;
  f.privacyNeeded = false;
  f.ownRestart = false;
  return f;
}

GateFields afterSignIn(GateFields f) {
  f.dismissed = false;
  return f;
}

}  // namespace tolvane::onboarding
