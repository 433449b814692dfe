/*
 * Builds the whole master-data grid in the constructor and afterwards pushes new pictures,
 * connections and street names into the widgets it kept. fieldWidget decides for a field between
 * an editable text field and a tappable read-only row, both bound to the caller's controller, and
 * files the result by field index for field() and textField(). The mode and the set of fields are
 * settled at construction; the setters do not revisit them. A picked street travels from the text
 * field through pickStreet to the caller as the full suggestion, not just its name.
 */
#include "practice/masterdata/OfficeMasterDataForm.h"

#include "model/DomainRules.h"
#include "model/Office.h"
#include "practice/masterdata/ImageSettingTile.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/TherapistChip.h"
#include "ui/layout/MasonryLayout.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

using F = MasterDataField;

constexpr int kFieldGap = 8;

// A read-only field: its label over its value ("—" while empty); a tap
// runs its action. The value follows the controllers it is built from.
class MasterDataRow : public QWidget {
 public:
  MasterDataRow(const QString& label, std::function<QString()> value, const QList<ui::TextController*>& sources,
                std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), value_(std::move(value)), onTap_(std::move(onTap)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(2);
    ui::TextOptions labelOptions;
    labelOptions.maxLines = 1;
    col->addWidget(new ui::ThemedText(ui::TextRole::small, label, labelOptions, this));
    ui::TextOptions valueOptions;
    valueOptions.maxLines = 1;
    valueOptions.overflow = ui::TextOverflow::ellipsis;
    text_ = new ui::ThemedText(ui::TextRole::body, QString(), valueOptions, this);
    col->addWidget(text_);
    // One row may follow several controllers: the address row listens to four, and a change in any
    // of them rebuilds the whole line. The row is the context object of the connection, so Qt
    // drops the connection if the row goes before the controller.
    for (ui::TextController* source : sources)
      if (source) QObject::connect(source, &ui::TextController::changed, this, [this] { refresh(); });
    // The signals only tell of later changes, so the first text is read here.
    refresh();
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
  }
  QString shown() const { return text_->text(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A tap counts when the left button is released inside the row; dragging off it before letting
    // go cancels. Without an action the row stays inert.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    QWidget::mouseReleaseEvent(e);
  }

 private:
  void refresh() {
    const QString v = value_();
    text_->setText(v.isEmpty() ? QStringLiteral("—") : v);
  }
  // Called at each refresh for as long as the row lives, so whatever it captures must stay valid
  // that long or be guarded.
  std::function<QString()> value_;
  std::function<void()> onTap_;
  ui::ThemedText* text_ = nullptr;
};

QVBoxLayout* formColumn(QWidget* box) {
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(kFieldGap);
  return l;
}

}  // namespace

// Everything but a private-only scope answers true, so a scope added later shows the codes unless
// it is excluded here.
bool showsStatutoryIdentifiers(const Office* office) {
  if (!office) return true;
  return insuranceScopeFromText(office->insuranceScope, office->gkvEnabled) != InsuranceScope::privateOnly;
}

OfficeMasterDataForm::OfficeMasterDataForm(MasterDataFormParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  // params has already been moved into params_, so the body reads params_ alone. The cards are
  // added in the order they are to appear, and cards_ records the same order.
  setObjectName(QStringLiteral("office-master-data-form"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 16);  // the grid is followed by 16 of empty space
  outer->setSpacing(0);
  grid_ = new ui::MasonryLayout(masterDataColumnCount, 16);
  outer->addLayout(grid_);
  outer->addStretch(1);

  // "Adresse"
  auto* address = new QWidget;
  QVBoxLayout* a = formColumn(address);
  if (params_.editMode) {
    // Postal code and city come before the street because the lookup runs that way: the code fills
    // the city, and the locality then supplies the street names on offer.
    for (F f : {F::name, F::zip, F::city, F::street, F::houseNumber}) a->addWidget(fieldWidget(f, address));
  } else {
    a->addWidget(fieldWidget(F::name, address));
    // Looked up again at each refresh through the guarded pointers in params_, so a controller
    // that is already gone reads as empty text.
    const auto text = [this](F f) {
      ui::TextController* c = params_.fields[std::size_t(indexOf(f))];
      return c ? c->text() : QString();
    };
    QList<ui::TextController*> sources;
    // These must be the same four fields the line is made of; one left out would keep its old text
    // on screen until another of them changes.
    for (F f : {F::street, F::houseNumber, F::zip, F::city}) sources << params_.fields[std::size_t(indexOf(f))].data();
    // The combined row is kept in address_, not in fields_, so in read-only mode field() returns
    // null for street, house number, postal code and city.
    address_ = new MasterDataRow(
        QStringLiteral("Adresse"),
        [text] { return masterDataAddressLine(text(F::street), text(F::houseNumber), text(F::zip), text(F::city)); },
        sources, params_.onEdit, address);
    address_->setObjectName(QStringLiteral("master-data-address"));
    a->addWidget(address_);
  }
  grid_->addWidget(card(QStringLiteral("Adresse"), QStringLiteral("Praxisadresse"), 0xE0C8, address));

  // "Kontaktdaten"
  auto* contact = new QWidget;
  QVBoxLayout* c = formColumn(contact);
  for (F f : {F::email, F::phoneNumber, F::fax}) c->addWidget(fieldWidget(f, contact));
  c->addWidget(new ui::WeightedDivider(ui::DividerWeight::light, std::nullopt, 0, false, true, contact));
  for (F f : {F::website, F::googleMapsUrl, F::invoiceOwnerName}) c->addWidget(fieldWidget(f, contact));
  // The editor's cards are light: the tiles take the cards' dark text.
  if (params_.editMode) tileText_ = ui::onPrimaryContainerOf(this);
  // Has to come before the two tiles are built from these params. Outside edit mode tileText_ is
  // empty and overwrites any colour the caller has set.
  params_.bank.textColor = params_.emailDomain.textColor = tileText_;
  if (!params_.hidden.emailDomain) {
    c->addWidget(new ui::WeightedDivider(ui::DividerWeight::light, std::nullopt, 0, false, true, contact));
    domainTile_ = new EmailDomainTile(params_.emailDomain, contact);
    c->addWidget(domainTile_);
  }
  grid_->addWidget(card(QStringLiteral("Kontaktdaten"), QStringLiteral("Erreichbarkeit"), 0xE0B0, contact));

  // "Rechnungsdaten"
  auto* invoice = new QWidget;
  QVBoxLayout* i = formColumn(invoice);
  for (F f : {F::invoiceTaxNumber, F::invoiceVatId}) i->addWidget(fieldWidget(f, invoice));
  // Fields left out here keep their null entry in fields_, so callers of field() must expect null
  // for these three.
  if (showsStatutoryIdentifiers(params_.office.get()))
    for (F f : {F::ik, F::gkvBillingCode, F::gkvTariffCode}) i->addWidget(fieldWidget(f, invoice));
  i->addWidget(new ui::WeightedDivider(ui::DividerWeight::light, std::nullopt, 0, false, true, invoice));
  for (F f : {F::invoiceBankName, F::invoiceIban, F::invoiceBic}) i->addWidget(fieldWidget(f, invoice));
  if (!params_.hidden.bank) {
    i->addWidget(new ui::WeightedDivider(ui::DividerWeight::light, std::nullopt, 0, false, true, invoice));
    bankTile_ = new BankConnectionTile(params_.bank, invoice);
    i->addWidget(bankTile_);
  }
  grid_->addWidget(card(QStringLiteral("Rechnungsdaten"), QStringLiteral("Abrechnung & Bank"), 0xE8B0, invoice));

  // "Bilder"
  auto* pictures = new QWidget;
  auto* tiles = new QHBoxLayout(pictures);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(16);
  const Office* office = params_.office.get();
  ImageSettingTileParams image;
  image.caption = QStringLiteral("Praxisbild");
  image.imageUrl = office ? office->imageUrl : std::nullopt;
  image.placeholderIcon = ui::IconGlyph{0xE88A};  // home
  image.onTap = params_.onPracticeImage;
  image.color = ui::secondaryColor(this);
  ImageSettingTileParams logo;
  logo.caption = QStringLiteral("Rechnungslogo");
  logo.imageUrl = office ? office->invoiceLogoUrl : std::nullopt;
  logo.placeholderIcon = ui::IconGlyph{0xE8B0};  // receipt
  logo.onTap = params_.onInvoiceLogo;
  logo.color = ui::secondaryColor(this);
  imageTile_ = new ImageSettingTile(image, pictures);
  imageTile_->setObjectName(QStringLiteral("master-data-image_url"));
  logoTile_ = new ImageSettingTile(logo, pictures);
  logoTile_->setObjectName(QStringLiteral("master-data-invoice_logo_url"));
  tiles->addWidget(imageTile_, 1);
  tiles->addWidget(logoTile_, 1);
  grid_->addWidget(card(QStringLiteral("Bilder"), QStringLiteral("Praxis & Logo"), 0xE3F4, pictures));

  // Extra cards are placed as they come, without card(), so they bring their own title, padding
  // and glass setting. They still join cards_, after the form's four.
  for (QWidget* extra : params_.extraCards) {
    grid_->addWidget(extra);
    cards_ << extra;
  }
  params_.extraCards.clear();
}

// Follows the pictures alone: a row with another insurance scope does not add or remove billing
// fields here. Null clears both URLs.
void OfficeMasterDataForm::setPictures(const Office* office) {
  if (imageTile_) imageTile_->setImageUrl(office ? office->imageUrl : std::nullopt);
  if (logoTile_) logoTile_->setImageUrl(office ? office->invoiceLogoUrl : std::nullopt);
}

// The text colour chosen at construction is put back first, since the incoming params replace the
// old ones whole. A tile hidden at construction has no widget and is not created here. The tiles
// are updated before the params are moved into params_, because a moved-from value has nothing
// reliable left to show.
void OfficeMasterDataForm::setConnections(BankTileParams bank, EmailDomainTileParams emailDomain) {
  bank.textColor = emailDomain.textColor = tileText_;
  if (bankTile_) bankTile_->setParams(bank);
  if (domainTile_) domainTile_->setParams(emailDomain);
  params_.bank = std::move(bank);
  params_.emailDomain = std::move(emailDomain);
}

QWidget* OfficeMasterDataForm::card(const QString& title, const QString& subtitle, char32_t icon, QWidget* content) {
  ui::AppCardParams p;
  p.title = title;
  p.subtitle = subtitle;
  p.titleIcon = ui::IconGlyph{icon};
  p.padding = QMargins(16, 12, 16, 16);
  p.glass = !params_.editMode;  // the editor's body is light paper: a light card with dark headers
  auto* w = new ui::AppCard(std::move(p), content);
  w->setObjectName(QStringLiteral("master-data-card"));
  w->setAccessibleName(title);
  cards_ << w;
  return w;
}

// Makes the widget of one field and registers it in fields_. A second call for the same field
// would leave fields_ pointing at the newer widget, so the constructor asks for a field once.
QWidget* OfficeMasterDataForm::fieldWidget(MasterDataField f, QWidget* parent) {
  ui::TextController* controller = params_.fields[std::size_t(indexOf(f))];
  QWidget* w = nullptr;
  if (params_.editMode) {
    ui::FormTextFieldParams p;
    p.label = masterDataLabel(f);
    p.controller = controller;
    if (f == F::email) p.contactKind = ui::ContactKind::email;
    if (f == F::phoneNumber || f == F::fax) p.contactKind = ui::ContactKind::phone;
    if (f == F::street) {
      // The text field knows just the names; pickStreet turns a chosen name back into its
      // suggestion.
      for (const ui::StreetSuggestion& s : params_.streetSuggestions) p.suggestions << s.name;
      p.onSuggestionSelected = [this](const QString& name) { pickStreet(name); };
    }
    auto* field = new ui::FormTextField(std::move(p), parent);
    // The pattern also matches empty text, so the field can be cleared, while typing "12a" or "-5"
    // stops at the character that is no digit. The line edit owns the validator.
    if ((f == F::gkvBillingCode || f == F::gkvTariffCode) && field->lineEdit())
      // Digits only: no sign, no decimal separator.
      field->lineEdit()->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), field->lineEdit()));
    w = field;
  } else {
    const std::function<void()> tap =
        f == F::invoiceVatId && params_.onEditVatId ? params_.onEditVatId : params_.onEdit;
    // Guarded because the row may refresh after the controller is gone; the text is then empty and
    // the row shows the dash.
    QPointer<ui::TextController> source = controller;
    w = new MasterDataRow(masterDataLabel(f), [source] { return source ? source->text() : QString(); }, {controller},
                          tap, parent);
  }
  w->setObjectName(QStringLiteral("master-data-") + masterDataColumn(f));
  fields_[std::size_t(indexOf(f))] = w;
  return w;
}

// The cast is unchecked. It holds because fieldWidget makes nothing but FormTextField in edit mode
// and no other code fills fields_. A field that is not shown stays null through the cast.
ui::FormTextField* OfficeMasterDataForm::textField(MasterDataField f) const {
  return params_.editMode ? static_cast<ui::FormTextField*>(field(f)) : nullptr;
}

// The full list is stored along with the names shown, because pickStreet searches it; updating the
// text field alone would offer names that do nothing when picked.
void OfficeMasterDataForm::setStreetSuggestions(const QList<ui::StreetSuggestion>& suggestions) {
  params_.streetSuggestions = suggestions;
  ui::FormTextField* street = textField(F::street);
  if (!street) return;
  QStringList names;
  for (const ui::StreetSuggestion& s : suggestions) names << s.name;
  street->setSuggestions(names);
}

// The first match wins: of two suggestions with the same name, the earlier one is reported.
void OfficeMasterDataForm::pickStreet(const QString& name) {
  // The list may have changed since it was shown: a name without suggestion does nothing.
  for (const ui::StreetSuggestion& s : params_.streetSuggestions) {
    if (s.name == name) {
      const ui::StreetSuggestion picked = s;  // the selection may replace the list
      if (params_.onStreetSelected) params_.onStreetSelected(picked);
      // Leaving at once matters: the callback may have led to setStreetSuggestions, and the loop's
      // iterators would then point into a list that has been replaced.
      return;
    }
  }
}

}  // namespace tolvane::practice
