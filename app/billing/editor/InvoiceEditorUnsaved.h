#pragma once
// The positions and the recipient the practice has changed in the invoice
// editor and not yet saved, kept on this device while they are edited: one
// row per editor (by what it was opened for) in a table of the local
// encrypted file that is never synchronised. A crash or a closed window
// then loses nothing: the editor opened again for the same invoice takes
// them back. Saving, issuing or discarding removes the row; sign-out
// empties the table.
// UI thread only; a file that cannot be read or written is logged and the
// editor goes on without the kept edits.

#include "billing/editor/InvoiceEditorRules.h"
#include "db/EditorDraftStore.h"
#include "model/InvoiceNotes.h"
#include "shell/routing/RouteArgs.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvane {

struct InvoiceEditorUnsavedEdits {
  QList<InvoiceEditorLine> lines;
  std::optional<RecipientOverride> recipient;
  bool operator==(const InvoiceEditorUnsavedEdits&) const = default;
};

// The row's key: the editor's kind and the id it was opened for; none for
// an editor opened for nothing.
std::optional<QString> invoiceEditorUnsavedKey(const shell::InvoiceEditorRouteArgs& args);

// The stored form and back; none for a text that is not one.
QString unsavedEditsText(const InvoiceEditorUnsavedEdits& edits);
std::optional<InvoiceEditorUnsavedEdits> parseUnsavedEdits(const QString& text);

class InvoiceEditorUnsavedStore {
 public:
  explicit InvoiceEditorUnsavedStore(std::weak_ptr<db::AppDatabase> database);

  std::optional<InvoiceEditorUnsavedEdits> load(const QString& key);
  void keep(const QString& key, const InvoiceEditorUnsavedEdits& edits);
  void drop(const QString& key);
  // Every editor's edits on this device (sign-out).
  void dropAll();

 private:
  db::EditorDraftStore drafts_;
};

}  // namespace tolvane
