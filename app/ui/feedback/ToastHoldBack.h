#pragma once
// Toasts held back now (logged, not shown): while a patient holds the
// device, only the patient's own pages speak, so nothing of the staff's
// work (other patients' names) appears. UI thread only.

#include <QWidget>

#include <functional>

namespace tolvane::ui {

// Unset: none is held back.
void setToastHoldBack(std::function<bool(const QWidget* context)> holdBack);

}  // namespace tolvane::ui
