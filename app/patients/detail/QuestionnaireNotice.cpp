/*
 * Turns the patient page's state into the questionnaire notice in three steps: the state is
 * reduced to comparable inputs, the inputs become title, subtitle and button labels, and the
 * banner shows that content. The first two steps are free functions without widgets, so wording
 * and button choice are decided before the banner is touched. In the banner setInputs drives
 * everything: it stops on equal inputs, hides without content, and rebuilds the buttons only when
 * their labels change. New buttons are then placed beside or below the text by width, and a resize
 * repeats just this placing.
 */
#include "patients/detail/QuestionnaireNotice.h"

#include "patients/detail/PatientDetailState.h"
#include "patients/detail/PatientPageRules.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/theme/Icons.h"

#include <QBoxLayout>
#include <QDate>
#include <QLabel>
#include <QResizeEvent>

namespace tolvane::patients {

namespace {

constexpr ui::IconGlyph kNoticeIcon{0xE873};  // a sheet with lines

// Keeps the later of the two instants; on a tie the value already held stays. An empty `latest`
// takes whatever comes first, so a loop over no entries leaves it empty.
void takeLater(std::optional<DateTime>& latest, const DateTime& at) {
  if (!latest || at.isAfter(*latest)) latest = at;
}

QString dayText(const DateTime& at) {
  // The day is taken in local time: a signature given shortly after local midnight may still carry
  // the previous day in UTC.
  const DateTime local = at.toLocal();
  return QDate(local.year(), local.month(), local.day()).toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace

QuestionnaireNoticeInputs questionnaireNoticeInputs(const PatientDetailState& state) {
  QuestionnaireNoticeInputs in;
  for (const PatientSignature& p : state.pendingProposals) takeLater(in.questionnaireDate, p.signedAt);
  // Complaint proposals count towards the date and the differences, but not towards
  // hasPendingQuestionnaire, which looks at the field proposals alone.
  for (const PatientSignature& p : state.pendingComplaintProposals) takeLater(in.questionnaireDate, p.signedAt);
  for (const PatientSignature& s : receivedAnamnesisSignatures(state.signatures)) takeLater(in.anamnesisDate, s.signedAt);
  in.hasPendingQuestionnaire = !state.pendingProposals.isEmpty();
  // The page may not have its patient yet; the count then gets a null pointer instead of a patient
  // to compare with.
  in.differenceCount = questionnaireChangeCount(state.pendingProposals, state.pendingComplaintProposals,
                                               state.patient ? &state.patient->patient : nullptr);
  return in;
}

// The date shown is the latest of both kinds, and the lead names what came in. Example: a pending
// questionnaire of 3 May with two differences and an unseen anamnesis of 5 May give "Fragebogen
// und Anamnese vom 05.05. …", the sentence for two differences, the sentence on the anamnesis, and
// all three buttons.
std::optional<QuestionnaireNoticeContent> questionnaireNoticeContent(const QuestionnaireNoticeInputs& in) {
  std::optional<DateTime> date = in.questionnaireDate;
  if (in.anamnesisDate) takeLater(date, *in.anamnesisDate);
  if (!date) return std::nullopt;
  QuestionnaireNoticeContent c;
  const bool both = in.anamnesisDate && in.hasPendingQuestionnaire && in.questionnaireDate;
  const QString lead = !in.anamnesisDate ? QStringLiteral("Fragebogen vom ")
                       : both            ? QStringLiteral("Fragebogen und Anamnese vom ")
                                         : QStringLiteral("Anamnese vom ");
  c.title = lead + dayText(*date) + QStringLiteral(" eingegangen");
  QStringList parts;
  if (in.differenceCount == 1) {
    parts << QStringLiteral("Eine Angabe weicht von der Akte ab — bitte prüfen.");
  } else if (in.differenceCount > 1) {
    // With an anamnesis alone nothing was compared with the file, so the sentence that everything
    // matches is left out.
    parts << QString::number(in.differenceCount) + QStringLiteral(" Angaben weichen von der Akte ab — bitte prüfen.");
  } else if (!in.anamnesisDate || (in.hasPendingQuestionnaire && in.questionnaireDate)) {
    parts << QStringLiteral("Alle Angaben stimmen mit der Akte überein — nichts zu übernehmen.");
  }
  if (in.anamnesisDate) parts << QStringLiteral("Die Anamnese ist neu ausgefüllt.");
  c.subtitle = parts.join(QLatin1Char(' '));
  if (in.differenceCount > 0) c.buttons << kReviewChangesLabel;
  if (in.anamnesisDate) c.buttons << kShowAnamnesisLabel;
  // Differences without an anamnesis offer no "Gesehen": two differences alone leave just "Angaben
  // prüfen". No differences and no anamnesis leave just "Gesehen", which then becomes the filled
  // button.
  if (in.differenceCount == 0 || in.anamnesisDate) c.buttons << kSeenLabel;
  return c;
}

// A width of 800 puts a single button beside the text but two buttons below it.
bool noticeButtonsBesideText(int width, int buttonCount) { return width >= (buttonCount <= 1 ? 700 : 900); }

// Builds the fixed frame once: icon, texts and two empty button rows, one beside the text and one
// below. The buttons themselves come with the first content and move between the two rows.
QuestionnaireNoticeBanner::QuestionnaireNoticeBanner(std::function<void(const QString&)> onButton, QWidget* parent)
    : QWidget(parent), onButton_(std::move(onButton)) {
  setObjectName(QStringLiteral("questionnaireNoticeBanner"));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addWidget(new ui::AppIcon(kNoticeIcon, 28, std::nullopt, body), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  title_ = new QLabel(body);
  title_->setObjectName(QStringLiteral("questionnaireNoticeTitle"));
  title_->setWordWrap(true);
  title_->setStyleSheet(QStringLiteral("color: white; font-weight: 600; font-size: 15px;"));
  subtitle_ = new QLabel(body);
  subtitle_->setObjectName(QStringLiteral("questionnaireNoticeSubtitle"));
  subtitle_->setWordWrap(true);
  subtitle_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.85);"));
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  line->addLayout(texts, 1);
  lineButtons_ = new QWidget(body);
  auto* lineRow = new QHBoxLayout(lineButtons_);
  lineRow->setContentsMargins(0, 0, 0, 0);
  lineRow->setSpacing(8);
  line->addWidget(lineButtons_, 0, Qt::AlignVCenter);
  col->addLayout(line);
  belowButtons_ = new QWidget(body);
  auto* belowRow = new QHBoxLayout(belowButtons_);
  belowRow->setContentsMargins(0, 0, 0, 0);
  belowRow->setSpacing(8);
  // The stretch comes before any button, so buttons added later line up at the right edge.
  belowRow->addStretch(1);
  col->addWidget(belowButtons_);
  ui::AppCardParams card;
  card.padding = QMargins(16, 12, 16, 12);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new ui::AppCard(card, body, nullptr, this));
  // Hidden explicitly, so showing the page does not bring up an empty banner, and setShown finds
  // isHidden() true on its first call.
  setVisible(false);
}

void QuestionnaireNoticeBanner::setInputs(const QuestionnaireNoticeInputs& inputs) {
  if (inputs_ && *inputs_ == inputs) return;
  inputs_ = inputs;
  content_ = questionnaireNoticeContent(inputs);
  if (!content_) {
    setShown(false);
    return;
  }
  title_->setText(content_->title);
  subtitle_->setText(content_->subtitle);
  // While the labels stay the same the button widgets are kept, so new texts do not disturb a
  // button in use. The labels also survive hiding, and a banner that returns with the same ones
  // reuses its buttons.
  if (buttonLabels_ != content_->buttons) rebuildButtons();
  setShown(true);
}

void QuestionnaireNoticeBanner::setShown(bool shown) {
  // isHidden() tells whether the banner itself was hidden, also while its page is not on screen;
  // isVisible() would be false there and shownChanged would be emitted without a change.
  if (isHidden() == !shown) return;
  setVisible(shown);
  Q_EMIT shownChanged(shown);
}

// buttons_ and buttonLabels_ run in parallel, filled in the same order by rebuildButtons. An
// unknown label or a widget already destroyed gives null.
QWidget* QuestionnaireNoticeBanner::button(const QString& label) const {
  const qsizetype i = buttonLabels_.indexOf(label);
  return i < 0 ? nullptr : buttons_.value(i).data();
}

void QuestionnaireNoticeBanner::rebuildButtons() {
  for (const QPointer<QWidget>& b : buttons_)
    if (b) b->deleteLater();
  buttons_.clear();
  buttonLabels_ = content_ ? content_->buttons : QStringList();
  // The handlers hold a guarded pointer and their own copy of the label, so they depend neither on
  // the banner still existing nor on buttonLabels_, which the next rebuild replaces.
  QPointer<QuestionnaireNoticeBanner> self(this);
  for (int i = 0; i < buttonLabels_.size(); ++i) {
    const QString label = buttonLabels_[i];
    ui::ButtonParams p;
    p.label = label;
    p.compact = true;
    p.onPressed = [self, label] {
      if (self && self->onButton_) self->onButton_(label);
    };
    QWidget* b = i == 0 ? ui::makeFilledButton(std::move(p)) : ui::makeOutlineButton(std::move(p));
    b->setObjectName(QStringLiteral("questionnaireNotice:") + label);
    buttons_ << b;
  }
  // The new buttons have no row yet. Without this reset placeButtons would return early whenever
  // the side stays the same, and they would never be shown.
  placed_ = false;
  placeButtons();
}

void QuestionnaireNoticeBanner::placeButtons() {
  // Before its first layout the banner has no width yet: it starts as on a
  // wide page, so the page's own views do not move once it is laid out
  // there.
  const bool beside = !testAttribute(Qt::WA_Resized) || noticeButtonsBesideText(width(), int(buttonLabels_.size()));
  if (placed_ && beside == beside_) return;
  placed_ = true;
  beside_ = beside;
  QWidget* host = beside ? lineButtons_ : belowButtons_;
  // The cast relies on the constructor giving both hosts a QHBoxLayout.
  auto* row = static_cast<QHBoxLayout*>(host->layout());
  for (const QPointer<QWidget>& b : buttons_) {
    if (!b) continue;
    b->setParent(host);
    row->addWidget(b);
    // setParent() hides a widget, so each moved button has to be shown again.
    b->show();
  }
  // The unused row is hidden so that it takes no space or spacing in the layout.
  lineButtons_->setVisible(beside && !buttons_.isEmpty());
  belowButtons_->setVisible(!beside && !buttons_.isEmpty());
}

void QuestionnaireNoticeBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Without buttons there is nothing to move; rebuildButtons places new ones itself.
  if (!buttons_.isEmpty()) placeButtons();
}

}  // namespace tolvane::patients
