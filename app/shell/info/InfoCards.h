#pragma once
// The profile page's "App-Feedback" and "Herausgeber" cards and the
// "Tolvane bewerten" action. UI thread only.
#include "shell/version/UpdateNotices.h"

#include <QString>
#include <QWidget>

namespace tolvane::shell {

// The imprint of the build's settings file (`imprint_publisher`,
// `imprint_street`, `imprint_city`; neutral placeholders by default) and
// the maker's store listing (`rating_url`, empty by default).
struct ImprintSettings {
  QString publisher;
  QString street;
  QString city;
  QString storeListing;
};
ImprintSettings imprintSettings(const QString& settingsFile = {});

// An AppCard "App-Feedback" whose button "Feedback geben" opens the help
// panel on its feedback tab (the not-built page until the help area has
// registered its opener).
class AppFeedbackCard : public QWidget {
  Q_OBJECT
 public:
  explicit AppFeedbackCard(QWidget* parent = nullptr);
  void giveFeedback();
};

// An AppCard "Herausgeber" with the publisher, street and city, one a line.
class ImprintCard : public QWidget {
  Q_OBJECT
 public:
  explicit ImprintCard(ImprintSettings settings = imprintSettings(), QWidget* parent = nullptr);
  QStringList lines() const { return lines_; }

 private:
  QStringList lines_;
};

// Opens the maker's store listing (https only) in the browser; unset or
// failing: "⚠️ Store-Seite konnte nicht geöffnet werden: " and the reason.
void openStoreListing(const QString& listing = imprintSettings().storeListing, const UrlOpener& openUrl = {});

}  // namespace tolvane::shell
