#pragma once
// What the main scaffold reads from areas above the shell, each behind a
// seam those areas fill when they are registered: the acting person and
// the device lock (the access area), the badge map that areas feed, the
// held-mails count (the communication area), the opener of the help
// assistant (the help area) and the clearing of the calendar's selected
// appointment (the calendar area). An empty seam means "not there yet": no
// role beyond the default, no badges, no count, no help, nothing cleared.
//
// UI thread only.

#include "core/StateHolder.h"
#include "model/StoredEnums.h"
#include "shell/scaffold/MainNavigation.h"
#include "ui/guide/FeatureHint.h"
#include "ui/guide/TolHint.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane::shell {

// Clears the calendar's selected appointment (its open quick view). The
// main scaffold clears it on a change of the main entry and whenever the
// breadcrumb trail grows (a page opened on top of the section).
void setSelectedAppointmentClearer(std::function<void()> clear);
void clearSelectedAppointment();

// The acting person of the device as the scaffold sees it.
class ScaffoldAccessSource : public QObject {
  Q_OBJECT
 public:
  virtual UserRole role() const = 0;
  virtual std::optional<RolePermissions> permissions() const = 0;
  virtual bool needsPinSetup() const = 0;
  virtual bool isLocked() const = 0;
  // Whether the acting person is not known yet: a stored session's start
  // before the account's row has answered, while only a plain cover is
  // shown. The role read meanwhile is a stand-in that the answer replaces.
  virtual bool personPending() const { return false; }
  // The request to assign a PIN for the current access.
  virtual QString pinPromptText() const = 0;
  // The lock key's action (F9 and the side menu's "Sperren"): with a PIN
  // still to set, a warning in `context` and no lock; else the device locks now.
  virtual void lockNow(QWidget* context) = 0;

 Q_SIGNALS:
  // After every change of the access or its permissions.
  void changed();
};
// Installed by the access area; null until then. The source stays owned by
// whoever installed it (a QPointer, so a destroyed one reads as none).
void setScaffoldAccessSource(ScaffoldAccessSource* source);
ScaffoldAccessSource* scaffoldAccessSource();

// The badges of the main entries, fed by the areas.
StateHolder<MainNavBadges>& mainNavBadges();
// The appointment e-mails held for release (the pending items of the records area).
StateHolder<int>& heldAppointmentMailsCount();
// The one-time card that says where held appointment mails wait, shown
// next to `side` of the element it is attached to (the side menu's
// messages entry, the messages page's release list).
ui::FeatureHintSetup heldMailsIntroHint(ui::HintBubbleSide side);

// What the help assistant is opened with.
struct HelpOpenRequest {
  QPointer<QWidget> context;
  QString roleText;           // "admin", "therapist" or "receptionist"
  QString screenDescription;  // "unbekannt" while nothing describes screens
  std::optional<QByteArray> screenshotPng;
  // Handed through unchanged from the caller.
  std::optional<QString> initialEntry;
  std::optional<QColor> primaryColor;
  std::optional<QColor> secondaryColor;
  bool flag = false;
  // The hint's part for the assistant, when a hint hands over.
  std::optional<ui::TolHintFollowUp> followUp;
};
using HelpAssistantOpener = std::function<QCoro::Task<void>(HelpOpenRequest request)>;
// The help area registers its opener; unset: opening the help does nothing.
void setHelpAssistantOpener(HelpAssistantOpener opener);
const HelpAssistantOpener& helpAssistantOpener();
// What the help area tells of its panel, so that the help key neither
// stacks a second panel on an open one nor opens a fresh one while the
// user only set it aside. Unset parts count as no panel.
struct HelpPanelPresence {
  std::function<bool()> open;
  std::function<bool()> hidden;
  std::function<void()> showAgain;
};
void setHelpPanelPresence(HelpPanelPresence presence);
const HelpPanelPresence& helpPanelPresence();

// The description of the current screen for the help (by default
// describeCurrentScreen, info/ScreenDescription.h); "unbekannt" when the
// describer gives none.
using ScreenDescriber = std::function<QString()>;
void setCurrentScreenDescriber(ScreenDescriber describer);
QString currentScreenDescription();

QString roleText(UserRole role);

}  // namespace tolvane::shell
