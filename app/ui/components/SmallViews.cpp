/*
 * Builds small independent views and opens the multi-select list. The PDF view starts its load
 * while being constructed, shows a spinner meanwhile and then swaps it for the preview or a
 * notice, both through the same content slot. The appointment name fixes its text at construction
 * but breaks it into lines anew for each width, and its height and its painting rely on the same
 * line breaking so that they agree.
 */
#include "ui/components/SmallViews.h"

#include "model/Patient.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/images/CircularProgress.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::ui {

QString compiledAppVersion() { return QStringLiteral(TOLVANE_VERSION_NAME); }

QString versionLabelText(const QString& version) {
  return version.isEmpty() ? QString() : QStringLiteral("Version ") + version;
}

VersionLabel::VersionLabel(QColor color, QString version, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const QString text = versionLabelText(version);
  // Without a version no child is made, and text() then finds none and returns an empty string.
  if (!text.isEmpty()) column->addWidget(new SmallText(text, textOptions(color), this));
}

QString VersionLabel::text() const {
  auto* label = findChild<SmallText*>();
  return label ? label->text() : QString();
}

AnchoredPanelLayer* openMultiSelectDropdown(QWidget* field, QVariantList options, QVariantList selected,
                                            std::function<QString(const QVariant&)> label,
                                            std::function<void(const QVariant&, bool)> onChanged) {
  auto* list = new CheckListMenu(std::move(options), std::move(selected), std::move(label), std::move(onChanged));
  return AnchoredPanelLayer::open(field, list, std::nullopt);
}

SentItemPdfView::SentItemPdfView(SentItemPdfLoader loader, QColor background, QColor progressColor,
                                 std::function<QWidget*(QWidget*, PdfPageRenderer)> preview, QWidget* parent)
    : QWidget(parent), background_(background), preview_(std::move(preview)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* waiting = new QWidget(this);
  waiting->setAutoFillBackground(true);
  QPalette pal = waiting->palette();
  pal.setColor(QPalette::Window, background_);
  waiting->setPalette(pal);
  auto* centre = new QVBoxLayout(waiting);
  centre->addWidget(new CircularProgress(0, progressColor, 4, waiting), 0, Qt::AlignCenter);
  // The spinner must be in place before the load starts, because the coroutine runs at once up to
  // its first suspension. With an empty loader it gets to the notice before this constructor
  // returns; stateChanged is then emitted before a caller can connect, and state() tells the
  // result.
  setContent(waiting);
  run(std::move(loader));
}

void SentItemPdfView::setContent(QWidget* content) {
  if (content_) {
    // Hidden at once so that old and new content do not share the layout until the event loop
    // deletes the old one.
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  layout()->addWidget(content_);
  content_->show();
}

// The loader is taken by value so that it lives in the coroutine's frame while the load is
// suspended; a reference could outlast its target.
QCoro::Task<void> SentItemPdfView::run(SentItemPdfLoader loader) {
  QPointer<SentItemPdfView> self(this);
  std::optional<PdfPageRenderer> renderer;
  try {
    if (loader) renderer = co_await loader();
  } catch (...) {
    renderer.reset();  // a failed load shows the notice, never an endless spinner
  }
  // The view may be destroyed during the wait, so this test has to come before any member is
  // touched.
  if (!self) co_return;
  // Three things can be absent: the loader's result, the function inside it and the preview
  // factory. Each of them leads to the notice.
  if (renderer && *renderer && preview_) {
    state_ = State::preview;
    setContent(preview_(this, *renderer));
  } else {
    state_ = State::none;
    auto* notice = new QWidget(this);
    notice->setAutoFillBackground(true);
    QPalette pal = notice->palette();
    pal.setColor(QPalette::Window, primaryColor(this));
    notice->setPalette(pal);
    auto* box = new QVBoxLayout(notice);
    box->setContentsMargins(16, 16, 16, 16);
    box->addWidget(new BodyText(kNoPdfText, textOptions(onPrimaryColor(this)), notice));
    setContent(notice);
  }
  // Emitted last, so listeners find the new state and the new content already in place.
  Q_EMIT stateChanged();
}

AppointmentNameText::AppointmentNameText(const Patient* patient, AppointmentNameVariant variant, int maxLines,
                                         QWidget* parent)
    : QWidget(parent), text_(appointmentDisplayName(patient, variant)), variant_(variant), maxLines_(maxLines) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int AppointmentNameText::lineLimit() const {
  // The stacked variant ignores maxLines; for the others a limit of 0 or less counts as 1.
  return variant_ == AppointmentNameVariant::initialsStacked ? 2 : std::max(1, maxLines_);
}

QStringList AppointmentNameText::linesFor(int width) const {
  const QFont font = secondarySmallTextStyle(this).font();
  if (variant_ == AppointmentNameVariant::initialsStacked) {
    // Only the text's own line breaks; no soft wrap.
    const QFontMetrics fm(font);
    // Each line is shortened on its own, and a third one is dropped: "A\nB\nC" shows A and B.
    QStringList lines = text_.split(QLatin1Char('\n')).mid(0, 2);
    for (QString& l : lines) l = fm.elidedText(l, Qt::ElideRight, std::max(1, width));
    return lines;
  }
  return layoutText(text_, font, std::max(1, width), lineLimit(), TextOverflow::ellipsis).lines;
}

QStringList AppointmentNameText::shownLines() const { return linesFor(width()); }

// Counts the lines that would be drawn at this width, so a narrower width can give a taller widget
// up to the line limit.
int AppointmentNameText::heightForWidth(int width) const {
  const QFontMetrics fm(secondarySmallTextStyle(this).font());
  return int(linesFor(width).size()) * fm.height();
}

QSize AppointmentNameText::sizeHint() const {
  const QFontMetrics fm(secondarySmallTextStyle(this).font());
  int w = 0;
  // Measures the widest line between the text's own breaks, so the preferred width needs no soft
  // wrap.
  for (const QString& l : text_.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(l));
  return {w, heightForWidth(w)};
}

void AppointmentNameText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TextStyle style = secondarySmallTextStyle(this);
  p.setFont(style.font());
  p.setPen(style.color);
  const QFontMetrics fm(style.font());
  int y = 0;
  for (const QString& line : shownLines()) {
    p.drawText(QRect(0, y, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
    // The step must match the line height used in heightForWidth, or the last line would be cut
    // off or leave a gap.
    y += fm.height();
  }
}

}  // namespace tolvane::ui
