/*
 * Turns a DNS record into label and value rows, then lays out one grid line per row with a copy
 * button. Which rows appear is decided by a function that needs no widget, and the constructor
 * adds no filtering of its own. All children are built once there; only the tint is kept, for
 * painting the card behind them.
 */
#include "ui/components/DnsRecordTable.h"

#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tolvane::ui {

QList<DnsRecordRow> dnsRecordRows(const DnsRecordFields& record) {
  // Providers list record types in capitals ("TXT", "MX"); a row without a
  // value has nothing to copy and is left out.
  QList<DnsRecordRow> rows;
  const auto add = [&rows](const QString& label, const QString& value) {
    if (!value.isEmpty()) rows << DnsRecordRow{label, value};
  };
  add(QStringLiteral("Typ"), record.value(QStringLiteral("type")).toUpper());
  add(QStringLiteral("Name"), record.value(QStringLiteral("name")));
  add(QStringLiteral("Wert"), record.value(QStringLiteral("value")));
  // A missing key reads as an empty string, which add drops, so an absent priority needs no test
  // of its own. " 10 " becomes the row "10".
  const QString priority = record.value(QStringLiteral("priority")).trimmed();
  if (priority != QLatin1String("null")) add(QStringLiteral("Priorität"), priority);
  return rows;
}

DnsRecordTable::DnsRecordTable(const DnsRecordFields& record, bool onWizard, QWidget* parent, bool fixedWidth)
    : QWidget(parent) {
  setObjectName(QStringLiteral("DnsRecordTable"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  const TextTheme& t = themeOf(this).text;
  const QColor text = onWizard ? onPrimaryContainerOf(this) : themeOf(this).colors.onSurface;
  fill_ = onWizard ? primaryColor(this) : text;
  // Only the tint becomes translucent: text is a separate copy, so labels, values and icons stay
  // opaque.
  fill_.setAlphaF(0.08f);
  int row = 0;
  for (const DnsRecordRow& r : dnsRecordRows(record)) {
    auto* label = new QLabel(r.label + QLatin1Char(':'), this);
    QFont labelFont = t.labelLarge.font();
    labelFont.setBold(true);
    label->setFont(labelFont);
    label->setMinimumWidth(74);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(text.name()));
    auto* value = new QLabel(r.value, this);
    QFont valueFont = t.bodyMedium.font();
    if (fixedWidth) {
      // The system's fixed font brings its own size, so the theme's pixel size is carried over.
      // pixelSize() is -1 for a font sized in points, and the system size then stays.
      const int size = valueFont.pixelSize();
      valueFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      if (size > 0) valueFont.setPixelSize(size);
    }
    value->setFont(valueFont);
    value->setStyleSheet(QStringLiteral("color:%1;").arg(text.name()));
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    IconButtonParams copy;
    copy.icon = icons::copy;
    copy.iconSize = 18;
    copy.size = 32;
    copy.color = text;
    copy.tooltip = r.label + QStringLiteral(" kopieren");
    QPointer<QWidget> self(this);
    // The row is captured by copy because the list it comes from ends with the constructor, while
    // the button acts later. The guarded pointer turns null once the table is destroyed.
    copy.onPressed = [self, r] {
      QGuiApplication::clipboard()->setText(r.value);
      if (ToastService* toasts = toastServiceOrNull()) toasts->showInfo(self, r.label + QStringLiteral(" kopiert."));
    };
    auto* button = new IconActionButton(copy, this);
    button->setAccessibleName(r.label + QStringLiteral(" kopieren"));
    grid->addWidget(label, row, 0, Qt::AlignTop);
    grid->addWidget(value, row, 1);
    grid->addWidget(button, row, 2, Qt::AlignTop);
    ++row;
  }
  // Spare width goes to the value column alone, so long values get the room before they wrap.
  grid->setColumnStretch(1, 1);
}

void DnsRecordTable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace tolvane::ui
