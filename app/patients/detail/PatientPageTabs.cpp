/*
 * Builds two tabs of the patient page: the prescription and appointment lists behind one switch,
 * and the table of sent messages. Each tab fills itself in its constructor and again whenever the
 * view model reports `changed`. That signal covers the whole state, so each tab remembers what it
 * last showed and returns early when its own part is the same. Both refer to the view model
 * without owning it, so it has to outlive them.
 */
#include "patients/detail/PatientPageTabs.h"

#include "appointments/TimeFormats.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientPageRules.h"
#include "ui/cards/Cards.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

constexpr ui::IconGlyph kPrescriptionIcon{0xE873};  // description
constexpr ui::IconGlyph kAppointmentIcon{0xE916};   // event

// Entity lists compare by identity: the same list, or both empty.
template <class T>
bool sameList(const QList<T>& a, const QList<T>& b) {
  // isSharedWith only compares the storage and costs the same for any length. Lists with equal
  // entries in separate storage count as different, which merely causes a rebuild. Two empty lists
  // need the second test, as they need not share storage.
  return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty());
}

// Turns the state's shared entries into the plain values the lists take, dropping null entries on
// the way.
PatientListInputs listInputsOf(const PatientDetailViewModel& viewModel) {
  const PatientDetailState& s = viewModel.state();
  PatientListInputs in;
  if (s.patient) in.patient = *s.patient;
  for (const auto& p : s.prescriptions)
    if (p) in.prescriptions << *p;
  in.invoices = s.invoices;
  in.therapists = s.therapists;
  for (const auto& a : s.allAppointments)
    if (a) in.appointments << *a;
  in.gkvEnabled = viewModel.gkvEnabled();
  return in;
}

// A circle in the primary colour with the mail icon; an undelivered
// message gets an error mark on it.
class MessageMarker : public QWidget {
 public:
  MessageMarker(bool undelivered, QWidget* parent = nullptr) : QWidget(parent), undelivered_(undelivered) {
    // Leaves 4 pixels above and to the right of the 32 pixel circle. The error mark starts at x 24
    // and is 12 wide, so it ends exactly at the edge, 36.
    setFixedSize(36, 36);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::primaryColor(this));
    p.drawEllipse(QRectF(0, 4, 32, 32));
    ui::paintIcon(p, QRectF(0, 4, 32, 32), ui::icons::mail, 18, Qt::white);
    // Drawn last so that the mark lies over the circle and its icon.
    if (undelivered_) {
      p.setBrush(QColor(195, 74, 54));
      p.drawEllipse(QRectF(24, 0, 12, 12));
    }
  }

 private:
  bool undelivered_;
};

}  // namespace

// ---- Rezepte / Termine

PatientRecordsTabs::PatientRecordsTabs(PatientDetailViewModel& viewModel, PatientListHooks hooks, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("patientRecordsTabs"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 0, 16, 0);
  // The callback reaches `stack_`, which is only created further down, so it must not run before
  // then.
  bar_ = new ui::SegmentedChoice({ui::SegmentOption{QStringLiteral("Rezepte"), kPrescriptionIcon},
                                  ui::SegmentOption{QStringLiteral("Termine"), kAppointmentIcon}},
                                 0, [this](int index) { showSubTab(index); }, false, true);
  bar->addWidget(bar_);
  bar->addStretch(1);
  col->addLayout(bar);
  stack_ = new QStackedWidget;
  prescriptions_ = new PatientPrescriptionList(hooks);
  appointments_ = new PatientAppointmentList(hooks);
  // The pages go in the order of the segments above, because showSubTab uses one index for both: 0
  // is "Rezepte", 1 is "Termine".
  stack_->addWidget(prescriptions_);
  stack_->addWidget(appointments_);
  auto* inset = new QHBoxLayout;
  inset->setContentsMargins(16, 0, 16, 0);
  inset->addWidget(stack_);
  col->addLayout(inset, 1);
  showSubTab(0);
  refresh();
  // The signal only tells of later changes, hence the direct refresh() before it. With `this` as
  // context, the connection ends with the widget.
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
}

// Serves taps on the bar as well as calls from code, so it sets both parts; otherwise a call from
// code would switch the page and leave the old segment marked.
void PatientRecordsTabs::showSubTab(int index) {
  stack_->setCurrentIndex(index);
  bar_->setSelectedIndex(index);
}

int PatientRecordsTabs::subTab() const { return stack_->currentIndex(); }

void PatientRecordsTabs::refresh() {
  const PatientDetailState& s = viewModel_.state();
  // Leaves `shown_` and both lists untouched while no patient is loaded.
  if (!s.patient) return;
  // The tables sort and build their rows again on every new input: only
  // hand over a change of what they show.
  Shown now{s.patient, s.prescriptions, s.allAppointments, s.invoices, s.therapists, viewModel_.gkvEnabled()};
  if (shown_ && shown_->patient == now.patient && shown_->prescriptions == now.prescriptions &&
      shown_->appointments == now.appointments && sameList(shown_->invoices, now.invoices) &&
      sameList(shown_->therapists, now.therapists) && shown_->gkvEnabled == now.gkvEnabled)
    return;
  // Keeping these copies also keeps the list storage alive, so sameList cannot mistake a new list
  // at a reused address for the old one.
  shown_ = std::move(now);
  PatientListInputs in = listInputsOf(viewModel_);
  // The first list gets a copy and the second the moved original; moving first would leave nothing
  // dependable for the other.
  prescriptions_->setInputs(in);
  appointments_->setInputs(std::move(in));
}

// ---- Nachrichten

PatientMessagesTab::PatientMessagesTab(PatientDetailViewModel& viewModel, std::function<void(const SentEmail&)> openMessage,
                                       QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), openMessage_(std::move(openMessage)) {
  setObjectName(QStringLiteral("patientMessagesTab"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(4);
  QList<ui::ListTableColumn> columns;
  // The widths 2, 2, 1, 1, 1 have to agree with the cells built in refresh(), or the columns no
  // longer line up with their headings.
  for (const auto& [label, flex] : {std::pair{QStringLiteral("E-Mail"), 2.0}, std::pair{QStringLiteral("Betreff"), 2.0},
                                    std::pair{QStringLiteral("Vorlage"), 1.0}, std::pair{QStringLiteral("Versendet"), 1.0},
                                    std::pair{QStringLiteral("Status"), 1.0}}) {
    ui::ListTableColumn c;
    c.label = label;
    c.flex = flex;
    columns << c;
  }
  col->addWidget(new ui::ListTableHeader(columns));
  emptyIcon_ = new ui::AppIcon(ui::icons::mail, 32);
  emptyIcon_->setObjectName(QStringLiteral("messagesEmptyIcon"));
  col->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
  empty_ = new QLabel(QStringLiteral("Noch keine Nachrichten an diesen Patienten gesendet."));
  empty_->setObjectName(QStringLiteral("messagesEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  col->addWidget(empty_);
  auto* box = new QWidget;
  rows_ = new QVBoxLayout(box);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(4);
  col->addWidget(box);
  col->addStretch(1);
  refresh();
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
}

QList<QStringList> PatientMessagesTab::rowTexts() const { return texts_; }

// isHidden() reads the label's own flag, so the answer is right even while the tab itself is not
// on screen; isVisible() would be false then.
bool PatientMessagesTab::showsEmptyNotice() const { return !empty_->isHidden(); }

void PatientMessagesTab::refresh() {
  const QList<SentEmail>& messages = viewModel_.state().sentEmails;
  // `built_` lets the first run through: with no messages, the empty `shown_` would already match
  // and the notice would never be set.
  if (built_ && sameList(messages, shown_)) return;
  built_ = true;
  shown_ = messages;
  texts_.clear();
  // takeAt() hands over the layout item but leaves its widget on the parent. The row is hidden at
  // once and deleted later, so a refresh set off by a tap does not destroy the row still handling
  // it.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  empty_->setVisible(messages.isEmpty());
  emptyIcon_->setVisible(messages.isEmpty());
  for (const SentEmail& m : messages) {
    const bool ignored = isMessageIgnored(m);
    const bool undelivered = isUndeliveredPatientMessage(m);
    const QString address = m.recipientEmail.isEmpty() ? QStringLiteral("(keine E-Mail)") : m.recipientEmail;
    // A message without a sending time shows when it was created.
    const QString sent = formatDateTime(m.sentAt ? *m.sentAt : m.createdAt);
    const QString label = messageStatusLabel(m.status, m.errorMessage, m.recipientEmail, ignored);
    // Keeps the texts of the row in column order for rowTexts(), so a change to a cell below
    // belongs here too.
    texts_ << QStringList{address, m.subject, messageTemplateText(m), sent, label};

    ui::ListTableRowParams row;
    auto* addressCell = new QWidget;
    auto* line = new QHBoxLayout(addressCell);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new MessageMarker(undelivered));
    auto* text = new QLabel(address);
    // Plain text shows an address as it is stored, even if it contains characters that look like
    // markup.
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("color: white;"));
    line->addWidget(text, 1);
    ui::ListTableCell c0;
    c0.child = addressCell;
    c0.flex = 2;
    ui::ListTableCell c1;
    c1.text = m.subject;
    c1.flex = 2;
    ui::ListTableCell c2;
    c2.text = messageTemplateText(m);
    ui::ListTableCell c3;
    c3.text = sent;
    ui::ListTableCell c4;
    c4.child = ui::makeStatusChip(label, messageStatusColor(m.status, m.errorMessage, ignored, m.recipientEmail),
                                  std::nullopt, false, false,
                                  messageStatusTooltip(m.status, m.errorMessage, ignored, m.recipientEmail));
    row.cells = {c0, c1, c2, c3, c4};
    // The handler keeps its own copy, because `m` refers to an entry of the state's list and is
    // gone once this loop ends.
    const SentEmail message = m;
    row.onTap = [this, message] {
      if (openMessage_) openMessage_(message);
    };
    rows_->addWidget(new ui::ListTableRow(row));
  }
}

}  // namespace tolvane::patients
