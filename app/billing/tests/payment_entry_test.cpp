// Recording a payment by hand: the dialog's decisions (reason, suggestions,
// the day), its wiring, the request and the answer that counts, and the
// call against the local backend with the toasts every caller shows.

#include "../../data/tests/RepositoryFixture.h"

#include "billing/payment/PaymentEntry.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// A fixed day keeps the model and form cases independent of the clock; 2026-12-15 is then the
// first day that counts as future.
const QDate kToday(2026, 12, 14);

// Types as the keyboard does, one key event a character.
void typeInto(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    // The key code is 0 because QLineEdit inserts the text an event carries. sendEvent delivers at
    // once and to the given widget, so no focus and no event loop are needed.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
}

// Each row runs on a fresh model. A day that can't be used, be it none or one after kToday, falls
// back to kToday instead of blocking the confirm, while a blank reason blocks it whatever the day.
TEST(PaymentEntryModel, ConfirmsOnlyATrimmedNonBlankReasonWithTheChosenDay) {
  struct Case {
    const char* what;
    QString reason;
    std::optional<QDate> picked;
    std::optional<PaymentEntry> result;
  };
  const Case cases[] = {
      {"nothing typed", QString(), std::nullopt, std::nullopt},
      {"only blanks", QStringLiteral("   \t"), std::nullopt, std::nullopt},
      {"blanks around the reason", QStringLiteral("  Bar bezahlt "), std::nullopt, PaymentEntry{"Bar bezahlt", kToday}},
      {"a chosen day", QStringLiteral("Kontoeingang"), QDate(2026, 3, 3), PaymentEntry{"Kontoeingang", QDate(2026, 3, 3)}},
      {"a picker closed without a day", QStringLiteral("Kontoeingang"), QDate(), PaymentEntry{"Kontoeingang", kToday}},
      {"a day after today", QStringLiteral("Kontoeingang"), QDate(2026, 12, 15), PaymentEntry{"Kontoeingang", kToday}},
  };
  for (const Case& c : cases) {
    PaymentEntryModel m(kToday);
    m.setReason(c.reason);
    // An invalid QDate in the table stands for a picker closed without a day and reaches the model
    // as nullopt. Rows with nullopt skip pickDate, as if the picker had not been opened.
    if (c.picked) m.pickDate(c.picked->isValid() ? c.picked : std::nullopt);
    EXPECT_EQ(m.canConfirm(), c.result.has_value()) << c.what;
    // confirm() is called even where canConfirm() is false: it has to give nullopt by itself and
    // not rely on a disabled button.
    EXPECT_EQ(m.confirm(), c.result) << c.what;
  }
}

TEST(PaymentEntryModel, ASuggestionReplacesWhatWasTyped) {
  PaymentEntryModel m(kToday);
  m.setReason(QStringLiteral("irgendwas"));
  m.applySuggestion(QStringLiteral("Mit Karte bezahlt"));
  EXPECT_EQ(m.reason(), QStringLiteral("Mit Karte bezahlt"));
  // "Mit Karte bezahlt" has 17 characters, so the cursor stands behind the last one.
  EXPECT_EQ(m.cursorAfterSuggestion(), 17);
  EXPECT_TRUE(m.canConfirm());
  EXPECT_EQ(PaymentEntryModel::suggestions(),
            (QStringList{QStringLiteral("Bar bezahlt"), QStringLiteral("Mit Karte bezahlt"), QStringLiteral("Kontoeingang")}));
}

// The body trims the reason itself, sends the single id as a list and writes the day as ISO text.
// An answer counts when ok is the boolean true and updated is above zero, as a number or as digits
// in a string: "1" passes, "eins" and a missing field do not. An array or a null answer gives
// false rather than an exception.
TEST(MarkPaidRequest, TheBodyAndTheAnswerThatCounts) {
  EXPECT_EQ(markPaidRequestBody(42, PaymentEntry{QStringLiteral(" Bar bezahlt "), QDate(2026, 3, 3)}),
            (Json{{"invoice_ids", {42}}, {"payment_reason", "Bar bezahlt"}, {"received_on", "2026-03-03"}}));
  struct Case {
    Json answer;
    bool counts;
  };
  const Case cases[] = {
      {Json{{"ok", true}, {"updated", 1}}, true},
      {Json{{"ok", true}, {"updated", "1"}}, true},
      {Json{{"ok", true}, {"updated", 0}}, false},
      {Json{{"ok", true}}, false},
      {Json{{"ok", true}, {"updated", "eins"}}, false},
      {Json{{"ok", false}, {"updated", 3}}, false},
      {Json{{"ok", "true"}, {"updated", 3}}, false},
      {Json::array(), false},
      {Json(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(markPaidAnswerCounts(c.answer), c.counts) << c.answer.dump();
}

TEST(PaymentEntryForm, TypingAndSuggestionsDriveTheConfirmButton) {
  PaymentEntryForm form(kToday);
  form.show();
  QLineEdit* line = form.reasonField()->lineEdit();
  ASSERT_TRUE(line);
  EXPECT_FALSE(form.confirmButton()->isEnabled());
  typeInto(line, QStringLiteral("   "));
  EXPECT_FALSE(form.confirmButton()->isEnabled());
  // The three blanks are still in the field, so the text is now "   Bar": blanks in front don't
  // keep the button disabled.
  typeInto(line, QStringLiteral("Bar"));
  EXPECT_TRUE(form.confirmButton()->isEnabled());

  // Index 2 is the third suggestion. It replaces the typed text as a whole, and the cursor ends
  // behind its 12 characters.
  form.pressSuggestion(2);
  EXPECT_EQ(form.reasonField()->text(), QStringLiteral("Kontoeingang"));
  EXPECT_EQ(line->cursorPosition(), 12);
  EXPECT_TRUE(form.confirmButton()->isEnabled());

  std::optional<PaymentEntry> confirmed;
  QObject::connect(&form, &PaymentEntryForm::confirmed, [&](PaymentEntry e) { confirmed = e; });
  static_cast<ui::AppButton*>(form.confirmButton())->click();
  EXPECT_EQ(confirmed, (PaymentEntry{QStringLiteral("Kontoeingang"), kToday}));
  // The date field is capped at today, so the picker doesn't offer the future days that the model
  // would turn down.
  EXPECT_EQ(form.dateField()->params().lastDate, std::optional<QDate>(kToday));
}

// Walks up from the widget through its parents and closes the AppDialog it sits in with no result,
// as leaving without a choice does.
void closeDialogOf(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* d = qobject_cast<ui::AppDialog*>(w)) d->closeWith(std::nullopt);
}

// Each row opens a real dialog, acts on its form and looks at what the awaited task returns. Rows
// marked false must end in nullopt, whichever way the dialog was left.
TEST(PaymentEntryDialog, OnlyBestaetigenGivesAnEntry) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  struct Case {
    const char* what;
    std::function<void(PaymentEntryForm*)> act;
    bool entry;
  };
  const Case cases[] = {
      {"Abbrechen", [](PaymentEntryForm* f) { static_cast<ui::AppButton*>(f->cancelButton())->click(); }, false},
      {"Escape or the backdrop", [](PaymentEntryForm* f) { closeDialogOf(f); }, false},
      {"a confirm while the reason is blank, then closed",
       [](PaymentEntryForm* f) {
         // pressConfirm goes past the disabled button. With a blank reason it must not finish the
         // dialog, so the row closes it afterwards; otherwise the await below would have nothing
         // to end it.
         f->pressConfirm();
         closeDialogOf(f);
       },
       false},
      {"Bestätigen after a suggestion",
       [](PaymentEntryForm* f) {
         f->pressSuggestion(0);
         static_cast<ui::AppButton*>(f->confirmButton())->click();
       },
       true},
  };
  for (const Case& c : cases) {
    bool focused = false;
    auto task = showPaymentEntryDialog(&window, [&](PaymentEntryForm* f) {
      QApplication::processEvents();
      // Read before the action, since the action may close the dialog. Pending events are handled
      // first so that the focus change has arrived.
      focused = f->reasonField()->lineEdit()->hasFocus();
      c.act(f);
    });
    const std::optional<PaymentEntry> result = await(std::move(task));
    EXPECT_TRUE(focused) << c.what << ": the reason is focused on open";
    EXPECT_EQ(result.has_value(), c.entry) << c.what;
    // The dialog takes the real current day, not kToday, as no day is passed in here.
    if (c.entry) EXPECT_EQ(*result, (PaymentEntry{QStringLiteral("Bar bezahlt"), QDate::currentDate()}));
  }
}

// The suggestions fit the dialog whole: each label as written, each chip
// inside the card (they were cut to "Bar be…", "Mit Karte bez…" and
// "Kontoein…" in one row too narrow for them).
TEST(PaymentEntryDialog, EverySuggestionShowsItsWholeLabelInsideTheCard) {
  QWidget window;
  window.resize(1280, 720);
  window.show();
  QStringList shown;
  bool inside = true;
  // Labels and positions are collected while the dialog is open, because its widgets are needed
  // for measuring. The checks follow once it has closed.
  auto task = showPaymentEntryDialog(&window, [&](PaymentEntryForm* f) {
    QApplication::processEvents();
    QWidget* card = nullptr;
    for (QWidget* w = f; w; w = w->parentWidget())
      if (auto* d = qobject_cast<ui::AppDialog*>(w)) card = d->card();
    // Runs until suggestionButton gives null, so the comparison with suggestions() below also
    // catches a missing or an extra chip.
    for (int i = 0; auto* button = static_cast<ui::AppButton*>(f->suggestionButton(i)); ++i) {
      shown << button->shownLabel();
      // The chip's box in the card's own coordinates, which makes it comparable with card->rect().
      const QRect box(button->mapTo(card, QPoint(0, 0)), button->size());
      inside = inside && card && card->rect().contains(box);
    }
    closeDialogOf(f);
  });
  await(std::move(task));
  EXPECT_EQ(shown, PaymentEntryModel::suggestions());
  EXPECT_TRUE(inside);
}

// Sorts toasts into good news and everything else. Warning, error and denied share one list, so a
// test on errors checks the text but not the kind of toast.
class PaymentToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { infos << t; }
  void showWarning(QPointer<QWidget>, const QString& t) override { errors << t; }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { errors << t; }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { errors << t; }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    infos << t;
  }
  QStringList infos, errors;
};

// Runs the call against the fixture's backend as a signed-in user. The patient is inserted first
// because each invoice refers to it.
class MarkPaidTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    patient = insertBackend("patient", Json{{"first_name", "Eva"}});
  }
  Invoice invoice(const char* status) {
    const qint64 id = insertBackend("invoice", Json{{"patient_id", patient}, {"status", status}, {"total_cents", 100},
                                                    {"deleted", false}});
    // Built from the row as the backend holds it, so the invoice carries its stored id and
    // columns.
    return Invoice::fromJson(backendRow("invoice", id));
  }
  bool mark(const Invoice& i, PaymentEntry e) {
    return await(markInvoicePaidManually(QPointer<BackendClient>(&client), &toasts, nullptr, i, std::move(e)));
  }
  PaymentToasts toasts;
  qint64 patient = 0;
};

// Success is checked on the toast and on the stored status, the refusals on the exact text. The
// case invoices are created while the table is built, before the first refusal runs.
TEST_F(MarkPaidTest, EveryOutcomeShowsItsToast) {
  const QDate today = QDate::currentDate();
  const Invoice issued = invoice("issued");
  EXPECT_TRUE(mark(issued, PaymentEntry{QStringLiteral("Bar bezahlt"), today}));
  EXPECT_EQ(toasts.infos, QStringList{kMarkedPaidText});
  EXPECT_EQ(fromStd(backendRow("invoice", *issued.id)["status"].get<std::string>()), QStringLiteral("paid"));

  struct Case {
    const char* what;
    Invoice invoice;
    PaymentEntry entry;
    QString toast;
  };
  const Case cases[] = {
      {"a draft: nothing changed", invoice("draft"), PaymentEntry{QStringLiteral("Bar"), today}, kMarkPaidFailedText},
      {"a day in the future: the backend's text", invoice("issued"), PaymentEntry{QStringLiteral("Bar"), today.addDays(2)},
       QStringLiteral("Das Eingangsdatum darf nicht in der Zukunft liegen.")},
  };
  for (const Case& c : cases) {
    // Emptied for each row, so the comparison demands exactly one toast from this call.
    toasts.errors.clear();
    EXPECT_FALSE(mark(c.invoice, c.entry)) << c.what;
    EXPECT_EQ(toasts.errors, QStringList{c.toast}) << c.what;
  }
  // An invoice without an id can't be marked: the call returns false and stays silent, with no
  // error toast.
  Invoice unsaved = issued;
  unsaved.id.reset();
  toasts.errors.clear();
  EXPECT_FALSE(mark(unsaved, PaymentEntry{QStringLiteral("Bar"), today}));
  EXPECT_TRUE(toasts.errors.isEmpty());
}

}  // namespace
}  // namespace tolvane
