/*
 * Lets the user pick one of the offered palette colours for a therapist and returns its index. A
 * click on a swatch calls ColorChoice::select, which stores the index and runs refresh to bring
 * the swatch marks and the summary line into step. The dialog function wraps this widget in a
 * panel, copies the selection when "Speichern" is pressed, and hands it to the caller once the
 * dialog has closed. Until then a click changes nothing outside the widget.
 */
#include "staff/TherapistColorDialog.h"

#include "staff/TherapistRules.h"
#include "ui/feedback/Dialog.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/TherapistPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::staff {

namespace {

// A clickable field showing one palette colour with its name. It does not select itself: a click
// only calls onTap, and ColorChoice then sets the mark on all swatches, so at most one is marked.
class Swatch : public QWidget {
 public:
  Swatch(int index, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), index_(index), onTap_(std::move(onTap)) {
    setFixedSize(68, 76);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("color_swatch_%1").arg(index));
  }
  void setSelected(bool on) {
    selected_ = on;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 3 pixel pen used for a selected swatch, so the thick border is not
    // cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.fillPath(path, ui::therapistPaletteColor(index_));
    p.setPen(selected_ ? QPen(Qt::white, 3) : QPen(QColor(255, 255, 255, 90), 1));
    p.drawPath(path);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box.adjusted(4, 0, -4, -6), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
               therapistColorName(index_));
    if (selected_) {
      // At the fixed width of 68 the disc runs from x = 46 to 64, which leaves 4 pixels to the
      // right edge, the same as at the top.
      const QRectF mark(width() - 22, 4, 18, 18);
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawEllipse(mark);
      ui::paintIcon(p, mark, ui::icons::check, 14, ui::therapistPaletteColor(index_));
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  int index_;
  bool selected_ = false;
  std::function<void()> onTap_;
};

// The small colour sample in the summary line. Without a colour it draws just the outline, so the
// line keeps its layout when nothing is chosen.
class SmallSwatch : public QWidget {
 public:
  explicit SmallSwatch(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }
  void setColor(std::optional<QColor> c) {
    color_ = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (color_) p.fillPath(path, *color_);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.drawPath(path);
  }

 private:
  std::optional<QColor> color_;
};

}  // namespace

ColorChoice::ColorChoice(std::optional<int> selected, std::optional<QString> fullName, QWidget* parent)
    : QWidget(parent), selected_(selected) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // A missing and an empty name are treated alike and lead to the general sentence.
  const QString text = fullName && !fullName->isEmpty()
                           ? QStringLiteral("Diese Farbe kennzeichnet ") + *fullName +
                                 QStringLiteral(" in Kalender, Terminen und Patientenliste.")
                           : QStringLiteral("Diese Farbe kennzeichnet den Therapeuten in Kalender, Terminen und Patientenliste.");
  column->addWidget(new ui::BodyText(text, {}, this));
  auto* rows = new QVBoxLayout;
  rows->setSpacing(8);
  QHBoxLayout* row = nullptr;
  int inRow = 0;
  for (int index : offeredColorIndexes()) {
    // A new row starts at the first swatch and after every fourth: ten offered colours would give
    // rows of 4, 4 and 2.
    if (!row || inRow == 4) {
      if (row) row->addStretch(1);
      row = new QHBoxLayout;
      row->setSpacing(8);
      rows->addLayout(row);
      inRow = 0;
    }
    auto* s = new Swatch(index, [this, index] { select(index); }, this);
    swatches_ << s;
    row->addWidget(s);
    ++inRow;
  }
  // The last row gets its stretch here, because the loop closes a row only when it opens the next.
  // The stretch keeps a short row on the left, in line with those above.
  if (row) row->addStretch(1);
  column->addLayout(rows);
  auto* frame = new QWidget(this);
  frame->setObjectName(QStringLiteral("colorSummary"));
  frame->setStyleSheet(QStringLiteral("#colorSummary { border: 1px solid rgba(0,0,0,40); border-radius: 8px; }"));
  auto* line = new QHBoxLayout(frame);
  line->setContentsMargins(8, 6, 8, 6);
  summarySwatch_ = new SmallSwatch(frame);
  summary_ = new QLabel(frame);
  summaryHex_ = new QLabel(frame);
  line->addWidget(summarySwatch_);
  line->addWidget(summary_, 1);
  line->addWidget(summaryHex_);
  column->addWidget(frame);
  // Has to come last: refresh writes to the swatches and summary widgets created above.
  refresh();
}

void ColorChoice::select(int index) {
  selected_ = index;
  refresh();
}

// Finds the swatch by the object name its constructor set; an index that is not offered gives
// null.
QWidget* ColorChoice::swatch(int index) const {
  for (QWidget* s : swatches_)
    if (s->objectName() == QStringLiteral("color_swatch_%1").arg(index)) return s;
  return nullptr;
}

QString ColorChoice::summaryText() const { return summary_->text(); }

void ColorChoice::refresh() {
  // Swatches and indexes are matched by position, so offeredColorIndexes() must return the same
  // list as when the swatches were built.
  const QList<int> offered = offeredColorIndexes();
  for (int i = 0; i < swatches_.size(); ++i)
    static_cast<Swatch*>(swatches_[i])->setSelected(selected_ && *selected_ == offered[i]);
  auto* small = static_cast<SmallSwatch*>(summarySwatch_);
  if (!selected_) {
    small->setColor(std::nullopt);
    summary_->setText(QStringLiteral("Keine Farbe ausgewählt"));
    summaryHex_->clear();
    return;
  }
  // The summary depends on the selected index alone. A stored colour that is no longer offered is
  // still named here, although no swatch is marked.
  const QColor c = ui::therapistPaletteColor(*selected_);
  small->setColor(c);
  summary_->setText(QStringLiteral("Ausgewählt: ") + therapistColorName(*selected_));
  summaryHex_->setText(colorHexText(c));
}

QCoro::Task<std::optional<int>> showTherapistColorDialog(QWidget* context, std::optional<int> current,
                                                         std::optional<QString> fullName) {
  auto* choice = new ColorChoice(current, std::move(fullName));
  // The dialog shows the widget as its body and may delete it; the QPointer then turns null and
  // onConfirm leaves the result alone.
  QPointer<ColorChoice> guard(choice);
  // Shared between the callback and this coroutine, so the value outlasts the dialog and its body.
  auto chosen = std::make_shared<std::optional<int>>();
  ui::AppDialogParams p;
  p.title = QStringLiteral("Farbe auswählen");
  p.kind = ui::DialogAlertKind::panel;
  p.body = choice;
  p.confirmLabel = QStringLiteral("Speichern");
  p.confirmRole = ui::DialogConfirmRole::save;
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = [guard, chosen] {
    if (guard) *chosen = guard->selected();
  };
  // A panel closes without a result: only "Speichern" fills the choice.
  auto showing = ui::showAppDialog(context, std::move(p));
  co_await std::move(showing);
  // Empty after a cancel, and also when "Speichern" was pressed with no colour selected.
  co_return *chosen;
}

}  // namespace tolvane::staff
