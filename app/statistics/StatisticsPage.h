#pragma once
// The statistics page of StatisticsRoute: the tabs "Beschwerden &
// Auslastung", "Praxisbetrieb" and, with the finance right, "Finanzen". The
// first tab holds the filter bar and the demographic cards, redrawn on every
// change of the dashboard. UI thread only.

#include "statistics/StatisticsDashboardViewModel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QComboBox;
class QVBoxLayout;
class QPushButton;

namespace tolvane {
class BackendClient;
}
namespace tolvane::ui {
class ActiveViewTracker;
class ToastService;
}  // namespace tolvane::ui

namespace tolvane::shell {
class PageFrame;
}

namespace tolvane::statistics {

inline constexpr const char* kSmallBusinessTabBadgeText =
    "Kleinunternehmergrenze fast erreicht — Details im Finanzen-Tab.";

class AgeBarChart;
class FinanceTab;
class OperationsTab;
class BodyMapOverlay;
class OfflineGermanyMapLayer;
class GenderRingChart;
class WeeklyUtilisationChart;

// What the page needs from the current session, read once at its building.
struct StatisticsAccess {
  bool financeStatistics = false;
  bool messagesTab = false;
};

// The chart service over the practice's backend: the question as `prompt`
// to `generate_chart_spec`, its decoded JSON answer back.
std::function<QCoro::Task<Json>(QString)> chartSpecService(QPointer<BackendClient> client);

// The e-mail button's text for the width it has.
QString selectionEmailButtonText(int width, int count);
// The filter bar keeps its three choices and the e-mail button in one row
// of equal cells from this width; narrower, one under the other.
inline constexpr int kFilterBarOneRowFrom = 980;
// The body map, the age and the gender card stand side by side from this
// width of the section; narrower, one under the other.
inline constexpr int kDemographicsOneRowFrom = 900;
// Why the button is off (none: it is on).
std::optional<QString> selectionEmailBlockedReason(bool messagingEnabled, int count);

// What the page shows its messages with and reports its tabs to (each may
// be missing).
struct StatisticsPageServices {
  std::shared_ptr<ui::ToastService> toast;
  std::shared_ptr<ui::ActiveViewTracker> tracker;
};

class StatisticsPage : public QWidget {
  Q_OBJECT
 public:
  // The dashboard is taken over.
  StatisticsPage(StatisticsDashboardViewModel* dashboard, StatisticsAccess access, bool joinsTrail,
                 StatisticsPageServices services = {}, QWidget* parent = nullptr);
  ~StatisticsPage() override;

  StatisticsDashboardViewModel* dashboard() const { return dashboard_; }
  QComboBox* ageGroupChoice() const { return ageChoice_; }
  QComboBox* genderChoice() const { return genderChoice_; }
  QComboBox* timeRangeChoice() const { return rangeChoice_; }
  QPushButton* emailButton() const { return emailButton_; }
  GenderRingChart* genderChart() const { return genderChart_; }
  AgeBarChart* ageChart() const { return ageChart_; }
  BodyMapOverlay* bodyMap() const { return bodyMap_; }
  QWidget* loadingCard() const { return loading_; }
  QWidget* demographics() const { return demographics_; }
  QStringList tabLabels() const { return tabLabels_; }
  OperationsTab* operationsTab() const { return operations_; }
  // The catchment card: the placeholder while no patient has a position or
  // the map data is missing (saying which, with the patients counted by
  // postal-code area), else the map (created with the first points).
  QWidget* catchmentPlaceholder() const { return catchmentEmpty_; }
  QLabel* catchmentNote() const { return catchmentNote_; }
  QLabel* catchmentAreas() const { return catchmentAreas_; }
  // The map data in place of the shipped files (read on the first refresh).
  void setOfflineMapData(std::optional<OfflineMapData> data) { mapData_ = std::move(data); }
  OfflineGermanyMapLayer* catchmentMap() const { return catchmentMap_; }
  FinanceTab* financeTab() const { return finance_; }
  shell::PageFrame* frame() const { return frame_; }
  // The weekly card: its chart, or the placeholder while no week has
  // working time.
  WeeklyUtilisationChart* weeklyChart() const { return weeklyChart_; }
  QWidget* weeklyPlaceholder() const { return weeklyEmpty_; }
  // "Feedback" of the custom chart: the help centre's feedback form with a
  // picture of the current screen.
  void openFeedback();
  // Whether the practice's patient e-mails go out (at first: they do); the
  // e-mail button is off, saying why, while they do not.
  void setMessagingEnabled(bool enabled);

 private:
  QWidget* buildFirstTab();
  QWidget* buildFilterBar();
  void buildDemographics();
  QWidget* buildCatchment();
  QWidget* buildWeeklyUtilisation();
  void refresh();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Row or column by the bar's width, and the button's text by its room.
  void placeFilterBar();
  void placeDemographics();
  void updateEmailButtonText();
  void updateEmailButton();

  std::shared_ptr<ui::ToastService> toast_;

  StatisticsDashboardViewModel* dashboard_;
  StatisticsAccess access_;
  shell::PageFrame* frame_ = nullptr;
  QStringList tabLabels_;
  QComboBox* ageChoice_ = nullptr;
  QComboBox* genderChoice_ = nullptr;
  QComboBox* rangeChoice_ = nullptr;
  QPushButton* emailButton_ = nullptr;
  bool messagingEnabled_ = true;
  QWidget* filterBar_ = nullptr;
  QBoxLayout* filterRow_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* demographics_ = nullptr;
  QBoxLayout* demographicsRow_ = nullptr;
  QWidget* bodyMapCard_ = nullptr;
  BodyMapOverlay* bodyMap_ = nullptr;
  GenderRingChart* genderChart_ = nullptr;
  AgeBarChart* ageChart_ = nullptr;
  OperationsTab* operations_ = nullptr;
  QWidget* catchmentEmpty_ = nullptr;
  QVBoxLayout* catchmentColumn_ = nullptr;
  QWidget* catchmentMapCard_ = nullptr;
  OfflineGermanyMapLayer* catchmentMap_ = nullptr;
  QLabel* catchmentNote_ = nullptr;
  QLabel* catchmentAreas_ = nullptr;
  // The shipped map data, read on the first refresh; none when it is missing.
  std::optional<std::optional<OfflineMapData>> mapData_;
  std::optional<GeoPosition> practiceShown_;
  FinanceTab* finance_ = nullptr;
  WeeklyUtilisationChart* weeklyChart_ = nullptr;
  QWidget* weeklyEmpty_ = nullptr;
};

}  // namespace tolvane::statistics
