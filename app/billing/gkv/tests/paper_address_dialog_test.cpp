// The dialog for a missing paper address: its texts and fields, and that
// only a confirmed complete address comes back.

#include "billing/gkv/PaperAddressDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/FormTextField.h"
#include "ui/feedback/TextController.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The dialog is looked up below the window and not below the page, so the page is set into a
// window that is shown. Page and layout belong to the window as its Qt children and are destroyed
// with it.
class PaperAddressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    page = new QWidget(&window);
    layout->addWidget(page);
    window.show();
    QApplication::processEvents();
  }
  // Asks, fills the form with the four texts, ends the dialog by `end`.
  std::optional<GkvPaperAddress> ask(const QStringList& texts, const std::function<void(ui::AppDialog*)>& end) {
    PaperAddressForm* shown = nullptr;
    // The callback hands over the form of the open dialog. Events are processed before the pointer
    // is used, so the dialog has had its chance to appear.
    auto task = askPaperAddress(page, QStringLiteral("BKK Beispiel"), [&](PaperAddressForm* form) { shown = form; });
    QApplication::processEvents();
    EXPECT_NE(shown, nullptr);
    ui::AppDialog* dialog = window.findChild<ui::AppDialog*>();
    EXPECT_NE(dialog, nullptr);
    // EXPECT does not stop a function, and ASSERT cannot be used in one that returns a value, so a
    // null pointer has to leave here.
    if (shown == nullptr || dialog == nullptr) return std::nullopt;
    const QList<ui::FormTextField*> fields = {shown->nameField(), shown->streetField(), shown->zipField(),
                                              shown->cityField()};
    // QStringList::value gives an empty text past the end, so a short list leaves the remaining
    // fields blank.
    for (int i = 0; i < 4; ++i) fields[i]->controller()->setText(texts.value(i));
    // The dialog has to end before the wait; nothing else closes it, and waitFor would not return.
    end(dialog);
    return QCoro::waitFor(std::move(task));
  }
  QWidget window;
  QWidget* page = nullptr;
};

TEST_F(PaperAddressDialogTest, AsksWithTheSystemsTextsAndFields) {
  PaperAddressForm* form = nullptr;
  auto task = askPaperAddress(page, QStringLiteral("BKK Beispiel"), [&](PaperAddressForm* shown) { form = shown; });
  QApplication::processEvents();
  ui::AppDialog* dialog = window.findChild<ui::AppDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, "Anschrift der Papierannahmestelle");
  EXPECT_EQ(dialog->params().message,
            QString::fromUtf8("Für „BKK Beispiel\" nennt das Kassenverzeichnis keine Annahmestelle für die "
                              "Originalrezepte. Die Anschrift steht im Vertrag oder im Schreiben der Kasse; sie wird "
                              "für diese Kasse gespeichert."));
  EXPECT_EQ(dialog->params().width, 420);
  EXPECT_EQ(dialog->params().confirmLabel, "Speichern");
  EXPECT_EQ(dialog->params().cancelLabel, "Abbrechen");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->nameField()->params().label, "Name");
  EXPECT_TRUE(form->nameField()->params().autofocus);
  EXPECT_EQ(form->streetField()->params().label, QString::fromUtf8("Straße oder Postfach"));
  EXPECT_EQ(form->zipField()->params().label, "PLZ");
  EXPECT_EQ(form->cityField()->params().label, "Ort");
  // Measured on the widget itself, not read from its parameters.
  EXPECT_EQ(form->zipField()->width(), 110);
  // Ends the task, so that it does not stay open past the end of the test.
  dialog->cancel();
  EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

TEST_F(PaperAddressDialogTest, OnlyAConfirmedCompleteAddressComesBack) {
  const auto confirm = [](ui::AppDialog* d) { d->confirm(); };
  // The parts come back trimmed and the street may be empty; QString compares a null and an empty
  // text as equal.
  EXPECT_EQ(ask({" Annahme Nord ", "", " 20095", "Hamburg "}, confirm),
            (GkvPaperAddress{QStringLiteral("Annahme Nord"), QString(), QStringLiteral("20095"), QStringLiteral("Hamburg")}));
  EXPECT_EQ(ask({"Annahme Nord", "Postfach 1", "", "Hamburg"}, confirm), std::nullopt);  // no postal code
  // All fields are complete here, so only the way the dialog ends can make the result empty. The
  // same goes for closeWith below.
  EXPECT_EQ(ask({"Annahme Nord", "Postfach 1", "20095", "Hamburg"}, [](ui::AppDialog* d) { d->cancel(); }),
            std::nullopt);
  EXPECT_EQ(ask({"Annahme Nord", "Postfach 1", "20095", "Hamburg"}, [](ui::AppDialog* d) { d->closeWith(std::nullopt); }),
            std::nullopt);
}

}  // namespace
}  // namespace tolvane
