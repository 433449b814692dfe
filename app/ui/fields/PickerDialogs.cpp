/*
 * Builds and opens two filtering dialogs: one gathers a multi-selection and hands it over on
 * confirm, the other closes and reports as soon as a row is tapped. Both bodies keep their setup
 * and turn typed text into a normalised query; when that query changes, rebuild() works out the
 * visible entries and creates the rows anew. Rows hold no selection state of their own: they get a
 * label, a current flag and a callback that leads back to the body. Indices rather than entries
 * travel between rows, bodies and callers, so the lists in the setup must keep their order while a
 * dialog is open.
 */
#include "ui/fields/PickerDialogs.h"

#include "ui/feedback/TextController.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FieldIcons.h"
#include "ui/layout/Layout.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {

constexpr int kListMaxHeight = 360;
constexpr int kSearchPickerMaxWidth = 480;

// The scrolling column of rows under the search field, at most 360 high,
// with the "Keine Treffer." line in its place when nothing is shown.
QWidget* buildList(QWidget* parent, QWidget** list, QVBoxLayout** listLayout, QLabel** empty) {
  // The holder owns both the scroll area and the empty label and stacks them in one column. The
  // bodies' rebuild() shows one and hides the other, so they never share the space.
  auto* holder = new QWidget(parent);
  auto* col = new QVBoxLayout(holder);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* scroll = new QScrollArea(holder);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMaximumHeight(kListMaxHeight);
  // The second selector follows scroll area, viewport, list, so the dialog's own colour shows
  // through behind the rows.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  *list = new QWidget();
  (*list)->setAttribute(Qt::WA_TranslucentBackground);
  *listLayout = new QVBoxLayout(*list);
  (*listLayout)->setContentsMargins(0, 0, 0, 0);
  (*listLayout)->setSpacing(0);
  // The scroll area takes ownership here and reparents the list to its viewport. Both rebuild()
  // methods rely on this nesting when they climb two parents from the list to reach the scroll
  // area.
  scroll->setWidget(*list);
  scroll->viewport()->setAutoFillBackground(false);
  col->addWidget(scroll);
  *empty = new QLabel(QStringLiteral("Keine Treffer."), holder);
  QPalette pal = (*empty)->palette();
  pal.setColor(QPalette::WindowText, onPrimaryColor(parent));
  (*empty)->setPalette(pal);
  (*empty)->setFont(themeOf(parent).text.bodyLarge.font());
  (*empty)->hide();
  col->addWidget(*empty);
  return holder;
}

// Layout items without a widget are skipped, which leaves out the stretch that rebuild() adds
// after the last row.
QList<QWidget*> rowsOf(QVBoxLayout* layout) {
  QList<QWidget*> out;
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget()) out.append(w);
  return out;
}

AppSearchField* searchFieldFor(TextController* controller, bool autofocus, std::optional<QString> explanation,
                               QWidget* parent) {
  AppSearchFieldParams p;
  p.controller = controller;
  p.autofocus = autofocus;
  p.explanation = std::move(explanation);
  auto* field = new AppSearchField(p, parent);
  return field;
}

// Drawn in the theme from outside a paper-like form, whatever the window
// around the dialog uses.
AppDialog* openInOuterTheme(QWidget* context, AppDialogParams params) {
  // The theme is read from the opening widget, since the dialog has no scope yet. The card colour
  // must be in the params before open(), while the scope needs the finished dialog and so comes
  // after it; update() then repaints with that scope in place.
  const Theme outer = outerThemeOf(context);
  params.backgroundColor = outer.colors.primary;
  AppDialog* dialog = AppDialog::open(context, std::move(params));
  new ThemeScope(dialog, outer);
  dialog->update();
  return dialog;
}

}  // namespace

// The dialogs rebuild only when the query itself changes.
static bool takeNewQuery(QString& query, const QString& text) {
  // Compares normalised queries, not raw text: going from "Knie" to "knie " gives "knie" both
  // times, so the answer is false and the rows stay as they are.
  const QString next = pickerQuery(text);
  if (next == query) return false;
  query = next;
  return true;
}

QString pickerQuery(const QString& text) { return text.trimmed().toLower(); }

// The query must already come from pickerQuery(): only the entry's side is lowered here, so a
// query with a capital letter would match nothing. The match is one unbroken piece of text, inner
// spaces included: "üll" finds "Müller", but "mü er" does not.
bool searchPickerShows(const PickerEntry& entry, const QString& query) {
  if (query.isEmpty()) return true;
  if (entry.label.toLower().contains(query)) return true;
  for (const QString& t : entry.searchTexts)
    if (t.toLower().contains(query)) return true;
  return false;
}

// ---- SearchPickerDialog

SearchPickerBody::SearchPickerBody(SearchPickerSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), search_(new TextController(QString(), this)) {
  // The initial selection is stored as indices past the end of items: with 5 items and 2 selected
  // entries it starts as 5, 6. This way a preselected entry that is not among the items still
  // survives until confirm().
  for (qsizetype i = 0; i < setup_.selected.size(); ++i) selection_.append(int(setup_.items.size() + i));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(searchFieldFor(search_, false, setup_.explanation, this));
  col->addWidget(buildList(this, &list_, &listLayout_, &empty_));
  connect(search_, &TextController::changed, this, &SearchPickerBody::onSearchChanged);
  // Must come last, as it uses the list, its layout and the empty label that buildList() has just
  // filled in.
  rebuild();
}

// Resolves the combined index: with 5 items, 4 is the last item and 6 is selected[1]. There is no
// range check, so callers must pass an index below the sum of both sizes.
const PickerEntry& SearchPickerBody::entry(int index) const {
  return index < setup_.items.size() ? setup_.items[index] : setup_.selected[index - setup_.items.size()];
}

// Compares identities, not indices, because a preselected entry has an index past the items and
// would never equal the row's own index.
bool SearchPickerBody::isChecked(int item) const {
  const QVariant& id = setup_.items[item].identity;
  for (int s : selection_)
    if (entry(s).identity == id) return true;
  return false;
}

// Removes every selected index with the item's identity, so duplicates go in one tap. Say there
// are 5 items, the selection is 5, 6 and selected[0] has the identity of item 2: toggle(2) leaves
// 6, and a second toggle(2) gives 6, 2. A re-added entry thus moves to the end and now points into
// items.
void SearchPickerBody::toggle(int item) {
  const QVariant id = setup_.items[item].identity;
  const qsizetype removed = selection_.removeIf([&](int s) { return entry(s).identity == id; });
  if (removed == 0) selection_.append(item);
  rebuild();
}

QList<QWidget*> SearchPickerBody::rows() const { return rowsOf(listLayout_); }

// Hands over the whole selection, including entries the current query hides.
void SearchPickerBody::confirm() {
  if (setup_.onConfirm) setup_.onConfirm(selection_);
}

void SearchPickerBody::onSearchChanged() {
  if (takeNewQuery(query_, search_->text())) rebuild();
}

// Keeps shown_ and the rows in step: row k belongs to items[shown_[k]]. Filtering leaves
// selection_ untouched, so checks reappear when the query is cleared.
void SearchPickerBody::rebuild() {
  ++rebuilds_;
  clearLayoutLater(listLayout_);
  shown_.clear();
  for (qsizetype i = 0; i < setup_.items.size(); ++i)
    if (searchPickerShows(setup_.items[i], query_)) shown_.append(int(i));
  for (int i : shown_) {
    auto* row = new ChoiceOption(setup_.items[i].label, isChecked(i), [this, i] {
      // The row is replaced by the rebuild: run it after this tap.
      QMetaObject::invokeMethod(this, [this, i] { toggle(i); }, Qt::QueuedConnection);
    });
    listLayout_->addWidget(row);
  }
  // Takes up the spare height so that a few rows stay at the top instead of spreading out.
  listLayout_->addStretch();
  // Two parents up from the list is the scroll area; hiding the list alone would leave an empty
  // area above the label.
  list_->parentWidget()->parentWidget()->setVisible(!shown_.isEmpty());
  empty_->setVisible(shown_.isEmpty());
}

AppDialog* openSearchPickerDialog(QWidget* context, SearchPickerSetup setup) {
  // Copied before the setup is moved into the body, which leaves setup.title unspecified.
  const QString title = setup.title;
  auto* body = new SearchPickerBody(std::move(setup));
  // Becomes null when the body is destroyed, so a late confirm does nothing.
  QPointer<SearchPickerBody> guard(body);
  AppDialogParams params;
  params.title = title;
  params.kind = DialogAlertKind::panel;
  params.width = kSearchPickerMaxWidth;
  params.confirmLabel = QStringLiteral("Übernehmen");
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.body = body;
  params.onConfirm = [guard] {
    if (guard) guard->confirm();
  };
  return openInOuterTheme(context, std::move(params));
}

// ---- The insurer dialog

InsurerPickerBody::InsurerPickerBody(InsurerPickerSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), search_(new TextController(QString(), this)) {
  // Haystacks are prepared once, in item order, so that typing costs only the matching and
  // position i in haystacks_ is also the index into items.
  haystacks_.reserve(std::size_t(setup_.items.size()));
  for (const PickerEntry& e : setup_.items) haystacks_.push_back(prepareSearchHaystack(QStringList{e.label} + e.searchTexts));
  if (setup_.lastUsed)
    lastUsedHaystack_ = prepareSearchHaystack(QStringList{setup_.lastUsed->label} + setup_.lastUsed->searchTexts);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  col->addWidget(searchFieldFor(search_, true, setup_.explanation, this));
  if (setup_.notice) {
    auto* notice = new QLabel(*setup_.notice, this);
    notice->setObjectName(QStringLiteral("insurer_picker_notice"));
    notice->setWordWrap(true);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = notice->palette();
    pal.setColor(QPalette::WindowText, onPrimaryColor(this));
    notice->setPalette(pal);
    col->addWidget(notice);
  }
  col->addWidget(buildList(this, &list_, &listLayout_, &empty_));
  connect(search_, &TextController::changed, this, &InsurerPickerBody::onSearchChanged);
  rebuild();
}

QList<QWidget*> InsurerPickerBody::rows() const { return rowsOf(listLayout_); }

void InsurerPickerBody::choose(const InsurerChoice& choice) {
  // Close first: the caller's answer may open the next screen.
  if (onClose) onClose();
  if (setup_.onSelected) setup_.onSelected(choice);
}

void InsurerPickerBody::onSearchChanged() {
  if (takeNewQuery(query_, search_->text())) rebuild();
}

// An empty query shows everything without asking the token matcher. The rows come in a fixed
// order: last used, none, then the matching items.
void InsurerPickerBody::rebuild() {
  clearLayoutLater(listLayout_);
  shown_.clear();
  const SearchTokens tokens = searchTokens(query_);
  for (std::size_t i = 0; i < haystacks_.size(); ++i)
    if (query_.isEmpty() || matchesAllTokens(tokens, haystacks_[i])) shown_.append(int(i));
  // The haystack exists exactly when setup_.lastUsed does, so the row below may dereference
  // lastUsed.
  showLastUsed_ = lastUsedHaystack_ && (query_.isEmpty() || matchesAllTokens(tokens, *lastUsedHaystack_));
  // The none entry is matched as plain text, not by tokens.
  showNone_ = query_.isEmpty() || setup_.noneLabel.toLower().contains(query_);
  if (showLastUsed_) {
    auto* row = new PickerLastUsedRow(setup_.lastUsedCaption, setup_.lastUsed->label, setup_.lastUsedIsCurrent,
                                      [this] { choose({InsurerChoice::Kind::lastUsed, -1}); });
    listLayout_->addWidget(row);
  }
  if (showNone_) {
    // Marked only when there is no current value at all. If a current value exists but is not
    // among the items, neither this row nor an item row is marked.
    auto* row = new PickerOptionRow(setup_.noneLabel, !setup_.hasCurrent,
                                    [this] { choose({InsurerChoice::Kind::none, -1}); });
    row->setObjectName(QStringLiteral("single_select_none"));
    listLayout_->addWidget(row);
  }
  for (int i : shown_) {
    // An empty current equals no index, so no item is marked then.
    auto* row = new PickerOptionRow(setup_.items[i].label, setup_.current == i,
                                    [this, i] { choose({InsurerChoice::Kind::item, i}); });
    listLayout_->addWidget(row);
  }
  listLayout_->addStretch();
  const bool any = showLastUsed_ || showNone_ || !shown_.isEmpty();
  list_->parentWidget()->parentWidget()->setVisible(any);
  empty_->setVisible(!any);
}

AppDialog* openInsurerPickerDialog(QWidget* context, InsurerPickerSetup setup) {
  const QString title = setup.title;
  auto* body = new InsurerPickerBody(std::move(setup));
  AppDialogParams params;
  params.title = title;
  params.kind = DialogAlertKind::panel;
  params.cancelLabel = QStringLiteral("Abbrechen");
  // A tap on a row is already the choice, so there is nothing left to confirm.
  params.showConfirm = false;
  params.body = body;
  AppDialog* dialog = openInOuterTheme(context, std::move(params));
  QPointer<AppDialog> guard(dialog);
  // Can only be set once the dialog exists. The choice itself travels through onSelected, so the
  // dialog closes without a value.
  body->onClose = [guard] {
    if (guard) guard->closeWith(std::nullopt);
  };
  return dialog;
}

// ---- Rows

PickerOptionRow::PickerOptionRow(QString text, bool current, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), current_(current), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize PickerOptionRow::sizeHint() const {
  const QFontMetrics fm(themeOf(this).text.bodyLarge.font());
  // The 28 is the check mark's 20 plus a gap of 8, reserved in every row so that the hint does not
  // depend on which one is current.
  return {4 + fm.horizontalAdvance(text_) + 28 + 4, fm.height() + 16};
}

void PickerOptionRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor on = onPrimaryColor(this);
  QFont f = themeOf(this).text.bodyLarge.font();
  if (current_) f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(on);
  const QFontMetrics fm(f);
  const int checkSpace = current_ ? 28 : 0;
  // At width 300 a current row leaves 300 - 8 - 28 = 264 for the text. The check then starts at 4
  // + 264 + 8 = 276 at most and ends at 296, inside the right margin of 4.
  const QRect textRect(4, 8, width() - 8 - checkSpace, height() - 16);
  const QString shown = fm.elidedText(text_, Qt::ElideRight, textRect.width());
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
  if (current_) {
    const int x = 4 + fm.horizontalAdvance(shown) + 8;
    paintIcon(p, QRectF(x, (height() - 20) / 2.0, 20, 20), fieldicons::check, 20, on);
  }
}

// Counts as a tap only when the left button is released inside the row, so dragging off it
// cancels.
void PickerOptionRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

PickerLastUsedRow::PickerLastUsedRow(QString caption, QString text, bool current, std::function<void()> onTap,
                                     QWidget* parent)
    : QWidget(parent), caption_(std::move(caption)), text_(std::move(text)), current_(current), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("single_select_suggestion"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize PickerLastUsedRow::sizeHint() const {
  const TextTheme& t = themeOf(this).text;
  // With line heights of 16 and 20 the box is 52 high and the hint 60. paintEvent() takes the 8
  // off again and has 52 - 16 - 16 = 20 left for the second line.
  const int h = QFontMetrics(t.bodySmall.font()).height() + QFontMetrics(t.bodyLarge.font()).height() + 16;
  return {240, h + 8};  // 8: the margin below the box
}

void PickerLastUsedRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor on = onPrimaryColor(this);
  const QRectF box(0, 0, width(), height() - 8);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(on, 0.14));
  p.drawRoundedRect(box, 16, 16);
  paintIcon(p, QRectF(8, (box.height() - 20) / 2, 20, 20), fieldicons::history, 20, on);
  const TextTheme& t = themeOf(this).text;
  const QFont small = t.bodySmall.font();
  QFont large = t.bodyLarge.font();
  large.setWeight(QFont::DemiBold);
  // Text starts after the icon and a gap of 8 on both sides, at 36. In a current row of width 300
  // it ends at 264, clear of the check mark at 272.
  const int left = 8 + 20 + 8;
  const int right = current_ ? 8 + 20 + 8 : 8;
  const int smallH = QFontMetrics(small).height();
  p.setFont(small);
  p.setPen(withOpacity(on, 0.8));
  p.drawText(QRect(left, 8, width() - left - right, smallH), Qt::AlignLeft | Qt::AlignVCenter, caption_);
  p.setFont(large);
  p.setPen(on);
  p.drawText(QRect(left, 8 + smallH, width() - left - right, int(box.height()) - 16 - smallH),
             Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(large).elidedText(text_, Qt::ElideRight, width() - left - right));
  if (current_) paintIcon(p, QRectF(width() - 28, (box.height() - 20) / 2, 20, 20), fieldicons::check, 20, on);
}

void PickerLastUsedRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

}  // namespace tolvane::ui
