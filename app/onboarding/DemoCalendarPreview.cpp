/*
 * Draws a static morning of a sample calendar from two tables of constants, one of therapists and
 * one of their appointments. The constructor derives the shown day from the given time and builds
 * the appointments for it; paintEvent then only reads these. The tables are tied by position: list
 * index, column number and therapist id minus one must stay the same thing. The grid's scale of
 * one pixel per minute from 08:00 connects the times with the geometry in gridRect() and
 * columnRect().
 */
#include "onboarding/DemoCalendarPreview.h"

#include "tiles/AppointmentTileModel.h"
#include "tiles/AppointmentTilePainter.h"
#include "model/Appointment.h"
#include "model/Patient.h"
#include "model/Staff.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QDate>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace tolvane::onboarding {

namespace {

constexpr ui::IconGlyph kPreviewCalendarIcon{0xEBCC};
constexpr int kPadding = 12;
constexpr int kHeaderHeight = 24;
constexpr int kTitlesHeight = 36;
constexpr int kPreviewGap = 8;

// The names are UTF-8 literals and need QString::fromUtf8; the time is the local start, and the
// length is the same hour for each sample.
struct SampleAppointment {
  const char* firstName;
  const char* lastName;
  int hour;
  int minute;
};

// Built on the first call and shared afterwards, so the references handed out stay valid. The ids
// have to run from 1 in list order, because paintEvent takes the column from the id.
const QList<std::shared_ptr<const Therapist>>& sampleTherapists() {
  static const QList<std::shared_ptr<const Therapist>> therapists = [] {
    QList<std::shared_ptr<const Therapist>> list;
    const struct {
      qint64 id;
      const char* first;
      const char* last;
      qint64 color;
    } rows[] = {{1, "Zuri", "Zaruzo", 0}, {2, "Zoz", "Durudev", 1}};
    for (const auto& row : rows) {
      Therapist t;
      t.id = row.id;
      t.firstName = QString::fromUtf8(row.first);
      t.lastName = QString::fromUtf8(row.last);
      t.color = row.color;
      t.officeId = 0;
      t.active = true;
      t.deleted = false;
      list << std::make_shared<const Therapist>(t);
    }
    return list;
  }();
  return therapists;
}

// The outer list is indexed by the therapist's position, so it needs one entry per sample
// therapist. Starts have to lie between 08:00 and 11:00 for the one-hour tiles to stay inside the
// grid.
const QList<QList<SampleAppointment>>& sampleAppointments() {
  static const QList<QList<SampleAppointment>> samples = {
      {{"Maria", "Keller", 8, 0}, {"Lena", "Vogt", 9, 0}, {"Jonas", "Weber", 10, 0}, {"Clara", "Neumann", 11, 0}},
      {{"Paul", "Albrecht", 8, 30}, {"Sophie", "Krüger", 9, 30}, {"Erik", "Brandt", 10, 30}},
  };
  return samples;
}

}  // namespace

// The time of day is dropped before the step to the next day. From a Friday the first step gives
// Saturday (6), the loop goes on over Sunday (7) and stops on Monday; from a Monday it gives
// Tuesday at once.
DateTime demoPreviewDay(const DateTime& now) {
  const DateTime local = now.toLocal();
  DateTime day = DateTime::local(local.year(), local.month(), local.day()).addDays(1);
  while (day.weekday() == 6 || day.weekday() == 7) day = day.addDays(1);
  return day;
}

QString demoPreviewDayText(const DateTime& day) {
  const QDate date(day.year(), day.month(), day.day());
  // The locale is fixed, so the day reads German whatever language the system is set to.
  return QLocale(QLocale::German, QLocale::Germany).toString(date, QStringLiteral("ddd, d. MMM"));
}

QStringList demoPreviewTherapistNames() {
  QStringList names;
  for (const auto& t : sampleTherapists()) names << t->firstName + QLatin1Char(' ') + t->lastName;
  return names;
}

QList<std::shared_ptr<const AppointmentWithDetails>> demoPreviewAppointments(const DateTime& day) {
  QList<std::shared_ptr<const AppointmentWithDetails>> items;
  const auto& therapists = sampleTherapists();
  for (int column = 0; column < therapists.size(); ++column) {
    const auto& therapist = therapists[column];
    const QList<SampleAppointment>& samples = sampleAppointments()[column];
    for (int i = 0; i < samples.size(); ++i) {
      // Ids are 10 to 13 for the first therapist and 20 to 22 for the second; they stay distinct
      // as long as no therapist has more than ten samples.
      const qint64 id = i + 10 * *therapist->id;
      Appointment a;
      a.id = id;
      a.patientId = id;
      a.therapistId = *therapist->id;
      a.officeId = 0;
      a.start = DateTime::local(day.year(), day.month(), day.day(), samples[i].hour, samples[i].minute);
      // One hour is 3,600,000,000 microseconds, more than a 32-bit int holds, hence the qint64 at
      // the start of the product.
      a.end = DateTime::fromMicrosecondsSinceEpoch(a.start.microsecondsSinceEpoch() + qint64(60) * 60 * 1000000, false);
      auto patient = std::make_shared<Patient>();
      patient->id = id;
      patient->firstName = QString::fromUtf8(samples[i].firstName);
      patient->lastName = QString::fromUtf8(samples[i].lastName);
      patient->officeId = 0;
      auto item = std::make_shared<AppointmentWithDetails>();
      item->appointment = a;
      item->therapist = therapist;
      item->patient = patient;
      items << item;
    }
  }
  return items;
}

// items_ is built from day_, so day_ has to stay declared before items_ in the class: members are
// initialised in declaration order.
DemoCalendarPreview::DemoCalendarPreview(const DateTime& now, QWidget* parent)
    : QWidget(parent), day_(demoPreviewDay(now)), items_(demoPreviewAppointments(day_)) {
  setObjectName(QStringLiteral("DemoCalendarPreview"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

// The height is 12 + 24 + 8 + 36 + 240 + 12 = 332 px and must follow each block that paintEvent
// draws; the constructor fixes the widget to it.
QSize DemoCalendarPreview::sizeHint() const {
  return {360, kPadding + kHeaderHeight + kPreviewGap + kTitlesHeight + kGridHeight + kPadding};
}
QSize DemoCalendarPreview::minimumSizeHint() const { return {240, sizeHint().height()}; }

// At a width of 360 the grid starts at x 56 and y 80 and is 292 px wide, which gives two columns
// of 146 px, the second from x 202.
QRect DemoCalendarPreview::gridRect() const {
  const int top = kPadding + kHeaderHeight + kPreviewGap + kTitlesHeight;
  return {kPadding + kTimeAxisWidth, top, width() - 2 * kPadding - kTimeAxisWidth, kGridHeight};
}

QRectF DemoCalendarPreview::columnRect(int column) const {
  const QRect grid = gridRect();
  const double w = double(grid.width()) / double(sampleTherapists().size());
  return {grid.left() + column * w, double(grid.top()), w, double(grid.height())};
}

void DemoCalendarPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::themeOf(this);
  const QColor text = ui::onPrimaryContainerOf(this);
  QColor weak = text;
  weak.setAlphaF(0.6);
  QColor line = theme.colors.outlineVariant;

  QPainterPath frame;
  // The half-pixel inset puts the one-pixel outline on pixel centres, so it is neither blurred nor
  // cut at the widget's edge.
  frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(frame, ui::mixWithWhite(ui::primaryColor(this), 0.96));
  p.setPen(QPen(line, 1));
  p.drawPath(frame);

  // Header line.
  const QRect header(kPadding, kPadding, width() - 2 * kPadding, kHeaderHeight);
  ui::paintIcon(p, QRectF(header.left(), header.top(), 20, kHeaderHeight), kPreviewCalendarIcon, 18, ui::primaryColor(this));
  p.setFont(theme.text.titleSmall.font());
  p.setPen(text);
  const QString title = QStringLiteral("Kalender der Demo-Praxis");
  const QRect titleRect = header.adjusted(26, 0, 0, 0);
  p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  // Measured while the title font is still set; after the change to the smaller font the day text
  // would start at the wrong place.
  const int titleWidth = QFontMetrics(p.font()).horizontalAdvance(title);
  p.setFont(theme.text.bodySmall.font());
  p.setPen(weak);
  p.drawText(titleRect.adjusted(titleWidth + 10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             demoPreviewDayText(day_));

  // Column titles.
  const QRect grid = gridRect();
  const QStringList names = demoPreviewTherapistNames();
  p.setFont(theme.text.labelMedium.font());
  p.setPen(text);
  const QFontMetrics metrics(p.font());
  for (int c = 0; c < names.size(); ++c) {
    const QRectF column = columnRect(c);
    const QRectF titleBox(column.left() + 2, grid.top() - kTitlesHeight, column.width() - 4, kTitlesHeight - 4);
    // At most two lines, the second cut with an ellipsis.
    QString shown = names[c];
    // Twice the box width stands for two wrapped lines; the 8 px taken off leave some room for
    // what the line break wastes.
    if (metrics.horizontalAdvance(shown) > titleBox.width() * 2)
      shown = metrics.elidedText(shown, Qt::ElideRight, int(titleBox.width() * 2 - 8));
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, shown);
  }

  // Time axis and hour lines.
  p.setFont(theme.text.labelSmall.font());
  // Hours 8 to 11 get a label and a line at their start, 10:00 for example at 120 px below the
  // grid's top; 12:00 is the lower edge and gets none.
  for (int hour = 8; hour < 12; ++hour) {
    const int y = grid.top() + (hour - 8) * 60;
    p.setPen(weak);
    p.drawText(QRect(kPadding, y, kTimeAxisWidth - 6, 16), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
    p.setPen(QPen(line, 1));
    for (int c = 0; c < names.size(); ++c) {
      const QRectF column = columnRect(c);
      p.drawLine(QPointF(column.left(), y + 0.5), QPointF(column.right(), y + 0.5));
    }
  }

  // The tiles.
  for (const auto& item : items_) {
    const int column = int(item->appointment->therapistId) - 1;
    const QRectF col = columnRect(column);
    // Minutes since 08:00 (480 minutes after midnight) are the offset in pixels: 09:30 is 570 -
    // 480 = 90.
    const int top = item->appointment->start.hour() * 60 + item->appointment->start.minute() - 480;
    const int minutes = int((item->appointment->end.microsecondsSinceEpoch() -
                             item->appointment->start.microsecondsSinceEpoch()) / 60000000);
    const QRectF slot(col.left() + 2, grid.top() + top, col.width() - 4, minutes);
    AppointmentTileInputs inputs;
    inputs.item = *item;
    inputs.slot = slot;
    // The day before the shown one serves as the present, so the tiles look like coming
    // appointments and do not depend on the clock.
    inputs.now = day_.addDays(-1);
    AppointmentTilePainter painter;
    painter.model = buildAppointmentTile(inputs);
    painter.onPrimary = ui::onPrimaryColor(this);
    // Whatever the tile painter changes in the painter, such as clip or pen, must not reach the
    // next tile.
    p.save();
    painter.paint(p, QSizeF(size()));
    p.restore();
  }
}

}  // namespace tolvane::onboarding
