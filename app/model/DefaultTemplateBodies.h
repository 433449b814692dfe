/*
 * Supplies the stock wording for template mails and tells whether a stored body is still that
 * stock wording. A lookup goes through isShippedTemplateBody, which picks rows by identifier from
 * the earlier and the current table and lets sameTemplateText compare the stored body with both
 * forms of address. The tables are constant and the functions are constexpr and keep no state, so
 * no call order matters. When a shipped text is reworded, its old wording belongs in the table of
 * earlier bodies, because otherwise rows still holding it count as the practice's own text.
 */
#pragma once
// The informal ("du") and formal ("Sie") bodies of the built-in e-mail
// templates, in the order of the identifier and title table
// (kDefaultTemplateTitles). Header only: the application's template seeding
// and the backend's mails read the same texts.

#include <array>
#include <string_view>

namespace tolvane {

// Plain pointers to string literals, which live as long as the program, so nobody owns or frees
// them. The comparison code turns each pointer into a string_view, so none of the three may be
// null.
struct DefaultBodies {
  // Compared exactly, including case. Within the current table it must be unique, because the
  // lookup there decides on the first row that matches.
  const char* identifier;
  // Must have no blank or line break at either end and use "\n" alone between lines:
  // sameTemplateText normalises only the stored side, so a shipped text ending in "\n" could never
  // match. The double-brace words are placeholders and are compared as literal text here, before
  // anything is filled in.
  const char* informal;
  // Same rules as the informal text. These bodies open with {{anrede_formell}} alone, while the
  // informal ones open with {{anrede_lieb}} and the first name.
  const char* formal;
};

// The size is written out and has to follow the number of rows. One row too many does not compile,
// but a size set too high compiles and leaves rows of null pointers at the end, which the
// comparison in isShippedTemplateBody must not meet.
inline constexpr std::array<DefaultBodies, 13> kDefaultBodies = {{
    {"birthday",
     "{{anrede_lieb}} {{patient_vorname}},\n\nwir wünschen dir alles Gute zum Geburtstag!\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nwir wünschen Ihnen alles Gute zum Geburtstag!\n\nIhr Team von {{praxis_name}}"},
    {"new_appointments",
     "{{anrede_lieb}} {{patient_vorname}},\n\nhier sind deine neuen Termine:\n{{terminliste}}\n\n{{aufgaben}}\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nhier sind Ihre neuen Termine:\n{{terminliste}}\n\n{{aufgaben}}\n\nViele Grüße\n{{praxis_name}}"},
    {"appointment_reminder",
     "{{anrede_lieb}} {{patient_vorname}},\n\nkurze Erinnerung an deinen Termin morgen, den {{termin_datum}} um {{termin_uhrzeit}} Uhr.\n\n{{terminliste}}\n\nDen Termin kannst du über den beigefügten Kalender-Anhang direkt in deinen Kalender übernehmen.\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nkurze Erinnerung an Ihren Termin morgen, den {{termin_datum}} um {{termin_uhrzeit}} Uhr.\n\n{{terminliste}}\n\nDen Termin können Sie über den beigefügten Kalender-Anhang direkt in Ihren Kalender übernehmen.\n\nIhr Team von {{praxis_name}}"},
    {"invoice",
     "{{anrede_lieb}} {{patient_vorname}},\n\nanbei erhältst du deine Rechnung {{rechnungsnummer}}.\nTerminliste:\n{{terminliste}}\nOffener Betrag: {{offener_betrag}}\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nanbei erhalten Sie Ihre Rechnung {{rechnungsnummer}}.\nTerminliste:\n{{terminliste}}\nOffener Betrag: {{offener_betrag}}\n\nViele Grüße\n{{praxis_name}}"},
    {"invoice_reminder",
     "{{anrede_lieb}} {{patient_vorname}},\n\nwir möchten dich freundlich an die offene Rechnung {{rechnungsnummer}} erinnern.\nOffener Betrag: {{offener_betrag}}\n\nDanke und viele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nwir möchten Sie freundlich an die offene Rechnung {{rechnungsnummer}} erinnern.\nOffener Betrag: {{offener_betrag}}\n\nDanke und viele Grüße\n{{praxis_name}}"},
    {"invoice_dunning",
     "{{anrede_lieb}} {{patient_vorname}},\n\ntrotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} weiterhin offen.\nRechnungsbetrag: {{rechnungsbetrag}}\nMahngebühr: {{mahngebuehr}}\nOffener Betrag: {{offener_betrag}}\n\nBitte begleiche den offenen Betrag inklusive Mahngebühr innerhalb der nächsten {{mahnfrist_tage}} Tage.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\ntrotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} weiterhin offen.\nRechnungsbetrag: {{rechnungsbetrag}}\nMahngebühr: {{mahngebuehr}}\nOffener Betrag: {{offener_betrag}}\n\nWir bitten Sie, den offenen Betrag inklusive Mahngebühr innerhalb der nächsten {{mahnfrist_tage}} Tage zu begleichen.\n\nMit freundlichen Grüßen\n{{praxis_name}}"},
    {"invoice_wrong_amount",
     "{{anrede_lieb}} {{patient_vorname}},\n\nzu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die unter dem Rechnungsbetrag liegt.\nRechnungsbetrag: {{rechnungsbetrag}}\nErhalten: {{erhaltener_betrag}}\n\nBitte überweise den noch offenen Differenzbetrag. Bei Rückfragen melde dich gern.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nzu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die unter dem Rechnungsbetrag liegt.\nRechnungsbetrag: {{rechnungsbetrag}}\nErhalten: {{erhaltener_betrag}}\n\nBitte überweisen Sie den noch offenen Differenzbetrag. Bei Rückfragen melden Sie sich gern.\n\nViele Grüße\n{{praxis_name}}"},
    {"co_payment_request",
     "{{anrede_lieb}} {{patient_vorname}},\n\nfür dein Rezept vom {{rezept_datum}} ist die gesetzliche Zuzahlung (Rezeptgebühr und Zuzahlung) noch offen: {{zuzahlung_betrag}}.\n\nBitte überweise den Betrag bis zum {{zahlungsfrist}} oder bezahle ihn bei deinem nächsten Termin in der Praxis. Die Zahlungsaufforderung findest du im Anhang.\n{{bankverbindung}}\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nfür Ihr Rezept vom {{rezept_datum}} ist die gesetzliche Zuzahlung (Rezeptgebühr und Zuzahlung) noch offen: {{zuzahlung_betrag}}.\n\nBitte überweisen Sie den Betrag bis zum {{zahlungsfrist}} oder bezahlen Sie ihn bei Ihrem nächsten Termin in der Praxis. Die Zahlungsaufforderung finden Sie im Anhang.\n{{bankverbindung}}\nViele Grüße\n{{praxis_name}}"},
    {"invoice_overpaid",
     "{{anrede_lieb}} {{patient_vorname}},\n\nzu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die über dem Rechnungsbetrag liegt.\nRechnungsbetrag: {{rechnungsbetrag}}\nErhalten: {{erhaltener_betrag}}\n\nDu musst nichts weiter tun — wir überweisen dir den zu viel gezahlten Betrag zurück. Bei Rückfragen melde dich gern.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nzu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die über dem Rechnungsbetrag liegt.\nRechnungsbetrag: {{rechnungsbetrag}}\nErhalten: {{erhaltener_betrag}}\n\nSie müssen nichts weiter tun — wir überweisen Ihnen den zu viel gezahlten Betrag zurück. Bei Rückfragen melden Sie sich gern.\n\nViele Grüße\n{{praxis_name}}"},
    {"open_appointments_reminder",
     "{{anrede_lieb}} {{patient_vorname}},\n\nbitte buche deine offenen Termine. Melde dich gern, wenn du Fragen hast.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nbitte buchen Sie Ihre offenen Termine. Melden Sie sich gern, wenn Sie Fragen haben.\n\nViele Grüße\n{{praxis_name}}"},
    {"review_request",
     "{{anrede_lieb}} {{patient_vorname}},\n\ndeine Behandlung bei uns ist abgeschlossen — wir hoffen, es geht dir besser!\n\nWie zufrieden warst du mit uns? Über eine kurze Rückmeldung freuen wir uns sehr.\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nIhre Behandlung bei uns ist abgeschlossen — wir hoffen, es geht Ihnen besser!\n\nWie zufrieden waren Sie mit uns? Über eine kurze Rückmeldung freuen wir uns sehr.\n\nIhr Team von {{praxis_name}}"},
    {"recall",
     "{{anrede_lieb}} {{patient_vorname}},\n\ndein Rezept bei uns ist aufgebraucht. Wenn die Behandlung weitergehen soll, hol dir bei deinem Arzt ein Folgerezept und melde dich bei uns — wir planen die nächsten Termine gern gleich mit ein.\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nIhr Rezept bei uns ist aufgebraucht. Wenn die Behandlung weitergehen soll, holen Sie sich bei Ihrem Arzt ein Folgerezept und melden Sie sich bei uns — wir planen die nächsten Termine gern gleich mit ein.\n\nIhr Team von {{praxis_name}}"},
    {"appointment_changes",
     "{{anrede_lieb}} {{patient_vorname}},\n\nes gibt eine Änderung bei deinen Terminen:\n\n{{terminliste}}\n\nDer beigefügte Kalender-Anhang aktualisiert deinen Kalender automatisch.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nes gibt eine Änderung bei Ihren Terminen:\n\n{{terminliste}}\n\nDer beigefügte Kalender-Anhang aktualisiert Ihren Kalender automatisch.\n\nViele Grüße\n{{praxis_name}}"},
}};

namespace detail {
// The text without the blanks and line breaks around it, with "\r\n" read
// as "\n": how a shipped body comes back from an editor or a store.
constexpr bool sameTemplateText(std::string_view stored, std::string_view shipped) {
  // Only these four characters are trimmed. A non-breaking space at the edge of a stored body
  // counts as text and makes it differ.
  constexpr std::string_view blanks = " \t\r\n";
  // Edges are trimmed on the stored text only; blanks and empty lines inside it still have to
  // match exactly.
  const auto first = stored.find_first_not_of(blanks);
  // A stored text of nothing but blanks equals only an empty shipped text. As no shipped body is
  // empty, a body the practice has cleared is not taken for a shipped one. The return also keeps
  // npos away from substr, which would throw.
  if (first == std::string_view::npos) return shipped.empty();
  // A character that is not blank exists by now, so the search from the end finds one too. For "
  // Hi\r\n" first is 2 and the last hit is 3, so the length is 3 - 2 + 1 = 2 and "Hi" remains.
  stored = stored.substr(first, stored.find_last_not_of(blanks) - first + 1);
  // Position in the shipped text. It runs separately from i because a skipped "\r" advances only
  // i.
  std::size_t at = 0;
  // Compares in place without building a normalised copy, which keeps the function allocation-free
  // and usable in constant expressions. Stored "a\r\nb" against shipped "a\nb": i takes 0 to 3,
  // the "\r" at 1 is skipped, and at ends at 3, the shipped length.
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Only a "\r" directly before "\n" is dropped. One standing alone is compared like other
    // characters and so counts as a difference.
    if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') continue;
    // The length test comes first, so a stored text longer than the shipped one ends here instead
    // of reading past its end.
    if (at >= shipped.size() || stored[i] != shipped[at]) return false;
    ++at;
  }
  // Catches a stored text that is only the beginning of the shipped one: "Hallo" against "Hallo!"
  // leaves at on 5 while the size is 6.
  return at == shipped.size();
}
}  // namespace detail

// Texts an earlier version shipped, as practices still hold them stored:
// the reminder once said "morgen den" without its comma.
inline constexpr std::array<DefaultBodies, 1> kEarlierShippedBodies = {{
    {"appointment_reminder",
     "{{anrede_lieb}} {{patient_vorname}},\n\nkurze Erinnerung an deinen Termin morgen den {{termin_datum}} um {{termin_uhrzeit}} Uhr.\n\n{{terminliste}}\n\nDen Termin kannst du über den beigefügten Kalender-Anhang direkt in deinen Kalender übernehmen.\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nkurze Erinnerung an Ihren Termin morgen den {{termin_datum}} um {{termin_uhrzeit}} Uhr.\n\n{{terminliste}}\n\nDen Termin können Sie über den beigefügten Kalender-Anhang direkt in Ihren Kalender übernehmen.\n\nIhr Team von {{praxis_name}}"},
}};

// Whether a stored template body of `identifier` is one of its two shipped
// texts unchanged (or one an earlier version shipped). The practice starts
// with the informal text stored for every template; that row is no wording
// of its own, so a mail to a patient addressed formally still takes the
// formal text, and the other way round, and the text shipped now.
constexpr bool isShippedTemplateBody(std::string_view identifier, std::string_view body) {
  // A mismatch here does not end the search: the table may hold several old wordings for one
  // identifier, and the current wording is still to be checked below.
  for (const DefaultBodies& d : kEarlierShippedBodies)
    if (identifier == d.identifier &&
        (detail::sameTemplateText(body, d.informal) || detail::sameTemplateText(body, d.formal)))
      return true;
  // Reached only when no earlier wording matched.
  for (const DefaultBodies& d : kDefaultBodies) {
    // Bodies are compared only within their own template, so the invoice text stored under
    // "recall" is not a shipped text there.
    if (identifier != d.identifier) continue;
    // Either form of address counts, whichever one the caller is about to use. Returning at once
    // is right because an identifier has a single row in this table.
    return detail::sameTemplateText(body, d.informal) || detail::sameTemplateText(body, d.formal);
  }
  // An identifier without a row, such as a template the practice added itself, has no shipped
  // text, so its body counts as own wording.
  return false;
}

}  // namespace tolvane
