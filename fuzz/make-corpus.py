#!/usr/bin/env python3
# Writes the seed corpora of fuzz/corpus/ (run from the repository root).
# Encrypted seeds are made with the targets' key (FuzzSupport.h) by the
# ciphers' own scheme: field values "enc1:<nonce>.<sealed>" with keys and
# nonce from HMAC-SHA256, file envelopes "VLE1" + nonce + AES-256-GCM.
# Needs python3-cryptography; the corpora themselves are committed.
import base64, hashlib, hmac, json, os

master = bytes.fromhex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff")
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

H = lambda k, m: hmac.new(k, m, hashlib.sha256).digest()
field_key = H(master, b"velmor-field-enc-v1")
nonce_key = H(master, b"velmor-field-iv-v1")
file_key = H(master, b"velmor-file-enc-v1")


def field(text):
    plain = text.encode()
    nonce = H(nonce_key, plain)[:12]
    sealed = AESGCM(field_key).encrypt(nonce, plain, None)
    return "enc1:" + base64.b64encode(nonce).decode() + "." + base64.b64encode(sealed).decode()


def envelope(data):
    nonce = bytes(range(12))
    return b"VLE1" + nonce + AESGCM(file_key).encrypt(nonce, data, None)


def write(target, name, data):
    os.makedirs("fuzz/corpus/" + target, exist_ok=True)
    with open("fuzz/corpus/%s/%s" % (target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


# ciphers: the first byte picks the decoder (0 field text, 1 raw field bytes, 2 file)
write("ciphers", "field-street", b"\x00" + field("Musterstraße 5").encode())
write("ciphers", "field-empty", b"\x00" + field("").encode())
write("ciphers", "field-raw", b"\x01" + base64.b64decode(field("Anna")[5:].split(".")[0]))
write("ciphers", "envelope-pdf", b"\x02" + envelope(b"%PDF-1.4 Rechnung"))
write("ciphers", "envelope-empty", b"\x02" + envelope(b""))
write("ciphers", "plain-png", b"\x02" + b"\x89PNG\r\n\x1a\n" + b"\0" * 16)

# datetime: the forms the backend and the local file use
for i, t in enumerate(["2024-01-08T07:00:00+00:00", "2024-01-08T07:00:00.123456Z", "2024-01-08",
                       "2024-01-08 07:00:00+01", "2024-03-31T02:30:00", "2025-10-26T02:30:00.5+02:00",
                       "08:15", "23:59:59"]):
    write("datetime", "seed-%d" % i, t)

# rows: rows and a page as the backend sends them
patient = {"id": 12, "created_at": "2024-01-08T07:00:00.123456+00:00", "updated_at": "2024-02-01T10:11:12.5+00:00",
           "office_id": 1, "first_name": "Anna", "last_name": "Berg", "street": field("Musterstraße 5"),
           "zip": "80331", "city": "München", "deleted": False, "therapist_id": None, "insurance_type": "gkv",
           "birthday": "1980-05-17", "phone_number": field("0891234567")}
appointment = {"id": 7, "created_at": "2024-01-08T07:00:00+00:00", "updated_at": "2024-01-08T07:00:00+00:00",
               "office_id": 1, "start": "2024-01-08T07:00:00+00:00", "end": "2024-01-08T07:30:00+00:00",
               "patient_id": 12, "therapist_id": 3, "room_id": 2, "blocker": False, "note": "Erstbefund",
               "status": "planned", "prescription_id": 5, "home_visit": False}
office = {"id": 1, "name": "Praxis A", "zip": "80331", "federal_state": "BY", "appointment_window_years": 2,
          "created_at": "2024-01-01T00:00:00+00:00", "updated_at": "2024-01-01T00:00:00+00:00"}
invoice = {"id": 4, "office_id": 1, "patient_id": 12, "invoice_number": "2024-0001", "amount": 123.45,
           "status": "open", "created_at": "2024-01-08T07:00:00+00:00", "updated_at": "2024-01-08T07:00:00+00:00"}
write("rows", "patient", json.dumps(patient, ensure_ascii=False))
write("rows", "appointment", json.dumps(appointment))
write("rows", "office", json.dumps(office))
write("rows", "invoice", json.dumps(invoice))
write("rows", "page", json.dumps([patient, appointment, office], ensure_ascii=False))

# token: 0 = a bearer token as it arrives, 1 = claims the backend signs ("$USER" and
# "$SESSION" stand for a real account and its session)
claims = {"sub": "$USER", "role": "authenticated", "aud": "authenticated",
          "exp": 4102444800, "iat": 1700000000, "session_id": "$SESSION",
          "email": "admin@praxis-a.test", "app_metadata": {"office_id": 1, "provider": "email"}}
write("token", "claims", b"\x01" + json.dumps(claims).encode())
write("token", "claims-anon", b"\x01" + json.dumps({"role": "anon", "iss": "supabase", "exp": 4102444800}).encode())
b64 = lambda raw: base64.urlsafe_b64encode(raw).rstrip(b"=")
body = b64(json.dumps(claims).encode())
write("token", "bearer", b"\x00" + b64(b'{"alg":"HS256","typ":"JWT"}') + b"." + body + b".c2lnbmF0dXJl")
write("token", "bearer-none", b"\x00" + b64(b'{"alg":"none"}') + b"." + body + b".")


# rest: <method/caller byte><path>\n<query>\n<headers>\n\n<body>;
# methods GET POST PATCH DELETE HEAD by byte % 5, the service when (byte / 5) is odd
def rest(m, path, query, headers, b=""):
    return bytes([m]) + ("%s\n%s\n%s\n\n%s" % (path, query, "\n".join(headers), b)).encode()


write("rest", "get-filters", rest(0, "appointment", "select=id,start,patient:patient_id(first_name)"
                                  "&start=gte.2024-01-01T00:00:00Z&or=(blocker.is.true,note.ilike.*befund*)"
                                  "&order=start.desc.nullslast,id&limit=1000&offset=0",
                                  ["Prefer: count=exact", "Range: 0-999"]))
write("rest", "get-in", rest(0, "patient", "id=in.(1,2,3)&deleted=eq.false"
                             "&updated_at=gt.2024-01-01T00:00:00%2B00:00&select=*", []))
write("rest", "get-not", rest(0, "patient", "last_name=not.is.null&and=(first_name.neq.Anna,or(zip.like.80*,zip.eq.10115))",
                              ["Accept: application/vnd.pgrst.object+json"]))
write("rest", "insert", rest(1, "patient", "select=*", ["Prefer: return=representation"],
                             json.dumps({"office_id": 1, "first_name": "Anna", "last_name": "Berg"})))
write("rest", "upsert", rest(6, "room", "on_conflict=id", ["Prefer: resolution=merge-duplicates,return=representation"],
                             json.dumps([{"id": 5, "office_id": 1, "name": "Raum A"}, {"office_id": 1, "name": "Raum B"}])))
write("rest", "patch", rest(2, "patient", "id=eq.1", ["Prefer: return=representation"],
                            json.dumps({"notes": "geändert"}, ensure_ascii=False)))
write("rest", "delete", rest(3, "room", "id=eq.5", ["Prefer: return=minimal"]))
write("rest", "rpc", rest(1, "rpc/record_therapist_first_unlock", "", [], json.dumps({"p_therapist_id": 3})))
write("rest", "head-count", rest(4, "appointment", "select=id&office_id=eq.1", ["Prefer: count=exact"]))


# realtime frames: the server's side ("$TOKEN" stands for a valid access token)
join = {"topic": "realtime:public:patient", "event": "phx_join", "ref": "1", "join_ref": "1",
        "payload": {"config": {"broadcast": {"self": False}, "presence": {"key": ""},
                               "postgres_changes": [{"event": "*", "schema": "public", "table": "patient",
                                                     "filter": "office_id=eq.1"}]},
                    "access_token": "$TOKEN"}}
write("realtime_server", "join", json.dumps(join))
write("realtime_server", "join-insert-only", json.dumps(dict(join, payload=dict(join["payload"], config={
    "postgres_changes": [{"event": "INSERT", "schema": "public", "table": "appointment", "filter": "id=in.(1,2,3)"}]}))))
write("realtime_server", "access-token", json.dumps({"topic": "realtime:public:patient", "event": "access_token",
                                                     "ref": "2", "payload": {"access_token": "$TOKEN"}}))
write("realtime_server", "leave", json.dumps({"topic": "realtime:public:patient", "event": "phx_leave", "ref": "3",
                                              "payload": {}}))
write("realtime_server", "heartbeat", json.dumps({"topic": "phoenix", "event": "heartbeat", "ref": "4", "payload": {}}))

# realtime frames: the client's side, as the server sends them
change = {"topic": "realtime:public:patient", "event": "postgres_changes", "ref": None,
          "payload": {"ids": [1001], "data": {
              "schema": "public", "table": "patient", "type": "UPDATE", "commit_timestamp": "2024-01-08T07:00:00.123Z",
              "columns": [{"name": "id", "type": "int8"}, {"name": "office_id", "type": "int8"},
                          {"name": "last_name", "type": "text"}, {"name": "deleted", "type": "bool"}],
              "record": {"id": "12", "office_id": 1, "last_name": "Berg", "deleted": False},
              "old_record": {"id": 12}, "errors": None}}}
write("realtime_client", "update", json.dumps(change))
write("realtime_client", "delete", json.dumps(dict(change, payload={"ids": [1001], "data": dict(
    change["payload"]["data"], type="DELETE", record={}, old_record={"id": "12"})})))
write("realtime_client", "reply", json.dumps({"topic": "realtime:public:patient", "event": "phx_reply", "ref": "1",
                                               "payload": {"status": "ok", "response": {"postgres_changes": [
                                                   {"id": 1001, "event": "*", "schema": "public", "table": "patient"}]}}}))
write("realtime_client", "system", json.dumps({"topic": "realtime:public:patient", "event": "system", "ref": None,
                                                "payload": {"status": "error", "message": "Token has expired",
                                                            "extension": "system", "channel": "patient"}}))

# import_table: the first byte picks the reader (even: CSV text, odd: workbook)
write("import_table", "csv-semicolon", b"\x00" + "Vorname;Nachname;Geburtsdatum\r\nBerta;Zaruzo;12.03.1980\r\n"
      "\"Zoz; Ali\";\"Durudev \"\"Z\"\"\";\r\n".encode())
write("import_table", "csv-latin1", b"\x00" + "Name,Ort\nMüßig,Köln\n".encode("latin-1"))
import io, zipfile
book = io.BytesIO()
with zipfile.ZipFile(book, "w") as z:
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    z.writestr("xl/sharedStrings.xml", f"<sst {ns}><si><t>Vorname</t></si><si><r><t>Ber</t></r><r><t>ta</t></r></si></sst>")
    z.writestr("xl/styles.xml", f'<styleSheet {ns}><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>')
    z.writestr("xl/worksheets/sheet1.xml", f'<worksheet {ns}><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
               '<c r="B1" t="inlineStr"><is><t>Datum</t></is></c></row><row r="2"><c r="A2" t="s"><v>1</v></c>'
               '<c r="B2" s="1"><v>29292</v></c><c r="C2" t="b"><v>1</v></c></row></sheetData></worksheet>')
write("import_table", "xlsx", b"\x01" + book.getvalue())

# ics: calendar files as other calendars export them
write("ics", "events", "\ufeffBEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:KG Müller\\, Hans\r\n  Termin\r\n"
      "DTSTART;TZID=Europe/Berlin:20250310T090000\r\nDTEND:20250310T093000Z\r\nSTATUS:CONFIRMED\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nSUMMARY:Urlaub\r\nDTSTART;VALUE=DATE:20250311\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n".encode())
write("ics", "latin1", "BEGIN:VEVENT\nSUMMARY:Jörg\\nKöhler\nDTSTART:20250310\nEND:VEVENT\n".encode("latin-1"))
