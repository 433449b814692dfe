#pragma once
// What a page hands its frame: an immutable description of title, body,
// actions, menu, tabs and trail. The frame widget (PageFrame.h) and
// the free functions of PageFrameRules.h read it. UI thread only.
#include "ui/page/PageTabs.h"
#include "ui/theme/Icons.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::shell {

// Glyphs the frame needs beyond the kit's table (Material Symbols code
// points).
namespace pageicons {
inline constexpr ui::IconGlyph add{0xE145};
inline constexpr ui::IconGlyph deselect{0xEBB6};
inline constexpr ui::IconGlyph doubleArrowDown{0xEAD0};
}  // namespace pageicons

struct PageFrameAction {
  QString label;
  std::function<void()> onPressed;
  std::optional<ui::IconGlyph> icon;
};

struct SelectionAction {
  QString label;
  ui::IconGlyph icon;
  std::function<void()> onPressed;
};

// Replaces the action set while a list selection is active.
struct SelectionActions {
  QString clearLabel;  // "Auswahl aufheben (3)"
  std::function<void()> onClear;
  SelectionAction main;
  std::optional<SelectionAction> second;
};

struct PageMenuEntry {
  ui::IconGlyph icon;
  QString label;
  QString subtitle;
  std::function<void()> onPressed;
  std::optional<QString> text;
  bool printMark = false;  // the "Drucken" entry
};

struct PageMenuSection {
  QString title;
  QList<PageMenuEntry> entries;
};

struct PageMenu {
  QString label;
  ui::IconGlyph icon;
  QList<PageMenuSection> sections;
  std::optional<QString> blockingText = std::nullopt;
  bool disabled = false;
  // A document of the menu is being made ("Wird erstellt …", no panel).
  bool busy = false;
};

struct PageTab {
  QString label;
  std::optional<ui::IconGlyph> icon = std::nullopt;
  std::optional<ui::NavBadge> badge = std::nullopt;
};

struct PageFrameConfig {
  QString pageId;
  QString pageTitle;
  QWidget* pageBody = nullptr;  // taken over; none shows nothing
  bool scrollBody = false;
  bool showScrollToEnd = false;
  QList<PageFrameAction> actions;  // up to five, in bar order
  QString primaryLabel;
  std::function<void()> onPrimary;  // none disables the main action
  std::optional<ui::IconGlyph> primaryIcon;
  std::optional<QString> primaryBlockedReason;
  std::optional<SelectionActions> selectionActions;
  std::optional<QColor> backgroundColor;
  std::optional<QColor> accentColor;
  QString backgroundImage = QStringLiteral("assets/images/background/therapist_male.webp");
  bool showBackgroundImage = false;
  QWidget* barLeading = nullptr;  // taken over
  std::optional<PageMenu> pageMenu;
  std::optional<QString> breadcrumbKey;
  std::optional<QString> breadcrumbLabel;
  bool fullWidthBody = false;
  bool patientFacing = false;
  bool barOption = false;
  std::function<void()> onBack;
  QList<PageTab> pageTabs;
  QList<QWidget*> tabViews;  // taken over
  int initialTab = 0;
  std::function<void(int)> onTabChanged;
  std::optional<QString> tabScopeKey;
  bool tabOptionA = false;
  bool tabOptionB = false;
  QWidget* headerTrailing = nullptr;  // taken over
  bool flightEnabled = true;

  bool tabMode() const { return !pageTabs.isEmpty() && !tabViews.isEmpty(); }
};

}  // namespace tolvane::shell
