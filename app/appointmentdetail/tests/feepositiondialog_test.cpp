// The fee position dialog of an appointment: its texts, the price field
// that takes only digits and separators, the analog row that toggles from
// anywhere, and an answer that changes only price and flag.
#include "appointmentdetail/AppointmentFeePositionDialog.h"

#include "model/Money.h"
#include "ui/feedback/Dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QValidator>

namespace tolvane {
namespace {

// Checks the fee position dialog at two levels, both from the same stored item: first the free
// functions that make its texts and turn a typed price and a flag into an item, then the real
// widget, driven through its named children. The fixture hands out a fresh item on each call, so a
// result can be compared with an untouched copy. It leaves the analog flag unset, and both tests
// move away from that state and from its 2050 cents. The dialog answers through a callback, which
// the second test stores in an optional to tell an answer from none.
AppointmentHeilpraktikerItem position() {
  AppointmentHeilpraktikerItem p;
  p.id = 31;
  p.appointmentId = 9;
  p.officeId = 2;
  p.type = QStringLiteral("GebüH");
  p.code = QStringLiteral("1.2");
  p.name = QStringLiteral("Eingehende Untersuchung");
  p.priceCents = 2050;
  p.sortOrder = 3;
  return p;
}

TEST(AppointmentFeePosition, TextsAndTheAnswer) {
  EXPECT_EQ(feePositionAnalogExplanation(QStringLiteral("1.2")),
            QStringLiteral("Kennzeichnet die Ziffer als analoge Bewertung (z. B. 1.2a)."));
  // Zero cents show as an empty field; the "" case below is the way back, where an empty field is
  // read as 0.
  EXPECT_EQ(feePositionPriceText(0), QString());
  EXPECT_EQ(feePositionPriceText(2050), formatCentsPlain(2050));
  // Spaces around the text are dropped and a bare "7" means whole euros, so " 7 " gives 700 cents.
  // Text without digits, such as ",,", gives 0 and no error.
  const struct {
    const char* price;
    qint64 cents;
  } cases[] = {{"25,50", 2550}, {" 7 ", 700}, {"", 0}, {",,", 0}};
  for (const auto& c : cases) {
    const AppointmentHeilpraktikerItem out = feePositionDialogResult(position(), QString::fromLatin1(c.price), true);
    AppointmentHeilpraktikerItem expected = position();
    expected.priceCents = c.cents;
    expected.isAnalog = true;
    EXPECT_EQ(out.priceCents, expected.priceCents) << c.price;
    EXPECT_TRUE(out.isAnalog);
    // Everything else stays as it was.
    EXPECT_EQ(out.id, expected.id);
    EXPECT_EQ(out.code, expected.code);
    EXPECT_EQ(out.name, expected.name);
    EXPECT_EQ(out.sortOrder, expected.sortOrder);
  }
}

TEST(AppointmentFeePosition, TheDialogEditsPriceAndAnalogFlag) {
  // The click further down is aimed by the row's width and height, so the host gets a size and is
  // shown before the dialog opens.
  QWidget host;
  host.resize(800, 600);
  host.show();
  std::optional<AppointmentHeilpraktikerItem> saved;
  ui::AppDialog* dialog =
      openAppointmentFeePositionDialog(&host, position(), [&](AppointmentHeilpraktikerItem p) { saved = p; });
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Position bearbeiten"));
  EXPECT_EQ(dialog->params().confirmLabel, QStringLiteral("Speichern"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("fee_position_heading"))->text(), QStringLiteral("GebüH 1.2"));
  auto* price = dialog->findChild<QLineEdit*>(QStringLiteral("fee_position_price"));
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->text(), formatCentsPlain(2050));
  // Only digits and separators get in: no sign, no letters.
  ASSERT_NE(price->validator(), nullptr);
  for (const char* refused : {"-1", "12a", "1 2"}) {
    // validate() takes text and cursor position by non-const reference, so both must be named
    // variables.
    QString typed = QString::fromLatin1(refused);
    int at = int(typed.size());
    // Invalid matters here, not just "not acceptable": a line edit lets Intermediate text in while
    // typing and refuses only Invalid.
    EXPECT_EQ(price->validator()->validate(typed, at), QValidator::Invalid) << refused;
  }
  QString accepted = QStringLiteral("12,5");
  int at = int(accepted.size());
  EXPECT_EQ(price->validator()->validate(accepted, at), QValidator::Acceptable);
  // setText() does not run the validator, which is why the text is validated by hand first.
  price->setText(accepted);
  auto* analog = dialog->findChild<QCheckBox*>(QStringLiteral("fee_position_analog"));
  auto* row = dialog->findChild<QWidget*>(QStringLiteral("fee_position_analog_row"));
  ASSERT_NE(analog, nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(analog->isChecked());
  // A click on the row's text, not on the box, toggles it.
  const QPointF inside(row->width() - 4, row->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, inside, row->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, inside, row->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton, {});
  // sendEvent() delivers straight to the row at once, so the toggle has to come from the row's own
  // handling and not from the box being hit.
  QApplication::sendEvent(row, &press);
  QApplication::sendEvent(row, &release);
  EXPECT_TRUE(analog->isChecked());
  dialog->confirm();
  ASSERT_TRUE(saved);
  // The single decimal digit counts as tens of cents: "12,5" becomes 1250, not 1205.
  EXPECT_EQ(saved->priceCents, 1250);
  EXPECT_TRUE(saved->isAnalog);
  EXPECT_EQ(saved->id, std::optional<qint64>(31));

  // "Abbrechen" answers nothing.
  saved.reset();
  ui::AppDialog* second = openAppointmentFeePositionDialog(&host, position(), [&](AppointmentHeilpraktikerItem p) { saved = p; });
  second->cancel();
  // Pending events run before the check, so an answer that came late would be caught too.
  QApplication::processEvents();
  EXPECT_FALSE(saved);
}

}  // namespace
}  // namespace tolvane
