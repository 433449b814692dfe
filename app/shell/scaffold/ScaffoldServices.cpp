/*
 * Holds what the areas register for the scaffold in function-local statics, one per process and
 * built on first use, so registration does not depend on the order of start-up. A setter replaces
 * the whole value, and the getters that return references show a later registration as well. Text
 * lookups end in a fixed word instead of an empty string.
 */
#include "shell/scaffold/ScaffoldServices.h"

#include "shell/info/ScreenDescription.h"

namespace tolvane::shell {

namespace {

QPointer<ScaffoldAccessSource>& accessSource() {
  static QPointer<ScaffoldAccessSource> source;
  return source;
}

HelpAssistantOpener& opener() {
  static HelpAssistantOpener value;
  return value;
}

HelpPanelPresence& panelPresence() {
  static HelpPanelPresence value;
  return value;
}

// Starts with describeCurrentScreen, so descriptions work before any registration; setting an
// empty function switches them off.
ScreenDescriber& describer() {
  static ScreenDescriber value = &describeCurrentScreen;
  return value;
}

}  // namespace

void setScaffoldAccessSource(ScaffoldAccessSource* source) { accessSource() = source; }
ScaffoldAccessSource* scaffoldAccessSource() { return accessSource().data(); }

StateHolder<MainNavBadges>& mainNavBadges() {
  static StateHolder<MainNavBadges> holder{MainNavBadges{}};
  return holder;
}

StateHolder<int>& heldAppointmentMailsCount() {
  static StateHolder<int> holder(0);
  return holder;
}

ui::FeatureHintSetup heldMailsIntroHint(ui::HintBubbleSide side) {
  ui::FeatureHintSetup intro;
  intro.id = QStringLiteral("held_mails_intro");
  intro.title = QStringLiteral("Terminpläne zum Versand");
  intro.text = QStringLiteral("Hier warten die Terminpläne deiner Patienten auf den Versand. Termin-Mails gehen "
                              "nicht sofort raus — unter Nachrichten › Freigabe prüfst du sie, passt sie an und "
                              "schickst sie ab.");
  intro.side = side;
  intro.markSeenOnShow = true;
  return intro;
}

void setHelpAssistantOpener(HelpAssistantOpener value) { opener() = std::move(value); }
const HelpAssistantOpener& helpAssistantOpener() { return opener(); }

void setHelpPanelPresence(HelpPanelPresence value) { panelPresence() = std::move(value); }
const HelpPanelPresence& helpPanelPresence() { return panelPresence(); }

void setCurrentScreenDescriber(ScreenDescriber value) { describer() = std::move(value); }

QString currentScreenDescription() {
  // An unset describer and an empty answer both end in "unbekannt".
  if (describer()) {
    const QString text = describer()();
    if (!text.isEmpty()) return text;
  }
  return QStringLiteral("unbekannt");
}

QString roleText(UserRole role) {
  switch (role) {
    case UserRole::admin: return QStringLiteral("admin");
    case UserRole::therapist: return QStringLiteral("therapist");
    case UserRole::receptionist: return QStringLiteral("receptionist");
  }
  // Reached only when `role` holds none of the three values above, such as an unknown number cast
  // to UserRole.
  return QStringLiteral("receptionist");
}

namespace {
std::function<void()>& selectedAppointmentClearer() {
  static std::function<void()> clear;
  return clear;
}
}  // namespace

void setSelectedAppointmentClearer(std::function<void()> clear) { selectedAppointmentClearer() = std::move(clear); }

void clearSelectedAppointment() {
  // Does nothing until a clearer is registered.
  if (const auto& clear = selectedAppointmentClearer()) clear();
}

}  // namespace tolvane::shell
