// Cost of one keystroke in the insurer picker: 3,000 generated insurer-like
// items (a name and three extra texts: institution code, place, street),
// their haystacks prepared once as the dialog prepares them, and a two-word
// query typed one character at a time. Each keystroke filters all items
// with the token search; the baseline in the same run is one plain
// case-insensitive `contains` pass over the names. Printed per keystroke in
// µs, with their ratio.
//
//   bench_picker_filter_bench [rounds]      (default 200 per keystroke)

#include "Goal.h"
#include "ui/fields/SearchMatching.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace tolvane::ui;

struct Item {
  QString label;
  QStringList extra;
};

std::vector<Item> generateItems(int n) {
  const QStringList kinds{QStringLiteral("Berufsgenossenschaft"), QStringLiteral("Unfallkasse"),
                          QStringLiteral("BG"), QStringLiteral("Gemeindeunfallversicherungsverband")};
  const QStringList trades{QStringLiteral("Holz und Metall"), QStringLiteral("Nahrungsmittel & Gastgewerbe"),
                           QStringLiteral("Verkehrswirtschaft Post-Logistik"), QStringLiteral("Energie Textil"),
                           QStringLiteral("Bauwirtschaft"), QStringLiteral("Handel u. Warenlogistik"),
                           QStringLiteral("Gesundheitsdienst und Wohlfahrtspflege"), QStringLiteral("Rohstoffe")};
  const QStringList places{QStringLiteral("Mainz"), QStringLiteral("Mannheim"), QStringLiteral("Hamburg"),
                           QStringLiteral("München"), QStringLiteral("Köln"), QStringLiteral("Düsseldorf"),
                           QStringLiteral("Lübeck"), QStringLiteral("Würzburg"), QStringLiteral("Erfurt")};
  const QStringList streets{QStringLiteral("Hauptstraße"), QStringLiteral("Am Bahnhof"), QStringLiteral("Ringstraße"),
                            QStringLiteral("Lindenallee"), QStringLiteral("Großer Burstah")};
  std::vector<Item> items;
  items.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    Item it;
    it.label = kinds[i % kinds.size()] + QLatin1Char(' ') + trades[(i / 4) % trades.size()] + QLatin1Char(' ') +
               QString::number(i);
    it.extra = {QStringLiteral("12%1").arg(i, 7, 10, QLatin1Char('0')), places[(i * 7) % places.size()],
                streets[(i * 3) % streets.size()] + QLatin1Char(' ') + QString::number(i % 90 + 1)};
    items.push_back(it);
  }
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::vector<Item> items = generateItems(3000);

  QElapsedTimer prepareTimer;
  prepareTimer.start();
  std::vector<SearchHaystack> haystacks;
  haystacks.reserve(items.size());
  for (const Item& it : items) haystacks.push_back(prepareSearchHaystack(QStringList{it.label} + it.extra));
  const double prepareUs = double(prepareTimer.nsecsElapsed()) / 1000.0;

  const QString typed = QStringLiteral("berufgenossenschaft mannheim");
  std::printf("3000 items, haystacks prepared once in %.0f µs; %d rounds per keystroke\n", prepareUs, rounds);
  std::printf("%-30s %8s %12s %12s %8s\n", "query", "matches", "tokens µs", "contains µs", "ratio");
  volatile int sink = 0;
  double worstUs = 0;
  for (int len = 1; len <= typed.size(); ++len) {
    const QString query = typed.left(len);
    int matches = 0;
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < rounds; ++r) {
      const SearchTokens tokens = searchTokens(query);
      matches = 0;
      for (const SearchHaystack& h : haystacks)
        if (matchesAllTokens(tokens, h)) ++matches;
    }
    const double tokenUs = double(t.nsecsElapsed()) / 1000.0 / rounds;
    worstUs = std::max(worstUs, tokenUs);
    const QString lower = query.trimmed().toLower();
    t.restart();
    for (int r = 0; r < rounds; ++r) {
      int plain = 0;
      for (const Item& it : items)
        if (it.label.contains(lower, Qt::CaseInsensitive)) ++plain;
      sink = sink + plain;
    }
    const double containsUs = double(t.nsecsElapsed()) / 1000.0 / rounds;
    std::printf("%-30s %8d %12.1f %12.1f %8.2f\n", qPrintable(QLatin1Char('"') + query + QLatin1Char('"')), matches,
                tokenUs, containsUs, containsUs > 0 ? tokenUs / containsUs : 0.0);
  }
  // "Well below a frame": judged as a quarter of one (4 ms), which leaves the
  // list's repaint the rest.
  std::printf("PICKER FILTER keystroke_us=%.1f%s\n", worstUs,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a keystroke well below a frame (under 4 ms)"),
                                                 worstUs < 4000, QStringLiteral("%1 µs").arg(worstUs, 0, 'f', 1))));
  return sink == -1;
}
