/*
 * Tells the user that the backend can't be reached, as a painted bar and as a sentence added to
 * error texts. Both rest on the same reading of the kit's connectivity service. Once
 * followConnectivity has run, connectivity changes and events of the parent widget lead to
 * refresh, which decides whether the bar shows.
 */
#include "ui/feedback/OfflineBanner.h"

#include "data/client/BackendErrors.h"
#include "data/sync/ConnectivityWatch.h"
#include "ui/KitServices.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace tolvane::ui {

namespace {

// Only a definite "offline" counts: a missing service or a state not yet known (an empty optional)
// gives false.
bool knownOffline() {
  const std::shared_ptr<ConnectivityService> connectivity = installedKitServices().connectivity.lock();
  if (!connectivity) return false;
  const std::optional<bool> online = connectivity->isOnline();
  return online && !*online;
}

// The type behind an exception_ptr can be tested only by rethrowing it, and rethrowing a null one
// is undefined, hence the check first.
bool noAnswer(std::exception_ptr cause) {
  if (!cause) return false;
  try {
    std::rethrow_exception(cause);
  } catch (const NetworkException&) {
    return true;
  } catch (...) {
    // Any other failure has a reason of its own.
  }
  return false;
}

}  // namespace

OfflineBanner::OfflineBanner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OfflineBanner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 6, 16, 6);
  auto* label = new QLabel(text(), this);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  row->addWidget(label);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString OfflineBanner::text() { return QStringLiteral("Keine Verbindung: Offlinemodus"); }

void OfflineBanner::followConnectivity() {
  if (following_) return;
  following_ = true;
  if (const std::shared_ptr<ConnectivityService> connectivity = installedKitServices().connectivity.lock()) {
    QPointer<OfflineBanner> self(this);
    online_ = connectivity->onlineListenable().listen([self](const bool&) {
      if (self) self->refresh();
    });
  }
  // The page the bar heads may be put into the main scaffold after it was
  // built: its showing decides again.
  if (parentWidget()) parentWidget()->installEventFilter(this);
  // The listener reports changes; this call settles the state that holds already.
  refresh();
}

// The walk starts at the grandparent, so the page's own bars don't count. A bar further out counts
// even while it is hidden.
bool OfflineBanner::coveredFurtherOut() const {
  const QWidget* owner = parentWidget();
  for (const QWidget* w = owner ? owner->parentWidget() : nullptr; w; w = w->parentWidget())
    for (const OfflineBanner* other : w->findChildren<OfflineBanner*>(Qt::FindDirectChildrenOnly))
      if (other != this) return true;
  return false;
}

void OfflineBanner::refresh() {
  if (!following_) return;
  const bool show = knownOffline() && !coveredFurtherOut();
  // isVisibleTo ignores whether the page itself is shown; isVisible would be false on a hidden
  // page even for a bar due to appear with it.
  if (show != isVisibleTo(parentWidget())) setVisible(show);
}

bool OfflineBanner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) refresh();
  return false;
}

void OfflineBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).colors.error);
}

QString offlineReason(std::exception_ptr cause) {
  if (!knownOffline() && !noAnswer(cause)) return {};
  return QStringLiteral(" Grund: Der Server ist gerade nicht erreichbar.");
}

QString withOfflineReason(const QString& text, std::exception_ptr cause) {
  const QString reason = offlineReason(cause);
  if (reason.isEmpty()) return text;
  // The reason begins with a space, so "Fehler" becomes "Fehler. Grund: …" while "Fehler!" gets no
  // second mark.
  const bool closed = text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!'));
  return text + (closed ? QString() : QStringLiteral(".")) + reason;
}

}  // namespace tolvane::ui
