/*
 * Shows an invoice as sheets of paper and lets the user edit it right on them. The page's render()
 * reads the model's state, splits the positions into pages, keeps one sheet per page and hands
 * each sheet its slice through showPage(). A sheet scales blocks from the PDF engine to its own
 * width and puts buttons and chips between them. Simple changes go from the sheet straight to the
 * model; those that need a dialog go through the page. Logo and prescription scan are loaded by
 * coroutines that check, once they resume, whether the page still exists and still wants that
 * result.
 */
#include "billing/editor/InvoiceEditorPage.h"

#include "billing/detail/LawyerDossier.h"
#include "billing/editor/EditorButtons.h"
#include "billing/editor/InvoiceEditorDialogs.h"
#include "billing/editor/InvoiceEditorValues.h"
#include "core/ServiceLocator.h"
#include "documents/invoice/EpcQrCode.h"
#include "documents/invoice/InvoiceDocument.h"
#include "model/DomainRules.h"
#include "model/GermanGenitive.h"
#include "model/Money.h"
#include "printouts/PracticePaper.h"
#include "hooks/TherapistOpening.h"
#include "shell/WindowCaptionBar.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "ui/cards/PatientHeaderCard.h"
#include "ui/feedback/Dialog.h"
#include "ui/images/CircularProgress.h"
#include "ui/routes/Routes.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tolvane {

namespace {

// Caps the column that holds the sheets and serves as a sheet's preferred width.
constexpr int kSheetMaxWidth = 920;
// Height over width of upright A4: a sheet 920 pixels wide comes out 1301 pixels high.
constexpr double kA4Ratio = 297.0 / 210.0;
const QColor kAccent(0x00, 0x8E, 0xA8);
const QColor kAttention(0xC3, 0x4A, 0x36);

// A point size of 0 keeps the font's own size, and the default, invalid colour leaves the colour
// to the style sheet of the surrounding widget.
QLabel* text(const QString& value, QWidget* parent, int pointSize = 0, bool bold = false, QColor color = {}) {
  auto* label = new QLabel(value, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  if (pointSize > 0) f.setPointSize(pointSize);
  if (bold) f.setWeight(QFont::DemiBold);
  label->setFont(f);
  // A label's own style sheet wins over the "QLabel" rule that the sheet sets for its children, so
  // single labels can differ from the paper's dark type.
  if (color.isValid()) label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

}  // namespace

// ---- a block of the printed invoice

PrintedBlockView::PrintedBlockView(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  // Fixed height together with height-for-width gives the block exactly the height its width calls
  // for, neither stretched nor squeezed by the layout.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The block is measured once at its width in PDF points; after that the widget just scales the
// result. The width is kept at 1 or more because heightForWidth() and paintEvent() divide by it.
void PrintedBlockView::setBlock(documents::PdfBlock block, double pointsWide) {
  block_ = std::move(block);
  points_ = std::max(1.0, pointsWide);
  size_ = documents::pdfMeasure(block_, points_);
  // A new block can have another height at the same width, so the layout must ask again; update()
  // repaints even if the size stays as it was.
  updateGeometry();
  update();
}

// Scales the measured height in proportion: a block 90 points high at 500 points wide needs 90 *
// 750 / 500 = 135 pixels at 750 pixels wide. Rounding up keeps the last pixel row from being cut
// off. A block without height yields 0, and the negated comparison catches a NaN as well.
int PrintedBlockView::heightForWidth(int width) const {
  if (width <= 0 || !(size_.height() > 0)) return 0;
  return int(std::ceil(size_.height() * width / points_));
}

QSize PrintedBlockView::sizeHint() const { return QSize(int(points_), heightForWidth(int(points_))); }

// Width 0 lets the block shrink with the sheet, while the height follows from the width it has at
// the moment.
QSize PrintedBlockView::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(width(), 1))); }

void PrintedBlockView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int h = heightForWidth(width());
  // Pins the height to the new width. The comparison keeps an unchanged height from asking for yet
  // another layout pass.
  if (minimumHeight() != h) setMinimumHeight(h);
}

void PrintedBlockView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Pixels per point. The block is laid out at points_ wide whatever the widget's size, so a
  // resize enlarges or shrinks it but does not wrap its text anew.
  const double f = width() / points_;
  p.scale(f, f);
  documents::pdfPaintBlock(block_, points_, p);
}

// ---- one sheet

InvoiceSheet::InvoiceSheet(InvoiceEditorViewModel& model, InvoiceEditorPage* page, QWidget* parent)
    : QWidget(parent), model_(model), page_(page) {
  // The constructor sets up the lasting frame of a sheet from top to bottom. The contents arrive
  // with showPage(), which can be called again and again on the same sheet.
  setObjectName(QStringLiteral("invoice_sheet"));
  // Paper: dark type on white, whatever the application's theme.
  setStyleSheet(QStringLiteral(
      "QLabel { color: #1F2A2E; background: transparent; }"
      "QToolButton, QPushButton { color: #1F2A2E; background: #EEF6F8; border: 1px solid #C9DDE2;"
      " border-radius: 4px; padding: 2px 6px; }"
      "QLineEdit { color: #1F2A2E; background: white; border: 1px solid #C9DDE2; border-radius: 4px; padding: 2px; }"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  layout_ = new QVBoxLayout(this);
  // These are starting values: applyPaperMargins() replaces them with the margins of the printed
  // page.
  layout_->setContentsMargins(40, 32, 40, 24);
  layout_->setSpacing(8);
  header_ = new PrintedBlockView(QStringLiteral("invoice_letterhead"), this);
  layout_->addWidget(header_);
  // A lasting host for the first page's part. Its content is replaced on every showPage(), and on
  // later pages the host is hidden and takes up no room.
  firstPage_ = new QWidget(this);
  firstPageLayout_ = new QVBoxLayout(firstPage_);
  firstPageLayout_->setContentsMargins(0, 0, 0, 0);
  layout_->addWidget(firstPage_);
  auto* heads = new QWidget(this);
  auto* headRow = new QHBoxLayout(heads);
  headRow->setContentsMargins(0, 8, 0, 0);
  headRow->addWidget(text(QStringLiteral("LEISTUNG"), heads, 8, true), 3);
  auto* q = text(QStringLiteral("ANZAHL"), heads, 8, true);
  q->setAlignment(Qt::AlignCenter);
  headRow->addWidget(q, 1);
  auto* p = text(QStringLiteral("EINZELPREIS"), heads, 8, true);
  p->setAlignment(Qt::AlignRight);
  headRow->addWidget(p, 1);
  auto* a = text(QStringLiteral("BETRAG"), heads, 8, true);
  a->setAlignment(Qt::AlignRight);
  headRow->addWidget(a, 1);
  headRow->addSpacing(80);
  layout_->addWidget(heads);

  InvoiceLineItemsActions actions;
  InvoiceEditorViewModel* m = &model_;
  // No index means a new line; editLine() passes an index to setLine() to replace an existing one.
  actions.add = [m](const QString& d, qint64 q, qint64 p) { m->setLine(d, q, p, std::nullopt); };
  // Launched on the model and not on the sheet, because render() may drop this sheet when the
  // number of pages falls.
  actions.addServiceBlock = [m](qint64 id) { ui::launch(m->insertServiceBlock(id), m); };
  // Editing needs a dialog, so it goes through the page, whereas add and remove reach the model
  // directly.
  actions.edit = [this](int index) {
    if (page_) page_->editLine(index);
  };
  actions.remove = [m](int index) { m->removeLine(index); };
  lines_ = new InvoiceLineItemsEditor(std::move(actions), this);
  layout_->addWidget(lines_);

  totals_ = new PrintedBlockView(QStringLiteral("invoice_totals"), this);
  layout_->addWidget(totals_);

  qrBox_ = new PrintedBlockView(QStringLiteral("invoice_qr_box"), this);
  layout_->addWidget(qrBox_);
  // Laid over the code's square while the practice has no account of its own.
  qrMissing_ = text(QStringLiteral("Bankverbindung fehlt"), qrBox_, 7, false, QColor(0x87, 0x9A, 0x97));
  // The hint is in no layout, so placeQrHint() has to set its geometry by hand. As a child of
  // qrBox_ it disappears together with the box.
  qrMissing_->setObjectName(QStringLiteral("invoice_qr_image"));
  qrMissing_->setAlignment(Qt::AlignCenter);
  // Takes up the spare height, so that the footer sits at the foot of the paper even when there
  // are few lines.
  layout_->addStretch(1);
  footer_ = new PrintedBlockView(QStringLiteral("invoice_footer"), this);
  layout_->addWidget(footer_);
}

// At least the height of the paper, and more if the content needs it: at 800 pixels wide the paper
// is 1131 high, but content of 1400 makes the sheet 1400. Edit controls can thus lengthen a sheet
// instead of being squeezed.
int InvoiceSheet::heightForWidth(int width) const {
  const int paper = int(width * kA4Ratio);
  return std::max(paper, layout_->totalHeightForWidth(width));
}

QSize InvoiceSheet::sizeHint() const { return QSize(kSheetMaxWidth, heightForWidth(kSheetMaxWidth)); }

// Makes the computed height a hard minimum, so that no layout can press the sheet flatter than its
// paper. Widths below 320 count as 320; otherwise text wrapped into a sliver would demand an
// enormous height.
void InvoiceSheet::keepProportion() {
  const int h = heightForWidth(std::max(width(), 320));
  if (minimumHeight() != h) setMinimumHeight(h);
}

void InvoiceSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The margins come first: keepProportion() measures the layout, and its total height includes
  // them.
  applyPaperMargins();
  keepProportion();
}

void InvoiceSheet::applyPaperMargins() {
  // The paper's margins at the sheet's scale: the printed blocks then sit
  // where the PDF page has them.
  const QMarginsF m = pageTheme_.margins;
  // Pixels per point. If the page is 595 points wide and the sheet 1190 pixels, the factor is 2
  // and a margin of 40 points becomes 80 pixels.
  const double f = width() / pageTheme_.pageSize.width();
  const QMargins scaled(int(std::lround(m.left() * f)), int(std::lround(m.top() * f)), int(std::lround(m.right() * f)),
                        int(std::lround(m.bottom() * f)));
  // Set when they differ and not otherwise, because this also runs inside resizeEvent() and new
  // margins set off another layout pass.
  if (layout_->contentsMargins() != scaled) layout_->setContentsMargins(scaled);
  placeQrHint();
}

void InvoiceSheet::placeQrHint() {
  // The code's square: 12 points in and 9 + 9 down in the payment box, 72 wide.
  const double f = width() / pageTheme_.pageSize.width();
  // At 1.5 pixels per point the hint sits at 18, 27 and is 108 pixels square. The lower bound of 1
  // keeps the rectangle valid on a very narrow sheet.
  qrMissing_->setGeometry(int(12 * f), int(18 * f), std::max(1, int(72 * f)), std::max(1, int(72 * f)));
}

void InvoiceSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0xDD, 0xDD, 0xDD));
  p.setBrush(Qt::white);
  // One pixel less on the right and at the bottom keeps the border line inside the widget.
  p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
}

void InvoiceSheet::clearFirstPageBlock() {
  // The block is built anew each time: its container goes with everything in it.
  if (firstContent_) {
    // Hidden at once, so old and new content are not on view together, but deleted later: the
    // button whose click led to this rebuild may itself be inside the old block.
    firstContent_->hide();
    firstContent_->deleteLater();
  }
  // Callers fill the block after this call. They parent their widgets to firstContent_, which is
  // how the next rebuild gets rid of them.
  firstContent_ = new QWidget(firstPage_);
  firstPageLayout_->addWidget(firstContent_);
  firstContentLayout_ = new QVBoxLayout(firstContent_);
  firstContentLayout_->setContentsMargins(0, 0, 0, 0);
}

QWidget* InvoiceSheet::dateChips(const QStringList& texts, const QString& emptyHint, std::function<void(int)> edit,
                                 std::function<void(int)> remove, std::function<void()> add, bool withCount) {
  // Builds one of two forms: a single chip with the number of treatments, or one chip per date
  // followed by the add tools. The box has no parent here; the caller's layout takes it over. The
  // callbacks are copied into the connections because they are used long after this call has
  // returned.
  auto* box = new QWidget();
  auto* outer = new QVBoxLayout(box);
  outer->setContentsMargins(0, 0, 0, 0);
  const InvoiceEditorState& s = model_.state();
  const bool editable = !s.readOnly;
  // A count of 1 or more takes the place of the dates. The remove button sets 0, which this test
  // treats like no count at all, so the date chips come back.
  if (withCount && s.serviceCount && *s.serviceCount >= 1) {
    auto* row = new QHBoxLayout();
    auto* chip = new QPushButton(documents::treatmentCountText(*s.serviceCount), box);
    chip->setObjectName(QStringLiteral("invoice_service_count_chip"));
    chip->setEnabled(editable);
    InvoiceSheet* self = this;
    // With the sheet as context the connection ends when the sheet does, which is why a plain
    // pointer is enough in the lambda.
    connect(chip, &QPushButton::clicked, this, [self] {
      if (self->page_) self->page_->editServiceCount();
    });
    row->addWidget(chip);
    if (editable) {
      InvoiceEditorViewModel* m = &model_;
      row->addWidget(sheetIconButton(QStringLiteral("invoice_service_count_remove"), ui::icons::close,
                                     QStringLiteral("Anzahl entfernen"), [m] { m->setServiceCount(0); }, box));
    }
    row->addStretch(1);
    outer->addLayout(row);
    return box;
  }
  // The hint stands in for the chips; in an editable invoice the add button still follows below
  // it.
  if (texts.isEmpty()) outer->addWidget(text(emptyHint, box, 8, false, QColor(0x80, 0x80, 0x80)));
  auto* chipsBox = new QWidget(box);
  // Five chips to a line, each with its remove button; add and count after them.
  auto* grid = new QGridLayout(chipsBox);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  constexpr int kPerLine = 5;
  int cellIndex = 0;
  // Fills the grid line by line: cell 7 lands in row 1, column 2. The tools at the end are placed
  // as one more cell, so they follow the last chip or wrap to the next line.
  const auto place = [&](QWidget* w) {
    grid->addWidget(w, cellIndex / kPerLine, cellIndex % kPerLine, Qt::AlignLeft);
    ++cellIndex;
  };
  for (int i = 0; i < texts.size(); ++i) {
    auto* pair = new QWidget(chipsBox);
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(2);
    auto* chip = new QPushButton(texts[i], pair);
    chip->setObjectName(QStringLiteral("invoice_date_chip_%1").arg(i));
    chip->setEnabled(editable);
    // The index is the chip's position in the list given to this call. Since the chips are built
    // anew on each showPage() of the first sheet, they follow the list as it changes.
    connect(chip, &QPushButton::clicked, this, [edit, i] { edit(i); });
    pairRow->addWidget(chip);
    if (editable) {
      pairRow->addWidget(sheetIconButton(QStringLiteral("invoice_date_remove_%1").arg(i), ui::icons::close,
                                         QStringLiteral("Datum entfernen"), [remove, i] { remove(i); }, pair));
    }
    place(pair);
  }
  if (editable) {
    auto* tools = new QWidget(chipsBox);
    auto* toolsRow = new QHBoxLayout(tools);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    toolsRow->setSpacing(2);
    toolsRow->addWidget(sheetIconButton(QStringLiteral("invoice_date_add"), editoricons::add,
                                        QStringLiteral("Datum hinzufügen"), [add] { add(); }, tools));
    // Service dates can be swapped for a plain count; prescription dates have no such form, so
    // their caller passes false.
    if (withCount) {
      QPointer<InvoiceSheet> self(this);
      toolsRow->addWidget(sheetIconButton(QStringLiteral("invoice_service_count_add"), editoricons::count,
                                          QStringLiteral("Anzahl statt Daten eintragen"), [self] {
                                            if (self && self->page_) self->page_->editServiceCount();
                                          },
                                          tools));
    }
    place(tools);
  }
  // The column after the last chip takes the spare width, which keeps the chips together on the
  // left.
  grid->setColumnStretch(kPerLine, 1);
  outer->addWidget(chipsBox);
  return box;
}

// The recipient's address (with its change button) beside the box of date,
// number, term and the sum to pay.
QHBoxLayout* InvoiceSheet::addressAndInfoRow(const documents::PdfLayoutContext& ctx) {
  const InvoiceEditorState& s = model_.state();
  // Read once for both the invoice date and the term, so the two cannot fall on different days
  // around midnight.
  const DateTime now = DateTime::now();
  // Needs the container that clearFirstPageBlock() has just made. The widgets belong to it, while
  // the returned layout has no parent until the caller adds it.
  QWidget* owner = firstContent_;
  auto* top = new QHBoxLayout();
  auto* address = new QVBoxLayout();
  const RecipientOverride recipient = editorRecipient(s);
  QStringList lines;
  // Blank parts are skipped so that the address has no empty lines. Each part is escaped, since
  // the lines are joined with a break tag and the label reads the result as HTML.
  for (const QString& l : {recipient.salutation, recipient.name, recipient.street, recipient.city})
    if (!l.trimmed().isEmpty()) lines << l.trimmed().toHtmlEscaped();
  auto* recipientLabel = text(lines.join(QStringLiteral("<br>")), owner);
  recipientLabel->setObjectName(QStringLiteral("invoice_recipient"));
  auto* addressRow = new QHBoxLayout();
  addressRow->addWidget(recipientLabel);
  if (editorRecipientEditable(s)) {
    QPointer<InvoiceSheet> self(this);
    addressRow->addWidget(sheetIconButton(QStringLiteral("invoice_recipient_edit"), editoricons::edit,
                                          QStringLiteral("Rechnungsadresse ändern"), [self] {
                                            if (self && self->page_) self->page_->editRecipient();
                                          },
                                          owner),
                          0, Qt::AlignTop);
  }
  addressRow->addStretch(1);
  address->addLayout(addressRow);
  if (editorAddressMissing(s)) {
    auto* missing = text(QStringLiteral("Adresse fehlt"), owner, 0, true, kAttention);
    missing->setObjectName(QStringLiteral("invoice_address_missing"));
    address->addWidget(missing);
  }
  top->addLayout(address, 1);
  auto* info = new QWidget(owner);
  info->setObjectName(QStringLiteral("invoice_info_box"));
  // A fixed width for the box; the address beside it gets the rest, as it alone has a stretch
  // factor.
  info->setFixedWidth(290);
  auto* infoGrid = new QGridLayout(info);
  infoGrid->setContentsMargins(0, 0, 0, 0);
  const QList<std::pair<QString, QString>> rows{
      {QStringLiteral("Rechnungsdatum"), formatGermanDate(editorInvoiceDate(s, now))},
      {QStringLiteral("Rechnungsnummer"), editorNumberText(s)},
      {QStringLiteral("Zahlungsziel"), editorDueText(s, now)},
  };
  int r = 0;
  for (const auto& [label, value] : rows) {
    infoGrid->addWidget(text(label, info, 9), r, 0);
    auto* v = text(value, info, 9);
    v->setAlignment(Qt::AlignRight);
    // The row number moves on after the value, so label and value share a row. After three rows
    // the rule is in row 3 and the sum in row 4.
    infoGrid->addWidget(v, r++, 1);
  }
  auto* rule = new QFrame(info);
  rule->setFrameShape(QFrame::HLine);
  infoGrid->addWidget(rule, r++, 0, 1, 2);
  infoGrid->addWidget(text(QStringLiteral("Zu zahlen"), info, 9, true), r, 0);
  // The sum runs over all positions of the invoice, not just over the lines that fit on this first
  // sheet.
  auto* due = text(formatCentsWithEuroSign(editorTotalCents(s.items)), info, 9, true, ctx.palette().brandText);
  due->setAlignment(Qt::AlignRight);
  infoGrid->addWidget(due, r, 1);
  top->addWidget(info);
  return top;
}

// The first page's own part: sender line, address and box, title, the
// service and prescription dates and the opening paragraph.
void InvoiceSheet::fillFirstPage(const documents::PdfLayoutContext& ctx, double contentWidth) {
  const InvoiceEditorState& s = model_.state();
  // pickServiceDate() asks the model for the same setting. Chips and dates must be built from the
  // same value, or a chip's index would stand for a different date.
  const bool noShows = model_.noShowsBilledAsAppointments();
  const PracticeSheetTexts practice = practiceSheetTexts(s.office.get());
  QWidget* owner = firstContent_;
  auto* sender = text(QStringList{practice.name, practice.streetLine, practice.cityLine}.join(QStringLiteral(" · ")),
                      owner, 7, false, QColor(0x80, 0x80, 0x80));
  // Room for two lines and no more, so a long sender line cannot push the address further down.
  sender->setMaximumHeight(sender->fontMetrics().lineSpacing() * 2 + 2);
  firstContentLayout_->addWidget(sender);
  firstContentLayout_->addLayout(addressAndInfoRow(ctx));
  auto* title = new PrintedBlockView(QStringLiteral("invoice_title"), owner);
  // The width is in PDF points, not pixels; the view scales the block to the sheet by itself.
  title->setBlock(documents::pdfPadding(QMarginsF(0, 8, 0, 4),
                                        ctx.sectionTitle(documents::invoiceTitle(InvoiceDocumentType::invoice, false),
                                                         QStringLiteral("Nr. ") + documents::pdfSafeText(editorNumberText(s)))),
                  contentWidth);
  firstContentLayout_->addWidget(title);

  InvoiceEditorViewModel* m = &model_;
  InvoiceSheet* self = this;
  // Looks the page up at the time of the click, not when the chips are built, and yields null if
  // it is gone by then.
  const auto pageOf = [self]() { return self->page_.data(); };
  firstContentLayout_->addWidget(text(QStringLiteral("BEHANDLUNGSTERMINE"), owner, 8, true));
  // Choosing a day needs the page's date picker, while removing one goes straight to the model. A
  // picker call without an index adds a date; one with an index replaces that date.
  firstContentLayout_->addWidget(dateChips(
      editorServiceDateChipTexts(s, noShows), QStringLiteral("Keine abrechenbaren Termine vorhanden."),
      [pageOf](int i) {
        if (auto* p = pageOf()) p->pickServiceDate(i);
      },
      [m](int i) { m->removeServiceDate(i); },
      [pageOf] {
        if (auto* p = pageOf()) p->pickServiceDate(std::nullopt);
      },
      true));
  firstContentLayout_->addWidget(text(QStringLiteral("REZEPTDATUM"), owner, 8, true));
  firstContentLayout_->addWidget(dateChips(
      editorPrescriptionDateTexts(s), QStringLiteral("Kein Rezeptdatum angegeben."),
      [pageOf](int i) {
        if (auto* p = pageOf()) p->pickPrescriptionDate(i);
      },
      [m](int i) { m->removePrescriptionDate(i); },
      [pageOf] {
        if (auto* p = pageOf()) p->pickPrescriptionDate(std::nullopt);
      },
      false));
  const Prescription* rx = s.prescription ? s.prescription->prescription.get() : nullptr;
  // The basis is shown if there is a doctor's name that is not blank or at least one prescription
  // date. With neither, the paragraph is the opening text alone.
  const bool showsBasis = (rx && rx->doctor && !rx->doctor->trimmed().isEmpty()) || !editorPrescriptionDates(s).isEmpty();
  QString paragraph;
  // The label reads this as HTML because of the bold word, so the texts from the state are escaped
  // before they are joined to it.
  if (showsBasis) paragraph = QStringLiteral("<b>Grundlage:</b> ") + editorBasisText(s).toHtmlEscaped() + QLatin1Char(' ');
  paragraph += editorIntroText(s).toHtmlEscaped();
  firstContentLayout_->addWidget(text(paragraph, owner));
  for (const QString& l : editorAccidentLines(s)) firstContentLayout_->addWidget(text(l, owner, 9));
}

void InvoiceSheet::showPage(const documents::InvoiceLinePage& page, int pageNumber, int pageCount, int addPage) {
  const InvoiceEditorState& s = model_.state();
  // Letterhead, title, totals, payment code and footer are the printed
  // invoice's own blocks, drawn by its engine from the same values.
  const documents::InvoiceLayoutInput printed = editorLayoutInput(s, page_ ? page_->logoBytes() : QByteArray());
  // A reference into `printed`, which therefore has to live until the end of this method.
  const documents::PdfLayoutContext& ctx = printed.context;
  // Must be set before applyPaperMargins() runs, because both the margins and the scale are taken
  // from it.
  pageTheme_ = ctx.pageTheme();
  // The width between the side margins, in points: a page of 595 with margins of 50 leaves 495.
  // The sheet scales its margins by the same ratio, so blocks measured at this width come out at
  // the scale of the page.
  const double contentWidth =
      pageTheme_.pageSize.width() - pageTheme_.margins.left() - pageTheme_.margins.right();
  header_->setBlock(documents::pdfColumn({ctx.letterhead(), documents::pdfGap(0, 6)},
                                         {.cross = documents::PdfCrossAxis::stretch, .fillMain = false}),
                    contentWidth);
  // Needed here as well as in resizeEvent(): a new page theme can change the margins while the
  // sheet keeps its size.
  applyPaperMargins();

  // Runs for later pages too, so that a sheet never keeps an outdated first-page block behind its
  // hidden host.
  clearFirstPageBlock();
  const bool first = pageNumber == 1;
  firstPage_->setVisible(first);
  if (first) fillFirstPage(ctx, contentWidth);

  InvoiceLineItemsInput input;
  input.lines = s.items.mid(page.firstIndex, page.count);
  // Tells the line editor where its slice starts, as editLine() looks indexes up in the whole
  // list. With a first index of 8, row 2 of this sheet is position 10.
  input.offset = page.firstIndex;
  input.suggestions = editorItemSuggestions(s);
  // Page numbers count from 1 but addPage counts from 0: an addPage of 1 puts the add area on page
  // 2.
  input.showsAddArea = pageNumber - 1 == addPage;
  input.isFirstPage = first;
  input.editable = !s.readOnly;
  lines_->setInput(input);

  // Totals and VAT note belong on the last sheet. A sheet that is no longer the last one hides
  // them and keeps its old block unseen.
  totals_->setVisible(page.isLast);
  if (page.isLast)
    totals_->setBlock(documents::pdfColumn({documents::pdfGap(0, 6), documents::buildInvoiceTotals(printed),
                                            documents::pdfGap(0, 6), documents::buildInvoiceVatNote(ctx)},
                                           {.cross = documents::PdfCrossAxis::stretch, .fillMain = false}),
                      contentWidth);
  // Over the sample account the code stays empty: the practice enters its own first.
  const bool showsQr = page.isLast && editorTotalCents(s.items) > 0;
  // With a total of 0 there is nothing to transfer, so the payment box is left out even on the
  // last page.
  qrBox_->setVisible(showsQr);
  // Set apart from the box's visibility: the hint is a child of the box and shows when both are
  // visible.
  qrMissing_->setVisible(!printed.paymentQrImage);
  placeQrHint();
  if (showsQr)
    qrBox_->setBlock(documents::pdfPadding(QMarginsF(0, 9, 0, 0), documents::buildInvoicePaymentQrBlock(printed)),
                     contentWidth);
  const Office footerOffice = ctx.office();
  footer_->setBlock(documents::buildPdfFooter(ctx.fonts().regular, ctx.fonts().medium, footerOffice, pageNumber,
                                              pageCount, {.scale = ctx.scale(), .invoiceDetails = true}),
                    contentWidth);
  // Comes last because it measures the layout, which must already hold the new height of every
  // block.
  keepProportion();
  updateGeometry();
}

// ---- the page

InvoiceEditorPage::InvoiceEditorPage(ServiceLocator& locator, shell::InvoiceEditorRouteArgs args, QWidget* parent)
    : InvoiceEditorPage(locator, args, InvoiceEditorViewModel::sourcesFrom(locator), parent) {}

// The constructor without sources delegates here with those taken from the locator; a caller may
// also hand in its own.
InvoiceEditorPage::InvoiceEditorPage(ServiceLocator& locator, shell::InvoiceEditorRouteArgs args,
                                     InvoiceEditorViewModel::Sources sources, QWidget* parent)
    : ViewModelPageOf(parent) {
  setObjectName(args.prescriptionId ? QStringLiteral("invoice_editor_%1").arg(*args.prescriptionId)
                                    : QStringLiteral("invoice_editor_without_prescription_"));
  ServiceLocator* l = &locator;
  // Kept beyond the constructor, because the logo and scan loads get their sources from the
  // locator later. It has to outlive the page.
  locator_ = l;
  build([l, args, sources] { return std::make_unique<InvoiceEditorViewModel>(args, sources, *l); });
  construct();
}

InvoiceEditorPage::~InvoiceEditorPage() = default;

// Creates every lasting widget once. render() afterwards fills, enables and hides them; apart from
// that, just the patient header and the sheets come and go.
void InvoiceEditorPage::construct() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->setSpacing(12);
  auto* head = new QHBoxLayout();
  auto* back = new QToolButton(this);
  back->setText(QStringLiteral("←"));
  back->setToolTip(QStringLiteral("Schließen"));
  // Leaving asks first while positions are unsaved (the page's pop check).
  connect(back, &QToolButton::clicked, this, [this] { ui::maybePopCurrentRoute(this); });
  head->addWidget(back);
  auto* title = text(QStringLiteral("Rechnung erstellen"), this, 16, true);
  head->addWidget(title, 1);
  // Each call appends to the row, so the order of the calls below is the order of the buttons from
  // left to right.
  const auto button = [this, head](const char* name, const QString& label, auto action) {
    auto* b = new QPushButton(label, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, action);
    head->addWidget(b);
    return b;
  };
  toPrescription_ = button("invoice_to_prescription", QStringLiteral("Zum Rezept"), [this] { openPrescriptionPage(); });
  toPatient_ = button("invoice_to_patient", QStringLiteral("Zum Patienten"), [this] { openPatientPage(); });
  closeWithout_ = button("invoice_close_without", QStringLiteral("Ohne Rechnung abschließen"),
                         [this] { confirmCloseWithoutInvoice(); });
  create_ = button("invoice_create", QStringLiteral("Rechnung final erstellen"), [this] { confirmAndCreate(); });
  create_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; }"
                                        "QPushButton:disabled { background: #9BBFC6; }")
                             .arg(kAccent.name()));
  // The window's caption controls lie over the top-right corner: the row
  // ends left of them, or a click on "Rechnung final erstellen" would
  // minimise, maximise or close the window.
  head->setContentsMargins(0, 0, shell::captionClearance(this, 24), 0);
  outer->addLayout(head);
  headerSlot_ = new QWidget(this);
  auto* headerRow = new QHBoxLayout(headerSlot_);
  headerRow->setContentsMargins(0, 0, 0, 0);
  // Stays hidden until showHeader() has a patient to show.
  headerSlot_->hide();
  outer->addWidget(headerSlot_);
  notice_ = text(QString::fromUtf8(kIssuedInvoiceReadOnlyText), this, 0, true, kAttention);
  notice_->setObjectName(QStringLiteral("invoice_read_only"));
  notice_->hide();
  outer->addWidget(notice_);
  progress_ = new ui::CircularProgress(0, std::nullopt, 4, this);
  outer->addWidget(progress_, 0, Qt::AlignHCenter);
  scroll_ = new QScrollArea(this);
  // Lets the content follow the width of the viewport, which is what makes the sheets rescale with
  // the window.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget();
  auto* centre = new QHBoxLayout(holder);
  column_ = new QWidget(holder);
  column_->setMaximumWidth(kSheetMaxWidth);
  sheetsLayout_ = new QVBoxLayout(column_);
  sheetsLayout_->setContentsMargins(0, 0, 0, 0);
  sheetsLayout_->setSpacing(16);
  sheetsLayout_->addStretch(1);
  // "Rezeptbild" below the sheets (they are inserted before it).
  scanCard_ = new QFrame(column_);
  scanCard_->setObjectName(QStringLiteral("invoice_scan_card"));
  scanCard_->setStyleSheet(QStringLiteral("#invoice_scan_card { background: white; border-radius: 12px; }"));
  auto* scanColumn = new QVBoxLayout(scanCard_);
  scanColumn->setContentsMargins(16, 12, 16, 16);
  scanColumn->addWidget(text(QStringLiteral("Rezeptbild"), scanCard_, 14, true));
  scanImage_ = new QLabel(scanCard_);
  scanImage_->setObjectName(QStringLiteral("invoice_scan_image"));
  scanImage_->setAlignment(Qt::AlignCenter);
  scanColumn->addWidget(scanImage_);
  scanCard_->hide();
  // Goes in front of the stretch. render() inserts each sheet at an index equal to the number of
  // sheets so far, so the order stays sheets, scan card, stretch.
  sheetsLayout_->insertWidget(0, scanCard_);
  centre->addWidget(column_, 1);
  scroll_->setWidget(holder);
  outer->addWidget(scroll_, 1);
  // Both functions ask for the model when they are called, so the guard sees the unsaved state at
  // the moment of leaving and not the one at construction.
  guard_ = new ui::UnsavedChangesGuard(this, [this] { return model().isDirty(); }, [this] { model().confirmLeave(); });
}

// Brings all widgets in line with the state and may run at any time; loadLogo() calls it too. The
// helpers for header, scan and logo remember what they last showed and return early if nothing has
// changed.
void InvoiceEditorPage::render() {
  const InvoiceEditorState& s = state();
  progress_->setVisible(s.isLoading);
  scroll_->setVisible(!s.isLoading);
  notice_->setVisible(s.readOnly);
  const bool busy = s.isLoading || s.isSaving;
  const bool hasPrescription = s.prescription != nullptr;
  create_->setVisible(!s.readOnly);
  // An invoice without positions cannot be issued, and while saving the disabled button prevents a
  // second start.
  create_->setEnabled(!busy && !s.items.isEmpty());
  create_->setText(s.isSaving ? QStringLiteral("Speichert...") : QStringLiteral("Rechnung final erstellen"));
  toPrescription_->setVisible(hasPrescription);
  toPrescription_->setEnabled(hasPrescription && !busy);
  toPatient_->setEnabled(!busy);
  // Offered while the prescription is still open for billing. hasPrescription has to be tested
  // first, as the last condition reads through s.prescription.
  closeWithout_->setVisible(hasPrescription && !s.readOnly && !s.prescription->prescription->billingClosedAt);
  closeWithout_->setEnabled(!busy);
  // Comes before the early return, so a patient who is already known is shown while the rest is
  // still loading.
  showHeader();
  if (s.isLoading) return;
  showScan();
  // Has to run before the sheets are filled, because it drops the bytes of an outdated logo that
  // showPage() would otherwise print.
  showLogo();

  // The room on the first page depends on the line of service dates and on an extra line in the
  // head. The same capacity goes into the split and into the choice of the page for new lines, so
  // the two agree.
  const int capacity = documents::invoiceFirstPageCapacity(
      editorServiceDateLine(s, model().noShowsBilledAsAppointments()), editorHeaderHasExtraLine(s));
  const QList<documents::InvoiceLinePage> pages = documents::splitInvoiceLines(int(s.items.size()), capacity);
  const int addPage = documents::invoicePageOfNewLine(int(s.items.size()), capacity);
  // Sheets are reused and just the difference in number is created or dropped, which spares
  // rebuilding their frames on every change.
  while (sheets_.size() < pages.size()) {
    auto* sheet = new InvoiceSheet(model(), this, column_);
    sheetsLayout_->insertWidget(int(sheets_.size()), sheet);
    sheets_ << sheet;
  }
  while (sheets_.size() > pages.size()) sheets_.takeLast()->deleteLater();
  // Every sheet is filled again, even for a change on one page: line slices, page count and the
  // place of the totals can shift on all of them.
  for (int i = 0; i < pages.size(); ++i) sheets_[i]->showPage(pages[i], i + 1, int(pages.size()), addPage);
}

void InvoiceEditorPage::showHeader() {
  const InvoiceEditorState& s = state();
  // Rebuilds the card if the patient, its presence or the saving flag has changed. The flag counts
  // because the tap on the picture is wired up, or left out, when the card is built.
  if (s.patientWithDetails == shownPatient_ && (headerCard_ != nullptr) == bool(s.patientWithDetails) &&
      headerSaving_ == s.isSaving)
    return;
  shownPatient_ = s.patientWithDetails;
  headerSaving_ = s.isSaving;
  if (headerCard_) {
    // Hidden now but deleted later, as a tap handler inside this card may still be running.
    headerCard_->hide();
    headerCard_->deleteLater();
    headerCard_ = nullptr;
  }
  headerSlot_->setVisible(bool(s.patientWithDetails));
  if (!s.patientWithDetails) return;
  const Patient& patient = s.patientWithDetails->patient;
  ui::PatientHeaderCardParams p;
  p.patient = *s.patientWithDetails;
  p.name = germanGenitive(patient.firstName.trimmed() + QLatin1Char(' ') + patient.lastName.trimmed()) +
           QStringLiteral(" Rechnung");
  auto* chip = new QLabel(QStringLiteral("Abrechenbar"));
  chip->setObjectName(QStringLiteral("invoice_header_chip"));
  chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; padding: 2px 10px; border-radius: 10px; }")
                          .arg(kAccent.name()));
  p.trailing = chip;
  // The picture opens the patient's page, not while the invoice is saved.
  QPointer<InvoiceEditorPage> self(this);
  if (!s.isSaving)
    p.onPhotoTap = [self] {
      if (self) self->openPatientPage();
    };
  if (s.patientWithDetails->therapist && s.patientWithDetails->therapist->id) {
    // The id is copied into the handler, which then does not depend on a state that may have
    // changed by the time of the tap.
    const qint64 therapistId = *s.patientWithDetails->therapist->id;
    p.onTherapist = [self, therapistId] {
      if (self) ui::launch(showTherapistDetailById(self.data(), therapistId), self.data());
    };
  }
  auto* card = new ui::PatientHeaderCard(std::move(p), headerSlot_);
  card->setObjectName(QStringLiteral("invoice_patient_header"));
  headerSlot_->layout()->addWidget(card);
  headerCard_ = card;
}

void InvoiceEditorPage::showLogo() {
  const InvoiceEditorState& s = state();
  const QString url = s.office ? s.office->invoiceLogoUrl.value_or(QString()).trimmed() : QString();
  // One load per address. The new address is stored before the load starts, so a render() in the
  // meantime does not start a second one. A logo that failed to load is not tried again until the
  // address changes.
  if (shownLogoUrl_ == url) return;
  shownLogoUrl_ = url;
  logoBytes_.clear();
  if (!url.isEmpty() && s.office) ui::launch(loadLogo(*s.office), this);
}

// Takes the office by value, because the state it came from may change while the load is waiting.
QCoro::Task<void> InvoiceEditorPage::loadLogo(Office office) {
  QPointer<InvoiceEditorPage> self(this);
  const QString url = office.invoiceLogoUrl.value_or(QString()).trimmed();
  QCoro::Task<QByteArray> loading = printouts::paperLogo(printouts::practicePaperSourcesFrom(*locator_), office);
  // During the wait the page may have been closed or another logo asked for. `self` is therefore
  // tested before any member is touched, and bytes for an outdated address are dropped.
  const QByteArray bytes = co_await std::move(loading);
  // A logo that cannot be read leaves the practice's name in its place, as on the paper.
  if (!self || self->shownLogoUrl_ != url || bytes.isEmpty()) co_return;
  self->logoBytes_ = bytes;
  // The sheets take the logo from logoBytes() while they are filled, so they have to be drawn
  // again. shownLogoUrl_ is unchanged, so this does not start another load.
  self->render();
}

void InvoiceEditorPage::showScan() {
  const InvoiceEditorState& s = state();
  std::optional<std::pair<QString, QString>> scan;
  if (s.prescription) {
    const Prescription& rx = s.prescription->prescription;
    const QString url = rx.scanImageUrl.value_or(QString()).trimmed();
    const QString path = rx.scanImagePath.value_or(QString()).trimmed();
    // Either a URL or a path is enough. Values that are just blanks count as missing.
    if (!url.isEmpty() || !path.isEmpty()) scan = std::pair{url, path};
  }
  if (scan == shownScan_) return;
  // Remembered before the load starts, both to avoid loading twice and so that loadScan() can tell
  // whether its result is still wanted.
  shownScan_ = scan;
  scanCard_->setVisible(scan.has_value());
  if (!scan) return;
  scanImage_->clear();
  // Undoes the fixed height that a failed load leaves on the label; without this a later picture
  // would be cut to 220 pixels. The minimum then keeps the card open while the picture loads.
  scanImage_->setMaximumHeight(QWIDGETSIZE_MAX);
  scanImage_->setMinimumHeight(220);
  ui::launch(loadScan(scan->first, scan->second), this);
}

QCoro::Task<void> InvoiceEditorPage::loadScan(std::optional<QString> url, std::optional<QString> path) {
  QPointer<InvoiceEditorPage> self(this);
  QCoro::Task<std::optional<QByteArray>> loading = prescriptionScanBytes(*locator_, url, path);
  const std::optional<QByteArray> bytes = co_await std::move(loading);
  // Compares the same pair that showScan() stored. If another scan has been asked for in the
  // meantime, this result is dropped and the later load fills the label.
  if (!self || self->shownScan_ != std::optional<std::pair<QString, QString>>(std::pair{url.value_or(QString()),
                                                                                         path.value_or(QString())}))
    co_return;
  QPixmap picture;
  if (bytes && picture.loadFromData(*bytes)) {
    // Cover fit into the column's width at the page's proportions.
    const int width = std::max(200, self->column_->width() - 32);
    // The width leaves out the card's side margins of 16 pixels each: a column of 920 gives 888 by
    // 1255.
    const int height = width * 297 / 210;
    // Scales until the picture covers the whole area, then cuts what sticks out on the right or at
    // the bottom. A square picture for 888 by 1255 becomes 1255 by 1255 and loses 367 pixels on
    // the right.
    const QPixmap cover = picture.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                              .copy(QRect(0, 0, width, height));
    // The corners are rounded by painting through a clip path onto a transparent picture, so the
    // card shows through at the corners.
    QPixmap rounded(cover.size());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), 12, 12);
    painter.setClipPath(clip);
    painter.drawPixmap(0, 0, cover);
    // Painting must be finished before the picture is handed to the label.
    painter.end();
    self->scanImage_->setPixmap(rounded);
    // Drops the minimum that held the place during loading; from here on the picture sets the
    // height.
    self->scanImage_->setMinimumHeight(0);
  } else {
    // The placeholder of a picture that cannot be shown.
    self->scanImage_->setText(QStringLiteral("Rezeptbild konnte nicht geladen werden."));
    // Sets minimum and maximum alike; showScan() lifts the limit again before the next load.
    self->scanImage_->setFixedHeight(220);
  }
}

void InvoiceEditorPage::closePage() { ui::closeCurrentRoute(this); }

void InvoiceEditorPage::confirmAndCreate() {
  const InvoiceEditorViewModel::CreateCheck check = model().createCheck();
  if (check.refusal) {
    ui::launch(createAndSend(), this);  // the model shows the refusal
    return;
  }
  // Without warnings the invoice is created at once. With warnings, creation starts from the
  // dialog's callback and not before.
  if (check.warnings.isEmpty()) {
    ui::launch(createAndSend(), this);
    return;
  }
  // The dialog's callback runs later, when the page may already be gone; the other dialogs below
  // use the same kind of pointer for this reason.
  QPointer<InvoiceEditorPage> self(this);
  openCreateWarningDialog(this, check.warnings, [self] {
    if (self) ui::launch(self->createAndSend(), self.data());
  });
}

QCoro::Task<void> InvoiceEditorPage::createAndSend() {
  QPointer<InvoiceEditorPage> self(this);
  const bool issued = co_await model().createAndSendInvoice();
  // Without success the page stays open and the entries remain. `self` is tested first, since the
  // page can be closed while the invoice is being sent.
  if (self && issued) self->closePage();
}

void InvoiceEditorPage::confirmCloseWithoutInvoice() {
  const InvoiceEditorState& s = state();
  const QString name = s.patient ? patientFullName(*s.patient) : QStringLiteral("diesen Patienten");
  QPointer<InvoiceEditorPage> self(this);
  openCloseWithoutInvoiceDialog(this, name, [self] {
    if (self) ui::launch(self->closeWithoutInvoice(), self.data());
  });
}

QCoro::Task<void> InvoiceEditorPage::closeWithoutInvoice() {
  QPointer<InvoiceEditorPage> self(this);
  const bool closed = co_await model().closePrescriptionWithoutInvoice();
  // As with creating: the page closes on success and stays open otherwise.
  if (self && closed) self->closePage();
}

void InvoiceEditorPage::editLine(std::optional<int> index) {
  // Checked here as well, so a read-only invoice opens no dialog whichever control asks for it.
  if (state().readOnly) return;
  std::optional<InvoiceEditorLine> line;
  // The line is copied for the dialog. Without an index it stays empty, and the result is passed
  // on as a new line.
  if (index && *index >= 0 && *index < state().items.size()) line = state().items[*index];
  QPointer<InvoiceEditorPage> self(this);
  openInvoiceItemDialog(this, line, [self, index](InvoiceItemDialogResult r) {
    if (self) self->model().setLine(r.description, r.quantity, r.unitPriceCents, index);
  });
}

void InvoiceEditorPage::editRecipient() {
  const InvoiceEditorState& s = state();
  QPointer<InvoiceEditorPage> self(this);
  // The dialog starts from the address now shown and is told whether that is an override. An empty
  // optional that comes back is handed on as no override.
  openRecipientDialog(this, editorRecipient(s), s.recipientOverride.has_value(),
                      [self](std::optional<RecipientOverride> address) {
                        if (self) self->model().setRecipientOverride(std::move(address));
                      });
}

void InvoiceEditorPage::editServiceCount() {
  QPointer<InvoiceEditorPage> self(this);
  openTreatmentCountDialog(this, editorTreatmentCount(state(), model().noShowsBilledAsAppointments()),
                           [self](qint64 count) {
                             if (self) self->model().setServiceCount(count);
                           });
}

void InvoiceEditorPage::pickServiceDate(std::optional<int> index) {
  const QList<DateTime> dates = editorServiceDates(state(), model().noShowsBilledAsAppointments());
  // The calendar opens on the date of the clicked chip, else on the last date in the list, else on
  // today. With 3 and 10 March, adding a date starts at 10 March and a click on the first chip at
  // 3 March.
  const DateTime start = index && *index < dates.size() ? dates[*index] : dates.isEmpty() ? DateTime::today() : dates.last();
  QPointer<InvoiceEditorPage> self(this);
  openInvoiceDatePicker(this, start, [self, index](DateTime day) {
    if (!self) return;
    // The index is the one from the click: with it the chosen day replaces that date, without it
    // the day is added.
    if (index)
      self->model().replaceServiceDate(*index, day);
    else
      self->model().addServiceDate(day);
  });
}

void InvoiceEditorPage::pickPrescriptionDate(std::optional<int> index) {
  const QList<DateTime> dates = editorPrescriptionDates(state());
  // The same choice of starting day as for service dates, taken from the list of prescription
  // dates.
  const DateTime start = index && *index < dates.size() ? dates[*index] : dates.isEmpty() ? DateTime::today() : dates.last();
  QPointer<InvoiceEditorPage> self(this);
  openInvoiceDatePicker(this, start, [self, index](DateTime day) {
    if (!self) return;
    if (index)
      self->model().replacePrescriptionDate(*index, day);
    else
      self->model().addPrescriptionDate(day);
  });
}

void InvoiceEditorPage::openPatientPage() {
  const InvoiceEditorState& s = state();
  if (!s.patientWithDetails) return;
  shell::PatientDetailRouteArgs args;
  args.patientWithDetails = s.patientWithDetails;
  // Without a navigator around the page, the click does nothing.
  if (shell::Navigator* navigator = shell::navigatorOf(this)) navigator->navigate(shell::PatientDetailRoute(args));
}

void InvoiceEditorPage::openPrescriptionPage() {
  const InvoiceEditorState& s = state();
  // The target page is given both the prescription and its patient, so nothing opens while either
  // of them is missing.
  if (!s.prescription || !s.patientWithDetails) return;
  shell::PrescriptionDetailRouteArgs args;
  args.patient = s.patientWithDetails;
  args.prescriptionWithDetails = s.prescription;
  if (shell::Navigator* navigator = shell::navigatorOf(this)) navigator->navigate(shell::PrescriptionDetailRoute(args));
}

}  // namespace tolvane
