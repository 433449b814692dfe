/*
 * Builds the therapists page as a wide layout, with search, filter and create button in a header,
 * and a portrait layout, with search and create button in a bar below the list. The constructor
 * creates the fixed widgets of both layouts once and joins their search fields to one text
 * controller, whose changes go to the view model as the query. render() then shows the parts that
 * fit the page's shape and replaces the filter chip and the grid from the current state. Taps on
 * an entry or the create button leave through the openDetail callback, which can be replaced and
 * may be empty.
 */
#include "staff/TherapistsPage.h"

#include "core/ServiceLocator.h"
#include "shell/page/PageFlight.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/scaffold/RecordNavigation.h"
#include "staff/StaffIcons.h"
#include "staff/TherapistCard.h"
#include "staff/TherapistRules.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/Choices.h"
#include "ui/images/CircularProgress.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvane::staff {

namespace {

const QString kWideHint = QStringLiteral(
    "Findet Therapeuten nach Name oder nach einer Behandlung, die sie durchführen. Deaktivierte erscheinen nur über den "
    "Filter-Knopf.");
const QString kPortraitHint =
    QStringLiteral("Findet Therapeuten nach Name oder nach einer Behandlung, die sie durchführen.");

// Cells of a fixed height placed in rows; the number of columns follows the width.
class EntryGrid : public QWidget {
 public:
  // Takes the cells over as its children. `columns` receives the grid's width, `cellHeight` the
  // width of one cell, and a `maxCellWidth` of 0 means no cap.
  EntryGrid(QList<QWidget*> cells, std::function<int(int)> columns, std::function<int(int)> cellHeight, int gap,
            int maxCellWidth, QWidget* parent)
      : QWidget(parent), cells_(std::move(cells)), columns_(std::move(columns)), height_(std::move(cellHeight)),
        gap_(gap), maxWidth_(maxCellWidth) {
    for (QWidget* c : cells_) c->setParent(this);
  }
  bool hasHeightForWidth() const override { return true; }
  // Measuring and placing share place(), so the height reported to the layout matches the rows
  // that are drawn.
  int heightForWidth(int w) const override { return place(w, false); }
  QSize sizeHint() const override { return {900, heightForWidth(900)}; }
  QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    place(width(), true);
    // The column count changes with the width, so the minimum height is set again here; otherwise
    // the layout could squeeze the grid below its rows.
    setMinimumHeight(heightForWidth(width()));
  }

 private:
  int cellWidth(int w) const {
    const int cols = std::max(1, columns_(w));
    // The gaps come off first: 1000 wide with 3 columns and gap 16 gives (1000 - 32) / 3 = 322.
    // Pixels lost to rounding or to the cap stay free at the right edge.
    int cw = (w - gap_ * (cols - 1)) / cols;
    if (maxWidth_ > 0) cw = std::min(cw, maxWidth_);
    return std::max(cw, 1);
  }
  // Returns the total height for width `w`; cells move only with `apply`, which lets the const
  // size queries call it without side effects.
  int place(int w, bool apply) const {
    const int cols = std::max(1, columns_(w));
    const int cw = cellWidth(w);
    const int ch = height_(cw);
    for (int i = 0; i < cells_.size(); ++i) {
      const int r = i / cols, c = i % cols;
      if (apply) cells_[i]->setGeometry(c * (cw + gap_), r * (ch + gap_), cw, ch);
    }
    // Rounds up so that a partly filled last row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3
    // rows. Without cells the height is 0, not minus one gap.
    const int rows = int((cells_.size() + cols - 1) / cols);
    return rows == 0 ? 0 : rows * ch + (rows - 1) * gap_;
  }
  QList<QWidget*> cells_;
  std::function<int(int)> columns_;
  std::function<int(int)> height_;
  int gap_;
  int maxWidth_;
};

// Measures the window rather than the screen; the screen's width, then 1280, stand in when the
// window has no width yet.
int screenWidthOf(const QWidget* w) {
  if (const QWidget* win = w->window(); win && win->width() > 0) return win->width();
  return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size().width() : 1280;
}

}  // namespace

TherapistsPage::TherapistsPage(ServiceLocator& locator, TherapistsViewModel::Sources sources, QWidget* parent)
    : ViewModelPageOf(parent), search_(new ui::TextController(QString(), this)) {
  setObjectName(QStringLiteral("TherapistsRoute"));
  // Default way to the detail page, held in a member so that a caller can put another in its
  // place.
  openDetail = [](const QWidget* from, const TherapistDetailTarget& target) { pushTherapistDetail(from, target); };
  // The factory holds the locator by reference, so the locator must still exist when the factory
  // runs; the sources are copied.
  build([&locator, sources] { return std::make_unique<TherapistsViewModel>(sources, locator); });
  connect(search_, &ui::TextController::changed, this, [this] { model().setQuery(search_->text()); });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  // Called once per layout. Both buttons carry the same name and hero tag, and render() shows just
  // one of their two bars at a time.
  const auto createButton = [this](QWidget* parent) {
    ui::ButtonParams p;
    p.label = QStringLiteral("Therapeut erstellen");
    p.icon = icons::add;
    p.onPressed = [this] { openNewTherapist(); };
    auto* b = new ui::AppButton(ui::ButtonKind::filled, p, parent);
    b->setObjectName(QStringLiteral("therapist_null"));
    // The new therapist's page grows out of the button.
    shell::declareHeroEnd(b, QStringLiteral("therapist_null"), b->sizeHint().height() / 2.0, b->look().background);
    createButtons_ << b;
    return b;
  };

  header_ = new QWidget(body);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(8);
  ui::AppSearchFieldParams sp;
  sp.controller = search_;
  sp.hint = kWideHint;
  sp.key = QStringLiteral("therapists_search");
  headerRow->addWidget(new ui::AppSearchField(sp, header_), 1);
  ui::ButtonParams fp;
  fp.label = QStringLiteral("Filter");
  fp.icon = icons::filter;
  fp.onPressed = [this] { model().toggleFilterRow(); };
  headerRow->addWidget(new ui::AppButton(ui::ButtonKind::icon, fp, header_));
  headerRow->addWidget(createButton(header_));
  column->addWidget(header_);

  filterRow_ = new QWidget(body);
  auto* filterLayout = new QHBoxLayout(filterRow_);
  filterLayout->setContentsMargins(0, 0, 0, 0);
  filterLayout->addWidget(new ui::SmallTitleText(QStringLiteral("Sektionen:"), {}, filterRow_));
  // Title at index 0 and stretch at the end are the fixed items; render() puts the chip between
  // them and relies on this order.
  filterLayout->addStretch(1);
  column->addWidget(filterRow_);

  bodyHost_ = new QVBoxLayout;
  bodyHost_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(bodyHost_, 1);

  bottomBar_ = new QWidget(body);
  auto* bottomRow = new QHBoxLayout(bottomBar_);
  bottomRow->setContentsMargins(0, 0, 0, 0);
  ui::AppSearchFieldParams bp;
  bp.controller = search_;
  bp.hint = kPortraitHint;
  bottomRow->addWidget(new ui::AppSearchField(bp, bottomBar_), 1);
  bottomRow->addWidget(createButton(bottomBar_));
  column->addWidget(bottomBar_);

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("TherapistsRoute");
  config.pageTitle = QStringLiteral("Therapeuten");
  config.pageBody = body;
  config.scrollBody = true;
  config.showBackgroundImage = true;
  config.backgroundImage = QStringLiteral("assets/images/background/therapist_male.webp");
  auto* frame = new shell::PageFrame(std::move(config), nullptr, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
}

void TherapistsPage::openNewTherapist() {
  TherapistDetailTarget target;
  // Hands over the unfiltered list, so a running search does not hide existing therapists from the
  // new one's page.
  target.existingTherapists = model().state().allTherapists;
  if (openDetail) openDetail(this, target);
}

void TherapistsPage::openTherapist(const Shared<TherapistWithDetails>& therapist) {
  TherapistDetailTarget target;
  target.therapist = therapist;
  if (openDetail) openDetail(this, target);
}

void TherapistsPage::resizeEvent(QResizeEvent* event) {
  ViewModelPageOf::resizeEvent(event);
  const bool portrait = height() > width();
  // Within one orientation the grid rearranges itself, so a rebuild is needed only when the shape
  // flips. A square page counts as wide.
  if (hasRendered() && portrait != portrait_) render();
}

QWidget* TherapistsPage::buildGrid(const TherapistsState& s) {
  // Cleared before any early return, so that shownEntries() and emptyText() describe this build
  // and not the previous one.
  entries_.clear();
  emptyText_.clear();
  // Checked before the empty list, so that a list still loading is not reported as having no
  // therapists.
  if (!s.loaded) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addSpacing(48);
    column->addWidget(new ui::CircularProgress(36, ui::onPrimaryColor(this)), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
  }
  if (s.filteredTherapists.isEmpty()) {
    emptyText_ = s.allTherapists.isEmpty() ? QStringLiteral("Noch keine Therapeuten vorhanden.")
                                           : QStringLiteral("Keine passenden Therapeuten gefunden.");
    auto* box = new QWidget;
    auto* row = new QVBoxLayout(box);
    row->addSpacing(48);
    row->addWidget(new ui::AppIcon(ui::icons::person, 48), 0, Qt::AlignHCenter);
    row->addWidget(new ui::BodyText(emptyText_, ui::textOptions(std::nullopt, Qt::AlignHCenter)), 0, Qt::AlignHCenter);
    row->addStretch(1);
    return box;
  }
  const bool narrow = screenWidthOf(this) < 500;
  // Read once, so that all cards of one build show the same week.
  const QDate today = QDate::currentDate();
  QList<QWidget*> cells;
  QPointer<TherapistsPage> self(this);
  for (const auto& t : s.filteredTherapists) {
    TherapistCardData d;
    d.therapist = t;
    d.noWorkingTimes = model().hasNoWorkingTimes(*t);
    d.pendingRequests = model().pendingAbsenceRequestCount(*t);
    d.serviceBlockNames = s.serviceBlockNamesById;
    d.narrow = narrow;
    d.today = today;
    // Holds its own handle on the therapist, because the state's list may be replaced while the
    // card is still on screen.
    d.onTap = [self, t] {
      if (self) self->openTherapist(t);
    };
    // The cast gives both branches a common pointer type, which the conditional operator needs.
    QWidget* cell = portrait_ ? static_cast<QWidget*>(new TherapistTile(d)) : new TherapistCard(d);
    cells << cell;
  }
  entries_ = cells;
  const int screenWidth = screenWidthOf(this);
  if (portrait_)
    return new EntryGrid(cells, therapistTileColumns, [](int w) { return int(w / 0.8); }, 8, 0, nullptr);
  // The card height follows the window's width at build time and ignores the cell width passed in;
  // the tiles above derive theirs from the cell, 160 wide giving 200 high.
  return new EntryGrid(cells, therapistCardColumns, [screenWidth](int) { return therapistCardHeight(screenWidth); }, 16,
                       440, nullptr);
}

void TherapistsPage::render() {
  const TherapistsState& s = state();
  // Set first, because the visibility rules below and buildGrid() read it.
  portrait_ = height() > width();
  header_->setVisible(!portrait_);
  bottomBar_->setVisible(portrait_);
  for (const auto& b : createButtons_)
    if (b) b->setVisible(s.canCreate);

  // The filter row: its chip shows the current choice.
  filterRow_->setVisible(!portrait_ && s.showFilterRow);
  auto* filterLayout = static_cast<QHBoxLayout*>(filterRow_->layout());
  // Removes what lies between title and stretch; on the first run there are just these two and the
  // loop does nothing.
  while (filterLayout->count() > 2) {
    QLayoutItem* item = filterLayout->takeAt(1);
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so the old chip is hidden at once. Deferring it also
      // keeps the chip alive if its own click led to this render.
      w->hide();
      w->deleteLater();
    }
    // takeAt() passes the layout item to the caller; deleting it does not delete the widget.
    delete item;
  }
  QPointer<TherapistsPage> self(this);
  // Captured by value: the chip flips the choice it displays, and the next render replaces it with
  // one for the new choice.
  const bool inactive = s.showInactive;
  auto* chip = new ui::ChoiceChip(ui::ChoiceChip::Kind::filter, QStringLiteral("Inaktive anzeigen"), inactive,
                                  [self, inactive] {
                                    if (self) self->model().setShowInactive(!inactive);
                                  },
                                  filterRow_);
  chip->setObjectName(QStringLiteral("showInactiveChip"));
  filterLayout->insertWidget(1, chip);

  if (grid_) {
    // A hidden widget takes no room in the layout, so the old grid does not share the space with
    // the new one until it is deleted.
    grid_->hide();
    grid_->deleteLater();
  }
  grid_ = buildGrid(s);
  bodyHost_->addWidget(grid_);
}

// The grid owns these widgets, so the pointers must not be kept beyond the next render.
QList<QWidget*> TherapistsPage::shownEntries() const { return entries_; }
QString TherapistsPage::emptyText() const { return emptyText_; }
bool TherapistsPage::offersCreate() const { return state().canCreate; }
// Answers from the state and the last rendered orientation, by the same condition render() uses
// for the row.
bool TherapistsPage::filterRowShown() const { return state().showFilterRow && !portrait_; }

}  // namespace tolvane::staff
