/*
 * Builds a scroll area that holds widgets for just the cells around the visible part, and the
 * widgets shown in and around it: patient rows and tiles, a bar of filter chips and a notice for
 * an empty list. setRows() stores the geometry and a builder; after that, scrolling, resizing and
 * changed padding lead to relayout(), which works out the index range and passes the builder on
 * for it. The row and tile functions make such cells from PatientRowInputs. The filter chips keep
 * the state they were built with and report a wish for change through callbacks, so their owner
 * builds a new bar once its state has changed.
 */
#include "patients/list/PatientListWidgets.h"

#include "patients/PatientNames.h"
#include "patients/PatientSearch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/Badges.h"
#include "ui/fields/Choices.h"
#include "ui/fields/DateRules.h"
#include "ui/fields/TherapistChip.h"
#include "ui/images/Avatars.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/StyledText.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

// Names the row or tile, so that it can be found by object name: id 5 gives "patient_5", a patient
// without an id "patient_null".
QString idKey(const PatientWithDetails& p) {
  return QStringLiteral("patient_") + (p.patient.id ? QString::number(*p.patient.id) : QStringLiteral("null"));
}

// The day is taken after the change to local time, since the two can differ: 22:00 UTC on 11 May
// is already 12 May at UTC+2.
QDate dateOf(const DateTime& d) {
  const DateTime local = d.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

// Compares day and month alone, so the year of birth plays no part. Someone born on 29 February
// matches in leap years only; without a birth date the answer is false.
bool birthdayOn(const Patient& patient, const QDate& today) {
  if (!patient.birthDate) return false;
  const QDate born = dateOf(*patient.birthDate);
  return born.month() == today.month() && born.day() == today.day();
}

// The text with a cake when it is the patient's birthday; in the table in
// the style of the row's other text cells (`tableStyle`).
QWidget* birthDateCell(const Patient& patient, const QDate& today,
                       std::optional<ui::TextStyle> tableStyle = std::nullopt) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The cast gives both branches the common type QWidget*, as the two text classes are different
  // types. A missing birth date gives an empty text here, and birthdayOn() then adds no cake.
  QWidget* text = tableStyle ? static_cast<QWidget*>(new ui::StyledText(birthDateText(patient), *tableStyle))
                             : new ui::BodyText(birthDateText(patient));
  text->setObjectName(QStringLiteral("patient_birth_date"));
  row->addWidget(text);
  if (birthdayOn(patient, today)) {
    auto* cake = new ui::BirthdayBadge(true);
    cake->setToolTip(QStringLiteral("Hat heute Geburtstag"));
    cake->setObjectName(QStringLiteral("birthday"));
    row->addWidget(cake);
  }
  row->addStretch(1);
  return box;
}

// Without a badge the bare avatar is returned. With one, the wrapper around it is larger than
// `size`: 32 becomes 40 x 38 and the tile's 40 becomes 48 x 46, so callers must not count on a
// square of `size`.
QWidget* avatarWithBadge(const PatientRowInputs& in, int size) {
  ui::PatientAvatarParams ap;
  ap.patient = in.patient->patient;
  ap.size = size;
  QWidget* avatar = new ui::PatientAvatar(ap);
  if (!in.badge) return avatar;
  auto* badged = new ui::BadgedIcon(in.badge, avatar);
  // The avatar's box has a fixed size but no size hint: the badge's box is the
  // avatar plus the count's offset (8 right, 6 up).
  badged->setFixedSize(size + 8, size + 6);
  if (in.badge->message) badged->setToolTip(*in.badge->message);
  badged->setObjectName(QStringLiteral("patient_badge"));
  return badged;
}

QString therapistName(const PatientWithDetails& p) {
  if (!p.therapist) return QString();
  return formatPersonName(p.therapist->firstName, p.therapist->lastName);
}

}  // namespace

QString patientSearchHelp() {
  return QStringLiteral(
      "Findet Patienten nach Name (auch früherem), Geburtsdatum, Adresse, Telefon oder E-Mail. Ohne Treffer erstellt "
      "Enter den gesuchten Patienten.");
}

void dropLayoutWidgets(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() leaves the widget alive until control is back in the event loop; hiding it
      // keeps it from showing beside its successor until then. A direct delete could destroy a
      // chip whose own click handler is still running and led here.
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands the item over to the caller. Deleting it does not delete the widget it stood
    // for.
    delete item;
  }
}

// `actions` is a raw pointer that the callbacks use only while `guard` is set. The guard must
// therefore be the object behind `actions`, or one that does not outlive it.
PatientFilterBarInputs patientFilterBarInputs(QPointer<QObject> guard, PatientFilterActions* actions,
                                              const QList<Therapist>& therapists, bool birthday,
                                              bool hasNextAppointment, const QSet<qint64>& selectedTherapistIds,
                                              bool withClose) {
  PatientFilterBarInputs in;
  in.therapists = therapists;
  in.birthday = birthday;
  in.hasNextAppointment = hasNextAppointment;
  in.selectedTherapistIds = selectedTherapistIds;
  in.onBirthday = [guard, actions](bool on) {
    if (guard) actions->setBirthdayFilter(on);
  };
  in.onNextAppointment = [guard, actions](bool on) {
    if (guard) actions->setNextAppointmentFilter(on);
  };
  in.onTherapist = [guard, actions](qint64 id, bool on) {
    if (guard) actions->setTherapistSelected(id, on);
  };
  // Without `withClose` the callback stays empty, which PatientFilterBar takes as the sign to
  // leave out its close button.
  if (withClose)
    in.onClose = [guard, actions] {
      if (guard) actions->toggleFilterPanel();
    };
  return in;
}

QString birthDateText(const Patient& patient) {
  return patient.birthDate ? ui::formatDate(dateOf(*patient.birthDate)) : QString();
}

// ---- PatientRowsView

PatientRowsView::PatientRowsView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}

// Replaces the whole content: cells of the former rows are cleared, as their indices may now stand
// for other patients. Row height and column count are kept at 1 or more because relayout() divides
// by both.
void PatientRowsView::setRows(int count, int rowHeight, int columns, Builder builder) {
  cells_.clear();
  count_ = std::max(0, count);
  rowHeight_ = std::max(1, rowHeight);
  columns_ = std::max(1, columns);
  builder_ = std::move(builder);
  relayout();
}

void PatientRowsView::setPadding(int top, int bottom) {
  if (top == top_ && bottom == bottom_) return;
  top_ = top;
  bottom_ = bottom;
  relayout();
}

void PatientRowsView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// The deltas are not needed, because relayout() reads the scroll bar's value and places the cells
// from it.
void PatientRowsView::scrollContentsBy(int, int) { relayout(); }

bool PatientRowsView::viewportEvent(QEvent* event) { return QAbstractScrollArea::viewportEvent(event); }

// Sets the scroll bar from the content's height, then derives from its value the first and last
// index to show and each cell's place. It can run again at any time, as it starts from the stored
// geometry and the current viewport size.
void PatientRowsView::relayout() {
  // Rounds up, so that a row that is not full still counts: 7 cells in 3 columns give (7 + 2) / 3
  // = 3 rows.
  const int rows = (count_ + columns_ - 1) / columns_;
  const int contentHeight = top_ + rows * rowHeight_ + bottom_;
  const int viewHeight = viewport()->height();
  // The range comes before the value is read below: Qt moves a value beyond the new maximum back
  // into the range, so a list that got shorter does not stay scrolled past its end. Content lower
  // than the view gives the range 0 to 0.
  verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewHeight));
  verticalScrollBar()->setPageStep(viewHeight);
  verticalScrollBar()->setSingleStep(rowHeight_);
  const int offset = verticalScrollBar()->value();
  // While the top padding is still in sight, offset - top_ can be negative; the lower bound 0
  // keeps the index valid.
  const int firstRow = std::max(0, (offset - top_) / rowHeight_);
  // The added 1 reaches one row beyond the view's lower edge. With rows 56 high, no padding,
  // offset 100 and a view of 300, firstRow is 100 / 56 = 1 and lastRow 400 / 56 + 1 = 8, if there
  // are that many.
  const int lastRow = std::min(rows - 1, (offset - top_ + viewHeight) / rowHeight_ + 1);
  const int first = firstRow * columns_;
  // count_ - 1 cuts off the free places of the last row: 7 cells in 3 columns with lastRow 2 give
  // min(6, 8) = 6. With no cells, lastRow and last are both -1, which lies below first and so
  // names no cell.
  const int last = std::min(count_ - 1, (lastRow + 1) * columns_ - 1);
  // Whole pixels: a width of 1000 in 3 columns gives 333 each and leaves one pixel free at the
  // right.
  const int cellWidth = viewport()->width() / columns_;
  cells_.showRange(first, last, viewport(), builder_, [&](int i, QWidget* cell) {
    const int r = i / columns_, c = i % columns_;
    // Positions are relative to the viewport, so the scroll offset is taken off; the cells
    // themselves move when the view scrolls.
    cell->setGeometry(c * cellWidth, top_ + r * rowHeight_ - offset, cellWidth, rowHeight_);
  });
}

// ---- ColouredFilterChip

ColouredFilterChip::ColouredFilterChip(QString label, QColor colour, bool selected, std::function<void()> onTap,
                                       QWidget* parent)
    : QWidget(parent), label_(std::move(label)), colour_(colour), selected_(selected), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColouredFilterChip::click() {
  if (onTap_) onTap_();
}

QSize ColouredFilterChip::sizeHint() const {
  // 16 pixels of room on either side of the label. With the fixed size policy this hint is the
  // chip's size in a layout.
  return {fontMetrics().horizontalAdvance(label_) + 32, 36};
}

void ColouredFilterChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = colour_;
  // An unselected chip has the same colour at 110 of 255 opacity, while the outline below keeps
  // the full colour. Selection shows in the fill alone.
  if (!selected_) fill.setAlpha(110);
  QPainterPath path;
  // The inset of 1 leaves room for the outline, whose 1.5 pixel pen reaches 0.75 outwards. At the
  // hinted height the shape is 34 high, so a radius of 18 rounds the ends fully.
  path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
  p.fillPath(path, fill);
  p.setPen(QPen(colour_, 1.5));
  p.drawPath(path);
  p.setPen(QColor(Qt::white));
  p.drawText(rect(), Qt::AlignCenter, label_);
}

void ColouredFilterChip::mouseReleaseEvent(QMouseEvent* e) {
  // A press that is dragged off the chip and released outside does nothing, so a click can still
  // be called off.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
}

// ---- PatientFilterBar

PatientFilterBar::PatientFilterBar(PatientFilterBarInputs in, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PatientFilterBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  row->addWidget(new ui::SmallTitleText(QStringLiteral("Filtern:")));
  auto* chipsBox = new QWidget(this);
  auto* flow = new ui::FlowLayout(8, 8, chipsBox);
  const bool birthday = in.birthday, next = in.hasNextAppointment;
  auto onBirthday = in.onBirthday;
  auto onNext = in.onNextAppointment;
  // The callback gets the opposite of the state at build time, not a state the chip keeps. A
  // second click on the same chip would report the same value again, so the bar has to be rebuilt
  // after a change.
  auto* b = new ui::ChoiceChip(ui::ChoiceChip::Kind::filter, QStringLiteral("Heute Geburtstag"), birthday,
                               [onBirthday, birthday] {
                                 if (onBirthday) onBirthday(!birthday);
                               });
  auto* n = new ui::ChoiceChip(ui::ChoiceChip::Kind::filter, QStringLiteral("Nächster Termin"), next, [onNext, next] {
    if (onNext) onNext(!next);
  });
  flow->addWidget(b);
  flow->addWidget(n);
  chips_ << b << n;
  // With a single therapist a choice would not narrow anything, so no therapist chips are made.
  if (in.therapists.size() > 1) {
    auto onTherapist = in.onTherapist;
    for (const Therapist& t : in.therapists) {
      // The filter works by id, so a therapist without one cannot be chosen and gets no chip.
      if (!t.id) continue;
      const qint64 id = *t.id;
      const bool selected = in.selectedTherapistIds.contains(id);
      auto* chip = new ColouredFilterChip(
          (t.firstName + QLatin1Char(' ') + t.lastName).trimmed(), filterChipPalette(t.color), selected,
          [onTherapist, id, selected] {
            if (onTherapist) onTherapist(id, !selected);
          });
      flow->addWidget(chip);
      therapistChips_ << chip;
    }
  }
  row->addWidget(chipsBox, 1);
  if (in.onClose) {
    ui::IconButtonParams cp;
    cp.icon = ui::icons::close;
    cp.tooltip = QStringLiteral("Filter schließen");
    cp.size = 40;
    cp.onPressed = in.onClose;
    close_ = new ui::IconActionButton(cp, this);
    // Aligned to the top, so that the button stays beside the first line when the chips wrap onto
    // more.
    row->addWidget(close_, 0, Qt::AlignTop);
  }
}

// ---- table

QList<ui::ListTableColumn> patientTableColumns(bool withTherapist,
                                               std::function<void(const QString&, bool)> onSort) {
  // Makes one header column; a null `key` leaves it without sorting. `onSort` is held by reference
  // here, which is fine during this call, but the column's own callback outlives it and so takes a
  // copy.
  const auto column = [&onSort](const char* label, double flex, double from, const char* key) {
    ui::ListTableColumn c;
    c.label = QString::fromUtf8(label);
    c.flex = flex;
    c.minScreenWidth = from;
    if (key) {
      c.sortable = true;
      const QString k = QString::fromLatin1(key);
      c.onSort = [onSort, k](bool ascending) {
        if (onSort) onSort(k, ascending);
      };
    }
    return c;
  };
  // Order, flex and minimum widths must agree with the cells in buildPatientRow(), or headers and
  // values no longer line up. A window 1000 wide reaches the limits for birth date (600), next
  // appointment (800) and phone (950), but not for the address (1500).
  QList<ui::ListTableColumn> columns{
      column("Name", 1, 0, "name"),
      column("Geburtsdatum", 1, kBirthDateColumnFrom, "birthDate"),
      column("Telefon", 1, kPhoneColumnFrom, nullptr),
      column("Nächster Termin", 1, kNextAppointmentColumnFrom, "nextAppointment"),
      column("Adresse", 2, kAddressColumnFrom, nullptr),
  };
  if (withTherapist) columns << column("Therapeut", 1, 0, "therapist");
  return columns;
}

// Needs a non-null `in.patient`. The name and birth date cells carry a child widget in place of
// text; the others are plain text, empty where the patient has no value.
QWidget* buildPatientRow(const PatientRowInputs& in, QWidget* parent) {
  const PatientWithDetails& p = *in.patient;
  const auto cell = [](QString text, double flex, double from) {
    ui::ListTableCell c;
    c.text = std::move(text);
    c.flex = flex;
    c.minScreenWidth = from;
    return c;
  };
  auto* nameBox = new QWidget;
  auto* nameRow = new QHBoxLayout(nameBox);
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->setSpacing(12);
  nameRow->addWidget(avatarWithBadge(in, 32));
  auto* name = new ui::BodyText(formatPersonName(p.patient.firstName, p.patient.lastName));
  name->setObjectName(QStringLiteral("patient_name"));
  nameRow->addWidget(name, 1);
  ui::ListTableCell nameCell = cell(QString(), 1, 0);
  nameCell.child = nameBox;
  ui::ListTableCell birth = cell(QString(), 1, kBirthDateColumnFrom);
  // A child widget brings its own text style, so the table's style and colour are handed over
  // explicitly; the tile leaves them out and gets a BodyText.
  birth.child = birthDateCell(p.patient, in.today, ui::bodyMediumStyleOf(parent).withColor(ui::onPrimaryColor(parent)));
  ui::ListTableRowParams params;
  params.cells << nameCell << birth << cell(p.patient.phoneNumber.value_or(QString()), 1, kPhoneColumnFrom)
               << cell(in.nextAppointment, 1, kNextAppointmentColumnFrom)
               << cell(patientAddressLine(p.patient), 2, kAddressColumnFrom);
  if (in.withTherapist) params.cells << cell(therapistName(p), 1, 0);
  params.onTap = in.onTap;
  auto* row = new ui::ListTableRow(params, parent);
  row->setObjectName(idKey(p));
  return row;
}

QWidget* buildPatientTile(const PatientRowInputs& in, QWidget* parent) {
  const PatientWithDetails& p = *in.patient;
  // The row takes its parameters at construction, so the lambda, called on the spot, first builds
  // the whole content as one single cell.
  auto* tile = new ui::ListTableRow(
      [&] {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(avatarWithBadge(in, 40));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new ui::SubtitleText(formatPersonName(p.patient.firstName, p.patient.lastName));
        name->setObjectName(QStringLiteral("patient_name"));
        texts->addWidget(name);
        texts->addWidget(birthDateCell(p.patient, in.today));
        row->addLayout(texts, 1);
        // Both are needed: the list must want therapists shown, and this patient must have one.
        if (in.withTherapist && p.therapist) row->addWidget(new ui::OptionalTherapistChip(*p.therapist));
        ui::ListTableRowParams params;
        ui::ListTableCell c;
        c.child = box;
        params.cells << c;
        params.onTap = in.onTap;
        return params;
      }(),
      parent);
  tile->setObjectName(idKey(p));
  return tile;
}

EmptyListNotice::EmptyListNotice(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  column->addStretch(1);
  column->addWidget(new ui::AppIcon(ui::IconGlyph{0xE7EF}, 40, std::nullopt, this), 0, Qt::AlignHCenter);
  label_ = new QLabel(this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  column->addWidget(label_);
  column->addStretch(1);
}

void EmptyListNotice::setText(const QString& text) { label_->setText(text); }
QString EmptyListNotice::text() const { return label_->text(); }

}  // namespace tolvane::patients
