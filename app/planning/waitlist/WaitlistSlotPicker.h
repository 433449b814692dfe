#pragma once
// The week slot picker of a waitlist entry: the availability text's
// "Verfügbar" windows over the entry's days, drawn by the kit's week preview.
// It keeps an event store of its own (never the calendar's), starts with the
// hours 8 to 20, recomputes only when the text, the number of days, the
// hours or the reference date change, and releases the store with itself.
// UI thread only.

#include "appointments/availability/ParsedAvailability.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvane {

namespace ui {
class WaitlistWeekPreview;
}
struct PlannerEventInfo;
template <class P>
class CalendarEventStore;

struct WaitlistSlotPickerInput {
  QString text;
  int days = 7;
  int firstHour = 8;
  int lastHour = 20;
  std::optional<DateTime> reference;  // none: now
  // Display only: they redraw, they do not recompute.
  bool showWeekends = true;
  std::optional<QColor> colour;
};

// Whether a new input needs the windows computed again.
bool slotPickerNeedsRecompute(const WaitlistSlotPickerInput& before, const WaitlistSlotPickerInput& after);

class WaitlistSlotPicker : public QWidget {
  Q_OBJECT
 public:
  explicit WaitlistSlotPicker(std::function<DateTime()> clock = {}, QWidget* parent = nullptr);
  ~WaitlistSlotPicker() override;

  void setInput(const WaitlistSlotPickerInput& input);
  const WaitlistSlotPickerInput& input() const { return input_; }
  // The store of the shown windows and the hours in use.
  const CalendarEventStore<PlannerEventInfo>& store() const { return *store_; }
  int firstHour() const { return firstHour_; }
  int lastHour() const { return lastHour_; }
  int computations() const { return computations_; }
  ui::WaitlistWeekPreview* preview() const { return preview_; }

 private:
  void recompute();
  void redraw();

  std::function<DateTime()> clock_;
  WaitlistSlotPickerInput input_;
  std::unique_ptr<CalendarEventStore<PlannerEventInfo>> store_;
  int firstHour_ = 8;
  int lastHour_ = 20;
  int computations_ = 0;
  bool hasInput_ = false;
  QVBoxLayout* layout_ = nullptr;
  ui::WaitlistWeekPreview* preview_ = nullptr;
};

}  // namespace tolvane
