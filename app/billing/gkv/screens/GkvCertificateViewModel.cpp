/*
 * Turns the practice's stored key row into the state that the certificate card shows, and runs the
 * key, request and import steps against the certificate service. Free functions hold the rules:
 * row to view, view to status text, which step is allowed, and the check of the key form. The view
 * model awaits the service, passes the returned row through apply() and signals `changed`;
 * failures become a text for the caller or, on loading, for the state. `busyText` doubles as the
 * lock that keeps a second key generation or import from starting.
 */
#include "billing/gkv/screens/GkvCertificateViewModel.h"

#include "core/Log.h"
#include "model/DocumentTexts.h"

namespace tolvane {

namespace {

// The service's own exceptions carry a text fit to show as it is. Any other error gets the
// fallback sentence in front, so \"timeout\" becomes \"Der Schlüssel ließ sich nicht erzeugen.
// timeout\".
QString failureText(const std::exception& e, const QString& fallback) {
  if (dynamic_cast<const GkvCertificateException*>(&e)) return QString::fromUtf8(e.what());
  return fallback + QStringLiteral(" ") + QString::fromUtf8(e.what());
}

}  // namespace

QString GkvCertificateView::toString() const {
  return QStringLiteral("GkvCertificateView(loading: %1, busy: %2, status: %3, usable: %4)")
      .arg(loading ? QStringLiteral("true") : QStringLiteral("false"), busyText,
           status ? storedName(*status) : QStringLiteral("none"), usableNow ? QStringLiteral("true") : QStringLiteral("false"));
}

GkvCertificateView gkvCertificateViewOf(const std::optional<GkvKeyContainer>& row, const DateTime& now) {
  GkvCertificateView v;
  v.loading = false;
  // A missing row and a row without a key container look the same to the card: loaded, but no key
  // yet.
  if (!row || row->keyContainer.isEmpty()) return v;
  v.status = row->status;
  v.fingerprint = row->fingerprint;
  v.contactName = row->contactName;
  v.requestedAt = row->requestedAt;
  v.notAfter = row->certificateNotAfter;
  // Worked out for the moment of the call and then stored; a certificate that expires later still
  // reads as usable until the next row is applied.
  v.usableNow = row->isValidAt(now) && row->certificateDer.has_value();
  return v;
}

// The checks go by rank: loading hides all else, then a load error, then the missing key, and only
// then does the status speak.
QString gkvCertificateStatusText(const GkvCertificateView& v) {
  if (v.loading) return QStringLiteral("Wird geladen…");
  if (v.loadError) return *v.loadError;
  if (!v.status)
    return QStringLiteral("Noch kein Schlüssel. Erzeuge den Schlüssel der Praxis, speichere den Zertifikatsantrag und "
                          "sende ihn an das Trust Center; dessen Zertifikat spielst du hier ein.");
  switch (*v.status) {
    case GkvCertificateStatus::keyGenerated:
      return QStringLiteral("Schlüssel erzeugt. Speichere den Zertifikatsantrag und sende ihn an das Trust Center.");
    case GkvCertificateStatus::requested:
      return QStringLiteral("Antrag gestellt") +
             (v.requestedAt ? QStringLiteral(" am ") + formatGermanDate(*v.requestedAt) : QString()) +
             QStringLiteral(". Spiele das Zertifikat des Trust Centers ein, sobald es vorliegt.");
    case GkvCertificateStatus::certified:
      // The stored status alone does not prove validity: a row still marked certified whose end
      // date has passed gets the text below.
      if (v.usableNow && v.notAfter) return QStringLiteral("Zertifikat gültig bis ") + formatGermanDate(*v.notAfter) + QStringLiteral(".");
      return QStringLiteral("Das Zertifikat der Praxis ist abgelaufen oder gesperrt — ein Folgeantrag ist nötig.");
    case GkvCertificateStatus::revoked:
      return QStringLiteral("Das Zertifikat der Praxis ist abgelaufen oder gesperrt — ein Folgeantrag ist nötig.");
  }
  // Reached only by a value outside the enumeration, as each case above returns.
  return {};
}

// The request may be saved again in any status, even after it was marked or certified.
bool canSaveCertificateRequest(const GkvCertificateView& v) { return !v.busy() && !v.loading && v.status.has_value(); }

// A certified row stays open for another import; a revoked one first needs a new key.
bool canImportCertificate(const GkvCertificateView& v) {
  return !v.busy() && !v.loading && v.status.has_value() && *v.status != GkvCertificateStatus::revoked;
}

// Reports the first problem only. The contact is judged without outer spaces, but the password is
// taken exactly as typed, so spaces count towards its length.
std::optional<QString> checkKeyGenerationForm(const QString& contactName, const QString& password, const QString& repeat) {
  if (contactName.trimmed().isEmpty()) return QStringLiteral("Bitte den Namen der Ansprechperson angeben.");
  if (password.size() < gkvpracticekeys::kMinPasswordLength)
    return QStringLiteral("Das Abrechnungs-Passwort braucht mindestens %1 Zeichen.").arg(gkvpracticekeys::kMinPasswordLength);
  if (password != repeat) return QStringLiteral("Die beiden Passwörter stimmen nicht überein.");
  return std::nullopt;
}

// `certificates` must not be null, as the steps use it unchecked. An empty `now` falls back to the
// system clock, and an empty `practice` to a blank subject.
GkvCertificateViewModel::GkvCertificateViewModel(std::shared_ptr<GkvPracticeCertificates> certificates,
                                         std::function<GkvRequestSubject()> practice, std::function<DateTime()> now,
                                         QObject* parent)
    : QObject(parent), certificates_(std::move(certificates)), practice_(std::move(practice)), now_(std::move(now)) {}

// The view built from a row has neither a busy text nor a load error, so applying it also ends a
// running step and clears an earlier failure. An equal view sends no signal and spares the card a
// rebuild.
void GkvCertificateViewModel::apply(const std::optional<GkvKeyContainer>& row) {
  const GkvCertificateView next = gkvCertificateViewOf(row, now());
  if (next == state_) return;
  state_ = next;
  Q_EMIT changed();
}

void GkvCertificateViewModel::setBusy(const QString& text) {
  if (state_.busyText == text) return;
  state_.busyText = text;
  Q_EMIT changed();
}

QCoro::Task<void> GkvCertificateViewModel::load() {
  QPointer<GkvCertificateViewModel> self(this);
  try {
    const std::optional<GkvKeyContainer> row = co_await certificates_->load();
    if (self) self->apply(row);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Abrechnungszertifikat nicht lesbar: ") + QString::fromUtf8(e.what()));
    if (!self) co_return;
    // Starts from a blank view: after a failed load no status is left, so saving and importing
    // stay locked.
    GkvCertificateView v;
    v.loading = false;
    v.loadError = QStringLiteral("Das Abrechnungszertifikat konnte nicht geladen werden.");
    self->state_ = v;
    Q_EMIT self->changed();
  }
}

QCoro::Task<std::optional<QString>> GkvCertificateViewModel::generate(QString contactName, QString password) {
  // Answers none, as a success does; the caller cannot tell a skipped call from a finished one.
  if (state_.busy()) co_return std::nullopt;
  QPointer<GkvCertificateViewModel> self(this);
  GkvRequestSubject subject = practice();
  subject.contactName = contactName.trimmed();
  // Set before the first await, so a second call already meets the lock.
  setBusy(QStringLiteral("Schlüssel wird erzeugt … das dauert einige Sekunden."));
  std::optional<QString> error;
  try {
    const GkvKeyContainer row = co_await certificates_->generate(subject, std::move(password));
    if (self) self->apply(row);
  } catch (const std::exception& e) {
    error = failureText(e, QStringLiteral("Der Schlüssel ließ sich nicht erzeugen."));
  }
  // After a success apply() has already cleared the text and this does nothing; after a failure it
  // ends the wait and keeps the old status.
  if (self) self->setBusy({});
  co_return error;
}

// Reads the row afresh, because the view does not carry the request's bytes. A failed read reaches
// the caller as an exception.
QCoro::Task<std::optional<QByteArray>> GkvCertificateViewModel::request() {
  const std::optional<GkvKeyContainer> row = co_await certificates_->load();
  if (!row || row->requestDer.isEmpty()) co_return std::nullopt;
  co_return row->requestDer;
}

// Sets no busy text; the returned row moves the view to its new status.
QCoro::Task<std::optional<QString>> GkvCertificateViewModel::markRequested() {
  QPointer<GkvCertificateViewModel> self(this);
  try {
    const GkvKeyContainer row = co_await certificates_->markRequested();
    if (self) self->apply(row);
  } catch (const std::exception& e) {
    co_return failureText(e, QStringLiteral("Der Antrag ließ sich nicht vermerken."));
  }
  co_return std::nullopt;
}

// Follows the same course as generate(): lock, await, apply, unlock. On failure the previous
// status and fingerprint remain.
QCoro::Task<std::optional<QString>> GkvCertificateViewModel::importCertificate(QByteArray fileBytes) {
  if (state_.busy()) co_return std::nullopt;
  QPointer<GkvCertificateViewModel> self(this);
  setBusy(QStringLiteral("Zertifikat wird geprüft …"));
  std::optional<QString> error;
  try {
    const GkvKeyContainer row = co_await certificates_->importCertificate(std::move(fileBytes));
    if (self) self->apply(row);
  } catch (const std::exception& e) {
    error = failureText(e, QStringLiteral("Das Zertifikat ließ sich nicht einspielen."));
  }
  if (self) self->setBusy({});
  co_return error;
}

}  // namespace tolvane
