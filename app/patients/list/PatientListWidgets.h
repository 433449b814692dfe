#pragma once
// The pieces the patient list and the patient selection share: the rows
// view that builds only the rows in sight (a practice has thousands of
// patients), the filter bar with its therapist chips, the table's columns
// and rows, and the portrait tile. UI thread only.

#include "patients/list/PatientFilterActions.h"
#include "patients/list/PatientListRules.h"
#include "ui/layout/LazyCells.h"
#include "ui/page/ListTableHeader.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane::ui {
class ChoiceChip;
}

namespace tolvane::patients {

// Equal cells in rows of `columns`, built when they come into sight and
// dropped when they leave it; space above the first and below the last row.
class PatientRowsView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using Builder = std::function<QWidget*(int index, QWidget* parent)>;
  explicit PatientRowsView(QWidget* parent = nullptr);
  void setRows(int count, int rowHeight, int columns, Builder builder);
  void setPadding(int top, int bottom);
  int count() const { return count_; }
  int bottomPadding() const { return bottom_; }
  // The cells built now, by index.
  const QHash<int, QWidget*>& builtCells() const { return cells_.built(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void relayout();
  int count_ = 0;
  int rowHeight_ = 56;
  int columns_ = 1;
  int top_ = 0;
  int bottom_ = 0;
  Builder builder_;
  ui::LazyCells cells_;
};

// A filter chip in a colour of its own (the therapist chips).
class ColouredFilterChip : public QWidget {
  Q_OBJECT
 public:
  ColouredFilterChip(QString label, QColor colour, bool selected, std::function<void()> onTap,
                     QWidget* parent = nullptr);
  QString label() const { return label_; }
  bool selected() const { return selected_; }
  QColor colour() const { return colour_; }
  void click();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString label_;
  QColor colour_;
  bool selected_;
  std::function<void()> onTap_;
};

struct PatientFilterBarInputs {
  QList<Therapist> therapists;
  bool birthday = false;
  bool hasNextAppointment = false;
  QSet<qint64> selectedTherapistIds;
  std::function<void(bool)> onBirthday;
  std::function<void(bool)> onNextAppointment;
  std::function<void(qint64, bool)> onTherapist;
  std::function<void()> onClose;  // none: no close button
};

// "Filtern:", "Heute Geburtstag", "Nächster Termin", one chip per therapist
// when there are several, and "Filter schließen".
class PatientFilterBar : public QWidget {
  Q_OBJECT
 public:
  explicit PatientFilterBar(PatientFilterBarInputs inputs, QWidget* parent = nullptr);
  QList<ui::ChoiceChip*> filterChips() const { return chips_; }
  QList<ColouredFilterChip*> therapistChips() const { return therapistChips_; }
  QWidget* closeButton() const { return close_; }

 private:
  QList<ui::ChoiceChip*> chips_;
  QList<ColouredFilterChip*> therapistChips_;
  QWidget* close_ = nullptr;
};

// What an empty list says, centred: the people symbol above the text.
class EmptyListNotice : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyListNotice(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;

 private:
  QLabel* label_ = nullptr;
};

// The columns' window widths.
inline constexpr int kBirthDateColumnFrom = 600;
inline constexpr int kNextAppointmentColumnFrom = 800;
inline constexpr int kPhoneColumnFrom = 950;
inline constexpr int kAddressColumnFrom = 1500;

// Name, Geburtsdatum, Telefon, Nächster Termin, Adresse and (with
// `withTherapist`) Therapeut; the sortable ones hand their key and the
// direction to `onSort`.
QList<ui::ListTableColumn> patientTableColumns(bool withTherapist,
                                               std::function<void(const QString& key, bool ascending)> onSort);

struct PatientRowInputs {
  Shared<PatientWithDetails> patient;
  std::optional<ui::NavBadge> badge;
  QString nextAppointment;
  bool withTherapist = false;
  QDate today;
  std::function<void()> onTap;
};
// One table row, named "patient_" + the id.
QWidget* buildPatientRow(const PatientRowInputs& inputs, QWidget* parent);
// The portrait tile: avatar with badge, name, birth date, therapist chip.
QWidget* buildPatientTile(const PatientRowInputs& inputs, QWidget* parent);

// The search field's help text of both lists.
QString patientSearchHelp();
// Takes every item out of the layout; its widgets go after the running event.
void dropLayoutWidgets(QLayout* layout);
// The filter bar's inputs over a list's state holder; `guard` ends the actions.
PatientFilterBarInputs patientFilterBarInputs(QPointer<QObject> guard, PatientFilterActions* actions,
                                              const QList<Therapist>& therapists, bool birthday,
                                              bool hasNextAppointment, const QSet<qint64>& selectedTherapistIds,
                                              bool withClose);

// "" without a birth date, else "dd.MM.yyyy".
QString birthDateText(const Patient& patient);

}  // namespace tolvane::patients
