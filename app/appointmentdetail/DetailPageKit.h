#pragma once
// The small pieces the appointment page and its cards and tabs are drawn
// with: its texts, labelled values, add buttons, cards, the option panel
// of its choices, and the icons and colours they share. They draw what they
// are given and decide nothing. Private to this area.

#include "appointments/AppointmentIndicators.h"
#include "model/Appointment.h"
#include "shell/routing/RouteObject.h"
#include "ui/theme/Icons.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane::appointmentdetail {

inline constexpr ui::IconGlyph kCalendarIcon{0xEBCC};
inline constexpr ui::IconGlyph kTreatmentIcon{0xF109};
inline constexpr ui::IconGlyph kNoteIcon{0xE873};
inline constexpr ui::IconGlyph kAdminIcon{0xEF3D};
inline constexpr ui::IconGlyph kHintsIcon{59534};
inline constexpr ui::IconGlyph kUnlinkIcon{0xE16F};
inline constexpr ui::IconGlyph kReportIcon{0xE873};
inline const QColor kBlue{0x00, 0x8E, 0xA8};
inline const QColor kGreen{0x31, 0x88, 0x43};

ui::IconGlyph glyph(AppointmentIndicatorKind kind);

QLabel* text(const QString& value, QWidget* parent, int pointSize = 10, bool bold = false, bool muted = false);
// A text on the page's coloured background, above the cards.
QLabel* lightText(const QString& value, QWidget* parent, int pointSize, bool bold = false);
// A labelled read-only value, tappable when it has a handler.
QWidget* valueField(const QString& label, const QString& value, std::function<void()> onTap, bool multiLine = false);
// The add button of a card: "<label> Hinzufügen".
QWidget* addButton(const QString& label, std::function<void()> onTap);
QWidget* column(QList<QWidget*> rows);
QWidget* card(const QString& title, ui::IconGlyph icon, QWidget* body, std::optional<QColor> accent = std::nullopt,
              std::optional<int> badge = std::nullopt, std::optional<QColor> badgeColor = std::nullopt,
              std::function<void()> onTap = {}, std::optional<QString> subtitle = std::nullopt);

QString insuranceLabel(const std::optional<QString>& stored);
QString statusText(const Appointment& a, const DateTime& now);
void pushRoute(QWidget* from, shell::RouteObject route);

// A panel dialog of tappable options; a tap runs `onPick` with the index
// and closes the dialog. Disabled options show their note.
struct Option {
  QString label;
  std::optional<QString> note;
  bool current = false;
  bool enabled = true;
  // A small round mark in this colour before the label (a person's colour).
  std::optional<QColor> dot;
  // A symbol before the label (the kind of thing offered), where no mark is.
  std::optional<ui::IconGlyph> icon;
};
// How the choice is framed: a pick alone may close it (no buttons), and a
// long list scrolls within a height.
struct OptionsLook {
  bool buttons = true;
  std::optional<int> maxHeight;
  bool confirm = true;  // an "OK" beside "Abbrechen"; without it only a pick or "Abbrechen" closes
};
ui::AppDialog* openOptions(QWidget* context, const QString& title, const QList<Option>& options,
                           std::function<void(int)> onPick, std::optional<QString> emptyText = std::nullopt,
                           OptionsLook look = {});

}  // namespace tolvane::appointmentdetail
