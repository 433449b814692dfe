#pragma once
// The multi-select picker field: a titled field over a list of items that
// shows the chosen ones by their chip labels and, unless read-only, opens
// SearchPickerDialog on a tap (the search shows every item while the
// trimmed, lower-cased text is empty, else those whose label or one of
// whose keys contains it) and hands the confirmed choice to onChanged.
// It is the kit's SearchSelectField under the name the forms use: the
// field never changes its own value, its owner rebuilds it. UI thread only.
#include "ui/fields/ValueFields.h"

namespace tolvane::ui {

// label: the title; displayLabel: the chip label; itemLabel: the dialog's
// row label; searchTerms: the extra keys; itemKey: the identity;
// searchHint: the search field's tooltip.
template <class T>
using MultiPickerFieldParams = SearchSelectFieldParams<T>;

template <class T>
using MultiPickerField = SearchSelectField<T>;

}  // namespace tolvane::ui
