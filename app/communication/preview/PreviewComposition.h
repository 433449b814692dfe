#pragma once
// A practice e-mail composed for its preview from a text and the practice
// row, as the backend would render it: sample values in template texts,
// the appointment table and the tasks box placed in the text, the note
// under the body, the brand colour.

#include "communication/preview/BrandedEmail.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tolvane::communication {

// The patient web app the mails link to.
inline constexpr const char* kPatientAppUrl = "https://app.tolvane.example";

using PlaceholderValues = QList<QPair<QString, QString>>;  // placeholder with braces → value, in order

// The sample value of each placeholder a template preview fills.
const PlaceholderValues& previewSampleValues();
// The sample patient the previews address: the same person their
// greeting names.
QString previewSampleRecipientName();
QString previewSampleRecipientAddress();
QString sampleAppointmentListText();
QList<PreviewAppointmentRow> sampleAppointmentRows(const QString& templateKey);
PreviewCallout patientTasksCallout(bool formal);

// The sample values (an override replaces one in its place, a new one
// goes last) filled in; placeholders without a value stay.
QString applySampleValues(const QString& text, const PlaceholderValues& overrides = {});

QList<PreviewBlock> buildBodyBlocks(const QString& text, const std::optional<PreviewCallout>& tasks,
                                    const std::optional<QString>& listText,
                                    const QList<PreviewAppointmentRow>& rows = {});

BrandedEmailPreview composeBrandedEmail(bool formal, const std::optional<Office>& practice,
                                        const QList<PreviewBlock>& blocks, const QString& heading,
                                        const QString& templateKey, std::optional<bool> appointmentMail = std::nullopt);

BrandedEmailPreview buildTemplatePreview(const QString& text, bool formal, EmailBodyFormat format,
                                         const std::optional<Office>& practice, const PlaceholderValues& overrides,
                                         const QString& heading, const QString& templateKey);

// {"{{praxis_name}}": the practice's trimmed name} when it has one.
PlaceholderValues practiceSampleOverrides(const std::optional<Office>& practice);
// "#rrggbb" of the practice's brand colour (an alpha part dropped);
// "#06675f" for anything else.
QString normalizeBrandColor(const std::optional<Office>& practice);
QString convertBodyFormat(const QString& text, EmailBodyFormat from, EmailBodyFormat to);

std::optional<PreviewFooterNote> appointmentCancelNote(bool formal, bool patientApp);
std::optional<PreviewFooterNote> invoiceQuestionNote(bool formal, bool repliesReach, bool hasPhone);
// Replies to the practice's mails reach it: its own sender domain is
// connected and its address lies in that domain.
bool repliesReachPractice(const std::optional<QString>& practiceEmail, const std::optional<QString>& domain,
                          const std::optional<QString>& domainStatus);

}  // namespace tolvane::communication
