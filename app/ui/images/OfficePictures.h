#pragma once
// The practice's two pictures in the public bucket "branding": the practice
// image and the invoice logo, stored under "<office>/office/" and named in
// the practice row; and whether a logo is dark (dark text on a clear
// ground), which invoices need to know. Nothing here throws to its caller.
// UI thread only.

#include "core/Json.h"
#include "ui/images/BrandingImages.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace tolvane::ui {

enum class OfficePictureKind { practiceImage, invoiceLogo };

// True when at least 85 % of the sampled pixels that are not (nearly)
// transparent are dark and grey (luminance below 0.3, channel spread below
// 0.2); false for bytes that are no picture and for a fully clear one.
bool isDarkLogo(const QByteArray& bytes);

// The practice row's fields for a stored picture: {"image_url"} or
// {"invoice_logo_url", "invoice_logo_dark"}.
Json officePictureFields(OfficePictureKind kind, const QString& url, const QByteArray& bytes);

// Stores the picture ("<office>/office/<uuid>.<ext>", the logo with the
// prefix "invoice_logo_") and writes its address through `writeOffice`
// (the practice id and the fields). False when it is no picture, there is
// no practice, or a step failed (logged).
QCoro::Task<bool> storeOfficePicture(BrandingStore store, OfficePictureKind kind, QByteArray bytes, QString extension,
                                     std::function<QCoro::Task<bool>(qint64 officeId, Json fields)> writeOffice);

}  // namespace tolvane::ui
