/*
 * Draws one page of change history as a scrollable list and provides the data sources behind it.
 * The first show starts the model, and model changes call redraw(), which empties the content
 * layout and rebuilds it as a spinner, an error with a retry button, an empty notice, or rows with
 * a pager. The buttons only ask the model for a page; the new state comes back through the same
 * callback. historySourcesFromLocator() supplies the two loads that the model runs.
 */
#include "history/ChangeHistoryView.h"

#include "appointments/TimeFormats.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "history/AuditService.h"
#include "shell/ViewLog.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/images/CircularProgress.h"
#include "ui/images/SupabaseImage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::history {

namespace {

constexpr ui::IconGlyph kEmptyHistoryIcon{0xE889};
constexpr ui::IconGlyph kRefreshIcon{0xE5D5};
constexpr ui::IconGlyph kBrokenImageIcon{0xE3AD};

// Headlines and detail lines can carry stored values, so the format is fixed to plain text. With
// Qt's automatic detection, a value containing markup would be rendered instead of shown as
// written.
QLabel* label(const QString& text, const QString& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  if (!style.isEmpty()) l->setStyleSheet(style);
  return l;
}

// A row that opens its record on a click.
class OpeningRow : public QFrame {
 public:
  // Keeps its own copy of the entry, because the list that redraw() iterates is gone by the time
  // of a click.
  OpeningRow(AuditEntry entry, QWidget* parent) : QFrame(parent), entry_(std::move(entry)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("history-row-opens"));
    setStyleSheet(QStringLiteral("#history-row-opens:hover { background: rgba(11,85,99,0.06); border-radius: 16px; }"));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    ui::launch(shell::openChangeHistoryRecord(this, entry_.tableName, entry_.recordId), this);
  }

 private:
  AuditEntry entry_;
};

}  // namespace

ChangeHistoryView::ChangeHistoryView(HistorySources sources, std::optional<QString> tableName,
                                     std::optional<qint64> recordId, bool embedded, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<ChangeHistoryModel>(std::move(sources), std::move(tableName), recordId)),
      embedded_(embedded) {
  setObjectName(QStringLiteral("change-history-view"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* innerLayout = new QVBoxLayout(inner);
  innerLayout->setContentsMargins(16, 16, 16, 16);
  content_ = new QFrame(inner);
  content_->setObjectName(QStringLiteral("history-content"));
  // The selector limits border and background to this frame; without it the child widgets would
  // inherit both.
  if (!embedded_)
    content_->setStyleSheet(
        QStringLiteral("#history-content { background: white; border: 1px solid #E3E6EA; border-radius: 16px; }"));
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(embedded_ ? 0 : 16, embedded_ ? 0 : 16, embedded_ ? 0 : 16, embedded_ ? 0 : 16);
  contentLayout_->setSpacing(0);
  innerLayout->addWidget(content_);
  innerLayout->addStretch(1);
  scroll->setWidget(inner);
  outer->addWidget(scroll);
  // The callback holds a bare this, so the destructor has to clear it before the view's members go
  // away.
  model_->setOnChanged([this] { redraw(); });
  shell::noteRootView(this);
}

ChangeHistoryView::~ChangeHistoryView() { model_->setOnChanged(nullptr); }

// Later shows skip this, so hiding and showing the view again keeps the loaded page. The redraw
// before start() puts up the spinner, as a fresh state counts as loading.
void ChangeHistoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!model_->started()) {
    redraw();
    model_->start();
  }
}

QString ChangeHistoryView::textStyle(bool secondary) const {
  // The dialog is a dark panel; the practice tab's card is light.
  if (embedded_) return secondary ? QStringLiteral("color: rgba(255,255,255,0.78);") : QStringLiteral("color: white;");
  return secondary ? QStringLiteral("color: #5B6770;") : QStringLiteral("color: #1F2A30;");
}

void ChangeHistoryView::redraw() {
  // deleteLater() is needed because this can run inside a click on one of these widgets: a pager
  // button calls loadPage(), which notifies at once and lands here while the button's handler is
  // still on the stack. Deleting a layout item does not delete its widget, and spacing items have
  // none, so the two are handled separately.
  while (QLayoutItem* item = contentLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const ChangeHistoryState& s = model_->state();
  if (s.loading) {
    auto* box = new QWidget(content_);
    box->setObjectName(QStringLiteral("history-loading"));
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(32, 32, 32, 32);
    bl->addWidget(new ui::CircularProgress(0, std::nullopt, 4, box), 0, Qt::AlignCenter);
    contentLayout_->addWidget(box);
    return;
  }
  if (s.error) {
    auto* l = label(*s.error, embedded_ ? textStyle(false) : QStringLiteral("color: #C34A36;"), content_);
    l->setObjectName(QStringLiteral("history-error"));
    l->setAlignment(Qt::AlignCenter);
    contentLayout_->addWidget(l);
    contentLayout_->addSpacing(16);
    ui::ButtonParams p;
    p.label = QStringLiteral("Erneut versuchen");
    p.icon = kRefreshIcon;
    // The button stores the handler, so a guarded pointer is captured instead of this. The page is
    // read at the press, not when the button is drawn.
    QPointer<ChangeHistoryView> self(this);
    p.onPressed = [self] {
      if (self) self->model_->loadPage(self->model_->state().page);
    };
    auto* retry = new ui::AppButton(ui::ButtonKind::outline, std::move(p), content_);
    retry->setObjectName(QStringLiteral("history-retry"));
    contentLayout_->addWidget(retry, 0, Qt::AlignHCenter);
    return;
  }
  const QList<AuditEntry> visible = model_->visibleEntries();
  // Only the first page gets the empty notice. A later page with nothing to list falls through to
  // the pager, so the way back stays available.
  if (visible.isEmpty() && s.page == 0) {
    auto* empty = new QWidget(content_);
    empty->setObjectName(QStringLiteral("history-empty"));
    auto* el = new QVBoxLayout(empty);
    auto* icon = new QLabel(QString::fromUcs4(&kEmptyHistoryIcon.codePoint, 1), empty);
    icon->setFont(ui::iconFont(kEmptyHistoryIcon.style, 40));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(textStyle(true));
    el->addWidget(icon);
    auto* t = label(QStringLiteral("Noch keine Änderungen vorhanden."), textStyle(true), empty);
    t->setAlignment(Qt::AlignCenter);
    el->addWidget(t);
    contentLayout_->addWidget(empty);
    return;
  }
  for (int i = 0; i < visible.size(); ++i) {
    // Lines go between rows only: three rows get two lines.
    if (i > 0) {
      auto* line = new QFrame(content_);
      line->setFrameShape(QFrame::HLine);
      line->setStyleSheet(QStringLiteral("color: #ECEFF1;"));
      contentLayout_->addWidget(line);
    }
    contentLayout_->addWidget(rowOf(visible[i]));
  }
  if (model_->showsPager()) {
    contentLayout_->addSpacing(16);
    auto* pager = new QWidget(content_);
    pager->setObjectName(QStringLiteral("history-pager"));
    auto* pl = new QHBoxLayout(pager);
    pl->setContentsMargins(0, 0, 0, 0);
    QPointer<ChangeHistoryView> self(this);
    if (s.page > 0) {
      ui::ButtonParams back;
      back.label = QStringLiteral("Zurück");
      back.icon = ui::icons::arrowBack;
      back.onPressed = [self] {
        if (self) self->model_->loadPage(self->model_->state().page - 1);
      };
      auto* b = new ui::AppButton(ui::ButtonKind::outline, std::move(back), pager);
      b->setObjectName(QStringLiteral("history-back"));
      pl->addWidget(b);
    }
    pl->addStretch(1);
    // The model counts pages from 0, the text from 1, so page 0 reads "Seite 1".
    auto* pageText = label(QStringLiteral("Seite ") + QString::number(s.page + 1), textStyle(false), pager);
    pageText->setWordWrap(false);
    pl->addWidget(pageText);
    pl->addSpacing(16);
    ui::ButtonParams next;
    next.label = QStringLiteral("Nächste Seite");
    next.icon = ui::icons::arrowForward;
    // On the last page the button stays in place but is disabled and has no handler, which keeps
    // the pager's layout the same from page to page.
    if (model_->hasNextPage())
      next.onPressed = [self] {
        if (self) self->model_->loadPage(self->model_->state().page + 1);
      };
    auto* n = new ui::AppButton(ui::ButtonKind::outline, std::move(next), pager);
    n->setObjectName(QStringLiteral("history-next"));
    n->setEnabled(model_->hasNextPage());
    pl->addWidget(n);
    contentLayout_->addWidget(pager);
  }
}

// Builds one row: headline and detail lines on the left take the spare width, the time stands at
// the top right. The names come from the model's current state, so rows drawn before the names
// arrive are built again when that load notifies.
QWidget* ChangeHistoryView::rowOf(const AuditEntry& entry) {
  QFrame* row = model_->rowOpensRecord(entry) ? new OpeningRow(entry, content_) : new QFrame(content_);
  // An OpeningRow has already named itself, and its hover style depends on that name, so only
  // plain rows are named here.
  if (row->objectName().isEmpty()) row->setObjectName(QStringLiteral("history-row"));
  shell::noteRootView(row);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(4, 8, 4, 8);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  auto* headline = label(auditHeadline(entry), textStyle(false) + QStringLiteral(" font-weight: 600;"), row);
  headline->setObjectName(QStringLiteral("history-headline"));
  left->addWidget(headline);
  for (const AuditLine& line : auditDetailLines(entry, model_->state().therapistNames)) {
    auto* l = label(line.text, textStyle(true) + QStringLiteral(" font-size: 12px;"), row);
    l->setObjectName(QStringLiteral("history-detail"));
    left->addWidget(l);
    if (line.kind == AuditLine::Kind::pictureChanged && !line.pictureUrl.isEmpty()) left->addWidget(thumbnailOf(line.pictureUrl, row));
  }
  h->addLayout(left, 1);
  h->addSpacing(16);
  auto* at = label(formatDateTime(entry.createdAt), textStyle(true), row);
  at->setWordWrap(false);
  // Polishing first applies style sheet fonts, so the measurement matches what is drawn. The
  // minimum width then stops long headlines from squeezing the time: a text 96 pixels wide
  // reserves 100.
  at->ensurePolished();
  at->setMinimumWidth(at->fontMetrics().horizontalAdvance(at->text()) + 4);
  at->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  h->addWidget(at, 0, Qt::AlignTop);
  return row;
}

// The new picture of a picture line: 40×40, cover fit, corners of 8; an
// empty box while it loads, the broken-image icon when it cannot be loaded.
QWidget* ChangeHistoryView::thumbnailOf(const QString& url, QWidget* parent) {
  ui::SupabaseImageParams p;
  p.url = url;
  p.width = 40;
  p.height = 40;
  p.fit = ui::ImageFit::cover;
  p.borderRadius = 8;
  // Placeholder and error label have the same fixed size as the picture, so the row does not jump
  // when one replaces the other. Neither lambda captures anything, so both can outlive this call.
  p.placeholder = [](QWidget* parent) {
    auto* empty = new QWidget(parent);
    empty->setFixedSize(40, 40);
    return empty;
  };
  p.errorBuilder = [](QWidget* parent, const QString&) -> QWidget* {
    auto* broken = new QLabel(QString::fromUcs4(&kBrokenImageIcon.codePoint, 1), parent);
    broken->setObjectName(QStringLiteral("history-thumbnail-broken"));
    broken->setFont(ui::iconFont(kBrokenImageIcon.style, 20));
    broken->setFixedSize(40, 40);
    broken->setAlignment(Qt::AlignCenter);
    return broken;
  };
  auto* image = new ui::SupabaseImage(std::move(p), parent);
  image->setObjectName(QStringLiteral("history-thumbnail"));
  image->setFixedSize(40, 40);
  return image;
}

// The page source shares ownership of the audit service, while the names source holds the
// repository only weakly and does not prolong its life. If the repository is unregistered or
// already gone, the names stay empty and the history still loads.
HistorySources historySourcesFromLocator() {
  ServiceLocator& locator = ServiceLocator::instance();
  HistorySources s;
  const std::shared_ptr<AuditService> service = AuditService::fromLocator(locator);
  s.fetchPage = [service](qint64 offset, std::optional<qint64> recordId, std::optional<QString> table) {
    return service->fetchPage(offset, recordId, std::move(table));
  };
  std::weak_ptr<TherapistRepository> therapists;
  if (locator.isRegistered<TherapistRepository>()) therapists = locator.get<TherapistRepository>();
  // A coroutine lambda reads its captures from the closure object, not from the coroutine frame,
  // so the closure has to stay alive while the coroutine uses them.
  s.therapistNames = ownedCoroutine([therapists]() -> QCoro::Task<TherapistNames> {
    TherapistNames names;
    // The locked pointer lives in the coroutine frame and keeps the repository alive across the
    // wait below.
    const auto repo = therapists.lock();
    if (!repo) co_return names;
    const std::optional<TherapistItems> items =
        co_await shell::firstValue(repo->watchTherapists(), std::chrono::milliseconds(5000));
    if (!items) co_return names;
    for (const auto& t : *items) {
      if (!t || !t->therapist.id) continue;
      // Trimming removes the joining space when one part is missing: an empty first name with
      // "Muster" gives "Muster", not " Muster". If an id occurs twice, the later item wins.
      names.insert(*t->therapist.id, (t->therapist.firstName + QLatin1Char(' ') + t->therapist.lastName).trimmed());
    }
    co_return names;
  });
  return s;
}

}  // namespace tolvane::history
