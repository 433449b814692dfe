#pragma once
// The card of one therapist on the therapists page (wide layouts) and its
// smaller tile (portrait layout): colour, picture, professions, name, the
// attention chips, what the therapist offers and the current week's hours.
// Built from the values handed in; a click calls onTap. UI thread only.

#include "data/readmodels/PatientReadModels.h"

#include <QDate>
#include <QHash>
#include <QWidget>

#include <functional>

namespace tolvane::staff {

struct TherapistCardData {
  Shared<TherapistWithDetails> therapist;
  bool noWorkingTimes = false;
  int pendingRequests = 0;
  QHash<qint64, QString> serviceBlockNames;
  bool narrow = false;  // the screen is narrower than 500
  QDate today;
  std::function<void()> onTap;
};

class TherapistCard : public QWidget {
  Q_OBJECT
 public:
  explicit TherapistCard(TherapistCardData data, QWidget* parent = nullptr);
  const TherapistCardData& data() const { return data_; }
  QColor background() const;
  // The texts shown, top to bottom (for tests and the screen reader).
  QStringList texts() const { return texts_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  TherapistCardData data_;
  QStringList texts_;
};

class TherapistTile : public QWidget {
  Q_OBJECT
 public:
  explicit TherapistTile(TherapistCardData data, QWidget* parent = nullptr);
  QStringList texts() const { return texts_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(width / 0.8); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  TherapistCardData data_;
  QStringList texts_;
};

}  // namespace tolvane::staff
