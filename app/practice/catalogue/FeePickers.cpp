/*
 * Builds the bodies of two chooser dialogs and the coroutines that show them and return what was
 * ticked. In both bodies a search change or a tick ends in rebuild(), which throws the rows away
 * and draws them again from the query and the selection set. The selection is therefore kept as
 * keys or ids outside the widgets, and a row is only a picture of it. On confirmation the dialog's
 * callback copies the selected entries into a result shared with the waiting coroutine.
 */
#include "practice/catalogue/FeePickers.h"

#include "model/Money.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FieldSupport.h"
#include "ui/fields/SelectField.h"
#include "ui/layout/Layout.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kPickerNoMatchIcon{0xEA76};  // search off

// The dialogs stand on the dark dialog surface: their texts take the theme's on-primary colour.
void useOnPrimaryText(QLabel* label, double opacity = 1.0) {
  // Works on a copy of the label's own palette, so only the text colour changes; an opacity below
  // 1 gives the weaker subtitles.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ui::withOpacity(ui::onPrimaryColor(label), opacity));
  label->setPalette(palette);
}

// A row with the box leading, a title and an optional subtitle; a tap
// anywhere on an active row toggles it.
class PickerCheckTile : public QWidget {
 public:
  PickerCheckTile(const QString& title, const QString& subtitle, bool ticked, std::function<void(bool)> onChanged,
            QWidget* parent)
      : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(12);
    // The box takes over the callback, and its active state later decides both the cursor and
    // whether a tap on the tile counts.
    box_ = new ui::CheckboxRow(ticked, std::move(onChanged), true, std::nullopt, this);
    line->addWidget(box_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* t = new QLabel(title, this);
    t->setWordWrap(true);
    useOnPrimaryText(t);
    texts->addWidget(t);
    // Without a subtitle no label is made, so the block rows, which pass an empty one, keep no gap
    // under their title.
    if (!subtitle.isEmpty()) {
      auto* s = new QLabel(subtitle, this);
      useOnPrimaryText(s, 0.67);
      texts->addWidget(s);
    }
    line->addLayout(texts, 1);
    if (box_->active()) setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Passes a left-button release on the tile to the box, so the title and the margins work as part
  // of the checkbox. Other buttons and inactive rows do nothing.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && box_->active()) box_->tap();
  }

 private:
  ui::CheckboxRow* box_;
};

QFrame* pickerDivider(QWidget* parent) {
  auto* d = new QFrame(parent);
  d->setFrameShape(QFrame::HLine);
  d->setFixedHeight(1);
  const QString line = ui::cssColor(ui::withOpacity(ui::onPrimaryColor(parent), 0.16));
  d->setStyleSheet(QStringLiteral("color: %1; background: %1;").arg(line));
  return d;
}

// The icon and the text shown instead of an empty list; the text label is answered.
QLabel* pickerEmptyBox(const QString& text, QWidget* parent, QWidget*& box) {
  box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 24, 0, 24);
  column->setSpacing(8);
  auto* icon = new QLabel(ui::iconText(kPickerNoMatchIcon), box);
  icon->setFont(ui::iconFont(ui::IconStyle::outlined, 32));
  icon->setAlignment(Qt::AlignCenter);
  useOnPrimaryText(icon);
  column->addWidget(icon);
  auto* l = new QLabel(box);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  // The format is fixed before the text is set, so Qt does not have to guess whether the text is
  // markup.
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  useOnPrimaryText(l);
  column->addWidget(l);
  box->hide();
  return l;
}

// `list` receives the layout that takes the rows. Its parentWidget() is the inner box, which
// rebuild() uses as the parent of the tiles and dividers.
QScrollArea* pickerListArea(QWidget* parent, QVBoxLayout*& list) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumHeight(280);
  auto* box = new QWidget();
  box->setAutoFillBackground(false);
  list = new QVBoxLayout(box);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  scroll->setWidget(box);
  // Set again: the scroll area fills the widget it takes.
  box->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

}  // namespace

// ---- positions -----------------------------------------------------------------------

FeePositionPickerDialog::FeePositionPickerDialog(QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys,
                                                 QWidget* parent)
    : QWidget(parent), catalog_(std::move(catalog)), existing_(std::move(existingKeys)) {
  setObjectName(QStringLiteral("fee_position_picker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  ui::AppSearchFieldParams sp;
  sp.controller = &query_;
  sp.explanation = QStringLiteral(
      "Filtert die GebüH- und GOÄ-Positionen nach Bezeichnung, Ziffer oder Kürzel. Der Filter-Knopf grenzt auf eine "
      "der beiden Gebührenordnungen ein.");
  sp.emptyStateActionMode = true;
  // The search field and the closing of the chip row share toggleFilter(), which flips one flag,
  // so the panel can be opened and closed from either place.
  sp.emptyStateAction = [this] { toggleFilter(); };
  column->addWidget(new ui::AppSearchField(sp, this));

  ui::ChoiceChipsParams cp;
  cp.label = QStringLiteral("Filtern:");
  cp.filters = QList<ui::FilterChipEntry>{};
  cp.visible = false;
  cp.onClose = [this] { toggleFilter(); };
  filter_ = new ui::ChoiceChipsField(cp, this);
  column->addWidget(filter_);

  scroll_ = pickerListArea(this, list_);
  column->addWidget(scroll_, 1);
  empty_ = pickerEmptyBox(QStringLiteral("Keine passenden Positionen"), this, emptyBox_);
  column->addWidget(emptyBox_);
  // Connected after the chips, the list and the empty box exist, because rebuild() dereferences
  // all of them. The direct call after it draws the first state, before any typing.
  QObject::connect(&query_, &ui::TextController::changed, this, [this] { rebuild(); });
  rebuild();
}

FeePositionPickerDialog::~FeePositionPickerDialog() = default;

QList<HeilpraktikerCatalogEntry> FeePositionPickerDialog::visibleEntries() const {
  return visibleFeeEntries(catalog_, query_.text(), schedules_);
}

// Walks the whole catalogue rather than the visible rows, which gives catalogue order and keeps
// ticks that the search hides. The key is made of type and code alone, so entries that agree in
// both are ticked and returned together.
QList<HeilpraktikerCatalogEntry> FeePositionPickerDialog::selectedEntries() const {
  QList<HeilpraktikerCatalogEntry> out;
  for (const HeilpraktikerCatalogEntry& e : catalog_)
    if (selected_.contains(feePositionKey(e.type, e.code))) out << e;
  return out;
}

// Changes only whether the chips are shown. The chosen schedules stay in schedules_ and go on
// narrowing the list while the panel is closed.
void FeePositionPickerDialog::toggleFilter() {
  showFilter_ = !showFilter_;
  rebuild();
}

void FeePositionPickerDialog::setScheduleSelected(const QString& schedule, bool selected) {
  if (selected)
    schedules_.insert(schedule);
  else
    schedules_.remove(schedule);
  rebuild();
}

void FeePositionPickerDialog::setSelected(const QString& key, bool selected) {
  // Keeps present positions out of selected_ whatever the caller does, so selectedEntries() never
  // offers them a second time.
  if (existing_.contains(key)) return;
  if (selected)
    selected_.insert(key);
  else
    selected_.remove(key);
  rebuild();
}

QStringList FeePositionPickerDialog::rowTitles() const { return titles_; }
QStringList FeePositionPickerDialog::rowSubtitles() const { return subtitles_; }

// Redraws chips, rows and the two lists for rowTitles() and rowSubtitles() from the current state.
// The chips come first because they must stay usable when no position matches and the method
// returns early.
void FeePositionPickerDialog::rebuild() {
  QList<ui::FilterChipEntry> chips;
  for (const QString& schedule : {kGebuehSchedule, kGoaeSchedule})
    chips << ui::FilterChipEntry{schedule, schedules_.contains(schedule),
                                 [this, schedule](bool on) { setScheduleSelected(schedule, on); }};
  filter_->setFilters(chips);
  filter_->setPanelVisible(showFilter_);

  // A tick arrives here from inside the tile's own callback (box, setSelected, rebuild), so the
  // tile being replaced is still running and must not be destroyed on the spot.
  ui::clearLayoutLater(list_);
  titles_.clear();
  subtitles_.clear();
  const QList<HeilpraktikerCatalogEntry> shown = visibleEntries();
  // Exactly one of the scroll area and the empty box is visible after this pair.
  scroll_->setVisible(!shown.isEmpty());
  emptyBox_->setVisible(shown.isEmpty());
  if (shown.isEmpty()) return;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const HeilpraktikerCatalogEntry& e = shown[i];
    const QString key = feePositionKey(e.type, e.code);
    const QString title = e.type + QLatin1Char(' ') + e.code + QStringLiteral(" – ") + e.name;
    const bool present = existing_.contains(key);
    const QString subtitle =
        present ? QStringLiteral("Bereits im Block") : QStringLiteral("Höchstsatz ") + formatEuroPlain(e.priceMaxCents);
    std::function<void(bool)> onChanged;
    // A position already in the block keeps an empty callback. It is drawn as ticked, yet its key
    // is not in selected_, so it is shown without becoming part of the answer.
    if (!present) onChanged = [this, key](bool on) { setSelected(key, on); };
    auto* tile = new PickerCheckTile(title, subtitle, present || selected_.contains(key), std::move(onChanged),
                               list_->parentWidget());
    tile->setObjectName(QStringLiteral("fee_position_") + key);
    list_->addWidget(tile);
    // Dividers stand only between rows: three rows get two.
    if (i + 1 < shown.size()) list_->addWidget(pickerDivider(list_->parentWidget()));
    titles_ << title;
    subtitles_ << subtitle;
  }
  // Clearing the layout removed the earlier stretch too, so it is added again to keep a short list
  // at the top.
  list_->addStretch(1);
}

// ---- blocks --------------------------------------------------------------------------

ServiceBlockPickerDialog::ServiceBlockPickerDialog(QList<HeilpraktikerServiceBlock> blocks, QWidget* parent)
    : QWidget(parent), blocks_(std::move(blocks)) {
  setObjectName(QStringLiteral("service_block_picker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  ui::AppSearchFieldParams sp;
  sp.controller = &query_;
  sp.explanation = QStringLiteral("Filtert die Leistungsblöcke der Praxis nach ihrem Namen.");
  column->addWidget(new ui::AppSearchField(sp, this));
  scroll_ = pickerListArea(this, list_);
  column->addWidget(scroll_, 1);
  empty_ = pickerEmptyBox(QStringLiteral("Keine passenden Leistungsblöcke"), this, emptyBox_);
  column->addWidget(emptyBox_);
  QObject::connect(&query_, &ui::TextController::changed, this, [this] { rebuild(); });
  rebuild();
}

ServiceBlockPickerDialog::~ServiceBlockPickerDialog() = default;

QList<HeilpraktikerServiceBlock> ServiceBlockPickerDialog::visibleBlocks() const {
  return visibleServiceBlocks(blocks_, query_.text());
}

// Goes through all blocks in their given order, including those the search hides. A block without
// an id cannot be ticked and is left out.
QList<HeilpraktikerServiceBlock> ServiceBlockPickerDialog::selectedBlocks() const {
  QList<HeilpraktikerServiceBlock> out;
  for (const HeilpraktikerServiceBlock& b : blocks_)
    if (b.id && selected_.contains(*b.id)) out << b;
  return out;
}

void ServiceBlockPickerDialog::setSelected(qint64 id, bool selected) {
  if (selected)
    selected_.insert(id);
  else
    selected_.remove(id);
  rebuild();
}

QStringList ServiceBlockPickerDialog::rowTitles() const { return titles_; }

// Same scheme as the position chooser, with the id as the lasting identity of a row. Since
// selected_ survives, a block ticked before a search is still ticked when the search is cleared.
void ServiceBlockPickerDialog::rebuild() {
  ui::clearLayoutLater(list_);
  titles_.clear();
  const QList<HeilpraktikerServiceBlock> shown = visibleBlocks();
  scroll_->setVisible(!shown.isEmpty());
  emptyBox_->setVisible(shown.isEmpty());
  if (shown.isEmpty()) return;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const HeilpraktikerServiceBlock& b = shown[i];
    const qint64 id = *b.id;
    auto* tile = new PickerCheckTile(b.name, QString(), selected_.contains(id),
                               [this, id](bool on) { setSelected(id, on); }, list_->parentWidget());
    tile->setObjectName(QStringLiteral("service_block_choice_") + QString::number(id));
    list_->addWidget(tile);
    if (i + 1 < shown.size()) list_->addWidget(pickerDivider(list_->parentWidget()));
    titles_ << b.name;
  }
  list_->addStretch(1);
}

// ---- the dialogs ---------------------------------------------------------------------

QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>> showFeePositionPicker(
    QWidget* context, QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys) {
  auto* body = new FeePositionPickerDialog(std::move(catalog), std::move(existingKeys));
  // Shared by the callback and this coroutine. It starts without a value and gets one only in
  // onConfirm, so confirming with no ticks yields an empty list while cancelling yields no value.
  auto result = std::make_shared<std::optional<QList<HeilpraktikerCatalogEntry>>>();
  QPointer<FeePositionPickerDialog> guard(body);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Positionen hinzufügen");
  p.kind = ui::DialogAlertKind::panel;
  p.width = 560;
  p.body = body;
  p.confirmLabel = QStringLiteral("Übernehmen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = [guard, result] {
    // Reads the selection while the body still exists; the QPointer turns null if the body was
    // destroyed first, and the result then stays without a value.
    if (guard) *result = guard->selectedEntries();
  };
  co_await ui::showAppDialog(context, std::move(p));
  co_return *result;
}

QCoro::Task<std::optional<QList<HeilpraktikerServiceBlock>>> showServiceBlockPicker(
    QWidget* context, QList<HeilpraktikerServiceBlock> blocks) {
  auto* body = new ServiceBlockPickerDialog(std::move(blocks));
  auto result = std::make_shared<std::optional<QList<HeilpraktikerServiceBlock>>>();
  QPointer<ServiceBlockPickerDialog> guard(body);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Block übernehmen");
  p.kind = ui::DialogAlertKind::panel;
  p.width = 520;
  p.body = body;
  p.confirmLabel = QStringLiteral("Übernehmen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // The same hand-over as for the positions: only this callback fills the result, so every other
  // way of closing leaves it without a value.
  p.onConfirm = [guard, result] {
    if (guard) *result = guard->selectedBlocks();
  };
  co_await ui::showAppDialog(context, std::move(p));
  co_return *result;
}

}  // namespace tolvane::practice
