#pragma once
// Fields that look like FormTextField but take their value from a picker:
// the date field (with the date picker dialog), the choice-menu field and
// the therapist field. Their decisions are in DateRules and ChoiceRules.
// UI thread only.
#include "model/Staff.h"
#include "ui/fields/ChoiceRules.h"
#include "ui/fields/DateRules.h"
#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
#include <QMenu>

namespace tolvane::ui {


class PickFieldBox;

struct DatePickerParams {
  QDate initial;
  QDate first = firstPickerDate();
  QDate last;
  // The caller's colours for the dialog's card and its buttons; none: the kit's.
  std::optional<QColor> backgroundColor;
  std::optional<QColor> buttonColor;
};

// The picker's body: a German text entry ("dd.MM.yyyy") over the month
// grid, kept in step both ways; light on the primary colour, #FFC9BF for a
// text that is no date in range, with the reason under the entry once the
// user tries to take it. What the entry shows is what "OK" takes.
class DatePickerBody : public QWidget {
  Q_OBJECT
 public:
  explicit DatePickerBody(const DatePickerParams& params, QWidget* parent = nullptr);
  QLineEdit* entry() const { return entry_; }
  QCalendarWidget* calendar() const { return calendar_; }
  QLabel* messageLabel() const { return message_; }
  QDate selectedDate() const;
  bool entryValid() const { return entryValid_; }
  // The entry's date when it is one in range; else its reason is shown
  // under the entry and none is answered.
  std::optional<QDate> takeEntry();

 Q_SIGNALS:
  // Enter in the entry.
  void submitted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onEntryEdited(const QString& text);
  void showMessage(const std::optional<QString>& message);
  QLineEdit* entry_;
  QCalendarWidget* calendar_;
  QLabel* message_;
  bool entryValid_ = true;
  bool fromEntry_ = false;
};

// A modal dialog on the kit's dialog frame; `done` gets the chosen date or
// none (cancelled, closed). Returns the dialog (null without a window).
AppDialog* openAppDatePicker(QWidget* context, const DatePickerParams& params,
                             std::function<void(std::optional<QDate>)> done);
QCoro::Task<std::optional<QDate>> showAppDatePicker(QWidget* context, DatePickerParams params);

struct DateFieldParams {
  QString label;
  std::optional<QDate> value;
  std::function<void(QDate)> onChanged;
  bool displayMode = false;
  std::optional<QDate> lastDate;  // none: today
  bool birthDateMode = false;
  bool required = false;
  bool onDarkSurface = false;
};

class DateField : public QWidget {
  Q_OBJECT
 public:
  explicit DateField(DateFieldParams params, QWidget* parent = nullptr);
  ~DateField() override;
  const DateFieldParams& params() const { return params_; }
  void setValue(std::optional<QDate> value);
  QString shownText() const;
  bool missing() const { return params_.required && !params_.value; }
  bool picking() const { return picking_; }
  // Opens the picker unless one is open; returns it.
  AppDialog* pickDate();
  AppDialog* openPicker() const { return picker_; }
  PickFieldBox* box() const { return box_; }     // edit mode
  QLabel* valueLabel() const { return value_; }  // display mode
  QWidget* birthdayBadge() const { return badge_; }

 private:
  void build();
  void onFocusIn(Qt::FocusReason reason);
  DateFieldParams params_;
  PickFieldBox* box_ = nullptr;
  QLabel* value_ = nullptr;
  QWidget* badge_ = nullptr;
  bool picking_ = false;
  bool pickedSinceFocus_ = false;
  QPointer<AppDialog> picker_;
};

struct TherapistFieldParams {
  std::optional<Therapist> therapist;
  QList<Therapist> therapists;
  std::function<void(const Therapist&)> onChanged;
  bool displayMode = false;
  bool openOnStart = false;
  std::function<void()> onOpenedOnStart;
};

// The list of therapist chips under the field: a transparent layer over the
// window (a press outside the panel closes it) with the panel.
class TherapistList : public QWidget {
  Q_OBJECT
 public:
  TherapistList(QWidget* field, const QList<Therapist>& therapists, std::function<void(const Therapist&)> onChosen);
  QWidget* panel() const { return panel_; }
  QList<QWidget*> rows() const { return rows_; }
  void choose(int index);

 protected:
  void mousePressEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<Therapist> therapists_;
  std::function<void(const Therapist&)> onChosen_;
  QWidget* panel_;
  QList<QWidget*> rows_;
};

class TherapistField : public QWidget {
  Q_OBJECT
 public:
  explicit TherapistField(TherapistFieldParams params, QWidget* parent = nullptr);
  ~TherapistField() override;
  void setTherapist(std::optional<Therapist> therapist);
  QString shownText() const;
  // Opens the list: only in edit mode and when laid out; else null.
  TherapistList* openList();
  TherapistList* list() const { return list_; }
  PickFieldBox* box() const { return box_; }
  QLabel* valueLabel() const { return value_; }

 private:
  TherapistFieldParams params_;
  PickFieldBox* box_ = nullptr;
  QLabel* value_ = nullptr;
  QPointer<TherapistList> list_;
};

}  // namespace tolvane::ui
