/*
 * Builds an opaque cover for its parent widget with a fixed message column and shows or hides the
 * whole of it as the import monitor reports. The constructor creates the labels and the busy bar
 * once; afterwards only visibility and stacking change. Both the constructor and the monitor's
 * runningChanged signal go through follow(), which asks the monitor for its present state instead
 * of trusting the signal.
 */
#include "onboarding/DataTransferLock.h"

#include "data/sync/DataWindow.h"
#include "onboarding/OnboardingWidgets.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

namespace tolvane::onboarding {

namespace {
constexpr ui::IconGlyph kSyncIcon{0xE627};
}

DataTransferLock::DataTransferLock(DataImportMonitor* monitor, QWidget* parent) : QWidget(parent), monitor_(monitor) {
  setObjectName(QStringLiteral("DataTransferLock"));
  auto* outer = new QHBoxLayout(this);
  outer->addStretch(1);
  auto* panel = new QWidget(this);
  panel->setMaximumWidth(520);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(panel);
  column->setSpacing(16);
  column->addStretch(1);
  const ui::TextTheme& t = ui::themeOf(this).text;
  const QColor text = ui::themeOf(this).colors.onSurface;
  auto* icon = new QLabel(ui::iconText(kSyncIcon), panel);
  icon->setFont(ui::iconFont(kSyncIcon.style, 64));
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("color:%1;").arg(ui::themeOf(this).colors.onSurface.name()));
  column->addWidget(icon);
  const auto centred = [panel](const QString& line, const ui::TextStyle& style) {
    QLabel* label = textLabel(line, style, panel);
    label->setAlignment(Qt::AlignCenter);
    return label;
  };
  column->addWidget(centred(QStringLiteral("Daten werden übertragen"), t.headlineSmall.withColor(text)));
  column->addWidget(centred(QStringLiteral("Die Praxisdaten werden gerade eingespielt. Solange das läuft, bleibt "
                                           "Tolvane geschlossen — sonst würden Termine und Rezepte nur halb fertig "
                                           "angezeigt."),
                            t.bodyLarge.withColor(text)));
  auto* bar = new QProgressBar(panel);
  bar->setRange(0, 0);  // no value: the import reports none
  bar->setTextVisible(false);
  bar->setFixedHeight(4);
  column->addWidget(bar);
  column->addWidget(centred(QStringLiteral("Sobald alles übertragen ist, öffnet sich Tolvane von selbst — es ist "
                                           "nichts zu tun."),
                            t.bodyMedium.withColor(text)));
  column->addStretch(1);
  // The stretches 1, 8 and 1 give the panel about eight tenths of the width until its maximum of
  // 520 is reached: about 480 px in a 600 px window.
  outer->addWidget(panel, 8);
  outer->addStretch(1);
  if (monitor_) connect(monitor_, &DataImportMonitor::runningChanged, this, &DataTransferLock::follow);
  // An import may already be running when the lock is built, and then no signal would announce it.
  follow();
}

// A null monitor, whether passed as null or destroyed since, counts as not running. raise() is
// needed at each start because sibling widgets created or raised later would otherwise lie above
// the lock.
void DataTransferLock::follow() {
  const bool running = monitor_ && monitor_->isImportRunning();
  setVisible(running);
  if (running) raise();
}

void DataTransferLock::paintEvent(QPaintEvent*) {
  // Covers the content completely.
  QPainter p(this);
  p.fillRect(rect(), ui::themeOf(this).colors.surface);
}

}  // namespace tolvane::onboarding
