#pragma once
// Opening a message from the pages of other areas that list a patient's
// messages (the patient page's messages tab): as it went out, or its
// correction when it did not arrive, or its review while it waits for
// release. The communication area registers how at start-up. UI thread only.

#include "model/Communication.h"

#include <QString>

#include <functional>

class QWidget;

namespace tolvane {

using SentMessageOpener = std::function<void(QWidget* context, const SentEmail& message, const QString& patientName)>;

// Replaces the registered opener.
void registerSentMessageOpener(SentMessageOpener opener);
// Opens `message` over `context`; false (and nothing shown) when no area
// registered an opener.
bool openSentMessage(QWidget* context, const SentEmail& message, const QString& patientName);

}  // namespace tolvane
