/*
 * Draws the proposed changes to a patient's data as one card and passes the user's decisions to a
 * ProposalReviewModel. New inputs configure the model and rebuild the card; a click goes through
 * run(), which starts the model's task, redraws with the actions disabled and redraws again once
 * the task is done. The model reaches the page's writes through closures that look up the proposal
 * by id in the current inputs and then in the last ones shown. Inputs without proposals start a
 * fixed sequence from shown to fadingOut to collapsed, and each step checks display_ first because
 * new inputs can bring the panel back in between.
 */
#include "records/ProposalReviewPanel.h"

#include "shell/ViewLog.h"
#include "ui/cards/Cards.h"
#include "ui/theme/Icons.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::records {

namespace {

// The fold starts only when the fade has finished, so an emptied panel takes about 500 + 400 = 900
// ms to disappear.
constexpr int kFadeMs = 500;
constexpr int kCollapseMs = 400;

// Ready-made answers for the model's sources when the panel, the proposal or the page's operation
// is missing. The closures in the constructor have to return a task in that case too, and false
// tells the model that the field did not reach the patient.
QCoro::Task<bool> answerFalse() { co_return false; }
QCoro::Task<void> answerNothing() { co_return; }

// The model outlives a panel that goes while one of its writes runs.
QCoro::Task<void> keepModel(std::shared_ptr<ProposalReviewModel> model, QCoro::Task<void> task) {
  // The parameter lives in this coroutine's frame until the awaited task ends. The model's own
  // coroutines work through its this pointer, which would dangle if the panel held the last
  // reference and went away during a write.
  co_await std::move(task);
  (void)model;
}

// The three sets are built on the first call and shared by later ones. A key that matches no
// group, such as a newly introduced field, gets the info icon, so a new key needs no entry here to
// be drawn.
ui::IconGlyph fieldGroupIcon(const QString& key) {
  static const QSet<QString> person{"title", "gender", "first_name", "last_name"};
  static const QSet<QString> address{"street", "house_number", "zip", "city", "location"};
  static const QSet<QString> insurance{"insurance_type", "insurance_company", "insurance_number", "beihilfe", "insured_person"};
  if (person.contains(key)) return ui::icons::person;
  if (key == QLatin1String("birth_date")) return ui::icons::cake;
  if (address.contains(key)) return ui::IconGlyph{0xE88A};
  if (key == QLatin1String("phone_number")) return ui::icons::call;
  if (key == QLatin1String("email")) return ui::icons::mail;
  if (key == QLatin1String("doctor")) return ui::IconGlyph{0xF109};
  if (insurance.contains(key)) return ui::IconGlyph{0xE32A};
  return ui::icons::info;
}

// The extra style is appended to the base style, and in a style sheet the later declaration of a
// property wins. A caller's "color: rgba(255,255,255,160);" therefore replaces the white, while
// the transparent background stays.
QLabel* label(const QString& text, const QString& style = {}) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: white; background: transparent;") + style);
  return l;
}

QPushButton* smallButton(ui::IconGlyph icon, const QString& tip, const QString& name) {
  auto* b = new QPushButton(ui::iconText(icon));
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,36); border-radius: 14px; padding: 4px 10px; }"
                                  "QPushButton:disabled { color: rgba(255,255,255,90); }"));
  return b;
}

// Missing and null values both come back as an empty string, so callers need only an isEmpty()
// check. A value that is not a string is written as JSON: the number 3 becomes "3" and true
// becomes "true".
QString textOf(const Json& item, const char* key) {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return {};
  return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

}  // namespace

// The values are filled in by position, in the order in which ReviewFieldRow declares its fields.
// Reordering its string fields would still compile and would swap, for example, the proposed and
// the current value.
QList<ReviewFieldRow> reviewRowsOf(const QList<shell::ProposedFieldRow>& rows) {
  QList<ReviewFieldRow> out;
  for (const shell::ProposedFieldRow& r : rows) out << ReviewFieldRow{r.key, r.label, r.proposedValue, r.currentValue, r.proposalId};
  return out;
}

std::optional<DateTime> latestSignedAt(const QList<PatientSignature>& proposals,
                                       const QList<PatientSignature>& complaintProposals) {
  std::optional<DateTime> latest;
  // Going over pointers avoids copying the two lists. The first signature seen fills the empty
  // result, and later ones replace it only when strictly newer: with times 10, 30 and 20 the
  // result goes 10, 30 and stays at 30.
  for (const auto* list : {&proposals, &complaintProposals})
    for (const PatientSignature& s : *list)
      if (!latest || latest->microsecondsSinceEpoch() < s.signedAt.microsecondsSinceEpoch()) latest = s.signedAt;
  return latest;
}

// Returns a copy and always an array, so callers can take size() and index it without checking.
// The index of an item in this array is the number under which the model records its decision.
Json complaintItemsOf(const PatientSignature& proposal) {
  if (!proposal.proposedData || !proposal.proposedData->is_object()) return Json::array();
  const auto it = proposal.proposedData->find("complaints");
  return it != proposal.proposedData->end() && it->is_array() ? *it : Json::array();
}

// The result has at least one line, which callers show as the heading. An item {"duration": "2
// Wochen", "pain_level": 7} at index 0 gives "Beschwerde 1", "Dauer: 2 Wochen" and "Schmerzstärke:
// 7/10". An entry that is no object gives only the numbered heading.
QStringList complaintItemLines(const Json& item, int index) {
  QStringList lines;
  const QString description = item.is_object() ? textOf(item, "description") : QString();
  lines << (description.isEmpty() ? QStringLiteral("Beschwerde %1").arg(index + 1) : description);
  if (!item.is_object()) return lines;
  if (const QString duration = textOf(item, "duration"); !duration.isEmpty()) lines << QStringLiteral("Dauer: ") + duration;
  // Only a JSON number counts here; a level stored as the text "7" adds no line.
  if (const auto level = item.find("pain_level"); level != item.end() && level->is_number())
    lines << QStringLiteral("Schmerzstärke: %1/10").arg(QString::fromStdString(level->dump()));
  if (const auto chars = item.find("pain_character"); chars != item.end() && chars->is_array() && !chars->empty()) {
    QStringList names;
    for (const Json& c : *chars) names << (c.is_string() ? QString::fromStdString(c.get<std::string>()) : QString::fromStdString(c.dump()));
    lines << names.join(QStringLiteral(", "));
  }
  return lines;
}

ProposalReviewPanel::ProposalReviewPanel(QWidget* parent) : shell::ProposalReviewView(parent) {
  setObjectName(QStringLiteral("proposalReviewPanel"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // The sources are stored in the model, which can outlive this panel, so they hold a QPointer
  // that turns null and not a plain this.
  QPointer<ProposalReviewPanel> self(this);
  ProposalReviewSources s;
  // This closure is no coroutine itself: it returns the task of the page's operation. The proposal
  // may come from the last shown inputs, but the operation is taken from the current ones.
  s.applyField = [self](qint64 id, QString key) -> QCoro::Task<bool> {
    const PatientSignature* p = self ? self->questionnaire(id) : nullptr;
    if (!p || !self->inputs_.applyField) return answerFalse();
    return self->inputs_.applyField(*p, std::move(key));
  };
  s.setReviewStatus = [self](qint64 id, QSet<QString> takenOver) -> QCoro::Task<void> {
    const PatientSignature* p = self ? self->questionnaire(id) : nullptr;
    if (!p || !self->inputs_.setReviewStatus) return answerNothing();
    return self->inputs_.setReviewStatus(*p, std::move(takenOver));
  };
  s.acceptComplaintItems = [self](qint64 id, QSet<int> accepted) -> QCoro::Task<void> {
    const PatientSignature* p = self ? self->complaintProposal(id) : nullptr;
    if (!p || !self->inputs_.acceptComplaintItems) return answerNothing();
    return self->inputs_.acceptComplaintItems(*p, std::move(accepted));
  };
  s.rejectAll = [self]() -> QCoro::Task<void> {
    if (!self || !self->inputs_.rejectAll) return answerNothing();
    return self->inputs_.rejectAll();
  };
  s.info = [self](QString text) {
    if (self && self->inputs_.info) self->inputs_.info(std::move(text));
  };
  // Once the panel is destroyed this turns false, while a panel that is merely faded or collapsed
  // still counts as on screen.
  s.onScreen = [self] { return !self.isNull(); };
  model_ = std::make_shared<ProposalReviewModel>(std::move(s));
  // The panel takes no room until setInputs() brings the first proposal.
  setMaximumHeight(0);
}

ProposalReviewPanel::~ProposalReviewPanel() = default;

// The last shown inputs are searched as well, because a write can still be running when the page
// has already emptied the current ones. A proposal without an id is not found, since an empty
// optional equals no number. The pointer leads into the stored lists and is valid only until these
// are replaced, so it must not be kept.
const PatientSignature* ProposalReviewPanel::questionnaire(qint64 id) const {
  for (const auto* list : {&inputs_.proposals, &lastShown_.proposals})
    for (const PatientSignature& p : *list)
      if (p.id == id) return &p;
  return nullptr;
}

const PatientSignature* ProposalReviewPanel::complaintProposal(qint64 id) const {
  for (const auto* list : {&inputs_.complaintProposals, &lastShown_.complaintProposals})
    for (const PatientSignature& p : *list)
      if (p.id == id) return &p;
  return nullptr;
}

// Non-empty inputs can arrive in any display state and bring the panel to shown at once. Empty
// inputs matter only while it is shown: a hidden panel stays hidden, and a fade or fold already
// under way is not started twice.
void ProposalReviewPanel::setInputs(shell::ProposalReviewInputs inputs) {
  inputs_ = std::move(inputs);
  const bool any = !inputs_.proposals.isEmpty() || !inputs_.complaintProposals.isEmpty();
  if (any) {
    QList<qint64> ids;
    for (const PatientSignature& p : inputs_.proposals) ids << p.id.value_or(0);
    QList<QPair<qint64, int>> cards;
    for (const PatientSignature& p : inputs_.complaintProposals)
      cards << qMakePair(p.id.value_or(0), int(complaintItemsOf(p).size()));
    // The model has to be configured before render(), which takes its rows and cards from it.
    model_->configure(reviewRowsOf(inputs_.rows), ids, cards);
    // Only inputs with proposals are remembered. Storing empty ones would leave nothing to draw or
    // look up during the fade.
    lastShown_ = inputs_;
    if (display_ != Display::shown) {
      display_ = Display::shown;
      if (opacity_) opacity_->setOpacity(1);
      // The constructor and collapse() both leave the maximum height at 0, which would keep the
      // new content invisible.
      setMaximumHeight(QWIDGETSIZE_MAX);
    }
    render();
    return;
  }
  if (display_ == Display::shown) {
    // The last content stays while it fades out, after this frame.
    display_ = Display::fadingOut;
    QPointer<ProposalReviewPanel> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->startFadeOut();
    });
  }
}

// Runs one event loop pass after the inputs became empty. If new proposals arrived meanwhile,
// display_ is shown again and the fade is dropped here.
void ProposalReviewPanel::startFadeOut() {
  if (display_ != Display::fadingOut) return;
  if (!opacity_) {
    // Created at the first fade and reused by later ones; the widget owns it once it is set as the
    // graphics effect. Until then opacity_ is null, hence the check in setInputs().
    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
  }
  auto* fade = new QPropertyAnimation(opacity_, "opacity", this);
  fade->setDuration(kFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  QEasingCurve easeOut(QEasingCurve::BezierSpline);
  // A Bezier easing curve has to end at (1,1), otherwise the animation would not arrive at its end
  // value.
  easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  fade->setEasingCurve(easeOut);
  QPointer<ProposalReviewPanel> self(this);
  connect(fade, &QPropertyAnimation::finished, this, [self] {
    // The state is checked again because proposals may have come back during the fade, and their
    // content must not be removed.
    if (self && self->display_ == Display::fadingOut) self->collapse();
  });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProposalReviewPanel::collapse() {
  // Set before the content goes, so that a write ending during the fold finds render() closed and
  // does not build the card again.
  display_ = Display::collapsed;
  rejectButton_ = nullptr;
  acceptButton_ = nullptr;
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  auto* fold = new QPropertyAnimation(this, "maximumHeight", this);
  fold->setDuration(kCollapseMs);
  // Starts at the real height. From QWIDGETSIZE_MAX most of the fold would pass without any
  // visible change.
  fold->setStartValue(height());
  fold->setEndValue(0);
  QEasingCurve easeInOut(QEasingCurve::BezierSpline);
  easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  fold->setEasingCurve(easeInOut);
  fold->start(QAbstractAnimation::DeleteWhenStopped);
}

// The task was created by the caller, and a QCoro task runs at once up to its first suspension, so
// the model may already be busy here. The count is raised before the first redraw, which therefore
// draws the actions disabled; the redraw at the end shows the new decisions and enables them
// again.
void ProposalReviewPanel::run(QCoro::Task<void> task) {
  ++running_;
  render();
  QPointer<ProposalReviewPanel> self(this);
  launch(keepModel(model_, std::move(task)), this, [self] {
    if (!self) return;
    --self->running_;
    self->render();
  });
}

void ProposalReviewPanel::decideRow(const QString& key, bool takeOver) { run(model_->decideRow(key, takeOver)); }
void ProposalReviewPanel::decideItem(qint64 proposalId, int index, bool takeOver) {
  run(model_->decideItem(proposalId, index, takeOver));
}
void ProposalReviewPanel::acceptAll() { run(model_->acceptAll()); }
void ProposalReviewPanel::rejectAll() { run(model_->rejectAll()); }

QPair<QString, QString> ProposalReviewPanel::buttonTexts() const { return reviewButtonTexts(width()); }

QStringList ProposalReviewPanel::shownRowLabels() const {
  QStringList out;
  // The model keeps its rows after the panel has folded away, so the display state decides whether
  // they count as shown.
  if (display_ == Display::hidden || display_ == Display::collapsed) return out;
  for (const ReviewFieldRow& r : model_->openRows()) out << r.label;
  return out;
}

QStringList ProposalReviewPanel::shownItemLines() const {
  QStringList out;
  if (display_ == Display::hidden || display_ == Display::collapsed) return out;
  for (const ComplaintCardState& card : model_->cards()) {
    const PatientSignature* p = complaintProposal(card.proposalId);
    if (!p || card.submitted) continue;
    const Json items = complaintItemsOf(*p);
    for (int i = 0; i < int(items.size()); ++i)
      if (!card.decided(i)) out << complaintItemLines(items[std::size_t(i)], i).join(QStringLiteral(" · "));
  }
  return out;
}

// The button texts depend on the panel's width. Both pointers are null before the first render()
// and after a collapse, when there is nothing to relabel.
void ProposalReviewPanel::resizeEvent(QResizeEvent* event) {
  shell::ProposalReviewView::resizeEvent(event);
  if (rejectButton_ && acceptButton_) {
    const auto texts = buttonTexts();
    rejectButton_->setText(texts.first);
    acceptButton_->setText(texts.second);
  }
}

// Builds the whole card anew from the model and the inputs; no widget is updated in place except
// the two button texts on a resize. It does nothing while the panel is hidden or collapsed.
void ProposalReviewPanel::render() {
  if (display_ != Display::shown && display_ != Display::fadingOut) return;
  if (content_) {
    content_->hide();
    // A click on a row's button leads through run() to this place while that button is still
    // emitting its signal. Deleting it directly would destroy the sender in mid-call, so the old
    // content is hidden now and deleted from the event loop.
    content_->deleteLater();
  }
  rejectButton_ = nullptr;
  acceptButton_ = nullptr;
  // During the fade the current inputs hold no proposals, so time, name and complaint items come
  // from the last shown ones.
  const shell::ProposalReviewInputs& in = display_ == Display::shown ? inputs_ : lastShown_;
  const bool busy = model_->busy() || running_ > 0;
  QPointer<ProposalReviewPanel> self(this);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  // The label is worked out at each render and does not advance by itself between two of them.
  if (const auto latest = latestSignedAt(in.proposals, in.complaintProposals)) {
    auto* whenRow = new QHBoxLayout;
    whenRow->addStretch(1);
    whenRow->addWidget(new ui::AppIcon(ui::IconGlyph{0xE8B5}, 14, QColor(255, 255, 255, 190)));
    auto* when = label(relativeTimeLabel(*latest), QStringLiteral("color: rgba(255,255,255,190);"));
    when->setObjectName(QStringLiteral("proposalTime"));
    when->setWordWrap(false);
    whenRow->addWidget(when);
    col->addLayout(whenRow);
  }
  for (const ReviewFieldRow& row : model_->openRows()) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("proposalRow_") + row.key);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new ui::AppIcon(fieldGroupIcon(row.key), 20, QColor(Qt::white)), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(row.label, QStringLiteral("font-weight: 600;")));
    auto* values = new QHBoxLayout;
    values->addWidget(label(row.currentValue, QStringLiteral("color: rgba(255,255,255,160); text-decoration: line-through;")));
    values->addWidget(label(QStringLiteral("→")));
    auto* proposed = label(row.proposedValue, QStringLiteral("font-weight: 600;"));
    proposed->setToolTip(QStringLiteral("Vom Patienten vorgeschlagener neuer Wert"));
    values->addWidget(proposed, 1);
    texts->addLayout(values);
    h->addLayout(texts, 1);
    auto* reject = smallButton(ui::icons::close, QStringLiteral("Ablehnen"), QStringLiteral("rejectRow"));
    auto* take = smallButton(ui::icons::check, QStringLiteral("Übernehmen"), QStringLiteral("acceptRow"));
    reject->setEnabled(!busy);
    take->setEnabled(!busy);
    // A copy, because the handler runs long after the loop's row reference has ended.
    const QString key = row.key;
    connect(reject, &QPushButton::clicked, this, [self, key] {
      if (self) self->decideRow(key, false);
    });
    connect(take, &QPushButton::clicked, this, [self, key] {
      if (self) self->decideRow(key, true);
    });
    h->addWidget(reject);
    h->addWidget(take);
    col->addWidget(line);
    // Replaces the name shared by all rows with one per field, such as "acceptRow_zip".
    take->setObjectName(QStringLiteral("acceptRow_") + row.key);
    shell::noteRootView(take);
  }
  for (const ComplaintCardState& card : model_->cards()) {
    const PatientSignature* p = complaintProposal(card.proposalId);
    if (!p || card.itemCount == 0) continue;
    auto* cardBox = new QWidget;
    cardBox->setObjectName(QStringLiteral("cp_%1").arg(card.proposalId));
    auto* cc = new QVBoxLayout(cardBox);
    cc->setContentsMargins(0, 8, 0, 0);
    cc->addWidget(label(QStringLiteral("Neue Beschwerden aus der Anamnese"), QStringLiteral("font-weight: 700;")));
    const Json items = complaintItemsOf(*p);
    // i stays the position in the full item list even when decided items are skipped. With item 0
    // rejected, the first row drawn still reports index 1, as the model's accepted and rejected
    // sets expect.
    for (int i = 0; i < int(items.size()); ++i) {
      if (card.decided(i) || card.submitted) continue;
      auto* itemRow = new QHBoxLayout;
      const QStringList lines = complaintItemLines(items[std::size_t(i)], i);
      auto* texts = new QVBoxLayout;
      for (int j = 0; j < lines.size(); ++j) texts->addWidget(label(lines[j], j == 0 ? QStringLiteral("font-weight: 600;") : QString()));
      itemRow->addLayout(texts, 1);
      auto* reject = smallButton(ui::icons::close, QStringLiteral("Ablehnen"), QStringLiteral("rejectItem"));
      auto* take = smallButton(ui::icons::check, QStringLiteral("Übernehmen"), QStringLiteral("acceptItem"));
      reject->setEnabled(!busy);
      take->setEnabled(!busy);
      const qint64 id = card.proposalId;
      connect(reject, &QPushButton::clicked, this, [self, id, i] {
        if (self) self->decideItem(id, i, false);
      });
      connect(take, &QPushButton::clicked, this, [self, id, i] {
        if (self) self->decideItem(id, i, true);
      });
      itemRow->addWidget(reject);
      itemRow->addWidget(take);
      cc->addLayout(itemRow);
    }
    col->addWidget(cardBox);
  }
  auto* buttons = new QHBoxLayout;
  const auto texts = buttonTexts();
  auto* rejectAllButton = new QPushButton(texts.first);
  rejectAllButton->setObjectName(QStringLiteral("rejectAll"));
  auto* acceptAllButton = new QPushButton(texts.second);
  acceptAllButton->setObjectName(QStringLiteral("acceptAll"));
  for (QPushButton* b : {rejectAllButton, acceptAllButton}) {
    b->setCursor(Qt::PointingHandCursor);
    // A redraw during the fade, for instance by a write that ends then, leaves these two disabled
    // even when nothing is running.
    b->setEnabled(!busy && display_ == Display::shown);
  }
  rejectAllButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,36); border-radius: 16px; padding: 8px 14px; }"));
  acceptAllButton->setStyleSheet(QStringLiteral("QPushButton { color: #06675F; background: white; border-radius: 16px; padding: 8px 14px; }"));
  connect(rejectAllButton, &QPushButton::clicked, this, [self] {
    if (self) self->rejectAll();
  });
  connect(acceptAllButton, &QPushButton::clicked, this, [self] {
    if (self) self->acceptAll();
  });
  buttons->addWidget(rejectAllButton, 1);
  buttons->addWidget(acceptAllButton, 1);
  col->addLayout(buttons);
  // Kept so that resizeEvent() can change the texts without a full rebuild.
  rejectButton_ = rejectAllButton;
  acceptButton_ = acceptAllButton;

  ui::AppCardParams card;
  card.title = QStringLiteral("Änderungswünsche");
  card.subtitle = in.patientName + QStringLiteral(" hat über den Fragebogen Daten vervollständigt.");
  card.badgeCount = model_->badgeCount();
  card.padding = QMargins(16, 16, 16, 16);
  content_ = new ui::AppCard(std::move(card), body);
  layout_->addWidget(content_);
  content_->show();
}

}  // namespace tolvane::records
