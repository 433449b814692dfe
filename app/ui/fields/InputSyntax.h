#pragma once
// The syntax checks of typed e-mail addresses and phone numbers: the one
// rule of every form that takes them (the form fields of a contact kind,
// the practice data, the set-up's practice step, the patient forms, the
// therapist form, the login page and the invitation form). The checks look
// at the text as given: callers trim first. No look-up, no normalisation.
#include <QString>

#include <optional>

namespace tolvane::ui {

// One at sign, no white space, and a dot with text on both sides after it.
bool isValidEmailSyntax(const QString& text);
// "+" with up to three digits, or "0", then at least six digits, blanks,
// brackets or hyphens.
bool isValidPhoneSyntax(const QString& text);

// The message shown at a field whose (trimmed) text is no e-mail address
// or no phone number; none for an empty text or a valid one.
std::optional<QString> emailSyntaxMessage(const QString& text);
std::optional<QString> phoneSyntaxMessage(const QString& text);

}  // namespace tolvane::ui
