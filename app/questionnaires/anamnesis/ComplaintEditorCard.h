#pragma once
// The parts of the anamnesis questions a patient fills in on the practice
// device, shared by the device's anamnesis page and the form editor's
// try-out: section cards, labels, text fields, choices and chip rows, and
// the card of one complaint ("Beschwerde") with its body map, description,
// duration, pain level, pain character and the operated switch. The card
// holds no state: it shows the entry it is given and reports every change
// through its callbacks. UI thread only.

#include "model/DeviceAnamnesis.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;

namespace tolvane::ui {
class AppText;
class DrawingPad;
class MirroredTextField;
class TextController;
}  // namespace tolvane::ui

namespace tolvane::questionnaires {

QWidget* anamnesisSection(const QString& title, const QString& hint, QWidget* body);
ui::AppText* anamnesisLabel(const QString& text, const QString& name = {});
ui::MirroredTextField* anamnesisTextField(ui::TextController* controller, const QString& placeholder,
                                          const QString& name);
QComboBox* anamnesisChoice(const QStringList& options, const QString& value, const QString& hint, const QString& name,
                           std::function<void(const QString&)> onChosen);
// A row of toggles, the chosen ones pressed.
QWidget* anamnesisChips(const QStringList& options, const QStringList& chosen, const QString& name,
                        std::function<void(const QString&)> onToggle);

struct ComplaintEditorCardParams {
  int index = 0;
  int count = 1;
  ComplaintEntry entry;
  ui::TextController* description = nullptr;  // the entry's description
  bool wide = false;  // body map and questions side by side
  std::function<void(std::optional<QPointF> point)> onPoint;  // a point, or none: the stroke ended
  std::function<void()> onClear;
  std::function<void(const QString&)> onDuration;
  std::function<void(int)> onPainLevel;
  std::function<void(const QString&)> onPainCharacter;
  std::function<void(bool)> onOperated;
  std::function<void()> onDelete;  // none: no delete button
};
struct ComplaintEditorCard {
  QWidget* card = nullptr;
  ui::DrawingPad* bodyMap = nullptr;
  ui::AppText* painValue = nullptr;  // "5 / 10"
};
ComplaintEditorCard makeComplaintEditorCard(ComplaintEditorCardParams params);

}  // namespace tolvane::questionnaires
