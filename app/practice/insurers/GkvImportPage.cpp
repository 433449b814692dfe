/*
 * Builds a page with two CSV import sections, one for insurers and one for tariffs, and runs one
 * import at a time. A bool picks the section throughout: true stands for the insurers, false for
 * the tariffs. runImport() changes the shared state (busy flag, results, error) and then calls
 * refresh(), which writes that state into the widgets. The constructor ends with the same
 * refresh(), and this is where the buttons first appear.
 */
#include "practice/insurers/GkvImportPage.h"

#include "core/ServiceLocator.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kInsurerIcon{0xE1DB};
constexpr ui::IconGlyph kPriceIcon{0xE227};

const QString kWait = QStringLiteral("Bitte warten…");
const QString kImport = QStringLiteral("Importieren");

ui::AppCard* card(const QString& title, std::optional<ui::IconGlyph> icon, std::optional<QString> subtitle, QWidget* body) {
  ui::AppCardParams p;
  p.title = title;
  p.titleIcon = icon;
  p.subtitle = std::move(subtitle);
  p.padding = QMargins(16, 16, 16, 16);
  p.glass = false;  // the page frame's body is light paper: light cards with dark headings
  return new ui::AppCard(p, body);
}

}  // namespace

GkvStammdatenImportPage::GkvStammdatenImportPage(ServiceLocator& locator, QWidget* parent)
    : QWidget(parent), service_(locator) {
  setObjectName(QStringLiteral("GkvStammdatenImportRoute"));
  auto* body = new QWidget;
  body->setMaximumWidth(820);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  column->addWidget(card(QStringLiteral("Stammdaten vom Rechenzentrum"), std::nullopt, std::nullopt,
                         new ui::BodyText(QStringLiteral("Kostenträger und Positionspreise werden vom Abrechnungszentrum bzw. "
                                                         "Datenlieferanten bereitgestellt und hier importiert. Trennzeichen: "
                                                         "Komma oder Semikolon. Ein Import ersetzt die bisherige Liste."),
                                          ui::textOptions(ui::primaryColor(this)))));
  QPointer<GkvStammdatenImportPage> self(this);
  // Called twice below, within the constructor, so the captured references are still valid. It
  // stores the row and the result label in the members for its section, and placeButton() and
  // refresh() depend on those being set.
  const auto section = [&](bool insurers) {
    auto* inner = new QWidget;
    auto* l = new QVBoxLayout(inner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    ui::LabeledTextFieldParams fp;
    fp.hint = QStringLiteral("CSV hier einfügen …");
    fp.minLines = 4;
    fp.maxLines = 8;
    fp.controller = insurers ? &insurerCsv_ : &tariffCsv_;
    auto* field = new ui::LabeledTextField(std::move(fp), inner);
    field->setObjectName(insurers ? QStringLiteral("insurer-csv") : QStringLiteral("tariff-csv"));
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    l->addWidget(field);
    auto* row = new QHBoxLayout;
    auto* result = new ui::BodyText(QString(), ui::textOptions(ui::primaryColor(this)), inner);
    result->setObjectName(insurers ? QStringLiteral("insurer-result") : QStringLiteral("tariff-result"));
    row->addWidget(result, 1);
    l->addLayout(row);
    (insurers ? insurerRow_ : tariffRow_) = row;
    (insurers ? insurerResultText_ : tariffResultText_) = result;
    return card(insurers ? QStringLiteral("Kostenträger") : QStringLiteral("Heilmittel-Positionspreise"),
                insurers ? kInsurerIcon : kPriceIcon,
                insurers ? QStringLiteral("CSV mit Kopfzeile: ik,name,data_acceptance_point_ik,vknr,payer_group")
                         : QStringLiteral("CSV mit Kopfzeile: "
                                          "position_number,description,price_cents,insurer_ik,region,co_payment_applicable"),
                inner);
  };
  column->addWidget(section(true));
  column->addWidget(section(false));
  // Both sections share this label, so a new import in either one clears the message of the last
  // failure.
  errorLabel_ = new ui::BodyText(QString(), ui::textOptions(ui::errorColor(this)), body);
  errorLabel_->setObjectName(QStringLiteral("gkv-import-error"));
  column->addWidget(errorLabel_);
  column->addStretch(1);

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("gkv-stammdaten-import");
  config.pageTitle = QStringLiteral("GKV-Stammdaten importieren");
  config.pageBody = body;
  config.scrollBody = true;
  config.showBackgroundImage = true;
  config.backgroundImage = QStringLiteral("assets/images/background/office.webp");
  auto* frame = new shell::PageFrame(std::move(config), nullptr, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  // Has to follow the two sections: placeButton() does nothing for a row that is not set.
  refresh();
}

GkvStammdatenImportPage::~GkvStammdatenImportPage() = default;

QString GkvStammdatenImportPage::insurerResult() const { return insurerResult_.value_or(QString()); }
QString GkvStammdatenImportPage::tariffResult() const { return tariffResult_.value_or(QString()); }
QString GkvStammdatenImportPage::errorText() const {
  return error_ ? QStringLiteral("Import fehlgeschlagen:\n") + *error_ : QString();
}

// Label and handler are handed over when a button is constructed, so a change of busy_ is shown by
// putting a new button in place of the old one.
void GkvStammdatenImportPage::placeButton(bool insurers) {
  QPointer<ui::AppButton>& button = insurers ? insurerButton_ : tariffButton_;
  QHBoxLayout* row = insurers ? insurerRow_ : tariffRow_;
  if (!row) return;
  if (button) {
    // runImport() reaches this from the click of the very button being replaced, so the button
    // must not be deleted on the spot. deleteLater() waits for the event loop, and hide() keeps
    // the old button from showing beside the new one until then.
    button->hide();
    button->deleteLater();
  }
  QPointer<GkvStammdatenImportPage> self(this);
  ui::ButtonParams bp;
  bp.label = busy_ ? kWait : kImport;
  // Without a handler the button is drawn and acts disabled.
  if (!busy_)
    bp.onPressed = [self, insurers] {
      if (self) ui::launch(self->runImport(insurers), self.data());
    };
  button = new ui::AppButton(ui::ButtonKind::filled, std::move(bp), row->parentWidget());
  button->setObjectName(insurers ? QStringLiteral("insurer-import") : QStringLiteral("tariff-import"));
  button->setEnabled(!busy_);
  row->insertWidget(0, button);
}

void GkvStammdatenImportPage::refresh() {
  placeButton(true);
  placeButton(false);
  if (insurerResultText_) insurerResultText_->setText(insurerResult());
  if (tariffResultText_) tariffResultText_->setText(tariffResult());
  if (errorLabel_) errorLabel_->setText(errorText());
}

QCoro::Task<void> GkvStammdatenImportPage::runImport(bool insurers) {
  // The flag is shared, so a running import of insurers also holds back one of tariffs. It is set
  // before the first wait, which leaves no gap for a second click.
  if (busy_) co_return;
  QPointer<GkvStammdatenImportPage> self(this);
  busy_ = true;
  error_.reset();
  (insurers ? insurerResult_ : tariffResult_).reset();
  // Shows the waiting state before the import starts. The result of the section being run has been
  // cleared, while the other section keeps its text.
  refresh();
  std::optional<ImportResult> result;
  std::optional<QString> failure;
  try {
    QCoro::Task<ImportResult> importing =
        insurers ? service_.importInsurers(insurerCsv_.text()) : service_.importTariffs(tariffCsv_.text());
    result = co_await std::move(importing);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The page may have been closed during the import. Its members are gone then, so this test comes
  // before the first of them is used.
  if (!self) co_return;
  // After a failure the section's text stays empty, as it was reset above, and error_ carries the
  // reason. After a success failure is empty, so error_ is too.
  if (result) (insurers ? insurerResult_ : tariffResult_) = importResultText(*result);
  error_ = failure;
  busy_ = false;
  refresh();
}

// The factory keeps a reference to the locator, so the locator has to live for as long as this
// route can be opened.
void registerGkvImportPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::GkvStammdatenImportRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             return new GkvStammdatenImportPage(locator, r.parent);
                           });
}

}  // namespace tolvane::practice
