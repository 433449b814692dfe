/*
 * Shows the import check as a series of modal panels over one shared BankImportMapping.
 * showBankImportMappingDialog opens a panel, waits for it to finish, applies the step its button
 * noted and loops, until the import is confirmed or a panel closes without a step. In the first
 * view a changed column goes through BankImportMappingBody into the mapping, which reads the rows
 * again before the body is rebuilt. The second view copies the parsed bookings into a list model
 * that a delegate paints.
 */
#include "payments/import/BankImportMappingDialog.h"

#include "ui/feedback/Dialog.h"
#include "ui/fields/SelectField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QGridLayout>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tolvane::payments {

namespace {

constexpr int kDialogWidth = 720;
constexpr int kSampleLabelWidth = 140;
constexpr int kPreviewMaxHeight = 320;

QColor mutedColour(const QWidget* context) { return ui::withOpacity(ui::onPrimaryColor(context), 0.7); }

QWidget* sampleCard(const BankImportMapping& mapping, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("bank_import_sample"));
  auto* grid = new QGridLayout(card);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(6);
  grid->setColumnMinimumWidth(0, kSampleLabelWidth);
  int row = 0;
  // One grid row for each line, so a mapping without a sample gives an empty card; rebuild()
  // therefore asks for a sample first.
  for (const auto& [label, value] : mapping.sampleLines()) {
    auto* l = new ui::SmallText(label, ui::textOptions(mutedColour(parent)), card);
    l->setFixedWidth(kSampleLabelWidth);
    auto* v = new ui::AppText(value, ui::textOptions(std::nullopt, std::nullopt, 6), card);
    v->setObjectName(QStringLiteral("bank_import_example_") + label);
    grid->addWidget(l, row, 0, Qt::AlignTop);
    grid->addWidget(v, row, 1);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  return card;
}

// Date, amount, name on one line, reference on two, in the widths 1 : 1 : 1.5 : 2.5.
class PreviewDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The shares add up to 6, and 4 pixels stay free at each side. A row 608 wide from x = 0 has a
  // unit of 100: the cells start at 4, 104, 204 and 354 and are 92, 92, 142 and 242 wide, each 8
  // less than its share to keep a gap.
  static QList<QRect> cells(const QRect& r) {
    const double shares[] = {1, 1, 1.5, 2.5};
    QList<QRect> out;
    double x = r.left() + 4;
    const double unit = (r.width() - 8) / 6.0;
    for (double s : shares) {
      const double w = unit * s;
      out << QRect(int(x), r.top() + 4, int(w) - 8, r.height() - 8);
      x += w;
    }
    return out;
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cast is unchecked: this delegate works only on a view whose model is the
    // BankImportPreviewModel itself. A proxy model in between would make it invalid.
    const auto* model = static_cast<const BankImportPreviewModel*>(index.model());
    const BankImportPreviewLine line = model->line(index.row());
    const QList<QRect> r = cells(option.rect);
    p->save();
    p->setPen(ui::onPrimaryColor(option.widget));
    const QFontMetrics fm(option.font);
    p->drawText(r[0], Qt::AlignLeft | Qt::AlignTop, line.date);
    p->drawText(r[1], Qt::AlignLeft | Qt::AlignTop, line.amount);
    p->drawText(r[2], Qt::AlignLeft | Qt::AlignTop, fm.elidedText(line.name, Qt::ElideRight, r[2].width()));
    // Limited to two lines, which is the text height sizeHint() reserves.
    const ui::TextLines purpose = ui::layoutText(line.purpose, option.font, r[3].width(), 2, ui::TextOverflow::ellipsis);
    p->drawText(r[3], Qt::AlignLeft | Qt::AlignTop, purpose.lines.join(QLatin1Char('\n')));
    p->setPen(ui::withOpacity(ui::onPrimaryColor(option.widget), 0.2));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // Two text lines plus 10: the cells take 8 of that as their top and bottom margin.
    // BankImportConfirmBody computes its list height with the same formula, so change both
    // together.
    return {200, QFontMetrics(option.font).lineSpacing() * 2 + 10};
  }
};

}  // namespace

// ---- the first view ----

BankImportMappingBody::BankImportMappingBody(BankImportMapping& mapping, QWidget* parent)
    : QWidget(parent), mapping_(mapping), layout_(new QVBoxLayout(this)) {
  // The mapping is held by reference and must outlive this widget.
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(12);
  rebuild();
}

void BankImportMappingBody::choose(BankImportField field, const QString& header) {
  // The order matters: the mapping reads the rows first, the widgets are then built from the new
  // result, and the signal comes last because its listener compares the new canContinue() and may
  // close the dialog.
  mapping_.choose(field, header);
  rebuild();
  Q_EMIT choicesChanged();
}

void BankImportMappingBody::rebuild() {
  ++rebuilds_;
  // takeAt() hands the item over, so it is deleted here, while its widget is left to the event
  // loop. The stretch at the end has no widget. The select fields go with their parent, the editor
  // widget.
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  layout_->addWidget(new ui::TitleText(QStringLiteral("So liest Tolvane deine Umsätze"), {}, this));
  layout_->addWidget(new ui::AppText(mapping_.introText(), {}, this));
  if (mapping_.sample()) layout_->addWidget(sampleCard(mapping_, this));
  if (mapping_.showsEditor()) {
    auto* editor = new QWidget(this);
    editor->setObjectName(QStringLiteral("bank_import_mapping"));
    auto* el = new QVBoxLayout(editor);
    el->setContentsMargins(0, 0, 0, 0);
    el->setSpacing(8);
    // The empty text comes first and stands for no column, the same value columnOf() returns for a
    // field without one.
    QStringList choices{QString()};
    choices << mapping_.table().headers;
    for (BankImportField field : bankImportFieldsInOrder()) {
      ui::SelectField<QString>::Params p;
      p.options.label = label(field);
      p.options.onDarkSurface = true;  // the dialog's card is the primary colour
      p.items = choices;
      p.value = mapping_.columnOf(field);
      p.itemLabel = [](const QString& h) { return h.isEmpty() ? QStringLiteral("Keine Spalte") : h; };
      QPointer<BankImportMappingBody> self(this);
      p.onChanged = [self, field](std::optional<QString> h) {
        // The menu is still open on the field being replaced: rebuild after it closed.
        const QString header = h.value_or(QString());
        // The body is the receiver, so Qt drops the queued call if the body is destroyed before it
        // is delivered. The field and the header are copied, since the select field may be gone by
        // then.
        QMetaObject::invokeMethod(
            self.data(), [self, field, header] { if (self) self->choose(field, header); }, Qt::QueuedConnection);
      };
      auto* select = new ui::SelectField<QString>(std::move(p), editor);
      select->setObjectName(QStringLiteral("bank_import_") + bankImportKey(field));
      el->addWidget(select);
    }
    layout_->addWidget(editor);
  }
  auto* counts = new ui::AppText(mapping_.countsText(), {}, this);
  counts->setObjectName(QStringLiteral("bank_import_counts"));
  layout_->addWidget(counts);
  layout_->addWidget(new ui::SmallText(mapping_.noteText(), ui::textOptions(mutedColour(this)), this));
  layout_->addStretch(1);
}

// ---- the second view ----

BankImportPreviewModel::BankImportPreviewModel(QList<StatementRecord> records, QObject* parent)
    : QAbstractListModel(parent), records_(std::move(records)) {}

int BankImportPreviewModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : int(records_.size());
}

QVariant BankImportPreviewModel::data(const QModelIndex& index, int role) const {
  // line() reads with at(), which needs a row in range, so an index past the end is answered here
  // with an empty value.
  if (!index.isValid() || index.row() >= records_.size()) return {};
  if (role == kKeyRole) return QStringLiteral("bank_import_preview_%1").arg(index.row());
  if (role == Qt::DisplayRole) {
    const BankImportPreviewLine l = line(index.row());
    return QStringList{l.date, l.amount, l.name, l.purpose}.join(QStringLiteral(" · "));
  }
  return {};
}

BankImportConfirmBody::BankImportConfirmBody(const BankImportMapping& mapping, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(new ui::AppText(mapping.confirmationText(), {}, this));
  auto* header = new QWidget(this);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(4, 0, 4, 0);
  const QStringList titles{QStringLiteral("Datum"), QStringLiteral("Betrag"), QStringLiteral("Name"),
                           QStringLiteral("Verwendungszweck")};
  // The delegate's shares 1 : 1 : 1.5 : 2.5 doubled, because stretch factors are whole numbers.
  // With the margins of 4 above, the titles follow the columns painted below; change both
  // together.
  const int stretch[] = {2, 2, 3, 5};
  for (int i = 0; i < titles.size(); ++i)
    hl->addWidget(new ui::SmallTitleText(titles[i], {}, header), stretch[i]);
  layout->addWidget(header);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("bank_import_preview"));
  // Rows are all equally high, so the view need not ask for the size of every booking in a long
  // statement.
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A view does not take ownership of its model or delegate, so both get the list as parent and
  // are deleted with it.
  list_->setModel(new BankImportPreviewModel(mapping.result().records, list_));
  list_->setItemDelegate(new PreviewDelegate(list_));
  const int lineHeight = QFontMetrics(list_->font()).lineSpacing() * 2 + 10;
  // As high as the rows need, between one row and the maximum. With a line spacing of 16 a row is
  // 42 high: 3 bookings give 128, and 8 would need 338, so the list stays at 320 and scrolls.
  list_->setFixedHeight(std::min(kPreviewMaxHeight, std::max(lineHeight, lineHeight * int(mapping.result().records.size()) + 2)));
  layout->addWidget(list_);
}

// ---- the dialog ----

QCoro::Task<std::optional<StatementParseResult>> showBankImportMappingDialog(QPointer<QWidget> context,
                                                                              StatementTable table,
                                                                              QHash<QString, BankImportField> proposal,
                                                                              bool proposedByServer) {
  // Created once, outside the loop, so the chosen columns and the parsed bookings survive the
  // change from one panel to the next.
  auto mapping = std::make_shared<BankImportMapping>(std::move(table), proposal, proposedByServer, QDate::currentDate());
  // Each view is its own dialog; a button that changes the view closes it
  // and names the next one here.
  enum class Next { none, editor, confirmation, back, import };
  // The context may be destroyed while a panel is open; the QPointer is then null and the loop
  // ends without a result.
  while (context) {
    // Fresh for each panel, so a step chosen in the last one cannot leak into this one. It is
    // shared because the button callbacks keep it too.
    auto next = std::make_shared<Next>(Next::none);
    // The choice listener below is connected before the dialog exists, so it gets this holder,
    // which is filled once the panel has been opened.
    auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
    ui::AppDialogParams p;
    p.kind = DialogAlertKind::panel;
    p.width = kDialogWidth;
    p.submitOnEnter = false;
    if (!mapping->showsConfirmation()) {
      p.title = QStringLiteral("Kontoauszug importieren");
      auto* scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
      auto* body = new BankImportMappingBody(*mapping, scroll);
      scroll->setWidget(body);
      const QScreen* screen = context->screen() ? context->screen() : QGuiApplication::primaryScreen();
      const int windowHeight = context->window() ? context->window()->height() : (screen ? screen->size().height() : 800);
      scroll->setMaximumHeight(int(windowHeight * 0.6));
      // In a window 1000 high the area may grow to 600. A body that wants 450 gets at least 450;
      // one that wants 900 gets 600 and scrolls.
      scroll->setMinimumHeight(std::min(int(windowHeight * 0.6), body->sizeHint().height()));
      p.body = scroll;
      p.confirmLabel = QStringLiteral("Passt, weiter");
      p.confirmIcon = ui::icons::arrowForward;
      // The state at opening, copied into the listener below as the value to compare with.
      const bool canContinue = mapping->canContinue();
      p.showConfirm = canContinue;
      p.onConfirm = [next] { *next = Next::confirmation; };
      if (mapping->offersEditorButton()) {
        p.extraLabel = QStringLiteral("Passt nicht – Zuordnung anpassen");
        p.onExtra = [next] { *next = Next::editor; };
      }
      // "Passt, weiter" shows only while bookings are read: when a choice
      // changes that, the view opens again with the right buttons.
      QObject::connect(body, &BankImportMappingBody::choicesChanged, body, [mapping, next, dialog, canContinue] {
        // Going from 12 bookings to 8 keeps the panel open, since the body has already redrawn
        // itself. Going from 0 to 12, or from 12 to 0, closes it, because the confirm button was
        // fixed when it opened.
        if (mapping->canContinue() == canContinue || !*dialog) return;
        *next = Next::editor;
        (*dialog)->closeWith(std::nullopt);
      });
    } else {
      p.title = QStringLiteral("Wurde richtig ausgelesen?");
      p.body = new BankImportConfirmBody(*mapping);
      p.confirmLabel = QStringLiteral("Ja, importieren");
      p.confirmIcon = ui::icons::check;
      p.onConfirm = [next] { *next = Next::import; };
      p.extraLabel = QStringLiteral("Zuordnung ändern");
      p.extraIcon = ui::icons::arrowBack;
      p.onExtra = [next] { *next = Next::back; };
    }
    QPointer<ui::AppDialog> opened = ui::AppDialog::open(context.data(), std::move(p));
    *dialog = opened;
    // No panel opened means there is no finished signal to wait for; this ends like a cancel.
    if (!opened) co_return std::nullopt;
    // A panel closes without a result whatever its button: the buttons say
    // what they chose through `next`.
    co_await qCoro(opened.data(), &ui::AppDialog::finished);
    // The steps that change the view update the mapping and leave the switch, and the next pass
    // builds the panel from that state.
    switch (*next) {
      case Next::import:
        // The same bookings the confirmation listed: that view has no control that changes a
        // column, so nothing was read again since.
        co_return mapping->result();
      case Next::confirmation:
        mapping->openConfirmation();
        break;
      case Next::editor:
        mapping->openEditor();
        break;
      case Next::back:
        mapping->backToEditor();
        break;
      // No button noted a step, so the panel was cancelled or closed and nothing is handed on for
      // import.
      case Next::none:
        co_return std::nullopt;
    }
  }
  co_return std::nullopt;
}

}  // namespace tolvane::payments
