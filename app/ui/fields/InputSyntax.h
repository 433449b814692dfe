#pragma once
// The syntax checks of typed e-mail addresses and phone numbers, shared by
// the form fields, the login page and the invitation form. They look at the
// text as given: callers trim first. No look-up, no normalisation.
#include <QString>

namespace tolvane::ui {

// One at sign, no white space, and a dot with text on both sides after it.
bool isValidEmailSyntax(const QString& text);
// "+" with up to three digits, or "0", then at least six digits, blanks,
// brackets or hyphens.
bool isValidPhoneSyntax(const QString& text);

}  // namespace tolvane::ui
