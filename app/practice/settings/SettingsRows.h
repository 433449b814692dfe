#pragma once
// The building blocks of the practice settings tab: a settings row (its
// control with a description under it, 280 wide), the filter that keeps
// the rows a search query matches, a section card of rows, and the search
// panel above the sections. UI thread only.

#include "ui/feedback/TextController.h"
#include "ui/theme/Icons.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {
class SettingsSearchScope;
}

namespace tolvane::practice {

struct SettingsRow {
  QString title;                      // searched, not shown: the control carries its own label
  std::function<QWidget*()> control;  // built only for rows that are shown
  bool isSwitch = false;              // a switch row stands left-aligned, at least 48 high
  QString description;                // shown under the control and searched with the title
  int descriptionMaxLines = 3;
};

inline constexpr int kSettingsRowWidth = 280;
inline constexpr int kSettingsRowSpacing = 12;

// All rows when the query has no tokens or matches the section keywords;
// otherwise the rows whose title and description match, in their order.
QList<SettingsRow> filterSettingsBySearch(const QString& query, const QList<SettingsRow>& rows,
                                          const QStringList& sectionKeywords);

// The row's column: the control (a 48 high box, or a switch row), then the
// description in the small body style at 75 % opacity, cut to its lines.
QWidget* buildSettingsRow(const SettingsRow& row, QWidget* parent = nullptr);

struct SettingsSectionFrame {
  QString key;  // object name of the card
  QString title;
  ui::IconGlyph icon;
  std::optional<QString> subtitle;
  QStringList keywords;
};
// The section's card with the rows the query leaves, flowing 12 apart; null
// when no row is left (nothing is shown, not even the heading).
QWidget* buildSettingsSection(const SettingsSectionFrame& frame, const QList<SettingsRow>& rows, const QString& query);

// The card of a section around its body (title, icon, subtitle, key).
QWidget* settingsSectionCard(const SettingsSectionFrame& frame, QWidget* body);

// The text cut to `maxLines` lines of `width` in `font`, the last one ending
// in "…" when the text goes on.
QString elidedToLines(const QString& text, const QFont& font, int width, int maxLines);

// A switch with its label, for the switch rows of the sections.
QWidget* settingsSwitch(const QString& key, const QString& label, bool value, std::function<void(bool)> onChanged);

// The search field ("Einstellung suchen") and, 16 below it, the content in
// the scope of the current query; the content is rebuilt on every change
// of the text.
class SettingsSearchPanel : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kFieldKey = QStringLiteral("settings_search_field");
  static inline const QString kHint = QStringLiteral("Einstellung suchen");
  // `content` builds the sections for a query (its widget is owned by the panel).
  explicit SettingsSearchPanel(std::function<QWidget*(const QString& query)> content, QWidget* parent = nullptr);
  ui::TextController& query() { return query_; }
  QWidget* content() const { return content_; }
  // Builds the content again for the current query (new values to show).
  void rebuild();

 private:
  std::function<QWidget*(const QString&)> build_;
  ui::TextController query_;
  QWidget* carrier_ = nullptr;
  ui::SettingsSearchScope* scope_ = nullptr;
  QPointer<QWidget> content_;
};

}  // namespace tolvane::practice
