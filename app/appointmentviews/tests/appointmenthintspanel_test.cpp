// The card "Hinweise": its colour and count from the hints, the rows with
// the buttons of the callbacks given, and how it is drawn: opaque with a
// red pill when something is urgent, a light layer over the coloured
// background otherwise.

#include "appointmentviews/AppointmentHintsPanel.h"

#include "ui/cards/DetailRows.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include "appointments/tests/TestRows.h"

#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::appointment;
using testrows::at;
using testrows::detailsOf;

// Compared exactly where a rule returns a colour, but by distance where the colour is read from a
// drawn image. The panel's parameters do not carry it, so the pill's own red has to lie near this
// value.
const QColor kPanelError(0xC3, 0x4A, 0x36);

// Sets just the two status callbacks. The others stay empty, which lets the row test check that a
// report button is left out.
AppointmentHintActions statusActions() {
  AppointmentHintActions actions;
  actions.markCompleted = [] {};
  actions.changeStatus = [] {};
  return actions;
}

// Sum of the differences of the three channels, from 0 to 765. The error red (195, 74, 54) and the
// host's background (0, 96, 111) are 195 + 22 + 57 = 274 apart, so the limit of 90 used for the
// pill cannot be met by the bare background.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST(HintsPanelCounts, ColourAndCountFollowTheHints) {
  const DateTime now = at(2026, 5, 4, 12);
  const IndicatorViewer viewer{now, std::nullopt};
  AppointmentWithDetails visit = detailsOf(appointment(5, at(2026, 5, 6, 9), at(2026, 5, 6, 10)));
  // The appointment lies two days ahead, so nothing is overdue. The home visit and the note are
  // the facts that may give hints, and just the first one counts.
  visit.appointment.edit().homeVisit = true;
  visit.appointment.edit().note = QStringLiteral("Schlüssel beim Nachbarn");
  const QList<AppointmentIndicator> quiet = visibleAppointmentIndicators(visit, now);
  EXPECT_EQ(appointmentIndicatorsColor(quiet, visit, viewer, kPanelError), QColor(0x31, 0x88, 0x43));
  EXPECT_EQ(appointmentIndicatorCount(quiet, visit, viewer), 1) << "the note does not count";

  const AppointmentWithDetails past = detailsOf(appointment(6, at(2026, 5, 4, 9), at(2026, 5, 4, 10)));
  const QList<AppointmentIndicator> overdue = visibleAppointmentIndicators(past, now);
  EXPECT_EQ(appointmentIndicatorsColor(overdue, past, viewer, kPanelError), kPanelError);
  // A lower bound, because other hints may apply to the past appointment besides the missing
  // status.
  EXPECT_GE(appointmentIndicatorCount(overdue, past, viewer), 1);
}

TEST(HintsPanelRows, ThePastAppointmentsRowOffersItsStatusButtons) {
  const DateTime now = at(2026, 5, 4, 12);
  const AppointmentWithDetails past = detailsOf(appointment(6, at(2026, 5, 4, 9), at(2026, 5, 4, 10)));
  AppointmentHintsPanel panel(AppointmentHintsPanelParams{past, IndicatorViewer{now, std::nullopt}, statusActions()});
  ASSERT_FALSE(panel.indicators().isEmpty());
  QStringList titles, buttons;
  // The rows exist once the constructor has run, so the panel is searched without being shown.
  // Titles and button labels are gathered over the rows, which keeps the checks free of the row
  // order.
  for (const ui::DetailRow* row : panel.findChildren<ui::DetailRow*>()) {
    titles << row->params().title;
    for (const auto& a : row->params().actions) buttons << a.label;
  }
  EXPECT_TRUE(titles.contains(QStringLiteral("Status nicht eingetragen")));
  EXPECT_TRUE(buttons.contains(QStringLiteral("Stattgefunden")));
  EXPECT_TRUE(buttons.contains(QStringLiteral("Status ändern")));
  EXPECT_FALSE(buttons.contains(QStringLiteral("Erstellen"))) << "no report callback, no button";

  const AppointmentWithDetails nothing = detailsOf(appointment(7, at(2026, 5, 6, 9), at(2026, 5, 6, 10)));
  AppointmentHintsPanel empty(AppointmentHintsPanelParams{nothing, IndicatorViewer{now, std::nullopt}, statusActions()});
  EXPECT_TRUE(empty.indicators().isEmpty());
  EXPECT_TRUE(empty.isHidden());
}

TEST(HintsPanelLook, UrgentIsOpaqueWithARedPillElseALightLayer) {
  // Fonts and theme are set before a panel is built, because the checks below read drawn pixels.
  ui::loadApplicationFonts();
  ui::applyTheme(*qApp);
  const DateTime now = at(2026, 5, 4, 12);
  const QColor background(0x00, 0x60, 0x6F);
  // Returns a host that owns the panel through its layout. The pointer written to out is borrowed
  // and is valid as long as the caller's unique_ptr keeps the host.
  const auto draw = [&](const AppointmentWithDetails& item, AppointmentHintsPanel*& out) {
    auto* host = new QWidget;
    // The host has to paint its own dark background, otherwise a translucent card would have
    // nothing to let through.
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, background);
    host->setPalette(palette);
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(10, 10, 10, 10);
    out = new AppointmentHintsPanel(AppointmentHintsPanelParams{item, IndicatorViewer{now, std::nullopt}, statusActions()});
    l->addWidget(out);
    host->resize(420, 260);
    host->show();
    return host;
  };
  AppointmentHintsPanel* urgent = nullptr;
  std::unique_ptr<QWidget> urgentHost(draw(detailsOf(appointment(6, at(2026, 5, 4, 9), at(2026, 5, 4, 10))), urgent));
  ASSERT_TRUE(urgent->urgent());
  const QImage urgentImage = urgentHost->grab().toImage();
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty())
    urgentImage.save(QString::fromLocal8Bit(qgetenv("TOLVANE_SCREEN_IMAGE_DIR")) + QStringLiteral("/hints_panel_urgent.png"));
  auto* card = urgent->findChild<ui::TintedCard*>();
  ASSERT_TRUE(card);
  // The image covers the host, so a point of the card is mapped into host coordinates before its
  // pixel is read.
  const QPoint inside = card->mapTo(urgentHost.get(), QPoint(card->width() / 2, 12));
  EXPECT_GT(urgentImage.pixelColor(inside).lightness(), 200) << "an opaque light surface";
  ASSERT_TRUE(card->badge());
  const QPoint pill = card->badge()->mapTo(urgentHost.get(), card->badge()->rect().center());
  EXPECT_LT(distance(urgentImage.pixelColor(pill), kPanelError), 90) << "the red count pill";

  AppointmentWithDetails visit = detailsOf(appointment(5, at(2026, 5, 6, 9), at(2026, 5, 6, 10)));
  visit.appointment.edit().homeVisit = true;
  AppointmentHintsPanel* quiet = nullptr;
  std::unique_ptr<QWidget> quietHost(draw(visit, quiet));
  ASSERT_FALSE(quiet->urgent());
  const QImage quietImage = quietHost->grab().toImage();
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty())
    quietImage.save(QString::fromLocal8Bit(qgetenv("TOLVANE_SCREEN_IMAGE_DIR")) + QStringLiteral("/hints_panel_quiet.png"));
  auto* quietCard = quiet->findChild<ui::TintedCard*>();
  // The same spot as in the urgent card. The background has a lightness of about 55 and the light
  // layer raises it, so 150 separates this look from the opaque one, which must exceed 200.
  const QPoint layer = quietCard->mapTo(quietHost.get(), QPoint(quietCard->width() / 2, 12));
  EXPECT_LT(quietImage.pixelColor(layer).lightness(), 150) << "the coloured background shows through";
}

}  // namespace
}  // namespace tolvane
