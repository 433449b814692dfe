#pragma once
// The steps of an in-place appointment build, in the order it takes them:
// line the new rows up with the previous ones, name what the related rows'
// changes reach, pick the rows to map again and the groups their marks are
// worked out over, and carry the previous items over around the ones mapped
// again. Each step may name more than really changed (that only costs a
// rebuild), never less. Used by AppointmentDetailsBuilder only.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/AppointmentRowIndex.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>
#include <vector>

namespace tolvane::appointment_build {

// The ids whose items a change reaches.
struct DirtyKeys {
  QSet<qint64> appointments;
  QSet<qint64> patients;            // the items of the patient
  QSet<qint64> patientGroups;       // and the patient's first/last marks
  QSet<qint64> prescriptionGroups;  // positions and missing fields
  // Only active appointments enter the patient-wide and prescription-wide
  // values.
  void touchGroups(const Appointment& a);
};

// How the new rows line up with the previous ones.
struct RowMatch {
  // Every row continues the previous row at its own place (the same ids in
  // the same order): no per-row map is needed, and chunks both lists share
  // are skipped whole.
  bool inPlace = false;
  // Otherwise per new row: the previous row it continues, -1 for a new one.
  std::vector<qsizetype> previousRow;
  qsizetype previousRowOf(qsizetype j) const { return inPlace ? j : previousRow[std::size_t(j)]; }
};

// Lines `after` up with `before` and marks the rows that differ in `dirty`.
// Keeps `index` current while rows stay in place (invalid once they move,
// but for its ids, which become those of `after`); none when a row of
// `after` has no id or one seen twice.
std::optional<RowMatch> matchRows(const SharedList<Appointment>& before, const SharedList<Appointment>& after,
                                  RowIndex& index, DirtyKeys& dirty);

// What the related rows' changes reach beyond `dirty`.
struct RelatedChanges {
  bool roomManagement = false;
  QSet<qint64> therapists;
  QSet<qint64> rooms;
  // The clauses booked from `now` on, worked out again.
  QHash<qint64, QSet<qint64>> upcoming;
};

// Marks in `dirty` the items the changes from `old` to `related` reach.
// The clauses booked from `now` on change with the time of day as well as
// with the rows, so they are worked out again and compared with
// `upcomingBefore`.
RelatedChanges relatedChanges(const AppointmentRelatedData& old, const AppointmentRelatedData& related,
                              const SharedList<Appointment>& appointments, const DateTime& now,
                              const QHash<qint64, QSet<qint64>>& upcomingBefore, DirtyKeys& dirty);

// The rows to map again, and the groups their marks are worked out over.
struct Rebuild {
  std::vector<qsizetype> rows;  // ascending
  QSet<qint64> ids;
  QSet<qint64> groupPatients;
  QSet<qint64> groupPrescriptions;
  // Found through the row index (rows in place, no therapist or room
  // changed), not by asking every row.
  bool indexed = false;
};
Rebuild rowsToRebuild(const SharedList<Appointment>& appointments, const RowMatch& match,
                      const RelatedChanges& changes, const DirtyKeys& dirty, RowIndex& index);

// Every appointment of the patients and prescriptions of `rebuild`'s groups.
QList<const Appointment*> groupRowsOf(const SharedList<Appointment>& appointments, const Rebuild& rebuild,
                                      const RowIndex& index);

// The new list: the previous items carried over as they are (whole chunks
// of the previous list where nothing in them changed), and an item mapped
// again that came out the same replaced by the previous one, so that it
// stays the same shared object.
struct CarriedItems {
  AppointmentItems::Builder out;
  QList<qint64> changed;
  QList<qint64> added;
  QList<qint64> removed;
};

// The rows mapped again, in the order of `rebuild.rows`; none where a row
// cannot be joined.
using RemadeItems = std::vector<std::optional<AppointmentWithDetails>>;

// Rows in place whose items neither joined nor left the list: each item
// keeps its index, so the previous list is carried over in runs between the
// changed items. `itemOfRow`: the previous items by row (-1: none).
bool itemsStayInPlace(const RowMatch& match, const Rebuild& rebuild, const RemadeItems& made,
                      const QList<qint32>& itemOfRow);
CarriedItems carryInPlace(const AppointmentItems& last, const QList<qint32>& itemOfRow,
                          const SharedList<Appointment>& appointments, const Rebuild& rebuild, RemadeItems& made);
// Any other list; `itemOfRow` becomes the new list's items by row.
CarriedItems carryMoved(const AppointmentItems& last, QList<qint32>& itemOfRow,
                        const SharedList<Appointment>& appointments, const RowMatch& match, const Rebuild& rebuild,
                        RemadeItems& made);

}  // namespace tolvane::appointment_build
