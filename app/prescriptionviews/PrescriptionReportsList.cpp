/*
 * Builds a column of cards from one set of params. The constructor and setParams store the params
 * and run rebuild, which clears the column and fills it again, so no card is updated in place. The
 * report rules pick out the missing reports, judged at params_.now, and the written ones; button
 * presses leave through the callbacks in the params.
 */
#include "prescriptionviews/PrescriptionReportsList.h"

#include "core/StoredCall.h"
#include "appointments/ReportRules.h"
#include "appointments/TimeFormats.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kReportIcon{0xE873};
constexpr ui::IconGlyph kCurrentReportIcon{0xE8AF};

// An empty current id matches nothing, so no entry is marked when the params name no appointment.
bool isCurrent(const AppointmentWithDetails& a, const std::optional<qint64>& current) {
  return current && a.appointment->id == current;
}

QLabel* plainText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QString missingReportEntryTitle(const AppointmentWithDetails& appointment, bool current) {
  QString title = formatDateTime(appointment.appointment->start.toLocal());
  if (current) title += QStringLiteral(" · dieser Termin");
  return title;
}

// The parts are gathered first and joined last, so a missing therapist or date leaves no stray
// separator: with neither, the current appointment reads just "dieser Termin" and another one
// gives an empty string.
QString reportCardSubtitle(const AppointmentWithDetails& appointment, bool current) {
  QStringList parts;
  const QString therapist = reportTherapistName(appointment);
  if (!therapist.isEmpty()) parts << therapist;
  if (appointment.appointment->reportUpdatedAt)
    parts << QStringLiteral("verfasst am ") + formatDateTime(appointment.appointment->reportUpdatedAt->toLocal());
  if (current) parts << QStringLiteral("dieser Termin");
  return parts.join(QStringLiteral(" · "));
}

PrescriptionReportsList::PrescriptionReportsList(PrescriptionReportsListParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("prescription_reports"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
  rebuild();
}

// now is replaced along with the rest. It was fixed when the params were built, so the missing
// reports are not judged by a later time until the next call.
void PrescriptionReportsList::setParams(PrescriptionReportsListParams params) {
  params_ = std::move(params);
  rebuild();
}

void PrescriptionReportsList::rebuild() {
  // takeAt hands over the layout item but not the widget in it, so the two are disposed of
  // separately. The widget goes through deleteLater because a rebuild may be set off by a press on
  // one of its own buttons, which has to outlive the handler. The stretch at the end is an item
  // without a widget.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QList<AppointmentWithDetails> missing = appointmentsMissingReport(params_.appointments, params_.now);
  const QList<AppointmentWithDetails> written = appointmentsWithReport(params_.appointments);
  const auto open = [this](const AppointmentWithDetails& a) {
    callStored(params_.openReport, a);
  };

  if (missing.isEmpty() && written.isEmpty()) {
    column_->addWidget(plainText(QStringLiteral("Noch keine Berichte"), this));
    // The current appointment goes before the earliest held one. With neither, the button stays
    // unset and the notice stands alone.
    std::optional<ui::ButtonParams> button;
    if (params_.currentAppointmentId && params_.createForCurrent) {
      button.emplace();
      button->label = QStringLiteral("Bericht für diesen Termin erstellen");
      button->onPressed = params_.createForCurrent;
    } else if (const auto earliest = earliestHeldAppointment(params_.appointments, params_.now)) {
      button.emplace();
      button->label = QStringLiteral("Bericht erstellen");
      // The appointment is copied into the handler, since earliest is gone by the time the button
      // is pressed. The same holds for the loop entries further down.
      button->onPressed = [open, first = *earliest] { open(first); };
    }
    if (button) {
      QWidget* w = ui::makeOutlineButton(*button, this);
      w->setObjectName(QStringLiteral("reports_create"));
      column_->addWidget(w, 0, Qt::AlignLeft);
    }
    column_->addStretch(1);
    return;
  }

  if (!missing.isEmpty()) {
    auto* entries = new QWidget(this);
    auto* list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    for (const AppointmentWithDetails& a : missing) {
      const bool current = isCurrent(a, params_.currentAppointmentId);
      auto* row = new QWidget(entries);
      row->setObjectName(current ? QStringLiteral("missing_report_current") : QStringLiteral("missing_report"));
      // The selector names the row itself; a bare background rule would also tint the labels and
      // the button inside it.
      if (current) row->setStyleSheet(QStringLiteral("#missing_report_current { background: rgba(8, 129, 119, 30); }"));
      auto* line = new QHBoxLayout(row);
      auto* texts = new QVBoxLayout();
      texts->addWidget(plainText(missingReportEntryTitle(a, current), row));
      const QString therapist = reportTherapistName(a);
      if (!therapist.isEmpty()) texts->addWidget(plainText(therapist, row));
      line->addLayout(texts, 1);
      ui::ButtonParams create;
      create.label = QStringLiteral("Erstellen");
      create.onPressed = [open, a] { open(a); };
      line->addWidget(ui::makeOutlineButton(create, row));
      list->addWidget(row);
    }
    ui::AppCardParams card;
    card.title = QStringLiteral("Hinweise");
    card.subtitle = QStringLiteral("Fehlende Berichte");
    card.badgeCount = int(missing.size());
    card.padding = QMargins(16, 12, 16, 16);
    auto* hints = new ui::AppCard(card, entries, nullptr, this);
    hints->setObjectName(QStringLiteral("missing_reports"));
    column_->addWidget(hints);
  }

  for (const AppointmentWithDetails& a : written) {
    const bool current = isCurrent(a, params_.currentAppointmentId);
    // Dereferencing report relies on appointmentsWithReport returning just appointments that have
    // one.
    auto* text = plainText(a.appointment->report->trimmed(), nullptr);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::AppCardParams card;
    card.title = formatDateTime(a.appointment->start.toLocal());
    card.subtitle = reportCardSubtitle(a, current);
    card.titleIcon = current ? kCurrentReportIcon : kReportIcon;
    if (current) card.outlineColor = QColor(0x08, 0x81, 0x77);
    card.padding = QMargins(16, 12, 16, 16);
    auto* w = new ui::AppCard(card, text, nullptr, this);
    w->setObjectName(current ? QStringLiteral("report_card_current") : QStringLiteral("report_card"));
    column_->addWidget(w);
  }
  // Takes up the spare height so that the cards stay at the top.
  column_->addStretch(1);
}

}  // namespace tolvane
