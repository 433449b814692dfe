/*
 * Provides the photo sheet, the paper format tiles and the form of address cells, and opens the
 * first two in an AppDialog. They report by callback: a photo button closes the route and then
 * runs its action, while a format tap goes into a shared holder and comes back through setValue()
 * to redraw the tiles. Awaiting the photo sheet gives no result, awaiting the format dialog gives
 * yes or no. SalutationChoice stores no value of its own.
 */
#include "ui/feedback/ChoiceDialogs.h"

#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QCoro/QCoroSignal>

namespace tolvane::ui {

namespace {

constexpr IconGlyph kCamera{0xE412};
constexpr IconGlyph kUpload{0xF09B};
constexpr IconGlyph kSparkle{0xE65F};
constexpr IconGlyph kSmile{0xE7F2};
constexpr IconGlyph kHandshake{0xEBCB};

// Buttons left to right, wrapping to further centred lines, 8 apart.
class WrapRow : public QWidget {
 public:
  explicit WrapRow(QWidget* parent) : QWidget(parent) {}
  void add(QWidget* w) {
    w->setParent(this);
    items_.append(w);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override {
    int w = 0;
    // Measures for a single line: three buttons 100 wide give 316, and place() with that same
    // width does not wrap.
    for (QWidget* i : items_) w += i->sizeHint().width() + (w ? 8 : 0);
    return {w, place(w, false)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // One routine both measures and positions, so the height promised matches the lines laid out. At
  // width 250 with three buttons of 100 by 40, the second brings used to 208, while the third
  // would need 316 and starts a new line. The first line begins at x 21, the second at 75, and the
  // result is 40 + 8 + 40 = 88.
  int place(int width, bool apply) const {
    QList<QList<QWidget*>> lines{{}};
    int used = 0;
    for (QWidget* i : items_) {
      const int w = i->sizeHint().width();
      // An empty line takes a button of any width, so one wider than the row gets its own line.
      if (!lines.last().isEmpty() && used + 8 + w > width) {
        lines.append(QList<QWidget*>());
        used = 0;
      }
      used += (lines.last().isEmpty() ? 0 : 8) + w;
      lines.last().append(i);
    }
    int y = 0;
    for (const auto& line : lines) {
      // Without buttons the one initial line is empty; y stays 0 and the result is 0, not -8.
      if (line.isEmpty()) continue;
      int lineWidth = 0, lineHeight = 0;
      for (QWidget* i : line) {
        lineWidth += i->sizeHint().width() + (lineWidth ? 8 : 0);
        lineHeight = std::max(lineHeight, i->sizeHint().height());
      }
      // A line wider than the row starts at the left edge rather than at a negative x.
      int x = std::max(0, (width - lineWidth) / 2);
      for (QWidget* i : line) {
        if (apply) i->setGeometry(x, y, i->sizeHint().width(), lineHeight);
        x += i->sizeHint().width() + 8;
      }
      y += lineHeight + 8;
    }
    return std::max(0, y - 8);
  }
  QList<QWidget*> items_;
};

}  // namespace

PhotoActionSheet::PhotoActionSheet(PhotoActionSheetParams params, QWidget* parent) : QWidget(parent) {
  background_ = params.backgroundColor.value_or(secondaryColor(this));
  // A light background, with a luminance above 0.5, gets the container text colour, a darker one
  // the colour for primary surfaces.
  titleColor_ = relativeLuminance(background_) > 0.5 ? onPrimaryContainerOf(this) : onPrimaryColor(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  TextOptions titleOptions = textOptions(titleColor_, Qt::AlignCenter);
  titleOptions.fontWeight = 700;
  auto* title = new TitleText(params.title, titleOptions, this);
  title->setObjectName(QStringLiteral("photoSheetTitle"));
  column->addWidget(title);
  column->addSpacing(24);
  // Adding the preview to the layout makes the sheet its parent. Without a preview both gaps
  // remain, 48 pixels together.
  if (params.preview) column->addWidget(params.preview, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  auto* row = new WrapRow(this);
  QPointer<PhotoActionSheet> self(this);
  // Captures by reference because it runs just within this constructor. The press handler outlives
  // it and so holds a copy of the action and a guarded pointer to the sheet.
  auto add = [&](const QString& label, IconGlyph icon, bool outline, std::function<void()> action) {
    ButtonParams b;
    b.label = label;
    b.icon = icon;
    if (outline) {
      b.borderColor = params.accentColor;
    } else {
      b.backgroundColor = params.accentColor;
    }
    b.onPressed = [self, action] {
      // Closed first: a file chooser or the camera opens with the sheet gone.
      if (self) closeCurrentRoute(self);
      action();
    };
    QWidget* button = outline ? makeOutlineButton(std::move(b), row) : makeFilledButton(std::move(b), row);
    row->add(button);
    buttons_.append({label, button});
  };
  // The order of these calls is the button order. Deleting needs a picture as well as a callback:
  // with hasPicture false and just onDelete and onUpload set, "Hochladen" alone appears.
  if (params.hasPicture && params.onDelete) add(QStringLiteral("Löschen"), icons::deleteIcon, true, params.onDelete);
  if (params.onTakePhoto) add(QStringLiteral("Fotografieren"), kCamera, false, params.onTakePhoto);
  if (params.onUpload) add(QStringLiteral("Hochladen"), kUpload, false, params.onUpload);
  if (params.onCreateAvatar) add(QStringLiteral("Avatar erstellen"), kSparkle, false, params.onCreateAvatar);
  if (buttons_.isEmpty()) {
    // The row is a child of the sheet but in no layout at this point, so it has to be hidden.
    row->hide();
  } else {
    column->addWidget(row);
  }
}

QStringList PhotoActionSheet::buttonLabels() const {
  QStringList out;
  for (const auto& [label, _] : buttons_) out << label;
  return out;
}

QWidget* PhotoActionSheet::button(const QString& label) const {
  for (const auto& [l, w] : buttons_)
    if (l == label) return w;
  return nullptr;
}

void PhotoActionSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 24, 24);
  p.fillPath(shape, background_);
}

QCoro::Task<void> showPhotoActionSheet(QWidget* context, PhotoActionSheetParams params) {
  AppDialogParams dialog;
  dialog.kind = DialogAlertKind::panel;
  // Read before params is moved into the sheet below, while the caller's colour is still there.
  dialog.backgroundColor = params.backgroundColor.value_or(secondaryColor(context));
  dialog.hideButtons = true;
  dialog.body = new PhotoActionSheet(std::move(params));
  QPointer<AppDialog> opened = AppDialog::open(context, std::move(dialog));
  if (!opened) co_return;
  co_await qCoro(opened.data(), &AppDialog::finished);
}

// ---- print format ----

QSizeF printFormatPageOutline(AppointmentPrintFormat format) {
  // A4 gives about 31.1 by 44, A5 21.9 by 31 and A6 15.6 by 22; a value other than a4 and a5 falls
  // to the last case.
  const qreal height = format == AppointmentPrintFormat::a4 ? 44 : format == AppointmentPrintFormat::a5 ? 31 : 22;
  return {height / 1.414, height};
}

namespace {

class PrintFormatTile : public QWidget {
 public:
  PrintFormatTile(AppointmentPrintFormat format, bool selected, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), format_(format), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("print_format_") + storedName(format));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8 + 2, 12 + 2, 8 + 2, 12 + 2);
    column->setSpacing(0);
    // Keeps free the 48 pixels in which paintEvent() draws the page, plus 8 above the label. The
    // top margin of 14 and the 48 recur there and must change together.
    column->addSpacing(48 + 8);
    label_ = new BodyText(label(format), textOptions(std::nullopt, Qt::AlignCenter), this);
    description_ = new SmallText(subtitle(format), textOptions(std::nullopt, Qt::AlignCenter), this);
    column->addWidget(label_);
    column->addWidget(description_);
    // Comes last, since it reads the options of both labels.
    setSelected(selected);
  }
  void setSelected(bool on) {
    selected_ = on;
    const QColor accent = on ? primaryColor(this) : onPrimaryColor(this);
    // Changing a copy of the current options keeps the centring set in the constructor.
    TextOptions o = label_->options();
    o.color = accent;
    label_->setOptions(o);
    o = description_->options();
    o.color = accent;
    description_->setOptions(o);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor on = onPrimaryColor(this);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(selected_ ? on : withOpacity(on, 0.4), 1.5));
    p.setBrush(selected_ ? on : withOpacity(on, 0.08));
    p.drawRoundedRect(box, 16, 16);
    const QSizeF page = printFormatPageOutline(format_);
    const qreal top = 12 + 2;
    // The pages stand on a common base line at 14 + 48 = 62: A4 starts at 18, A6 at 40.
    const QRectF outline(width() / 2.0 - page.width() / 2, top + 48 - page.height(), page.width(), page.height());
    p.setPen(QPen(selected_ ? primaryColor(this) : on, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outline.adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A press dragged off the tile before the release does not count as a tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  AppointmentPrintFormat format_;
  bool selected_;
  std::function<void()> onTap_;
  ThemedText* label_;
  ThemedText* description_;
};

}  // namespace

PrintFormatChoice::PrintFormatChoice(AppointmentPrintFormat value, std::function<void(AppointmentPrintFormat)> onChanged,
                                     QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (AppointmentPrintFormat f : {AppointmentPrintFormat::a4, AppointmentPrintFormat::a5, AppointmentPrintFormat::a6}) {
    // A tap reports the format without moving the selection; the tiles change when the owner calls
    // setValue().
    auto* tile = new PrintFormatTile(f, f == value_, [this, f] {
      if (onChanged_) onChanged_(f);
    }, this);
    tiles_.append(tile);
    row->addWidget(tile, 1);
  }
}

void PrintFormatChoice::setValue(AppointmentPrintFormat value) {
  value_ = value;
  // Compares position with enum value, and tile() indexes the same way: a4, a5 and a6 must be 0, 1
  // and 2, the order in which the constructor adds them.
  for (int i = 0; i < tiles_.size(); ++i) static_cast<PrintFormatTile*>(tiles_[i])->setSelected(i == int(value));
}

QWidget* PrintFormatChoice::tile(AppointmentPrintFormat format) const { return tiles_.value(int(format)); }

QString printFormatQuestion(bool forDownload) {
  return QStringLiteral("In welchem Format sollen die Termine ") +
         (forDownload ? QStringLiteral("gespeichert") : QStringLiteral("gedruckt")) +
         QStringLiteral(" werden? Die Wahl gilt für die ganze Praxis und lässt sich unter Praxis › Einstellungen ändern.");
}

AppDialogParams printFormatDialogParams(std::shared_ptr<AppointmentPrintFormat> format, bool forDownload) {
  AppDialogParams p;
  p.title = QStringLiteral("Papierformat");
  p.message = printFormatQuestion(forDownload);
  p.kind = DialogAlertKind::message;
  // Each tap writes the holder and redraws the tiles from it.
  auto shown = std::make_shared<QPointer<PrintFormatChoice>>();
  // format must not be null. The closure is needed before the widget exists, so it reaches the
  // widget through shown, which is filled right after. setValue() does not call back, so a tap
  // cannot loop.
  auto* choice = new PrintFormatChoice(*format, [format, shown](AppointmentPrintFormat tapped) {
    *format = tapped;
    if (*shown) (*shown)->setValue(*format);
  });
  *shown = choice;
  p.body = choice;
  p.confirmLabel = forDownload ? QStringLiteral("Herunterladen") : QStringLiteral("Drucken");
  p.confirmIcon = forDownload ? icons::download : icons::print;
  p.cancelLabel = QStringLiteral("Abbrechen");
  return p;
}

QCoro::Task<bool> showPrintFormatDialog(QWidget* context, std::shared_ptr<AppointmentPrintFormat> format,
                                        bool forDownload) {
  // A dialog closed without an answer counts as not confirmed.
  auto answer = co_await showAppDialog(context, printFormatDialogParams(std::move(format), forDownload));
  co_return answer.value_or(false);
}

// ---- salutation ----

SalutationChoice::SalutationChoice(std::optional<Salutation> value, std::function<void(Salutation)> onChanged,
                                   bool onPrimarySurface, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  TextOptions o;
  if (onPrimarySurface) o.color = onPrimaryColor(this);
  column->addWidget(new SubtitleText(QStringLiteral("Wie möchten Sie angesprochen werden?"), o, this));
  column->addSpacing(4);
  column->addWidget(new BodyText(
      QStringLiteral("Ihre Praxis fragt einmal nach — die Antwort gilt für alle Nachrichten und Formulare."), o, this));
  column->addSpacing(16);
  // An empty value equals neither salutation, so both cells then start unselected.
  auto* du = new OptionCell(kSmile, QStringLiteral("Du"),
                            QStringLiteral("Locker und persönlich. „Hallo Maria, dein Termin …\""),
                            value == Salutation::informal, [onChanged] {
                              if (onChanged) onChanged(Salutation::informal);
                            },
                            this);
  du->setObjectName(QStringLiteral("salutation_informal"));
  column->addWidget(du);
  column->addSpacing(8);
  auto* sie = new OptionCell(kHandshake, QStringLiteral("Sie"),
                             QStringLiteral("Formell und klassisch. „Guten Tag Frau Weber, Ihr Termin …\""),
                             value == Salutation::formal, [onChanged] {
                               if (onChanged) onChanged(Salutation::formal);
                             },
                             this);
  sie->setObjectName(QStringLiteral("salutation_formal"));
  column->addWidget(sie);
}

QWidget* SalutationChoice::option(Salutation salutation) const {
  // Finds the cell by the object name given in the constructor, so a name changed there must
  // change here too.
  return findChild<QWidget*>(salutation == Salutation::informal ? QStringLiteral("salutation_informal")
                                                                : QStringLiteral("salutation_formal"));
}

}  // namespace tolvane::ui
