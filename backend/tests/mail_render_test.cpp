// The branded document the backend stores for a practice's e-mail. Its
// sample is kept as a file that the application's preview reading is
// tested against too, so that writer and reader cannot drift apart; a
// real HTML parser (Python's html.parser) checks the structure the reading
// relies on.

#include "mail/MailRender.h"
#include "mail_read_back.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Holds renderBrandedMail() against expectations from two sides with the same input: as a whole
// text against a stored file, and element by element through a Python parser run as a child
// process. sampleMail() feeds both, so a change to it alters the stored file as well as the values
// expected from the parser. The last test covers the two helpers for colours and appointment lines
// with inputs of their own.
const QString kSharedSample =
    QStringLiteral(TOLVANE_TEST_DATA "/../../../app/communication/tests/data/branded_email.html");

// The values are constants, with no clock or random part, because the rendered text is compared
// with a stored copy. Several are chosen for a later expectation: the capitals in the colour, the
// spaces in the phone number, the angle brackets and ampersand in the text.
BrandedMail sampleMail() {
  BrandedMail m;
  m.practiceName = QStringLiteral("Praxis Sonne");
  m.brandColor = QStringLiteral("#235B53");
  m.logoUrl = QStringLiteral("https://praxis-sonne.example/logo.png");
  m.phone = QStringLiteral("0731 123 45 67");
  m.website = QStringLiteral("www.praxis-sonne.example");
  m.kicker = QStringLiteral("Terminänderung");
  m.heading = QStringLiteral("Ihre Termine haben sich geändert");
  m.text = QStringLiteral(
      "Guten Tag,\n\nIhre Termine haben sich geändert:\n\n"
      "- 24.03.2026, 14:30 Uhr bei Tina\n"
      "- 26.03.2026, 09:00 Uhr bei Tina (bisher 25.03.2026, 10:00 Uhr)\n"
      "- Abgesagt: 27.03.2026, 11:15 Uhr bei Jonas\n\n"
      "Bei Fragen melden Sie sich gern bei uns.\nIhr Team <Sonne> & Co.");
  // Filled by position: the fifth value is the earlier time, given only for the moved appointment,
  // and the last is the status. Their order matters, since the parser test expects NEU,
  // VERSCHOBEN, ABGESAGT in this sequence.
  m.appointments = {
      {QStringLiteral("Di"), QStringLiteral("24.03.2026"), QStringLiteral("14:30 Uhr"), QStringLiteral("bei Tina"), {},
       QStringLiteral("new")},
      {QStringLiteral("Do"), QStringLiteral("26.03.2026"), QStringLiteral("09:00 Uhr"), QStringLiteral("bei Tina"),
       QStringLiteral("25.03.2026, 10:00 Uhr"), QStringLiteral("moved")},
      {QStringLiteral("Fr"), QStringLiteral("27.03.2026"), QStringLiteral("11:15 Uhr"), QStringLiteral("bei Jonas"), {},
       QStringLiteral("canceled")},
  };
  // The parser script recognises the button by a link ending in /bogen, so this address and the
  // script have to change together.
  m.callout = BrandedCallout{QStringLiteral("Bitte vorab"), QStringLiteral("Füllen Sie den Anamnesebogen aus."),
                             QStringLiteral("Zum Bogen"), QStringLiteral("https://praxis-sonne.example/bogen")};
  m.footerNote = QStringLiteral("Diese E-Mail wurde automatisch versandt.");
  return m;
}

TEST(MailRender, TheSharedSampleIsWhatTheRendererWrites) {
  const QString html = renderBrandedMail(sampleMail());
  // Only the presence of the variable counts, so a value of 0 rewrites the file too. The
  // comparison below then reads what was just written, which means such a run says nothing about
  // drift.
  if (qEnvironmentVariableIsSet("TOLVANE_WRITE_MAIL_SAMPLE")) {
    // Lives only inside this block: its destructor flushes and closes the file before it is opened
    // again for reading below.
    QFile out(kSharedSample);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(html.toUtf8());
  }
  QFile in(kSharedSample);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << kSharedSample.toStdString();
  // Neither side is opened in text mode, so line ends count as well: a stored copy with converted
  // line ends no longer matches.
  EXPECT_EQ(QString::fromUtf8(in.readAll()), html)
      << "the renderer changed: look at the preview reading, then write the sample anew with "
         "TOLVANE_WRITE_MAIL_SAMPLE=1";
}

TEST(MailRender, AnHtmlParserFindsTheStructureThePreviewReads) {
  QProcess p;
  // The script keeps a stack of open tags so that the h1 can look up its parent's bgcolor; br, img
  // and meta are left off it because no end tag would remove them. `grab` names the slot for the
  // next text. Most slots take one piece and let go, while a status cell collects until its td
  // closes.
  p.start(systemPython(), {QStringLiteral("-c"), QStringLiteral(
      "import sys, json\n"
      "from html.parser import HTMLParser\n"
      "class P(HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(); self.stack = []; self.out = {'dt': 0, 'h1_parent_bgcolor': None, 'tel': [],\n"
      "            'note': None, 'credit': None, 'hidden': 0, 'wrap': 0, 'doctype': None, 'status': [], 'cta': None}\n"
      "        self.grab = None\n"
      "    def handle_decl(self, d): self.out['doctype'] = d\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        a = dict(attrs)\n"
      "        if tag == 'h1' and self.stack: self.out['h1_parent_bgcolor'] = self.stack[-1][1].get('bgcolor')\n"
      "        if tag == 'table' and a.get('class') == 'wrap': self.out['wrap'] += 1\n"
      "        if tag == 'td' and a.get('class') == 'dt': self.out['dt'] += 1\n"
      "        if tag == 'td' and a.get('class') == 'st': self.grab = 'status'\n"
      "        if tag == 'a' and a.get('href', '').startswith('tel:'): self.out['tel'].append(a['href'])\n"
      "        if tag == 'a' and a.get('href', '').endswith('/bogen'): self.grab = 'cta'\n"
      "        if tag == 'p' and 'font-size:13px' in a.get('style', ''): self.grab = 'note'\n"
      "        if a.get('class') == 'tv-credit': self.grab = 'credit'\n"
      "        if tag == 'span' and a.get('style', '').startswith('display:none'): self.out['hidden'] += 1\n"
      "        if tag not in ('br', 'img', 'meta'): self.stack.append((tag, a))\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag == 'td' and self.grab == 'status': self.grab = None\n"
      "        while self.stack and self.stack[-1][0] != tag: self.stack.pop()\n"
      "        if self.stack: self.stack.pop()\n"
      "    def handle_data(self, d):\n"
      "        if self.grab == 'status': self.out['status'].append(d)\n"
      "        elif self.grab: self.out[self.grab] = d; self.grab = None\n"
      "p = P(); p.feed(sys.stdin.read()); print(json.dumps(p.out))\n")});
  ASSERT_TRUE(p.waitForStarted());
  const QString html = renderBrandedMail(sampleMail());
  ASSERT_TRUE(html.startsWith(QStringLiteral("<!doctype html>")));
  p.write(html.toUtf8());
  // The script reads its input to the end before parsing; without this end of input it would wait
  // on, and waitForFinished would run into its 30 seconds.
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(30000));
  // Output that cannot be parsed becomes a null value, so the next assertion fails and prints what
  // Python wrote to its error channel.
  const Json got = parseJsonText(QString::fromUtf8(p.readAllStandardOutput())).value_or(Json());
  ASSERT_TRUE(got.is_object()) << p.readAllStandardError().toStdString();
  EXPECT_EQ(got["doctype"], Json("doctype html"));
  EXPECT_EQ(got["wrap"], Json(1));
  // Given as #235B53 and expected in lower case, on the element directly around the h1.
  EXPECT_EQ(got["h1_parent_bgcolor"], Json("#235b53"));
  EXPECT_EQ(got["dt"], Json(3));
  EXPECT_EQ(got["status"], Json::array({"NEU", "VERSCHOBEN", "ABGESAGT"}));
  // The spaces of "0731 123 45 67" are gone in the link, and comparing the whole array also
  // demands that there is just one such link.
  EXPECT_EQ(got["tel"], Json::array({"tel:07311234567"}));
  EXPECT_EQ(got["cta"], Json("Zum Bogen"));
  EXPECT_EQ(got["note"], Json("Diese E-Mail wurde automatisch versandt."));
  EXPECT_EQ(got["credit"], Json("Termine verwaltet mit Tolvane"));
  EXPECT_EQ(got["hidden"], Json(1));
  // Texts are escaped, links other than http(s), mailto and tel are left out.
  EXPECT_TRUE(html.contains(QStringLiteral("Ihr Team &lt;Sonne&gt; &amp; Co.")));
  BrandedMail hostile = sampleMail();
  hostile.callout->url = QStringLiteral("javascript:alert(1)");
  hostile.logoUrl = QStringLiteral("file:///etc/passwd");
  const QString safe = renderBrandedMail(hostile);
  // The search covers the whole document, so the scheme may appear neither in an attribute nor in
  // a visible text.
  EXPECT_FALSE(safe.contains(QStringLiteral("javascript:")));
  EXPECT_FALSE(safe.contains(QStringLiteral("file:")));
}

TEST(MailRender, BrandColoursAndAppointmentLines) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The leading # may be missing, capitals are lowered, and the short form doubles its digits:
  // #fa0 becomes #ffaa00. A colour name, five digits or nothing at all give an empty string.
  const Case colours[] = {{"#235B53", "#235b53"}, {"235b53", "#235b53"}, {"#fa0", "#ffaa00"},
                          {"red", ""},           {"#12345", ""},        {"", ""}};
  for (const Case& c : colours)
    EXPECT_EQ(normalisedBrandColor(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
  // A mail with no field set still renders, with this colour as the fallback.
  EXPECT_TRUE(renderBrandedMail(BrandedMail{}).contains(QStringLiteral("bgcolor=\"#235b53\"")));
  // A date directly after the dash is accepted, also behind "Abgesagt:", with a one-digit hour and
  // with text after the time. A weekday before the date is not.
  EXPECT_TRUE(isAppointmentLine(QStringLiteral("- 24.03.2026, 14:30 Uhr (Tina)")));
  EXPECT_TRUE(isAppointmentLine(QStringLiteral("- Abgesagt: 27.03.2026, 9:15 Uhr")));
  EXPECT_FALSE(isAppointmentLine(QStringLiteral("- Mo., 24.03.2026, 14:30 Uhr")));
}

}  // namespace
