// Conformance of the local backend with the official JavaScript client:
// starts `tolvane-backend` on a free loopback port with a fresh data folder
// and goes through what the application's own client uses, the way a
// hosted project answers it. Any failed check fails the run.
//
//   node conformance.mjs --backend <path of tolvane-backend>

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';

let createClient, WebSocket;
try {
  ({ createClient } = await import('@supabase/supabase-js'));
  ({ default: WebSocket } = await import('ws'));
} catch (e) {
  console.error('The JavaScript client is missing: run scripts/install-deps (it installs backend/compat/node_modules).');
  console.error(String(e));
  process.exit(1);
}

const args = process.argv.slice(2);
const backendAt = args.indexOf('--backend');
if (backendAt < 0 || !args[backendAt + 1]) {
  console.error('usage: node conformance.mjs --backend <path of tolvane-backend>');
  process.exit(2);
}
const backendProgram = args[backendAt + 1];

// ---- the server ------------------------------------------------------------

const dataDir = mkdtempSync(join(tmpdir(), 'tolvane-compat-'));
const server = spawn(backendProgram, ['--data', dataDir, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
let serverLog = '';
server.stderr.on('data', (d) => { serverLog += d; });
const port = await new Promise((resolve, reject) => {
  const lines = createInterface({ input: server.stdout });
  lines.once('line', (line) => resolve(Number(line.trim())));
  server.once('exit', (code) => reject(new Error(`tolvane-backend ended (${code}) before naming its port:\n${serverLog}`)));
});
const baseUrl = `http://127.0.0.1:${port}`;
const anonKey = readFileSync(join(dataDir, 'anon_key'), 'utf8').trim();

function stopServer() {
  server.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}

// ---- the checks -----------------------------------------------------------

const failures = [];
async function check(name, body) {
  try {
    await body();
    console.log(`ok      ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`FAILED  ${name}\n        ${String(e && e.stack ? e.stack : e).split('\n').join('\n        ')}`);
  }
}

// The value of a `{ data, error }` answer; its error fails the check.
function ok(answer) {
  if (answer.error) throw new Error(`the client reported an error: ${JSON.stringify(answer.error)}`);
  return answer.data;
}

// Resolves with `what` once `event` fires, rejects after `ms` (a guard so a
// missing answer fails the run instead of hanging it).
function within(ms, what, start) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${what} within ${ms} ms`)), ms);
    start((value) => { clearTimeout(timer); resolve(value); }, (e) => { clearTimeout(timer); reject(e); });
  });
}

function client(realtime = {}) {
  return createClient(baseUrl, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, flowType: 'pkce' },
    realtime: { transport: WebSocket, ...realtime },
  });
}

const email = 'konformanz@praxis.test';
const password = 'Konformanz-Pruefung-2026';
const supabase = client();
let officeId;

try {
  await check('sign-up, sign-in and the session', async () => {
    ok(await supabase.auth.signUp({ email, password }));
    const data = ok(await supabase.auth.signInWithPassword({ email, password }));
    assert.equal(data.user.email, email);
    assert.ok(data.session.access_token && data.session.refresh_token);
    assert.equal(data.session.token_type, 'bearer');
    officeId = data.user.app_metadata.office_id;
    assert.ok(Number.isInteger(officeId), 'app_metadata.office_id names the practice');
    const session = ok(await supabase.auth.getSession()).session;
    assert.equal(session.user.id, data.user.id);
    assert.equal(ok(await supabase.auth.getUser()).user.id, data.user.id);
  });

  await check('token refresh', async () => {
    const before = ok(await supabase.auth.getSession()).session;
    const data = ok(await supabase.auth.refreshSession());
    assert.notEqual(data.session.refresh_token, before.refresh_token);
    assert.equal(data.user.id, before.user.id);
    // The rotated token is the one that counts.
    assert.ok(ok(await supabase.from('patient').select('id', { count: 'exact', head: true })) === null);
  });

  await check('REST: insert, filters, or, order with nulls first, range, limit', async () => {
    const rows = ok(await supabase.from('patient').insert([
      { last_name: 'Zander', first_name: 'Anna', visits: 3 },
      { last_name: 'Becker', first_name: null, visits: 1 },
      { last_name: 'Müller', first_name: 'Jörg', visits: 2 },
    ]).select());
    assert.equal(rows.length, 3);
    assert.ok(rows.every((r) => Number.isInteger(r.id) && r.office_id === officeId));

    const byName = ok(await supabase.from('patient').select('last_name').eq('last_name', 'Müller'));
    assert.deepEqual(byName, [{ last_name: 'Müller' }]);
    const either = ok(await supabase.from('patient').select('last_name').or('visits.gte.3,last_name.eq.Becker')
      .order('last_name'));
    assert.deepEqual(either.map((r) => r.last_name), ['Becker', 'Zander']);
    const nullsFirst = ok(await supabase.from('patient').select('first_name')
      .order('first_name', { ascending: true, nullsFirst: true }));
    assert.deepEqual(nullsFirst.map((r) => r.first_name), [null, 'Anna', 'Jörg']);
    const page = ok(await supabase.from('patient').select('last_name').order('visits').range(1, 2));
    assert.deepEqual(page.map((r) => r.last_name), ['Müller', 'Zander']);
    const first = ok(await supabase.from('patient').select('last_name').order('visits', { ascending: false }).limit(1));
    assert.deepEqual(first, [{ last_name: 'Zander' }]);
    const some = ok(await supabase.from('patient').select('last_name').in('visits', [1, 2]).order('id'));
    assert.deepEqual(some.map((r) => r.last_name), ['Becker', 'Müller']);
  });

  await check('REST: single, maybe-single and exact counts', async () => {
    const one = ok(await supabase.from('patient').select('last_name').eq('visits', 2).single());
    assert.deepEqual(one, { last_name: 'Müller' });
    const none = await supabase.from('patient').select('*').eq('visits', 99).single();
    assert.equal(none.error?.code, 'PGRST116');
    assert.equal(ok(await supabase.from('patient').select('*').eq('visits', 99).maybeSingle()), null);
    const counted = await supabase.from('patient').select('id', { count: 'exact', head: true });
    ok(counted);
    assert.equal(counted.count, 3);
    const withBody = await supabase.from('patient').select('id', { count: 'exact' }).limit(1);
    assert.equal(ok(withBody).length, 1);
    assert.equal(withBody.count, 3);
  });

  await check('REST: update, upsert and delete returning rows', async () => {
    const [zander] = ok(await supabase.from('patient').select('*').eq('last_name', 'Zander'));
    const updated = ok(await supabase.from('patient').update({ visits: 4 }).eq('id', zander.id).select());
    assert.equal(updated.length, 1);
    assert.equal(updated[0].visits, 4);
    assert.notEqual(updated[0].updated_at, undefined);

    const merged = ok(await supabase.from('patient').upsert({ id: zander.id, last_name: 'Zander', visits: 5 })
      .select().single());
    assert.equal(merged.id, zander.id);
    assert.equal(merged.visits, 5);
    const added = ok(await supabase.from('patient').upsert({ last_name: 'Neu', visits: 0 }).select().single());
    assert.ok(Number.isInteger(added.id) && added.id !== zander.id);

    const removed = ok(await supabase.from('patient').delete().eq('id', added.id).select());
    assert.deepEqual(removed.map((r) => r.id), [added.id]);
    assert.deepEqual(ok(await supabase.from('patient').select('id').eq('id', added.id)), []);
  });

  await check('procedures: get_velmor_public_config and replace_child_rows', async () => {
    const config = ok(await supabase.rpc('get_velmor_public_config'));
    assert.ok(Array.isArray(config) && config.length === 1);
    assert.equal(typeof config[0].is_test_practice, 'boolean');

    const therapist = ok(await supabase.from('therapist').insert({ first_name: 'Tom' }).select().single());
    const replace = (rows) => supabase.rpc('replace_child_rows', {
      p_table: 'therapist_working_hours', p_parent_column: 'therapist_id', p_parent_id: therapist.id, p_rows: rows,
    });
    ok(await replace([{ weekday: 1 }, { weekday: 2 }]));
    const stored = ok(await replace([{ weekday: 3 }]));
    assert.deepEqual(stored.map((r) => [r.weekday, r.therapist_id]), [[3, therapist.id]]);
    const refused = await supabase.rpc('replace_child_rows', {
      p_table: 'patient', p_parent_column: 'office_id', p_parent_id: officeId, p_rows: [],
    });
    assert.ok(refused.error, 'a table outside the child sets is refused');
  });

  const bucket = supabase.storage.from('documents');
  await check('storage: raw upload and download', async () => {
    const bytes = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x0d, 0x0a, 0x2d, 0x2d]);
    const up = ok(await bucket.upload(`${officeId}/raw.pdf`, bytes, { contentType: 'application/pdf' }));
    assert.equal(up.path, `${officeId}/raw.pdf`);
    assert.equal(up.fullPath, `documents/${officeId}/raw.pdf`);
    const blob = ok(await bucket.download(`${officeId}/raw.pdf`));
    assert.deepEqual(new Uint8Array(await blob.arrayBuffer()), bytes);
    assert.equal(blob.type, 'application/pdf');
    const again = await bucket.upload(`${officeId}/raw.pdf`, bytes);
    assert.ok(again.error, 'a second upload without upsert is refused');
    ok(await bucket.upload(`${officeId}/raw.pdf`, new Uint8Array([1, 2, 3]), { upsert: true }));
    assert.deepEqual(new Uint8Array(await ok(await bucket.download(`${officeId}/raw.pdf`)).arrayBuffer()),
      new Uint8Array([1, 2, 3]));
  });

  await check('storage: a Blob upload stores the file, not the form', async () => {
    const text = 'Befund\r\n--zeile\r\nEnde ü';
    ok(await bucket.upload(`${officeId}/blob.txt`, new Blob([text], { type: 'text/plain' }), { cacheControl: '120' }));
    const blob = ok(await bucket.download(`${officeId}/blob.txt`));
    assert.equal(await blob.text(), text);
    assert.equal(blob.type, 'text/plain');
  });

  await check('storage: signed links of a name with an umlaut and a space', async () => {
    const name = `${officeId}/Befund Müller.txt`;
    ok(await bucket.upload(name, new TextEncoder().encode('BEFUND'), { contentType: 'text/plain' }));
    const { signedUrl } = ok(await bucket.createSignedUrl(name, 60));
    assert.ok(signedUrl.startsWith(`${baseUrl}/storage/v1/object/sign/documents/${officeId}/Befund%20M%C3%BCller.txt?token=`),
      signedUrl);
    const response = await fetch(signedUrl);
    assert.equal(response.status, 200, await response.clone().text());
    assert.equal(await response.text(), 'BEFUND');
  });

  await check('storage: a folder listed as the client asks for it', async () => {
    ok(await bucket.upload(`${officeId}/liste/b.txt`, new TextEncoder().encode('BB'), { contentType: 'text/plain' }));
    ok(await bucket.upload(`${officeId}/liste/a.txt`, new TextEncoder().encode('A'), { contentType: 'text/plain' }));
    ok(await bucket.upload(`${officeId}/liste/innen/c.txt`, new TextEncoder().encode('C')));
    const items = ok(await bucket.list(`${officeId}/liste`));
    assert.deepEqual(items.map((i) => i.name), ['a.txt', 'b.txt', 'innen']);
    assert.equal(items[1].metadata.size, 2);
    assert.equal(items[1].metadata.mimetype, 'text/plain');
    assert.equal(items[2].id, null);
    const page = ok(await bucket.list(`${officeId}/liste`, { limit: 1, offset: 1, sortBy: { column: 'name', order: 'desc' } }));
    assert.deepEqual(page.map((i) => i.name), ['b.txt']);
    const root = ok(await bucket.list());
    assert.deepEqual(root.map((i) => i.name), [String(officeId)]);
  });

  await check('storage: many objects removed in one call', async () => {
    const removed = ok(await bucket.remove([`${officeId}/liste/a.txt`, `${officeId}/liste/b.txt`, `${officeId}/fehlt.txt`]));
    assert.deepEqual(removed.map((o) => o.name).sort(), [`${officeId}/liste/a.txt`, `${officeId}/liste/b.txt`]);
    const left = ok(await bucket.list(`${officeId}/liste`));
    assert.deepEqual(left.map((i) => i.name), ['innen']);
    const gone = await bucket.download(`${officeId}/liste/a.txt`);
    assert.ok(gone.error, 'a removed object is gone');
  });

  // A signed-in client's channel receives the insert of a patient row.
  const changesOn = async (realtimeClient, name) => {
    const events = [];
    let gotEvent;
    const channel = realtimeClient.channel(name)
      .on('postgres_changes', { event: '*', schema: 'public', table: 'patient' }, (payload) => {
        events.push(payload);
        if (gotEvent) gotEvent();
      });
    await within(10000, 'subscription', (resolve, reject) => channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status !== 'CLOSED') reject(new Error(`subscription ${status}: ${err ?? ''}`));
    }));
    const arrived = within(10000, 'change event', (resolve) => { gotEvent = resolve; });
    const row = ok(await supabase.from('patient').insert({ last_name: 'Echtzeit', visits: 7 }).select().single());
    await arrived;
    assert.equal(events[0].eventType, 'INSERT');
    assert.equal(events[0].schema, 'public');
    assert.equal(events[0].table, 'patient');
    assert.deepEqual(events[0].new, row);
    await realtimeClient.removeChannel(channel);
  };

  await check('realtime: postgres_changes on the client\'s default protocol (2.0.0)', async () => {
    await changesOn(supabase, 'patient-changes');
  });

  await check('realtime: postgres_changes on protocol 1.0.0', async () => {
    const older = client({ vsn: '1.0.0' });
    ok(await older.auth.signInWithPassword({ email, password }));
    try {
      await changesOn(older, 'patient-changes-1');
    } finally {
      await older.removeAllChannels();
    }
  });

  await check('realtime: another protocol version is refused at the upgrade', async () => {
    // The refusal as the socket sees it.
    const url = `${baseUrl.replace('http', 'ws')}/realtime/v1/websocket?apikey=${encodeURIComponent(anonKey)}&vsn=3.0.0`;
    const refusal = await within(10000, 'answer to the upgrade', (resolve, reject) => {
      const ws = new WebSocket(url);
      ws.on('open', () => { ws.close(); reject(new Error('the socket was accepted')); });
      ws.on('unexpected-response', (req, res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => resolve({ status: res.statusCode, body }));
      });
      ws.on('error', () => {});
    });
    assert.equal(refusal.status, 400);
    assert.match(JSON.parse(refusal.body).message, /1\.0\.0 and 2\.0\.0/);
  });

  await check('sign-out ends the session', async () => {
    const token = ok(await supabase.auth.getSession()).session.access_token;
    ok(await supabase.auth.signOut());
    assert.equal(ok(await supabase.auth.getSession()).session, null);
    const r = await fetch(`${baseUrl}/auth/v1/user`, { headers: { apikey: anonKey, Authorization: `Bearer ${token}` } });
    assert.equal(r.status, 401);
  });
} finally {
  supabase.removeAllChannels();
  stopServer();
}

if (failures.length) {
  console.log(`\n${failures.length} check(s) failed: ${failures.join('; ')}`);
  if (serverLog) console.log(`server output:\n${serverLog}`);
  process.exit(1);
}
console.log('\nall checks passed');
process.exit(0);
