/*
 * Builds the absences part of a therapist's page: the year overview on top and a card with one row
 * per visible absence below. The list is filtered and sorted once in the constructor, and the row
 * widgets are made from it again whenever the width crosses the one-line limit. Rows change no
 * data themselves; clicks and buttons pass a copy of the absence to the handlers in the
 * parameters. Anything a row remembers, such as its hover state, is lost on a rebuild.
 */
#include "staff/AbsencesSection.h"

#include "absences/AbsencePeriodPicker.h"
#include "staff/AbsenceRules.h"
#include "staff/StaffWidgets.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "model/StoredEnums.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvane::staff {

namespace {

constexpr ui::IconGlyph kListIcon{0xE896};       // list
constexpr ui::IconGlyph kEventBusyIcon{0xE615};  // event_busy
const QColor kAbsenceInk(0x1F, 0x29, 0x37);
const QColor kAbsenceMuted(0x6B, 0x72, 0x80);

// One absence: hover highlight and a click to edit when editable; the
// delete button's icon only while the pointer is over the row.
class AbsenceRow : public QWidget {
 public:
  // `oneLine`: dates, chip and buttons beside the texts (from 560 px), else below them.
  AbsenceRow(const AbsencesSectionParams& params, const TherapistAbsence& absence, bool oneLine) : absence_(absence) {
    // An absence without an id is named "absence_row_0".
    setObjectName(QStringLiteral("absence_row_%1").arg(absence.id.value_or(0)));
    editable_ = absenceRowEditable(params, absence);
    if (editable_) {
      setCursor(Qt::PointingHandCursor);
      onEdit_ = params.onEdit;
    }
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(12, 8, 8, 8);
    rows->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    rows->addLayout(row);
    // Dates, chip and buttons go into tail: the same layout as the icon and texts on one line,
    // otherwise a second line below.
    QHBoxLayout* tail = row;
    if (!oneLine) {
      tail = new QHBoxLayout;
      tail->setSpacing(12);
      rows->addLayout(tail);
    }
    const AbsenceReason reason = absenceReasonFromStored(absence.reason);
    row->addWidget(new ui::AppIcon(absenceReasonIcon(reason), 24, kAbsenceInk));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    for (QLabel* text : {styledLabel(storedName(reason), kAbsenceInk, 14, 600),
                         styledLabel(absenceRowSubtitle(absence, params.workingWeekdays), kAbsenceMuted, 12)}) {
      text->setWordWrap(true);  // a narrow page wraps the texts instead of widening the row
      texts->addWidget(text);
    }
    row->addLayout(texts, 1);
    auto* dates = new QVBoxLayout;
    dates->setSpacing(2);
    auto* range = styledLabel(absenceDateRangeText(absence), kAbsenceInk, 13, 600);
    range->setAlignment(oneLine ? Qt::AlignRight : Qt::AlignLeft);
    range->setWordWrap(true);
    dates->addWidget(range);
    auto* duration = styledLabel(absenceDurationText(absence), kAbsenceMuted, 12);
    duration->setAlignment(oneLine ? Qt::AlignRight : Qt::AlignLeft);
    dates->addWidget(duration);
    tail->addLayout(dates);
    // On a second line, this pushes the chip and buttons to the right edge; on one line, the
    // stretch of the texts already does so.
    if (!oneLine) tail->addStretch(1);
    const AbsenceChip chip = absenceStatusChip(absence, params.todayMidnight, params.offersTakeOver);
    tail->addWidget(ui::makeStatusChip(chip.label, chip.color, std::nullopt, false, false, chip.tooltip));
    // Does not depend on editable_, in line with the take-over rule, which asks for no right over
    // the therapist. Without a handler there is no button.
    if (isAbsenceRequest(absence) && params.offersTakeOver && params.onTakeOver) {
      ui::ButtonParams take;
      take.label = QStringLiteral("Übernehmen");
      take.compact = true;
      take.borderColor = QColor(0xC34A36);
      take.foregroundColor = QColor(0xC34A36);
      // Handler and absence are captured by value, because the click comes long after the
      // constructor's references have gone out of scope.
      take.onPressed = [cb = params.onTakeOver, absence] { cb(absence); };
      auto* b = new ui::AppButton(ui::ButtonKind::outline, take);
      b->setObjectName(QStringLiteral("takeOver"));
      tail->addWidget(b);
    }
    if (editable_ && params.onDelete) {
      ui::ButtonParams del;
      del.icon = ui::icons::deleteIcon;
      del.foregroundColor = kAbsenceMuted;
      del.onPressed = [cb = params.onDelete, absence] { cb(absence); };
      delete_ = new ui::AppButton(ui::ButtonKind::icon, del);
      delete_->setObjectName(QStringLiteral("deleteAbsence"));
      delete_->setFixedSize(40, 40);
      // Taken from the question's confirm word, so the tooltip names the same action: "Löschen",
      // "Zurückziehen" or "Ablehnen".
      delete_->setToolTip(absenceDeleteQuestion(absence, params.requestMode).confirm);
      QSizePolicy keep = delete_->sizePolicy();
      // The layout keeps the hidden button's space, so the texts do not shift or wrap anew when
      // the pointer enters the row.
      keep.setRetainSizeWhenHidden(true);
      delete_->setSizePolicy(keep);
      // An explicit hide also keeps the button hidden when the row itself is shown for the first
      // time.
      showDelete(false);
      tail->addWidget(delete_);
    }
  }

 protected:
  void enterEvent(QEnterEvent*) override {
    if (!editable_) return;
    hovered_ = true;
    showDelete(true);
    update();
  }
  // Needs no check of editable_: on other rows hovered_ is already false and there is no delete
  // button.
  void leaveEvent(QEvent*) override {
    hovered_ = false;
    showDelete(false);
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release inside the row, so dragging the pointer off it cancels the click. The check
    // of onEdit_ matters because calling an empty std::function throws.
    if (editable_ && onEdit_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onEdit_(absence_);
  }
  void paintEvent(QPaintEvent*) override {
    if (!hovered_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Black at an alpha of 14 out of 255, about 5 %, darkens the card only slightly behind the
    // texts.
    p.setBrush(QColor(0, 0, 0, 14));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }

 private:
  // The button keeps its place; only its icon comes and goes.
  void showDelete(bool shown) {
    // delete_ stays null on rows that are not editable or have no delete handler.
    if (delete_) delete_->setVisible(shown);
  }
  TherapistAbsence absence_;
  bool editable_ = false;
  bool hovered_ = false;
  std::function<void(TherapistAbsence)> onEdit_;
  ui::AppButton* delete_ = nullptr;
};

}  // namespace

// Decides over both the edit click and the delete button. Without canEdit no row qualifies; in
// request mode only requests do, so effective absences are then read-only.
bool absenceRowEditable(const AbsencesSectionParams& params, const TherapistAbsence& absence) {
  return params.canEdit && (!params.requestMode || isAbsenceRequest(absence));
}

AbsencesSection::AbsencesSection(AbsencesSectionParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("absencesSection"));
  // The count in the subtitle and the row widgets both come from this list, so they agree.
  rows_ = visibleAbsencesOfYear(params_.absences, params_.selectedYear);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);

  AbsenceYearOverview::Params overview;
  overview.summaries = params_.summaries;
  overview.absences = params_.absences;
  overview.vacationAllowance = params_.vacationAllowance;
  overview.selectedYear = params_.selectedYear;
  overview.currentYear = params_.currentYear;
  overview.onYearChanged = params_.onYearChanged;
  l->addWidget(new AbsenceYearOverview(std::move(overview)));

  auto* card = new RoundedPanel(Qt::white, 24);
  card->setObjectName(QStringLiteral("absenceList"));
  auto* c = new QVBoxLayout(card);
  c->setContentsMargins(16, 16, 16, 16);
  c->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(new ui::AppIcon(kListIcon, 22, kAbsenceInk));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(styledLabel(QStringLiteral("Abwesenheiten"), kAbsenceInk, 16, 700));
  // Requests from other years are included, because the filter keeps them whatever year is
  // selected.
  const int n = int(rows_.size());
  auto* subtitle = styledLabel(QString::number(n) + (n == 1 ? QStringLiteral(" Eintrag") : QStringLiteral(" Einträge")) +
                             QStringLiteral(" · ") + QString::number(params_.selectedYear),
                         kAbsenceMuted, 12);
  subtitle->setObjectName(QStringLiteral("absenceListSubtitle"));
  titles->addWidget(subtitle);
  head->addLayout(titles, 1);
  c->addLayout(head);
  if (rows_.isEmpty()) {
    auto* empty = new QHBoxLayout;
    empty->addStretch(1);
    empty->addWidget(new ui::AppIcon(kEventBusyIcon, 20, kAbsenceMuted));
    empty->addWidget(styledLabel(QStringLiteral("Noch keine Abwesenheiten"), kAbsenceMuted, 13));
    empty->addStretch(1);
    c->addLayout(empty);
  }
  // Created even for an empty list, since fillRows, also when called from resizeEvent, expects the
  // host and its layout to exist.
  rowsHost_ = new QWidget;
  auto* rl = new QVBoxLayout(rowsHost_);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(8);
  c->addWidget(rowsHost_);
  // The width is provisional until the widget is laid out; resizeEvent rebuilds the rows if the
  // real width falls on the other side of the limit.
  fillRows(width() >= kOneLineWidth);
  l->addWidget(card);
}

// Replaces all rows and separators with new ones for the given arrangement. It records the
// arrangement in oneLine_, which resizeEvent compares against.
void AbsencesSection::fillRows(bool oneLine) {
  oneLine_ = oneLine;
  QLayout* rl = rowsHost_->layout();
  // takeAt hands the item over to the caller and returns null once the layout is empty. Deleting
  // the item does not delete its widget, so the two are released separately.
  while (QLayoutItem* item = rl->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater waits for the event loop; without hiding them first, the old rows could still
      // be seen among the new ones.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (int i = 0; i < rows_.size(); ++i) {
    // Separators stand only between rows: three rows get two lines.
    if (i > 0) {
      auto* line = new QFrame;
      line->setFrameShape(QFrame::HLine);
      line->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
      rl->addWidget(line);
    }
    rl->addWidget(new AbsenceRow(params_, rows_[i], oneLine));
  }
}

void AbsencesSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rebuilds only when the limit is crossed. With a limit of 560 px, going from 600 to 580 keeps
  // the rows, and going on to 540 replaces them.
  if ((width() >= kOneLineWidth) != oneLine_) fillRows(width() >= kOneLineWidth);
}

}  // namespace tolvane::staff
