/*
 * Turns wizard input into results the steps can show or store: a sender domain or address, a
 * message for the user, an amount in cents, or the rows of the summary. Each function works from
 * its arguments and keeps no input between calls. An empty optional has two meanings here:
 * "nothing usable" from the functions that return a domain, address or amount, but "no problem"
 * from those that return a message. The sender functions trim and lower-case their text first and
 * share one free-mail list.
 */
#include "onboarding/OnboardingRules.h"

#include "access/pin/UnlockPin.h"
#include "model/MailDomains.h"
#include "model/Money.h"

#include <QRegularExpression>

namespace tolvane::onboarding {

const QSet<QString>& onboardingFreeMailDomains() { return publicFreeMailDomains(); }

namespace {

// Cuts after the last @. Without an @ there is no domain at all, while "praxis@" gives an empty
// one, which usableOwnDomain() turns down because it has no dot.
std::optional<QString> mailDomain(const QString& email) {
  const QString text = email.trimmed().toLower();
  const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
  if (at < 0) return std::nullopt;
  return text.mid(at + 1);
}

// Expects lower-case input, since the set lookup is case-sensitive. An empty text or a bare name
// such as "localhost" already fails on the missing dot.
bool usableOwnDomain(const QString& domain) {
  return domain.contains(QLatin1Char('.')) && !onboardingFreeMailDomains().contains(domain);
}

}  // namespace

std::optional<QString> suggestedSenderDomain(const QString& practiceEmail, const QString& website) {
  QString host = website.trimmed().toLower();
  for (const QString& scheme : {QStringLiteral("http://"), QStringLiteral("https://")})
    if (host.startsWith(scheme)) host = host.mid(scheme.size());
  if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
  host = host.section(QLatin1Char('/'), 0, 0);
  QString candidate = host;
  const std::optional<QString> own = mailDomain(practiceEmail);
  // With a free-mail address the website's host stays the candidate. The check below covers
  // whichever source was picked, so a website on a free-mail domain gives none as well.
  if (own && !onboardingFreeMailDomains().contains(*own)) candidate = *own;
  if (!usableOwnDomain(candidate)) return std::nullopt;
  return candidate;
}

std::optional<QString> senderAddressPrefill(const QString& practiceEmail) {
  const std::optional<QString> domain = mailDomain(practiceEmail);
  if (!domain || !usableOwnDomain(*domain)) return std::nullopt;
  return practiceEmail.trimmed().toLower();
}

std::optional<QString> senderAddressProblem(const QString& senderAddress, QString* domainOut) {
  const QString text = senderAddress.trimmed().toLower();
  const qsizetype at = text.indexOf(QLatin1Char('@'));
  // Position 0 is refused along with a missing @, because "@praxis-muster.example" has nothing
  // before the sign. The form is checked before the provider, so the second message can quote a
  // domain that has a dot.
  if (at <= 0 || !text.mid(at + 1).contains(QLatin1Char('.')))
    return QStringLiteral("Bitte eine gültige E-Mail-Adresse angeben (z. B. %1).")
        .arg(QString::fromUtf8(kExampleSenderAddress));
  const QString domain = text.mid(at + 1);
  if (onboardingFreeMailDomains().contains(domain))
    return QStringLiteral("Für den Versand von der eigenen Adresse braucht es eine eigene Domain — Adressen von "
                          "Freemail-Anbietern (z. B. %1) lassen sich nicht verbinden.")
        .arg(domain);
  // Written only on success: after either message the caller's string still holds what it held
  // before.
  if (domainOut) *domainOut = domain;
  return std::nullopt;
}

std::optional<QString> pinErrorFor(const QString& pinText, const QString& repeatText) {
  const QString pin = pinText.trimmed();
  const QString repeat = repeatText.trimmed();
  // The checks run from the first field to the second, and the first failure decides the message.
  // Two empty fields are no error, but an empty PIN with a filled repeat falls through to the
  // six-digit message. "12345" typed in both fields also stops there, although the two agree.
  if (pin.isEmpty() && repeat.isEmpty()) return std::nullopt;
  static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
  if (!sixDigits.match(pin).hasMatch()) return QStringLiteral("Der PIN muss 6 Ziffern haben.");
  if (const std::optional<QString> weakness = access::unlockPinWeakness(pin))
    return QStringLiteral("Zu einfach: ") + *weakness;
  // Compared last and after trimming, so a mismatch is only reported for a PIN that is acceptable
  // in itself, and spaces around either entry do not count.
  if (repeat != pin) return QStringLiteral("Beide Eingaben müssen übereinstimmen.");
  return std::nullopt;
}

std::optional<qint64> noShowFeeFromText(const QString& text) {
  const std::optional<qint64> cents = parseEuroToCents(text);
  // Unreadable text and an amount of 0 cents both end as none; 1 cent is the smallest fee let
  // through.
  if (!cents || *cents < 1) return std::nullopt;
  return cents;
}

QList<SummaryRow> summaryRows(const OnboardingState& s, const QString& practiceName,
                              std::optional<qint64> noShowFeeCents) {
  QList<SummaryRow> rows;
  const QString name = practiceName.trimmed();
  rows << SummaryRow{QStringLiteral("Praxis"), name.isEmpty() ? QStringLiteral("Deine Praxis") : name};
  // The flag decides here, not the value: the salutation field can be compared without an answer
  // having been given. Any policy other than formal or ask is shown as "Du".
  if (s.salutationChosen) {
    const QString value = s.salutation == SalutationPolicy::formal ? QStringLiteral("Sie (formell)")
                          : s.salutation == SalutationPolicy::ask  ? QStringLiteral("Patienten fragen")
                                                                   : QStringLiteral("Du (persönlich)");
    rows << SummaryRow{QStringLiteral("Ansprache"), value};
  }
  if (s.billing) {
    const QString value = *s.billing == BillingChoice::privateOnly     ? QStringLiteral("Nur privat")
                          : *s.billing == BillingChoice::statutoryOnly ? QStringLiteral("Nur gesetzlich")
                                                                       : QStringLiteral("Gesetzlich und privat");
    rows << SummaryRow{QStringLiteral("Abrechnung"), value};
  }
  // The amount comes from the caller, not from the state. A fee that is switched on but has no
  // amount reads "Keins", just like one that is switched off.
  if (s.noShowFeeEnabled) {
    rows << SummaryRow{QStringLiteral("Ausfallhonorar"), *s.noShowFeeEnabled && noShowFeeCents
                                                             ? formatEuroCents(*noShowFeeCents)
                                                             : QStringLiteral("Keins")};
  }
  if (s.ownLetterStationery)
    rows << SummaryRow{QStringLiteral("Briefpapier"),
                       *s.ownLetterStationery ? QStringLiteral("Eigenes Briefpapier") : QStringLiteral("Weißes Papier")};
  if (s.durationPreset) {
    // Indexed by the preset's numeric value, so the table must keep the enumeration's order and
    // length. A preset with a value above 4 would read past its end.
    static const int minutes[] = {15, 20, 25, 30, 60};
    rows << SummaryRow{QStringLiteral("Terminlänge"), QStringLiteral("%1 Minuten · Raster %2 Min.")
                                                          .arg(minutes[int(*s.durationPreset)])
                                                          .arg(s.slotMinutes)};
  }
  // Two answers share this row. One answer is enough to show it, and the unanswered part is left
  // out instead of being shown as a no.
  if (s.showWeekends || s.roomManagement) {
    QStringList parts;
    if (s.showWeekends) parts << (*s.showWeekends ? QStringLiteral("Mit Wochenende") : QStringLiteral("Ohne Wochenende"));
    if (s.roomManagement)
      parts << (*s.roomManagement ? QStringLiteral("Raumverwaltung") : QStringLiteral("Keine Raumverwaltung"));
    rows << SummaryRow{QStringLiteral("Kalender"), parts.join(QStringLiteral(" · "))};
  }
  if (s.homeVisits) rows << SummaryRow{QStringLiteral("Hausbesuche"), *s.homeVisits ? QStringLiteral("Ja") : QStringLiteral("Nein")};
  if (s.onlineBooking) {
    QString value;
    if (*s.onlineBooking == OnlineBookingChoice::off) {
      value = QStringLiteral("Aus");
    } else {
      // The limits are added only when set. Instant booking with at most 3 a week and a gap of 1
      // day reads "Ohne Bestätigung · max. 3/Woche · 1 Pausentag"; a gap of 2 takes the plural.
      QStringList parts{*s.onlineBooking == OnlineBookingChoice::instant ? QStringLiteral("Ohne Bestätigung")
                                                                         : QStringLiteral("Mit Bestätigung")};
      if (s.onlineBookingMaxPerWeek) parts << QStringLiteral("max. %1/Woche").arg(*s.onlineBookingMaxPerWeek);
      if (s.onlineBookingMinGapDays)
        parts << QStringLiteral("%1 %2").arg(*s.onlineBookingMinGapDays).arg(
            *s.onlineBookingMinGapDays == 1 ? QStringLiteral("Pausentag") : QStringLiteral("Pausentage"));
      value = parts.join(QStringLiteral(" · "));
    }
    rows << SummaryRow{QStringLiteral("Online-Buchung"), value};
  }
  if (s.team) {
    // The therapists entered, which the completion creates, not the size
    // planned on the team step: a practice that planned two and entered one
    // gets one.
    const qsizetype entered = s.therapists.size();
    QString value;
    if (*s.team == TeamChoice::solo) {
      value = QStringLiteral("Alleine");
    } else if (entered == 0) {
      value = QStringLiteral("Team · noch keine Therapeuten angelegt");
    } else if (entered == 1) {
      value = QStringLiteral("Team · 1 Therapeut");
    } else {
      value = QStringLiteral("Team · %1 Therapeuten").arg(entered);
    }
    rows << SummaryRow{QStringLiteral("Team"), value};
  }
  // An import that ran but brought in nobody gets no row, the same as no import.
  if (s.importResult && s.importResult->imported > 0)
    rows << SummaryRow{QStringLiteral("Patienten"), QStringLiteral("%1 importiert").arg(s.importResult->imported)};
  if (!s.calendarMatched.isEmpty())
    rows << SummaryRow{QStringLiteral("Termine"), QStringLiteral("%1 übernommen").arg(s.calendarMatched.size())};
  return rows;
}

}  // namespace tolvane::onboarding
