#pragma once
// Small building blocks the staff editors share: a row of widgets, a
// compact button, a time of day as "08:00", a body that is rebuilt after
// every change, the time picker's answer as a time of day, and the frame of
// an editor dialog ("Speichern" / "Schließen", closed only by the editor).
// UI thread only.

#include "core/DateTime.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/text/ThemedText.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QTime>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvane::staff {

// Bold app text.
ui::AppText* boldText(const QString& text);
// A label in a colour, pixel size and weight (for the light panels).
QLabel* styledLabel(const QString& text, const QColor& color, int px, int weight = 400);
// A rounded panel in one colour (white by default).
class RoundedPanel : public QWidget {
 public:
  explicit RoundedPanel(QColor fill = Qt::white, qreal radius = 16) : fill_(fill), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_;
  qreal radius_;
};

QWidget* staffRow(QList<QWidget*> items, int spacing = 8, bool stretchEnd = true);
ui::AppButton* compactButton(ui::ButtonKind kind, const QString& label, std::optional<ui::IconGlyph> icon,
                             std::function<void()> onPressed, const QString& objectName = {});
// "08:05".
QString clockText(int minuteOfDay);
QString clockText(const TimeOfDay& time);
// Drops the old body (`content`) and gives the layout of a new one, added to
// `host`'s layout.
QVBoxLayout* freshBody(QWidget* host, QWidget*& content, int spacing);
// The picked time, none when the picker was cancelled.
QCoro::Task<std::optional<TimeOfDay>> pickTimeOfDay(QWidget* context, QTime initial,
                                                     std::optional<QColor> background = std::nullopt,
                                                     std::optional<QColor> buttons = std::nullopt);
// A panel with "Speichern" and "Schließen" whose buttons only call back.
ui::AppDialogParams editorDialogParams(const QString& title, QWidget* body, int width);

}  // namespace tolvane::staff
