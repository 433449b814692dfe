#include "access/login/NoOfficePage.h"

#include "access/Logout.h"
#include "access/login/LegalDocument.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "ui/Launch.h"
#include "ui/theme/Icons.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/Components.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolvane::access {

namespace {
constexpr ui::IconGlyph kLegalIcon{0xE90E};   // gavel

// The tinted, bordered and rounded box of the legal texts; clips them.
class LegalTextBox : public QWidget {
 public:
  explicit LegalTextBox(QWidget* content) {
    setMaximumHeight(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ui::primaryColor(this);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(box, ui::withOpacity(primary, 0.06));
    p.setPen(QPen(primary, 1));
    p.drawPath(box);
  }
};
}  // namespace

NoOfficeViewModel::NoOfficeViewModel(std::function<void()> logout) : logout_(std::move(logout)) {}

void NoOfficeViewModel::logout() {
  if (!context_) {
    log(QStringLiteral("⚠️ logout() called but context is null"));
    return;
  }
  if (logout_) {
    logout_();
    return;
  }
  ui::launch(access::logout(&ServiceLocator::instance()), context_.data());  // shows its own messages and returns to the login page
}

QString providerWebsiteSentence(const QString& website) {
  if (website.trimmed().isEmpty()) return {};
  return QStringLiteral("Wenn du eine Praxis hast und Tolvane verwenden möchtest, gehe bitte auf ") + website.trimmed() +
         QStringLiteral(" und nimm mit uns Kontakt auf.");
}

NoOfficePage::NoOfficePage(QString providerWebsite, std::function<void()> logout, QWidget* parent)
    : QWidget(parent), model_(std::move(logout)) {
  model_.setContext(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  ui::TextOptions centred;
  centred.useColouredStyle = true;
  centred.align = Qt::AlignHCenter;
  column->addWidget(new ui::ThemedText(ui::TextRole::title, QStringLiteral("Keiner Praxis zugewiesen"), centred));
  column->addWidget(new ui::ThemedText(
      ui::TextRole::body,
      QStringLiteral("Du musst von einer Praxis eingeladen werden, um den Praxisteil von Tolvane verwenden zu können."),
      centred));
  const QString sentence = providerWebsiteSentence(providerWebsite);
  if (!sentence.isEmpty()) column->addWidget(new ui::ThemedText(ui::TextRole::body, sentence, centred));
  ui::ButtonParams button;
  button.label = QStringLiteral("Ausloggen");
  button.icon = ui::icons::logout;
  button.onPressed = [this] { model_.logout(); };
  logout_ = new ui::AppButton(ui::ButtonKind::filled, button);
  column->addWidget(logout_, 0, Qt::AlignHCenter);
  content->setMaximumWidth(480);

  ui::AppCardParams params;
  params.padding = QMargins(24, 24, 24, 24);
  params.glass = false;
  params.blur = false;
  auto* card = new ui::AppCard(params, content);
  auto* grid = new QGridLayout(this);
  grid->addWidget(card, 1, 1);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
}

QStringList NoOfficePage::texts() const {
  QStringList all;
  for (auto* t : findChildren<ui::ThemedText*>()) all << t->text();
  return all;
}

LegalConsentCard::LegalConsentCard(QScrollArea* scroll, QWidget* parent) : QWidget(parent), scroll_(scroll) {
  auto* documents = new QWidget;
  // The tint of the box shows through, whatever the page around it paints.
  documents->setObjectName(QStringLiteral("legal_documents"));
  documents->setStyleSheet(QStringLiteral("QWidget#legal_documents { background: transparent; }"));
  auto* column = new QVBoxLayout(documents);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  QList<DocumentBlock> privacy, terms;
  try {
    privacy = privacyPolicyBlocks();
    terms = termsOfUseBlocks();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Rechtstexte nicht ladbar: ") + QString::fromUtf8(e.what()));
  }
  column->addWidget(renderDocumentBlocks(privacy));
  column->addSpacing(32);
  column->addWidget(renderDocumentBlocks(terms));
  column->addStretch(1);

  scroll_->setWidget(documents);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* box = new LegalTextBox(scroll_);
  box->setMinimumHeight(200);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new ui::SectionCard(
      kLegalIcon, QStringLiteral("Rechtliches"), QStringLiteral("Datenschutz und Nutzungsbedingungen"),
      QStringLiteral("Um Tolvane zu nutzen, ist die Zustimmung zu beiden erforderlich. Der vollständige Text steht "
                     "im Feld unten."),
      box));
}

}  // namespace tolvane::access
