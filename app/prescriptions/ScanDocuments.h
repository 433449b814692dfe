#pragma once
// What the prescription page does with a scan's bytes and a few small
// values it shares with the invoice actions: an image ready to embed, the
// one-page A4 PDF of a scan, the name a printed scan gets, the change log of
// corrections in its stored JSON form, and the reading of a send call's
// answer. Pure, except that the PDF is written with Qt's PDF writer.

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/Result.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"
#include "prescriptions/form/changelog/PrescriptionChangeLog.h"

#include <QByteArray>
#include "documents/ImagePdf.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

inline constexpr int kStoredScanMaxSide = 1600;

// What a scan is stored as: a decodable image with its longer side at most
// 1600 px (scaled smoothly, proportions kept), written as JPEG at quality
// 80; bytes that are no decodable image (a PDF) come back unchanged.
QByteArray compressScanImage(const QByteArray& bytes);

// The document name with the characters a file name cannot hold replaced
// by "-", trimmed, with ".pdf" unless it ends so already (any case).
QString scanPrintFileName(const QString& documentName);

// The change log of corrections: prescriptions/form/changelog/PrescriptionChangeLog.h.

// sentEmailIdFromResult: model/Communication.h.
// none unless the answer is a map with `ok` true; held with a held message;
// sentDirectly when `sent` (a number, or a text holding one) is 1 or more.
HeldMailResponse heldMailResponseOf(const Json& result);

}  // namespace tolvane
