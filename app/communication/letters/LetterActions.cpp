/*
 * Turns office decisions about a letter into row updates and wording. markLetterSent and
 * discardLetter build a small set of JSON fields, pass them through updateSafely to the injected
 * LetterRowUpdate, and report the result as a toast once the write has finished. The remaining
 * functions hold no state and derive the address check, chip and preview key from the values
 * passed in; LetterPageCount alone remembers something between calls.
 */
#include "communication/letters/LetterActions.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "ui/feedback/Toast.h"

namespace tolvane::communication {

namespace {

// The update is taken by reference across a suspension. That holds because both callers await this
// task at once and keep their own copy in their coroutine frame. A std::exception from the write
// becomes a log line and false.
QCoro::Task<bool> updateSafely(const LetterRowUpdate& update, qint64 id, Json fields) {
  if (!update) co_return false;
  try {
    co_return co_await update(id, std::move(fields));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Brief %1 nicht geändert: %2").arg(id).arg(QString::fromUtf8(e.what())));
  }
  co_return false;
}

void letterToast(QPointer<QWidget> context, ui::ToastService* toasts, bool ok, const QString& info, const QString& error) {
  // Tested after the write, because the widget may have been destroyed while the caller was
  // suspended. The row change stands either way; just the message is dropped.
  if (!context || !toasts) return;
  if (ok)
    toasts->showInfo(context, info);
  else
    toasts->showError(context, error);
}

QString blankIfMissing(const std::optional<QString>& v) { return v.value_or(QString()); }

}  // namespace

LetterRowUpdate defaultLetterRowUpdate(ServiceLocator& locator) {
  // An empty function means there is no repository. updateSafely turns it into false, so the user
  // gets the error toast instead of a std::bad_function_call.
  if (!locator.isRegistered<EntityRepository>()) return {};
  std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
  return [weak](qint64 id, Json fields) -> QCoro::Task<bool> {
    // The inner lambda captures nothing and takes its data as parameters, since parameters are
    // copied into the coroutine frame. Captures would stay in the lambda object, which may be gone
    // when the coroutine resumes.
    return [](std::weak_ptr<EntityRepository> w, qint64 rowId, Json f) -> QCoro::Task<bool> {
      // Locked for the whole write, so the repository cannot disappear halfway; one that is
      // already gone yields false.
      const std::shared_ptr<EntityRepository> entities = w.lock();
      if (!entities) co_return false;
      co_return co_await entities->updateFields<SentEmail>(rowId, std::move(f));
    }(weak, id, std::move(fields));
  };
}

QCoro::Task<bool> markLetterSent(QPointer<QWidget> context, ui::ToastService* toasts, SentEmail letter,
                                 LetterRowUpdate update, DateTime now) {
  if (!letter.id) co_return false;
  Json fields = {{"status", "sent"}, {"sent_at", now.toUtc().toIso8601String().toStdString()}};
  const bool ok = co_await updateSafely(update, *letter.id, std::move(fields));
  letterToast(context, toasts, ok, QStringLiteral("Als verschickt markiert."),
        QStringLiteral("Brief konnte nicht als verschickt markiert werden."));
  co_return ok;
}

QCoro::Task<bool> discardLetter(QPointer<QWidget> context, ui::ToastService* toasts, SentEmail letter,
                                LetterRowUpdate update) {
  if (!letter.id) co_return false;
  // The status is left as it was, so a discarded letter is recognised by these two fields.
  Json fields = {{"deleted", true}, {"error_message", "discarded_by_office"}};
  const bool ok = co_await updateSafely(update, *letter.id, std::move(fields));
  letterToast(context, toasts, ok, QStringLiteral("Brief verworfen."), QStringLiteral("Brief konnte nicht verworfen werden."));
  co_return ok;
}

bool countsAsPrinted(documents::PrintResult result) { return result == documents::PrintResult::printed; }

bool asksBeforeMarkingSent(bool printed) { return !printed; }

bool isAddressIncomplete(const Patient* patient) {
  if (!patient) return false;
  // Missing, empty and whitespace-only values all count as blank, so a zip of "  " makes the
  // address incomplete.
  const auto blank = [](const std::optional<QString>& v) { return !v || v->trimmed().isEmpty(); };
  return blank(patient->street) || blank(patient->zip) || blank(patient->city);
}

LetterStatusChip letterStatusChip(const QString& status, bool addressIncomplete) {
  const QColor open(0xC3, 0x4A, 0x36);
  if (status == QLatin1String("pending")) {
    if (addressIncomplete)
      return {QStringLiteral("Fehlende Adresse"), open,
              QStringLiteral("Der Patient hat keine vollständige Anschrift — bitte beim Patienten ergänzen, sonst kann "
                             "der Brief nicht verschickt werden.")};
    return {QStringLiteral("Offen"), open, QStringLiteral("Der Brief wartet auf den Versand.")};
  }
  // Matched trimmed and in any case, so " Skipped " also gets the grey chip. The address flag
  // matters for pending letters alone.
  if (status.trimmed().toLower() == QLatin1String("skipped"))
    return {QStringLiteral("Zurückgezogen"), QColor(0x75, 0x75, 0x75), withdrawnLetterExplanation()};
  return {QStringLiteral("Verschickt"), QColor(0x31, 0x88, 0x43), QStringLiteral("Der Brief ist raus.")};
}

QString withdrawnLetterExplanation() {
  return QStringLiteral("Die Rechnung wurde storniert — der Brief wird nicht mehr verschickt.");
}

QString letterPreviewKey(const Patient* patient) {
  if (!patient) return {};
  const QStringList parts = {blankIfMissing(patient->gender), blankIfMissing(patient->title),
                             blankIfMissing(patient->salutation), patient->firstName, patient->lastName,
                             blankIfMissing(patient->street), blankIfMissing(patient->houseNumber),
                             blankIfMissing(patient->zip), blankIfMissing(patient->city)};
  // The separator keeps field borders visible: "Ab" + "c" and "A" + "bc" would otherwise give the
  // same key. A known patient with nine empty fields still yields eight separators, which differs
  // from the empty key for no patient.
  return parts.join(QChar(0x001F));
}

bool LetterPageCount::store(const QByteArray& bytes) {
  const std::optional<int> counted = countPdfPages(bytes);
  // An unreadable or empty PDF keeps the previous count. Storing a two-page letter first returns
  // true; storing it again returns false, so the caller has no change to announce.
  if (!counted || *counted <= 0 || counted == pages_) return false;
  pages_ = counted;
  return true;
}

}  // namespace tolvane::communication
