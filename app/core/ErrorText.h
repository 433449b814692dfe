#pragma once
// The text of an error in a message a person reads ("Nicht gespeichert: …",
// a toast, a dialog line): `what()` of a std::exception, read as UTF-8, else
// "unbekannter Fehler", also for no error at all. The log's counterpart is
// exceptionText (core/Stream.h).

#include <QString>

#include <exception>

namespace tolvane {

QString errorText(const std::exception_ptr& error);

}  // namespace tolvane
