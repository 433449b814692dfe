/*
 * Shows one invoice as a grid of cards in a page frame and starts the actions on it. Each render()
 * discards the old frame and builds a new one from the view model: buildBody() gathers the shared
 * facts and lets the card methods append to one list, then the status head, the confirm button and
 * the output menu are put into the frame's configuration. Widgets are not updated in place, so
 * button callbacks read the model again through a guarded page pointer. Cancelling, confirming a
 * refund and undoing an assignment ask in a dialog first, while marking as paid starts at once and
 * closes the page on success.
 */
#include "billing/detail/InvoiceDetailPage.h"

#include "billing/cancel/InvoiceCancellation.h"
#include "billing/detail/InvoiceHistoryRail.h"
#include "core/ServiceLocator.h"
#include "model/DomainRules.h"
#include "model/Money.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/InvoicePaymentAssigning.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/Components.h"
#include "ui/feedback/Dialog.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// Material Symbols code points of the cards.
constexpr ui::IconGlyph kReceiptIcon{0xE8B0};
constexpr ui::IconGlyph kListIcon{0xE896};
constexpr ui::IconGlyph kHistoryIcon{0xE889};
constexpr ui::IconGlyph kSettingsIcon{0xE8B8};
constexpr ui::IconGlyph kInfoIcon{0xE88E};
constexpr ui::IconGlyph kPersonIcon{0xE7FD};
constexpr ui::IconGlyph kBankIcon{0xE84F};

// Status and type are compared in this form, so " Paid" counts as "paid". The literals compared
// with the result must be lower case themselves or they never match.
QString folded(const QString& text) { return text.trimmed().toLower(); }

// Day and month are padded to two digits: 5 March 2026 gives "05.03.2026".
QString dayText(const DateTime& at) {
  return QStringLiteral("%1.%2.%3")
      .arg(at.day(), 2, 10, QLatin1Char('0'))
      .arg(at.month(), 2, 10, QLatin1Char('0'))
      .arg(at.year());
}

// Hours run from 00 to 23 and both parts are padded, so five past nine in the morning ends in "
// 09:05".
QString dayAndTimeText(const DateTime& at) {
  return dayText(at) + QStringLiteral(" %1:%2").arg(at.hour(), 2, 10, QLatin1Char('0')).arg(at.minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace

// ---- the page

InvoiceDetailPage::InvoiceDetailPage(ServiceLocator& locator, shell::InvoiceDetailRouteArgs args, QWidget* parent)
    : ViewModelPageOf(parent) {
  setObjectName(QStringLiteral("InvoiceDetailRoute"));
  // The layout installs itself on the page. render() gets it back through layout() to add the
  // frame, so it must exist before the first rendering.
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  // The factory holds the locator by reference, so the locator must live at least until the view
  // model has been made. The arguments are moved into the lambda and do not depend on the
  // constructor's parameter.
  build([&locator, args = std::move(args)] { return std::make_unique<InvoiceDetailViewModel>(locator, args); });
}

InvoiceDetailPage::~InvoiceDetailPage() = default;

void InvoiceDetailPage::resizeEvent(QResizeEvent* event) {
  ViewModelPageOf::resizeEvent(event);
  // The grid's columns and the confirm label follow the width.
  const bool wide = window()->width() >= 1250;
  // Compares with the values the last rendering stored in columns_ and wide_. Rebuilding costs all
  // widgets of the page, so it happens when one of the two changes and not on each resize event.
  // The columns depend on the page's width, the flag on the window's, because the confirm label is
  // chosen by the window's width.
  if (hasRendered() && (invoiceDetailColumns(width()) != columns_ || wide != wide_)) render();
}

namespace {


QWidget* fieldRow(const QString& label, const QString& value, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 4);
  column->setSpacing(0);
  auto* name = new QLabel(label, row);
  name->setObjectName(QStringLiteral("fieldLabel"));
  auto* text = new QLabel(value, row);
  // Lets the user mark and copy a value, such as the invoice number; the label above it stays
  // plain.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(name);
  column->addWidget(text);
  return row;
}

QWidget* card(ui::IconGlyph icon, const QString& caption, const QString& title, QWidget* content, QWidget* parent,
              int badge = 0) {
  ui::AppCardParams p;
  // A card that asks for attention is drawn solid, with its count.
  if (badge > 0) {
    // With a badge of 0 neither value is touched and the card keeps the look that AppCardParams
    // starts with.
    p.badgeCount = badge;
    p.glass = false;
  }
  p.title = title;
  p.titleIcon = icon;
  p.subtitle = caption;
  p.padding = QMargins(16, 12, 16, 16);
  auto* c = new ui::AppCard(std::move(p), content, nullptr, parent);
  // The visible title doubles as the object name, so rewording a title also changes the name by
  // which the card can be found.
  c->setObjectName(title);
  return c;
}

}  // namespace

// What the cards of one rendering share.
struct InvoiceDetailPage::CardFacts {
  // The references point to the model's invoice and to a local of buildBody(). A card method must
  // neither keep the struct nor capture it in a button callback, which runs long after both may
  // have gone.
  const Invoice& invoice;
  const InvoicePaymentFigures& figures;
  bool isPaid;
  bool overdue;
  // One moment for the cards that take it from here, so that the hints and the history judge the
  // dunning pause at the same time.
  DateTime now;
  bool unreliable;
};

// The new body has no parent yet; render() passes it on in the frame's configuration. Without an
// invoice it stays an empty widget, so the card methods can count on an invoice being there.
QWidget* InvoiceDetailPage::buildBody() {
  const InvoiceDetailViewModel& m = model();
  auto* body = new QWidget();
  if (!m.invoice()) return body;
  const Invoice& invoice = *m.invoice();
  const InvoicePaymentFigures figures = m.figures();
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(16);
  // The position in this list decides the place in the grid. A card that does not apply appends
  // nothing, and the cards after it move up without leaving a gap.
  QList<QWidget*> cards;
  const bool isPaid = folded(invoice.status) == QLatin1String("paid");
  const bool overdue = isOverdueAfterDunning(invoice, m.state().office.get(), m.state().messages, DateTime::now());

  const DateTime now = DateTime::now();
  const bool unreliable = m.bankDataUnreliable(now);
  const CardFacts facts{invoice, figures, isPaid, overdue, now, unreliable};
  addHintsCard(cards, body, facts);
  addDeviationCard(cards, body, facts);
  addInvoiceCard(cards, body, facts);
  addPatientCard(cards, body, facts);
  addItemsCard(cards, body, facts);
  addHistoryCard(cards, body, facts);
  addBookingsCard(cards, body, facts);
  addAdministrationCard(cards, body, facts);
  // Remembered for resizeEvent(), and used as a divisor just below, so the column count must be at
  // least 1.
  columns_ = invoiceDetailColumns(width());
  // Fills row by row: with two columns the card with index 3 goes to row 1, column 1. Top
  // alignment keeps a short card at its own height beside a tall one.
  for (int i = 0; i < cards.size(); ++i) grid->addWidget(cards[i], i / columns_, i % columns_, Qt::AlignTop);
  for (int c = 0; c < columns_; ++c) grid->setColumnStretch(c, 1);
  // An empty row below the cards takes the spare height, otherwise the rows with cards would be
  // spread apart. Eight cards in three columns fill rows 0 to 2, and 8 / 3 + 1 gives row 3.
  grid->setRowStretch(int(cards.size()) / columns_ + 1, 1);
  return body;
}

// Tells an unpaid invoice's status and warns of unreliable bank data. When the amounts deviate,
// the deviation card explains the state, so this card then appears for the bank warning alone.
void InvoiceDetailPage::addHintsCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f) {
  const InvoiceDetailViewModel& m = model();
  const Invoice& invoice = f.invoice;
  const InvoicePaymentFigures& figures = f.figures;
  const bool isPaid = f.isPaid;
  const bool overdue = f.overdue;
  const DateTime& now = f.now;
  const bool unreliable = f.unreliable;
  QPointer<InvoiceDetailPage> self(this);
  if (!isPaid && (!figures.hasDeviation() || unreliable)) {  // "Hinweise"
    auto* content = new QWidget(body);
    auto* column = new QVBoxLayout(content);
    // Counts the points that need attention, from 0 to 2: a red status hint is one, unreliable
    // bank data the other. An overdue invoice without a deviation but with unreliable data gets 2.
    int badge = 0;
    if (!figures.hasDeviation()) {
      // Takes the same inputs as the chip in addStatusHead(). Both calls have to be changed
      // together, or the dot here and the chip in the head could show different colours.
      const InvoiceStatusChip chip = detailStatusChip(&invoice, m.state().office.get(), m.state().messages, figures,
                                                      isDunningPaused(invoice, m.state().office.get(), m.state().messages,
                                                                      figures, m.syncFacts(), now),
                                                      figures.refund && figures.overpaidCents > 0, now);
      // Being overdue turns the dot red even if the chip has a calmer tone; otherwise the dot
      // takes the chip's colour.
      const bool red = chip.tone == InvoiceChipTone::attention || overdue;
      if (red) ++badge;
      // The coloured dot makes the label rich text, so the hint is escaped. Without that, a "<" or
      // "&" in it would be read as markup.
      auto* text = new QLabel(QStringLiteral("<span style=\"color:%1\">●</span> %2")
                                  .arg(red ? QStringLiteral("#C34A36") : invoiceChipColor(chip.tone),
                                       invoiceStatusHint(invoice, m.state().messages, overdue).toHtmlEscaped()),
                              content);
      text->setObjectName(QStringLiteral("statusHint"));
      text->setWordWrap(true);
      column->addWidget(text);
    }
    if (unreliable) {
      ++badge;
      auto* text = new QLabel(QStringLiteral("<span style=\"color:#C34A36\">●</span> ") +
                                  bankDataWarningText(m.syncFacts()).toHtmlEscaped(),
                              content);
      text->setObjectName(QStringLiteral("bankDataWarning"));
      text->setWordWrap(true);
      column->addWidget(text);
      ui::ButtonParams b;
      const bool fetching = m.state().sync.fetchingAccountData;
      b.label = fetching ? QStringLiteral("Wird abgerufen...") : QStringLiteral("Kontodaten abrufen");
      // While the fetch runs the button gets a reason for being locked and no handler. The label
      // changes back with the next rendering.
      if (fetching) b.lockReason = b.label;
      else b.onPressed = [self] {
          if (self) ui::launch(self->model().fetchAccountData(), self);
        };
      auto* button = ui::makeOutlineButton(b, content);
      button->setObjectName(QStringLiteral("fetchAccountData"));
      column->addWidget(button);
    }
    // The export is kept from read-only pages, whereas fetching the account data above is offered
    // there as well.
    if (!m.readOnly() && overdue) {
      ui::ButtonParams b;
      const bool exporting = m.state().isExportingLawyerPdf;
      b.label = exporting ? QStringLiteral("Exportiert...") : QStringLiteral("Anwalts-Akte");
      if (exporting) b.lockReason = b.label;
      else b.onPressed = [self] {
          if (self) ui::launch(self->model().exportLawyerPdf(), self);
        };
      auto* button = ui::makeOutlineButton(b, content);
      button->setObjectName(QStringLiteral("exportLawyerPdf"));
      column->addWidget(button);
    }
    // A card that asks for attention is drawn solid and light: its texts
    // take the light card's dark ink (the page's white was white on pale).
    if (badge > 0)
      for (QLabel* label : content->findChildren<QLabel*>())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::onPrimaryContainerOf(this).name()));
    // The badge is final only at this point, and the recolouring above reaches just the labels
    // that exist by then, so further texts belong before it. The dots keep their colour because it
    // is set inside their own markup.
    cards << card(kInfoIcon, QStringLiteral("Status & Hinweise"), QStringLiteral("Hinweise"), content, body, badge);
  }
}

void InvoiceDetailPage::addDeviationCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f) {
  const InvoiceDetailViewModel& m = model();
  const InvoicePaymentFigures& figures = f.figures;
  const bool isPaid = f.isPaid;
  QPointer<InvoiceDetailPage> self(this);
  if (!isPaid) {  // "Betragsabweichung"
    // No texts means there is no deviation to show, and the card is left out.
    if (const auto deviation = amountDeviationTexts(figures, m.state().messages)) {
      auto* content = new QWidget(body);
      auto* column = new QVBoxLayout(content);
      column->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(deviation->heading.toHtmlEscaped()), content));
      auto* text = new QLabel(deviation->text, content);
      text->setObjectName(QStringLiteral("deviationText"));
      text->setWordWrap(true);
      column->addWidget(text);
      auto* table = new QGridLayout();
      table->addWidget(new QLabel(QStringLiteral("Position"), content), 0, 0);
      table->addWidget(new QLabel(QStringLiteral("Betrag"), content), 0, 1);
      const QList<AmountDeviationRow> rows = amountDeviationRows(figures);
      for (int r = 0; r < rows.size(); ++r) {
        // The last row carries the result of the comparison. It is set in bold and shows the chip
        // text instead of the row's own cents. With three rows, grid rows 1 and 2 show amounts and
        // row 3 the result, below the heads in row 0.
        const bool last = r + 1 == rows.size();
        const QString label = last ? QStringLiteral("<b>%1</b>").arg(rows[r].label.toHtmlEscaped()) : rows[r].label.toHtmlEscaped();
        table->addWidget(new QLabel(label, content), r + 1, 0);
        auto* amount = new QLabel(last ? QStringLiteral("<b>%1</b>").arg(deviation->chipText.toHtmlEscaped())
                                       : formatEuroCents(rows[r].cents),
                                  content);
        if (last) {
          amount->setObjectName(QStringLiteral("deviationChip"));
          // Not every state has an explanation; an empty text then leaves the amount without a
          // tooltip.
          amount->setToolTip(invoiceStateExplanation(deviation->overpaid ? QStringLiteral("Überzahlt")
                                                                          : QStringLiteral("Teilzahlung"))
                                 .value_or(QString()));
        }
        table->addWidget(amount, r + 1, 1);
      }
      column->addLayout(table);
      // There is money to send back only after an overpayment, so a partial payment gets the table
      // without a button.
      if (deviation->overpaid && !m.readOnly()) {
        ui::ButtonParams b;
        b.label = m.state().isSaving ? QStringLiteral("Wird erfasst...") : QStringLiteral("Rücküberweisung bestätigen");
        if (m.state().isSaving) b.lockReason = b.label;
        else b.onPressed = [self] {
            // Opens the confirmation dialog; nothing is recorded by this press alone.
            if (self) self->runConfirmRefund();
          };
        auto* button = ui::makeOutlineButton(b, content);
        button->setObjectName(QStringLiteral("confirmRefund"));
        column->addWidget(button);
      }
      // An overpayment waits for the practice to act and is counted as one point of attention. A
      // partial payment keeps the normal look of a card.
      cards << card(kInfoIcon, QStringLiteral("Zahlungsabgleich"), QStringLiteral("Betragsabweichung"), content, body,
                    deviation->overpaid ? 1 : 0);
    }
  }
}

// Shown for every invoice, paid or not. The due date, the reminder button and the dunning fee are
// added when they apply.
void InvoiceDetailPage::addInvoiceCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f) {
  const InvoiceDetailViewModel& m = model();
  const Invoice& invoice = f.invoice;
  const InvoicePaymentFigures& figures = f.figures;
  QPointer<InvoiceDetailPage> self(this);
  {  // "Rechnung"
    auto* content = new QWidget(body);
    auto* column = new QVBoxLayout(content);
    column->addWidget(fieldRow(QStringLiteral("Betrag"), formatEuroCents(invoice.totalCents), content));
    // An invoice without an id has no number to show yet and gets a dash.
    column->addWidget(fieldRow(QStringLiteral("Rechnungsnummer"), invoice.id ? invoiceDisplayNumber(invoice) : QStringLiteral("-"), content));
    column->addWidget(fieldRow(QStringLiteral("Rechnungsdatum"), dayText(invoice.createdAt), content));
    // The label comes with the date, so the helper decides both what the line is called and
    // whether there is one.
    if (const auto due = dueDateLine(invoice, m.state().office.get(), m.state().messages, figures))
      column->addWidget(fieldRow(due->label, dayText(due->date), content));
    if (m.paymentReminderOffered(DateTime::now())) {
      ui::ButtonParams b;
      b.label = m.state().isSendingReminder ? QStringLiteral("Wird gesendet...") : QStringLiteral("Zahlungserinnerung senden");
      // The order matters: a reminder on its way outranks a reason why messaging is disabled, and
      // the handler is set only when neither holds.
      if (m.state().isSendingReminder) b.lockReason = b.label;
      else if (const auto reason = m.messagingDisabledReason()) b.lockReason = *reason;
      else b.onPressed = [self] {
          // The button shows the state of the last rendering. Asking the model again stops a
          // second press that arrives before the page has been redrawn.
          if (self && !self->model().state().isSendingReminder) ui::launch(self->model().sendPaymentReminder(), self);
        };
      auto* button = ui::makeOutlineButton(b, content);
      button->setObjectName(QStringLiteral("sendPaymentReminder"));
      column->addWidget(button);
    }
    // The fee of the dunning notices, owed beside the total.
    if (figures.dunningFeeCents > 0)
      column->addWidget(fieldRow(QStringLiteral("Mahngebühr"), formatEuroCents(figures.dunningFeeCents), content));
    cards << card(kReceiptIcon, QStringLiteral("Rechnungsdaten"), QStringLiteral("Rechnung"), content, body);
  }
}

void InvoiceDetailPage::addPatientCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f) {
  const InvoiceDetailViewModel& m = model();
  const Invoice& invoice = f.invoice;
  QPointer<InvoiceDetailPage> self(this);
  {  // "Patient"
    auto* content = new QWidget(body);
    auto* column = new QVBoxLayout(content);
    const PatientWithDetails* patient = m.state().patient.get();
    QString name;
    // The name is looked for in three places: the patient record, the names on the prescription,
    // and last the number, as in "Patient 17". Trimming is what makes this work, because two empty
    // names joined by a blank would not count as empty.
    if (patient) name = (patient->patient.firstName + QLatin1Char(' ') + patient->patient.lastName).trimmed();
    if (name.isEmpty() && m.state().prescription)
      name = (m.state().prescription->prescription->firstName.value_or(QString()) + QLatin1Char(' ') +
              m.state().prescription->prescription->lastName.value_or(QString()))
                 .trimmed();
    if (name.isEmpty()) name = QStringLiteral("Patient ") + QString::number(invoice.patientId);
    column->addWidget(fieldRow(QStringLiteral("Patient"), name, content));
    // A deleted patient is still named, but there is no link to open the record.
    if (patient && !patient->patient.deleted) {
      ui::ButtonParams b;
      b.label = QStringLiteral("Patient öffnen");
      b.onPressed = [self] {
        // The patient is taken from the model at the time of the press, not from this rendering,
        // since the state may have been replaced in between.
        if (!self || !self->model().state().patient) return;
        shell::PatientDetailRouteArgs args;
        args.patientWithDetails = self->model().state().patient;
        ui::launch(shell::pushRouteFrom(self, shell::PatientDetailRoute(std::move(args))), self);
      };
      auto* button = ui::makeTextLinkButton(b.label, b.onPressed, std::nullopt, std::nullopt, content);
      button->setObjectName(QStringLiteral("openPatient"));
      column->addWidget(button);
    }
    if (const PrescriptionWithDetails* rx = m.state().prescription.get()) {
      const Prescription& p = rx->prescription;
      // The case without a prescription is tested first, so its missing date does not turn it into
      // "Rezept ohne Datum".
      const QString label = isOrphanPrescription(p) ? QStringLiteral("Termine ohne Rezept")
                            : p.date               ? QStringLiteral("Rezept ") + dayText(*p.date)
                                                   : QStringLiteral("Rezept ohne Datum");
      auto* button = ui::makeTextLinkButton(
          label,
          [self] {
            // The target page takes both records, so a press does nothing unless both are in the
            // state.
            if (!self || !self->model().state().patient || !self->model().state().prescription) return;
            shell::PrescriptionDetailRouteArgs args;
            args.patient = self->model().state().patient;
            args.prescriptionWithDetails = self->model().state().prescription;
            ui::launch(shell::pushRouteFrom(self, shell::PrescriptionDetailRoute(std::move(args))), self);
          },
          std::nullopt, std::nullopt, content);
      button->setObjectName(QStringLiteral("openPrescription"));
      column->addWidget(button);
    }
    // Both lines appear even without a prescription; the helper then receives a null pointer and
    // supplies the texts for that case.
    const InvoiceAppointmentFacts facts = invoiceAppointmentFacts(m.state().prescription.get());
    column->addWidget(fieldRow(QStringLiteral("Termine"), facts.count, content));
    column->addWidget(fieldRow(QStringLiteral("Letzter Termin"), facts.lastDay, content));
    cards << card(kPersonIcon, QStringLiteral("Stammdaten"), QStringLiteral("Patient"), content, body);
  }
}

// Lists the items with their sum and puts a warning below if the check of sum, count and invoice
// total finds one.
void InvoiceDetailPage::addItemsCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f) {
  const InvoiceDetailViewModel& m = model();
  const Invoice& invoice = f.invoice;
  {  // "Positionen"
    auto* content = new QWidget(body);
    auto* rows = new QGridLayout(content);
    const QStringList heads = {QStringLiteral("Beschreibung"), QStringLiteral("Anzahl"), QStringLiteral("Preis"), QStringLiteral("Total")};
    if (m.state().items.isEmpty()) {
      rows->addWidget(new QLabel(QStringLiteral("Noch keine Rechnungsposten"), content), 0, 0);
    } else {
      for (int c = 0; c < heads.size(); ++c) rows->addWidget(new QLabel(heads[c], content), 0, c);
      // Row 0 holds the heads, and each item takes two rows, one for the rule and one for its
      // values. Two items use rows 1 to 4, the total goes to row 5 and a warning to row 6.
      int r = 1;
      for (const InvoiceItem& item : m.state().items) {
        // A thin rule between the rows.
        auto* rule = new QFrame(content);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 60);"));
        rows->addWidget(rule, r++, 0, 1, 4);
        rows->addWidget(new QLabel(item.description, content), r, 0);
        rows->addWidget(new QLabel(QString::number(item.quantity), content), r, 1);
        rows->addWidget(new QLabel(formatEuroCents(item.unitPriceCents), content), r, 2);
        rows->addWidget(new QLabel(formatEuroCents(item.totalCents), content), r, 3);
        ++r;
      }
      auto* total = new QLabel(QStringLiteral("<b>Gesamt</b>"), content);
      rows->addWidget(total, r, 0);
      // Added up from the items, not taken from the invoice, so this figure can differ from the
      // amount in the invoice card. presendCheck() below gets both.
      rows->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(formatEuroCents(m.itemsSumCents())), content), r, 3);
      // The description gets three parts of the spare width and the other columns one each, which
      // is half of it for the description.
      rows->setColumnStretch(0, 3);
      for (int c = 1; c < 4; ++c) rows->setColumnStretch(c, 1);
      if (const auto warning = presendCheck(invoice.totalCents, int(m.state().items.size()), m.itemsSumCents())) {
        auto* line = new QWidget(content);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 6, 0, 0);
        auto* icon = new QLabel(ui::iconText(ui::icons::warning), line);
        icon->setFont(ui::iconFont(ui::icons::warning.style, 18));
        icon->setStyleSheet(QStringLiteral("color: #C34A36;"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QLabel(*warning, line);
        text->setObjectName(QStringLiteral("presendWarning"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        rows->addWidget(line, r + 1, 0, 1, 4);
      }
    }
    cards << card(kListIcon, QStringLiteral("Rechnungsposten"), QStringLiteral("Positionen"), content, body);
  }
}

void InvoiceDetailPage::addHistoryCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f) {
  const InvoiceDetailViewModel& m = model();
  const Invoice& invoice = f.invoice;
  const InvoicePaymentFigures& figures = f.figures;
  const bool overdue = f.overdue;
  const DateTime& now = f.now;
  {  // "Verlauf"
    auto* content = new QWidget(body);
    auto* column = new QVBoxLayout(content);
    // Holds plain pointers to the invoice and the office, so it is good for this call only. The
    // entries are turned into widgets before the method returns.
    InvoiceHistoryInput in;
    in.invoice = &invoice;
    in.linked = m.state().linked;
    in.messages = m.state().messages;
    in.figures = figures;
    in.office = m.state().office.get();
    in.overdueAfterDunning = overdue;
    in.sync = m.syncFacts();
    // Reads in.sync, so the sync facts have to be filled in before this line.
    in.dunningPaused = isDunningPaused(invoice, m.state().office.get(), m.state().messages, figures, in.sync, now);
    const QList<InvoiceHistoryEntry> entries = invoiceHistoryEntries(in);
    if (entries.isEmpty()) column->addWidget(new QLabel(QStringLiteral("Noch keine Ereignisse."), content));
    // No spacing between the rows, so that the rails of neighbouring entries can meet. The gap
    // between the entries comes from the bottom margin of the texts instead.
    column->setSpacing(0);
    for (int i = 0; i < entries.size(); ++i) {
      const InvoiceHistoryEntry& e = entries[i];
      auto* row = new QWidget(content);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(10);
      // The flag says whether another entry follows. With three entries it is true, true and
      // false.
      line->addWidget(new HistoryRail(e.color, i + 1 < entries.size(), row));
      auto* texts = new QVBoxLayout();
      texts->setContentsMargins(0, 0, 0, 10);
      texts->setSpacing(2);
      auto* label = new QLabel(e.label, row);
      label->setObjectName(QStringLiteral("historyEntry"));
      label->setWordWrap(true);
      texts->addWidget(label);
      auto* when = new QLabel(QStringLiteral("<small>%1</small>").arg(dayAndTimeText(e.at)), row);
      texts->addWidget(when);
      line->addLayout(texts, 1);
      column->addWidget(row);
    }
    cards << card(kHistoryIcon, QStringLiteral("Rechnungs-Status"), QStringLiteral("Verlauf"), content, body);
  }
}

void InvoiceDetailPage::addBookingsCard(QList<QWidget*>& cards, QWidget* body, const CardFacts&) {
  const InvoiceDetailViewModel& m = model();
  QPointer<InvoiceDetailPage> self(this);
  // A read-only page shows the card even when it is empty, with a line saying so. An editable page
  // leaves it out until a booking is linked.
  if (m.readOnly() || !m.state().linked.isEmpty()) {  // "Zugeordnete Kontoeingänge"
    auto* content = new QWidget(body);
    auto* rows = new QGridLayout(content);
    if (m.state().linked.isEmpty()) {
      rows->addWidget(new QLabel(QStringLiteral("Keine zugeordneten Kontoeingänge."), content), 0, 0);
    } else {
      // The general permission is asked once and also decides the extra column's width;
      // offersUnassign() then judges each booking by itself.
      const bool undo = m.canUnassign();
      const QStringList heads = {QStringLiteral("Name"), QStringLiteral("Verwendungszweck"), QStringLiteral("Betrag"),
                                 QStringLiteral("Datum")};
      for (int col = 0; col < heads.size(); ++col) rows->addWidget(new QLabel(heads[col], content), 0, col);
      int r = 1;
      for (const BankTransaction& t : m.state().linked) {
        const BookingCells cells = bookingCells(t);
        const QStringList texts = {cells.name, cells.purpose, cells.amount, cells.date};
        for (int col = 0; col < texts.size(); ++col) {
          // A booking without an id gets 0, and the handler ignores it because there is no detail
          // page to open.
          const qint64 id = t.id.value_or(0);
          // Each cell is a link of its own to the same booking, so a press on the name, purpose,
          // amount or date leads to the same page.
          auto* cell = ui::makeTextLinkButton(
              texts[col],
              [self, id] {
                if (!self || id <= 0) return;
                shell::BankTransactionDetailRouteArgs args;
                args.bankTransactionId = id;
                ui::launch(shell::pushRouteFrom(self, shell::BankTransactionDetailRoute(std::move(args))), self);
              },
              std::nullopt, std::nullopt, content);
          // Id and column make the name unique within the table: booking 42 has the cells
          // booking_42_0 to booking_42_3.
          cell->setObjectName(QStringLiteral("booking_%1_%2").arg(id).arg(col));
          rows->addWidget(cell, r, col);
        }
        if (undo && offersUnassign(t)) {
          ui::ButtonParams b;
          b.label = QStringLiteral("Zuordnung aufheben");
          // The handler keeps its own copy of the booking, because the loop variable refers into
          // the model's list, which can change before the press.
          if (m.state().isSaving) b.lockReason = QStringLiteral("Speichert...");
          else b.onPressed = [self, t] {
              if (self) self->runUnassign(t);
            };
          auto* button = ui::makeOutlineButton(b, content);
          button->setObjectName(QStringLiteral("unassign_%1").arg(t.id.value_or(0)));
          rows->addWidget(button, r, 4);
        }
        ++r;
      }
      // The purpose is usually the longest text and gets the largest share. The fifth column takes
      // part only when assignments can be undone, otherwise the four text columns divide the
      // width.
      rows->setColumnStretch(0, 18);
      rows->setColumnStretch(1, 26);
      rows->setColumnStretch(2, 10);
      rows->setColumnStretch(3, 10);
      if (undo) rows->setColumnStretch(4, 10);
    }
    cards << card(kBankIcon, QStringLiteral("Kontoeingänge"), QStringLiteral("Zugeordnete Kontoeingänge"), content, body);
  }
}

void InvoiceDetailPage::addAdministrationCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f) {
  const InvoiceDetailViewModel& m = model();
  const Invoice& invoice = f.invoice;
  QPointer<InvoiceDetailPage> self(this);
  // No refusal means that the invoice can be cancelled; the same helper gives the wording when it
  // cannot.
  const bool cancellable = !invoiceCancellationRefusal(invoice);
  const bool isStorno = folded(invoice.type) == QLatin1String("storno");
  // Covers both sides of a cancellation: invoices that can still be cancelled, those that were,
  // and the cancelling invoice itself. For the rest there is nothing to say and the card is left
  // out.
  if (cancellable || invoice.isCancelled() || isStorno) {  // "Verwaltung"
    auto* content = new QWidget(body);
    auto* column = new QVBoxLayout(content);
    auto* text = new QLabel(administrationText(&invoice, m.prescriptionEditable()), content);
    text->setWordWrap(true);
    column->addWidget(text);
    // Cancelled and cancelling invoices get the text and, if there is one, the link to their
    // counterpart, but no button.
    if (!invoice.isCancelled() && !isStorno && !m.readOnly()) {
      ui::ButtonParams b;
      b.label = m.state().isCancelling ? QStringLiteral("Storniert …") : QStringLiteral("Rechnung stornieren");
      if (m.state().isCancelling) b.lockReason = QStringLiteral("Storniert …");
      else if (const auto refusal = invoiceCancellationRefusal(invoice)) b.lockReason = *refusal;
      else b.onPressed = [self] {
          if (self) self->runCancel();
        };
      auto* button = ui::makeOutlineButton(b, content);
      button->setObjectName(QStringLiteral("cancelInvoice"));
      column->addWidget(button);
    }
    // Leads from one invoice of a cancellation to the other. The target id is copied out because
    // the link ends with this block, while the press comes later.
    if (const auto link = invoiceCancellationLink(invoice)) {
      ui::ButtonParams b;
      b.label = link->label;
      const qint64 target = link->invoiceId;
      b.onPressed = [self, target] {
        if (!self) return;
        shell::InvoiceDetailRouteArgs args;
        args.invoiceId = target;
        // The counterpart opens read-only, so its page does not offer cancelling or exporting.
        args.readOnly = true;
        ui::launch(shell::pushRouteFrom(self, shell::InvoiceDetailRoute(std::move(args))), self);
      };
      auto* button = ui::makeOutlineButton(b, content);
      button->setObjectName(QStringLiteral("invoice_cancellation_link"));
      column->addWidget(button);
    }
    cards << card(kSettingsIcon, QStringLiteral("Verwaltung"), QStringLiteral("Verwaltung"), content, body);
  }
}

// Builds the whole page anew from the current state. Values that must survive a rendering belong
// in the model or in members, since the widgets do not survive it.
void InvoiceDetailPage::render() {
  const InvoiceDetailViewModel& m = model();
  // The call can come from a handler of a button inside the old frame, and deleting that frame at
  // once would destroy the button in the middle of its own signal. So it is hidden now, deleted by
  // the event loop later, and the pointer is cleared.
  if (frame_) {
    frame_->hide();
    frame_->deleteLater();
    frame_ = nullptr;
  }
  QPointer<InvoiceDetailPage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("invoice_") + QString::number(m.invoiceId());
  config.pageTitle = m.title();
  config.breadcrumbKey = QStringLiteral("InvoiceDetailRoute");
  config.breadcrumbLabel = config.pageTitle;
  config.showBackgroundImage = true;
  // Without an invoice the waiting picture is used, the same as for one that is not paid.
  config.backgroundImage = m.invoice() && folded(m.invoice()->status) == QLatin1String("paid")
                               ? QStringLiteral("assets/images/background/invoice_paid.webp")
                               : QStringLiteral("assets/images/background/waiting_for_money.webp");
  config.scrollBody = true;
  body_ = buildBody();
  config.pageBody = body_;
  // Reads config.pageTitle for its title label, so the title must have been set before.
  addStatusHead(config);
  // The window's width takes part in choosing the label, which is why resizeEvent() watches it. A
  // confirm action that is not enabled still shows its label and icon but gets no handler.
  if (const auto confirm = invoiceConfirmAction(m.invoice(), m.figures(), m.readOnly(), m.state().isSaving, window()->width())) {
    config.primaryLabel = confirm->label;
    config.primaryIcon = ui::icons::check;
    if (confirm->enabled)
      config.onPrimary = [self] {
        if (self) self->runMarkPaid();
      };
  }
  addOutputMenu(config);
  // One place for two actions: if a payment can be assigned and the shell has an assigner for it,
  // that is offered; otherwise the page offers to close itself.
  if (m.canAssign() && shell::hasInvoicePaymentAssigner()) {
    config.actions << shell::PageFrameAction{QStringLiteral("Transaktion zuweisen"),
                                             [self] {
                                               if (self && self->model().invoice())
                                                 ui::launch(shell::assignIncomingPayment(self, *self->model().invoice()), self);
                                             },
                                             ui::icons::arrowForward};
  } else {
  config.actions << shell::PageFrameAction{QStringLiteral("Schließen"),
                                           [self] {
                                             if (self) ui::closeCurrentRoute(self);
                                           },
                                           ui::icons::close};
  }
  // Must use the same limit as resizeEvent(). With two different limits, a width between them
  // would cause a new rendering on every resize event.
  wide_ = window()->width() >= 1250;
  // The configuration is moved into the frame, so whatever has to go into it must be set above.
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  layout()->addWidget(frame_);
}

void InvoiceDetailPage::addStatusHead(shell::PageFrameConfig& config) {
  const InvoiceDetailViewModel& m = model();
  if (const Invoice* invoice = m.invoice()) {
    // The title over the status chip, whose tooltip explains its label.
    const DateTime now = DateTime::now();
    const InvoicePaymentFigures figures = m.figures();
    const InvoiceStatusChip chip = detailStatusChip(
        invoice, m.state().office.get(), m.state().messages, figures,
        isDunningPaused(*invoice, m.state().office.get(), m.state().messages, figures, m.syncFacts(), now),
        figures.refund && figures.overpaidCents > 0, now);
    // Created without a parent and handed over in config.headerTrailing at the end of the block.
    auto* head = new QWidget();
    auto* column = new QVBoxLayout(head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = new QLabel(config.pageTitle, head);
    title->setObjectName(QStringLiteral("invoiceTitle"));
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setBold(true);
    title->setFont(font);
    // Two line heights and two pixels of slack: a line spacing of 27 gives 56 pixels. What a
    // longer title has beyond that is cut off.
    title->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);  // at most two lines
    column->addWidget(title);
    ui::Pill* status = ui::makeStatusChip(chip.label, QColor(invoiceChipColor(chip.tone)), std::nullopt, false, false,
                                          invoiceStateExplanation(chip.label), 1, head);
    status->setObjectName(QStringLiteral("invoiceStatusChip"));
    column->addWidget(status, 0, Qt::AlignLeft);
    config.headerTrailing = head;
  }
}

void InvoiceDetailPage::addOutputMenu(shell::PageFrameConfig& config) {
  const InvoiceDetailViewModel& m = model();
  QPointer<InvoiceDetailPage> self(this);
  if (m.invoice()) {
    // The output menu: resend (unless closed or to an accident insurer),
    // save, print; busy while one of them runs.
    shell::PageMenu menu;
    menu.label = QStringLiteral("Rechnung");
    menu.icon = ui::icons::share;
    // Any of the three running jobs marks the whole menu as busy, although each entry starts only
    // its own.
    menu.busy = m.state().isSending || m.state().isPrinting || m.state().isDownloadingPdf;
    shell::PageMenuSection section;
    section.title = QStringLiteral("Rechnung");
    if (m.resendOffered()) {
      shell::PageMenuEntry resend;
      resend.icon = ui::icons::mail;
      resend.label = QStringLiteral("Erneut senden");
      resend.subtitle = QStringLiteral("An den Patienten");
      // A reason why messaging is disabled is shown in the entry, which then has no handler. The
      // entry stays visible, so the user learns why it cannot be used.
      resend.text = m.messagingDisabledReason();
      if (!resend.text)
        resend.onPressed = [self] {
          if (self && !self->model().state().isSending) ui::launch(self->model().resendInvoice(), self);
        };
      section.entries << resend;
    }
    shell::PageMenuEntry download;
    download.icon = ui::icons::download;
    download.label = QStringLiteral("Herunterladen");
    download.subtitle = QStringLiteral("Als PDF speichern");
    // Saving and printing need no messaging and are offered on read-only pages as well. Each
    // handler asks the model again, so a second press during a running job starts nothing.
    download.onPressed = [self] {
      if (self && !self->model().state().isDownloadingPdf) ui::launch(self->model().downloadPdf(), self);
    };
    section.entries << download;
    shell::PageMenuEntry print;
    print.icon = ui::icons::print;
    print.label = QStringLiteral("Drucken");
    print.subtitle = QStringLiteral("Rechnung ausdrucken");
    print.printMark = true;
    print.onPressed = [self] {
      if (self && !self->model().state().isPrinting) ui::launch(self->model().printPdf(), self);
    };
    section.entries << print;
    menu.sections << section;
    config.pageMenu = menu;
  }
}

// Only asks; the invoice is touched when the user confirms. The handler checks the page first,
// because it may be gone by the time the dialog is answered.
void InvoiceDetailPage::runCancel() {
  QPointer<InvoiceDetailPage> self(this);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Rechnung stornieren?");
  // The wording depends on whether the prescription can be edited, as it stands when the dialog
  // opens.
  p.message = cancelConfirmationText(model().prescriptionEditable());
  p.confirmLabel = QStringLiteral("Stornorechnung erstellen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = [self] {
    if (self) ui::launch(self->model().cancelInvoice(), self);
  };
  ui::AppDialog::open(this, std::move(p));
}

// The amounts in the message are those at the moment of opening; confirmRefund() later takes no
// figures from the dialog.
void InvoiceDetailPage::runConfirmRefund() {
  QPointer<InvoiceDetailPage> self(this);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Rücküberweisung bestätigen");
  p.message = refundConfirmationText(model().figures());
  p.confirmLabel = QStringLiteral("Ja, zurücküberwiesen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = [self] {
    if (self) ui::launch(self->model().confirmRefund(), self);
  };
  ui::AppDialog::open(this, std::move(p));
}

void InvoiceDetailPage::runUnassign(const BankTransaction& transaction) {
  QPointer<InvoiceDetailPage> self(this);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Zuordnung aufheben");
  p.message = QStringLiteral("Soll die Zuordnung dieses Kontoeingangs zur Rechnung aufgehoben werden? Der Kontoeingang "
                             "bleibt erhalten und kann erneut zugewiesen werden.");
  p.confirmLabel = QStringLiteral("Zuordnung aufheben");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // Captures the booking by value: the reference passed in is not certain to last until the user
  // answers.
  p.onConfirm = [self, transaction] {
    if (self) ui::launch(self->model().unassignTransaction(transaction), self);
  };
  ui::AppDialog::open(this, std::move(p));
}

// Runs without a dialog. If marking fails the page stays open, so the user can try again.
void InvoiceDetailPage::runMarkPaid() {
  // The page is passed as a parameter and not captured. Parameters are copied into the coroutine's
  // frame, whereas captures live in the lambda object, which is destroyed at the end of this
  // statement while the coroutine may still be waiting.
  ui::launch(
      [](QPointer<InvoiceDetailPage> page) -> QCoro::Task<void> {
        if (!page) co_return;
        QCoro::Task<bool> marking = page->model().markPaid();
        // The page can be closed during this wait, so the guarded pointer is tested once more
        // before the route is closed.
        const bool marked = co_await std::move(marking);
        // A success closes the detail.
        if (marked && page) ui::closeCurrentRoute(page);
      }(QPointer<InvoiceDetailPage>(this)),
      this);
}

}  // namespace tolvane
