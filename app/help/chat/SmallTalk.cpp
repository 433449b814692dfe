/*
 * Sorts a typed German message into kinds of small talk by fixed word lists, spaced phrases and
 * regular expressions, and holds the fixed replies. The message tests work on the result of
 * normaliseUtterance, lower-case words with a space at both ends, because phrases and patterns
 * bring their own spaces as word borders. utteranceWords cuts that text into words again for exact
 * and prefix tests. Question marks and emoji do not survive normalising, so tests that need them
 * also look at the raw message. The tests can overlap: "Du nervst" is both an insult and a
 * complaint about hints, and nothing here ranks them.
 */
#include "help/chat/SmallTalk.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace tolvane::help {

namespace {

using Words = std::initializer_list<const char*>;

// Compares whole words, so an inflected form counts only if the list spells it out, as "blöder"
// stands beside "blöd".
bool inList(const QString& word, Words list) {
  return std::any_of(list.begin(), list.end(), [&](const char* w) { return word == QString::fromUtf8(w); });
}

// Prefix test for words with many endings: the stem "scheiß" also catches "scheißegal".
bool startsWithAny(const QString& word, Words stems) {
  return std::any_of(stems.begin(), stems.end(), [&](const char* s) { return word.startsWith(QString::fromUtf8(s)); });
}

// A plain substring search. Phrases meant as whole words need a space at both ends: without them "
// nervt " would also be found inside "genervt".
bool containsAny(const QString& text, Words phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](const char* p) { return text.contains(QString::fromUtf8(p)); });
}

// The key is the address of the source, not its characters, so pass constants that live for the
// whole run; a reused buffer would bring back the pattern of its earlier content. Each thread
// fills its own table and needs no lock. Use the returned reference at once, since a later
// insertion may move the entries.
const QRegularExpression& pattern(const char* source) {
  // One compiled pattern per source text, kept for the run.
  static thread_local QHash<const char*, QRegularExpression> compiled;
  auto it = compiled.find(source);
  if (it == compiled.end()) it = compiled.insert(source, QRegularExpression(QString::fromUtf8(source)));
  return *it;
}

bool matches(const char* source, const QString& text) { return pattern(source).match(text).hasMatch(); }

constexpr Words kInsultPhrases = {" du nervst ",        " halt die klappe ", " halts maul ",          " ich hasse dich ",
                                  " du bist schlecht ", " du bist mies ",    " du bist schrecklich "};
constexpr Words kInsultWords = {"blöd",      "blöde",      "blöder",     "blödes",   "bloed",     "dumm",
                                "dumme",     "dummer",     "dummes",     "dummkopf", "doof",      "doofe",
                                "doofer",    "idiot",      "idioten",    "idiotisch", "nutzlos",  "nutzlose",
                                "nutzloser", "nutzloses",  "bescheuert", "bescheuerte", "beschissen", "beschissene",
                                "trottel",   "depp",       "versager",   "unfähig",  "kacke"};
constexpr Words kInsultStems = {"scheiß", "scheiss", "arschloch", "vollidiot"};

// Needs normalised text, as it starts and ends with a space. After an opening such as "du bist",
// any run of filler words may precede the verdict, so "du bist echt total mies" matches. The
// fillers include "nicht" and "kein", which is why isInsult also asks kNegatedInsultPattern.
constexpr const char* kInsultPattern =
    " (?:(?:du bist|bist du|du warst|warst du|tol ist|tol du bist|die hilfe ist|diese hilfe ist|deine antwort(?:en)? "
    "(?:ist|sind|war|waren)|das war|das ist|du kannst das|du machst das) "
    "(?:(?:so|echt|wirklich|total|voll|ganz|ziemlich|richtig|einfach|sehr|mega|super|extrem|absolut|komplett|doch|halt|"
    "eh|ja|schon|ganz schön|gar|überhaupt|nicht|kein|keine)\\s+)*(?:ein |eine |der |die |das |so ein |so eine )?"
    "(?:schlecht|schlechter|schlechteste|mies|miserabel|blöd|bloed|dumm|doof|nutzlos|unbrauchbar|schrecklich|furchtbar|"
    "grottig|grauenhaft|katastrophal|lahm|peinlich|hässlich|nervig|unfähig|inkompetent|überflüssig|sinnlos|wertlos|"
    "scheiße|scheisse|scheiß|kacke|mist|müll|schrott|bescheuert|dämlich|hohl|strohdumm|ahnungslos|lächerlich|erbärmlich|"
    "armselig|unnütz|bekloppt|zum kotzen|witz|idiot|trottel|depp|vollidiot|loser|versager|totalausfall|reinfall|zu "
    "nichts zu gebrauchen|keine hilfe|schlimmste|letzte)|ich hasse dich|ich kann dich nicht leiden|du nervst|du gehst "
    "mir auf die nerven|halt die klappe|halts maul|halt dein maul|halt die fresse|verpiss dich|hau ab|geh "
    "weg|verschwinde|du kannst nichts|du taugst nichts|du bist zu nichts zu gebrauchen|du hilfst (?:mir )?(?:gar "
    "|überhaupt |kein bisschen )?nicht|was für ein (?:mist|müll|schrott|scheiß|blödsinn|quatsch|mistding)|blöde[rs]? "
    "(?:ding|teil|programm|kiste|bot)|dumme[rs]? (?:ding|teil|programm|kiste|bot)) ";
// Withdraws a match of kInsultPattern: "das ist nicht schlecht" matches there with "nicht" as a
// filler, and here through " nicht schlecht ".
constexpr const char* kNegatedInsultPattern = " (?:nicht|gar nicht|kein|keine) (?:so )?(?:schlecht|mies|blöd|dumm|doof|nutzlos|übel) ";

constexpr Words kNegations = {"nicht", "nich", "net", "kein", "keine", "keinen", "keiner", "nie", "niemals", "garnicht"};
// Dropped by isPraisePhrase together with the negations, so "hat mir gar nicht geholfen" shrinks
// to "hat mir geholfen".
constexpr Words kIntensifiers = {"gar", "so", "wirklich", "überhaupt", "echt", "sehr"};
constexpr Words kPraisePhrases = {
    " du bist toll ",     " du bist super ",     " du bist klasse ",   " du bist spitze ", " du bist großartig ",
    " du bist genial ",   " du bist süß ",       " du bist niedlich ", " du bist lieb ",   " du bist der beste ",
    " du bist die beste ", " du bist hilfreich ", " du bist cool ",     " bist du süß ",    " wie süß ",
    " gut gemacht ",      " toll gemacht ",      " super gemacht ",    " ich mag dich ",   " hab dich lieb ",
    " ich liebe dich ",   " super hilfe ",       " tolle hilfe ",      " toller job ",     " super tol ",
    " toll tol ",         " braver tol ",        " guter tol "};
// Uses the same openings and fillers as kInsultPattern, "nicht" among them. A match says that
// praising words are there, not that they are meant as praise.
constexpr const char* kPraisePattern =
    " (?:(?:du bist|bist du|du warst|warst du|tol ist|tol du bist|die hilfe ist|diese hilfe ist|deine antwort(?:en)? "
    "(?:ist|sind|war|waren)|das war|das ist|du kannst das|du machst das) "
    "(?:(?:so|echt|wirklich|total|voll|ganz|ziemlich|richtig|einfach|sehr|mega|super|extrem|absolut|komplett|doch|halt|"
    "eh|ja|schon|ganz schön|gar|überhaupt|nicht|kein|keine)\\s+)*(?:ein |eine |der |die |das |mein |meine |so ein |so "
    "eine )?(?:toll|super|klasse|spitze|großartig|grossartig|genial|süß|suess|niedlich|lieb|hilfreich|cool|nett|schlau|"
    "klug|clever|smart|beste|bester|schatz|held|heldin|knuffig|witzig|lustig|gut|perfekt|prima|wunderbar|fantastisch|"
    "phantastisch|hammer|traum|gold wert|goldwert|unschlagbar|brillant|top|stark|herzig|putzig|spitzenklasse|weltklasse|"
    "sensationell|grandios|der knaller|ein schatz|ein engel|engel|liebling)|(?:gut|toll|super|klasse|prima|perfekt|"
    "stark|spitze|sauber|hervorragend|wunderbar|top) (?:gemacht|erklärt|geholfen|gelöst)|ich mag dich|ich liebe dich|"
    "hab dich lieb|hab dich gern|ich hab dich lieb|ich hab dich gern|gute arbeit|weiter so|respekt|chapeau|bravo|du "
    "rockst|läuft bei dir|(?:sehr|echt|super|mega|total|wirklich) hilfreich|(?:hat|hast) (?:mir )?(?:sehr |super |echt "
    "|total |wirklich |enorm )?geholfen|das hilft (?:mir )?(?:sehr|super|enorm|echt)|super hilfe|tolle hilfe|klasse "
    "hilfe|tolle arbeit|toller job|super tol|toll tol|braver tol|guter tol|lieber tol|bester tol) ";
// Searched in the raw message, because normalising removes them. The heart is the bare U+2764, so
// it is found with or without a variation selector behind it.
constexpr Words kPraiseSymbols = {"\U0001F44D", "\u2764", "\U0001F60D", "\U0001F970", "\U0001F60A",
                                  "\U0001F64F", "\U0001F49A", "\U0001F929", "\U0001F44F", "\U0001F4AA"};
// On their own these words count only in a message of at most six words without a question mark;
// in longer text they say little about Tol.
constexpr Words kShortPraise = {"super",     "toll",    "klasse", "spitze",    "genial", "perfekt", "cool",
                                "hilfreich", "prima",   "wunderbar", "großartig", "mega", "top",     "stark"};
constexpr const char* kThanksPattern =
    " (?:danke|dankeschön|dankeschoen|danke schön|danke schoen|vielen dank|besten dank|herzlichen dank|tausend "
    "dank|lieben dank|großes danke|merci|thx|thanks|thank you|dank dir|ich danke dir|danke vielmals|vergelts "
    "gott|danke sehr) ";
constexpr Words kThanksWords = {"danke", "dankeschön", "dankeschoen", "merci", "thx", "thanks"};
// Holds companions such as "sehr" and "tol" that are no thanks by themselves. The list means
// something only after isThanks has passed: "super tol" consists entirely of its words.
constexpr Words kPureThanksWords = {"danke", "dankeschön", "dankeschoen", "merci", "thx",   "thanks",
                                    "vielen", "dank",       "herzlichen", "besten", "schön", "tol",
                                    "dir",   "ihnen",      "sehr",       "super",  "lieben", "tausend"};
constexpr Words kGreetingWords = {"hallo", "hi", "hey", "moin", "moinmoin", "servus", "huhu", "hallöchen", "halli",
                                  "grüezi", "tach", "na"};
constexpr Words kGreetingPhrases = {"guten morgen", "guten tag", "guten abend", "grüß dich",
                                    "grüß gott",    "grüße dich", "schönen guten"};
constexpr Words kGoBackPhrases = {" an deinen platz ",  " auf deinen platz ",  " an deinem platz ",
                                  " auf deinem platz ", " in deine ecke ",     " zurück in die ecke ",
                                  " ab in die ecke ",   " ab an deinen platz "};
constexpr Words kGoBackWords = {"tol", "bitte", "geh", "gehe", "lauf", "flieg", "komm", "wieder", "jetzt", "mal",
                                "zurück", "zurueck", "danke"};
constexpr Words kHintComplaints = {" nervst ",           " nervt ",           " nervig ",           " nerv mich ",
                                   " nervtötend ",       " halt die klappe ", " lass mich in ruhe ", " sei still ",
                                   " hinweise aus ",     " hinweise ausschalten ", " hinweise abschalten ",
                                   " keine hinweise ",   " tipps aus ",       " tipps ausschalten ", " keine tipps ",
                                   " weniger hinweise ", " weniger tipps "};
// Matched as whole words, so "neuer Patient" does not count as a question about news. "Neuerungen"
// is caught by a stem instead.
constexpr Words kWhatsNewWords = {"neu", "neues", "neuigkeiten", "changelog"};
constexpr Words kWhatsNewStems = {"neuerung", "update", "aktualisier", "version", "änderung", "geändert"};

}  // namespace

QString normaliseUtterance(const QString& text) {
  // Digits and punctuation separate words, so "2 Termine!" becomes " termine ". Hyphen and
  // apostrophe stay inside a word: "Rezept-Scan" gives " rezept-scan ".
  static const QRegularExpression separators(QStringLiteral("[^a-zäöüßéèáàçñ'-]+"));
  const QStringList words = text.toLower().split(separators, Qt::SkipEmptyParts);
  // Empty input gives two spaces, in which no phrase is found and which split into no words.
  return QLatin1Char(' ') + words.join(QLatin1Char(' ')) + QLatin1Char(' ');
}

QStringList utteranceWords(const QString& normalised) {
  return normalised.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool hasNegation(const QString& normalised) {
  const QStringList words = utteranceWords(normalised);
  return std::any_of(words.cbegin(), words.cend(), [](const QString& w) { return inList(w, kNegations); });
}

// Tests the text as it is and once more without negations and intensifiers. "Das hat mir nicht
// geholfen" matches only in the second form, " das hat mir geholfen ". The result is therefore
// true for negated praise as well, and callers have to ask hasNegation themselves.
bool isPraisePhrase(const QString& normalised) {
  QStringList kept;
  for (const QString& w : utteranceWords(normalised))
    if (!inList(w, kNegations) && !inList(w, kIntensifiers)) kept << w;
  const QString stripped = QLatin1Char(' ') + kept.join(QLatin1Char(' ')) + QLatin1Char(' ');
  for (const QString& text : {normalised, stripped})
    if (containsAny(text, kPraisePhrases) || matches(kPraisePattern, text)) return true;
  return false;
}

bool isInsult(const QString& message) {
  const QString n = normaliseUtterance(message);
  if (containsAny(n, kInsultPhrases)) return true;
  // Negated praise counts as an insult: "du bist nicht toll" has a negation and still fits the
  // praise pattern.
  if (hasNegation(n) && isPraisePhrase(n)) return true;
  if (matches(kInsultPattern, n) && !matches(kNegatedInsultPattern, n)) return true;
  // Single words count wherever they stand. This is also reached when the negated pattern matched,
  // which withdraws that one match but does not clear the message.
  const QStringList words = utteranceWords(n);
  return std::any_of(words.cbegin(), words.cend(),
                     [](const QString& w) { return inList(w, kInsultWords) || startsWithAny(w, kInsultStems); });
}

bool isGreeting(const QString& message) {
  const QStringList words = utteranceWords(normaliseUtterance(message));
  if (words.isEmpty() || words.first().isEmpty()) return false;
  // "Na" greets in a short message such as "Na, Tol"; with four or more words, as in "na dann zeig
  // mal", it is taken as the start of a sentence.
  if (inList(words.first(), kGreetingWords) && !(words.first() == QLatin1String("na") && words.size() >= 4))
    return true;
  // Three words are enough to hold any greeting phrase. "Schönen guten Tag zusammen" is cut to
  // "schönen guten tag" and recognised by its beginning.
  const QString start = words.mid(0, 3).join(QLatin1Char(' '));
  for (const char* phrase : kGreetingPhrases)
    if (start.startsWith(QString::fromUtf8(phrase))) return true;
  return false;
}

bool isGoBackCommand(const QString& message) {
  // Asked of the raw message, since the mark is gone after normalising. "Bist du an deinem Platz?"
  // must not send Tol away.
  if (message.contains(QLatin1Char('?'))) return false;
  const QString n = normaliseUtterance(message);
  const QStringList words = utteranceWords(n);
  // Checked before the phrases, so a longer text that merely mentions the place is not taken as a
  // command.
  if (words.size() > 8) return false;
  if (containsAny(n, kGoBackPhrases)) return true;
  // A bare "zurück" is a command only if every other word belongs to one too: "Geh bitte zurück"
  // passes, "zurück zum Kalender" fails at "zum".
  if (words.contains(QStringLiteral("zurück")) || words.contains(QStringLiteral("zurueck")))
    return std::all_of(words.cbegin(), words.cend(), [](const QString& w) { return inList(w, kGoBackWords); });
  return false;
}

bool isHintComplaint(const QString& message) { return containsAny(normaliseUtterance(message), kHintComplaints); }

bool isPraise(const QString& message) {
  const QString n = normaliseUtterance(message);
  // Has to come first: "nicht hilfreich" would otherwise be accepted below through the short word
  // "hilfreich".
  if (hasNegation(n)) return false;
  if (isPraisePhrase(n)) return true;
  if (containsAny(message, kPraiseSymbols)) return true;
  const QStringList words = utteranceWords(n);
  if (!message.contains(QLatin1Char('?')) && words.size() <= 6)
    return std::any_of(words.cbegin(), words.cend(), [](const QString& w) { return inList(w, kShortPraise); });
  return false;
}

bool isThanks(const QString& message) {
  const QString n = normaliseUtterance(message);
  // "Dank" alone is in neither test, so "dank der neuen Version" is not read as thanks.
  if (matches(kThanksPattern, n) || n.contains(QStringLiteral(" vielen dank "))) return true;
  const QStringList words = utteranceWords(n);
  return std::any_of(words.cbegin(), words.cend(), [](const QString& w) { return inList(w, kThanksWords); });
}

bool isPureThanks(const QString& message) {
  // The isThanks check also keeps out a message without words, for which all_of below would be
  // true.
  if (!isThanks(message) || message.contains(QLatin1Char('?'))) return false;
  const QStringList words = utteranceWords(normaliseUtterance(message));
  // One foreign word is enough to fail: "Danke, wo ist der Kalender" stops at "wo", so the request
  // in it is not lost.
  return std::all_of(words.cbegin(), words.cend(), [](const QString& w) { return inList(w, kPureThanksWords); });
}

bool asksWhatsNew(const QString& message) {
  const QStringList words = utteranceWords(normaliseUtterance(message));
  return std::any_of(words.cbegin(), words.cend(),
                     [](const QString& w) { return inList(w, kWhatsNewWords) || startsWithAny(w, kWhatsNewStems); });
}

QString goBackReply() { return QStringLiteral("Jawohl! Ich gehe zurück an meinen Platz."); }
QString hintComplaintReply() {
  return QStringLiteral(
      "Entschuldige, ich wollte nicht stören. Soll ich mich gar nicht mehr von selbst melden oder nur seltener? "
      "Fragen kannst du mich trotzdem jederzeit.");
}
QString praiseReply() {
  return QStringLiteral("Oh, danke! Das freut mich wirklich. Sag Bescheid, wenn ich dir noch bei etwas helfen kann.");
}
QString pureThanksReply() { return QStringLiteral("Gern geschehen! Frag mich jederzeit wieder."); }

}  // namespace tolvane::help
