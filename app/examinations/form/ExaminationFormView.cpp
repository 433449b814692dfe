/*
 * Shows an examination template as white cards, one per section, and reports edits through the
 * callbacks in the view's params. Text, textarea and number fields keep their content in shared
 * TextControllers; the other kinds keep a JSON value that goes out through onChange and comes back
 * through setValues, which updates the rows. Cards are built in stages, enough for the first
 * screen at once and the rest from the event loop, so code here must cope with sections that have
 * no card yet. The view's resize picks one of three arrangements and moves the same controls and
 * form widgets into it. The header and the navigation count answers with the same function as the
 * cards.
 */
#include "examinations/form/ExaminationFormView.h"

#include "examinations/form/ExaminationFormRules.h"
#include "examinations/form/ExaminationFormWidgets.h"
#include "examinations/form/ExaminationInputs.h"
#include "examinations/form/ExaminationValues.h"
#include "model/DrawingData.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/PickFields.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <iterator>

namespace tolvane::examinations {

namespace {

constexpr ui::IconGlyph kSectionIcon{0xE873};    // description
constexpr ui::IconGlyph kSectionIcon2{0xE8EF};   // list
constexpr ui::IconGlyph kFillIcon{0xE877};       // done_all
constexpr ui::IconGlyph kDoneIcon{0xE86C};       // check_circle
constexpr ui::IconGlyph kHintIcon{0xE88E};       // info
constexpr ui::IconGlyph kAiIcon{0xE65F};         // auto_awesome

// Out of the tree at once (a widget may be dropped from its own click
// handler), deleted once the event that dropped it is done.
void discard(QWidget* widget) {
  // Hidden first, because a widget without a parent would be a window of its own. Once the parent
  // is gone, findChildren on the old parent no longer finds it, so a rebuild can look up children
  // by name without meeting stale ones.
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// Kinds whose content lives in a TextController. Rows of these kinds show the controller's text,
// not their JSON value, and are cleared through the controller.
bool isTextKind(AnamnesisFieldType type) {
  return type == AnamnesisFieldType::text || type == AnamnesisFieldType::textarea || type == AnamnesisFieldType::number;
}

// No value means there is no live controller for the id; an empty string means there is one and
// its text is empty. The QPointer turns null when the controller is destroyed, so both a missing
// and a dead controller end here as nullopt.
std::optional<QString> controllerText(const QMap<QString, QPointer<ui::TextController>>& controllers,
                                      const QString& id) {
  const auto it = controllers.constFind(id);
  if (it == controllers.cend() || !*it) return std::nullopt;
  return (*it)->text();
}

// Answered fields and the fields that can be answered at all; filled stays between 0 and
// countable.
struct SectionCount {
  int filled = 0;
  int countable = 0;
};

// The one place where answers are counted, so card, navigation and header agree. Info fields ask
// nothing and are left out of both numbers: five fields, one of them info and three answered, give
// 3 of 4. An id without a value counts as JSON null.
SectionCount countOf(const QList<AnamnesisField>& fields, const QMap<QString, QPointer<ui::TextController>>& controllers,
                     const QMap<QString, Json>& values) {
  SectionCount c;
  for (const AnamnesisField& f : fields) {
    if (f.type == AnamnesisFieldType::info) continue;
    ++c.countable;
    if (isFieldAnswered(f, values.value(f.id, Json()), controllerText(controllers, f.id))) ++c.filled;
  }
  return c;
}

// Paints the icon glyph in a fixed box.
class GlyphBox : public QWidget {
 public:
  // The colour is fixed at construction, unlike SectionBadge, which asks the theme at every paint.
  GlyphBox(ui::IconGlyph glyph, int size, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), glyph_(glyph), color_(std::move(color)) {
    setFixedSize(size, size);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ui::paintIcon(p, rect(), glyph_, width() - 2, color_);
  }

 private:
  ui::IconGlyph glyph_;
  QColor color_;
};

// The icon of a section in a tinted rounded square.
class SectionBadge : public QWidget {
 public:
  SectionBadge(ui::IconGlyph glyph, QWidget* parent) : QWidget(parent), glyph_(glyph) { setFixedSize(36, 36); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = ui::primaryColor(this);
    tint.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    ui::paintIcon(p, QRectF(rect()).adjusted(7, 7, -7, -7), glyph_, 20, ui::primaryColor(this));
  }

 private:
  ui::IconGlyph glyph_;
};

// A wrapped label that remembers its last heights. QLabel lays its text out
// anew on every heightForWidth, and a form's layouts ask each label for the
// same few widths again and again (the scroll area's measure, the rows' own
// arrangement, the pass before the paint): each answer shaped the text again.
class MeasuredLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // The text and the wrap mode are part of the key, so changing either needs no reset; fonts and
  // styles are not, which is why changeEvent empties the slots. Asked for widths 220, 500 and 220
  // again, the label is measured twice.
  int heightForWidth(int width) const override {
    const QString shown = text();
    const bool wraps = wordWrap();
    for (const Measured& m : measured_)
      if (m.width == width && m.wraps == wraps && m.text == shown) return m.height;
    const int height = QLabel::heightForWidth(width);
    // The slots are filled in a ring: the fourth different measure overwrites the first. Three are
    // enough only while the layouts keep asking for the same few widths.
    measured_[next_] = {width, height, wraps, shown};
    next_ = (next_ + 1) % int(std::size(measured_));
    return height;
  }

 protected:
  void changeEvent(QEvent* event) override {
    // A new font or style measures differently.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) forget();
    QLabel::changeEvent(event);
  }

 private:
  void forget() const {
    // Resetting the width is enough, since a slot with width -1 matches no real width. The ring
    // position can stay where it is.
    for (Measured& m : measured_) m.width = -1;
  }
  struct Measured {
    int width = -1;
    int height = 0;
    bool wraps = false;
    QString text;
  };
  // Mutable because heightForWidth is const in QLabel, yet has to store what it measured.
  mutable Measured measured_[3];
  mutable int next_ = 0;
};

}  // namespace

// ---- small widgets shared with the summary

QLabel* examinationLabel(const QString& text, QFont::Weight weight, double opacity, QWidget* parent) {
  // Returns the caching label as a plain QLabel. Wrapping is switched on here; callers that want
  // one line, such as counts and navigation titles, switch it off again.
  auto* label = new MeasuredLabel(text, parent);
  QFont f = label->font();
  f.setWeight(weight);
  label->setFont(f);
  QPalette pal = label->palette();
  QColor ink = examinationInk();
  // The opacity goes into the text colour's alpha, so weaker text needs no graphics effect on the
  // widget.
  ink.setAlphaF(float(opacity));
  pal.setColor(QPalette::WindowText, ink);
  label->setPalette(pal);
  label->setWordWrap(true);
  // Field labels and section titles come from form data. As plain text, a label containing angle
  // brackets is shown as written and not taken for markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A QFont carries either a point size or a pixel size, and the other one reads -1, so the one in
// use is scaled. 10 points by 1.15 give 11.5 points; 13 pixels by 0.85 give 11.05, rounded to 11.
// The lower bound of 1 is there because Qt rejects a pixel size of zero.
QFont scaledFont(QFont font, double factor) {
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
  }
  return font;
}

// Fixed and not taken from the theme: ExaminationCard paints its box white whatever the theme is,
// and this dark ink has to stay readable on it.
QColor examinationInk() { return QColor(0x1F, 0x29, 0x37); }

// The small line under a field's label saying what kind of answer is expected. Text and textarea
// fall to the default. A required date reads "Datum · Pflicht".
QString examinationKindText(const AnamnesisField& field) {
  QString text;
  switch (field.type) {
    case AnamnesisFieldType::select: text = QStringLiteral("Eine Antwort"); break;
    case AnamnesisFieldType::multiselect: text = QStringLiteral("Mehrfachauswahl"); break;
    case AnamnesisFieldType::yesno: text = QStringLiteral("Ja oder Nein"); break;
    case AnamnesisFieldType::number: text = QStringLiteral("Zahl"); break;
    case AnamnesisFieldType::date: text = QStringLiteral("Datum"); break;
    case AnamnesisFieldType::drawing: text = QStringLiteral("Zeichnung"); break;
    case AnamnesisFieldType::info: text = QStringLiteral("Hinweis"); break;
    default: text = QStringLiteral("Freitext"); break;
  }
  if (field.required) text += QStringLiteral(" · Pflicht");
  return text;
}

ExaminationCard::ExaminationCard(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, false);
  // The kit's buttons and fields on it read the light surface.
  new ui::SurfaceCard(this, Surface::light);
}

void ExaminationCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The white box is smaller than the widget so that its shadow has room: 4 pixels at the sides, 2
  // above, 6 below. buildCard uses the same four numbers as layout margins, and rowWidthFor
  // subtracts the two sides as 8, so these places have to change together.
  const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
  ui::paintSoftShadow(p, box, 16, QColor(0, 0, 0, 28), 2, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 16, 16);
}

QWidget* examinationDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // The line is the widget's own background: auto fill paints it with the Window colour set below,
  // without a paintEvent.
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  QColor c = examinationInk();
  c.setAlphaF(0.08f);
  pal.setColor(QPalette::Window, c);
  line->setPalette(pal);
  return line;
}

SectionProgressRing::SectionProgressRing(double share, QWidget* parent)
    : QWidget(parent), share_(std::clamp(share, 0.0, 1.0)) {
  setFixedSize(22, 22);
}

void SectionProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen is 3 pixels wide and reaches 1.5 pixels beyond the path, so an inset of 2 keeps the
  // ring from being cut at the edges.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  QColor track = examinationInk();
  track.setAlphaF(0.12f);
  p.setPen(QPen(track, 3));
  p.drawEllipse(box);
  // Skipped at zero, as the round caps would leave a dot for a section without answers.
  if (share_ > 0) {
    p.setPen(QPen(ui::primaryColor(this), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. 90 *
    // 16 starts at the top and the minus sign runs clockwise: a share of 0.25 spans -1440, the
    // upper right quarter.
    p.drawArc(box, 90 * 16, -int(share_ * 360 * 16));
  }
}

AiFilledBadge::AiFilledBadge(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("examination-ai-badge"));
  QFont f = font();
  f.setWeight(QFont::DemiBold);
  // Set in the constructor because sizeHint measures the text with the widget's own font; the
  // Fixed size policy then holds the badge at exactly that size.
  setFont(scaledFont(f, 0.85));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString AiFilledBadge::text() { return QStringLiteral("Von KI ergänzt · prüfen"); }

QSize AiFilledBadge::sizeHint() const {
  // Beside the text: 8 pixels at each end (16), the icon (14) and the gap after it (6). paintEvent
  // places the icon at 8 and the text at 8 + 14 + 6 = 28, so both methods must keep the same
  // numbers.
  return {fontMetrics().horizontalAdvance(text()) + 16 + 14 + 6, fontMetrics().height() + 8};
}

void AiFilledBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = aiFilledColor();
  fill.setAlphaF(0.16f);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  const QColor ink(0x4A, 0x2C, 0x00);
  ui::paintIcon(p, QRectF(8, (height() - 14) / 2.0, 14, 14), kAiIcon, 14, ink);
  p.setPen(ink);
  p.drawText(QRectF(8 + 14 + 6, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- the field row

namespace {

// What a row reports to the view. onChange carries the new value; onTextChange carries only the
// id, because by then the text is already in the controller. Callers test each function, so any
// may be left unset.
struct RowActions {
  std::function<void(const QString&, const Json&)> onChange;
  std::function<void(const QString&)> onTextChange;
  std::function<void(const QString&)> onAccept;
};

// One field: label, input and a button at the end. For choices and dates the row does not store
// what the user picks. It reports the new value, and the input shows it after the owner hands it
// back through setValue. Info and drawing fields have a simpler layout and leave most of the child
// pointers null.
class ExaminationFieldRow : public QWidget {
 public:
  ExaminationFieldRow(AnamnesisField field, QPointer<ui::TextController> controller, Json value, bool aiFilled,
                      RowActions actions, QWidget* parent)
      : QWidget(parent),
        field_(std::move(field)),
        controller_(std::move(controller)),
        value_(std::move(value)),
        aiFilled_(aiFilled),
        actions_(std::move(actions)) {
    setObjectName(QStringLiteral("examination-row-") + field_.id);
    background_ = new QVariantAnimation(this);
    background_->setDuration(200);
    background_->setStartValue(0.0);
    background_->setEndValue(1.0);
    connect(background_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      shade_ = v.toDouble();
      update();
    });
    // Set directly, so a row created for a field already marked appears tinted at once and does
    // not fade in.
    shade_ = aiFilled_ ? 1 : 0;
    build();
    if (controller_ && isTextKind(field_.type)) {
      connect(controller_.data(), &ui::TextController::changed, this, [this] {
        // The comparison stops the round trip: text typed in this row goes to the controller,
        // whose signal comes back here and finds both equal. Text from elsewhere, such as another
        // input on the same controller, differs and is copied in.
        if (textInput_ && textInput_->text() != controller_->text()) textInput_->setText(controller_->text());
        refreshTrailing();
      });
    }
  }

  const AnamnesisField& field() const { return field_; }

  // Arranged ahead for the width the row is about to get; its resize
  // arranges it again by the width it got.
  void expectWidth(int width) {
    // Info and drawing rows have no label column and just one layout, so they skip this. The limit
    // of 560 must match the ones in resizeEvent and build, or a row would be laid out twice.
    if (labelColumn_) arrange(width >= 560);
  }

  void setValue(const Json& value, bool aiFilled) {
    const bool markChanged = aiFilled != aiFilled_;
    const bool valueChanged = value != value_;
    // Called for every built row whenever any value changes, so unchanged rows leave here without
    // rebuilding their input.
    if (!markChanged && !valueChanged) return;
    value_ = value;
    aiFilled_ = aiFilled;
    if (markChanged) {
      background_->stop();
      // Starts from the shade on screen, not from 0 or 1. If the mark is removed while the fade-in
      // stands at 0.4, the row fades from 0.4 to 0 without a jump.
      background_->setStartValue(shade_);
      background_->setEndValue(aiFilled_ ? 1.0 : 0.0);
      background_->start();
      // The badge and the kind line share one place under the label; exactly one of them is
      // visible.
      if (badge_) badge_->setVisible(aiFilled_);
      if (kind_) kind_->setVisible(!aiFilled_);
      if (textInput_) textInput_->setAiFilled(aiFilled_);
    }
    // The drawing field is updated in place, the other non-text kinds get a new input. That also
    // happens when just the mark changed, because those inputs take aiFilled at construction. Text
    // kinds need nothing here, as their content comes through the controller.
    if (field_.type == AnamnesisFieldType::drawing) {
      if (drawing_) drawing_->setData(DrawingData::fromMap(value_));
    } else if (!isTextKind(field_.type) && field_.type != AnamnesisFieldType::info) {
      replaceInput();
    }
    refreshTrailing();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (shade_ <= 0) return;
    QPainter p(this);
    QColor c(0xFF, 0xF1, 0xDC);
    // The shade serves directly as the opacity of the tint: 0 paints nothing, 1 covers the row
    // fully.
    c.setAlphaF(float(shade_));
    p.fillRect(rect(), c);
  }

  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (labelColumn_) arrange(width() >= 560);
  }

 private:
  void build() {
    // Info and drawing rows return early, leaving labelColumn_, trailing_ and inputHolder_ null.
    // expectWidth, resizeEvent and refreshTrailing rely on those nulls to skip such rows.
    if (field_.type == AnamnesisFieldType::info) {
      auto* row = new QHBoxLayout(this);
      row->setContentsMargins(20, 12, 20, 12);
      row->setSpacing(12);
      auto* icon = new GlyphBox(ui::icons::info, 22, ui::primaryColor(this), this);
      row->addWidget(icon, 0, Qt::AlignTop);
      row->addWidget(examinationLabel(field_.label, QFont::Normal, 0.85, this), 1);
      return;
    }
    if (field_.type == AnamnesisFieldType::drawing) {
      auto* column = new QVBoxLayout(this);
      column->setContentsMargins(20, 12, 20, 12);
      ui::DrawingFieldParams p;
      p.label = field_.label;
      p.tmpl = field_.drawingTemplate.value_or(AnamnesisDrawingTemplate::body);
      p.data = DrawingData::fromMap(value_);
      p.onChanged = [this](DrawingData data) {
        const std::optional<Json> map = data.toMap();
        // Stored before it is reported, unlike the other kinds. When the owner hands the same
        // value back, setValue finds no difference and does not load the data into the field the
        // user is still drawing on. A drawing without a map is stored as JSON null.
        value_ = map.value_or(Json());
        if (actions_.onChange) actions_.onChange(field_.id, value_);
      };
      drawing_ = new ui::AnamnesisDrawingField(std::move(p), this);
      drawing_->setObjectName(QStringLiteral("drawing-") + field_.id);
      column->addWidget(drawing_);
      return;
    }
    labelColumn_ = new QWidget(this);
    auto* labels = new QVBoxLayout(labelColumn_);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(4);
    auto* label = examinationLabel(field_.label, QFont::Medium, 1.0, labelColumn_);
    // Caps the label at three lines plus 2 spare pixels: with a line spacing of 18 the limit is
    // 56. Further lines are cut off.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 3 + 2);
    labels->addWidget(label);
    badge_ = new AiFilledBadge(labelColumn_);
    labels->addWidget(badge_, 0, Qt::AlignLeft);
    kind_ = examinationLabel(examinationKindText(field_), QFont::Normal, 0.5, labelColumn_);
    kind_->setObjectName(QStringLiteral("examination-kind-") + field_.id);
    labels->addWidget(kind_);
    badge_->setVisible(aiFilled_);
    kind_->setVisible(!aiFilled_);

    trailing_ = new QWidget(this);
    // The holder keeps its 32 by 32 pixels even when empty, so the input does not change width as
    // the button comes and goes.
    trailing_->setFixedSize(32, 32);
    auto* trailingBox = new QHBoxLayout(trailing_);
    trailingBox->setContentsMargins(0, 0, 0, 0);

    inputHolder_ = new QWidget(this);
    auto* holderBox = new QVBoxLayout(inputHolder_);
    holderBox->setContentsMargins(0, 0, 0, 0);
    if (isTextKind(field_.type)) {
      // A text field without a controller has nowhere to keep its text, so its row shows the label
      // but no input, and textInput_ stays null.
      if (controller_) {
        ExaminationTextInputParams p;
        p.multiline = field_.type == AnamnesisFieldType::textarea;
        p.number = field_.type == AnamnesisFieldType::number;
        p.aiFilled = aiFilled_;
        if (p.multiline) p.hint = QStringLiteral("Befund in Stichworten oder diktieren …");
        p.onChange = [this](const QString& text) {
          if (!controller_) return;
          // Written only when different, so text that came from the controller is not sent back to
          // it.
          if (controller_->text() != text) controller_->setText(text);
          if (actions_.onTextChange) actions_.onTextChange(field_.id);
        };
        textInput_ = new ExaminationTextInput(std::move(p), inputHolder_);
        textInput_->setObjectName(QStringLiteral("examination-input-") + field_.id);
        textInput_->setText(controller_->text());
        holderBox->addWidget(textInput_);
      }
    } else {
      replaceInput();
    }
    // A new row does not have its real width yet and usually starts in the narrow form.
    // expectWidth and the first resize correct it.
    arrange(width() >= 560);
    refreshTrailing();
  }

  // The input of a non-text kind, built again for each new value.
  void replaceInput() {
    // The cast relies on build having given the holder a QVBoxLayout. Called only for kinds that
    // have a holder, so neither info nor drawing may reach this method.
    auto* box = static_cast<QVBoxLayout*>(inputHolder_->layout());
    if (input_) {
      // Not deleted at once: a tap in this very input can lead through onChange and setValue to
      // here, while its handler is still running.
      discard(input_);
      input_ = nullptr;
    }
    const QString id = field_.id;
    switch (field_.type) {
      case AnamnesisFieldType::yesno:
        input_ = new ExaminationYesNoToggle(
            value_,
            [this](std::optional<bool> v) {
              if (actions_.onChange) actions_.onChange(field_.id, jsonOrNull(v));
            },
            aiFilled_, inputHolder_);
        break;
      case AnamnesisFieldType::select: {
        ExaminationChoiceChipsParams p;
        p.options = field_.options;
        const Json value = value_;
        // Selection is judged against a copy of the value the chips were built with, while onTap
        // reads value_ at the time of the tap. The two agree because each new value builds new
        // chips.
        p.isSelected = [value](const QString& o) { return value.is_string() && fromStd(value.get<std::string>()) == o; };
        p.onTap = [this](const QString& o) {
          if (actions_.onChange) actions_.onChange(field_.id, selectAfterTap(value_, o));
        };
        p.aiFilled = aiFilled_;
        p.customValues = selectCustomValues(field_.options, value_);
        // A select holds a single answer, so which entry the custom text replaces does not matter.
        // The multiselect below has to pass the old entry on.
        p.onCustom = [this](const std::optional<QString>&, const std::optional<QString>& text) {
          if (actions_.onChange) actions_.onChange(field_.id, selectAfterCustom(text));
        };
        input_ = new ExaminationChoiceChips(std::move(p), inputHolder_);
        break;
      }
      case AnamnesisFieldType::multiselect: {
        ExaminationChoiceChipsParams p;
        p.options = field_.options;
        const QStringList entries = multiselectEntries(value_);
        p.isSelected = [entries](const QString& o) { return entries.contains(o); };
        p.onTap = [this](const QString& o) {
          if (actions_.onChange) actions_.onChange(field_.id, multiselectAfterTap(value_, o));
        };
        p.aiFilled = aiFilled_;
        p.customValues = multiselectCustomValues(field_.options, value_);
        p.onCustom = [this](const std::optional<QString>& old, const std::optional<QString>& text) {
          if (actions_.onChange) actions_.onChange(field_.id, multiselectAfterCustom(value_, old, text));
        };
        input_ = new ExaminationChoiceChips(std::move(p), inputHolder_);
        break;
      }
      case AnamnesisFieldType::date: {
        ui::DateFieldParams p;
        p.label = QStringLiteral("Datum");
        if (value_.is_string() && !value_.get<std::string>().empty()) {
          // Text that does not parse to a valid date leaves the field without a value. value_
          // itself is not touched, so nothing is lost or reported by just showing the row.
          if (const auto iso = parseExaminationDate(value_)) {
            const QDate d = QDate::fromString(*iso, Qt::ISODate);
            if (d.isValid()) p.value = d;
          }
        }
        p.onChanged = [this](QDate d) {
          if (!actions_.onChange) return;
          // An invalid QDate is how an emptied date arrives; it is reported as JSON null and not
          // as an empty string.
          actions_.onChange(field_.id, d.isValid() ? toJsonValue(d.toString(Qt::ISODate)) : Json());
        };
        input_ = new ui::DateField(std::move(p), inputHolder_);
        break;
      }
      default: break;
    }
    if (input_) {
      input_->setObjectName(QStringLiteral("examination-input-") + id);
      box->addWidget(input_);
    }
  }

  bool answered() const {
    // Without a controller the text is nullopt, so isFieldAnswered can tell a field with no text
    // source from one with empty text.
    const std::optional<QString> text = controller_ ? std::optional<QString>(controller_->text()) : std::nullopt;
    return isFieldAnswered(field_, value_, text);
  }

  // Chooses the button at the end of the row: 1 accepts a marked value, 2 resets an answered
  // field, 0 shows none. A mark wins over the reset button. Runs on every keystroke, so it acts
  // only when the choice changes: the first letter typed moves 0 to 2 and creates the button, the
  // second finds 2 again and returns.
  void refreshTrailing() {
    if (!trailing_) return;
    const bool wantAccept = aiFilled_;
    const bool wantClear = !aiFilled_ && answered();
    const int want = wantAccept ? 1 : wantClear ? 2 : 0;
    if (want == trailingKind_) return;
    trailingKind_ = want;
    if (trailingButton_) {
      // The button may be dropped from inside its own click: resetting a text field clears the
      // controller, its signal calls refreshTrailing, and the choice falls from 2 to 0 while the
      // click is still being handled.
      discard(trailingButton_);
      trailingButton_ = nullptr;
    }
    if (want == 1) {
      ui::IconButtonParams p;
      p.icon = ui::icons::check;
      p.color = Qt::white;
      p.fillColor = aiFilledColor();
      p.outlined = true;
      p.iconSize = 18;
      p.size = 32;
      p.tooltip = QStringLiteral("Übernehmen");
      p.onPressed = [this] {
        if (actions_.onAccept) actions_.onAccept(field_.id);
      };
      trailingButton_ = new ui::IconActionButton(std::move(p), trailing_);
      trailingButton_->setObjectName(QStringLiteral("examination-accept-") + field_.id);
    } else if (want == 2) {
      ui::IconButtonParams p;
      p.icon = ui::icons::close;
      QColor c = examinationInk();
      c.setAlphaF(0.55f);
      p.color = c;
      p.iconSize = 18;
      p.size = 32;
      p.tooltip = QStringLiteral("Zurücksetzen");
      p.onPressed = [this] { clear(); };
      trailingButton_ = new ui::IconActionButton(std::move(p), trailing_);
      trailingButton_->setObjectName(QStringLiteral("examination-clear-") + field_.id);
    }
    if (trailingButton_) {
      trailing_->layout()->addWidget(trailingButton_);
      trailingButton_->show();
    }
  }

  // Text kinds are emptied in the controller, and just the id is reported. For the others the
  // empty value goes out through onChange, and the row changes once it returns through setValue. A
  // multiselect is reset to an empty array, so its value stays a list; the rest become null.
  void clear() {
    if (isTextKind(field_.type)) {
      if (!controller_) return;
      controller_->clear();
      if (actions_.onTextChange) actions_.onTextChange(field_.id);
      return;
    }
    if (!actions_.onChange) return;
    actions_.onChange(field_.id, field_.type == AnamnesisFieldType::multiselect ? Json::array() : Json());
  }

  void arrange(bool wide) {
    // The arranged_ flag is needed for the first call: wide_ starts false, so a narrow first
    // arrangement would otherwise look like no change and leave the row without a layout.
    if (arranged_ && wide == wide_) return;
    arranged_ = true;
    wide_ = wide;
    // A widget accepts a new layout only after the old one is gone. Deleting a layout leaves the
    // widgets in it alive, as they belong to the row.
    delete layout();
    // At the limit of 560 pixels the input still gets 236: 560 less 40 for margins, 220 for the
    // label, 32 for the button and two gaps of 16.
    if (wide) {
      auto* row = new QHBoxLayout(this);
      row->setContentsMargins(20, 12, 20, 12);
      row->setSpacing(16);
      labelColumn_->setFixedWidth(220);
      const bool top = field_.type == AnamnesisFieldType::textarea;
      if (top) labelColumn_->setContentsMargins(0, 8, 0, 0);
      row->addWidget(labelColumn_, 0, top ? Qt::AlignTop : Qt::AlignVCenter);
      row->addWidget(inputHolder_, 1, top ? Qt::AlignTop : Qt::AlignVCenter);
      row->addWidget(trailing_, 0, top ? Qt::AlignTop : Qt::AlignVCenter);
    } else {
      auto* column = new QVBoxLayout(this);
      column->setContentsMargins(16, 12, 16, 12);
      column->setSpacing(8);
      // Undoes the wide form. setFixedWidth sets both the minimum and the maximum, so both have to
      // be released, or the label would stay 220 pixels wide in the narrow form.
      labelColumn_->setMinimumWidth(0);
      labelColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
      labelColumn_->setContentsMargins(0, 0, 0, 0);
      auto* top = new QHBoxLayout;
      top->setSpacing(12);
      top->addWidget(labelColumn_, 1);
      top->addWidget(trailing_, 0, Qt::AlignTop);
      column->addLayout(top);
      column->addWidget(inputHolder_);
    }
  }

  AnamnesisField field_;
  QPointer<ui::TextController> controller_;
  // For text kinds this is merely the value last handed in; what the user sees and edits is the
  // controller's text.
  Json value_;
  bool aiFilled_;
  RowActions actions_;
  QVariantAnimation* background_ = nullptr;
  // Strength of the tint, 0 to 1, moved by background_.
  double shade_ = 0;
  QWidget* labelColumn_ = nullptr;
  AiFilledBadge* badge_ = nullptr;
  QLabel* kind_ = nullptr;
  QWidget* inputHolder_ = nullptr;
  // The replaceable input of yes/no, select, multiselect and date fields. Text kinds use
  // textInput_ and drawings use drawing_, both of which live as long as the row.
  QWidget* input_ = nullptr;
  ExaminationTextInput* textInput_ = nullptr;
  ui::AnamnesisDrawingField* drawing_ = nullptr;
  QWidget* trailing_ = nullptr;
  QWidget* trailingButton_ = nullptr;
  // Starts at -1, which is none of the choices 0 to 2, so the first refreshTrailing is not
  // skipped.
  int trailingKind_ = -1;
  bool arranged_ = false;
  bool wide_ = false;
};

// Rows of "Row – Column" cells under one line of column names; the cells
// edit the same controllers as rows would, without marks or buttons.
class ExaminationFieldTable : public QWidget {
 public:
  ExaminationFieldTable(const QList<FieldRowGroup>& rows, const QMap<QString, QPointer<ui::TextController>>& controllers,
                        std::function<void(const QString&)> onTextChange, QWidget* parent)
      : QWidget(parent) {
    // Needs at least one row with at least one field. The name comes from the first cell's id.
    setObjectName(QStringLiteral("examination-table-") + rows.first().fields.first().id);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 12, 20, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The column names are taken from the first row alone, so the other rows must list their
    // fields in the same column order.
    const QList<AnamnesisField>& first = rows.first().fields;
    for (int c = 0; c < first.size(); ++c) {
      const auto label = splitTableLabel(first[c]);
      grid->addWidget(examinationLabel(label ? label->column : QString(), QFont::Medium, 0.6, this), 0, c + 1);
      grid->setColumnStretch(c + 1, 1);
    }
    for (int r = 0; r < rows.size(); ++r) {
      grid->addWidget(examinationLabel(rows[r].rowTitle, QFont::Medium, 1.0, this), r + 1, 0);
      for (int c = 0; c < rows[r].fields.size(); ++c) {
        const AnamnesisField& f = rows[r].fields[c];
        const QPointer<ui::TextController> controller = controllers.value(f.id);
        // A cell without a controller stays empty; the cells after it keep their column, since the
        // position comes from the index. Grid row 0 and column 0 hold the names, so the second
        // field of the first row sits at row 1, column 2.
        if (!controller) continue;
        ExaminationTextInputParams p;
        p.number = f.type == AnamnesisFieldType::number;
        // Captures copies, because the groups passed in belong to the caller and are gone soon
        // after the card is built. The controller is held as a QPointer and tested on each edit.
        p.onChange = [controller, onTextChange, id = f.id](const QString& text) {
          if (!controller) return;
          if (controller->text() != text) controller->setText(text);
          if (onTextChange) onTextChange(id);
        };
        auto* input = new ExaminationTextInput(std::move(p), this);
        input->setObjectName(QStringLiteral("examination-cell-") + f.id);
        input->setText(controller->text());
        // With the input as context the connection ends together with the cell, even though the
        // controller lives on.
        connect(controller.data(), &ui::TextController::changed, input, [input, controller] {
          if (controller && input->text() != controller->text()) input->setText(controller->text());
        });
        grid->addWidget(input, r + 1, c + 1);
      }
    }
  }
};

// Holds a labelled button and an icon button for the same action. setWide shows one of them, so a
// change of width needs no rebuild.
class FillNormalButton : public QWidget {
 public:
  FillNormalButton(std::function<void()> onFill, QWidget* parent) : QWidget(parent), onFill_(std::move(onFill)) {
    setObjectName(QStringLiteral("examination-fill-normal"));
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    ui::ButtonParams bp;
    bp.label = label();
    bp.icon = kFillIcon;
    bp.compact = true;
    bp.onPressed = [this] { click(); };
    outlined_ = new ui::AppButton(ui::ButtonKind::outline, std::move(bp), this);
    ui::IconButtonParams ip;
    ip.icon = kFillIcon;
    ip.size = 32;
    ip.iconSize = 20;
    ip.color = ui::primaryColor(this);
    ip.tooltip = label();
    ip.onPressed = [this] { click(); };
    icon_ = new ui::IconActionButton(std::move(ip), this);
    box->addWidget(outlined_);
    box->addWidget(icon_);
    icon_->hide();
  }
  // The closing mark is a straight quote, as the label has always read.
  static QString label() { return QStringLiteral("Leere auf „o. B.\""); }
  void click() {
    if (onFill_) onFill_();
  }
  void setWide(bool wide) {
    outlined_->setVisible(wide);
    icon_->setVisible(!wide);
  }

 private:
  std::function<void()> onFill_;
  ui::AppButton* outlined_ = nullptr;
  ui::IconActionButton* icon_ = nullptr;
};

}  // namespace

// ---- the view

class ExaminationFormViewPrivate {
 public:
  // A section and the widgets showing it. card stays null until buildCard has run; count is null
  // when the section has nothing to answer, and fill when no field has a normal option. Code that
  // walks the sections has to test these pointers.
  struct SectionParts {
    ExaminationFormSection section;
    QWidget* card = nullptr;
    QLabel* count = nullptr;
    FillNormalButton* fill = nullptr;
  };

  ExaminationFormView* q = nullptr;
  // The current form and its values. Cards built later read from here, so it must be brought up to
  // date before the rows are.
  ExaminationFormViewParams params;
  QList<SectionParts> sections;
  // Built rows by field id, which therefore has to be unique within a form. Table cells are not in
  // it, as they follow their controllers, and neither are fields of cards still to be built. The
  // pointers are not owned.
  QMap<QString, ExaminationFieldRow*> rows;
  QWidget* headerColumn = nullptr;  // header and extras
  QWidget* controls = nullptr;      // header column and navigation
  QWidget* navigation = nullptr;
  QWidget* navEntries = nullptr;
  QWidget* form = nullptr;  // hint and section list
  QWidget* sectionList = nullptr;
  // The area that scrolls the form in the current arrangement; null before the first one and while
  // arrange switches.
  QScrollArea* formScroll = nullptr;
  QList<QScrollArea*> scrollAreas;
  QWidget* arrangement = nullptr;
  // Empty until the first arrange, which tells buildCards that no row width can be predicted yet.
  std::optional<ExaminationFormLayout> layout;
  // Kept for disconnecting by hand: the context of these connections is the view, which outlives a
  // form. Without that each setForm would add one more refreshCounts per keystroke.
  QList<QMetaObject::Connection> controllerConnections;
  QVariantAnimation* scrollAnimation = nullptr;
  // The cards built so far, in the sections' order; the rest follow right
  // after the first paint. A new form makes the pending rest stale.
  int builtSections = 0;
  // Counts the calls of buildSections, so a queued build can tell whether its form is still the
  // current one.
  int generation = 0;

  void accept(const QString& id) {
    if (params.onAccept) params.onAccept(id);
  }
  RowActions actions() {
    RowActions a;
    // Editing a marked field also accepts it: the id goes to onAccept first, then the new value to
    // onChange. For text kinds accepting is all there is to report.
    a.onChange = [this](const QString& id, const Json& value) {
      accept(id);
      if (params.onChange) params.onChange(id, value);
    };
    a.onTextChange = [this](const QString& id) { accept(id); };
    a.onAccept = [this](const QString& id) { accept(id); };
    return a;
  }

  void fillNormal(int sectionIndex) {
    if (sectionIndex < 0 || sectionIndex >= sections.size()) return;
    // The values to fill are computed once before the loop. A callback that answers the first
    // change with setValues does not alter which fields are still to come.
    const QMap<QString, Json> fill = fillEmptyWithNormal(sections[sectionIndex].section.fields, params.values);
    for (const QString& id : fill.keys()) {
      if (params.onChange) params.onChange(id, fill.value(id));
    }
  }

  void buildSections() {
    for (const auto& c : controllerConnections) QObject::disconnect(c);
    controllerConnections.clear();
    // The maps of raw pointers are emptied before the widgets are discarded, so nothing can reach
    // a row that waits for its deletion.
    rows.clear();
    sections.clear();
    delete sectionList->layout();
    // Just the direct children; the rows and inputs inside a card are destroyed with it.
    for (QWidget* child : sectionList->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) discard(child);
    auto* list = new QVBoxLayout(sectionList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    const QList<ExaminationFormSection> grouped = groupExaminationSections(params.fields, params.formName);
    for (const ExaminationFormSection& section : grouped) {
      SectionParts parts;
      parts.section = section;
      sections << parts;
    }
    list->addStretch(1);
    // The sections a first screen can show are built before it is painted,
    // the others right after, in the same order: a long template built
    // whole kept its first frame waiting for cards far below the view.
    builtSections = 0;
    ++generation;
    // Until the view has its size: the first section (and the next up to
    // eight lines); its first resize, before its first paint, builds what
    // its height can show.
    buildFirstScreen(q->testAttribute(Qt::WA_Resized) ? q->height() : 0);
    if (builtSections < sections.size()) {
      // Runs when control returns to the event loop. If setForm is called twice before that, the
      // first call's closure holds generation 1, finds 2 and does nothing. With the view as
      // context, the call is also dropped if the view is destroyed first.
      QMetaObject::invokeMethod(
          q, [this, pending = generation] { if (pending == generation) buildCards(int(sections.size())); },
          Qt::QueuedConnection);
    }
    for (const QPointer<ui::TextController>& c : params.textControllers) {
      if (!c) continue;
      controllerConnections << QObject::connect(c.data(), &ui::TextController::changed, q, [this] { refreshCounts(); });
    }
    // After the sections are known and before the counts are refreshed, as refreshCounts writes
    // the titles into these entries. The refresh within buildCards came too early for them.
    buildNavigation();
    // Fewer than two sections: nothing to navigate.
    if (layout == ExaminationFormLayout::sideBySide) navigation->setVisible(sections.size() >= 2);
    refreshCounts();
    applyWidth();
  }

  // The lines of a section's card: its header, a field's row, a table's
  // line of column names and each of its rows. None is lower than 30
  // pixels with the header's help (a row's margins alone are 24).
  static int linesOf(const ExaminationFormSection& section) {
    int lines = 1;
    qsizetype at = 0;
    while (at < section.fields.size()) {
      // A table takes several fields in one step: three rows of two columns add 1 + 3 = 4 lines
      // and move on by six fields. The step relies on a table holding at least one field.
      // buildCard walks the fields the same way, so both loops must stay alike.
      if (const auto table = collectFieldTable(section.fields, at)) {
        lines += 1 + int(table->size());
        for (const FieldRowGroup& g : *table) at += g.fields.size();
      } else {
        ++lines;
        ++at;
      }
    }
    return lines;
  }

  // Builds the sections a view of this height can show at once: as many
  // lines as the height has rows of 30 pixels are more than it shows.
  void buildFirstScreen(int height) {
    // A height of 600 asks for 20 lines, a height of 0 for the minimum of 8. With sections of 6, 7
    // and 9 lines and 20 wanted, the sum goes 6, 13, 22, so three cards are built.
    const int wanted = std::max(8, height / 30);
    int lines = 0;
    int end = 0;
    while (end < sections.size() && (end == 0 || lines < wanted)) lines += linesOf(sections[end++].section);
    // Cards are not taken back: a view that becomes lower, or a repeated call at the same height,
    // builds nothing.
    if (end > builtSections) buildCards(end);
  }

  // Builds the cards up to `end` (not including it) after those built.
  void buildCards(int end) {
    // Relies on buildSections having installed a QVBoxLayout whose last item is the stretch.
    auto* list = static_cast<QVBoxLayout*>(sectionList->layout());
    // Continues after the cards already there, so the queued call and a resize may come in either
    // order without building a card twice.
    for (int i = builtSections; i < end; ++i) {
      buildCard(sections[i], i);
      // Before the closing stretch.
      list->insertWidget(list->count() - 1, sections[i].card);
    }
    if (end <= builtSections) return;
    const int from = builtSections;
    builtSections = end;
    // Before the first arrangement there is nothing to predict; arrange then does this for all
    // rows built so far. Afterwards new rows must be told here, since arrange returns early while
    // the layout stays the same.
    if (layout) {
      for (int i = from; i < end; ++i)
        for (const AnamnesisField& f : sections[i].section.fields)
          if (ExaminationFieldRow* row = rows.value(f.id)) row->expectWidth(rowWidthFor(*layout));
    }
    refreshCounts();
    applyWidth();
  }

  // The width a row gets in an arrangement.
  int rowWidthFor(ExaminationFormLayout arrangement) const {
    // Repeats the numbers of arrange: 32 for the outer margins, 1264 and 720 as widest
    // arrangements, 344 for the controls (320) and the gap (24), and 8 for the card's sides. Side
    // by side, a view of 1400 gives 1264 - 344 - 8 = 912; in one column, a view of 500 gives 468 -
    // 8 = 460, so rows are narrow. It is a forecast, and the row's own resize has the last word.
    const int column = arrangement == ExaminationFormLayout::sideBySide ? std::min(q->width() - 32, 1264) - 344
                                                                        : std::min(q->width() - 32, 720);
    return column - 8;
  }

  void buildCard(SectionParts& parts, int index) {
    auto* card = new ExaminationCard(sectionList);
    card->setObjectName(QStringLiteral("examination-section-") + QString::number(index));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(4, 2, 4, 6);
    column->setSpacing(0);
    auto* header = new QWidget(card);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 14);
    headerRow->setSpacing(12);
    headerRow->addWidget(new SectionBadge(index == 0 ? kSectionIcon : kSectionIcon2, header));
    auto* title = examinationLabel(parts.section.title, QFont::Medium, 1.0, header);
    // Scaled before the limit of two lines is worked out, since the line spacing comes from the
    // final font.
    title->setFont(scaledFont(title->font(), 1.15));
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    headerRow->addWidget(title, 1);
    const bool countable = std::any_of(parts.section.fields.cbegin(), parts.section.fields.cend(),
                                       [](const AnamnesisField& f) { return f.type != AnamnesisFieldType::info; });
    if (countable) {
      parts.count = examinationLabel(QString(), QFont::Medium, 0.5, header);
      parts.count->setWordWrap(false);
      parts.count->setObjectName(QStringLiteral("examination-section-count-") + parts.section.title);
      headerRow->addWidget(parts.count);
    }
    const bool normal = std::any_of(parts.section.fields.cbegin(), parts.section.fields.cend(),
                                    [](const AnamnesisField& f) { return findNormalOption(f).has_value(); });
    if (normal) {
      // Captures the index, not the parts: buildSections replaces the list, but it discards this
      // button along with the old card.
      parts.fill = new FillNormalButton([this, index] { fillNormal(index); }, header);
      headerRow->addWidget(parts.fill);
    }
    column->addWidget(header);

    const QList<AnamnesisField>& fields = parts.section.fields;
    qsizetype at = 0;
    while (at < fields.size()) {
      column->addWidget(examinationDivider(card));
      if (const auto table = collectFieldTable(fields, at)) {
        column->addWidget(new ExaminationFieldTable(*table, params.textControllers, actions().onTextChange, card));
        for (const FieldRowGroup& g : *table) at += g.fields.size();
        continue;
      }
      const AnamnesisField& f = fields[at];
      // Values and marks are read when the card is built. setValues reaches only rows that exist,
      // so a card built after it is still current because it takes its state from params.
      auto* row = new ExaminationFieldRow(f, params.textControllers.value(f.id), params.values.value(f.id, Json()),
                                          params.aiFilledIds.contains(f.id), actions(), card);
      rows.insert(f.id, row);
      column->addWidget(row);
      ++at;
    }
    parts.card = card;
  }

  // With fewer than two sections the column stays empty. The entries are made for every section,
  // also for those whose card is not built yet.
  void buildNavigation() {
    delete navEntries->layout();
    for (QWidget* child : navEntries->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) discard(child);
    auto* column = new QVBoxLayout(navEntries);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (sections.size() < 2) return;
    for (int i = 0; i < sections.size(); ++i) {
      auto* entry = new ExaminationNavEntry(navEntries);
      entry->setObjectName(QStringLiteral("examination-nav-") + QString::number(i));
      entry->onTap = [this, i] { q->scrollToSection(i); };
      column->addWidget(entry);
    }
  }

  void refreshCounts() {
    // Looked up afresh each time: discarded entries have left the tree and are not found, so no
    // list of them has to be kept in step.
    const auto entries = navEntries->findChildren<ExaminationNavEntry*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < sections.size(); ++i) {
      // Counted from the fields and not from the widgets, so sections without a card already show
      // correct numbers in the navigation.
      const SectionCount c = countOf(sections[i].section.fields, params.textControllers, params.values);
      if (sections[i].count)
        sections[i].count->setText(QStringLiteral("%1 / %2").arg(c.filled).arg(c.countable));
      for (ExaminationNavEntry* entry : entries) {
        if (entry->objectName() == QStringLiteral("examination-nav-") + QString::number(i))
          entry->set(sections[i].section.title, c.filled, c.countable);
      }
    }
  }

  void applyWidth() {
    // Measured at the window, not at the view, so the button's form does not depend on the current
    // arrangement. New cards need this call too, as a button starts in its wide form.
    const bool wide = q->window()->width() >= 1100;
    for (SectionParts& s : sections) {
      if (s.fill) s.fill->setWide(wide);
    }
  }

  void arrange() {
    // Less the bottom margin of the outer layout below, so the choice is made on the height the
    // content really gets.
    const double height = q->height() - 16;
    const ExaminationFormLayout next = examinationFormLayout(q->width(), height);
    if (layout == next) return;
    layout = next;
    // Take the parts out of the old arrangement before it goes.
    for (QScrollArea* area : scrollAreas) {
      // takeWidget hands the content back; left in the area, controls and form would be destroyed
      // with it. In the combined arrangement the content is a wrapper around both, which may go,
      // but later: deleteLater leaves time to move the two out below.
      if (QWidget* content = area->takeWidget()) {
        if (content != controls && content != form) content->deleteLater();
      }
    }
    scrollAreas.clear();
    // The view holds both parts while the old arrangement is removed. In the fixed header
    // arrangement controls is a child of the arrangement itself, so this step saves it from being
    // deleted too.
    controls->setParent(q);
    form->setParent(q);
    if (arrangement) {
      arrangement->hide();
      arrangement->deleteLater();
    }
    formScroll = nullptr;
    // The rows in the arrangement their width will ask for, before the
    // scroll areas measure them: measured in the narrow one a new row has,
    // every wrapped label was laid out for a width it never gets.
    for (ExaminationFieldRow* row : std::as_const(rows)) row->expectWidth(rowWidthFor(next));
    // Frees the view to take a new layout; the widgets stay.
    delete q->layout();
    arrangement = new QWidget(q);
    auto* outer = new QHBoxLayout(q);
    outer->setContentsMargins(16, 0, 16, 16);
    outer->setSpacing(0);
    // The weights 1, 1000, 1 give the arrangement nearly all the width until it reaches its
    // maximum. What is left beyond that goes to the two stretches in equal parts and centres it.
    outer->addStretch(1);
    outer->addWidget(arrangement, 1000);
    outer->addStretch(1);
    auto scroll = [this](const QString& name, QWidget* content) {
      auto* area = new QScrollArea(arrangement);
      area->setObjectName(name);
      area->setWidgetResizable(true);
      area->setFrameShape(QFrame::NoFrame);
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      area->viewport()->setAutoFillBackground(false);
      area->setWidget(content);
      // Has to follow setWidget, which turns this property on for the widget it is given.
      content->setAutoFillBackground(false);
      // Each area must be listed here, as the next switch finds the contents to rescue through
      // this list.
      scrollAreas << area;
      return area;
    };
    switch (next) {
      case ExaminationFormLayout::sideBySide: {
        navigation->setVisible(sections.size() >= 2);
        auto* line = new QHBoxLayout(arrangement);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(24);
        // The width of 320 and the spacing of 24 make up the 344 in rowWidthFor.
        auto* controlsScroll = scroll(QStringLiteral("examination-controls-scroll"), controls);
        controlsScroll->setFixedWidth(320);
        formScroll = scroll(QStringLiteral("examination-form-scroll"), form);
        line->addWidget(controlsScroll);
        line->addWidget(formScroll, 1);
        arrangement->setMaximumWidth(1264);
        break;
      }
      case ExaminationFormLayout::fixedHeader: {
        navigation->hide();
        auto* column = new QVBoxLayout(arrangement);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        // Controls stand above the scroll area and stay in view; the form alone scrolls.
        controls->setParent(arrangement);
        column->addWidget(controls);
        formScroll = scroll(QStringLiteral("examination-form-scroll"), form);
        column->addWidget(formScroll, 1);
        arrangement->setMaximumWidth(720);
        break;
      }
      case ExaminationFormLayout::combined: {
        navigation->hide();
        auto* column = new QVBoxLayout(arrangement);
        column->setContentsMargins(0, 0, 0, 0);
        // Controls and form scroll together in this wrapper. It has no parent until the scroll
        // area takes it.
        auto* content = new QWidget;
        auto* inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(16);
        controls->setParent(content);
        form->setParent(content);
        inner->addWidget(controls);
        inner->addWidget(form, 1);
        formScroll = scroll(QStringLiteral("examination-combined-scroll"), content);
        column->addWidget(formScroll);
        arrangement->setMaximumWidth(720);
        break;
      }
    }
    // Changing a widget's parent hides it, so both parts have to be shown again after each switch.
    controls->show();
    form->show();
    arrangement->show();
  }
};

ExaminationNavEntry::ExaminationNavEntry(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(10);
  marker_ = new QWidget(this);
  marker_->setFixedSize(22, 22);
  new QHBoxLayout(marker_);
  marker_->layout()->setContentsMargins(0, 0, 0, 0);
  row->addWidget(marker_);
  title_ = examinationLabel(QString(), QFont::Normal, 1.0, this);
  title_->setWordWrap(false);
  // Ignored lets the layout squeeze the title below its text width, so a long one is shortened and
  // does not widen the 320 pixel column or push the count out.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title_, 1);
  count_ = examinationLabel(QString(), QFont::Medium, 0.6, this);
  count_->setWordWrap(false);
  row->addWidget(count_);
}

void ExaminationNavEntry::set(const QString& title, int filled, int countable) {
  // The full title is kept, because the label holds a shortened text from which a later, wider
  // entry could not restore it.
  fullTitle_ = title;
  title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, title_->width())));
  count_->setText(QStringLiteral("%1/%2").arg(filled).arg(countable));
  // A section with nothing to answer has 0 of 0 and therefore counts as done.
  const bool done = filled == countable;
  const double share = countable > 0 ? double(filled) / countable : 0;
  // The texts above are updated in any case; just the mark is kept when nothing changed, as this
  // runs on every keystroke. The count test lets the first call through, when the marker is still
  // empty.
  if (done == done_ && share == share_ && marker_->layout()->count() > 0) return;
  done_ = done;
  share_ = share;
  while (QLayoutItem* item = marker_->layout()->takeAt(0)) {
    if (item->widget()) discard(item->widget());
    // takeAt hands the layout item to the caller, and deleting it does not delete its widget, so
    // the two are disposed of separately.
    delete item;
  }
  QWidget* mark = done ? static_cast<QWidget*>(new GlyphBox(kDoneIcon, 22, ui::secondaryColor(this), marker_))
                       : new SectionProgressRing(share, marker_);
  mark->setObjectName(done ? QStringLiteral("examination-nav-done") : QStringLiteral("examination-nav-ring"));
  marker_->layout()->addWidget(mark);
}

QString ExaminationNavEntry::countText() const { return count_->text(); }

void ExaminationNavEntry::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  title_->setText(title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, std::max(40, title_->width())));
}

void ExaminationNavEntry::mouseReleaseEvent(QMouseEvent* e) {
  // A press that is dragged off the entry and released elsewhere does nothing.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

ExaminationFormView::ExaminationFormView(ExaminationFormViewParams params, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<ExaminationFormViewPrivate>()) {
  setObjectName(QStringLiteral("examination-form-view"));
  // Needed before buildSections at the end, which already uses the view and the containers created
  // in between.
  d_->q = this;
  d_->params = std::move(params);

  d_->controls = new QWidget(this);
  auto* controlsColumn = new QVBoxLayout(d_->controls);
  controlsColumn->setContentsMargins(0, 0, 0, 0);
  controlsColumn->setSpacing(12);
  d_->headerColumn = new QWidget(d_->controls);
  auto* headerBox = new QVBoxLayout(d_->headerColumn);
  headerBox->setContentsMargins(0, 0, 0, 0);
  headerBox->setSpacing(12);
  if (d_->params.header) {
    // The header and the extras become children of the view and are destroyed with it.
    d_->params.header->setParent(d_->headerColumn);
    headerBox->addWidget(d_->params.header);
  }
  for (QWidget* extra : d_->params.extras) {
    extra->setParent(d_->headerColumn);
    headerBox->addWidget(extra);
  }
  controlsColumn->addWidget(d_->headerColumn);

  d_->navigation = new ExaminationCard(d_->controls);
  d_->navigation->setObjectName(QStringLiteral("examination-navigation"));
  auto* navColumn = new QVBoxLayout(d_->navigation);
  navColumn->setContentsMargins(14, 14, 14, 16);
  navColumn->setSpacing(8);
  auto* heading = examinationLabel(QStringLiteral("ABSCHNITTE"), QFont::DemiBold, 0.55, d_->navigation);
  navColumn->addWidget(heading);
  d_->navEntries = new QWidget(d_->navigation);
  navColumn->addWidget(d_->navEntries);
  controlsColumn->addWidget(d_->navigation);
  controlsColumn->addStretch(1);

  d_->form = new QWidget(this);
  auto* formColumn = new QVBoxLayout(d_->form);
  formColumn->setContentsMargins(0, 0, 0, 0);
  formColumn->setSpacing(12);
  auto* hint = new QWidget(d_->form);
  hint->setObjectName(QStringLiteral("examination-form-preview-hint"));
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(4, 0, 4, 0);
  hintRow->setSpacing(8);
  hintRow->addWidget(new GlyphBox(kHintIcon, 18, ui::primaryColor(this), hint));
  hintRow->addWidget(new ui::BodyText(d_->params.hint, {}, hint), 1);
  hint->setVisible(!d_->params.hint.isEmpty());
  formColumn->addWidget(hint);
  d_->sectionList = new QWidget(d_->form);
  formColumn->addWidget(d_->sectionList, 1);

  d_->scrollAnimation = new QVariantAnimation(this);
  d_->scrollAnimation->setDuration(300);
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
  d_->scrollAnimation->setEasingCurve(curve);
  connect(d_->scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // Tested at every step, since a resize during the 300 milliseconds can replace the scroll
    // area.
    if (d_->formScroll) d_->formScroll->verticalScrollBar()->setValue(v.toInt());
  });

  d_->buildSections();
  // Arranged by the first resize event, which comes before the view is
  // shown or painted: arranged here, at the size a new widget has, the
  // wrapped labels of every field were laid out for an arrangement the
  // real size at once replaces.
}

ExaminationFormView::~ExaminationFormView() {
  // d_ is destroyed before the QWidget base. Without this, a controller changing in between would
  // call a closure whose private object is gone.
  for (const auto& c : d_->controllerConnections) QObject::disconnect(c);
}

void ExaminationFormView::setValues(QMap<QString, Json> values, QSet<QString> aiFilledIds) {
  // Stored first, as the counts and the cards still to be built read them from params. An id
  // missing from the map reaches its row as null, which empties it.
  d_->params.values = std::move(values);
  d_->params.aiFilledIds = std::move(aiFilledIds);
  for (auto it = d_->rows.cbegin(); it != d_->rows.cend(); ++it)
    (*it)->setValue(d_->params.values.value(it.key(), Json()), d_->params.aiFilledIds.contains(it.key()));
  d_->refreshCounts();
}

void ExaminationFormView::setForm(QString formName, QList<AnamnesisField> fields,
                                  QMap<QString, QPointer<ui::TextController>> textControllers) {
  // Values and marks are kept as they are; the new rows look up their ids in them. A form with
  // other values needs setValues as well.
  d_->params.formName = std::move(formName);
  d_->params.fields = std::move(fields);
  d_->params.textControllers = std::move(textControllers);
  d_->buildSections();
}

int ExaminationFormView::sectionCount() const { return int(d_->sections.size()); }

void ExaminationFormView::scrollToSection(int index) {
  if (index < 0 || index >= d_->sections.size() || !d_->formScroll) return;
  QWidget* card = d_->sections[index].card;
  QWidget* content = d_->formScroll->widget();
  // Does nothing while the target's card is still to be built or lies outside the current scroll
  // area.
  if (!card || !content || !content->isAncestorOf(card)) return;
  const int viewport = d_->formScroll->viewport()->height();
  // Stops 2 percent of the visible height above the card: with 800 visible pixels a card at 1200
  // gives 1184. For the last sections the clamp below limits this to the end of the scroll range.
  const int target = card->mapTo(content, QPoint(0, 0)).y() - int(viewport * 0.02);
  QScrollBar* bar = d_->formScroll->verticalScrollBar();
  // Stopped before the new range is set, so a second tap during a scroll carries on from the
  // position on screen.
  d_->scrollAnimation->stop();
  d_->scrollAnimation->setStartValue(bar->value());
  d_->scrollAnimation->setEndValue(std::clamp(target, bar->minimum(), bar->maximum()));
  d_->scrollAnimation->start();
}

void ExaminationFormView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Cards come first, so that arrange can tell their rows the coming width before the scroll areas
  // measure them.
  d_->buildFirstScreen(height());
  d_->arrange();
  d_->applyWidth();
}

// ---- the header

ExaminationFormHeader::ExaminationFormHeader(QString title, QList<AnamnesisField> fields,
                                             QMap<QString, QPointer<ui::TextController>> textControllers,
                                             QMap<QString, Json> values, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)), controllers_(std::move(textControllers)), values_(std::move(values)) {
  setObjectName(QStringLiteral("examination-form-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  // The header stands on the page, not on a card: the page's title colours.
  row->addWidget(new ui::TitleText(std::move(title), {}, this), 1);
  progress_ = new ExaminationFillProgress(this);
  progress_->setObjectName(QStringLiteral("examination-progress"));
  row->addWidget(progress_);
  for (const QPointer<ui::TextController>& c : controllers_) {
    // The header listens to the controllers itself and so counts typed text without the view's
    // help.
    if (c) connect(c.data(), &ui::TextController::changed, this, [this] { refresh(); });
  }
  refresh();
}

void ExaminationFormHeader::setValues(QMap<QString, Json> values) {
  // A copy apart from the view's: a change of value has to be handed to both setValues methods for
  // their counts to agree.
  values_ = std::move(values);
  refresh();
}

QString ExaminationFormHeader::progressText() const {
  const SectionCount c = countOf(fields_, controllers_, values_);
  return QStringLiteral("%1 von %2 ausgefüllt").arg(c.filled).arg(c.countable);
}

void ExaminationFormHeader::refresh() {
  const SectionCount c = countOf(fields_, controllers_, values_);
  // The member has a more general type, hence the cast; the constructor creates it before the
  // first refresh. Three of eight give 0.375, and a form with nothing to answer gives 0, avoiding
  // a division by zero.
  static_cast<ExaminationFillProgress*>(progress_)->set(progressText(), c.countable > 0 ? double(c.filled) / c.countable : 0);
}

void ExaminationFormHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Below 560 pixels the progress gives way, leaving the whole width to the title.
  progress_->setVisible(width() >= 560);
}

ExaminationFillProgress::ExaminationFillProgress(QWidget* parent) : QWidget(parent) {
  setFixedWidth(200);
  // One line of text, 8 pixels of space and the 6 pixel bar that paintEvent draws along the
  // bottom.
  setMinimumHeight(fontMetrics().height() + 14);
}

void ExaminationFillProgress::set(const QString& text, double share) {
  text_ = text;
  share_ = std::clamp(share, 0.0, 1.0);
  update();
}

void ExaminationFillProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ink = examinationInk();
  ink.setAlphaF(0.7f);
  p.setPen(ink);
  p.drawText(QRectF(0, 0, width(), fontMetrics().height()), Qt::AlignRight | Qt::AlignVCenter, text_);
  const QRectF track(0, height() - 6, width(), 6);
  QColor t = examinationInk();
  t.setAlphaF(0.1f);
  p.setPen(Qt::NoPen);
  p.setBrush(t);
  p.drawRoundedRect(track, 3, 3);
  if (share_ > 0) {
    p.setBrush(ui::primaryColor(this));
    // The filled part in proportion to the track: at a width of 200 a share of 0.375 covers 75
    // pixels.
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * share_, track.height()), 3, 3);
  }
}

QWidget* makeFormPreviewNote(QWidget* parent) {
  auto* note = new ExaminationCard(parent);
  note->setObjectName(QStringLiteral("examination-preview-note"));
  auto* column = new QVBoxLayout(note);
  // Counted from the widget's edge, not from the white box: less the card's inset of 2 above and 6
  // below, both ends keep 12 pixels inside the box.
  column->setContentsMargins(20, 14, 20, 18);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new GlyphBox(ui::IconGlyph{0xE8F4}, 20, ui::primaryColor(note), note));  // visibility
  head->addWidget(examinationLabel(QStringLiteral("Vorschau"), QFont::DemiBold, 1.0, note), 1);
  column->addLayout(head);
  column->addWidget(examinationLabel(
      QStringLiteral("So sieht der Bogen in der Untersuchung aus. Eingaben werden nicht gespeichert — das Diktat steht "
                     "hier nicht zur Verfügung."),
      QFont::Normal, 0.75, note));
  return note;
}

}  // namespace tolvane::examinations
