#pragma once
// The three cards of the practice's legal texts on the consent sub-tab:
// title, whether the practice's own wording or the built-in one is in
// force, what a change means, and "Text bearbeiten" into the editor.
// UI thread only.

#include "model/Communication.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tolvane::officedocs {

struct LegalTextCardFacts {
  QString type;
  QString title;
  QString subtitle;  // "Eigener Text" / "Standardtext"
  QString description;
  bool operator==(const LegalTextCardFacts&) const = default;
};
// The cards in their order for these documents: "Eigener Text" when the
// first row of the type has a content that is not blank.
QList<LegalTextCardFacts> legalTextCards(const QList<OfficeDocument>& documents);

class LegalTextList : public QWidget {
  Q_OBJECT
 public:
  // Opens the editor for a type (unset: pushes the editor's route).
  using OpenEditor = std::function<void(QWidget* context, QString type)>;
  explicit LegalTextList(OpenEditor opener = {}, QWidget* parent = nullptr);
  void setDocuments(const QList<OfficeDocument>& documents);
  void openEditor(const QString& type);

 private:
  OpenEditor openEditor_;
  QList<QLabel*> subtitles_;
};

}  // namespace tolvane::officedocs
