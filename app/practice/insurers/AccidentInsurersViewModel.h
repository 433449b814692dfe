#pragma once
// The practice's accident insurers (Berufsgenossenschaften, Unfallkassen)
// for the services page's tab "Berufsgenossenschaften": the list follows
// the local `accident_insurer` table sorted by name ignoring case, a search
// over name, IK and city, create and update guarded against a second save,
// soft delete, and the completion from the backend's catalogue. Every
// outcome is a toast on the page. UI thread only.

#include "core/ServiceLocator.h"
#include "model/Catalogue.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace tolvane::practice {

struct AccidentInsurersState {
  QList<AccidentInsurer> insurers;  // live ones, by name ignoring case
  QString query;
  bool operator==(const AccidentInsurersState& o) const;
  // "AccidentInsurersState(insurers: [Alpha, beta], query: be)"
  QString toString() const;
};

// The insurers whose lower-case name, IK or lower-case city holds the
// trimmed, lower-case query; all of them for an empty one.
QList<AccidentInsurer> filterAccidentInsurers(const AccidentInsurersState& state);

// The editor's texts, as typed.
struct AccidentInsurerForm {
  QString name, ik, street, houseNumber, zip, city, email;
};
// The insurer the editor saves: `base` (none: a new one) with every field
// trimmed; an emptied field clears its stored value.
AccidentInsurer accidentInsurerFromForm(const std::optional<AccidentInsurer>& base, const AccidentInsurerForm& form);
// Why the insurer cannot be stored (an IK that is not nine digits or whose
// check digit is wrong), or none.
std::optional<QString> accidentInsurerRefusal(const AccidentInsurer& insurer);
// "Möchtest du "<name>" wirklich aus der Liste entfernen? …"
QString accidentInsurerDeleteQuestion(const AccidentInsurer& insurer);

class AccidentInsurersViewModel : public ui::BaseViewModel<AccidentInsurersState> {
 public:
  explicit AccidentInsurersViewModel(ServiceLocator& locator);

  void setQuery(const QString& query);
  bool saving() const { return saving_; }
  // Ignored for a blank name or while a save runs.
  QCoro::Task<void> save(AccidentInsurer insurer);
  QCoro::Task<void> remove(qint64 id);
  QCoro::Task<void> reloadCatalogue();

 private:
  ServiceLocator& locator_;
  bool saving_ = false;
};

}  // namespace tolvane::practice
