/*
 * Shows a signed-in account without a practice why it cannot go on, and lets it log out. The
 * constructor builds the texts and the button once into a centred card; a press goes through the
 * view model, which holds a guarded pointer to the page. The view model then runs either the
 * logout it was given or the application's own one, bound to that page.
 */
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


NoOfficeViewModel::NoOfficeViewModel(std::function<void()> logout) : logout_(std::move(logout)) {}

void NoOfficeViewModel::logout() {
  // The pointer is null before setContext() and again once the page is destroyed, as QPointer
  // clears itself. Nothing is logged out in either case.
  if (!context_) {
    log(QStringLiteral("⚠️ logout() called but context is null"));
    return;
  }
  // A logout that was passed in replaces the default entirely; an empty std::function counts as
  // none.
  if (logout_) {
    logout_();
    return;
  }
  ui::launch(access::logout(&ServiceLocator::instance()), context_.data());  // shows its own messages and returns to the login page
}

QString providerWebsiteSentence(const QString& website) {
  // A value of blanks only counts as unset, and the constructor then leaves the whole paragraph
  // out.
  if (website.trimmed().isEmpty()) return {};
  return QStringLiteral("Wenn du eine Praxis hast und Tolvane verwenden möchtest, gehe bitte auf ") + website.trimmed() +
         QStringLiteral(" und nimm mit uns Kontakt auf.");
}

NoOfficePage::NoOfficePage(QString providerWebsite, std::function<void()> logout, QWidget* parent)
    : QWidget(parent), model_(std::move(logout)) {
  // Needed before the button can work: without a context logout() only writes its warning.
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
  // A maximum, not a fixed width, so the content may become narrower in a small window.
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
  // findChildren() searches the whole subtree, so texts nested inside the card are found without
  // the page keeping a list of them.
  for (auto* t : findChildren<ui::ThemedText*>()) all << t->text();
  return all;
}


}  // namespace tolvane::access
