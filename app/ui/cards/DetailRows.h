#pragma once
// The names the detail screens (appointment, patient) use for the kit's
// card and notice rows: a tinted card with title, icon, subtitle and count
// pill is an AppCard; a row with icon disc, title, subtitle and action
// buttons is a NoticeRow; a group that lists the open rows before the
// resolved (green) ones with thin separators is a NoticeList. One body
// each, in Cards.h.
#include "ui/cards/Cards.h"

namespace tolvane::ui {

using TintedCard = AppCard;
using TintedCardParams = AppCardParams;
using DetailRow = NoticeRow;
using DetailRowParams = NoticeRowParams;
using DetailRowAction = NoticeAction;
using DetailRowGroup = NoticeList;

}  // namespace tolvane::ui
