#pragma once
// Opening the help panel: the request built from what the opener gathered
// (screen, role, screenshot, the hint's follow-up, the colours), handed to
// the assistant controller as Tol's current utterance; the hand-over with
// which the guide character sends the user on to the assistant; and the
// opener the shell's help entry (F1, the menu) calls.
#include "help/assistant/AssistantController.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::help {

// The practice's module names, in the order the assistant is told them.
// This build offers all of them, so all are active and none is locked.
const QStringList& helpModuleNames();

struct HelpOpenArgs {
  QPointer<QWidget> hostContext;
  std::optional<ui::TolHintFollowUp> followUp;
  std::function<void(const QString&)> navigate;
  QString role;
  QString screen;
  std::optional<QByteArray> screenshot;
  bool opensFeedback = false;
  std::optional<QColor> background;
  QString assistantKey = QStringLiteral("help_assistant");
  std::optional<QStringList> activeModules;
  std::optional<QColor> accent;
  std::optional<QStringList> lockedModules;
};
HelpPanelRequest helpPanelRequestOf(HelpOpenArgs args);

// Shows the panel (a shown one is replaced) and ends when it is closed.
QCoro::Task<void> openHelpAssistant(AssistantController& controller, HelpOpenArgs args);

// The guide character's hand-over: the context, the hint's question for
// the assistant and the two colours go on to the shell's opener as they
// are; the opener's feedback flag stays off.
QCoro::Task<void> handOverToHelpAssistant(QWidget* context, std::optional<ui::TolHintFollowUp> explanation = std::nullopt,
                                          std::optional<QColor> first = std::nullopt,
                                          std::optional<QColor> second = std::nullopt);

// Registers the opener behind the shell's help entry: the modules, the
// link navigation from the opening screen, then `openHelpAssistant`. The
// opener ends once the panel was asked for, not when it closes.
void installHelpOpener(AssistantController& controller);

}  // namespace tolvane::help
