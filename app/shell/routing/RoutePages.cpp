#include "shell/routing/RoutePages.h"

#include "ui/buttons/Buttons.h"
#include "ui/text/ThemedText.h"

#include <QHash>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

QHash<QString, RoutePageBuilder>& registry() {
  static QHash<QString, RoutePageBuilder> builders;
  return builders;
}

bool hasNoContent(const QString& name) {
  return name == QLatin1String(BodyMapRoute::kName) || name == QLatin1String(AppointmentsWithoutPrescriptionRoute::kName);
}

}  // namespace

void registerRoutePage(const QString& routeName, RoutePageBuilder builder) {
  if (builder)
    registry().insert(routeName, std::move(builder));
  else
    registry().remove(routeName);
}

bool hasRoutePage(const QString& routeName) { return registry().contains(routeName); }

QWidget* buildRoutePage(const RoutePageRequest& request) {
  QWidget* page = nullptr;
  const auto it = registry().constFind(request.route.name);
  if (it != registry().cend()) {
    page = (*it)(request);
  } else if (hasNoContent(request.route.name)) {
    page = new QWidget(request.parent);
  }
  if (!page) page = new NotBuiltPage(request.route.name, request.parent);
  if (page->objectName().isEmpty()) page->setObjectName(request.route.name);
  return page;
}

NotBuiltPage::NotBuiltPage(QString routeName, QWidget* parent) : QWidget(parent), routeName_(std::move(routeName)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 48, 24, 24);
  column->setSpacing(16);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  // Without a handler the button closes the current route of its navigator.
  header->addWidget(new ui::BackIconButton({}, this));
  header->addWidget(new ui::TitleText(routeName_, {}, this), 1);
  column->addLayout(header);
  column->addWidget(new ui::BodyText(QString::fromUtf8(kNotBuiltText), {}, this));
  column->addStretch(1);
}

}  // namespace tolvane::shell
