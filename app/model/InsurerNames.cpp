/*
 * Holds two fixed lists of German health insurer names and filters them for text suggestions. The
 * two accessors each build their list once, on first use, and hand out a reference to it;
 * insurerNameSuggestions picks one list or joins both by insurance type, then narrows the result
 * by a case-insensitive substring search. Nothing is sorted or ranked, so the order written in the
 * lists is the order callers get.
 */
#include "model/InsurerNames.h"

namespace tolvane {

const QStringList& statutoryInsurerNames() {
  // Built on the first call; the language guarantees a single construction even when several
  // threads call at once, and the returned reference stays valid until the program ends. The
  // umlauts need this source to be read as UTF-8.
  static const QStringList names = {
      QStringLiteral("AOK Baden-Württemberg"),
      QStringLiteral("AOK Bayern"),
      QStringLiteral("AOK Bremen/Bremerhaven"),
      QStringLiteral("AOK Hessen"),
      QStringLiteral("AOK Niedersachsen"),
      QStringLiteral("AOK Nordost"),
      QStringLiteral("AOK NordWest"),
      QStringLiteral("AOK Plus"),
      QStringLiteral("AOK Rheinland-Pfalz/Saarland"),
      QStringLiteral("AOK Rheinland/Hamburg"),
      QStringLiteral("AOK Sachsen-Anhalt"),
      QStringLiteral("Barmer"),
      QStringLiteral("DAK-Gesundheit"),
      QStringLiteral("Techniker"),
      QStringLiteral("Die Techniker"),
      QStringLiteral("IKK classic"),
      QStringLiteral("IKK gesund plus"),
      QStringLiteral("IKK Südwest"),
      QStringLiteral("Knappschaft"),
      QStringLiteral("HEK - Hanseatische Krankenkasse"),
      QStringLiteral("hkk Krankenkasse"),
      QStringLiteral("Mobil Krankenkasse"),
      QStringLiteral("SBK Siemens-Betriebskrankenkasse"),
      QStringLiteral("Salus BKK"),
      QStringLiteral("BKK VerbundPlus"),
      QStringLiteral("BKK firmus"),
      QStringLiteral("Debeka BKK"),
      QStringLiteral("R+V Betriebskrankenkasse"),
      QStringLiteral("Audi BKK"),
      QStringLiteral("BMW BKK"),
      QStringLiteral("Continentale Betriebskrankenkasse"),
      QStringLiteral("BKK24"),
      QStringLiteral("BKK Akzo Nobel Bayern"),
      QStringLiteral("BKK Diakonie"),
      QStringLiteral("BKK EWE"),
      QStringLiteral("BKK Gildemeister Seidensticker"),
      QStringLiteral("BKK Herkules"),
      QStringLiteral("BKK Linde"),
      QStringLiteral("BKK Melitta Plus"),
      QStringLiteral("BKK MTU"),
      QStringLiteral("BKK Pfalz"),
      QStringLiteral("BKK ProVita"),
      QStringLiteral("BKK Public"),
      QStringLiteral("BKK Rieker.RICOSTA.Weisser"),
      QStringLiteral("BKK Schwarzwald-Baar-Heuberg"),
      QStringLiteral("BKK Technoform"),
      QStringLiteral("BKK Textilgruppe Hof"),
      QStringLiteral("BKK VDN"),
      QStringLiteral("BKK Werra-Meissner"),
      QStringLiteral("BKK Würth"),
      QStringLiteral("BKK ZF & Partner"),
      QStringLiteral("Bosch BKK"),
      QStringLiteral("Mercedes-Benz BKK"),
      QStringLiteral("Mhplus Betriebskrankenkasse"),
      QStringLiteral("Novitas BKK"),
      QStringLiteral("pronova BKK"),
      QStringLiteral("Bertelsmann BKK"),
      QStringLiteral("SKD BKK"),
      QStringLiteral("Südzucker BKK"),
      QStringLiteral("TUI BKK"),
      QStringLiteral("Viactiv Krankenkasse"),
      QStringLiteral("WMF BKK"),
      QStringLiteral("IKK Brandenburg und Berlin"),
      QStringLiteral("BIG direkt gesundheit"),
      QStringLiteral("energy BKK"),
      QStringLiteral("Heimat Krankenkasse"),
      QStringLiteral("KKH Kaufmännische Krankenkasse"),
      QStringLiteral("SECURVITA"),
      QStringLiteral("Schwenninger Krankenkasse"),
      QStringLiteral("vivida bkk")};
  return names;
}

const QStringList& privateInsurerNames() {
  // The two spellings of Universa are separate entries; since the search ignores case, the query
  // "universa" returns both.
  static const QStringList names = {
      QStringLiteral("Allianz"),
      QStringLiteral("AXA"),
      QStringLiteral("Barmenia"),
      QStringLiteral("Bayerische Beamtenkrankenkasse (BBKK)"),
      QStringLiteral("Central"),
      QStringLiteral("Concordia"),
      QStringLiteral("Continentale"),
      QStringLiteral("Debeka"),
      QStringLiteral("DKV Deutsche"),
      QStringLiteral("Gothaer"),
      QStringLiteral("Hallesche"),
      QStringLiteral("HanseMerkur"),
      QStringLiteral("HUK-COBURG"),
      QStringLiteral("Inter"),
      QStringLiteral("LKH Landeskrankenhilfe"),
      QStringLiteral("LVM"),
      QStringLiteral("Münchener Verein"),
      QStringLiteral("Nürnberger"),
      QStringLiteral("PROVINZIAL"),
      QStringLiteral("R+V"),
      QStringLiteral("SDK Süddeutsche"),
      QStringLiteral("Signal Iduna"),
      QStringLiteral("UKV Union"),
      QStringLiteral("Universa"),
      QStringLiteral("uniVersa"),
      QStringLiteral("WÜRZBURGER Versicherungs-AG")};
  return names;
}

// The type picks the candidates before the query is applied: "debeka" gives "Debeka BKK" for the
// statutory type, "Debeka" for the private one, and both in that order when no type is given.
QStringList insurerNameSuggestions(const QString& query, std::optional<InsuranceType> insuranceType) {
  QStringList candidates;
  // An empty optional compares unequal to every enum value, so a missing type needs no test of its
  // own and falls through to the joined list.
  if (insuranceType == InsuranceType::law) {
    candidates = statutoryInsurerNames();
  } else if (insuranceType == InsuranceType::private_) {
    candidates = privateInsurerNames();
  } else {
    candidates = statutoryInsurerNames() + privateInsurerNames();
  }
  // The query is lower-cased but not trimmed: "bkk " with its trailing space finds "BKK Linde" but
  // not "Salus BKK".
  const QString q = query.toLower();
  if (q.isEmpty()) return candidates;
  QStringList out;
  for (const QString& name : candidates) {
    // A plain substring test: "+" and "." have no pattern meaning, and umlauts are not folded, so
    // "wurth" does not find "BKK Würth".
    if (name.toLower().contains(q)) out.append(name);
  }
  return out;
}

}  // namespace tolvane
