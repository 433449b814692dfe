#include "patients/detail/PatientMasterDataTab.h"

#include "patients/detail/NotesSection.h"
#include "patients/detail/PatientDataCompletenessCard.h"
#include "patients/detail/PatientDetailCubit.h"
#include "patients/detail/PatientMasterDataSections.h"
#include "patients/detail/PersonSection.h"
#include "shell/ViewLog.h"
#include "ui/layout/MasonryLayout.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::patients {

int masonryColumnCount(int width) {
  if (width >= 1100) return 3;
  if (width >= 700) return 2;
  return 1;
}

PatientMasterDataTab::PatientMasterDataTab(PatientDetailCubit& cubit, PatientMasterDataTabHooks hooks, QWidget* parent)
    : QWidget(parent), cubit_(cubit), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("patientMasterDataTab"));
  const bool stored = cubit_.state().patient != nullptr;
  topInset_ = stored ? 16 : 36;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(16, topInset_, 16, 16);
  col->setSpacing(16);
  if (stored) col->addWidget(new PatientDataCompletenessCard(cubit_));
  auto* gridBox = new QWidget;
  grid_ = new ui::MasonryLayout(masonryColumnCount, 16, gridBox);
  grid_->addWidget(new PersonSection(cubit_));
  grid_->addWidget(new PatientContactSection(cubit_));
  grid_->addWidget(new PatientPreferenceSection(cubit_));
  grid_->addWidget(new PatientInsuranceSection(cubit_));
  if (stored) grid_->addWidget(new PatientConsentSection(cubit_));
  grid_->addWidget(new NotesSection(cubit_));
  if (stored) grid_->addWidget(new PatientAdminSection(cubit_, hooks_.onDelete));
  // The window test reads the grid's columns from the sections' places.
  for (int i = 0; i < grid_->count(); ++i) shell::noteRootView(grid_->itemAt(i)->widget());
  col->addWidget(gridBox);
  col->addStretch(1);
  scroll->setWidget(inner);
  connect(&cubit_, &ui::ViewModelBase::changed, this, [this] { chainFocus(); });
}

QStringList PatientMasterDataTab::sectionNames() const {
  QStringList names;
  for (int i = 0; i < grid_->count(); ++i)
    if (QWidget* w = grid_->itemAt(i)->widget()) names << w->objectName();
  return names;
}

void PatientMasterDataTab::chainFocus() {
  // Every input carries its place in the form's order ("focusOrder").
  QList<QPair<double, QWidget*>> inputs;
  for (QWidget* w : findChildren<QWidget*>()) {
    const QVariant order = w->property("focusOrder");
    if (order.isValid() && w->isVisibleTo(this)) inputs << qMakePair(order.toDouble(), w);
  }
  std::stable_sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 1; i < inputs.size(); ++i) QWidget::setTabOrder(inputs[i - 1].second, inputs[i].second);
}

}  // namespace tolvane::patients
