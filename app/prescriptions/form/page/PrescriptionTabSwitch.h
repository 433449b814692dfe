#pragma once
// Showing a prescription's appointments from its overview: the host's own
// way when it gives one (the appointment page's panel), else the page's tab
// bar moves to "Termine" — a 300 ms move, at once under reduce motion — and
// the page's stored tab follows once the move has settled (storing it
// earlier rebuilds the page's frame mid-move). UI thread only.

#include <functional>

namespace tolvane::ui {
class PageTabController;
}  // namespace tolvane::ui

namespace tolvane {

class PrescriptionDetailViewModel;

// `tabs` null (no tab bar around the content): the stored tab changes at once.
void showPrescriptionAppointments(ui::PageTabController* tabs, const std::function<void()>& onShowAppointments,
                                  PrescriptionDetailViewModel& viewModel);

}  // namespace tolvane
