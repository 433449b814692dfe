// The overview's card "Verwaltung": history, detaching from the
// prescription and deleting, each only where the view model allows it;
// none without any of them.

#include "appointmentdetail/DetailParts.h"
#include "ui/theme/Icons.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace tolvane::appointmentdetail {

namespace {

constexpr int kEntryIconSize = 20;

// The glyph as a button icon, drawn for the screen's pixel ratio.
QIcon entryIcon(ui::IconGlyph glyph, const QColor& colour, const QWidget* context) {
  // The pixmap is sized in device pixels: at a ratio of 2 the 20 logical pixels become 40 × 40,
  // which keeps the glyph sharp.
  const qreal ratio = context->devicePixelRatioF();
  QPixmap pixmap(QSize(kEntryIconSize, kEntryIconSize) * ratio);
  // Set before the painter starts, so that the painter works in logical coordinates and the
  // rectangle of 20 × 20 below fills the whole pixmap.
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined content; without the fill, leftovers could show around the glyph.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  ui::paintIcon(p, QRectF(0, 0, kEntryIconSize, kEntryIconSize), glyph, kEntryIconSize, colour);
  return QIcon(pixmap);
}

}  // namespace

// The permissions are read while the card is built, so a change in them shows only in a newly
// built card. The result is null when no row is allowed, and the caller has to check for it before
// adding it to a layout.
QWidget* adminCard(AppointmentDetailPage& page) {
  QPointer<AppointmentDetailPage> self(&page);
  QList<QWidget*> rows;
  const auto entry = [&](const QString& caption, ui::IconGlyph icon, void (AppointmentDetailPage::*method)()) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QStringLiteral("admin_") + caption);
    b->setIcon(entryIcon(icon, QColor(0xC3, 0x4A, 0x36), &page));
    b->setIconSize(QSize(kEntryIconSize, kEntryIconSize));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px; color: #C34A36; background: transparent;"
                                    " border: none; }"));
    // The page is also the connection's context: Qt drops the connection when the page is
    // destroyed, even if the button lives longer.
    QObject::connect(b, &QPushButton::clicked, &page, [self, method] {
      if (self) (self.data()->*method)();
    });
    return b;
  };
  if (page.model().canViewHistory()) {
    // Built apart from the entries below: it has no icon and its own colour, as it destroys
    // nothing.
    auto* history = new QPushButton(QStringLiteral("Historie"));
    history->setObjectName(QStringLiteral("admin_Historie"));
    history->setCursor(Qt::PointingHandCursor);
    history->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding: 6px; color: #0B5563; background: transparent; border: none; }"));
    QObject::connect(history, &QPushButton::clicked, &page, [self] {
      if (self) self->openHistory();
    });
    rows << history;
  }
  if (page.model().canDetach())
    rows << entry(QStringLiteral("Termin vom Rezept lösen"), kUnlinkIcon, &AppointmentDetailPage::confirmAndDetach);
  if (page.model().canDelete())
    rows << entry(QStringLiteral("Löschen"), ui::icons::deleteIcon, &AppointmentDetailPage::confirmAndDelete);
  if (rows.isEmpty()) return nullptr;
  return card(QStringLiteral("Verwaltung"), kAdminIcon, column(rows));
}

}  // namespace tolvane::appointmentdetail
