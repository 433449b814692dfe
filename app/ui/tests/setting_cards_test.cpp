// The settings rows and card pieces and the small shared views.
#include "UiInput.h"
#include "UiTestSupport.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/components/SmallViews.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

QWidget* shownWindow(QSize size = {800, 600}) {
  auto* w = new QWidget;
  w->resize(size);
  w->show();
  return w;
}

TEST(SettingsChoiceFieldTest, TheListOpensBelowAsWideAsTheRowAndClosesBeforeTheChoice) {
  std::unique_ptr<QWidget> window(shownWindow());
  QStringList options;
  for (int i = 0; i < 30; ++i) options << QStringLiteral("%1 Minuten").arg(i);
  bool closedFirst = false;
  int chosen = -1;
  SettingsChoiceField* field = nullptr;
  SettingsChoiceFieldParams p;
  p.key = QStringLiteral("online_booking_same_day");
  p.valueLabel = QStringLiteral("45 Minuten");  // not among the options
  p.label = QStringLiteral("Terminraster");
  p.optionLabels = options;
  p.onChanged = [&](int i) {
    chosen = i;
    closedFirst = !field->openLayer() || !field->openLayer()->isVisible();
  };
  field = new SettingsChoiceField(p, window.get());
  field->setGeometry(40, 100, 300, 48);
  EXPECT_EQ(field->shownText(), QStringLiteral("45 Minuten"));
  field->openList();
  ASSERT_NE(field->openLayer(), nullptr);
  const QRect panel = field->openLayer()->panel()->geometry();
  EXPECT_EQ(panel.left(), 40);
  EXPECT_EQ(panel.top(), 100 + 48 + 4);
  EXPECT_EQ(panel.width(), 300);
  EXPECT_EQ(panel.height(), 360);
  testing::maybeSaveImage(window->grab().toImage(), QStringLiteral("settings-choice-open"));
  field->choose(2);
  EXPECT_EQ(chosen, 2);
  EXPECT_TRUE(closedFirst);
}

TEST(AnchoredPanelTest, ThePanelStaysBelowItsFieldAlsoNearTheBottom) {
  EXPECT_EQ(anchoredPanelGeometry(QRect(10, 560, 200, 30), 300, std::nullopt), QRect(10, 594, 200, 300));
  EXPECT_EQ(anchoredPanelGeometry(QRect(0, 0, 120, 40), 500, 360), QRect(0, 44, 120, 360));
}

TEST(IconTextFieldTest, EnterWhileBusyIsIgnoredAndLeavingSavesOnlyAChangedText) {
  std::unique_ptr<QWidget> window(shownWindow());
  TextController text(QStringLiteral("Praxis Nord"));
  QStringList saved;
  IconTextFieldParams p;
  p.icon = IconGlyph{0xE0AF};
  p.controller = &text;
  p.busy = true;
  p.editingAfterSave = true;
  p.onSubmitted = [&](const QString& t) { saved << t; };
  IconTextField busy(p, window.get());
  ASSERT_TRUE(busy.editing());
  busy.save();
  EXPECT_TRUE(saved.isEmpty());
  EXPECT_TRUE(busy.editing());

  p.busy = false;
  p.saveOnLeaving = true;
  auto* leaving = new IconTextField(p, window.get());
  leaving->setGeometry(0, 0, 400, 48);
  testing::drainEvents();
  QWidget* input = leaving->input()->input();
  auto focus = [input](QEvent::Type type) {
    QFocusEvent e(type, Qt::TabFocusReason);
    QApplication::sendEvent(input, &e);
  };
  focus(QEvent::FocusIn);
  focus(QEvent::FocusOut);  // unchanged: nothing saved
  EXPECT_TRUE(saved.isEmpty());
  focus(QEvent::FocusIn);
  text.setText(QStringLiteral("Praxis Süd"));
  focus(QEvent::FocusOut);
  focus(QEvent::FocusIn);
  focus(QEvent::FocusOut);  // saved once, not again
  testing::drainEvents();
  EXPECT_EQ(saved, QStringList{QStringLiteral("Praxis Süd")});
}

TEST(CheckListMenuTest, AnInitialItemOutsideTheItemsStaysSelected) {
  QList<std::pair<QString, bool>> reported;
  CheckListMenu menu({QStringLiteral("KG"), QStringLiteral("MT")}, {QStringLiteral("Archiv")},
                     [](const QVariant& v) { return v.toString(); },
                     [&](const QVariant& v, bool on) { reported.append({v.toString(), on}); });
  menu.toggle(1);
  menu.toggle(0);
  menu.toggle(1);
  EXPECT_EQ(reported, (QList<std::pair<QString, bool>>{{"MT", true}, {"KG", true}, {"MT", false}}));
  EXPECT_EQ(menu.selection(), (QVariantList{QStringLiteral("Archiv"), QStringLiteral("KG")}));
  EXPECT_TRUE(menu.isChecked(0));
  EXPECT_FALSE(menu.isChecked(1));
}

TEST(IconBadgeButtonTest, WithoutOnTapThereIsNoClickCursorAndNoReaction) {
  IconBadgeButton plain(IconBadgeButtonParams{});
  EXPECT_NE(plain.cursor().shape(), Qt::PointingHandCursor);
  testing::tap(&plain);
  EXPECT_EQ(plain.discColor(), QColor(0, 0, 0, 30));
  int taps = 0;
  IconBadgeButtonParams p;
  p.onTap = [&] { ++taps; };
  IconBadgeButton tappable(p);
  EXPECT_EQ(tappable.cursor().shape(), Qt::PointingHandCursor);
  testing::tap(&tappable, QPoint(12, 12));
  EXPECT_EQ(taps, 1);
  tappable.setBusy(true);
  EXPECT_EQ(tappable.cursor().shape(), Qt::ArrowCursor);
  testing::tap(&tappable, QPoint(12, 12));
  EXPECT_EQ(taps, 1);
}

TEST(VersionLabelTest, NeverVersionWithoutANumber) {
  EXPECT_EQ(versionLabelText(QString()), QString());
  EXPECT_EQ(versionLabelText(QStringLiteral("1.4.2")), QStringLiteral("Version 1.4.2"));
  EXPECT_EQ(VersionLabel(Qt::white, QString()).text(), QString());
  EXPECT_FALSE(compiledAppVersion().isEmpty());
  EXPECT_EQ(VersionLabel(Qt::white).text(), QStringLiteral("Version ") + compiledAppVersion());
}

TEST(MultiSelectDropdownTest, OpensBelowTheFieldAsWideAsItAndReportsEveryToggle) {
  std::unique_ptr<QWidget> window(shownWindow({600, 400}));
  auto* field = new QWidget(window.get());
  field->setGeometry(20, 340, 240, 40);  // near the bottom
  QVariantList reported;
  AnchoredPanelLayer* layer = openMultiSelectDropdown(
      field, {1, 2, 3}, {2}, [](const QVariant& v) { return QStringLiteral("Raum %1").arg(v.toInt()); },
      [&](const QVariant& v, bool) { reported << v; });
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->panel()->geometry().top(), 340 + 40 + 4);
  EXPECT_EQ(layer->panel()->geometry().left(), 20);
  EXPECT_EQ(layer->panel()->width(), 240);
  auto* menu = layer->findChild<CheckListMenu*>();
  ASSERT_NE(menu, nullptr);
  menu->toggle(0);
  menu->toggle(1);
  EXPECT_EQ(reported, (QVariantList{1, 2}));
  EXPECT_TRUE(layer->isVisible());
  layer->close();
}

QCoro::Task<std::optional<PdfPageRenderer>> noPdf() { co_return std::nullopt; }
QCoro::Task<std::optional<PdfPageRenderer>> failing() {
  throw std::runtime_error("offline");
  co_return std::nullopt;
}
QCoro::Task<std::optional<PdfPageRenderer>> onePage() {
  co_return PdfPageRenderer([](int, int w) { return QImage(w, w, QImage::Format_RGB32); });
}

TEST(SentItemPdfViewTest, NoPdfOrAFailedLoadShowsTheNoticeNeverASpinner) {
  for (SentItemPdfLoader loader : {SentItemPdfLoader(&noPdf), SentItemPdfLoader(&failing)}) {
    SentItemPdfView view(loader, Qt::black, Qt::white, [](QWidget* parent, PdfPageRenderer) { return new QWidget(parent); });
    testing::drainEvents();
    EXPECT_EQ(view.state(), SentItemPdfView::State::none);
    auto* text = view.findChild<ThemedText*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Zu diesem Brief liegt kein PDF vor."));
  }
  bool built = false;
  SentItemPdfView view(&onePage, Qt::black, Qt::white, [&](QWidget* parent, PdfPageRenderer render) {
    built = !render(0, 10).isNull();
    return new QWidget(parent);
  });
  testing::drainEvents();
  EXPECT_EQ(view.state(), SentItemPdfView::State::preview);
  EXPECT_TRUE(built);
}

TEST(AppointmentNameTextTest, StackedInitialsTakeTwoLinesAndFullNamesWrapToTheLimit) {
  Patient p;
  p.firstName = QStringLiteral("Maximiliane Theresa Konstanze");
  p.lastName = QStringLiteral("Oberhuber-Wittelsbach");
  AppointmentNameText stacked(&p, AppointmentNameVariant::initialsStacked, 1);
  stacked.resize(100, 40);
  EXPECT_EQ(stacked.shownLines(), (QStringList{QStringLiteral("M"), QStringLiteral("O")}));
  AppointmentNameText full(&p, AppointmentNameVariant::full, 2);
  full.resize(90, 60);
  EXPECT_EQ(full.shownLines().size(), 2);
  AppointmentNameText one(&p, AppointmentNameVariant::full, 1);
  one.resize(90, 60);
  EXPECT_EQ(one.shownLines().size(), 1);
  p.deleted = true;
  EXPECT_EQ(AppointmentNameText(&p, AppointmentNameVariant::full, 1).text(),
            QStringLiteral("Maximiliane Theresa Konstanze Oberhuber-Wittelsbach (gelöscht)"));
}

}  // namespace
}  // namespace tolvane::ui
