/*
 * Builds an answers card, picks its save action and connects it to the patient's signature rows. A
 * save action handed in by the host is used as it is; without one, a registered EntityRepository
 * gives the card a coroutine that adds a row, puts the stored row into the local dao and then
 * marks the prescription. That action holds its services weakly and locks them when it runs, so
 * the card doesn't keep them alive.
 */
#include "records/anamnesis/AnamnesisCardHost.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/AnamnesisField.h"
#include "model/Prescription.h"
#include "records/anamnesis/AnamnesisCard.h"
#include "ui/feedback/Toast.h"

namespace tolvane::records {

namespace {

// A new "anamnese" row for the edited answers; the same texts as the
// patient page's save.
QCoro::Task<bool> addAnamnesisRow(std::weak_ptr<EntityRepository> weak, std::weak_ptr<db::PatientSignatureDao> dao,
                                  qint64 officeId, qint64 patientId, std::optional<qint64> prescriptionId, Json answers,
                                  QPointer<QWidget> context) {
  ui::ToastService* toasts = ui::toastServiceOrNull();
  try {
    auto repository = weak.lock();
    // Without a repository or with patient id 0 nothing is written, and the caller gets false with
    // no toast.
    if (!repository || patientId == 0) co_return false;
    QList<PatientSignature> rows;
    rows << practiceAnamnesisRow(officeId, patientId, std::move(answers), DateTime::now());
    QCoro::Task<QList<PatientSignature>> adding = repository->addAll<PatientSignature>(std::move(rows));
    const QList<PatientSignature> stored = co_await std::move(adding);
    // An empty result counts as a failed save; the first() below needs at least one row.
    if (stored.isEmpty()) {
      if (toasts && context) toasts->showError(context, QStringLiteral("Fehler beim Speichern der Anamnese."));
      co_return false;
    }
    if (auto d = dao.lock()) d->insertOrReplace(stored.first());
    // The completion time only after the answers are stored.
    if (prescriptionId) {
      Json fields = Json::object();
      fields["anamnesis_completed_at"] = DateTime::now().toUtc().toIso8601String().toStdString();
      bool marked = false;
      if (auto r = weak.lock()) {
        QCoro::Task<bool> marking = r->updateFields<Prescription>(*prescriptionId, std::move(fields));
        marked = co_await std::move(marking);
      }
      // A false result here is only logged: the answers are already stored, so the save still
      // reports success.
      if (!marked) log(QStringLiteral("⚠️ Anamnesis saved, but prescription %1 took no completion time").arg(*prescriptionId));
    }
    if (toasts && context) toasts->showInfo(context, QStringLiteral("Anamnese gespeichert."));
    co_return true;
  } catch (...) {
    // The context is empty once the card is destroyed during an await; the toast is then skipped.
    if (toasts && context)
      toasts->showError(context, QStringLiteral("Fehler beim Speichern der Anamnese."), std::current_exception());
    co_return false;
  }
}

}  // namespace

QWidget* createAnamnesisCardFor(ServiceLocator& locator, shell::AnamnesisCardParams params) {
  AnamnesisCard::Params p;
  p.holder = params.editHolder;
  p.ownButtons = params.ownButtons;
  p.save = params.save;
  std::shared_ptr<db::PatientSignatureDao> dao =
      locator.isRegistered<db::PatientSignatureDao>() ? locator.get<db::PatientSignatureDao>() : nullptr;
  auto* card = new AnamnesisCard(std::move(p), nullptr);
  if (!params.save && locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    std::weak_ptr<db::PatientSignatureDao> weakDao = dao;
    std::weak_ptr<OfficeService> office =
        locator.isRegistered<OfficeService>() ? locator.get<OfficeService>() : std::shared_ptr<OfficeService>();
    const qint64 patientId = params.patientId;
    const std::optional<qint64> prescriptionId = params.prescriptionId;
    QPointer<QWidget> context(card);
    // This lambda is no coroutine itself. It passes its captures by value into addAnamnesisRow,
    // whose frame keeps them through every await. The office id is read at each save, not when the
    // card is built, and is 0 without an office service.
    card->setSaveAction([weak, weakDao, office, patientId, prescriptionId, context](Json answers) {
      const auto o = office.lock();
      const qint64 officeId = o ? o->currentOfficeId() : 0;
      return addAnamnesisRow(weak, weakDao, officeId, patientId, prescriptionId, std::move(answers), context);
    });
  }
  if (dao && params.patientId) {
    QPointer<AnamnesisCard> self(card);
    // The card keeps the subscription, so the feed ends with it.
    card->keep(dao->watchByPatientId(params.patientId).listen([self](const QList<PatientSignature>& rows) {
      if (self) self->setSignatures(rows);
    }));
  }
  return card;
}

}  // namespace tolvane::records
