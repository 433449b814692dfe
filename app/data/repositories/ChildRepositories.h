#pragma once
// The two repositories of parts of a parent row. Both are full
// EntityRepository instances (reads, writes, trackers of their own) over
// their own tables, with the set operations editors use to save all parts
// of one parent at once: one call of the backend procedure
// `replace_child_rows` replaces the parent's whole set, and the local table
// is then brought to the set the procedure answers.
//
// The backend call decides the outcome: when it fails nothing local
// changes; when it succeeds and the local mirror fails, the operation still
// counts as done (the next reconciliation repairs the local copy).

#include "data/repositories/EntityRepository.h"
#include "db/AssociationRows.h"
#include "model/Staff.h"

#include <QHash>
#include <QPair>

namespace tolvane {

inline const QString kReplaceChildRowsProcedure = QStringLiteral("replace_child_rows");

// The parameters of `replace_child_rows`.
Json replaceChildRowsParams(const QString& table, const QString& parentColumn, qint64 parentId, Json rows);

// Child tables: working hours, shifts, absences, meetings, invoice items,
// service block items, appointment Heilpraktiker items.
class ChildTableRepository : public EntityRepository {
  Q_OBJECT
 public:
  using EntityRepository::EntityRepository;

  // Replaces the parent's children on the backend; true when the backend
  // stored the new set (also when the local mirror failed afterwards).
  template <class T>
  QCoro::Task<bool> replaceChildren(qint64 parentId, QList<T> children);

  // A therapist's rotation columns (`anchor` "yyyy-MM-dd", none for one
  // week) and all its working-hours rows in one backend transaction
  // (`save_working_hours`), so that a rotation never outlives the rows it
  // counts; the answered rows (and the therapist row, where this repository
  // keeps therapists) are then mirrored. True when the backend stored them.
  QCoro::Task<bool> saveWorkingHours(qint64 therapistId, int rotationWeeks, std::optional<QString> anchor,
                                     QList<TherapistWorkingHours> rows);

 private:
  // The untyped work: `rows` are the children's insert forms.
  QCoro::Task<bool> replaceChildRows(Config config, qint64 parentId, Json rows);
};

// Treatment link tables of therapists, prescriptions and appointments.
// liveness: the locator holds the repositories until the process ends.
class JoinTableRepository : public EntityRepository {
  Q_OBJECT
 public:
  using OfficeIdSource = std::function<QCoro::Task<qint64>()>;
  using ExtraFields = db::AssociationExtraFields;

  using EntityRepository::EntityRepository;

  // The current practice's id for new link rows (OfficeService::currentOfficeId).
  void setCurrentOfficeId(OfficeIdSource source) { officeId_ = std::move(source); }

  // The link config of L between parent P and linked C; another kind or
  // other types fail with a state error.
  template <class L, class P, class C>
  const TableConfig<L>& associationConfigFor() const {
    return static_cast<const TableConfig<L>&>(*requireAssociation(typeid(L), typeid(P), typeid(C)));
  }

  // Inserts one link row per (parent id, treatment id); errors are raised.
  template <class L, class P, class C>
  QCoro::Task<void> addAssociations(QList<QPair<qint64, qint64>> pairs) {
    return addAssociationRows(typeid(L), typeid(P), typeid(C), std::move(pairs));
  }
  // One link (parent id, linked id) of the current practice: the inserted
  // row is mirrored locally; a link the backend already holds (unique key,
  // "23505") is read back and mirrored, and counts as done. Other errors,
  // also a failed local mirror of a new row, are raised.
  template <class L, class P, class C>
  QCoro::Task<void> addAssociation(qint64 parentId, qint64 linkedId) {
    return addAssociationRow(requireAssociation(typeid(L), typeid(P), typeid(C)), parentId, linkedId);
  }
  // Deletes the practice's links (parent id, linked id) on the backend, then
  // locally (a local failure is only logged). Backend errors are raised.
  template <class L, class P, class C>
  QCoro::Task<void> removeAssociation(qint64 parentId, qint64 linkedId) {
    return removeAssociationRow(requireAssociation(typeid(L), typeid(P), typeid(C)), parentId, linkedId);
  }
  // Replaces the parent's links by one per treatment id, in the given order;
  // errors are raised.
  template <class L, class P, class C>
  QCoro::Task<void> syncAssociations(qint64 parentId, QList<qint64> treatmentIds,
                                     std::optional<ExtraFields> extraFields = std::nullopt) {
    return syncAssociationRows(typeid(L), typeid(P), typeid(C), parentId, std::move(treatmentIds),
                               std::move(extraFields));
  }

 private:
  QCoro::Task<qint64> currentOfficeId() const;
  // The link config of `link` between `parent` and `linked`; another kind or
  // other types fail with a state error.
  std::shared_ptr<TableConfigBase> requireAssociation(const std::type_info& link, const std::type_info& parent,
                                                      const std::type_info& linked) const;
  QCoro::Task<void> addAssociationRows(const std::type_info& link, const std::type_info& parent,
                                       const std::type_info& linked, QList<QPair<qint64, qint64>> pairs);
  QCoro::Task<void> addAssociationRow(Config config, qint64 parentId, qint64 linkedId);
  QCoro::Task<void> removeAssociationRow(Config config, qint64 parentId, qint64 linkedId);
  QCoro::Task<void> syncAssociationRows(const std::type_info& link, const std::type_info& parent,
                                        const std::type_info& linked, qint64 parentId, QList<qint64> treatmentIds,
                                        std::optional<ExtraFields> extraFields);

  OfficeIdSource officeId_;
};

// ===========================================================================

template <class T>
QCoro::Task<bool> ChildTableRepository::replaceChildren(qint64 parentId, QList<T> children) {
  (void)oneToManyConfigFor<T>();
  Config config = configPtr<T>();
  Json rows = Json::array();
  for (const T& child : children) rows.push_back(insertForm(child));
  co_return co_await replaceChildRows(std::move(config), parentId, std::move(rows));
}

}  // namespace tolvane
