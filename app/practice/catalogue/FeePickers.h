#pragma once
// The two choosers over Heilpraktiker data: fee positions of the catalogue
// (for a service block or an appointment) and the practice's stored service
// blocks. Each keeps its selection while it is open, also for entries the
// search hides, and answers what was ticked in the order it was given.
// UI thread only.

#include "model/Catalogue.h"
#include "practice/catalogue/FeeCatalogue.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvane::ui {
class ChoiceChipsField;
class CheckboxRow;
}  // namespace tolvane::ui

namespace tolvane::practice {

// The body of the position chooser: search field with its filter button,
// the schedule chips, the list of positions.
class FeePositionPickerDialog : public QWidget {
  Q_OBJECT
 public:
  FeePositionPickerDialog(QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys,
                          QWidget* parent = nullptr);
  ~FeePositionPickerDialog() override;

  ui::TextController& searchController() { return query_; }
  QList<HeilpraktikerCatalogEntry> visibleEntries() const;
  // The ticked entries in the catalogue's order (never one already present).
  QList<HeilpraktikerCatalogEntry> selectedEntries() const;
  void toggleFilter();
  bool showsFilter() const { return showFilter_; }
  void setScheduleSelected(const QString& schedule, bool selected);
  // Ticks or unticks a position; positions already present cannot change.
  void setSelected(const QString& key, bool selected);
  // The rows shown: "GOÄ 1 – …" with their subtitle.
  QStringList rowTitles() const;
  QStringList rowSubtitles() const;
  QLabel* emptyText() const { return empty_; }
  ui::ChoiceChipsField* filterRow() const { return filter_; }

 private:
  void rebuild();
  QList<HeilpraktikerCatalogEntry> catalog_;
  QSet<QString> existing_;
  ui::TextController query_;
  bool showFilter_ = false;
  QSet<QString> selected_;
  QSet<QString> schedules_;
  ui::ChoiceChipsField* filter_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QWidget* emptyBox_ = nullptr;
  QLabel* empty_ = nullptr;
  QStringList titles_, subtitles_;
};

// The body of the block chooser.
class ServiceBlockPickerDialog : public QWidget {
  Q_OBJECT
 public:
  explicit ServiceBlockPickerDialog(QList<HeilpraktikerServiceBlock> blocks, QWidget* parent = nullptr);
  ~ServiceBlockPickerDialog() override;

  ui::TextController& searchController() { return query_; }
  QList<HeilpraktikerServiceBlock> visibleBlocks() const;
  QList<HeilpraktikerServiceBlock> selectedBlocks() const;
  void setSelected(qint64 id, bool selected);
  QStringList rowTitles() const;
  QLabel* emptyText() const { return empty_; }

 private:
  void rebuild();
  QList<HeilpraktikerServiceBlock> blocks_;
  ui::TextController query_;
  QSet<qint64> selected_;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QWidget* emptyBox_ = nullptr;
  QLabel* empty_ = nullptr;
  QStringList titles_;
};

// "Positionen hinzufügen": the ticked entries on "Übernehmen" (possibly
// none), nothing when cancelled.
QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>> showFeePositionPicker(
    QWidget* context, QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys);
// "Block übernehmen": the ticked blocks on "Übernehmen", nothing when cancelled.
QCoro::Task<std::optional<QList<HeilpraktikerServiceBlock>>> showServiceBlockPicker(
    QWidget* context, QList<HeilpraktikerServiceBlock> blocks);

}  // namespace tolvane::practice
