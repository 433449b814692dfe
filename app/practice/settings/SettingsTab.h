#pragma once
// The practice page's tab "Einstellungen": the inner tabs "Einstellungen"
// (the searchable settings sections) and "Historie", and the content that
// places the sections in one or two columns. UI thread only.

#include "practice/OfficeViewModel.h"
#include "practice/settings/BillingBookingSections.h"
#include "practice/settings/PracticeSections.h"
#include "practice/settings/SettingsRules.h"
#include "practice/settings/SettingsSections.h"

#include <QPointer>
#include <QWidget>

namespace tolvane::ui {
class BackdropTabHeader;
}

namespace tolvane::practice {

class SettingsSearchPanel;

// The sections of the settings for the current state, placed by the width.
class OfficeSettingsContent : public QWidget {
  Q_OBJECT
 public:
  explicit OfficeSettingsContent(OfficeViewModel& model, QWidget* parent = nullptr);
  // Rebuilds the sections when what they show changed (typing in a field
  // survives every other change of the state).
  void setState(const OfficeState& state);
  SettingsSearchPanel* searchPanel() const { return panel_; }
  ColourFields& colourFields() { return colours_; }
  PracticeAmountFields& amountFields() { return amounts_; }
  // The arrangement shown now.
  const SettingsArrangement& arrangement() const { return arrangement_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* build(const QString& query);
  OfficeViewModel& model_;
  SettingsSearchPanel* panel_ = nullptr;
  ColourFields colours_;
  CalendarSettingsValues calendar_;
  PracticeAmountFields amounts_;
  PracticePatientValues practice_;
  PlanningValues planning_;
  std::optional<GkvBillingValues> gkv_;           // none: the practice bills privately only
  std::optional<OnlineBookingValues> booking_;    // none: online booking is off
  // Whether the AI functions are served and by which host, and what may be
  // changed; administrators only.
  std::optional<AiServiceStatus> ai_;
  AiServiceDraft aiDraft_;
  bool aiAsked_ = false;
  bool wide_ = false;
  bool built_ = false;
  bool rebuildPosted_ = false;  // a rebuild waits for the event loop
  SettingsArrangement arrangement_;
};

// "settings-tabs-<content>-<history>": the inner tab layout, replaced when
// the permissions change.
class OfficeSettingsTabs : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kPageKey = QStringLiteral("praxiseinstellungen");
  OfficeSettingsTabs(OfficeViewModel& model, bool withContent, bool withHistory, QWidget* parent = nullptr);
  void setState(const OfficeState& state);
  OfficeSettingsContent* content() const { return content_; }
  ui::BackdropTabHeader* tabs() const { return tabs_; }
  static QString keyFor(bool withContent, bool withHistory);

 private:
  OfficeSettingsContent* content_ = nullptr;
  ui::BackdropTabHeader* tabs_ = nullptr;
};

// The body the shell shows for a view that is not built yet.
QWidget* notBuiltBody(const QString& key);

// A tab's content in a frameless area that scrolls vertically only and lets
// the page's background show through (the practice page's tabs).
QWidget* scrollingTabContent(QWidget* content);

}  // namespace tolvane::practice
