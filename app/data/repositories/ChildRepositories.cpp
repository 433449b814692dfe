#include "data/repositories/ChildRepositories.h"

namespace tolvane {

Json replaceChildRowsParams(const QString& table, const QString& parentColumn, qint64 parentId, Json rows) {
  return Json{{"p_table", toStd(table)},
              {"p_parent_column", toStd(parentColumn)},
              {"p_parent_id", parentId},
              {"p_rows", std::move(rows)}};
}

QCoro::Task<qint64> JoinTableRepository::currentOfficeId() const {
  if (!officeId_) throw std::runtime_error("JoinTableRepository: no source of the current office id");
  auto source = officeId_;
  co_return co_await source();
}

}  // namespace tolvane
