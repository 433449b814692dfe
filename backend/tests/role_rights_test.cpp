// The practice's role rights hold on the server: every row of the rights
// table (Tables.h `rightRules`) is walked for both limited roles, with the
// right granted and withdrawn in `role_permissions`, through the real
// protocol (REST, procedures, server functions).
#include "backend_fixture.h"
#include "rest/Tables.h"

#include <algorithm>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Checks which requests the server grants or refuses to a receptionist, a therapist and the
// administrator. Test rows are written straight into the backend through fx, while the operation
// under test goes over HTTP with a caller's token, so a 403 speaks about the caller and not about
// the setup. setDocument decides the rights first, storedRow and fieldsFor then build a row with
// everything it refers to, and attempt turns one rule into one request and reports whether it
// passed. The first test drives attempt over the rules; the later ones send their own requests for
// defaults, invoices, appointments, delete filters and stored roles.
class RoleRightsTest : public BackendTest {
 protected:
  PracticeAccount receptionist, therapist;
  QString receptionistToken, therapistToken;
  int probe = 0;

  // The base fixture comes first, because creating the two accounts already uses fx and its
  // practice. Both tokens are taken once here, so a test that changes rights or roles later does
  // so under tokens that were issued before.
  void SetUp() override {
    BackendTest::SetUp();
    receptionist = fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis-a.test"),
                                           QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
    therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("therapeut@praxis-a.test"),
                                        QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
    receptionistToken = fx.signIn(receptionist);
    therapistToken = fx.signIn(therapist);
  }

  // Passes the whole document, not a single entry: a role left out of it has no entry of its own.
  // Passing nullptr stores null, which is how tests ask for the roles' default rights. The write
  // goes to the backend directly and so needs no right itself.
  void setDocument(const Json& document) {
    fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"role_permissions", document}});
  }

  // The fields of a new row of `table` in the fixture's practice, its
  // references filled with new rows of the referenced tables.
  Json fieldsFor(const QString& table) {
    // The table must be one that findTable knows, since the description is used right away.
    const TableDesc* t = findTable(table);
    Json row = Json::object();
    if (t->ownership == Ownership::Practice) row["office_id"] = fx.officeId();
    // storedRow calls fieldsFor again for the referenced table, so a whole chain of rows is
    // created from the far end. The recursion stops at a table without references or at `office`;
    // foreign keys that form a circle would never end.
    for (const ForeignKey& fk : t->foreignKeys) row[toStd(fk.column)] = storedRow(fk.table)["id"];
    // The parent column is filled here only if no foreign key has done so already. Without that
    // check a second parent would be stored and the first one left without its child.
    if (t->ownership == Ownership::Child && !row.contains(toStd(t->parentColumn)))
      row[toStd(t->parentColumn)] = storedRow(t->parentTable)["id"];
    return row;
  }
  // Sends the service key both as the apikey header and as the bearer token, in place of a user's
  // token.
  HttpResult serviceDelete(const QString& path) {
    const QByteArray key = fx.serviceKey().toUtf8();
    return fx.request("DELETE", path, {}, {}, {{"apikey", key}, {"Authorization", "Bearer " + key}});
  }
  // Looks in the backend rather than asking over REST, so a caller's missing read right cannot be
  // mistaken for a row that is gone.
  bool stillStored(const QString& table, qint64 id) {
    for (const auto& r : fx.backend().rows(table))
      if (r["id"] == id) return true;
    return false;
  }
  Json storedRow(const QString& table) {
    // The practice is not inserted anew: only the fixture's id is returned, so every reference to
    // an office leads to the one practice the accounts belong to. The result has no other fields.
    if (table == QLatin1String("office")) return Json{{"id", fx.officeId()}};
    return fx.backend().insertRow(table, fieldsFor(table));
  }
  // Names one row by its key, the form a member's delete must have. A patient with id 7 gives
  // /rest/v1/patient?id=eq.7. Only `id` is read, so an object holding nothing else will do.
  QString rowPath(const QString& table, const Json& row) {
    return QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table).arg(row["id"].get<qint64>());
  }

  // Runs the rule's operation as the caller; whether the server let it pass.
  bool attempt(const RightRule& rule, const QString& tok) {
    // The counter rises with each attempt, giving probe-1, probe-2 and so on, so that object names
    // and column values do not repeat within a test.
    const QString probeText = QStringLiteral("probe-%1").arg(++probe);
    if (rule.target.startsWith(QLatin1String("storage/"))) {
      // An object of the practice in that bucket, removed as the caller.
      const QString object = QStringLiteral("/storage/v1/object/%1/%2/%3.png")
                                 .arg(rule.target.mid(8))
                                 .arg(fx.officeId())
                                 .arg(probeText);
      // The administrator uploads the object, so the caller's right is asked for the removal
      // alone. The bucket name is what follows the eight characters of "storage/".
      EXPECT_EQ(fx.request("POST", object, "PNG", token, {{"Content-Type", "image/png"}}).status, 200);
      auto r = fx.request("DELETE", object, {}, tok);
      // A third status, such as a 404 for a wrong path, must not pass for a refusal. It fails
      // here, although the return value below would only say false.
      EXPECT_TRUE(r.status == 200 || r.status == 403) << r.body.toStdString();
      return r.status == 200;
    }
    if (rule.target.startsWith(QLatin1String("rpc/")) || rule.target.startsWith(QLatin1String("functions/"))) {
      // "rpc/" is part of the REST path and stays, while the ten characters of "functions/" are
      // cut off: rpc/x becomes /rest/v1/rpc/x and functions/x becomes /functions/v1/x.
      const QString path = rule.target.startsWith(QLatin1String("rpc/")) ? "/rest/v1/" + rule.target
                                                                         : "/functions/v1/" + rule.target.mid(10);
      auto r = fx.request("POST", path, "{}", tok);
      // The empty body may well be rejected for what it lacks. That still counts as passed, since
      // only 403 stands for the missing right.
      return r.status != 403;
    }
    switch (rule.operation) {
      case RightOperation::Read: {
        // With a row in place, an empty answer can only mean that the caller is not shown it.
        storedRow(rule.target);
        auto r = get(QStringLiteral("/rest/v1/%1?select=id").arg(rule.target), tok);
        // A missing read right is not answered with 403 but with 200 and an empty list, so the
        // list's content decides the result.
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json().is_array() && !r.json().empty();
      }
      case RightOperation::Insert: {
        // A row guarded by its columns is inserted with them set.
        Json fields = fieldsFor(rule.target);
        // The columns are what makes such a rule apply. If the rule names none, the loop does
        // nothing and the plain row is sent.
        for (const QString& c : rule.columns) fields[toStd(c)] = toStd(probeText);
        auto r = send("POST", "/rest/v1/" + rule.target, fields, tok);
        EXPECT_TRUE(r.status == 201 || r.status == 403) << r.body.toStdString();
        return r.status == 201;
      }
      case RightOperation::Update: {
        const Json row = storedRow(rule.target);
        Json fields = Json::object();
        // A rule without columns covers any change to the row, so one made-up field is enough to
        // trigger it.
        if (rule.columns.isEmpty()) fields["rights_probe"] = toStd(probeText);
        // `deleted` is a flag and gets true; the other guarded columns take the probe text.
        for (const QString& c : rule.columns)
          fields[toStd(c)] = c == QLatin1String("deleted") ? Json(true) : Json(toStd(probeText));
        if (rule.onlyWhenCleared) {
          // The right is asked for emptying the column: it holds a value first.
          fx.backend().updateRow(rule.target, row["id"].get<qint64>(), fields);
          // The same fields that were just stored with a value are now sent as null, for example
          // "probe-5" to null. On a column that was empty from the start nothing would be cleared,
          // and the rule would not be put to the test.
          for (const QString& c : rule.columns) fields[toStd(c)] = nullptr;
        }
        auto r = send("PATCH", rowPath(rule.target, row), fields, tok);
        EXPECT_TRUE(r.status == 200 || r.status == 403) << r.body.toStdString();
        return r.status == 200;
      }
      case RightOperation::Delete: {
        // Each attempt deletes a row made for it, so an earlier successful delete cannot affect
        // the answer.
        auto r = fx.request("DELETE", rowPath(rule.target, storedRow(rule.target)), {}, tok);
        EXPECT_TRUE(r.status == 204 || r.status == 403) << r.body.toStdString();
        return r.status == 204;
      }
      // Calls are handled above by the prefix of their target. A call rule with another prefix
      // would end as refused and so fail the granted pass of the first test.
      case RightOperation::Call:
        break;
    }
    return false;
  }
};

TEST_F(RoleRightsTest, EveryRightOfTheTableHoldsForEveryRoleAndOperation) {
  // An empty table would let the loop below pass without a single request.
  ASSERT_FALSE(rightRules().isEmpty());
  for (const RightRule& rule : rightRules()) {
    if (rule.right.isEmpty()) continue;  // every member's (the test above)
    for (const char* role : {"receptionist", "therapist"}) {
      const QString& tok = QLatin1String(role) == QLatin1String("receptionist") ? receptionistToken : therapistToken;
      // Each rule with a right gives eight attempts: two roles, granted and withdrawn, and each
      // time once as the role and once as the administrator.
      for (bool granted : {true, false}) {
        // The document holds this one role with this one right, for example {"therapist":
        // {"manage_therapists": true}}, so no other entry can be the reason for the outcome.
        setDocument(Json{{role, {{toStd(rule.right), granted}}}});
        const std::string what = toStd(rule.target) + " " + std::to_string(int(rule.operation)) + " " +
                                 toStd(rule.columns.join(',')) + " needs " + toStd(rule.right) + " as " + role +
                                 (granted ? " (granted)" : " (withdrawn)");
        // Compares in both directions: a right that is granted but refused fails just as one that
        // is withdrawn but still works.
        EXPECT_EQ(attempt(rule, tok), granted) << what;
        // The administrator holds every right whatever the document says.
        EXPECT_TRUE(attempt(rule, token)) << what << ", as the administrator";
      }
    }
  }
}

TEST_F(RoleRightsTest, EveryPracticeTableAMemberDeletesFromHasItsDeleteRow) {
  // Every table of the schema: a new one cannot be left out of the rights
  // by forgetting it. A row without a right says every member deletes.
  for (const TableDesc& t : tableDescriptions()) {
    // Left out are tables users may not delete from and those that belong neither to a practice
    // nor to a parent row.
    if (!t.userDelete || (t.ownership != Ownership::Practice && t.ownership != Ownership::Child)) continue;
    const auto it = std::find_if(rightRules().begin(), rightRules().end(), [&](const RightRule& r) {
      return r.target == t.name && r.operation == RightOperation::Delete;
    });
    if (it == rightRules().end()) {
      // Records the failure and goes on, so one run names every table that lacks its row.
      ADD_FAILURE() << toStd(t.name) << " has no delete row in the rights";
      continue;
    }
    // A delete row that names a right is already tried by the test above, granted and withdrawn.
    if (!it->right.isEmpty()) continue;
    // Tables with further rules of their own may refuse the delete for another reason, so a 403
    // there would say nothing about the missing right.
    const bool ownRules =
        std::any_of(tableRules().begin(), tableRules().end(), [&](const TableRule& r) { return r.table == t.name; }) ||
        std::any_of(rowRules().begin(), rowRules().end(), [&](const RowRule& r) { return r.table == t.name; }) ||
        t.name == QLatin1String("therapist_first_unlock");
    if (ownRules) continue;  // their rules decide (their own tests)
    // Open to every member: a therapist without any right deletes a row.
    setDocument(Json{{"therapist", Json::object()}});
    const Json row = storedRow(t.name);
    const HttpResult r = fx.request("DELETE", rowPath(t.name, row), {}, therapistToken);
    // Only a refusal counts against the table; whether the delete succeeds otherwise is not
    // checked here.
    EXPECT_NE(r.status, 403) << toStd(t.name) << ": " << r.body.toStdString();
  }
}

TEST_F(RoleRightsTest, WithoutADocumentTheRolesDefaultsDecide) {
  setDocument(nullptr);
  const Json patient = storedRow(QStringLiteral("patient"));
  // A receptionist deletes patients but does not change the practice's settings.
  EXPECT_EQ(send("PATCH", rowPath("office", Json{{"id", fx.officeId()}}), Json{{"name", "Umbenannt"}},
                 receptionistToken)
                .status,
            403);
  EXPECT_EQ(fx.request("DELETE", rowPath("patient", patient), {}, receptionistToken).status, 204);
  // A therapist neither deletes patients nor reads the history, but moves appointments.
  EXPECT_EQ(fx.request("DELETE", rowPath("patient", storedRow("patient")), {}, therapistToken).status, 403);
  // The history answers a therapist with an empty list, not with a 403, as reads without the right
  // do elsewhere.
  EXPECT_EQ(get("/rest/v1/audit_log?select=id", therapistToken).json(), Json::array());
  EXPECT_EQ(send("POST", "/rest/v1/therapist", Json{{"first_name", "Neu"}}, therapistToken).status, 403);
}

TEST_F(RoleRightsTest, ATherapistWithTheDefaultRightsRemovesNoneOfThePracticesGuardedRecords) {
  setDocument(nullptr);
  for (const char* table : {"invoice", "bank_transaction", "gkv_billing_run", "office_document", "sent_email",
                            "letter_dispatch", "health_insurer", "gkv_tariff", "treatment", "room",
                            "patient_signature", "examination", "anamnesis_form", "patient_images",
                            "heilpraktiker_service_block"}) {
    const Json row = storedRow(QLatin1String(table));
    const qint64 id = row["id"].get<qint64>();
    // Both ways of removal are tried, the real delete and the `deleted` mark. Guarding only one
    // would leave the other open to the same caller.
    EXPECT_EQ(fx.request("DELETE", rowPath(table, row), {}, therapistToken).status, 403) << table;
    EXPECT_EQ(send("PATCH", rowPath(table, row), Json{{"deleted", true}}, therapistToken).status, 403) << table;
    EXPECT_TRUE(stillStored(QLatin1String(table), id)) << table;
    EXPECT_FALSE(fx.backend().rows(QLatin1String(table)).empty());
  }
}

TEST_F(RoleRightsTest, AnInvoicesStatusNumberAndPaymentsNeedTheProceduresRightsOnPlainRestToo) {
  setDocument(nullptr);  // therapists lack the billing right, receptionists the settings right
  const qint64 patient = storedRow(QStringLiteral("patient"))["id"].get<qint64>();
  // The given fields are laid over the defaults, so a case names only what matters to it. The
  // patient is shared by all invoices of this test.
  const auto invoice = [&](const Json& fields) {
    Json row{{"office_id", fx.officeId()}, {"patient_id", patient}, {"type", "prescription"}, {"total_cents", 13500}};
    row.update(fields);
    return fx.backend().insertRow(QStringLiteral("invoice"), row)["id"].get<qint64>();
  };
  const qint64 draft = invoice(Json{{"status", "draft"}});
  const qint64 issued = invoice(Json{{"status", "issued"}, {"public_invoice_number", "R2612-1"}});
  // The amount of 135.0 equals the invoice's 13500 cents. This booking starts without a link, so
  // that a case can try to add one.
  const qint64 booking =
      fx.backend().insertRow(QStringLiteral("bank_transaction"), Json{{"office_id", fx.officeId()}, {"amount", 135.0}})["id"]
          .get<qint64>();
  const QString draftPath = rowPath("invoice", Json{{"id", draft}});
  // Used twice: refused for the therapist among the cases, and accepted for the receptionist at
  // the end.
  const Json bookingOf{{"office_id", fx.officeId()}, {"amount", 135.0}, {"matched_invoice_id", issued}};
  struct Case {
    const char* what;
    // A reference to a fixture member, which outlives the list of cases.
    const QString& tok;
    QByteArray method;
    QString path;
    Json body;
    int status;
  };
  // The cases run in order on the same stored draft, invoice and booking. The accepted ones mark
  // the border: " Draft " with blanks and a capital still counts as a draft, an empty number as no
  // number, and a null invoice_id as no link.
  const Case cases[] = {
      {"a therapist marks a draft paid under a number of their own", therapistToken, "PATCH", draftPath,
       Json{{"status", "paid"}, {"public_invoice_number", "R2612-4711"}}, 403},
      {"a therapist issues a draft", therapistToken, "PATCH", draftPath, Json{{"status", "issued"}}, 403},
      {"a receptionist numbers a draft outside the series", receptionistToken, "PATCH", draftPath,
       Json{{"public_invoice_number", "R2612-4711"}}, 403},
      {"a therapist inserts an issued cancellation invoice", therapistToken, "POST", "/rest/v1/invoice",
       Json{{"office_id", fx.officeId()}, {"patient_id", patient}, {"type", "storno"}, {"status", "issued"},
            {"total_cents", -13500}},
       403},
      {"a therapist inserts a numbered draft", therapistToken, "POST", "/rest/v1/invoice",
       Json{{"office_id", fx.officeId()}, {"patient_id", patient}, {"status", "draft"},
            {"public_invoice_number", "R2612-4712"}},
       403},
      {"a therapist pays an invoice by a booking linked to it", therapistToken, "POST", "/rest/v1/bank_transaction",
       bookingOf, 403},
      {"a therapist links a booking to an invoice", therapistToken, "PATCH", rowPath("bank_transaction", Json{{"id", booking}}),
       Json{{"matched_invoice_id", issued}}, 403},
      // What stays everyone's: a draft, and a booking without a link.
      {"a therapist keeps a draft", therapistToken, "POST", "/rest/v1/invoice",
       Json{{"office_id", fx.officeId()}, {"patient_id", patient}, {"status", " Draft "}, {"public_invoice_number", ""}},
       201},
      {"a therapist edits a draft", therapistToken, "PATCH", draftPath, Json{{"total_cents", 12000}}, 200},
      {"a therapist stores a booking", therapistToken, "POST", "/rest/v1/bank_transaction",
       Json{{"office_id", fx.officeId()}, {"amount", 12.5}, {"invoice_id", nullptr}}, 201},
  };
  for (const Case& c : cases) {
    const HttpResult r = send(c.method, c.path, c.body, c.tok);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    // Checked after every case, the accepted ones too: changing the total to 12000 must leave
    // status and number as they were. A refusal that had already written something would show
    // here.
    const Json d = fx.backend().row(QStringLiteral("invoice"), draft);
    EXPECT_EQ(d["status"], Json("draft")) << c.what;
    // A missing column and a null one are treated alike, since either means that no number was
    // given.
    EXPECT_TRUE(d.value("public_invoice_number", Json(nullptr)).is_null()) << c.what;
    EXPECT_EQ(fx.backend().row(QStringLiteral("invoice"), issued)["status"], Json("issued")) << c.what;
    EXPECT_TRUE(fx.backend().row(QStringLiteral("bank_transaction"), booking).value("matched_invoice_id", Json()).is_null())
        << c.what;
  }
  // The draft is still the administrator's to change, and whoever holds
  // the billing right pays an invoice row by row.
  EXPECT_EQ(send("PATCH", draftPath, Json{{"total_cents", 9000}}, token).status, 200);
  // Must come after the loop, which expects the invoice to be still issued. The booking covers the
  // full total, and storing it turns the invoice to paid without a request to the invoice itself.
  EXPECT_EQ(send("POST", "/rest/v1/bank_transaction", bookingOf, receptionistToken).status, 201);
  EXPECT_EQ(fx.backend().row(QStringLiteral("invoice"), issued)["status"], Json("paid"));
}

// Replacing a set also deletes the rows it had, so the procedure must ask for the same right as a
// delete would.
TEST_F(RoleRightsTest, ReplacingAGuardedChildSetNeedsTheRightToRemoveItsRows) {
  struct Case {
    const char* table;
    const char* right;
  };
  const Case cases[] = {
      {"therapist_treatment", "manage_therapists"},
      {"invoice_item", "backoffice_tabs"},
      {"heilpraktiker_service_block_item", "office_settings"},
  };
  for (const Case& c : cases) {
    const TableDesc* t = findTable(QLatin1String(c.table));
    // Stops the test before the description is used below, in case a listed table is unknown.
    ASSERT_TRUE(t) << c.table;
    for (bool granted : {false, true}) {
      setDocument(Json{{"therapist", {{c.right, granted}}}});
      // Made anew in each round, because the granted round removes it. Its parent is created along
      // with it, and the parent's id is read back from the child.
      const Json child = storedRow(QLatin1String(c.table));
      const Json parent = child[toStd(t->parentColumn)];
      // The empty p_rows makes this a pure removal: the new set is empty, so the stored child has
      // to go.
      const HttpResult r = send("POST", QStringLiteral("/rest/v1/rpc/replace_child_rows"),
                                Json{{"p_table", c.table},
                                     {"p_parent_column", toStd(t->parentColumn)},
                                     {"p_parent_id", parent},
                                     {"p_rows", Json::array()}},
                                therapistToken);
      EXPECT_EQ(r.status, granted ? 200 : 403) << c.table << (granted ? " (granted)" : " (withdrawn)") << ": "
                                               << r.body.toStdString();
      // The status alone is not enough: the row must be gone after 200 and still be there after
      // 403.
      EXPECT_EQ(stillStored(QLatin1String(c.table), child["id"].get<qint64>()), !granted) << c.table;
    }
  }
}

TEST_F(RoleRightsTest, AnAppointmentIsRemovedAsItIsMarkedDeleted) {
  // Every right granted: the administrator's rule still holds, for the
  // removed row as for the marked one; a free slot needs the calendar's right.
  setDocument(Json{{"receptionist", {{"change_appointment_times", true}}}, {"therapist", {{"change_appointment_times", true}}}});
  for (const QString& tok : {receptionistToken, therapistToken}) {
    const Json booked = storedRow(QStringLiteral("appointment"));
    // The calendar's right does not help with a booked appointment, neither for the delete nor for
    // the mark in the next request.
    EXPECT_EQ(fx.request("DELETE", rowPath("appointment", booked), {}, tok).status, 403);
    EXPECT_EQ(send("PATCH", rowPath("appointment", booked), Json{{"deleted", true}}, tok).status, 403);
    EXPECT_TRUE(stillStored(QStringLiteral("appointment"), booked["id"].get<qint64>()));
    // `blocker` is what sets a free slot apart from the booked appointment above, and the same
    // caller may delete it.
    const Json slot = fx.backend().insertRow(QStringLiteral("appointment"), Json{{"office_id", fx.officeId()}, {"blocker", true}});
    EXPECT_EQ(fx.request("DELETE", rowPath("appointment", slot), {}, tok).status, 204);
  }
  // From here the therapist lacks the right, so even a free slot is refused, while the
  // administrator may remove a booked appointment.
  setDocument(Json{{"therapist", {{"change_appointment_times", false}}}});
  const Json slot = fx.backend().insertRow(QStringLiteral("appointment"), Json{{"office_id", fx.officeId()}, {"blocker", true}});
  EXPECT_EQ(fx.request("DELETE", rowPath("appointment", slot), {}, therapistToken).status, 403);
  EXPECT_EQ(fx.request("DELETE", rowPath("appointment", storedRow(QStringLiteral("appointment"))), {}, token).status, 204);
}

TEST_F(RoleRightsTest, AMemberDeletesOnlyTheRowsItNamesByTheirKey) {
  // Every table a member may delete from: a delete by a range, by the
  // practice, by an `or` or without any filter is refused whole, also for
  // the administrator who holds every right.
  for (const TableDesc& t : tableDescriptions()) {
    if (!t.userDelete || (t.ownership != Ownership::Practice && t.ownership != Ownership::Child)) continue;
    const Json row = storedRow(t.name);
    const QString id = QString::number(row["id"].get<qint64>());
    // Where office_id alone is a unique key, office_id=eq. would name the row by its whole key and
    // be allowed. A range on the same column is used there instead, to stay with filters that must
    // be refused.
    const bool onePerPractice = t.uniqueKeys.contains(QStringList{QStringLiteral("office_id")});
    // The form of the filter decides, not how many rows it hits: gte and lte with the same id
    // match exactly one row and are still refused. The empty string stands for a request without a
    // filter.
    for (const QString& filter : {QStringLiteral("id=gt.0"),
                                  onePerPractice ? QStringLiteral("office_id=gt.0")
                                                 : QStringLiteral("office_id=eq.%1").arg(fx.officeId()),
                                  QString(), QStringLiteral("or=(id.eq.%1)").arg(id), QStringLiteral("id=not.eq.0"),
                                  QStringLiteral("id=gte.%1&id=lte.%1").arg(id), QStringLiteral("id=like.%1").arg(id)}) {
      for (const QString& tok : {token, receptionistToken, therapistToken}) {
        auto r = fx.request("DELETE", QStringLiteral("/rest/v1/%1?%2").arg(t.name, filter), {}, tok);
        EXPECT_EQ(r.status, 403) << toStd(t.name) << " " << toStd(filter) << " " << r.body.toStdString();
      }
    }
    // The row must have outlived 21 requests, seven filters with three callers each.
    EXPECT_TRUE(stillStored(t.name, row["id"].get<qint64>())) << toStd(t.name);
  }
  // By id, by a list of ids, and by a whole unique key the rows go.
  const Json a = storedRow(QStringLiteral("patient")), b = storedRow(QStringLiteral("patient"));
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/patient?id=in.(%1,%2)")
                                     .arg(a["id"].get<qint64>())
                                     .arg(b["id"].get<qint64>()),
                       {}, token)
                .status,
            204);
  EXPECT_FALSE(stillStored(QStringLiteral("patient"), a["id"].get<qint64>()));
  EXPECT_FALSE(stillStored(QStringLiteral("patient"), b["id"].get<qint64>()));
  const Json link = storedRow(QStringLiteral("therapist_treatment"));
  // The pair of therapist_id and treatment_id is the unique key, so it names the link as surely as
  // its id would.
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/therapist_treatment?therapist_id=eq.%1&treatment_id=eq.%2")
                                     .arg(link["therapist_id"].get<qint64>())
                                     .arg(link["treatment_id"].get<qint64>()),
                       {}, receptionistToken)
                .status,
            204);
  EXPECT_FALSE(stillStored(QStringLiteral("therapist_treatment"), link["id"].get<qint64>()));
  // Half a unique key names no row.
  const Json other = storedRow(QStringLiteral("therapist_treatment"));
  // Sent as the administrator, so the 403 can only come from the incomplete key and not from a
  // missing right.
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/therapist_treatment?therapist_id=eq.%1")
                                     .arg(other["therapist_id"].get<qint64>()),
                       {}, token)
                .status,
            403);
  // The service empties a table at once.
  storedRow(QStringLiteral("calendar_day_note"));
  // The same range filter that members are refused above goes through with the service key.
  EXPECT_EQ(serviceDelete(QStringLiteral("/rest/v1/calendar_day_note?id=gt.0")).status, 204);
  EXPECT_TRUE(fx.backend().rows(QStringLiteral("calendar_day_note")).empty());
}

TEST_F(RoleRightsTest, PrescriptionDeletionFollowsTheRecordsRightUnlessSetItself) {
  struct Case {
    Json entry;
    int status;
  };
  // An entry for delete_prescriptions wins over delete_records in both directions: false with true
  // gives 204, true with false gives 403. Without it, delete_records decides, as in the first
  // case.
  const std::vector<Case> cases = {
      {Json{{"delete_records", false}}, 403},
      {Json{{"delete_records", false}, {"delete_prescriptions", true}}, 204},
      {Json{{"delete_records", true}, {"delete_prescriptions", false}}, 403},
      {Json{{"delete_records", "yes"}}, 403},  // a value that is no boolean denies
      {Json("everything"), 403},               // so does an entry that is no object
  };
  for (const Case& c : cases) {
    setDocument(Json{{"receptionist", c.entry}});
    const Json prescription = storedRow(QStringLiteral("prescription"));
    EXPECT_EQ(fx.request("DELETE", rowPath("prescription", prescription), {}, receptionistToken).status, c.status)
        << jsonText(c.entry).toStdString();
  }
}

TEST_F(RoleRightsTest, AnUpdateOfTheImageAloneNeedsOnlyTheImageRight) {
  // The wider right is withdrawn on purpose, so that only edit_therapist_image can let the first
  // update pass.
  setDocument(Json{{"therapist", {{"manage_therapists", false}, {"edit_therapist_image", true}}}});
  const Json row = storedRow(QStringLiteral("therapist"));
  EXPECT_EQ(send("PATCH", rowPath("therapist", row), Json{{"image_url", "bild.png"}}, therapistToken).status, 200);
  // One more column is enough to need manage_therapists, and the request is refused although the
  // image alone would be allowed.
  EXPECT_EQ(send("PATCH", rowPath("therapist", row), Json{{"image_url", "b.png"}, {"color", 3}}, therapistToken).status,
            403);
}

TEST_F(RoleRightsTest, TheRightIsTheStoredRolesNotTheTokens) {
  setDocument(Json{{"receptionist", {{"delete_records", false}}}});
  // Promoted by an administrator: the same token now deletes.
  const Json profile = [&] {
    // The profile is found by the account's user id; its own row id is needed for the update
    // below. Null is returned if there is none, and the assertion then ends the test.
    for (const auto& p : fx.backend().rows("user_profile"))
      if (p["uuid"] == toStd(receptionist.userId)) return p;
    return Json(nullptr);
  }();
  ASSERT_TRUE(profile.is_object());
  // Shows that the withdrawn right takes effect for this token before the role changes. Without
  // this step the 204 at the end would prove nothing.
  EXPECT_EQ(fx.request("DELETE", rowPath("patient", storedRow("patient")), {}, receptionistToken).status, 403);
  // Only the stored role changes. There is no new sign-in, and the document still denies the
  // receptionist, so the later success must come from the role read from the profile.
  fx.backend().updateRow(QStringLiteral("user_profile"), profile["id"].get<qint64>(), Json{{"role", "admin"}});
  EXPECT_EQ(fx.request("DELETE", rowPath("patient", storedRow("patient")), {}, receptionistToken).status, 204);
}

// The functions that send or book what an invoice asks are the billing
// area's: a role without its right (the therapist's by default, the
// reception's once withdrawn) is refused before the function looks at the
// body; the administrator and a role with the right reach it.
TEST_F(RoleRightsTest, TheInvoiceFunctionsAskForTheBillingRight) {
  // Each function gets an empty object and only the status is kept. Any answer but 403 means that
  // the caller got past the check of the right.
  const auto status = [&](const char* name, const QString& tok) {
    return fx.request("POST", QStringLiteral("/functions/v1/") + QLatin1String(name), "{}", tok).status;
  };
  // No document has been set by this test yet, so these answers show the roles' defaults.
  for (const char* name : {"send_payment_reminder", "send_partial_payment_notice", "mark_invoices_paid",
                           "send_invoice_email", "import_bank_transactions"}) {
    EXPECT_EQ(status(name, therapistToken), 403) << name;
    EXPECT_NE(status(name, receptionistToken), 403) << name;
    EXPECT_NE(status(name, token), 403) << name;
  }
  // Turns the two roles round, which shows that the functions follow the document and not a fixed
  // list of roles.
  setDocument(Json{{"receptionist", {{"backoffice_tabs", false}}}, {"therapist", {{"backoffice_tabs", true}}}});
  for (const char* name : {"send_payment_reminder", "import_bank_transactions"}) {
    EXPECT_EQ(status(name, receptionistToken), 403) << name;
    EXPECT_NE(status(name, therapistToken), 403) << name;
  }
}

}  // namespace
