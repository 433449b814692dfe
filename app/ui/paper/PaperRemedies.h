#pragma once
// The read-only display of prescribed remedies on the paper form: the
// compact list, the ruled table of the sheet and the small tag beside a
// name. They take the remedies as plain values; the prescription page
// hands in its scan and manual actions. UI thread only.

#include "ui/paper/PaperBlocks.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct PaperRemedy {
  QString name;
  QString shortName;
  std::optional<qint64> count;  // none: 1
  std::optional<QString> roleLabel;  // "vorrangig" / "ergänzend"
  bool operator==(const PaperRemedy&) const = default;
};

struct PaperRemediesParams {
  QList<PaperRemedy> remedies;
  std::function<void()> onScan;    // "Aus Scan übernehmen"; none: no chip
  std::function<void()> onManual;  // "Manuell"
};

// A small pill: label colour on the pale fill, grid-coloured border.
class RemedyTag : public QWidget {
  Q_OBJECT
 public:
  explicit RemedyTag(QString text, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
};

// The empty state of both displays.
PaperEmptyStateParams noRemediesEmptyState(const PaperRemediesParams& params);

class RemedyList : public QWidget {
  Q_OBJECT
 public:
  explicit RemedyList(PaperRemediesParams params, QWidget* parent = nullptr);
  PaperEmptyState* emptyState() const { return empty_; }
  // Per remedy: "3×", the name and, when there is a short name, its tag.
  QStringList rowTexts() const { return rowTexts_; }

 private:
  PaperEmptyState* empty_ = nullptr;
  QStringList rowTexts_;
};

class RemedyTable : public QWidget {
  Q_OBJECT
 public:
  explicit RemedyTable(PaperRemediesParams params, QWidget* parent = nullptr);
  RemedyList* emptyList() const { return empty_; }  // with no remedies
  // Per remedy: its name and the count shown.
  QList<std::pair<QString, QString>> rows() const { return rows_; }
  QList<RemedyTag*> tags() const { return tags_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  RemedyList* empty_ = nullptr;
  QList<std::pair<QString, QString>> rows_;
  QList<RemedyTag*> tags_;
  QList<QWidget*> ruleAbove_;
};

}  // namespace tolvane::ui
