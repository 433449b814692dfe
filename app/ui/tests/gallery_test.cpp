// A page of the kit's components on the teal background. With
// TOLVANE_SAVE_TEST_IMAGES=1 it is written as a PNG for a person to look at;
// the checks are only a few pixels at named points.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/Badges.h"
#include "ui/components/Components.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/Toast.h"
#include "ui/layout/Layout.h"
#include "ui/text/TextComponents.h"
#include "ui/theme/Motion.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

// The components are built without a parent and handed to layouts. The page is then shown, its
// events are drained and it is grabbed once, so the picture and the pixel check come from the same
// image.
TEST(GalleryTest, ComponentsOnThePage) {
  // Set before the first component is built and kept until after the grab. The override outlasts
  // the test body, which is why the last line sets it again.
  setReduceMotionOverride(true);
  auto* content = new QWidget();
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(12);
  col->addWidget(new HeadingText(QStringLiteral("Termine heute")));
  col->addWidget(new AppText(QStringLiteral("Şule Yılmaz, Rūdolfs Bērziņš und Anna Müller warten.")));

  auto* row = new QHBoxLayout();
  ButtonParams outline;
  outline.label = QStringLiteral("Abbrechen");
  outline.icon = icons::close;
  outline.onPressed = [] {};
  row->addWidget(makeOutlineButton(outline));
  ButtonParams filled;
  filled.label = QStringLiteral("Speichern");
  filled.icon = icons::save;
  filled.onPressed = [] {};
  row->addWidget(makeFilledButton(filled));
  // A copy of the filled button's parameters, so it keeps that button's handler. The label, icon,
  // destructive flag and lock reason are what set it apart.
  ButtonParams locked = filled;
  locked.label = QStringLiteral("Löschen");
  locked.icon = icons::deleteIcon;
  locked.destructive = true;
  locked.lockReason = QStringLiteral("Nur Admins können Termine löschen.");
  row->addWidget(makeFilledButton(locked));
  row->addWidget(makeStatusChip(QStringLiteral("Bezahlt"), kSuccessGreen, icons::check));
  auto* icon = new AppIcon(icons::mail, 24);
  row->addWidget(new BadgedIcon(NavBadge{MainNavBadgeTone::error, 3, std::nullopt}, icon));
  // The stretch takes the leftover width, so the buttons, chip and badge keep together at the
  // left.
  row->addStretch(1);
  col->addLayout(row);

  auto* cardBody = new QWidget();
  auto* cb = new QVBoxLayout(cardBody);
  cb->setContentsMargins(16, 8, 16, 16);
  NoticeRowParams n1;
  n1.icon = icons::warning;
  // QColor built from a plain RGB number ignores the alpha bits and is opaque, so six hex digits
  // are enough.
  n1.color = QColor(0xC34A36);
  n1.title = QStringLiteral("Ausfallhonorar offen");
  n1.subtitle = QStringLiteral("Ausfallrechnung stellen oder mit dem Rezept abrechnen");
  n1.actions = {{QStringLiteral("Erstellen"), icons::check, [] {}, {}}, {QStringLiteral("Verwerfen"), icons::close, [] {}, {}}};
  NoticeRowParams n2;
  n2.icon = icons::check;
  n2.color = kSuccessGreen;
  n2.title = QStringLiteral("Datenschutz & Einwilligungen");
  cb->addWidget(new NoticeList({new NoticeRow(n2), new NoticeRow(n1)}, true));
  cb->addWidget(new AnimatedProgressBar(0.6, QStringLiteral("60 %")));
  AppCardParams cp;
  cp.title = QStringLiteral("Hinweise");
  cp.titleIcon = icons::info;
  // Set by hand to match the two notices in the list above; a third notice needs a new number
  // here.
  cp.badgeCount = 2;
  col->addWidget(new AppCard(cp, cardBody));

  AppCardParams white;
  white.glass = false;
  white.blur = false;
  white.title = QStringLiteral("Auswahl");
  auto* choices = new QWidget();
  auto* ch = new QVBoxLayout(choices);
  ch->setContentsMargins(16, 8, 16, 16);
  auto* whiteCard = new AppCard(white, choices);
  ch->addWidget(new OptionCell(icons::mail, QStringLiteral("Du"), QStringLiteral("Locker und persönlich."), true, [] {},
                               choices));
  col->addWidget(whiteCard);
  ShareMenu menu(QStringLiteral("Brief"), {ShareMenuAction::print([] {}, QStringLiteral("A4")), ShareMenuAction::download([] {})});
  col->addWidget(makeShareMenuButton(menu), 0, Qt::AlignRight);

  PageBackground page(content, primaryColor(nullptr));
  page.resize(720, 820);
  page.show();
  AppToastService().showInfo(&page, QStringLiteral("Termin gespeichert."));
  // Layout and paint requests are posted events, so they have to run before the grab.
  drainEvents();
  const QImage image = page.grab().toImage();
  maybeSaveImage(image, QStringLiteral("gallery"));
  // The point (3, 3) lies inside the 24 px margin of the column, left of and above its first
  // widget, so only the background colour shows there.
  EXPECT_EQ(image.pixelColor(3, 3), QColor(0x06675F));
  setReduceMotionOverride(false);
}
