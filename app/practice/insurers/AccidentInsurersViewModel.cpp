/*
 * Keeps the sorted insurer list and the search text in one state and runs the writes against the
 * repository and the backend. The list has one source, the stream opened in the constructor:
 * save(), remove() and reloadCatalogue() emit no state and report through toasts, and a changed
 * row shows up when the stream delivers it. The free functions hold the rules for filtering, form
 * input and the IK, so the page can call them without the view model. Work that waits checks a
 * QPointer before it touches members again.
 */
#include "practice/insurers/AccidentInsurersViewModel.h"

#include "core/CheckDigits.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/TextFieldRules.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tolvane::practice {

bool AccidentInsurersState::operator==(const AccidentInsurersState& o) const {
  // The size test comes first and makes the index into o.insurers valid below. The same insurers
  // in another order count as different.
  if (query != o.query || insurers.size() != o.insurers.size()) return false;
  for (qsizetype i = 0; i < insurers.size(); ++i)
    if (insurers[i].toJson() != o.insurers[i].toJson()) return false;
  return true;
}

QString AccidentInsurersState::toString() const {
  QStringList names;
  for (const AccidentInsurer& i : insurers) names << i.name;
  return QStringLiteral("AccidentInsurersState(insurers: [") + names.join(QStringLiteral(", ")) + QStringLiteral("], query: ") +
         query + QLatin1Char(')');
}

QList<AccidentInsurer> filterAccidentInsurers(const AccidentInsurersState& state) {
  const QString q = state.query.trimmed().toLower();
  if (q.isEmpty()) return state.insurers;
  QList<AccidentInsurer> out;
  // The query is lower-cased while the IK is compared as stored, which makes no difference for
  // digits. The query " BE " becomes "be" and finds both the city "Berlin" and the name "beta".
  for (const AccidentInsurer& i : state.insurers)
    if (i.name.toLower().contains(q) || i.ik.value_or(QString()).contains(q) || i.city.value_or(QString()).toLower().contains(q))
      out << i;
  return out;
}

AccidentInsurer accidentInsurerFromForm(const std::optional<AccidentInsurer>& base, const AccidentInsurerForm& form) {
  // Starting from the base keeps what the form does not show, such as the id, and save() decides
  // by that id between update and create.
  AccidentInsurer i = base.value_or(AccidentInsurer{});
  i.name = form.name.trimmed();
  // What the user emptied is emptied: keeping the stored value would report
  // a save that did not do what was typed.
  i.ik = ui::trimmedOrNone(form.ik);
  i.street = ui::trimmedOrNone(form.street);
  i.houseNumber = ui::trimmedOrNone(form.houseNumber);
  i.zip = ui::trimmedOrNone(form.zip);
  i.city = ui::trimmedOrNone(form.city);
  i.email = ui::trimmedOrNone(form.email);
  return i;
}

QString accidentInsurerDeleteQuestion(const AccidentInsurer& insurer) {
  return QStringLiteral("Möchtest du \"") + insurer.name +
         QStringLiteral("\" wirklich aus der Liste entfernen? Bestehende Rezepte behalten ihre Zuordnung.");
}

AccidentInsurersViewModel::AccidentInsurersViewModel(ServiceLocator& locator)
    : BaseViewModel(AccidentInsurersState{}, locator.get<ui::ToastService>()), locator_(locator) {
  if (!locator_.isRegistered<EntityRepository>()) return;
  listen<QList<AccidentInsurer>>(
      locator_.get<EntityRepository>()->watchAll<AccidentInsurer>(),
      [this](const QList<AccidentInsurer>& rows) {
        QList<AccidentInsurer> sorted = rows;
        // Ignoring case puts "alpha" before "Zeta", which a plain comparison would turn round.
        // Names that differ in case alone keep the order the stream gave them.
        std::stable_sort(sorted.begin(), sorted.end(), [](const AccidentInsurer& a, const AccidentInsurer& b) {
          return a.name.toLower() < b.name.toLower();
        });
        // Takes over the current query, so a change in the table does not clear a running search.
        emit(AccidentInsurersState{sorted, state().query});
      },
      [this](std::exception_ptr error) {
        log(QStringLiteral("❌ accident insurers stream failed: ") + exceptionText(error));
        toast().showError(page(), QStringLiteral("Laden der Berufsgenossenschaften fehlgeschlagen."));
      });
}

void AccidentInsurersViewModel::setQuery(const QString& query) { emit(AccidentInsurersState{state().insurers, query}); }

std::optional<QString> accidentInsurerRefusal(const AccidentInsurer& insurer) {
  return institutionCodeMessage(insurer.ik.value_or(QString()));
}

QCoro::Task<void> AccidentInsurersViewModel::save(AccidentInsurer insurer) {
  // Both cases end without a toast. The flag is read here and set below with no wait between, so
  // on the one UI thread two saves cannot both get through.
  if (insurer.name.trimmed().isEmpty() || saving_) co_return;
  // The IK goes onto every invoice to the insurer: a wrong one is refused
  // here, not by the insurer.
  if (const std::optional<QString> refused = accidentInsurerRefusal(insurer)) {
    toast().showWarning(page(), *refused);
    co_return;
  }
  QPointer<AccidentInsurersViewModel> self(this);
  saving_ = true;
  std::exception_ptr failure;
  bool stored = false;
  const bool created = !insurer.id;
  try {
    EntityRepository& entities = *locator_.get<EntityRepository>();
    if (created) {
      insurer.officeId = locator_.get<OfficeService>()->currentOfficeId();
      QCoro::Task<std::optional<AccidentInsurer>> adding = entities.add(insurer);
      stored = (co_await std::move(adding)).has_value();
    } else {
      QCoro::Task<bool> updating = entities.update(insurer);
      stored = co_await std::move(updating);
    }
  } catch (...) {
    // The exception is kept rather than passed on at once, so that saving_ is cleared first;
    // otherwise one failed save would block the later ones.
    failure = std::current_exception();
  }
  if (!self) co_return;
  saving_ = false;
  if (failure) std::rethrow_exception(failure);
  if (created)
    stored ? toast().showInfo(page(), QStringLiteral("Berufsgenossenschaft wurde erstellt."))
           : toast().showError(page(), QStringLiteral("Berufsgenossenschaft konnte nicht erstellt werden."));
  else
    stored ? toast().showInfo(page(), QStringLiteral("Berufsgenossenschaft wurde aktualisiert."))
           : toast().showError(page(), QStringLiteral("Berufsgenossenschaft konnte nicht gespeichert werden."));
}

QCoro::Task<void> AccidentInsurersViewModel::remove(qint64 id) {
  QPointer<AccidentInsurersViewModel> self(this);
  bool removed = false;
  try {
    QCoro::Task<bool> deleting = locator_.get<EntityRepository>()->softDelete<AccidentInsurer>(id);
    removed = co_await std::move(deleting);
  } catch (...) {
    // A failure is logged and leaves removed at false, so it ends in the same toast as a delete
    // that the repository answered with false.
    log(QStringLiteral("❌ delete accident insurer failed: ") + exceptionText(std::current_exception()));
  }
  if (!self) co_return;
  removed ? toast().showInfo(page(), QStringLiteral("Berufsgenossenschaft wurde gelöscht."))
          : toast().showError(page(), QStringLiteral("Berufsgenossenschaft konnte nicht gelöscht werden."));
}

QCoro::Task<void> AccidentInsurersViewModel::reloadCatalogue() {
  QPointer<AccidentInsurersViewModel> self(this);
  std::exception_ptr failure;
  qint64 added = 0;
  try {
    const qint64 officeId = locator_.get<OfficeService>()->currentOfficeId();
    QCoro::Task<Json> calling =
        locator_.get<BackendClient>()->rpc(QStringLiteral("seed_accident_insurers"), Json{{"p_office_id", officeId}});
    const Json answer = co_await std::move(calling);
    // An answer of 3.0 becomes 3 and is named in the toast. Zero, or an answer that is no number,
    // leads to the text that the catalogue is complete.
    added = answer.is_number() ? qint64(std::trunc(answer.get<double>())) : 0;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    toast().showError(page(), QStringLiteral("Katalog konnte nicht geladen werden."), failure);
    co_return;
  }
  toast().showInfo(page(), added != 0 ? QString::number(added) + QStringLiteral(" Träger aus dem DGUV-Katalog ergänzt.")
                                      : QStringLiteral("Der Katalog ist bereits vollständig."));
}

}  // namespace tolvane::practice
