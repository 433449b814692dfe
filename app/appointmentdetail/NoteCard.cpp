// The overview's card "Notiz": the note, or its add button; both open the
// page's note editor.

#include "appointmentdetail/DetailParts.h"

#include <QPointer>

namespace tolvane::appointmentdetail {

QWidget* noteCard(AppointmentDetailPage& page) {
  const AppointmentDetailState& s = page.state();
  QPointer<AppointmentDetailPage> self(&page);
  const auto open = [self] {
    if (self) self->editNote();
  };
  const QString note = s.shown().note.value_or(QString()).trimmed();
  QWidget* body = note.isEmpty() ? addButton(QStringLiteral("Notiz"), open) : valueField(QStringLiteral("Notiz"), note, open, true);
  return card(QStringLiteral("Notiz"), kNoteIcon, body,
              page.deletedAccent(), std::nullopt, std::nullopt,
              open);
}

}  // namespace tolvane::appointmentdetail
