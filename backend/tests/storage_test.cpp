// File storage of the local backend: buckets on disk, the practice rule,
// path checks, signed and public links.
#include "backend_fixture.h"
#include "storage/Storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

// Fixture for the storage tests. The helpers go through the server's HTTP interface, so a test
// sees the status, body and headers a client would get, while patients, staff and role rights are
// set up directly on the backend. The fixture fx and the session token come from BackendTest;
// paths under office() belong to the practice of that token.
class StorageTest : public BackendTest {
 protected:
  // The path goes into the URL as it is given, so a caller must percent-encode names that need it.
  // Without upsert the header is still sent, as "false", and an existing object is then answered
  // with 409 instead of being replaced.
  HttpResult upload(const QString& bucket, const QString& path, const QByteArray& bytes, const QString& tok,
                    bool upsert = false, const QByteArray& type = "image/png") {
    // Both values are filled in by one arg() call, so a sequence such as "%20" or "%28" in an
    // encoded path is not taken for a further place marker.
    return fx.request("POST", QStringLiteral("/storage/v1/object/%1/%2").arg(bucket, path), bytes, tok,
                      {{"Content-Type", type}, {"x-upsert", upsert ? "true" : "false"}});
  }
  // An empty token stands for a caller without a session. A refused read is answered with 404,
  // where an upload without a session gets 401.
  HttpResult download(const QString& bucket, const QString& path, const QString& tok) {
    return fx.request("GET", QStringLiteral("/storage/v1/object/%1/%2").arg(bucket, path), {}, tok);
  }
  // The practice's id as text. It is the first segment of most object paths here, and the server
  // decides by it whose object a path names.
  QString office() const { return QString::number(fx.officeId()); }
  // The link a client builds from a signed path: encoded as JavaScript's
  // encodeURI does, which the JavaScript client applies.
  static QString linkOf(const QString& signedPath) {
    // The listed characters stay as they are, so the slashes, the "?" and the "=" of the token
    // query survive. The percent sign is not listed and is encoded itself: "/a b 5%?token=x"
    // becomes "/a%20b%205%25?token=x". The input must therefore be the unencoded path, or it would
    // be encoded twice.
    return QString::fromLatin1(QUrl::toPercentEncoding(signedPath, ";,/?:@&=+$!*'()#"));
  }
  // Sends a ready-made form body to the documents bucket. The content type is passed in whole, so
  // that a test can leave out the boundary or name a wrong one. Overwriting is allowed, so a
  // refusal comes from the form and not from an object that already has the name.
  HttpResult formUpload(const QString& path, const QByteArray& contentType, const QByteArray& body) {
    return fx.request("POST", QStringLiteral("/storage/v1/object/documents/%1").arg(path), body, token,
                      {{"Content-Type", contentType}, {"x-upsert", "true"}});
  }
  // Inserts a new patient row on every call and returns its id. Paths that name a patient are
  // checked against the practice of that row, so the row must exist before the upload.
  qint64 patientOf(qint64 officeId) {
    return fx.backend().insertRow("patient", Json{{"office_id", officeId}, {"last_name", "X"}})["id"].get<qint64>();
  }
};

// Checks the path rule alone, without a server: checkedPath gives a value for an accepted path and
// none for a refused one.
TEST(StoragePathTest, AcceptsBucketRelativePathsOnly) {
  struct Case {
    const char* path;
    bool ok;
  };
  // Refused are empty paths, leading slashes, empty segments (also the one after a trailing
  // slash), the segments "." and "..", backslashes, drive letters and control characters. A hex
  // escape takes in every hex digit that follows it, so the last path is "a/" and the one control
  // character 0x1B.
  for (const Case& c : {Case{"patients/7/12", true}, Case{"1/invoices/2026/1.pdf", true}, Case{"a b/ä.png", true},
                        Case{"", false}, Case{"/abs/path", false}, Case{"a//b", false}, Case{"a/", false},
                        Case{"../x", false}, Case{"a/../b", false}, Case{"a/./b", false}, Case{"..", false},
                        Case{"a\\b", false}, Case{"c:/x", false}, Case{"a/\x01b", false}}) {
    EXPECT_EQ(Storage::checkedPath(QString::fromUtf8(c.path)).has_value(), c.ok) << c.path;
  }
}

TEST_F(StorageTest, UploadAndDownloadWithinThePractice) {
  const QString path = office() + "/logos/a.png";
  const auto up = upload("images", path, "PNGDATA", token);
  ASSERT_EQ(up.status, 200) << up.body.toStdString();
  // The key in the answer starts with the bucket: a file stored as "1/logos/a.png" is reported as
  // "images/1/logos/a.png".
  EXPECT_EQ(up.json()["Key"], toStd("images/" + path));

  const auto got = download("images", path, token);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, QByteArray("PNGDATA"));
  EXPECT_EQ(got.header("content-type"), QByteArray("image/png"));

  // Another practice, the public key alone and the service.
  const auto b = fx.createPractice("b@praxis-b.test", "passwort-b-123");
  // A caller who may not read the object gets the same 404 as for an object that does not exist,
  // so the answer does not give away that there is one.
  EXPECT_EQ(download("images", path, fx.signIn(b)).status, 404);
  EXPECT_EQ(download("images", path, {}).status, 404);
  EXPECT_EQ(download("images", path, fx.serviceKey()).status, 200);
  EXPECT_EQ(upload("images", path, "x", {}).status, 401);
}

// A path must lead to the caller's practice, either by an office id or by a patient id. The
// patients exist in both practices, so that a refusal can be told from a patient who is merely
// unknown.
TEST_F(StorageTest, PathsNameTheirPractice) {
  const auto b = fx.createPractice("b@praxis-b.test", "passwort-b-123");
  const qint64 ownPatient = patientOf(fx.officeId());
  const qint64 otherPatient = patientOf(b.officeId);
  struct Case {
    QString path;
    int status;
  };
  // In the long form the office and the patient must both be the caller's; one right id next to a
  // foreign one is not enough, in either order. Also refused are a patient id that no row has, a
  // segment that is not a number, a first segment that names no practice, and the bare office id
  // with no object name behind it.
  for (const Case& c : {Case{QStringLiteral("patients/%1/5").arg(ownPatient), 200},
                        Case{QStringLiteral("patients/%1/5").arg(otherPatient), 403},
                        Case{QStringLiteral("patients/999999/5"), 403},
                        Case{QStringLiteral("patients/%1/%2/prescriptions/a.jpg").arg(fx.officeId()).arg(ownPatient), 200},
                        Case{QStringLiteral("patients/%1/%2/prescriptions/a.jpg").arg(b.officeId).arg(otherPatient), 403},
                        Case{QStringLiteral("patients/%1/%2/prescriptions/b.jpg").arg(fx.officeId()).arg(otherPatient), 403},
                        Case{QStringLiteral("patients/%1/%2/prescriptions/c.jpg").arg(b.officeId).arg(ownPatient), 403},
                        Case{QStringLiteral("patients/%1/x/prescriptions/d.jpg").arg(fx.officeId()), 403},
                        Case{QString::number(b.officeId) + "/x.png", 403}, Case{QStringLiteral("misc/x.png"), 403},
                        Case{office(), 403}}) {
    EXPECT_EQ(upload("images", c.path, "data", token).status, c.status) << c.path.toStdString();
  }
}

TEST_F(StorageTest, RefusesTraversalAndUnknownBuckets) {
  // Sent as raw HTTP, so that no client-side URL handling tidies the path.
  // The server runs on this thread: wait with the event loop, not blocking.
  auto raw = [&](const QByteArray& method, const QByteArray& target) {
    // Returns the status code of the answer, or 0 when the connection ended without one.
    QTcpSocket socket;
    QByteArray answer;
    // Declared after the socket and the answer, so it is destroyed before them. It is the context
    // of the connections below, which end with it; a signal from the socket's own destruction then
    // finds no lambda that would write to the destroyed answer.
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
      // The one byte of body matches the Content-Length, so the server has a complete request and
      // does not wait for more, for GET as well as for POST.
      socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + fx.anonKey().toUtf8() +
                   "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\nContent-Length: 1\r\n\r\nx");
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
      answer += socket.readAll();
      // The status line is enough, so the wait ends at the first line break.
      if (answer.contains("\r\n")) loop.quit();
    });
    // A connection that is closed or fails must end the wait too, or the test would hang when no
    // answer comes.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, fx.backend().port());
    loop.exec();
    // "HTTP/1.1 400 Bad Request" split at the spaces has "400" at index 1. With an empty answer
    // value(1) is an empty array, which toInt() turns into 0.
    return answer.split(' ').value(1).toInt();
  };
  const QByteArray o = office().toUtf8();
  // Plain and percent-encoded dots, an encoded slash and backslash inside a segment, an empty
  // first segment and an encoded null. From storage/images the first two would lead up to the
  // database in the data folder. The encoded forms show that the check has to look at the decoded
  // path.
  for (const QByteArray& path : {QByteArray("../../backend.sqlite"), QByteArray("%2E%2E/%2E%2E/backend.sqlite"),
                                 o + "/../x", o + "/%2e%2e/x", o + "/a%2Fb", o + "/a%5Cb", "/" + o + "/x",
                                 o + "/./x", o + "/a%00b"}) {
    EXPECT_EQ(raw("POST", "/storage/v1/object/images/" + path), 400) << path.toStdString();
    EXPECT_EQ(raw("GET", "/storage/v1/object/images/" + path), 400) << path.toStdString();
  }
  EXPECT_EQ(upload("secrets", office() + "/x", "x", token).status, 400);
  // Nothing was written outside the buckets.
  EXPECT_FALSE(QFile::exists(fx.dataDir() + "/x"));
  EXPECT_FALSE(QFile::exists(fx.dataDir() + "/storage/x"));
}

// The names used here pass the check of the path text, so the refusals have to come from what lies
// on the disk.
TEST_F(StorageTest, SymbolicLinksCannotLeadOutside) {
  QTemporaryDir outside;
  const QString linkDir = fx.dataDir() + "/storage/images/" + office();
  // No upload has been made yet, so the practice's folder is created here to hold the link.
  QDir().mkpath(linkDir);
  ASSERT_TRUE(QFile::link(outside.path(), linkDir + "/escape"));
  EXPECT_EQ(upload("images", office() + "/escape/x.png", "x", token).status, 400);
  EXPECT_FALSE(QFile::exists(outside.path() + "/x.png"));

  // A stored object whose file was swapped for a link is not served.
  ASSERT_EQ(upload("images", office() + "/y.png", "y", token).status, 200);
  // The link's target is a real file with content. With a missing target the 404 below would prove
  // nothing, as there would be nothing to serve.
  QFile secret(outside.path() + "/secret");
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("secret");
  secret.close();
  // QFile::link does not replace an existing file, so the stored one has to go first.
  QFile::remove(linkDir + "/y.png");
  ASSERT_TRUE(QFile::link(secret.fileName(), linkDir + "/y.png"));
  EXPECT_EQ(download("images", office() + "/y.png", token).status, 404);
}

TEST_F(StorageTest, OverwriteOnlyWhenAsked) {
  const QString path = office() + "/doc.pdf";
  ASSERT_EQ(upload("documents", path, "one", token).status, 200);
  EXPECT_EQ(upload("documents", path, "two", token).status, 409);
  // The refused second upload must leave the first content in place, not just report the conflict.
  EXPECT_EQ(download("documents", path, token).body, QByteArray("one"));
  EXPECT_EQ(upload("documents", path, "three", token, true).status, 200);
  EXPECT_EQ(download("documents", path, token).body, QByteArray("three"));
}

TEST_F(StorageTest, ASignedFormsImageAndRowStayAsSignedAndGoOnlyWithTheDeleteRight) {
  const PracticeAccount therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("therapeut@praxis-a.test"),
                                                            QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  const PracticeAccount reception = fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis-a.test"),
                                                            QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
  const QString therapistToken = fx.signIn(therapist), receptionToken = fx.signIn(reception);
  const qint64 patient = patientOf(fx.officeId());
  const QString image = QStringLiteral("%1/%2/signature_1.png").arg(office()).arg(patient);
  ASSERT_EQ(upload("signatures", image, "SIGNED", therapistToken).status, 200);
  // The row ties the image to a signed form through storage_path. The PDF path starts as null, so
  // that the cases below can fill it once and then fail to replace it.
  const qint64 form = fx.backend()
                          .insertRow("patient_signature", Json{{"office_id", fx.officeId()}, {"patient_id", patient},
                                                               {"document_type", "datenschutz"},
                                                               {"document_version", "1.0"},
                                                               {"storage_path", toStd(image)},
                                                               {"document_pdf_path", nullptr},
                                                               {"signed_at", "2026-12-01T10:00:00.000Z"}})["id"]
                          .get<qint64>();
  // Takes the delete right from the receptionist role only. The therapist is refused the delete
  // below as well, without an entry here.
  const auto withdrawn = [&] {
    fx.backend().updateRow("office", fx.officeId(),
                           Json{{"role_permissions", {{"receptionist", {{"delete_records", false}}}}}});
  };
  withdrawn();

  // The image: never replaced, removed only with the records' delete right.
  for (const QString& tok : {therapistToken, receptionToken, token}) {
    // Sent with upsert, so the 403 is not the conflict of an existing name. The session that may
    // do the other uploads is refused too, and so is the PUT route.
    EXPECT_EQ(upload("signatures", image, "FORGED", tok, true).status, 403);
    EXPECT_EQ(fx.request("PUT", QStringLiteral("/storage/v1/object/signatures/") + image, "FORGED", tok,
                         {{"Content-Type", "image/png"}})
                  .status,
              403);
  }
  for (const QString& tok : {therapistToken, receptionToken})
    EXPECT_EQ(fx.request("DELETE", QStringLiteral("/storage/v1/object/signatures/") + image, {}, tok).status, 403);
  EXPECT_EQ(download("signatures", image, token).body, "SIGNED");

  // The row: what was signed stays; the review and an empty PDF path may follow.
  struct Case {
    const char* what;
    Json fields;
    int status;
  };
  // The cases run in this order on the same row, and the last needs the one before it: the empty
  // PDF path takes f.pdf, after which g.pdf is refused. The other patient is a new one of the same
  // practice, so that refusal is not about a foreign practice.
  const Case cases[] = {
      {"another image", Json{{"storage_path", toStd(image) + ".neu"}}, 403},
      {"another form", Json{{"document_type", "behandlungsvertrag"}}, 403},
      {"another moment", Json{{"signed_at", "2026-12-24T10:00:00.000Z"}}, 403},
      {"another patient", Json{{"patient_id", patientOf(fx.officeId())}}, 403},
      {"the image taken away", Json{{"storage_path", nullptr}}, 403},
      {"the review", Json{{"review_status", "reviewed"}}, 200},
      {"the signed PDF filled in", Json{{"document_pdf_path", "1/forms/f.pdf"}}, 200},
      {"the signed PDF replaced", Json{{"document_pdf_path", "1/forms/g.pdf"}}, 403},
  };
  for (const Case& c : cases) {
    const HttpResult r = send("PATCH", QStringLiteral("/rest/v1/patient_signature?id=eq.%1").arg(form), c.fields,
                              therapistToken);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
  }
  // Read from the backend directly, to see that none of the refused changes reached the row.
  EXPECT_EQ(fx.backend().row("patient_signature", form)["storage_path"], Json(toStd(image)));

  // With the right the image goes.
  fx.backend().updateRow("office", fx.officeId(), Json{{"role_permissions", nullptr}});
  // The same token that was refused above now succeeds, so the right is looked up when the request
  // comes and is not fixed at sign-in.
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/storage/v1/object/signatures/") + image, {}, receptionToken).status,
            200);
  EXPECT_EQ(download("signatures", image, token).status, 404);
}

// The path is in its encoded form; the object's name has a plain space, which linkOf encodes again
// when it builds the link.
TEST_F(StorageTest, SignedLinksReadUntilTheyExpire) {
  const QString path = office() + "/scan%201.png";
  ASSERT_EQ(upload("images", path, "SCAN", token).status, 200);
  const auto sign = fx.request("POST", "/storage/v1/object/sign/images/" + path, R"({"expiresIn":60})", token);
  ASSERT_EQ(sign.status, 200) << sign.body.toStdString();
  const QString signedUrl = linkOf(fromStd(sign.json()["signedURL"].get<std::string>()));
  ASSERT_TRUE(signedUrl.startsWith("/object/sign/images/" + office() + "/scan%201.png?token="));

  // Without any key or session.
  auto open = fx.request("GET", "/storage/v1" + signedUrl, {}, {}, {{"apikey", ""}});
  EXPECT_EQ(open.status, 200);
  EXPECT_EQ(open.body, QByteArray("SCAN"));

  // The part after the first "token=", which is the bare token without the path.
  const QString tokenText = signedUrl.section("token=", 1);
  // Another object with the same token, a changed token.
  ASSERT_EQ(upload("images", office() + "/other.png", "OTHER", token).status, 200);
  // A token is valid for the object it was made for. The other object exists, so the 400 is about
  // the token and not about a missing file.
  EXPECT_EQ(fx.request("GET", "/storage/v1/object/sign/images/" + office() + "/other.png?token=" + tokenText).status, 400);
  QString tampered = tokenText;
  // An "A" becomes a "B" and anything else an "A", so the character differs from the old one
  // whatever the token holds.
  tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == 'A' ? 'B' : 'A';
  EXPECT_EQ(fx.request("GET", "/storage/v1/object/sign/images/" + path + "?token=" + tampered).status, 400);

  // Once the validity has passed.
  const qint64 later = QDateTime::currentSecsSinceEpoch() + 61;
  // Moves the storage clock instead of waiting. The link was signed for 60 seconds before this
  // time was taken, so 61 seconds on is past its end.
  fx.backend().setStorageClock([later] { return later; });
  EXPECT_EQ(fx.request("GET", "/storage/v1" + signedUrl).status, 400);
  // Takes the moved clock out again before the requests below sign anew.
  fx.backend().setStorageClock({});

  // Signing needs access to the object.
  const auto b = fx.createPractice("b@praxis-b.test", "passwort-b-123");
  EXPECT_EQ(fx.request("POST", "/storage/v1/object/sign/images/" + path, R"({"expiresIn":60})", fx.signIn(b)).status,
            404);
  EXPECT_EQ(fx.request("POST", "/storage/v1/object/sign/images/" + path, R"({"expiresIn":-1})", token).status, 400);
}

TEST_F(StorageTest, PublicLinksOnlyForThePublicBucket) {
  ASSERT_EQ(upload("branding", office() + "/logo.png", "LOGO", token).status, 200);
  ASSERT_EQ(upload("images", office() + "/private.png", "PRIVATE", token).status, 200);
  const auto pub = fx.request("GET", "/storage/v1/object/public/branding/" + office() + "/logo.png", {}, {},
                              {{"apikey", ""}});
  EXPECT_EQ(pub.status, 200);
  EXPECT_EQ(pub.body, QByteArray("LOGO"));
  // The object was stored above, so the 404 is due to the bucket and not to a missing object.
  EXPECT_EQ(fx.request("GET", "/storage/v1/object/public/images/" + office() + "/private.png").status, 404);
}

// A form as the JavaScript client sends a Blob: a text field, then the file.
TEST_F(StorageTest, FormUploadsStoreTheirFilePart) {
  // The content holds line breaks, a line that looks like a delimiter and a null byte, each of
  // which could cut a careless parse short. The length is given because a plain C string would end
  // at the null: sizeof is 36, less the closing null 35 bytes, of which 30 come before the inner
  // one.
  static const char raw[] = "line one\r\n--not-the-boundary\r\n\0tail";
  const QByteArray file(raw, sizeof raw - 1);
  // A delimiter line is two dashes and the boundary, so the four dashes in the header become six
  // here, and the last line has two more at its end. The line break before a delimiter belongs to
  // it and must not end up in the file.
  const QByteArray body = "------formdata-x\r\n"
                          "Content-Disposition: form-data; name=\"cacheControl\"\r\n\r\n"
                          "120\r\n"
                          "------formdata-x\r\n"
                          "Content-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                          "Content-Type: text/plain;charset=utf-8\r\n\r\n" +
                          file + "\r\n------formdata-x--\r\n";
  const QString path = office() + "/form.txt";
  const auto up = formUpload(path, "multipart/form-data; boundary=----formdata-x", body);
  ASSERT_EQ(up.status, 200) << up.body.toStdString();
  const auto got = download("documents", path, token);
  EXPECT_EQ(got.body, file);
  // The type is that of the file part, with its charset, and not the multipart type of the
  // request. The text field sent before the file becomes the cache header.
  EXPECT_EQ(got.header("content-type"), QByteArray("text/plain;charset=utf-8"));
  EXPECT_EQ(got.header("cache-control"), QByteArray("max-age=120"));
}

// A form it cannot read is refused, and neither stores nor replaces anything.
TEST_F(StorageTest, FormsItCannotReadAreRefused) {
  const QByteArray type = "multipart/form-data; boundary=b";
  // One file part without the closing delimiter, which the caller adds. Extra headers must end
  // with their own line break, as the empty line that closes the headers follows at once.
  auto filePart = [](const QByteArray& extraHeaders, const QByteArray& content) {
    return "--b\r\nContent-Disposition: form-data; name=\"\"; filename=\"f\"\r\n" + extraHeaders + "\r\n" + content +
           "\r\n";
  };
  struct Case {
    const char* what;
    QByteArray contentType;
    QByteArray body;
  };
  // Each case departs from a readable form in one point, so a refusal can be traced to it.
  const Case cases[] = {
      {"no boundary", "multipart/form-data", filePart({}, "DATA") + "--b--"},
      {"no closing boundary", type, "--b\r\nContent-Disposition: form-data; name=\"\"; filename=\"f\"\r\n\r\nDATA"},
      {"no file", type, "--b\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n60\r\n--b--"},
      {"two files", type, filePart({}, "ONE") + filePart({}, "TWO") + "--b--"},
      {"encoded part", type, filePart("Content-Transfer-Encoding: base64\r\n", "REFUQQ==") + "--b--"},
      {"not a form part", type, "--b\r\nContent-Type: text/plain\r\n\r\nDATA\r\n--b--"},
      {"another boundary", type, "--c\r\nContent-Disposition: form-data; name=\"\"; filename=\"f\"\r\n\r\nD\r\n--c--"},
  };
  const QString kept = office() + "/kept.txt";
  ASSERT_EQ(upload("documents", kept, "KEPT", token, true, "text/plain").status, 200);
  for (const Case& c : cases) {
    // Every case has a name of its own, "two files" giving "two-files.txt", so that an object
    // stored by one case cannot be mistaken for that of another.
    const QString fresh = office() + "/" + QString::fromLatin1(c.what).replace(' ', '-') + ".txt";
    const auto r = formUpload(fresh, c.contentType, c.body);
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_EQ(r.json()["error"], "InvalidRequest") << c.what;
    EXPECT_FALSE(r.json()["message"].get<std::string>().empty()) << c.what;
    EXPECT_EQ(download("documents", fresh, token).status, 404) << c.what;
    // This name exists and the form is sent with upsert, so an accepted form would replace the
    // content. The check after the loop covers all the cases at once.
    EXPECT_EQ(formUpload(kept, c.contentType, c.body).status, 400) << c.what;
  }
  const auto still = download("documents", kept, token);
  EXPECT_EQ(still.body, QByteArray("KEPT"));
  EXPECT_EQ(still.header("content-type"), QByteArray("text/plain"));
}

// The signed path names the object as it is; the link built from it reads it.
TEST_F(StorageTest, SignedPathsOfNamesThatNeedEncoding) {
  const QString name = QStringLiteral("Befund M\u00fcller (1) 100%.txt");
  // Encoded without exceptions, so the brackets become %28 and %29 and the percent sign %25.
  // linkOf leaves the brackets as they are; both spellings name the same object.
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name));
  ASSERT_EQ(upload("documents", office() + "/" + encoded, "BEFUND", token, false, "text/plain").status, 200);
  const auto sign = fx.request("POST", "/storage/v1/object/sign/documents/" + office() + "/" + encoded,
                               R"({"expiresIn":60})", token);
  ASSERT_EQ(sign.status, 200) << sign.body.toStdString();
  const QString signedPath = fromStd(sign.json()["signedURL"].get<std::string>());
  EXPECT_TRUE(signedPath.startsWith("/object/sign/documents/" + office() + "/" + name + "?token="))
      << signedPath.toStdString();
  const auto open = fx.request("GET", "/storage/v1" + linkOf(signedPath), {}, {}, {{"apikey", ""}});
  EXPECT_EQ(open.status, 200) << open.body.toStdString();
  EXPECT_EQ(open.body, QByteArray("BEFUND"));
}

TEST_F(StorageTest, ManyObjectsAreListedAndRemovedInOneRequestWithTheRightsOfOne) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  const QString theirs = QString::number(other.officeId) + QStringLiteral("/b.txt");
  ASSERT_EQ(upload("documents", theirs, "B", otherToken).status, 200);
  // Uploaded out of order, so that a sorted listing cannot come from the order of the uploads. The
  // file under "alt" gives a folder inside "befunde".
  for (const char* name : {"/befunde/z.txt", "/befunde/a.txt", "/befunde/alt/x.txt", "/c.txt"})
    ASSERT_EQ(upload("documents", office() + QLatin1String(name), "DATA", token, false, "text/plain").status, 200);
  const auto list = [&](const Json& body, const QString& tok) {
    return fx.request("POST", QStringLiteral("/storage/v1/object/list/documents"), jsonText(body).toUtf8(), tok);
  };
  // Names in the order of the answer, used for listings and removals alike; an item without a name
  // counts as an empty string.
  const auto names = [](const HttpResult& r) {
    std::vector<std::string> out;
    for (const Json& item : r.json()) out.push_back(item.value("name", std::string()));
    return out;
  };

  // One level below the prefix; folders once, without metadata.
  const HttpResult folder =
      list(Json{{"prefix", toStd(office() + "/befunde")}, {"limit", 100}, {"offset", 0},
                {"sortBy", {{"column", "name"}, {"order", "asc"}}}},
           token);
  ASSERT_EQ(folder.status, 200) << folder.body.toStdString();
  EXPECT_EQ(names(folder), (std::vector<std::string>{"a.txt", "alt", "z.txt"}));
  // The folder is told from a file by its null id. The size of 4 in the next check is the length
  // of "DATA".
  EXPECT_TRUE(folder.json()[1]["id"].is_null());
  EXPECT_EQ(folder.json()[0]["metadata"]["size"], Json(4));
  EXPECT_EQ(folder.json()[0]["metadata"]["mimetype"], Json("text/plain"));
  struct Case {
    const char* what;
    Json body;
    std::vector<std::string> names;
  };
  // Without sortBy the names ascend, so the page takes the second of a.txt, alt and z.txt. Another
  // practice's folder is not refused but comes back empty with status 200.
  const Case cases[] = {
      {"descending", Json{{"prefix", toStd(office() + "/befunde")}, {"sortBy", {{"column", "name"}, {"order", "desc"}}}},
       {"z.txt", "alt", "a.txt"}},
      {"a page", Json{{"prefix", toStd(office() + "/befunde")}, {"limit", 1}, {"offset", 1}}, {"alt"}},
      {"a search", Json{{"prefix", toStd(office() + "/befunde")}, {"search", "a"}}, {"a.txt", "alt"}},
      {"the practice's folder", Json{{"prefix", toStd(office())}}, {"befunde", "c.txt"}},
      // The root shows the caller's own practice only.
      {"the root", Json{{"prefix", ""}}, {office().toStdString()}},
      {"another practice's folder", Json{{"prefix", toStd(QString::number(other.officeId))}}, {}},
  };
  for (const Case& c : cases) {
    const HttpResult r = list(c.body, token);
    EXPECT_EQ(r.status, 200) << c.what << ": " << r.body.toStdString();
    EXPECT_EQ(names(r), c.names) << c.what;
  }
  EXPECT_EQ(list(Json{{"prefix", ""}}, QString()).status, 401);
  EXPECT_EQ(list(Json{{"prefix", "../x"}}, token).status, 400);

  // Removal: the caller's objects of those names; another practice's and
  // unknown names are left as they are.
  const auto remove = [&](const Json& names, const QString& tok) {
    return fx.request("DELETE", QStringLiteral("/storage/v1/object/documents"), jsonText(Json{{"prefixes", names}}).toUtf8(),
                      tok, {{"Content-Type", "application/json"}});
  };
  // Five names, two removed: the foreign and the missing one are passed over without an error, and
  // c.txt, named twice, is reported once. The names in this answer are whole paths, unlike the
  // short ones of a listing.
  const HttpResult removed =
      remove(Json::array({toStd(office() + "/befunde/a.txt"), toStd(office() + "/c.txt"), toStd(theirs),
                          toStd(office() + "/fehlt.txt"), toStd(office() + "/c.txt")}),
             token);
  ASSERT_EQ(removed.status, 200) << removed.body.toStdString();
  EXPECT_EQ(names(removed), (std::vector<std::string>{office().toStdString() + "/befunde/a.txt",
                                                      office().toStdString() + "/c.txt"}));
  EXPECT_EQ(download("documents", office() + "/c.txt", token).status, 404);
  EXPECT_EQ(download("documents", office() + "/befunde/z.txt", token).status, 200);
  // Read with the other practice's session, because the caller would get a 404 whether the object
  // was still there or not.
  EXPECT_EQ(download("documents", theirs, otherToken).body, "B");
  EXPECT_EQ(remove(Json::array({toStd(office() + "/befunde/z.txt")}), QString()).status, 401);
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/storage/v1/object/documents"), "{}", token).status, 400);

  // A role without the bucket's delete right removes none of them.
  const PracticeAccount reception = fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis-a.test"),
                                                            QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
  const QString receptionToken = fx.signIn(reception);
  const qint64 patient = patientOf(fx.officeId());
  const QString image = QStringLiteral("%1/%2/signature_1.png").arg(office()).arg(patient);
  ASSERT_EQ(upload("signatures", image, "SIGNED", token).status, 200);
  fx.backend().updateRow("office", fx.officeId(),
                         Json{{"role_permissions", {{"receptionist", {{"delete_records", false}}}}}});
  // A missing delete right refuses the whole request with 403, where names the caller cannot reach
  // are just left out of a 200.
  const HttpResult refused = fx.request("DELETE", QStringLiteral("/storage/v1/object/signatures"),
                                        jsonText(Json{{"prefixes", Json::array({toStd(image)})}}).toUtf8(),
                                        receptionToken);
  EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
  EXPECT_EQ(download("signatures", image, token).body, "SIGNED");
}

}  // namespace
