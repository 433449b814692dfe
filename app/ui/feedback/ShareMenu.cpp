/*
 * Offers a document's actions (print, download, mail) behind one button. ShareMenu is the plain
 * description: entries in sections, a busy state and a lock reason. ShareMenuButton paints it,
 * runs a single action directly and otherwise opens a ShareMenuPanel of tiles in its window. While
 * the panel is open, the button filters the application's events to notice presses outside, and
 * stands in a shared set through which closeAllShareMenus reaches it. A chosen tile calls back
 * into the button, which closes the panel before it runs the action.
 */
#include "ui/feedback/ShareMenu.h"

#include "core/Stream.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace tolvane::ui {

// A disabled reason wins over the handler: the action is then built without onTap, so the places
// that test onTap skip it even if the caller passed one.
ShareMenuAction ShareMenuAction::print(std::function<void()> onTap, QString subtitle,
                                       std::optional<QString> disabledReason) {
  return {icons::print, QStringLiteral("Drucken"), std::move(subtitle), disabledReason ? nullptr : std::move(onTap),
          disabledReason, true};
}
ShareMenuAction ShareMenuAction::download(std::function<void()> onTap, QString subtitle,
                                          std::optional<QString> disabledReason) {
  return {icons::download, QStringLiteral("Herunterladen"), std::move(subtitle),
          disabledReason ? nullptr : std::move(onTap), disabledReason, false};
}
ShareMenuAction ShareMenuAction::email(std::function<void()> onTap, QString subtitle, QString label,
                                       std::optional<QString> disabledReason) {
  return {icons::mail, std::move(label), std::move(subtitle), disabledReason ? nullptr : std::move(onTap),
          disabledReason, false};
}

ShareMenu::ShareMenu(QString documentName, QList<ShareMenuAction> actions, std::optional<QList<ShareMenuSection>> sections,
                     std::optional<QString> sectionTitle, bool busy, std::optional<QString> lockReason, QString label,
                     IconGlyph icon)
    : label_(std::move(label)), icon_(icon), lockReason_(std::move(lockReason)), busy_(busy) {
  // Given sections replace `actions` and `sectionTitle` altogether. Without them the actions form
  // one section, headed by the section title or, failing that, the document's name.
  const QList<ShareMenuSection> all =
      sections ? *sections : QList<ShareMenuSection>{{sectionTitle.value_or(documentName), std::move(actions)}};
  // Empty sections are dropped here, so the panel shows no heading without entries.
  for (const ShareMenuSection& s : all)
    if (!s.actions.isEmpty()) sections_.append(s);
}

QList<ShareMenuAction> ShareMenu::allActions() const {
  QList<ShareMenuAction> out;
  for (const ShareMenuSection& s : sections_) out += s.actions;
  return out;
}

bool ShareMenu::disabled() const { return lockReason_ || busy_ || allActions().isEmpty(); }

// Busy comes first; after that a lone action lends the button its own label, since a press runs it
// without opening a panel. shownIcon follows the same rule but keeps its icon while busy.
QString ShareMenu::shownLabel() const {
  if (busy_) return QString::fromUtf8("Wird erstellt …");
  const QList<ShareMenuAction> all = allActions();
  return all.size() == 1 ? all[0].label : label_;
}

IconGlyph ShareMenu::shownIcon() const {
  const QList<ShareMenuAction> all = allActions();
  return all.size() == 1 ? all[0].icon : icon_;
}

// Gives the first print action that can run, or none while the whole menu is locked, busy or
// empty.
std::optional<ShareMenuAction> ShareMenu::printAction() const {
  if (disabled()) return std::nullopt;
  for (const ShareMenuAction& a : allActions())
    if (a.isPrint && a.onTap) return a;
  return std::nullopt;
}

// Leaves 16 pixels on each side in a narrow window and stops at 300: a window 280 wide gives 248,
// one 1000 wide gives 300, one under 32 gives 0.
int shareMenuPanelWidth(int windowWidth) { return std::clamp(windowWidth - 32, 0, 300); }

// Above the button is preferred, below is used if only that side fits, and if neither does the
// roomier side is taken and the height cut to it. With bounds of rows 0 to 599 and a button on
// rows 300 to 347, there are 285 rows above and 237 below: a wanted height of 260 opens above at y
// 33, while 400 is cut to 285 and starts at y 8.
QRect shareMenuPanelPlacement(const QRect& button, int wantedHeight, int width, const QRect& bounds) {
  constexpr int gap = 8;     // from the button's edge to the panel's
  constexpr int margin = 8;  // from the edges of the bounds
  const int top = bounds.top() + margin;        // the first row the panel may cover
  const int bottom = bounds.bottom() - margin;  // the last one
  // QRect's right() and bottom() are inclusive, hence the + 1 here and in the positions below. A
  // room and its y must use the same convention, or a panel cut to fit would pass the margin by a
  // row.
  const int roomAbove = std::max(0, button.top() - gap - top + 1);
  const int roomBelow = std::max(0, bottom - (button.bottom() + gap) + 1);
  const int wanted = std::max(0, wantedHeight);
  bool above = true;
  int height = wanted;
  if (wanted > roomAbove) {
    if (wanted <= roomBelow) above = false;
    else {
      above = roomAbove >= roomBelow;
      height = above ? roomAbove : roomBelow;
    }
  }
  const int w = std::clamp(width, 0, std::max(0, bounds.width() - 2 * margin));
  // The panel's right edge lines up with the button's, then is pushed inside the margins: with
  // bounds from x 0, a button ending at 250 and a width of 300 give -49, which becomes 8. The
  // inner max keeps the upper limit from falling below the lower one in bounds narrower than 16,
  // where std::clamp would be undefined.
  const int left = std::clamp(button.right() - w + 1, bounds.left() + margin,
                              std::max(bounds.left() + margin, bounds.right() - margin - w + 1));
  const int y = above ? button.top() - gap - height + 1 : button.bottom() + gap;
  return QRect(left, y, w, height);
}

// The part of the window that is also on the screen, in window coordinates, so a panel isn't
// placed in a part that hangs over the screen's edge. With no screen, or no overlap, the whole
// window counts.
QRect shareMenuPanelBounds(const QWidget* window) {
  const QRect inWindow = window->rect();
  const QScreen* screen = window->screen();
  if (!screen) return inWindow;
  const QRect available = screen->availableGeometry();
  const QRect onScreen(window->mapFromGlobal(available.topLeft()), available.size());
  const QRect both = inWindow.intersected(onScreen);
  return both.isEmpty() ? inWindow : both;
}

namespace {
// Holds plain pointers, so a button has to take itself out before it dies; its destructor does.
QSet<ShareMenuButton*>& openMenus() {
  static QSet<ShareMenuButton*> set;
  return set;
}

// One entry of the panel.
class ShareMenuActionTile : public QWidget {
 public:
  ShareMenuActionTile(ShareMenuAction action, std::function<void()> onChoose, QWidget* parent)
      : QWidget(parent), action_(std::move(action)), onChoose_(std::move(onChoose)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    const QColor primary = primaryColor(parent);
    row->addWidget(new IconTile(action_.icon, std::nullopt, withOpacity(primary, 0.10), primary, IconTileSize::s,
                                std::nullopt, this));
    row->addSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    const QColor ink = onPrimaryContainerOf(parent);
    TextOptions lo;
    lo.color = ink;
    lo.fontWeight = 500;
    texts->addWidget(new AppText(action_.label, lo, this));
    TextOptions so;
    so.color = withOpacity(ink, 0.65);
    // A disabled entry shows its reason in place of the subtitle.
    texts->addWidget(new SmallText(action_.disabledReason.value_or(action_.subtitle), so, this));
    row->addLayout(texts, 1);
    setObjectName(QStringLiteral("share_menu_entry:") + action_.label);
    setFocusPolicy(action_.enabled() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(action_.enabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    if (!action_.enabled()) {
      auto* dim = new QGraphicsOpacityEffect(this);
      dim->setOpacity(0.45);
      setGraphicsEffect(dim);
    }
  }
  bool enabled() const { return action_.enabled(); }
  // onChoose_ closes the panel this tile belongs to. The tile lives on until the event loop runs
  // again, because hidePanel uses deleteLater.
  void choose() {
    if (action_.enabled() && onChoose_) onChoose_();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!action_.enabled()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus() || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(primaryColor(this), hasFocus() ? 0.08 : 0.06));
      p.drawRoundedRect(rect(), 12, 12);
    }
  }
  // The press is taken here: left to go on, it would reach the window
  // behind the panel, which counts as a press outside and closes the menu
  // before the release could choose.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release that has slid off the tile chooses nothing, so a press can still be called off.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) choose();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
      choose();
      return;
    }
    if ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && e->modifiers() == Qt::NoModifier) {
      // QWidget's version passes the call up the parent chain, through the scroll area, until it
      // reaches the panel's override.
      focusNextPrevChild(e->key() == Qt::Key_Down);  // the panel moves the current entry
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  ShareMenuAction action_;
  std::function<void()> onChoose_;
};

class ShareMenuPanel : public QWidget {
 public:
  ShareMenuPanel(QWidget* window, std::function<void()> onEscape) : QWidget(window), onEscape_(std::move(onEscape)) {
    setObjectName(QStringLiteral("share_menu_panel"));
    setAttribute(Qt::WA_TranslucentBackground);
  }
  void addTile(ShareMenuActionTile* tile) { tiles_.append(tile); }
  void setScroll(QScrollArea* scroll) { scroll_ = scroll; }

  // Tab, Shift+Tab and the arrow keys go round the entries that can run and
  // never leave the open menu for the page behind it.
  bool focusNextPrevChild(bool next) override {
    QList<ShareMenuActionTile*> enabled;
    for (ShareMenuActionTile* t : tiles_)
      if (t->enabled()) enabled.append(t);
    if (enabled.isEmpty()) return true;
    const auto at = std::find_if(enabled.cbegin(), enabled.cend(), [](const ShareMenuActionTile* t) { return t->hasFocus(); });
    // With no entry focused, -1 makes a step forward land on 0, and 0 makes a step back land on
    // the last. Adding the size keeps the remainder from going negative: with three entries, back
    // from 0 gives (0 - 1 + 3) % 3 = 2.
    qsizetype index = at == enabled.cend() ? (next ? -1 : 0) : at - enabled.cbegin();
    index = (index + (next ? 1 : -1) + enabled.size()) % enabled.size();
    ShareMenuActionTile* target = enabled[index];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (scroll_) scroll_->ensureWidgetVisible(target, 0, 0);
    return true;
  }

 protected:
  // A press on the panel's frame or a section title leaves the menu open.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(primaryContainerOf(this));
    p.drawRoundedRect(rect(), 18, 18);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      if (onEscape_) onEscape_();
      return;
    }
    // Reached while the panel itself has the focus, which showPanel arranges when the first entry
    // can't run.
    if ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && e->modifiers() == Qt::NoModifier) {
      focusNextPrevChild(e->key() == Qt::Key_Down);
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  std::function<void()> onEscape_;
  QList<ShareMenuActionTile*> tiles_;
  QPointer<QScrollArea> scroll_;
};
}  // namespace

ShareMenuButton::ShareMenuButton(ShareMenu menu, bool compact, QWidget* parent)
    : QWidget(parent), menu_(std::move(menu)), compact_(compact), turn_(new QVariantAnimation(this)) {
  turn_->setDuration(200);
  turn_->setEasingCurve(curves::easeOutCubic());
  connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    chevronAngle_ = v.toDouble();
    update();
  });
  setObjectName(QStringLiteral("share_menu_button"));  // a page may name its own
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ShareMenuButton::~ShareMenuButton() {
  openMenus().remove(this);
  // The panel is a child of the window, not of the button, and its callbacks hold the button's
  // pointer, so it must not outlive the button. If the window has destroyed it already, the
  // QPointer is null.
  if (panel_) {
    qApp->removeEventFilter(this);
    delete panel_.data();
  }
}

void ShareMenuButton::setMenu(ShareMenu menu) {
  menu_ = std::move(menu);
  // The hint depends on the label and on whether there is a chevron, and both may change with the
  // menu.
  updateGeometry();
  update();
}

int ShareMenuButton::openCount() { return int(openMenus().size()); }

QSize ShareMenuButton::sizeHint() const {
  if (compact_) return {40, 40};
  const QFontMetrics fm(themeOf(this).text.titleMedium.font());
  // These widths must match paintEvent's steps. A label 100 wide gives 170, or 207 with divider
  // and chevron.
  int w = 20 + 24 + 8 + fm.horizontalAdvance(menu_.shownLabel()) + 4 + 14;
  if (!menu_.isSingleAction()) w += 8 + 1 + 4 + 24;
  return {w, 24 + std::max(24, fm.height())};
}

void ShareMenuButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool light = AppSurface(this) == Surface::light;
  const QColor accent = light ? primaryColor(this) : onPrimaryColor(this);
  if (compact_) {
    paintIcon(p, rect(), menu_.shownIcon(), 24, accent);
    return;
  }
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(light ? withOpacity(primaryColor(this), 0.45) : QColor(255, 255, 255, 115), 1));
  p.setBrush(isPanelOpen() ? withOpacity(accent, 0.12) : QColor(Qt::transparent));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  int x = 20;
  const QRect content = rect().adjusted(0, 12, -14, -12);
  paintIcon(p, QRectF(x, content.top(), 24, content.height()), menu_.shownIcon(), 24, accent);
  x += 24 + 8;
  const QFont font = themeOf(this).text.titleMedium.font();
  const QFontMetrics fm(font);
  // The tail is the space kept for gap, divider, gap and chevron. At a width of 207 the text gets
  // 193 - 37 - 52 = 104, the label's 100 plus the 4 spare from sizeHint; in a narrower button the
  // label is elided and the chevron keeps its place.
  const int tail = menu_.isSingleAction() ? 0 : 8 + 1 + 4 + 24;
  const int avail = std::max(0, content.right() + 1 - tail - x);
  p.setFont(font);
  p.setPen(accent);
  p.drawText(QRect(x, content.top(), avail, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(menu_.shownLabel(), Qt::ElideRight, avail));
  if (!menu_.isSingleAction()) {
    x += avail + 8;
    p.fillRect(QRectF(x, height() / 2.0 - 10, 1, 20), withOpacity(accent, 0.35));
    x += 1 + 4;
    p.save();
    p.translate(x + 12, height() / 2.0);
    p.rotate(chevronAngle_);  // the chevron turns while open
    paintIcon(p, QRectF(-12, -12, 24, 24), icons::expandLess, 24, accent);
    p.restore();
  }
}

void ShareMenuButton::mousePressEvent(QMouseEvent* e) { e->accept(); }

void ShareMenuButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) press();
}

void ShareMenuButton::press() {
  if (menu_.disabled()) return;
  if (menu_.isSingleAction()) {
    // A copy, so the handler stays alive while it runs even if it replaces the menu or destroys
    // the button.
    const ShareMenuAction a = menu_.allActions().first();
    if (a.onTap) {
      // Exceptions must not pass through Qt's event handling, so a failing action is reported here
      // instead.
      try {
        a.onTap();
      } catch (...) {
        reportUncaughtError(std::current_exception());
      }
    }
    return;
  }
  if (!panel_) showPanel();
  else hidePanel();
}

void ShareMenuButton::showPanel() {
  QWidget* window = this->window();
  // Parented to the window, so the panel can reach beyond the button's own container; its geometry
  // is therefore in window coordinates.
  auto* panel = new ShareMenuPanel(window, [this] { hidePanel(); });
  auto* frame = new QVBoxLayout(panel);
  frame->setContentsMargins(6, 6, 6, 6);
  // A long menu on a short window scrolls instead of running off the top.
  auto* scroll = new QScrollArea(panel);
  panel->setScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(scroll);
  scroll->setWidget(content);
  // setWidget turns the content's own fill on, which would cover the
  // panel's light surface with the window colour behind the dark ink.
  content->setAutoFillBackground(false);
  frame->addWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QWidget* firstTile = nullptr;
  bool first = true;
  for (const ShareMenuSection& section : menu_.sections()) {
    auto* titleBox = new QWidget(content);
    auto* tl = new QVBoxLayout(titleBox);
    tl->setContentsMargins(12, first ? 10 : 14, 12, 6);
    TextOptions to;
    to.color = withOpacity(onPrimaryContainerOf(panel), 0.65);
    to.fontWeight = 600;
    auto* title = new SmallText(section.title.toUpper(), to, titleBox);
    tl->addWidget(title);
    column->addWidget(titleBox);
    for (const ShareMenuAction& a : section.actions) {
      auto* tile = new ShareMenuActionTile(a, [this, a] { choose(a); }, content);
      panel->addTile(tile);
      if (!firstTile) firstTile = tile;
      column->addWidget(tile);
    }
    first = false;
  }
  const int w = shareMenuPanelWidth(window->width());
  // Texts may wrap, so the height is asked for at the width the content will really have: the
  // panel's less the frame's margins of 6 on each side. The same 12 is added back to the height
  // below.
  const int contentH = column->hasHeightForWidth() ? column->heightForWidth(w - 12) : content->sizeHint().height();
  const QRect button(mapTo(window, QPoint(0, 0)), size());
  panel->setGeometry(shareMenuPanelPlacement(button, contentH + 12, w, shareMenuPanelBounds(window)));
  panel->show();
  panel->raise();
  panel_ = panel;
  openMenus().insert(this);
  // On the application, because a press outside may hit a widget unrelated to the button.
  // hidePanel and the destructor take the filter off again.
  qApp->installEventFilter(this);
  // Must be read before the focus moves into the panel on the next lines, as hidePanel returns the
  // focus to this widget.
  focusBack_ = QApplication::focusWidget();
  if (auto* t = static_cast<ShareMenuActionTile*>(firstTile); t && t->enabled()) t->setFocus(Qt::OtherFocusReason);
  else panel->setFocus(Qt::OtherFocusReason);
  turnChevron(true);
  update();
}

void ShareMenuButton::turnChevron(bool open) {
  const double target = open ? 180.0 : 0.0;
  turn_->stop();
  if (reduceMotion()) {
    // No animation runs here to repaint the button; showPanel and hidePanel both call update()
    // afterwards.
    chevronAngle_ = target;
    return;
  }
  // Starting from the current angle lets a menu closed halfway, say at 90 degrees, turn back from
  // there without a jump.
  turn_->setStartValue(chevronAngle_);
  turn_->setEndValue(target);
  turn_->start();
}

void ShareMenuButton::hidePanel() {
  if (!panel_) return;
  qApp->removeEventFilter(this);
  // The panel holds the focus while it is open. Hidden with it, the focus
  // would pass on to whatever widget of the window comes next (the page
  // under a dialog, say), and Escape would no longer reach the dialog the
  // menu was opened in: it goes back to where it stood before.
  QWidget* focus = QApplication::focusWidget();
  // The focus goes back only if it is still inside the panel and the old widget is visible in the
  // same window; focus the user has since put elsewhere is left alone.
  if (focus && (focus == panel_ || panel_->isAncestorOf(focus)) && focusBack_ && focusBack_->isVisible() &&
      focusBack_->window() == panel_->window())
    focusBack_->setFocus(Qt::OtherFocusReason);
  focusBack_.clear();
  panel_->hide();
  // Not deleted directly: the call may come from a tile's or the panel's own event handler, which
  // is still running. Clearing panel_ lets the next press build a new panel at once.
  panel_->deleteLater();
  panel_ = nullptr;
  openMenus().remove(this);
  turnChevron(false);
  update();
}

void ShareMenuButton::choose(const ShareMenuAction& action) {
  // Closing first returns the focus before the action opens anything of its own. `action` lives
  // inside the tile's callback and stays valid after this call only because the panel's deletion
  // is deferred.
  hidePanel();
  if (!action.onTap) return;
  try {
    action.onTap();
  } catch (...) {
    reportUncaughtError(std::current_exception());
  }
}

bool ShareMenuButton::eventFilter(QObject* watched, QEvent* event) {
  // The application filter also sees objects that aren't widgets, such as the native window
  // object, and the cast below must not meet them.
  if (event->type() == QEvent::MouseButtonPress && panel_ && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // The button counts as inside: if its press closed the panel here, the release that follows
    // would find none and open it again.
    const bool inside = w == this || isAncestorOf(w) || w == panel_ || panel_->isAncestorOf(w);
    if (!inside) hidePanel();  // the press goes on to what it hit
  }
  return false;
}

QWidget* makeShareMenuButton(ShareMenu menu, bool compact, QWidget* parent) {
  // Reason and label are taken out before the menu is moved into the button.
  const std::optional<QString> reason = menu.lockReason();
  const QString label = menu.shownLabel();
  auto* button = new ShareMenuButton(std::move(menu), compact, parent);
  if (!reason) return button;
  return new LockedButton(*reason, label, button, parent);
}

void closeAllShareMenus() {
  // hidePanel removes each button from the shared set, so the loop runs over a copy.
  const QSet<ShareMenuButton*> open = openMenus();
  for (ShareMenuButton* b : open) b->hidePanel();
  openMenus().clear();
}

}  // namespace tolvane::ui
