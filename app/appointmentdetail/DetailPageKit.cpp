/*
 * Small building blocks for the detail page: labels, value rows, cards, wording for stored values
 * and an options dialog. The widget builders set object names made from the visible label or
 * title, so renaming a caption also renames the widget. Most return a widget without a parent,
 * which the caller's layout then takes over. openOptions differs in that it opens its dialog
 * itself and reports the choice through a callback.
 */
#include "appointmentdetail/DetailPageKit.h"

#include "appointments/AppointmentStatusRules.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"
#include "shell/routing/Navigator.h"
#include "ui/cards/DetailRows.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Theme.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::appointmentdetail {

ui::IconGlyph glyph(AppointmentIndicatorKind kind) {
  const IndicatorGlyph g = glyphOf(kind);
  // Any style other than rounded is drawn outlined.
  return ui::IconGlyph{g.codePoint, g.style == GlyphStyle::rounded ? ui::IconStyle::rounded : ui::IconStyle::outlined};
}

QLabel* text(const QString& value, QWidget* parent, int pointSize, bool bold, bool muted) {
  auto* l = new QLabel(value, parent);
  QFont f = l->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  l->setFont(f);
  l->setWordWrap(true);
  l->setStyleSheet(muted ? QStringLiteral("color: #5F6368;") : QStringLiteral("color: #1C1B1F;"));
  return l;
}

// A text on the page's coloured background, above the cards.
QLabel* lightText(const QString& value, QWidget* parent, int pointSize, bool bold) {
  QLabel* l = text(value, parent, pointSize, bold);
  // Replaces the dark style sheet that text() has just set, so it has to come after that call.
  l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,230);"));
  return l;
}

// A labelled read-only value, tappable when it has a handler.
QWidget* valueField(const QString& label, const QString& value, std::function<void()> onTap, bool multiLine) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("value_") + label);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 4, 0, 4);
  l->setSpacing(2);
  l->addWidget(text(label, box, 8, false, true));
  // With a handler the value becomes a flat button dressed as text, which brings keyboard focus
  // and a click signal; without one it is a plain label.
  if (onTap) {
    auto* button = new QPushButton(value, box);
    button->setObjectName(QStringLiteral("tap_") + label);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; font-size: 11pt;"
                                         " color: #1C1B1F; background: transparent; }"
                                         "QPushButton:hover { text-decoration: underline; }"
                                         "QPushButton:disabled { color: #80868B; }"));
    QObject::connect(button, &QPushButton::clicked, box, [onTap] { onTap(); });
    l->addWidget(button);
  } else {
    QLabel* v = text(value, box, 11);
    v->setWordWrap(multiLine || true);
    l->addWidget(v);
  }
  return box;
}

// The add button of a card: "<label> Hinzufügen".
QWidget* addButton(const QString& label, std::function<void()> onTap) {
  auto* button = new QPushButton(label + QStringLiteral(" Hinzufügen"));
  button->setObjectName(QStringLiteral("add_") + label);
  button->setCursor(Qt::PointingHandCursor);
  // Without a handler the button stays visible but disabled, in the grey of its :disabled style.
  button->setEnabled(bool(onTap));
  button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: 1px dashed #9AA0A6; border-radius: 8px;"
                                       " padding: 6px 10px; color: #00606F; background: transparent; }"
                                       "QPushButton:disabled { color: #80868B; }"));
  if (onTap) QObject::connect(button, &QPushButton::clicked, button, [onTap] { onTap(); });
  return button;
}

// Stacks the rows in the given order and takes them over. Null entries are skipped, so a caller
// can pass a row that doesn't apply as nullptr.
QWidget* column(QList<QWidget*> rows) {
  auto* box = new QWidget;
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(6);
  for (QWidget* r : rows)
    if (r) l->addWidget(r);
  return box;
}

// Glass and blur are switched off for all cards made here; the optional values go through as they
// are, without defaults of their own.
QWidget* card(const QString& title, ui::IconGlyph icon, QWidget* body, std::optional<QColor> accent,
              std::optional<int> badge, std::optional<QColor> badgeColor,
              std::function<void()> onTap, std::optional<QString> subtitle) {
  ui::TintedCardParams p;
  p.title = title;
  p.titleIcon = icon;
  p.padding = QMargins(16, 12, 16, 12);
  p.glass = false;
  p.blur = false;
  p.color = accent;
  p.badgeCount = badge;
  p.badgeColor = badgeColor;
  p.onTap = std::move(onTap);
  p.subtitle = std::move(subtitle);
  auto* c = new ui::TintedCard(p, body);
  c->setObjectName(QStringLiteral("card_") + title);
  return c;
}

QString insuranceLabel(const std::optional<QString>& stored) {
  const auto type = insuranceTypeFromStored(stored);
  // A stored value that gives no type shows as a dash.
  if (!type) return QStringLiteral("-");
  switch (*type) {
    case InsuranceType::private_:
      return QStringLiteral("Privat");
    case InsuranceType::law:
      return QStringLiteral("Gesetzlich");
    case InsuranceType::professionalAssociation:
      return QStringLiteral("Berufsgenossenschaft");
    case InsuranceType::selfPayer:
      return QStringLiteral("Selbstzahler");
    case InsuranceType::other:
      return QStringLiteral("Sonstige");
  }
  // The switch has no default, so a compiler that warns about unhandled enum values can point here
  // when a type is added. Until it has a case, such a type shows the dash.
  return QStringLiteral("-");
}

// The checks run from the most specific to the general. A planned appointment from 09:00 to 09:30
// counts as running at 09:00 and at 09:29, but no longer at 09:30, since the start is included and
// the end is not. What neither check catches gets the label of its stored status.
QString statusText(const Appointment& a, const DateTime& now) {
  if (isPastPlannedAppointment(a, now)) return QStringLiteral("Status fehlt");
  if (a.status == QLatin1String("planned") && !a.start.isAfter(now) && a.end.isAfter(now))
    return QStringLiteral("Findet gerade statt");
  return label(appointmentStatusFromStored(a.status));
}

void pushRoute(QWidget* from, shell::RouteObject route) {
  // Without a navigator for this widget the route is dropped silently.
  if (shell::Navigator* navigator = shell::navigatorOf(from)) navigator->navigate(std::move(route));
}

namespace {

QIcon dotIcon(const QColor& colour) {
  constexpr int kSize = 14;
  QPixmap pixmap(kSize, kSize);
  // A new pixmap holds undefined pixels, so it is cleared before the circle is drawn.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(0, 0, kSize, kSize));
  return QIcon(pixmap);
}

// The symbol at 20 pixels in the theme's primary colour, sharp on a
// high-density screen.
QIcon glyphIcon(ui::IconGlyph glyph, const QWidget* context) {
  constexpr int kSize = 20;
  // 40 by 40 real pixels at a ratio of 2 give the painter a 20 by 20 area. The ratio must be set
  // before the painter opens, or the symbol would fill just a quarter of the pixmap.
  QPixmap pixmap(kSize * 2, kSize * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // The colour is painted into the icon, so a later theme change doesn't reach it.
  ui::paintIcon(painter, QRectF(0, 0, kSize, kSize), glyph, kSize, ui::themeOf(context).colors.primary);
  return QIcon(pixmap);
}

}  // namespace

ui::AppDialog* openOptions(QWidget* context, const QString& title, const QList<Option>& options,
                           std::function<void(int)> onPick, std::optional<QString> emptyText, OptionsLook look) {
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  // The buttons are wired before the dialog exists, so their handlers share this slot, which is
  // filled once the dialog opens. The QPointer in it turns null when the dialog is deleted.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  if (options.isEmpty() && emptyText) l->addWidget(text(*emptyText, body));
  for (int i = 0; i < options.size(); ++i) {
    const Option& o = options[i];
    // A current option "Privat" with a note reads "Privat  ✓" and has the note on a second line.
    QString caption = o.label + (o.current ? QStringLiteral("  ✓") : QString());
    if (o.note) caption += QLatin1Char('\n') + *o.note;
    auto* b = new QPushButton(caption, body);
    b->setObjectName(QStringLiteral("option_") + o.label);
    b->setEnabled(o.enabled);
    // The dot wins when an option carries both a dot and an icon.
    if (o.dot) {
      b->setIcon(dotIcon(*o.dot));
      b->setIconSize(QSize(14, 14));
    } else if (o.icon) {
      b->setIcon(glyphIcon(*o.icon, context));
      b->setIconSize(QSize(20, 20));
    }
    b->setStyleSheet(o.current ? QStringLiteral("QPushButton { text-align: left; padding: 8px; background: #E3F2F5; color: #17302C; }")
                               : QStringLiteral("QPushButton { text-align: left; padding: 8px; }"));
    // Reports the position in `options`, so equal labels stay distinguishable. onPick runs before
    // the dialog closes; the slot is read again afterwards, in case the callback has already led
    // to its deletion.
    QObject::connect(b, &QPushButton::clicked, body, [dialog, onPick, i] {
      if (onPick) onPick(i);
      if (*dialog) (*dialog)->closeWith(true);
    });
    l->addWidget(b);
  }
  ui::AppDialogParams p;
  p.title = title;
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  if (look.maxHeight) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("options_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the body, so from here on the dialog must be given the
    // scroll area instead.
    scroll->setWidget(body);
    scroll->setMaximumHeight(*look.maxHeight);
    // The dialog's own surface shows through the list.
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget turns this property on for its widget, so it has to be cleared after that call.
    body->setAutoFillBackground(false);
    p.body = scroll;
  }
  p.confirmLabel = QStringLiteral("OK");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.showConfirm = look.confirm;
  p.hideButtons = !look.buttons;
  *dialog = ui::AppDialog::open(context, std::move(p));
  return *dialog;
}

}  // namespace tolvane::appointmentdetail
