#pragma once
// What the review of a held message shows and decides without the backend:
// the preview rebuilt from the stored row and the edited text (the
// appointment table follows lines the staff deleted), the attachment line,
// the next releasable message, the confirmation texts. Pure functions.

#include "communication/preview/BrandedEmail.h"
#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Communication.h"
#include "model/Office.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvane::communication {

// A map with texts `message`, `linkLabel` and `url`; `title` when a non-empty text.
std::optional<PreviewCallout> calloutFromMetadata(const Json& value);
// A map with a non-empty text `date`; status "new", "moved", "canceled".
std::optional<PreviewAppointmentRow> appointmentRowFromMetadata(const Json& value);

struct ReconciledRows {
  std::optional<QString> listText;
  QList<PreviewAppointmentRow> rows;
  bool operator==(const ReconciledRows&) const = default;
};
// The list text and rows that still stand in the edited `text`: a dated list
// line the staff removed takes its row along; when the dated lines and the
// rows do not pair up the table is dropped.
ReconciledRows reconcileAppointmentRows(const QString& text, const std::optional<QString>& listText,
                                        const QList<PreviewAppointmentRow>& rows);

// The preview of a held message with the current editor texts.
// `patientSalutation`: the patient's own choice (may be absent).
BrandedEmailPreview heldMailPreview(const SentEmail& message, const QString& subject, const QString& text,
                                    const std::optional<Office>& practice,
                                    const std::optional<QString>& patientSalutation);

// "Anhang: Rezeptscan", "Anhang: <title> aus der Akte"; none for other kinds.
std::optional<QString> heldMailAttachmentLine(const SentEmail& message);

// The newest releasable pending message other than `currentId`, and how
// many there are.
std::optional<std::pair<SentEmail, int>> nextReleasableMail(const QList<SentEmail>& pending,
                                                           std::optional<qint64> currentId,
                                                           const DateTime& now = DateTime::now());
QString pendingApprovalCountText(int count);

// Another live, later appointment message of the same patient that names one
// of the message's appointments and is sent, pending or queued.
bool newerAppointmentMailExists(const SentEmail& message, const QList<SentEmail>& all);

// The question before a discard, shared by the list and the review.
QString discardConfirmationText();
// "Doch senden?": what goes out again, to whom, with which text.
QString sendAfterAllQuestion(const SentEmail& message, const QString& patientName, int pastLines, bool newerExists);

}  // namespace tolvane::communication
