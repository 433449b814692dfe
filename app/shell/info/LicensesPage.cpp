/*
 * Shows the package list and, for a tapped package, its licence texts. The list page starts its
 * load when first shown, moves between waiting, empty, failed and list, and rebuilds its whole
 * content whenever the state or the orientation changes. Tapping a row pushes a route carrying the
 * package's texts as strings, which the text page splits back into paragraphs. Both pages empty
 * and refill one column, with a title row above the content in landscape and a bar floating over
 * it in portrait.
 */
#include "shell/info/LicensesPage.h"

#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "ui/Launch.h"
#include "ui/images/CircularProgress.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

constexpr ui::IconGlyph kRetryIcon{58837};

ui::TextOptions inColour(QColor colour, std::optional<int> maxLines = std::nullopt) {
  ui::TextOptions o;
  o.color = colour;
  o.maxLines = maxLines;
  return o;
}

// One package: its name, version and licence names.
class LicenceRow : public QWidget {
 public:
  // The summary line is left out when the package has neither version nor licence names, so such a
  // row is one line high. The caller sets `separated` for the rows after the first, as the line is
  // drawn at a row's top edge.
  LicenceRow(const PackageLicences& package, std::function<void()> onTap, bool separated, QWidget* parent = nullptr)
      : QWidget(parent), onTap_(std::move(onTap)), separated_(separated) {
    setObjectName(QStringLiteral("licenceRow"));
    setAccessibleName(package.name);
    setCursor(Qt::PointingHandCursor);
    const QColor onPrimary = ui::onPrimaryColor(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    column->addWidget(new ui::SubtitleText(package.name, inColour(onPrimary)));
    const QString summary = licenceSummary(package);
    if (!summary.isEmpty()) {
      auto* line = new ui::SmallText(summary, inColour(ui::withOpacity(onPrimary, 0.8), 2));
      line->setObjectName(QStringLiteral("licenceSummary"));
      column->addWidget(line);
    }
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The release must still lie inside the row, so pressing and then dragging off it cancels the
    // tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    if (!separated_) return;
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), ui::withOpacity(ui::onPrimaryColor(this), 0.2));
  }

 private:
  std::function<void()> onTap_;
  bool separated_;
};

QWidget* titleRow(const QString& title, QColor colour, QWidget* owner) {
  auto* row = new QWidget(owner);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, 0, 0);
  layout->setSpacing(8);
  ui::IconButtonParams back;
  back.icon = ui::icons::arrowBack;
  back.color = colour;
  // The navigator is looked up at the press, not when the row is built, because pages build their
  // rows in the constructor, where they may not be in place yet. Without a navigator the press
  // does nothing.
  back.onPressed = [row] {
    if (Navigator* navigator = navigatorOf(row)) navigator->maybePop(QVariant());
  };
  layout->addWidget(new ui::IconActionButton(back));
  layout->addWidget(new ui::TitleText(title, inColour(colour)), 1);
  return row;
}

}  // namespace

// Gives for example "Version 1.2 · Lizenz: MIT, Zlib", just one of the two parts when the other is
// unknown, or an empty string, which tells LicenceRow to add no line.
QString licenceSummary(const PackageLicences& package) {
  QStringList parts;
  if (!package.version.isEmpty()) parts << QStringLiteral("Version ") + package.version;
  if (!package.licenceNames.isEmpty()) parts << QStringLiteral("Lizenz: ") + package.licenceNames.join(QStringLiteral(", "));
  return parts.join(QStringLiteral(" · "));
}

// LicensesPage -------------------------------------------------------------------

LicensesPage::LicensesPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(LicensesRoute::kName));
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new ui::PageBackground(content, std::nullopt, true));
  // The watcher is a child of the page, so a load that outlasts the page reports to nobody.
  watcher_ = new QFutureWatcher<std::optional<PackageLicenceList>>(this);
  connect(watcher_, &QFutureWatcherBase::finished, this, [this] {
    const auto result = watcher_->future().result();
    packages_ = result.value_or(PackageLicenceList{});
    // No value means the load failed, while an empty list is a successful load that found nothing;
    // only the failure offers a retry.
    state_ = !result ? State::failed : packages_.isEmpty() ? State::empty : State::list;
    rebuild();
  });
  // The list is read at the first show, not here: a page that is built
  // and never shown reads nothing.
  rebuild();
}

void LicensesPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A page can be shown more than once, for instance on return from a text page; the flag keeps
  // those later shows from loading and rebuilding again.
  if (loadStarted_) return;
  loadStarted_ = true;
  watch(loadPackageLicences());
}

// Used by both the first load and a retry. A finished load is taken over directly, which avoids a
// flash of the progress ring.
void LicensesPage::watch(QFuture<std::optional<PackageLicenceList>> load) {
  if (load.isFinished()) {
    // The kept load of an earlier opening: the list at once.
    const auto result = load.result();
    packages_ = result.value_or(PackageLicenceList{});
    state_ = !result ? State::failed : packages_.isEmpty() ? State::empty : State::list;
    rebuild();
    return;
  }
  // The waiting state is built before the watcher gets the future, so the finished handler is the
  // one to replace it. Setting a new future also detaches the watcher from the one before.
  state_ = State::waiting;
  rebuild();
  watcher_->setFuture(load);
}

// loadPackageLicences() discards a finished load that failed, so this starts a fresh one instead
// of returning the same failure.
void LicensesPage::retry() { watch(loadPackageLicences()); }

// In portrait the floating bar covers 16 to 72 pixels from the top of the area, so a top space of
// 140 puts the first row 68 pixels below it.
int LicensesPage::listTopSpace() const { return ui::isPortrait(this) ? 140 : 72; }

void LicensesPage::openPackage(int index) {
  if (index < 0 || index >= packages_.size()) return;
  const PackageLicences& package = packages_.at(index);
  LicenseRouteArgs args;
  args.name = package.name;
  // Each entry becomes one string with blank lines between its paragraphs, the form
  // licenceParagraphs() splits again on the text page. Single line breaks inside a paragraph
  // survive the trip; another separator would merge the paragraphs.
  for (const QStringList& paragraphs : package.licences) args.licenses << paragraphs.join(QStringLiteral("\n\n"));
  ui::launch(pushRouteFrom(this, LicenseRoute(std::move(args))), this);  // nothing comes back from the text page
}

void LicensesPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Only a change of orientation rebuilds. Doing so on each resize would recreate the rows and
  // throw away the scroll position.
  if (builtPortrait_ && *builtPortrait_ != ui::isPortrait(this)) rebuild();
}

void LicensesPage::rebuild() {
  // Taking an item out of the layout does not delete its widget. Deletion is deferred because the
  // retry button's own handler can lead here through watch(), and deleting the button at once
  // would destroy it in the middle of its click.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const bool portrait = ui::isPortrait(this);
  // Remembers the orientation this content was built for; resizeEvent() compares against it.
  builtPortrait_ = portrait;
  const QColor onPrimary = ui::onPrimaryColor(this);
  const QString title = QStringLiteral("Lizenzen");
  if (!portrait) {
    column_->addSpacing(32);
    column_->addWidget(titleRow(title, onPrimary, this));
    column_->addSpacing(16);
  }
  auto* area = new QWidget;
  area->setObjectName(QStringLiteral("licenceListArea"));
  area_ = area;
  auto* areaLayout = new QVBoxLayout(area);
  // Without margins in portrait the list fills the whole area and can scroll beneath the bar.
  areaLayout->setContentsMargins(portrait ? QMargins() : QMargins(16, 16, 16, 16));
  areaLayout->setSpacing(0);
  if (!portrait) {
    // The table header exists only in landscape. It stands outside the scroll area, so it stays in
    // place while the rows move.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("licenceTableHeader"));
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, ui::onPrimaryTint(this));
    header->setPalette(palette);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 8, 8);
    headerRow->addWidget(new ui::SmallTitleText(QStringLiteral("Paketname"), inColour(onPrimary)));
    areaLayout->addWidget(header);
  }
  switch (state_) {
    case State::waiting:
      // The stretches above and below centre the ring vertically; the empty and failed states use
      // the same arrangement.
      areaLayout->addStretch(1);
      areaLayout->addWidget(new ui::CircularProgress(36, ui::onPrimaryColor(this), 3), 0, Qt::AlignCenter);
      areaLayout->addStretch(1);
      break;
    case State::empty: {
      areaLayout->addStretch(1);
      ui::TextOptions centred = inColour(onPrimary);
      centred.align = Qt::AlignHCenter;
      areaLayout->addWidget(new ui::BodyText(QStringLiteral("Keine Lizenzen gefunden"), centred));
      areaLayout->addStretch(1);
      break;
    }
    case State::failed: {
      areaLayout->addStretch(1);
      ui::TextOptions centred = inColour(onPrimary);
      centred.align = Qt::AlignHCenter;
      areaLayout->addWidget(new ui::BodyText(QStringLiteral("Lizenzen konnten nicht geladen werden."), centred));
      areaLayout->addSpacing(16);
      ui::ButtonParams again;
      again.label = QStringLiteral("Erneut versuchen");
      again.icon = kRetryIcon;
      again.onPressed = [this] { retry(); };
      areaLayout->addWidget(ui::makeOutlineButton(again), 0, Qt::AlignHCenter);
      areaLayout->addStretch(1);
      break;
    }
    case State::list: {
      auto* scroll = new QScrollArea;
      scroll->setObjectName(QStringLiteral("licenceList"));
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->viewport()->setAutoFillBackground(false);
      auto* rows = new QWidget;
      rows->setAutoFillBackground(false);
      auto* rowsLayout = new QVBoxLayout(rows);
      rowsLayout->setContentsMargins(0, 0, 0, 0);
      rowsLayout->setSpacing(0);
      // The top space is part of the scrolled content, not a margin around the scroll area, so
      // rows start clear of the bar yet pass under it when scrolled.
      rowsLayout->addSpacing(listTopSpace());
      // The rows capture an index into packages_. That stays right because the places here that
      // replace packages_ rebuild the rows straight afterwards.
      for (int i = 0; i < packages_.size(); ++i)
        rowsLayout->addWidget(new LicenceRow(packages_.at(i), [this, i] { openPackage(i); }, i > 0));
      rowsLayout->addSpacing(32);
      rowsLayout->addStretch(1);
      scroll->setWidget(rows);
      areaLayout->addWidget(scroll, 1);
      break;
    }
  }
  column_->addWidget(area, 1);
  if (portrait) {
    // The bar floats over the top of the list.
    auto* bar = titleRow(title, ui::secondaryColor(this), area);
    bar->setObjectName(QStringLiteral("licenceFloatingBar"));
    bar->setGeometry(0, 16, 400, 56);
    // The scroll area is a sibling of the bar, so the bar has to be raised above it. It also needs
    // an explicit show(), since a child added to a parent that is already visible stays hidden.
    bar->raise();
    bar->show();
  }
}

// LicenseTextPage ----------------------------------------------------------------

LicenseTextPage::LicenseTextPage(QString name, QStringList licences, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), licences_(std::move(licences)) {
  setObjectName(QString::fromLatin1(LicenseRoute::kName));
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new ui::PageBackground(content, std::nullopt, true));
  // The texts arrive with the constructor, so the content is built at once and there are no
  // loading states.
  rebuild();
}

// Used as the top margin inside the scrolled text: large in portrait, where the bar covers the
// top, and small in landscape, where the title row stands above the area.
int LicenseTextPage::textTopSpace() const { return ui::isPortrait(this) ? 156 : 16; }

void LicenseTextPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (builtPortrait_ && *builtPortrait_ != ui::isPortrait(this)) rebuild();
  // No layout manages the floating bar, so its width has to follow the page by hand.
  if (bar_) bar_->setFixedWidth(width());
}

void LicenseTextPage::rebuild() {
  // As on the list page, removed widgets are deleted later, and the floating bar goes with the
  // area that is its parent.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const bool portrait = ui::isPortrait(this);
  builtPortrait_ = portrait;
  const QColor onPrimary = ui::onPrimaryColor(this);
  const QString title = QStringLiteral("Lizenz");
  if (!portrait) {
    column_->addSpacing(32);
    column_->addWidget(titleRow(title, onPrimary, this));
    column_->addSpacing(16);
  }
  auto* area = new QWidget;
  area->setObjectName(QStringLiteral("licenceTextArea"));
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(portrait ? QMargins() : QMargins(16, 0, 16, 0));
  areaLayout->setSpacing(0);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("licenceText"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* texts = new QWidget;
  texts->setAutoFillBackground(false);
  auto* textsLayout = new QVBoxLayout(texts);
  textsLayout->setContentsMargins(16, textTopSpace(), 16, 32);
  textsLayout->setSpacing(0);
  // One block per licence text, its paragraphs one under the other with
  // nothing between them; the texts carry no heading marks, so every
  // paragraph is body text.
  for (const QString& licence : licences_) {
    // Undoes the join made in openPackage(). A licence string of blank lines alone yields no
    // paragraphs and so adds nothing.
    for (const QString& paragraph : licenceParagraphs(licence)) {
      auto* line = new ui::AppText(paragraph, inColour(onPrimary));
      line->setObjectName(QStringLiteral("licenceParagraph"));
      textsLayout->addWidget(line);
    }
  }
  textsLayout->addStretch(1);
  scroll->setWidget(texts);
  areaLayout->addWidget(scroll, 1);
  column_->addWidget(area, 1);
  if (portrait) {
    // The bar floats over the top of the text; the larger top space keeps
    // the first paragraphs clear of it.
    ui::FrostedPanelParams bar;
    bar.padding = QMargins(0, 0, 0, 8);
    bar.color = ui::secondaryColor(this);
    bar.darken = true;
    bar.alpha = 230;
    bar.blurRadius = 4;
    auto* panel = new ui::FrostedPanel(bar, titleRow(title, onPrimary, this), area);
    panel->setObjectName(QStringLiteral("licenceTextBar"));
    // The width is fixed before adjustSize(), so the height is worked out for the full page width.
    panel->setFixedWidth(width());
    panel->move(0, 0);
    panel->adjustSize();
    // Kept so that resizeEvent() can adjust the width without a rebuild.
    bar_ = panel;
    panel->raise();
    panel->show();
  }
}

RoutePageBuilder licensesPageBuilder() {
  return [](const RoutePageRequest& r) -> QWidget* { return new LicensesPage(r.parent); };
}

RoutePageBuilder licenseTextPageBuilder() {
  return [](const RoutePageRequest& r) -> QWidget* {
    const auto* args = r.route.argsAs<LicenseRouteArgs>();
    // A route without arguments has no text to show, so it opens the package list instead of an
    // empty page.
    if (!args) return new LicensesPage(r.parent);
    return new LicenseTextPage(args->name, args->licenses, r.parent);
  };
}

}  // namespace tolvane::shell
