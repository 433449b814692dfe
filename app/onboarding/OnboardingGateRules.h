#pragma once
// The onboarding gate's decision as pure functions over its fields: does
// the practice still have to be set up, does the wizard show, with which
// steps, under which key, and does the gate mark a practice that already
// works with therapists as set up. The gate only keeps the fields current
// and rebuilds; every rule lives here.

#include "model/FeatureEnums.h"

#include <QString>

#include <optional>

namespace tolvane::onboarding {

struct GateFields {
  bool signedIn = false;
  // The current privacy version is not accepted on this device.
  bool privacyNeeded = false;
  bool welcomeSeen = false;
  // The practice row has arrived (false while none is known) and whether
  // its `onboarding_completed_at` is set.
  bool practiceLoaded = false;
  bool practiceCompleted = false;
  bool therapistsLoaded = false;
  bool hasTherapists = false;
  bool initialLoadFinished = false;
  bool newPractice = false;
  // A set-up run ended in this gate's life; a sign-in clears it.
  bool dismissed = false;
  // The wizard restarts for an own practice after the demo was left.
  bool ownRestart = false;
  // A restart was asked for while the gate lived (never cleared).
  bool restartRequested = false;
  // The gate started its own completion mark (never cleared).
  bool markStarted = false;

  bool operator==(const GateFields&) const = default;
};

struct PageInputs {
  bool showWelcome = false;
  bool includePrivacy = false;
  bool includeSetup = false;
  std::optional<StartMode> presetStartMode;
  bool operator==(const PageInputs&) const = default;
};

bool needsOnboardingSetup(const GateFields& f);
bool showsOnboardingWelcome(const GateFields& f);
bool showsOnboardingOverlay(const GateFields& f);
PageInputs pageInputs(const GateFields& f);
// "onboarding-<welcome>-<privacy needed>-<needs setup>-<own restart>".
QString pageKey(const GateFields& f);
// Whether the gate marks the practice as set up now (`resetting`: the
// onboarding reset or the leaving of the demo changes the row).
bool shouldMarkCompleted(const GateFields& f, bool resetting);

// The transitions of the gate's fields.
// The restart counter rose; `leftDemo` is the taken demo-exit marker.
GateFields afterRestart(GateFields f, bool leftDemo);
// The wizard reported its end.
GateFields afterFinished(GateFields f);
// A sign-in event of the backend client.
GateFields afterSignIn(GateFields f);

}  // namespace tolvane::onboarding
