/*
 * Runs the two patient tables as real widgets: the tests set inputs, send mouse events to header
 * and row widgets, and check the rows, the sort, the visible columns, the chips and their
 * geometry. Both lists take a function that gives the current time and a callback for the route to
 * open, so the tests fix the time and collect routes instead of navigating. Where positions are
 * measured, the list is first sized, then shown, and pending events are processed, because the
 * layout has not settled before that. Several tests also save a picture to the temp directory.
 */
#include "prescriptionviews/PatientLists.h"

#include "shell/routing/RouteObject.h"
#include "ui/page/ListTableHeader.h"
#include "ui/cards/Cards.h"
#include "ui/fields/FieldIcons.h"
#include "ui/page/ListTableRow.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

DateTime widgetAt(int y, int m, int d, int h = 0, int mi = 0) { return DateTime::local(y, m, d, h, mi); }

// Prescription 1 is dated 01.01.2025, from Dr. Ost, with two completed appointments (ids 10 and
// 11); prescription 2 is dated 01.02.2025, from Dr. Berg, with four (ids 20 to 23). Both series
// start on 3 March at 09:00. The two prescriptions thus differ in date, doctor and booked count,
// so a sort on one of these columns has a definite result.
PatientListInputs twoPrescriptions() {
  PatientListInputs inputs;
  inputs.patient.patient.id = 100;
  inputs.patient.patient.firstName = QStringLiteral("Lena");
  inputs.patient.patient.lastName = QStringLiteral("Böhm");
  for (qint64 id : {1, 2}) {
    PrescriptionWithDetails p;
    p.prescription.edit().id = id;
    p.prescription.edit().patientId = 100;
    p.prescription.edit().date = widgetAt(2025, int(id), 1);
    p.prescription.edit().createdAt = widgetAt(2025, 1, 1);
    p.prescription.edit().numberOfAppointments = 6;
    p.prescription.edit().doctor = id == 1 ? QStringLiteral("Dr. Ost") : QStringLiteral("Dr. Berg");
    for (int i = 0; i < int(id) * 2; ++i) {
      Appointment a;
      a.id = id * 10 + i;
      a.start = widgetAt(2025, 3, 3 + i, 9);
      a.end = widgetAt(2025, 3, 3 + i, 9, 30);
      a.status = QStringLiteral("completed");
      a.prescriptionId = id;
      p.appointments.append(a);
      AppointmentWithDetails item;
      // The same appointment goes into the prescription and into the patient's own list, because
      // the prescription rows count the former and the appointment rows are built from the latter.
      item.appointment = a;
      inputs.appointments.append(item);
    }
    inputs.prescriptions.append(p);
  }
  return inputs;
}

// sendEvent delivers straight to the given widget and returns when it has been handled, so the
// effect can be checked on the next line. The press and the release are both needed for a click.
void click(QWidget* widget) {
  const QPointF inside(4, 4);
  QMouseEvent press(QEvent::MouseButtonPress, inside, widget->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, widget->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

// The patient page's surface behind the tables, for the pictures.
void onPageSurface(QWidget& widget) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, ui::primaryColor(&widget));
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

// Looks a column up by its label, so the tests do not depend on column positions; -1 means there
// is no such column.
int columnIndex(const ui::ListTableHeader& header, const QString& label) {
  for (int i = 0; i < header.columns().size(); ++i)
    if (header.columns()[i].label == label) return i;
  return -1;
}

TEST(PatientPrescriptionListWidget, AHeaderTapSortsAndARowTapOpensThePrescription) {
  // Declared before the list, whose callback holds a reference to it, so it outlives the list.
  QList<shell::RouteObject> pushed;
  PatientPrescriptionList list({[] { return widgetAt(2025, 6, 1, 12); }, [&](const shell::RouteObject& r) { pushed.append(r); }});
  PatientListInputs inputs = twoPrescriptions();
  inputs.invoices.append([] {
    Invoice waiting;
    waiting.prescriptionId = 2;
    waiting.status = QStringLiteral("issued");
    waiting.createdAt = widgetAt(2025, 5, 1);
    return waiting;
  }());
  list.setInputs(inputs);
  onPageSurface(list);
  // At 1000 pixels the "Arzt" column, which needs a 900 pixel window, is there to be tapped.
  list.resize(1000, 400);
  list.show();
  ASSERT_EQ(list.rows().size(), 2);
  EXPECT_EQ(list.rows()[0].date, QStringLiteral("01.01.2025"));

  // The first tap on "Termine" sorts by booked count descending, the second ascending.
  const int termine = columnIndex(*list.header(), QStringLiteral("Termine"));
  click(list.header()->columnWidget(termine));
  EXPECT_EQ(list.sort(), (TableSort{QStringLiteral("appointments"), false}));
  // Prescription 2 has the four booked appointments, so it leads when descending.
  EXPECT_EQ(list.rows()[0].appointments, QStringLiteral("4 von 6"));
  click(list.header()->columnWidget(termine));
  EXPECT_EQ(list.rows()[0].appointments, QStringLiteral("2 von 6"));
  // Another column starts descending again.
  list.header()->tapColumn(columnIndex(*list.header(), QStringLiteral("Arzt")));
  EXPECT_EQ(list.sort(), (TableSort{QStringLiteral("doctor"), false}));
  EXPECT_EQ(list.rows()[0].doctor, QStringLiteral("Dr. Ost"));

  ASSERT_EQ(list.rowWidgets().size(), 2);
  // The rows are sorted by doctor in descending order here, so the first row widget is Dr. Ost's
  // prescription, id 1.
  click(list.rowWidgets()[0]);
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0].name, QStringLiteral("PrescriptionDetailRoute"));
  const auto* args = pushed[0].argsAs<shell::PrescriptionDetailRouteArgs>();
  // Stops the test if the route carries other arguments, since the next lines dereference the
  // pointer.
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->prescriptionWithDetails->prescription->id, 1);
  EXPECT_EQ(args->patient->patient.id, 100);

  const QString shot = QDir::temp().filePath(QStringLiteral("rx_patient_prescriptions.png"));
  list.grab().save(shot);
}

// The co-payment chip of a statutory prescription: a tick once collected, the
// warning sign while still due.
TEST(PatientPrescriptionListWidget, TheCoPaymentChipShowsATickOnceCollectedAndAWarningWhileDue) {
  const struct {
    const char* name;
    bool collected;
    QString label;
    ui::IconGlyph glyph;
  } cases[] = {
      {"collected", true, QStringLiteral("Zuzahlung bezahlt"), ui::icons::check},
      {"due", false, QStringLiteral("Zuzahlung offen"), ui::icons::warningRounded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatientPrescriptionList list({[] { return widgetAt(2026, 11, 20, 12); }, {}});
    PatientListInputs inputs = twoPrescriptions();
    // Leaves one prescription, so a chip that is found must belong to it.
    inputs.prescriptions.removeLast();
    Prescription& rx = inputs.prescriptions[0].prescription.edit();
    rx.formType = QStringLiteral("statutory");
    // Written after the co-payment rules took effect.
    rx.createdAt = widgetAt(2026, 11, 1);
    rx.issueDate = widgetAt(2026, 11, 1);
    // This date is the one difference between the two cases.
    if (c.collected) rx.coPaymentCollectedAt = widgetAt(2026, 11, 4);
    list.setInputs(inputs);
    list.resize(1000, 400);
    std::optional<ui::IconGlyph> shown;
    // The list is not shown in this test: the chips exist as child widgets once the inputs are
    // set, and no geometry is checked. An empty result means that no chip has the label, which is
    // reported before the icons are compared.
    for (const ui::Pill* pill : list.findChildren<ui::Pill*>())
      if (pill->params().label == c.label) shown = pill->params().icon;
    ASSERT_TRUE(shown.has_value()) << "no chip " << c.label.toStdString();
    EXPECT_EQ(*shown, c.glyph);
  }
}

// The status column is narrow: a long chip label wraps to a second line, and
// its row grows so the taller chip stays inside it.
TEST(PatientPrescriptionListWidget, ALongStatusChipWrapsWholeInsideItsRow) {
  PatientPrescriptionList list({[] { return widgetAt(2025, 6, 1, 12); }, {}});
  PatientListInputs inputs = twoPrescriptions();
  // The issued invoice gives prescription 2 the long label; prescription 1 keeps a short one and
  // serves as the comparison at the end.
  Invoice waiting;
  waiting.prescriptionId = 2;
  waiting.status = QStringLiteral("issued");
  waiting.createdAt = widgetAt(2025, 5, 1);
  inputs.invoices.append(waiting);
  list.setInputs(inputs);
  onPageSurface(list);
  list.resize(1280, 500);
  list.show();
  QApplication::processEvents();

  const QString label = QStringLiteral("Warten auf Geldeingang");
  const ui::Pill* chip = nullptr;
  for (const ui::Pill* pill : list.findChildren<ui::Pill*>())
    if (pill->params().label == label) chip = pill;
  ASSERT_NE(chip, nullptr);
  const ui::ListTableRow* row = nullptr;
  // Climbs from the chip through its parents to the table row that holds it, and ends with null if
  // there is none.
  for (QWidget* w = chip->parentWidget(); w && !row; w = w->parentWidget()) row = qobject_cast<ui::ListTableRow*>(w);
  ASSERT_NE(row, nullptr);
  list.grab().save(QDir::temp().filePath(QStringLiteral("rx_patient_prescriptions_wrapped.png")));

  // Joining the lines with a space gives the full label back, which proves that it was broken
  // between words and nothing was cut.
  EXPECT_EQ(chip->labelLines(chip->width()).join(QLatin1Char(' ')), label) << "the whole label, no ellipsis";
  EXPECT_EQ(chip->labelLines(chip->width()).size(), 2);
  EXPECT_GE(chip->height(), chip->heightForWidth(chip->width())) << "the chip is as tall as its lines";
  // The chip's position is relative to its own parent, so it is mapped into the row before the
  // rectangles are compared; the same is then done for the cell.
  const QRect inRow(chip->mapTo(row, QPoint(0, 0)), chip->size());
  EXPECT_TRUE(row->rect().contains(inRow)) << "chip " << inRow.y() << "+" << inRow.height() << " in a row of "
                                           << row->height();
  const QRect inCell(chip->mapTo(chip->parentWidget(), QPoint(0, 0)), chip->size());
  EXPECT_TRUE(chip->parentWidget()->rect().contains(inCell));

  // The other row's chips stay on one line at the height they had.
  for (const ui::ListTableRow* other : list.findChildren<ui::ListTableRow*>()) {
    // The row with the wrapped chip is skipped. A chip as tall as its size hint has not been
    // stretched by the taller row.
    if (other == row) continue;
    for (const ui::Pill* pill : other->findChildren<ui::Pill*>())
      EXPECT_EQ(pill->height(), pill->sizeHint().height()) << pill->params().label.toStdString();
  }
}

TEST(PatientPrescriptionListWidget, NarrowWindowsHideTreatmentsAndDoctor) {
  PatientPrescriptionList list({[] { return widgetAt(2025, 6, 1, 12); }, [](const shell::RouteObject&) {}});
  list.setInputs(twoPrescriptions());
  // 650 pixels is below the minimum window width of both "Behandlungen" (700) and "Arzt" (900), so
  // those two columns drop out and the rest remain.
  list.resize(650, 300);
  list.show();
  QApplication::processEvents();
  QStringList shown;
  for (int i : list.header()->visibleColumns()) shown.append(list.header()->columns()[i].label);
  EXPECT_EQ(shown, (QStringList{"Rezept vom", "Termine", "Status", ""}));
}

TEST(PatientAppointmentListWidget, StartsNewestFirstAndARowOpensTheAppointment) {
  QList<shell::RouteObject> pushed;
  PatientAppointmentList list({[] { return widgetAt(2025, 6, 1, 12); }, [&](const shell::RouteObject& r) { pushed.append(r); }});
  list.setInputs(twoPrescriptions());
  list.resize(1000, 400);
  list.show();
  // Two appointments of the first prescription and four of the second.
  ASSERT_EQ(list.rows().size(), 6);
  EXPECT_EQ(list.rows()[0].start, QStringLiteral("06.03.2025 09:00"));
  // A thin divider between two rows, none above the first or below the last.
  const auto dividers = [&list] {
    QCoreApplication::processEvents();  // rows and dividers added to a shown table show with the next round
    QList<QWidget*> shown;
    for (QWidget* d : list.findChildren<QWidget*>(QStringLiteral("patient-list-divider")))
      if (d->isVisible()) shown << d;
    // findChildren returns the order of creation, not the order on screen, so the dividers are
    // sorted from top to bottom before they are matched with rows by index.
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return shown;
  };
  ASSERT_EQ(dividers().size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_LE(dividers()[i]->height(), 1);
    // Divider i must start no higher than row i and no lower than row i + 1, both measured in the
    // list's own coordinates.
    EXPECT_GE(dividers()[i]->mapTo(&list, QPoint()).y(), list.rowWidgets()[i]->mapTo(&list, QPoint()).y());
    EXPECT_LE(dividers()[i]->mapTo(&list, QPoint()).y(), list.rowWidgets()[i + 1]->mapTo(&list, QPoint()).y());
  }
  click(list.rowWidgets()[0]);
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0].name, QStringLiteral("AppointmentDetailRoute"));
  // The newest appointment is the fourth of prescription 2, on 6 March: 2 * 10 + 3 = 23.
  EXPECT_EQ(pushed[0].argsAs<shell::AppointmentDetailRouteArgs>()->appointment->appointment->id, 23);

  // The list is sorted by "Termin" already: the first tap on it flips to
  // oldest first, and the header shows the sorted column from the start.
  const int termin = columnIndex(*list.header(), QStringLiteral("Termin"));
  EXPECT_EQ(list.header()->currentSort().column, termin);
  EXPECT_FALSE(list.header()->currentSort().ascending);
  click(list.header()->columnWidget(termin));
  EXPECT_EQ(list.sort(), (TableSort{QStringLiteral("date"), true}));
  // Both prescriptions have an appointment at this time, so just the text is checked, not which of
  // the two comes first.
  EXPECT_EQ(list.rows()[0].start, QStringLiteral("03.03.2025 09:00"));
  EXPECT_EQ(dividers().size(), 5) << "sorted anew, still one divider between two rows";

  onPageSurface(list);
  // No inputs are set here: the notice and the header have to be in place from construction on.
  PatientAppointmentList empty({[] { return widgetAt(2025, 6, 1, 12); }, {}});
  onPageSurface(empty);
  empty.resize(800, 200);
  empty.show();
  EXPECT_TRUE(empty.rowWidgets().isEmpty());
  EXPECT_TRUE(empty.findChild<QLabel*>() != nullptr);
  // Without appointments: the notice with a calendar, under the header.
  const auto* emptyIcon = empty.findChild<ui::AppIcon*>(QStringLiteral("patient-list-empty-icon"));
  ASSERT_NE(emptyIcon, nullptr);
  EXPECT_TRUE(emptyIcon->isVisible());
  EXPECT_EQ(emptyIcon->glyph(), ui::fieldicons::calendar);
  // Asks for a visible label with this text, since a hidden one would be found by findChildren
  // too.
  bool noticeShown = false;
  for (const QLabel* label : empty.findChildren<QLabel*>())
    noticeShown = noticeShown || (label->isVisible() && label->text() == QStringLiteral("Noch keine Termine vorhanden."));
  EXPECT_TRUE(noticeShown);
  EXPECT_TRUE(empty.header()->isVisible());
  empty.grab().save(QDir::temp().filePath(QStringLiteral("rx_patient_appointments_empty.png")));
  list.grab().save(QDir::temp().filePath(QStringLiteral("rx_patient_appointments.png")));
}

}  // namespace
}  // namespace tolvane
