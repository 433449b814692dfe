#pragma once
// The practice's sender lines with sample values where the practice has
// given none, and the reverse: an unsaved practice value read from a
// one-line sender text ("Praxis | Straße 1 · 12345 Ort"). Pure.

#include "model/Office.h"

#include <QString>

#include <optional>

namespace tolvane::officedocs {

// The name, or "Ihre Praxis".
QString senderNameLine(const Office& office);
// Street and house number, or "Musterstraße 1" when both are empty.
QString senderStreetLine(const Office& office);
// Postal code and city, or "70173 Stuttgart" when both are empty.
QString senderCityLine(const Office& office);

// Name (the given one first), street, postal code and city from a sender
// line split at "|" and "·"; every other setting at its default.
Office officeFromSenderLine(const std::optional<QString>& practiceName, const std::optional<QString>& senderLine);

}  // namespace tolvane::officedocs
