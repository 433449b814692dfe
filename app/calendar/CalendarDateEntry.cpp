/*
 * Builds a dialog body that holds a text field and a month view at once, one of them hidden, and
 * runs it as an awaitable task. The one not hidden is the source of the entry, and switching
 * carries the date across. OK checks the entry, stores it in a slot shared with the waiting task
 * and closes the dialog. The task resumes on the dialog's finished signal and returns the slot,
 * which stays empty unless OK accepted a day.
 */
#include "calendar/CalendarDateEntry.h"

#include "calendar/CalendarScreenParts.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/theme/Theme.h"

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace tolvane {

namespace {

// Uses the same locale and pattern as the parsing in `entered`, so a text filled in from a date
// reads back as that date.
QString enteredDateText(const QDate& date) {
  return QLocale(QLocale::German).toString(date, QStringLiteral("dd.MM.yyyy"));
}

// The dialog's body: the text entry or the month view, the error line and
// the link that switches between the two. The widgets belong to the body,
// which the dialog owns; the callbacks that use them live in the dialog's
// parameters and so never outlive them.
struct DateEntry {
  QWidget* body = nullptr;
  QLabel* caption = nullptr;
  ui::TextController* text = nullptr;
  ui::LabeledTextField* field = nullptr;
  QLabel* error = nullptr;
  QCalendarWidget* month = nullptr;
  QWidget* toMonth = nullptr;
  QWidget* toText = nullptr;

  std::optional<QDate> entered() const {
    // isHidden() reports the month's own flag, while isVisible() would also be false as long as
    // the dialog around it is not shown.
    if (!month->isHidden()) return month->selectedDate();
    const QDate date = QLocale(QLocale::German).toDate(text->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    // Text that does not fit the pattern and days that do not exist, such as 31.02.2025, both end
    // here.
    if (!date.isValid()) return std::nullopt;
    return date;
  }
  void showMonth(bool shown) {
    if (shown) {
      // Read before the visibility changes below, since `entered` picks its source by what is
      // hidden. Unreadable text leaves the month on its last selection.
      if (const auto date = entered()) month->setSelectedDate(*date);
    } else {
      text->setText(enteredDateText(month->selectedDate()));
    }
    month->setVisible(shown);
    field->setVisible(!shown);
    caption->setVisible(!shown);
    // The message belonged to an entry in the view being left.
    error->hide();
    toMonth->setVisible(!shown);
    toText->setVisible(shown);
  }
  void showError(const QString& message) {
    error->setText(message);
    error->show();
  }
};

std::shared_ptr<DateEntry> buildDateEntry(QWidget* context, const QDate& first, const QDate& initial,
                                          const QDate& last) {
  auto entry = std::make_shared<DateEntry>();
  entry->body = new QWidget;
  entry->body->setObjectName(QStringLiteral("calendar-date-entry"));
  auto* column = new QVBoxLayout(entry->body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  ui::TextStyle captionStyle = ui::bodyMediumStyleOf(context);
  captionStyle.color = ui::withOpacity(ui::onPrimaryColor(context), 0.7);
  entry->caption = makeCalendarLabel(QStringLiteral("Datum eingeben"), captionStyle, entry->body);
  column->addWidget(entry->caption);
  entry->text = new ui::TextController(enteredDateText(initial), entry->body);
  ui::LabeledTextFieldParams field;
  field.hint = QStringLiteral("TT.MM.JJJJ");
  field.controller = entry->text;
  field.autofocus = true;
  entry->field = new ui::LabeledTextField(field, entry->body);
  column->addWidget(entry->field);
  ui::TextStyle errorStyle = ui::bodyMediumStyleOf(context);
  errorStyle.color = ui::mixWithWhite(ui::errorColor(context), 0.7);  // readable on the primary card
  entry->error = makeCalendarLabel({}, errorStyle, entry->body);
  entry->error->setObjectName(QStringLiteral("calendar-date-error"));
  entry->error->hide();
  column->addWidget(entry->error);
  entry->month = new QCalendarWidget(entry->body);
  entry->month->setLocale(QLocale(QLocale::German, QLocale::Germany));
  entry->month->setFirstDayOfWeek(Qt::Monday);
  // Limits the choice in the month only; typed dates are checked against the same bounds on OK.
  entry->month->setDateRange(first, last);
  entry->month->setSelectedDate(initial);
  entry->month->setGridVisible(false);
  entry->month->hide();
  column->addWidget(entry->month);
  // Raw: the links belong to the entry's body, as the entry itself does.
  DateEntry* raw = entry.get();
  const QColor link = ui::onPrimaryColor(context);
  entry->toMonth = ui::makeTextLinkButton(QStringLiteral("Monatsansicht"), [raw] { raw->showMonth(true); },
                                          std::nullopt, link, entry->body);
  entry->toText = ui::makeTextLinkButton(QStringLiteral("Texteingabe"), [raw] { raw->showMonth(false); },
                                         std::nullopt, link, entry->body);
  entry->toText->hide();
  column->addWidget(entry->toMonth, 0, Qt::AlignLeft);
  column->addWidget(entry->toText, 0, Qt::AlignLeft);
  return entry;
}

}  // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate first, QDate initial, QDate last) {
  if (!context || !context->window()) co_return std::nullopt;
  const std::shared_ptr<DateEntry> entry = buildDateEntry(context, first, initial, last);
  auto picked = std::make_shared<std::optional<QDate>>();
  // Empty now and filled once the dialog is open, because the callbacks have to be built before
  // the dialog they close exists. Being a QPointer, it does not keep the dialog alive and turns
  // null when the dialog is deleted.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  ui::AppDialogParams params;
  params.title = QStringLiteral("Datum wählen");
  params.body = entry->body;
  // OK checks the entry first and closes only on a valid day.
  params.closeOnAction = false;
  params.onConfirm = [entry, picked, dialog, first, last] {
    const auto date = entry->entered();
    if (!date) {
      entry->showError(QStringLiteral("Ungültiges Format."));
      return;
    }
    // Both bounds are allowed: with 01.01.2100 as the last day, that day is accepted and
    // 02.01.2100 gets this message.
    if (*date < first || *date > last) {
      entry->showError(QStringLiteral("Außerhalb des zulässigen Bereichs."));
      return;
    }
    *picked = *date;
    if (*dialog) (*dialog)->closeWith(true);
  };
  // With closeOnAction off, cancelling has to close the dialog itself; `picked` stays empty.
  params.onCancel = [dialog] {
    if (*dialog) (*dialog)->closeWith(false);
  };
  *dialog = ui::AppDialog::open(context, std::move(params));
  if (!*dialog) co_return std::nullopt;
  co_await qCoro(dialog->data(), &ui::AppDialog::finished);
  co_return *picked;
}

}  // namespace tolvane
