#pragma once
// The mark "Vom Patienten" on a medium the patient sent through the patient
// app: the patient page's tiles and table and the appointment's gallery
// carry the same chip. UI thread only.

#include "model/PatientRecords.h"

#include <QColor>

class QWidget;

namespace tolvane::ui {

class Pill;

// The chip's neutral colour.
inline const QColor kPatientUploadColor{0, 142, 168};

// The status chip "Vom Patienten" named "patient_upload_badge" with the
// tooltip of the patient's upload; none for a medium the practice stored.
Pill* makePatientUploadBadge(const PatientImage& medium, QWidget* parent = nullptr);

}  // namespace tolvane::ui
