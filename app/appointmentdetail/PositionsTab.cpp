// The tab "Positionen" of a Heilpraktiker appointment: its fee positions
// with code, name and price; a row opens its editor, its cross removes it.

#include "appointmentdetail/DetailParts.h"
#include "ui/Launch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane::appointmentdetail {

// Builds the tab from the positions in the page's state. The list is read by reference while
// building; afterwards the rows know their position only by its index.
QWidget* positionsTab(AppointmentDetailPage& page) {
  const QList<HeilpraktikerPosition>& items = page.state().heilpraktikerItems;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("heilpraktiker-positions"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  if (items.isEmpty()) {
    l->addWidget(text(QStringLiteral("Noch keine Positionen. Füge über die Aktionen Blöcke oder einzelne "
                                     "GebüH/GOÄ-Ziffern hinzu."),
                      box, 11, false, true));
    return box;
  }
  auto* header = new QHBoxLayout;
  header->addWidget(text(QStringLiteral("Ziffer"), box, 10, true, true), 2);
  header->addWidget(text(QStringLiteral("Bezeichnung"), box, 10, true, true), 3);
  QLabel* priceHead = text(QStringLiteral("Preis"), box, 10, true, true);
  priceHead->setFixedWidth(90);
  priceHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  header->addWidget(priceHead);
  // Keeps the price heading over the prices: 40 is the cross's width of 32 plus the row's right
  // margin of 8.
  header->addSpacing(40);
  l->addLayout(header);
  QPointer<AppointmentDetailPage> self(&page);
  for (int i = 0; i < items.size(); ++i) {
    const HeilpraktikerPosition& p = items[i];
    auto* row = new QPushButton(box);
    row->setObjectName(QStringLiteral("position_row_%1").arg(i));
    row->setFlat(true);
    row->setMinimumHeight(36);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(8, 4, 8, 4);
    rl->addWidget(text(positionCodeText(p), row), 2);
    rl->addWidget(text(p.name, row), 3);
    QLabel* price = text(positionPriceText(p.priceCents), row);
    // Same fixed width and alignment as the price heading, so the amounts line up whatever their
    // length.
    price->setFixedWidth(90);
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rl->addWidget(price);
    // The cross is a button inside the row's button and takes the mouse click itself, so removing
    // a position doesn't also open its editor.
    auto* remove = new QPushButton(QStringLiteral("✕"), row);
    remove->setObjectName(QStringLiteral("position_remove_%1").arg(i));
    remove->setToolTip(QStringLiteral("Entfernen"));
    remove->setFixedWidth(32);
    rl->addWidget(remove);
    // The index must still fit the state's list at the click, so the rows have to be built anew
    // after each change: once the first of three positions is removed, the one that had index 2
    // has index 1.
    QObject::connect(row, &QPushButton::clicked, &page, [self, i] {
      if (self) self->editPosition(i);
    });
    QObject::connect(remove, &QPushButton::clicked, &page, [self, i] {
      if (self) ui::launch(self->model().removeHeilpraktikerPosition(i), self.data());
    });
    l->addWidget(row);
  }
  return box;
}

}  // namespace tolvane::appointmentdetail
