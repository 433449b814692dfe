/*
 * Shows the treatments of one therapy type as a sortable table, or an icon, a text and an import
 * button when there are none. setInputs() is the entry point: it stores the inputs, then brings
 * the header and the rows up to date. Sorting is kept in the table itself and rebuilds the rows
 * alone. Tapping a row opens the editor and its delete button asks first, both through the hooks
 * given at construction.
 */
#include "practice/catalogue/TreatmentTable.h"

#include "model/Money.h"
#include "practice/catalogue/CatalogueTableParts.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::practice {

namespace {

// Stands in for a missing co-payment when sorting: 1073741824 cents, far above a real amount.
// Ascending, the values 296, none and 0 come out as 0, 296, none, so an exempt treatment is not
// mixed up with one that has no value.
constexpr qint64 kNoCoPayment = qint64(1) << 30;
constexpr double kRoomColumnWindow = 700;
constexpr ui::IconGlyph kPhysioIcon{0xE3F3};   // healing
constexpr ui::IconGlyph kSportIcon{0xEB43};    // fitness centre

// Returns -1, 0 or 1. Names compare case-sensitively, so "Zug" comes before "atem", and a missing
// short name counts as empty and comes first. An unknown column makes all rows equal, which leaves
// their order as it was.
int treatmentOrder(const Treatment& a, const Treatment& b, const QString& column) {
  const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (column == QLatin1String("name")) return sign(a.name.compare(b.name), 0);
  if (column == QLatin1String("shortName"))
    return sign(a.shortName.value_or(QString()).compare(b.shortName.value_or(QString())), 0);
  if (column == QLatin1String("price")) return sign(a.priceCents, b.priceCents);
  if (column == QLatin1String("gkvCoPayment"))
    return sign(a.gkvCoPaymentCents.value_or(kNoCoPayment), b.gkvCoPaymentCents.value_or(kNoCoPayment));
  return 0;
}

}  // namespace

QList<Treatment> sortedTreatments(const QList<Treatment>& treatments, const TreatmentSort& sort) {
  if (!sort.column) return treatments;
  QList<Treatment> out = treatments;
  const QString column = *sort.column;
  const bool ascending = sort.ascending;
  // Descending tests c > 0 instead of reversing the result, so equal rows keep their incoming
  // order both ways: prices 30, 20, 30 give first, third, second. The test has to be strict, as
  // std::stable_sort requires that equal elements are not less than each other.
  std::stable_sort(out.begin(), out.end(), [&](const Treatment& a, const Treatment& b) {
    const int c = treatmentOrder(a, b, column);
    return ascending ? c < 0 : c > 0;
  });
  return out;
}

QString treatmentWord(const QString& therapyType) {
  return therapyType == QLatin1String("sporttherapie") ? QStringLiteral("Sporttherapie") : QStringLiteral("Behandlung");
}

ui::AppDialogParams treatmentDeleteDialog(const QString& therapyType, const Treatment& treatment,
                                          std::function<void()> onConfirm) {
  const QString word = treatmentWord(therapyType);
  return ui::confirmDeleteDialogParams(
      word + QStringLiteral(" löschen"),
      QStringLiteral("Möchtest du die ") + word + QLatin1Char(' ') + treatment.name +
          QStringLiteral(" wirklich löschen?\nEin Verweis auf diese Behandlung bleibt in bestehenden Terminen erhalten."),
      std::move(onConfirm));
}

// Scroll area and empty box both get stretch 1 in the same layout; rebuildRows() shows only one of
// them at a time.
TreatmentTable::TreatmentTable(Hooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("TreatmentTable"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  QVBoxLayout* rowsColumn = nullptr;
  scroll_ = ui::makeListTableScrollArea(this, rowsColumn);
  rows_.setColumn(rowsColumn, [] { return ui::makeListTableDivider(); });
  layout_->addWidget(scroll_, 1);

  const CatalogueEmptyBox emptyBox = makeCatalogueEmptyBox(this);
  emptyBox_ = emptyBox.box;
  emptyLayout_ = emptyBox.layout;
  emptyIcon_ = emptyBox.icon;
  empty_ = emptyBox.text;
  layout_->addWidget(emptyBox_, 1);
}

TreatmentTable::~TreatmentTable() = default;

bool TreatmentTable::showsCoPaymentColumn() const {
  return inputs_.gkvEnabled && inputs_.therapyType != QLatin1String("sporttherapie");
}

// The header has to come first, because rebuildRows() uses header_ without a check. sort_ is not
// touched, so the chosen order survives new inputs.
void TreatmentTable::setInputs(TreatmentTableInputs inputs) {
  inputs_ = std::move(inputs);
  rebuildHeader();
  rebuildRows();
}

// Builds a header on the first call and afterwards only when the co-payment or the room column
// comes or goes. The columns must follow the order of the cells in rebuildRows().
void TreatmentTable::rebuildHeader() {
  const std::pair<bool, bool> shape{showsCoPaymentColumn(), inputs_.roomManagementEnabled};
  if (header_ && headerFor_ == shape) return;
  headerFor_ = shape;
  const auto sortable = [this](QString label, double flex, QString key) {
    ui::ListTableColumn c;
    c.label = std::move(label);
    c.flex = flex;
    c.sortable = true;
    // Only the rows are rebuilt here. Replacing the header would delete it while its own callback
    // is still running.
    c.onSort = [this, key](bool ascending) {
      sort_ = TreatmentSort{key, ascending};
      rebuildRows();
    };
    return c;
  };
  QList<ui::ListTableColumn> columns;
  columns << sortable(treatmentWord(inputs_.therapyType), 2, QStringLiteral("name"))
          << sortable(QStringLiteral("Kürzel"), 1, QStringLiteral("shortName"))
          << sortable(QStringLiteral("Preis"), 1, QStringLiteral("price"));
  if (shape.first) columns << sortable(QStringLiteral("GKV-Zuzahlung"), 1, QStringLiteral("gkvCoPayment"));
  if (shape.second) {
    ui::ListTableColumn room;
    room.label = QStringLiteral("Benötigt");
    room.minScreenWidth = kRoomColumnWindow;
    columns << room;
  }
  ui::ListTableColumn action;
  action.fixedWidth = 48;
  columns << action;
  delete header_;
  header_ = new ui::ListTableHeader(columns, this);
  layout_->insertWidget(0, header_);
}

void TreatmentTable::rebuildRows() {
  rows_.clear();
  const bool empty = inputs_.treatments.isEmpty();
  header_->setVisible(!empty);
  scroll_->setVisible(!empty);
  emptyBox_->setVisible(empty);
  if (empty) {
    empty_->setText(inputs_.emptyText);
    const bool sport = inputs_.therapyType == QLatin1String("sporttherapie");
    showCatalogueEmptyIcon(emptyIcon_, sport ? kSportIcon : kPhysioIcon, this);
    // Hidden at once because deleteLater() leaves the button alive until control is back in the
    // event loop. Pressing it can lead here through onImport, so deleting it directly could
    // destroy it during its own click.
    if (importButton_) {
      importButton_->hide();
      importButton_->deleteLater();
    }
    ui::ButtonParams b;
    b.label = inputs_.importRunning ? QStringLiteral("Wird importiert …")
              : sport               ? QStringLiteral("Standard-Sporttherapien hinzufügen")
                                    : QStringLiteral("Standardbehandlungen importieren");
    b.icon = ui::icons::download;
    // While an import runs the button gets no handler, so a second press cannot start another one.
    if (!inputs_.importRunning) b.onPressed = inputs_.onImport;
    importButton_ = ui::makeFilledButton(b);
    importButton_->setObjectName(QStringLiteral("treatment_table_import"));
    emptyLayout_->insertWidget(2, importButton_, 0, Qt::AlignHCenter);
    return;
  }
  // Coming from the empty view, the button goes and the pointer is cleared, so that the next pass
  // does not touch a deleted widget.
  if (importButton_) {
    importButton_->hide();
    importButton_->deleteLater();
    importButton_ = nullptr;
  }
  const QList<Treatment> shown = shownTreatments();
  for (const Treatment& t : shown) {
    const auto cell = [](QString text, double flex) {
      ui::ListTableCell c;
      c.text = std::move(text);
      c.flex = flex;
      return c;
    };
    ui::ListTableRowParams p;
    // Cells are added in header order with the same flex values, and the two optional cells depend
    // on the same conditions as their columns; otherwise texts would stand under the wrong
    // heading.
    p.cells << cell(t.name, 2);
    const QString shortName = t.shortName.value_or(QString()).trimmed();
    p.cells << cell(shortName.isEmpty() ? QStringLiteral("-") : shortName, 1);
    p.cells << cell(formatEuroPlain(t.priceCents), 1);
    if (showsCoPaymentColumn()) p.cells << cell(coPaymentLabel(t.gkvCoPaymentCents), 1);
    if (inputs_.roomManagementEnabled) {
      ui::ListTableCell room = cell(t.withoutTherapist.value_or(false) ? QStringLiteral("Nur Raum")
                                                                      : QStringLiteral("Therapeut"),
                                    1);
      // The same window limit as in the header, so that column and cell disappear together.
      room.minScreenWidth = kRoomColumnWindow;
      p.cells << room;
    }
    ui::ListTableCell remove;
    remove.deleteButton = true;
    remove.tooltip = treatmentWord(inputs_.therapyType) + QStringLiteral(" löschen");
    // The treatment is captured by value, since the list it comes from ends with this method while
    // the row's callbacks live on.
    remove.onPressed = [this, t] { askDelete(t); };
    p.cells << remove;
    p.onTap = [this, t] { openTreatment(t); };
    rows_.add(std::move(p), QStringLiteral("treatment_") + (t.id ? QString::number(*t.id) : QStringLiteral("null")));
  }
}

// The answer comes later, when setInputs() may already have replaced inputs_. Callback and
// treatment are therefore copied into the dialog's handler, and without a callback confirming does
// nothing.
void TreatmentTable::askDelete(const Treatment& treatment) {
  const auto onDelete = inputs_.onDelete;
  ui::AppDialogParams params = treatmentDeleteDialog(inputs_.therapyType, treatment, [onDelete, treatment] {
    if (onDelete) onDelete(treatment);
  });
  askThroughHooks(hooks_, this, std::move(params));
}

// The editor gets its own constant copy, which does not change when the table receives new inputs.
// On saving it serves as the row the changes are compared against.
void TreatmentTable::openTreatment(const Treatment& treatment) {
  shell::AddOrUpdateTreatmentRouteArgs args;
  args.treatment = std::make_shared<const Treatment>(treatment);
  args.therapyType = inputs_.therapyType;
  const shell::AddOrUpdateTreatmentRoute route(std::move(args));
  openThroughHooks(hooks_, this, route);
}

}  // namespace tolvane::practice
