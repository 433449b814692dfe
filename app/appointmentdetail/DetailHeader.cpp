// The overview's header on the page's coloured background: the patient's
// "… Termin", the therapist, the status chips and the bar that steps
// through the therapist's day. It draws what the state holds; every tap
// goes to the page's actions.

#include "appointmentdetail/DetailParts.h"
#include "appointments/AppointmentDetailRules.h"
#include "appointments/AppointmentTileTexts.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "shell/routing/RouteArgs.h"
#include "ui/buttons/Buttons.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane::appointmentdetail {

namespace {

// A text that runs an action when it is clicked.
class TappableText : public QLabel {
 public:
  TappableText(const QString& text, std::function<void()> onTap, QWidget* parent)
      : QLabel(text, parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts on release, and just when the pointer is still over the label, so dragging off it cancels
  // the tap as on a button.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// Builds the header once from the present state, top to bottom, and returns it without a parent
// for the caller to place. Nothing here listens for changes, so a changed state needs a new
// header. Handlers outlive this call; they copy what they need and hold the page through a
// QPointer.
QWidget* overviewHeader(AppointmentDetailPage& page) {
  const AppointmentDetailState& s = page.state();
  const Appointment& shown = s.shown();
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("appointment-header"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(6);
  // The loaded patient details win over the patient that came with the appointment; with neither,
  // the title line is left out.
  const Patient* patient = s.patientWithDetails ? &s.patientWithDetails->patient : s.appointment->patient.get();
  if (patient) l->addWidget(lightText(headerTitle(patient->firstName, patient->lastName), box, 16, true));
  // With a single therapist the name is left out, as it would be the same on each appointment.
  if (s.appointment->therapist && !s.singleTherapistMode) {
    const Therapist& therapist = *s.appointment->therapist;
    // The link needs an id to open; a therapist without one gets the plain text below.
    if (therapist.id && page.model().offersTherapistPage()) {
      // The therapist's name leads to the therapist's page; it keeps the
      // look and place of the plain name.
      const qint64 id = *therapist.id;
      QPointer<AppointmentDetailPage> owner(&page);
      QLabel* name = new TappableText(fullName(therapist), [owner, id] {
        if (owner) owner->model().openTherapistPage(owner.data(), id);
      }, box);
      // Size, wrapping and colour repeat by hand what lightText sets for the plain name in the
      // other branch. Change both together, or the name looks different depending on whether it
      // can be tapped.
      QFont f = name->font();
      f.setPointSize(10);
      name->setFont(f);
      name->setWordWrap(true);
      name->setStyleSheet(QStringLiteral("color: rgba(255,255,255,230);"));
      name->setObjectName(QStringLiteral("appointment-header-therapist"));
      l->addWidget(name, 0, Qt::AlignLeft);
    } else {
      l->addWidget(lightText(fullName(therapist), box, 10));
    }
  }
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  // The fee state decides between two chips. Invoiced or paid shows the invoice chip further down;
  // any other state shows the status chip. The two conditions are opposites, so exactly one of
  // them appears, and a new fee state falls to the status chip.
  const NoShowFeeState fee = noShowFeeState(
      shown, s.noShowInvoice ? std::optional<Invoice>(*s.noShowInvoice) : std::nullopt,
      s.office ? std::optional<Office>(*s.office) : std::nullopt);
  QPointer<AppointmentDetailPage> self(&page);
  const auto chip = [box](const QString& label, const QColor& color, const QString& key) {
    auto* c = new QPushButton(label, box);
    c->setObjectName(key);
    // QColor::name gives #rrggbb without alpha, so a translucent colour would come out opaque
    // here.
    c->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border-radius: 12px; padding: 4px 12px; }")
                         .arg(color.name()));
    return c;
  };
  if (fee != NoShowFeeState::invoiced && fee != NoShowFeeState::paid) {
    // The appointment's state chip: its colour and reminder as everywhere
    // appointments are listed.
    const DateTime now = page.model().now();
    // Text, colour and tooltip all use the one `now` read above, so they can't disagree when a
    // boundary passes between the calls.
    QPushButton* status =
        chip(statusText(shown, now), AppointmentHintBadge::color(shown, now), QStringLiteral("appointment-header-status"));
    status->setToolTip(AppointmentHintBadge::tooltipText(shown, now));
    status->setCursor(Qt::PointingHandCursor);
    QObject::connect(status, &QPushButton::clicked, &page, [self] {
      if (self) self->openStatusChange();
    });
    chips->addWidget(status);
  }
  const qint64 units = countedUnits(shown.units);
  // One unit is the normal case and gets no chip. With 2 units the tooltip says 2; with 3 the
  // label still reads "Doppeltermin" and the tooltip gives the true number.
  if (units > 1) {
    QPushButton* dbl = chip(QStringLiteral("Doppeltermin"), kGreen, QStringLiteral("appointment-header-double-session"));
    dbl->setToolTip(QStringLiteral("Dieser Termin verbraucht %1 Behandlungseinheiten des Rezepts.").arg(units));
    chips->addWidget(dbl);
  }
  // Read from the loaded appointment, while status and units come from shown().
  if (s.appointment->coPaymentDue) {
    QPushButton* co = chip(QStringLiteral("Zuzahlung offen"), QColor(0xC3, 0x4A, 0x36), QStringLiteral("appointment-header-co-payment"));
    co->setToolTip(QStringLiteral("Rezeptgebühr und Zuzahlung sind noch nicht kassiert."));
    chips->addWidget(co);
  }
  if (fee == NoShowFeeState::paid || fee == NoShowFeeState::invoiced) {
    QPushButton* invoiceChip =
        fee == NoShowFeeState::paid
            ? chip(QStringLiteral("Ausfallrechnung bezahlt"), kGreen, QStringLiteral("appointment-header-no-show-paid"))
            : chip(QStringLiteral("Ausfallrechnung gestellt"), kBlue, QStringLiteral("appointment-header-no-show-invoiced"));
    // The invoice the chip speaks of opens from it, once its row is known.
    if (const Shared<Invoice> invoice = s.noShowInvoice; invoice && invoice->id) {
      invoiceChip->setCursor(Qt::PointingHandCursor);
      // The handler keeps its own share of the invoice, so the row stays alive even if the state
      // drops or replaces it before the click. The id names the page to open, and the row goes
      // along as its initial content.
      QObject::connect(invoiceChip, &QPushButton::clicked, &page, [self, invoice] {
        if (!self) return;
        shell::InvoiceDetailRouteArgs args;
        args.invoiceId = *invoice->id;
        args.initialInvoice = invoice;
        pushRoute(self, shell::InvoiceDetailRoute(std::move(args)));
      });
    }
    chips->addWidget(invoiceChip);
  }
  // Takes up the spare width, so the chips stay at the left at their natural size.
  chips->addStretch(1);
  l->addLayout(chips);
  // No bar at all when the page has no position in the day.
  if (const auto position = page.day()) {
    auto* bar = new QWidget(box);
    bar->setObjectName(QStringLiteral("day-navigation"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // A chevron of 18 in a square of 32; without a neighbour it is drawn at
    // 40 % and does nothing.
    const auto arrow = [&](ui::IconGlyph glyph, const Shared<AppointmentWithDetails>& target, bool forward) {
      ui::IconButtonParams p;
      p.icon = glyph;
      p.iconSize = 18;
      p.size = 32;
      QColor ink = ui::onPrimaryColor(&page);
      QString tip;
      // A neighbour gives the tooltip two lines, its start time and the matching arrow key. At
      // either end of the day no onPressed is set, and the tooltip says that this is the first or
      // last appointment.
      if (target) {
        tip = (forward ? QStringLiteral("Nächster: ") : QStringLiteral("Vorheriger: ")) +
              formatTime(target->appointment->start) + QStringLiteral(" Uhr\n") +
              (forward ? QStringLiteral("Pfeiltaste rechts") : QStringLiteral("Pfeiltaste links"));
        // Copies its values, because the surrounding lambda captures by reference and those
        // references end with this function.
        p.onPressed = [self, target, forward] {
          if (self) self->navigate(target, forward);
        };
      } else {
        ink.setAlphaF(0.4);
        tip = forward ? QStringLiteral("Letzter Termin heute") : QStringLiteral("Erster Termin heute");
      }
      p.color = ink;
      p.tooltip = tip;
      auto* b = new ui::IconActionButton(p, bar);
      b->setObjectName(forward ? QStringLiteral("day-next") : QStringLiteral("day-previous"));
      return b;
    };
    // The flag has to match the neighbour passed with it: it picks the tooltip's wording and the
    // object name, and it is the direction handed to navigate.
    row->addWidget(arrow(ui::icons::chevronLeft, position->previous, false));
    // The position takes the width between the chevrons, at most two lines.
    ui::TextOptions o;
    o.align = Qt::AlignCenter;
    o.maxLines = 2;
    o.overflow = ui::TextOverflow::ellipsis;
    o.color = QColor(255, 255, 255, 230);
    auto* label = new ui::AppText(position->label, o, bar);
    label->setObjectName(QStringLiteral("day-position"));
    // The stretch of 1 gives the label all the width the chevrons leave, which keeps them at the
    // outer edges.
    row->addWidget(label, 1);
    row->addWidget(arrow(ui::icons::chevronRight, position->next, true));
    l->addWidget(bar);
  }
  return box;
}

}  // namespace tolvane::appointmentdetail
