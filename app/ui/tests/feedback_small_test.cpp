// The small dialogs, the menus at a point, saving bytes as a file and the
// clipboard copy.
#include "UiTestSupport.h"
#include "ui/KitServices.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/PointMenus.h"
#include "ui/feedback/SmallDialogs.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Motion.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Keeps the texts of info and error toasts in the order they came. Warnings, refused permissions
// and infos with an action are dropped, so empty lists here say nothing about those three.
class RecordingToasts : public ToastService {
 public:
  QStringList infos, errors;
  void showInfo(QPointer<QWidget>, const QString& text, std::optional<QColor>) override { infos.append(text); }
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString& text, std::exception_ptr) override { errors.append(text); }
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
};

// Gives a test a shown window and recorded toasts, and afterwards undoes the settings that outlive
// a single test: the save dialog, open menus and the motion override.
class SmallFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setReduceMotionOverride(true);
    toasts = std::make_shared<RecordingToasts>();
    // Code under test is handed no toast service, it finds the installed one, so the recorder must
    // be in place before a helper runs. The fixture keeps its own pointer to read the texts back.
    installedKitServices().toasts = toasts;
    window.resize(800, 600);
    window.show();
  }
  void TearDown() override {
    // The installed handler may still point at a SaveAnswer that lived in the test body and is
    // gone by now, so it is replaced by an empty one before events are drained.
    setSaveFileDialog({});
    closeAllContextMenus();
    // Runs while the window still exists, since members are destroyed only after TearDown; work
    // queued by the closing menus can finish with its parent alive.
    drainEvents();
    setReduceMotionOverride(false);
  }
  // Declared first, so it is built before the toasts and the window and destroyed after them.
  KitServicesScope kit{{}};
  std::shared_ptr<RecordingToasts> toasts;
  QWidget window;
};

// Answers every save question with a fixed path (none: cancelled) and keeps
// what was asked.
struct SaveAnswer {
  std::optional<QString> path;
  QString title, suggested;
  QStringList allowed;
  int asked = 0;
};
// The handler holds the pointer and not a copy, so a test can change the path between two saves.
// In return the answer must outlive the last save that uses it.
void answerSaveDialogWith(SaveAnswer* answer) {
  // The parameters are taken by value and so live in the coroutine frame. The captured pointer
  // lives in the lambda object instead, which therefore has to exist until the task has finished.
  setSaveFileDialog([answer](QPointer<QWidget>, QString title, QString suggested,
                             QStringList allowed) -> QCoro::Task<std::optional<QString>> {
    answer->title = title;
    answer->suggested = suggested;
    answer->allowed = allowed;
    ++answer->asked;
    // A copy: co_return of an lvalue moves from it here.
    std::optional<QString> path = answer->path;
    co_return path;
  });
}

TEST(FileNamesTest, CleaningEndingsAndTheSavedText) {
  // Nine characters a file name may not hold turn into one "-" apiece, and the outer blanks go.
  EXPECT_EQ(sanitizeFileName(QStringLiteral(" a\\b/c:d*e?f\"g<h>i|j ")), QStringLiteral("a-b-c-d-e-f-g-h-i-j"));
  // A run of dots shrinks to one, so ".." becomes "." and "R25..03" becomes "R25.03". The slash
  // and the two control characters give one "-" each, which explains the double dash before
  // ".pdf".
  EXPECT_EQ(sanitizeFileName(QStringLiteral("../R25..03\u0007\n.pdf")), QStringLiteral(".-R25.03--.pdf"));
  // Shrinking alone would leave ".", which names a folder and not a file, so a name of nothing but
  // dots ends as "-".
  EXPECT_EQ(sanitizeFileName(QStringLiteral("..")), QStringLiteral("-"));
  // The ending is compared without regard to case and together with its dot: "Brief.PDF" is left
  // alone, while "Briefpdf" merely ends in the same letters and still gets ".pdf".
  EXPECT_EQ(fileNameWithExtension(QStringLiteral("Brief.PDF"), QStringLiteral("pdf")), QStringLiteral("Brief.PDF"));
  EXPECT_EQ(fileNameWithExtension(QStringLiteral("Brief"), QStringLiteral("pdf")), QStringLiteral("Brief.pdf"));
  EXPECT_EQ(fileNameWithExtension(QStringLiteral("Briefpdf"), QStringLiteral("pdf")), QStringLiteral("Briefpdf.pdf"));
  // Backslashes split the path here whatever platform the test runs on; the lines below do the
  // same for slashes and for a bare name.
  EXPECT_EQ(savedFileToastText(QStringLiteral("C:\\Users\\x\\Rechnung.pdf")),
            QStringLiteral("„Rechnung.pdf\" gespeichert."));
  EXPECT_EQ(lastPathSegment(QStringLiteral("/home/x/Liste.csv")), QStringLiteral("Liste.csv"));
  EXPECT_EQ(lastPathSegment(QStringLiteral("Liste.csv")), QStringLiteral("Liste.csv"));
}

TEST_F(SmallFeedbackTest, SavingWritesTheBytesAndConfirmsWithTheFileName) {
  QTemporaryDir dir;
  SaveAnswer answer;
  answer.path = dir.filePath(QStringLiteral("Rechnung.pdf"));
  answerSaveDialogWith(&answer);
  // waitFor runs an event loop until the task is done, which lets a plain test body wait for a
  // coroutine.
  const bool saved = QCoro::waitFor(saveBytesWithDialog(&window, QByteArray("%PDF-1.7"), QStringLiteral("Speichern"),
                                                        QStringLiteral("Rechnung.pdf")));
  EXPECT_TRUE(saved);
  QFile file(*answer.path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.7"));
  EXPECT_EQ(toasts->infos, QStringList{QStringLiteral("„Rechnung.pdf\" gespeichert.")});
  // No list of endings was passed, and the dialog is told so by an empty one.
  EXPECT_TRUE(answer.allowed.isEmpty());

  // Cancelled: false, no toast, nothing written.
  answer.path.reset();
  EXPECT_FALSE(QCoro::waitFor(saveBytesWithDialog(&window, QByteArray("x"), QStringLiteral("Speichern"),
                                                  QStringLiteral("Rechnung.pdf"))));
  // Still the one toast from the first save; the recorder is not cleared in between.
  EXPECT_EQ(toasts->infos.size(), 1);
  EXPECT_TRUE(toasts->errors.isEmpty());
}

// The quiet form leaves the words to its caller: it only answers cancelled,
// written or failed.
TEST_F(SmallFeedbackTest, TheQuietSaveAnswersCancelledWrittenOrFailedAndToastsNothing) {
  QTemporaryDir dir;
  SaveAnswer answer;
  answerSaveDialogWith(&answer);
  // The outcome has three states: none for cancelled, true for written, false for failed. The last
  // row fails because the folder "fehlt" does not exist in the fresh temporary directory and
  // saving does not create it.
  const struct {
    std::optional<QString> path;
    std::optional<bool> outcome;
  } cases[] = {{std::nullopt, std::nullopt},
               {dir.filePath(QStringLiteral("Rechnung.pdf")), true},
               {dir.filePath(QStringLiteral("fehlt/Rechnung.pdf")), false}};
  for (const auto& c : cases) {
    answer.path = c.path;
    // Compared as an optional on purpose of the three states: an optional holding false counts as
    // true in a plain condition, so EXPECT_TRUE or EXPECT_FALSE would mix up failed and cancelled.
    EXPECT_EQ(QCoro::waitFor(writeBytesWithDialog(&window, QByteArray("%PDF-1.7"), QStringLiteral("Rechnung speichern"),
                                                  QStringLiteral("Rechnung.pdf"), {QStringLiteral("pdf")})),
              c.outcome);
  }
  EXPECT_EQ(answer.allowed, QStringList{QStringLiteral("pdf")});
  EXPECT_TRUE(toasts->infos.isEmpty());
  EXPECT_TRUE(toasts->errors.isEmpty());
  QFile file(dir.filePath(QStringLiteral("Rechnung.pdf")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.7"));
}

TEST_F(SmallFeedbackTest, ThePlatformDialogsChoiceIsWhereTheFileGoes) {
  // Without a handler the real QFileDialog path is taken, which the other save tests bypass.
  setSaveFileDialog({});
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("Liste.pdf"));
  // Answers the dialog as the user would: the name typed, then "Speichern".
  QTimer::singleShot(0, &window, [this, target] {
    // The timer is armed before the save starts and fires once waitFor runs the event loop, by
    // which time the dialog is open. It is found as a child of the window, so this also relies on
    // the dialog being parented there.
    for (QFileDialog* dialog : window.findChildren<QFileDialog*>()) {
      dialog->selectFile(target);
      // QFileDialog narrows accept() to protected. Through the base class it can be called, and
      // being virtual it still runs the file dialog's version.
      static_cast<QDialog*>(dialog)->accept();  // "Speichern"
    }
  });
  EXPECT_TRUE(QCoro::waitFor(saveBytesWithDialog(&window, QByteArray("%PDF-1.7"), QStringLiteral("Speichern"),
                                                 QStringLiteral("Liste.pdf"), {QStringLiteral("pdf")})));
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.7"));
}

// The same failure that the quiet form hands back as false is here also told to the user, as
// exactly one error toast and no info.
TEST_F(SmallFeedbackTest, AFailedWriteIsAnErrorNeverASuccess) {
  QTemporaryDir dir;
  SaveAnswer answer;
  answer.path = dir.filePath(QStringLiteral("fehlt/Rechnung.pdf"));  // no such folder
  answerSaveDialogWith(&answer);
  EXPECT_FALSE(QCoro::waitFor(saveBytesWithDialog(&window, QByteArray("x"), QStringLiteral("Speichern"),
                                                  QStringLiteral("Rechnung.pdf"))));
  EXPECT_TRUE(toasts->infos.isEmpty());
  EXPECT_EQ(toasts->errors.size(), 1);
}

TEST_F(SmallFeedbackTest, SaveAsFileCleansTheNameAndAllowsOnlyItsExtension) {
  QTemporaryDir dir;
  SaveAnswer answer;
  answer.path = dir.filePath(QStringLiteral("out.pdf"));
  answerSaveDialogWith(&answer);
  struct Case {
    QString name, suggested;
  };
  // An ending that is already there keeps its capitals, a missing one is added, and forbidden
  // characters are replaced after trimming: " Brief: Anna/Berg " gives "Brief- Anna-Berg" and then
  // ".pdf".
  const Case cases[] = {
      {QStringLiteral("Rechnung 12.PDF"), QStringLiteral("Rechnung 12.PDF")},
      {QStringLiteral("Rechnung 12"), QStringLiteral("Rechnung 12.pdf")},
      {QStringLiteral(" Brief: Anna/Berg "), QStringLiteral("Brief- Anna-Berg.pdf")},
  };
  for (const Case& c : cases) {
    // The rounds all save to the same out.pdf, whatever name was suggested, so the second and
    // third also show that an existing file is written over.
    EXPECT_TRUE(QCoro::waitFor(saveBytesAsFile(&window, QByteArray("x"), QStringLiteral("pdf"), c.name)));
    EXPECT_EQ(answer.suggested, c.suggested);
    EXPECT_EQ(answer.title, QStringLiteral("Datei speichern"));
    EXPECT_EQ(answer.allowed, QStringList{QStringLiteral("pdf")});
  }
}

TEST_F(SmallFeedbackTest, CopyConfirmsOnlyWhileTheCallerExists) {
  auto* caller = new QWidget(&window);
  copyTextToClipboard(caller, QStringLiteral("Nicht zugeordnet: Knie"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Nicht zugeordnet: Knie"));
  EXPECT_EQ(toasts->infos, QStringList{QStringLiteral("Text kopiert.")});
  QPointer<QWidget> gone = caller;
  // Deleting the widget sets the QPointer to null. The second copy still reaches the clipboard,
  // but there is no one left to show a toast to, so the count stays at one.
  delete caller;
  copyTextToClipboard(gone, QStringLiteral("zweiter"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("zweiter"));
  EXPECT_EQ(toasts->infos.size(), 1);
}

// An entry is icon, label, the value answered when chosen, and whether it can be chosen. The first
// is disabled, which both halves of the menu test depend on.
QList<MenuEntry<QString>> calendarEntries() {
  return {{icons::copy, QStringLiteral("Einfügen"), QStringLiteral("paste"), false},
          {icons::check, QStringLiteral("Freier Termin erstellen"), QStringLiteral("free"), true}};
}

TEST_F(SmallFeedbackTest, AMenuAnswersTheChosenValueAndNoneWhenDismissed) {
  const QPoint at = window.mapToGlobal(QPoint(100, 120));
  // The menu is open as soon as the call returns, before anyone waits for the task; otherwise the
  // test could not reach it to choose an entry.
  auto chosen = showMenuAtWidget<QString>(at, calendarEntries(), &window);
  ASSERT_EQ(openContextMenus().size(), 1);
  QMenu* menu = openContextMenus()[0];
  EXPECT_EQ(menu->pos(), at);
  ASSERT_EQ(menu->actions().size(), 2);
  // QAction ignores trigger() while disabled, so no value is set and the next line can still make
  // the choice.
  menu->actions()[0]->trigger();  // disabled: not choosable
  menu->actions()[1]->trigger();
  // Triggering an action from code does not close its menu as a click would. The close that
  // follows a choice must not replace "free" by none.
  menu->close();
  // The task can only be moved, so it is handed over to waitFor and not used again.
  EXPECT_EQ(QCoro::waitFor(std::move(chosen)), std::optional<QString>(QStringLiteral("free")));
  EXPECT_TRUE(openContextMenus().isEmpty());

  auto dismissed = showMenuAtWidget<QString>(at, calendarEntries(), &window);
  ASSERT_EQ(openContextMenus().size(), 1);
  openContextMenus()[0]->actions()[0]->trigger();
  openContextMenus()[0]->close();
  EXPECT_EQ(QCoro::waitFor(std::move(dismissed)), std::nullopt);
}

TEST_F(SmallFeedbackTest, AMenuLooksLikeTheKitsMenus) {
  QMenu* menu = buildPointMenu({{icons::copy, QStringLiteral("Einfügen"), false}}, &window);
  const QString sheet = menu->styleSheet();
  EXPECT_TRUE(sheet.contains(QStringLiteral("background-color: #06675f")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("border-radius: 24px")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("min-height: 48px")));
  // Qt writes the alpha first in an eight-digit colour, and hex 6e is 6 · 16 + 14 = 110.
  EXPECT_TRUE(sheet.contains(QStringLiteral("#6effffff")));  // on-primary at 110
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  // Opaque and clipped to its corners: a translucent menu shows black
  // corners without a compositing manager.
  EXPECT_FALSE(menu->testAttribute(Qt::WA_TranslucentBackground));
  // The mask follows the size, so the menu gets a known one. With a radius of 24 the point (0, 0)
  // lies outside the rounded corner, while (100, 1) lies on the straight part of the top edge,
  // between x 24 and 176.
  menu->resize(200, 100);
  menu->show();
  EXPECT_FALSE(menu->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(menu->mask().contains(QPoint(100, 50)));
  EXPECT_TRUE(menu->mask().contains(QPoint(100, 1)));
  delete menu;
}

TEST_F(SmallFeedbackTest, TheDeviceLockClosesOpenMenus) {
  auto anchored = showMenuAtAnchor<int>(QRect(window.mapToGlobal(QPoint(10, 10)), QSize(120, 40)),
                                        {{std::nullopt, QStringLiteral("Eins"), 1, true}}, &window);
  auto atPoint = showMenuAtWidget<int>(window.mapToGlobal(QPoint(300, 300)),
                                       {{std::nullopt, QStringLiteral("Zwei"), 2, true}}, &window);
  // The list is in order of opening, so index 0 is the anchored menu. Its anchor starts at y 10
  // and is 40 high, hence the menu at y 50.
  const QList<QMenu*> menus = openContextMenus();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->pos(), window.mapToGlobal(QPoint(10, 50)));  // below the anchor
  closeAllContextMenus();
  EXPECT_TRUE(openContextMenus().isEmpty());
  // Both tasks end with none once their menus are closed from outside, so a caller that waits for
  // a choice is not left waiting.
  EXPECT_EQ(QCoro::waitFor(std::move(anchored)), std::nullopt);
  EXPECT_EQ(QCoro::waitFor(std::move(atPoint)), std::nullopt);
}

TEST_F(SmallFeedbackTest, TheTitleDialogSavesTheTextAsTyped) {
  QStringList saved;
  TitleInputDialogParams p;
  p.title = QStringLiteral("Bild umbenennen");
  p.initialText = QStringLiteral("Knie links");
  p.onSave = [&](const QString& t) { saved.append(t); };
  AppDialog* unchanged = openTitleInputDialog(&window, p);
  ASSERT_NE(unchanged, nullptr);
  EXPECT_EQ(unchanged->params().kind, ui::DialogAlertKind::panel);
  EXPECT_EQ(unchanged->buttons().size(), 2);  // without an extra button
  EXPECT_TRUE(dialogHasSaveBinding(unchanged->params()));
  // Confirming without an edit still saves: "Knie links" is the first entry in the list compared
  // further down.
  unchanged->confirm();
  drainEvents();

  AppDialog* blanks = openTitleInputDialog(&window, p);
  auto* field = blanks->contentBox()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  // With the old text selected, the first typed character replaces it; without this the new title
  // would be added to "Knie links".
  field->selectAll();
  for (QChar c : QStringLiteral("  Knie rechts ")) {
    // The key code is 0 because a line edit inserts the event's text, not its code. Typing this
    // way goes through the same input handling as a user's keys, unlike setText.
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &key);
  }
  blanks->confirm();
  drainEvents();
  // The blanks around "Knie rechts" are kept: the dialog does not trim.
  EXPECT_EQ(saved, (QStringList{QStringLiteral("Knie links"), QStringLiteral("  Knie rechts ")}));

  p.extraLabel = QStringLiteral("Löschen");
  p.extraIcon = icons::deleteIcon;
  int extra = 0;
  p.onExtra = [&] { ++extra; };
  AppDialog* withExtra = openTitleInputDialog(&window, p);
  EXPECT_EQ(withExtra->buttons().size(), 3);
  withExtra->closeWith(std::nullopt);
  drainEvents();
}

TEST_F(SmallFeedbackTest, TheFullWindowFrameInsetsByWindowWidth) {
  struct Case {
    int width;
    QRect card;
    bool clipped;
  };
  // The step lies at 1500. One pixel below it the margin is 16 all round and the card is 1467 by
  // 868; from there on it is 40 at the sides and 24 above and below, the card is 1420 by 852 and
  // its content is clipped.
  const Case cases[] = {
      {1499, QRect(16, 16, 1499 - 32, 900 - 32), false},
      {1500, QRect(40, 24, 1500 - 80, 900 - 48), true},
  };
  for (const Case& c : cases) {
    QWidget big;
    big.resize(c.width, 900);
    big.show();
    auto* content = new QWidget();
    FullWindowDialog* dialog = FullWindowDialog::open(&big, content);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->geometry(), big.rect());
    EXPECT_EQ(dialog->cardRect(), c.card) << c.width;
    EXPECT_EQ(content->geometry(), c.card);
    // A widget without a mask reports an empty region, so an empty mask means the content is not
    // clipped.
    EXPECT_EQ(!content->mask().isEmpty(), c.clipped);
    dialog->close();
    drainEvents();
  }
}

// Open, the frame is the top modal; however it closes (its own close, the
// content closing its route, Escape, a plain widget close as the lock does
// for the next person) it finishes once and is no modal any more.
TEST_F(SmallFeedbackTest, TheFullWindowFrameLeavesTheModalsHoweverItCloses) {
  // QWidget::close is not virtual, so the cast in the last entry really calls the widget's version
  // and not the dialog's own close, as the first entry does.
  const std::function<void(FullWindowDialog*)> closings[] = {
      [](FullWindowDialog* d) { d->close(); },
      [](FullWindowDialog* d) { closeCurrentRoute(d->content()); },
      [](FullWindowDialog* d) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &escape);
      },
      [](FullWindowDialog* d) { static_cast<QWidget*>(d)->close(); },
  };
  int index = 0;
  for (const auto& closing : closings) {
    SCOPED_TRACE(index++);
    // Hides the fixture's window, so a dialog left over from one way of closing cannot be the top
    // modal of the next.
    QWidget window;
    window.resize(1200, 800);
    window.show();
    // Held in a QPointer because the dialog deletes itself; a plain pointer could not show that it
    // is gone.
    QPointer<FullWindowDialog> dialog = FullWindowDialog::open(&window, new QWidget());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(topModalWidget(), dialog.data());
    int finished = 0;
    QObject::connect(dialog, &FullWindowDialog::finished, [&] { ++finished; });
    closing(dialog);
    drainEvents();
    // Deferred deletions are not carried out by ordinary event processing at this loop level, so
    // they are sent by name. Only then can the QPointer below be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(dialog);
    EXPECT_EQ(topModalWidget(), nullptr);
  }
}

}  // namespace

namespace tolvane::ui {
namespace {

// A button's menu at the right edge of a window narrower than the screen
// opens inside the window, not past its edge.
TEST(MenuInsideWindow, AMenuAtTheWindowsEdgeOpensInsideIt) {
  // Narrower than the screen (the offscreen screen is 800 wide), as a
  // window of 1280 on a larger monitor.
  QWidget window;
  // The numbers make the menu leave the window but not the screen: it starts at x 500 and is at
  // least 200 wide, so it would end near 700, beyond 600 but short of 800. Qt's own shift at the
  // screen's edge would not hide a mistake.
  window.setGeometry(0, 0, 600, 500);
  auto* button = new QPushButton(QStringLiteral("Hinzufügen"), &window);
  button->setGeometry(500, 100, 96, 32);
  auto* menu = new QMenu(button);
  for (const char* entry : {"Bild", "Video", "PDF-Dokument", "Fotografieren", "Filmen", "Scannen"})
    menu->addAction(QString::fromUtf8(entry));
  menu->setMinimumWidth(200);
  // Set up before the menu is opened, since it is the opening position that has to be corrected.
  keepMenuInsideWindow(menu, button);
  window.show();
  QApplication::processEvents();
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  QApplication::processEvents();
  // Menu geometry is in screen coordinates, so the window's rectangle is mapped to the screen
  // before the two are compared.
  const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
  EXPECT_LE(menu->geometry().right(), inside.right()) << "the menu ends at x " << menu->geometry().right();
  EXPECT_GE(menu->geometry().left(), inside.left());
  menu->hide();
}

}  // namespace
}  // namespace tolvane::ui
