#pragma once
// What the program says while the device cannot reach the practice's
// backend: the full-width bar "Keine Verbindung: Offlinemodus" above the
// pages, and the reason a write's error toast adds. UI thread only.
#include "core/Stream.h"

#include <QString>
#include <QWidget>

#include <exception>

namespace tolvane::ui {

// The bar in the error colour with its centred text. Hidden until told or,
// following the connectivity, while the device is online.
class OfflineBanner : public QWidget {
  Q_OBJECT
 public:
  explicit OfflineBanner(QWidget* parent = nullptr);
  static QString text();

  // Shows the bar while the kit's connectivity says offline, unless a bar
  // further out already stands above this one's page (the main scaffold's
  // over its area pages). Without a connectivity service it stays hidden.
  void followConnectivity();
  // Whether an ancestor of the bar's parent holds a bar of its own.
  bool coveredFurtherOut() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  bool following_ = false;
  Subscription online_;
};

// " Grund: Der Server ist gerade nicht erreichbar." when the device is
// offline (the kit's connectivity says so) or the cause is a request that
// got no answer; else empty.
QString offlineReason(std::exception_ptr cause = nullptr);
// The text (closed by a full stop) followed by the offline reason, when
// there is one; else the text unchanged.
QString withOfflineReason(const QString& text, std::exception_ptr cause = nullptr);

}  // namespace tolvane::ui
