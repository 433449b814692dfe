#pragma once
// The therapist filter chips that show and hide a therapist's column and
// appointments, the calendar colours of the therapists, the role labels and
// the parsing of the free-text gender, and the link button with a count of
// the desktop sidebar. The texts are built by pure functions; the widgets
// only draw them and pass clicks on.
//
// UI thread only.

#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "ui/theme/Icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

// ---- colours ----

// A stored colour index clamped to 0 … 9 (12 shows 9, −1 shows 0): the
// one rule of every calendar view for an index outside the palette.
int calendarColorIndex(qint64 stored);
// The palette colour of the index after clamping (the tile colour; `strong`
// the accent colour).
QColor therapistCalendarColor(qint64 stored, bool strong = false);
// The colour itself with `keep`; else mixed with white by 0.30 for the
// theme's error colour #C34A36 and by 0.35 for every other colour.
QColor tileBackgroundColor(const QColor& color, bool keep = false);

// ---- gender and roles ----

// Trimmed and lower-cased: "female", "f", "w", "frau", "weiblich" → female;
// "male", "m", "mann", "herr", "maennlich", "männlich" → male; "diverse",
// "divers", "d" → diverse; any other text → notSpecified; none or blank → none.
std::optional<GenderType> parseGenderType(const std::optional<QString>& text);
// "Physiotherapeutin" / "Physiotherapeut" and so on: feminine when the
// gender parses to female.
QString therapistRoleLabel(TherapistRole role, const std::optional<QString>& gender);
QString therapistRoleDescription(TherapistRole role);
// The therapist's distinct roles in badge order: physiotherapist, sport
// therapist, Heilpraktiker.
QList<TherapistRole> badgeRolesOf(const Therapist& therapist);
// "" without roles; " Das Symbol rechts zeigt: … ist …." for one;
// " Die Symbole rechts zeigen: … ist A, B und C." for several.
QString therapistRoleSentence(const Therapist& therapist);
// The chip's help text, shown and hidden, followed by the role sentence.
QString therapistChipHelpText(const Therapist& therapist, bool visible);

// ---- the chip ----

struct TherapistFilterChipConfig {
  Therapist therapist;
  bool visible = false;  // among the calendar's selected therapists
  std::function<void()> onShow;
  std::function<void()> onHide;
  bool wide = false;  // the sidebar form with role badges
};

class TherapistFilterChip : public QWidget {
  Q_OBJECT
 public:
  explicit TherapistFilterChip(TherapistFilterChipConfig config, QWidget* parent = nullptr);
  const TherapistFilterChipConfig& config() const { return config_; }
  // Runs onHide while visible, else onShow.
  void click();
  QColor fillColor() const;  // transparent when hidden
  QColor borderColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  TherapistFilterChipConfig config_;
};

// ---- the sidebar link button ----

struct SidePanelLinkButtonConfig {
  QString label;
  std::optional<ui::IconGlyph> icon;
  int count = 0;
  std::function<void()> onTap;
  std::optional<QString> badgeKey;
  std::optional<QString> highlightKey;
};

// Outlined below a count of 1; filled with a count badge in #C34A36 over
// its top right corner from 1 on. The badge and highlight keys are kept as
// object names for the guide.
class SidePanelLinkButton : public QWidget {
  Q_OBJECT
 public:
  explicit SidePanelLinkButton(SidePanelLinkButtonConfig config, QWidget* parent = nullptr);
  bool filled() const { return config_.count >= 1; }
  QWidget* badge() const { return badge_; }
  QWidget* button() const { return button_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void placeBadge();
  SidePanelLinkButtonConfig config_;
  QWidget* button_ = nullptr;
  QWidget* badge_ = nullptr;
};

}  // namespace tolvane
