#pragma once
// The right-click menu of an appointment tile: which actions it offers, in
// which order, and running the chosen one. The tile offers only the actions
// it was handed; moving is never offered here (it has its own gesture).
// UI thread only.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "ui/feedback/PointMenus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

// AppointmentTileMenuAction is the model's enumeration; the menu's order is tileMenuEntries'.

struct TileMenuOffers {
  bool quickView = false;
  bool editLabel = false;
  bool copy = false;
  bool cut = false;
  bool move = false;
  bool changeStatus = false;
  bool createReport = false;
  bool cancel = false;
};

// The entries in their fixed order, each only where it makes sense for the
// appointment (the report entry reads `now`).
QList<ui::MenuEntry<AppointmentTileMenuAction>> tileMenuEntries(const Appointment& appointment,
                                                                const TileMenuOffers& offers, const DateTime& now);

// The tile's callbacks; an empty one is not offered.
struct TileMenuActions {
  std::function<void()> onQuickView;
  std::function<void()> onEditLabel;
  std::function<void()> onCopy;
  std::function<void()> onCut;
  std::function<void()> onChangeStatus;
  std::function<void()> onCreateReport;
  std::function<void()> onCancel;

  TileMenuOffers offers() const;
};

// Whether a right click on the tile opens anything at all.
bool tileMenuHasEntries(const Appointment& appointment, const TileMenuActions& actions, const DateTime& now);

// Shows the menu at the pointer and runs the chosen action. Records the
// pointer's horizontal screen position through `recordPointerX` first.
// Nothing runs when the menu is dismissed or the tile is gone by then.
QCoro::Task<void> openTileMenu(QPointer<QWidget> tile, QPoint globalPosition, Appointment appointment,
                               TileMenuActions actions, DateTime now, std::function<void(int)> recordPointerX = {});

}  // namespace tolvane
