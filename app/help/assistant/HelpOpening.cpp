/*
 * Turns a request for help into the panel the assistant controller shows. The shell's registered
 * opener comes in through openFromShell, which fills a HelpOpenArgs, copies it into a
 * HelpPanelRequest and hands that to the controller. The guide character's hand-over goes the
 * other way, out to the shell's own entry, and does not touch the controller. installHelpOpener
 * ties the two sides together and has to run before the shell can reach this controller.
 */
#include "help/assistant/HelpOpening.h"

#include "core/Launch.h"
#include "shell/page/AreaLinks.h"
#include "shell/scaffold/QuickActions.h"
#include "shell/scaffold/ScaffoldServices.h"

namespace tolvane::help {

const QStringList& helpModuleNames() {
  static const QStringList names = {
      QStringLiteral("Abrechnung"),       QStringLiteral("KI-Rezeptscanner"),
      QStringLiteral("E-Mail-Versand"),   QStringLiteral("Beschwerden-Körperkarte"),
      QStringLiteral("Statistiken"),      QStringLiteral("Patientenfotos"),
      QStringLiteral("KI-Berichte"),      QStringLiteral("Online-Anamnese"),
      QStringLiteral("Intelligente Terminplanung"), QStringLiteral("Online-Buchung"),
      QStringLiteral("Finanz-Statistiken"), QStringLiteral("Bank-Anbindung"),
      QStringLiteral("Eigene E-Mail-Domain"), QStringLiteral("Video-Aufnahmen"),
      QStringLiteral("Dienstplan"),       QStringLiteral("Heilpraktiker-Modul"),
      QStringLiteral("Untersuchungen"),   QStringLiteral("Zeiterfassung")};
  return names;
}

// Takes the arguments by value, so the moves only empty a local copy. The one change of name is
// the fill: background becomes surface.
HelpPanelRequest helpPanelRequestOf(HelpOpenArgs args) {
  HelpPanelRequest request;
  request.screen = std::move(args.screen);
  request.role = std::move(args.role);
  request.navigate = std::move(args.navigate);
  request.surface = args.background;
  request.accent = args.accent;
  request.assistantKey = std::move(args.assistantKey);
  request.activeModules = std::move(args.activeModules);
  request.lockedModules = std::move(args.lockedModules);
  request.screenshot = std::move(args.screenshot);
  request.opensFeedback = args.opensFeedback;
  request.followUp = std::move(args.followUp);
  request.hostContext = args.hostContext;
  return request;
}

// The panel has to be requested first, because the wait is for the end of the utterance that is
// then current.
QCoro::Task<void> openHelpAssistant(AssistantController& controller, HelpOpenArgs args) {
  controller.showHelpPanel(helpPanelRequestOf(std::move(args)));
  auto finished = controller.utteranceFinished();
  co_await std::move(finished);
}

QCoro::Task<void> handOverToHelpAssistant(QWidget* context, std::optional<ui::TolHintFollowUp> explanation,
                                          std::optional<QColor> first, std::optional<QColor> second) {
  shell::HelpOptions options;
  options.followUp = std::move(explanation);
  options.primaryColor = first;
  options.secondaryColor = second;
  auto task = shell::openHelpWithContext(context, std::move(options));
  co_await std::move(task);
}

namespace {

QCoro::Task<void> openFromShell(AssistantController* controller, shell::HelpOpenRequest request) {
  HelpOpenArgs args;
  args.hostContext = request.context;
  args.followUp = std::move(request.followUp);
  // A QPointer turns null when the opening screen is destroyed, so a link clicked after that does
  // nothing.
  const QPointer<QWidget> host = request.context;
  // A link of Tol's reply opens its area from the screen the panel came from.
  args.navigate = [host](const QString& target) {
    if (host) shell::openAreaLink(host.data(), target);
  };
  args.role = request.roleText;
  args.screen = request.screenDescription;
  args.screenshot = std::move(request.screenshotPng);
  args.opensFeedback = request.flag;
  // The shell's primary colour fills the panel and its secondary one colours bubbles and buttons,
  // so swapping these two lines would invert the panel.
  args.background = request.primaryColor;
  args.accent = request.secondaryColor;
  args.activeModules = helpModuleNames();
  // An empty list that is set, unlike the default nullopt, states that no module is locked.
  args.lockedModules = QStringList{};
  // The opening ends once the panel was asked for: the help entry stays
  // usable while it shows (a panel that stepped aside for a link's area
  // is then replaced by a fresh one with the same history).
  launch(openHelpAssistant(*controller, std::move(args)), controller);
  co_return;
}

}  // namespace

void installHelpOpener(AssistantController& controller) {
  // The registered callbacks keep this bare pointer, so the controller must live for as long as
  // the shell may call them.
  AssistantController* target = &controller;
  shell::setHelpAssistantOpener(
      [target](shell::HelpOpenRequest request) { return openFromShell(target, std::move(request)); });
  shell::setHelpPanelPresence({[target] { return target->utterance().has_value(); },
                               [target] { return target->utteranceHidden(); }, [target] { target->resumeUtterance(); }});
}

}  // namespace tolvane::help
