// The bridge script against a script stub of the native _TidemoorApi_, which records what
// the page sends and answers as the native half does ([0, '', ''], testApi undefined).
// Run with `node --test`; the script's path comes in KEL_BRIDGE_SCRIPT.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const scriptPath =
  process.env.KEL_BRIDGE_SCRIPT || path.join(__dirname, '..', 'TidemoorBridge.js');
const source = fs.readFileSync(scriptPath, 'utf8');

// A page with the native object: `sent` holds every native call as [name, ...args].
function loadPage() {
  const sent = [];
  const logs = [];
  const unloads = [];
  const page = {
    console: { log: (text) => logs.push(text) },
    addEventListener: (type, fn) => {
      if (type === 'unload') unloads.push(fn);
    },
    JSON,
    Object,
    String,
  };
  page.window = page;
  page._TidemoorApi_ = {
    run: (...args) => {
      sent.push(['run', ...args]);
      return [0, '', ''];
    },
    exec: (...args) => {
      sent.push(['exec', ...args]);
      return [0, '', ''];
    },
    testApi: (...args) => {
      sent.push(['testApi', ...args]);
      return undefined;
    },
  };
  vm.createContext(page);
  vm.runInContext(source, page, { filename: 'End' });
  return { page, sent, logs, unload: () => unloads.forEach((fn) => fn()) };
}

test('the script starts with a byte-order mark and logs its three milestones', () => {
  assert.strictEqual(fs.readFileSync(scriptPath)[0], 0xef);
  const { logs, page } = loadPage();
  assert.deepStrictEqual(logs, [
    'Tidemoor Script Start',
    'tm object have done',
    'Tidemoor Script Complete',
  ]);
  assert.strictEqual(typeof page.TM, 'object');
});

test('ajax calls get the ids "1", "2" and their body as JSON text', () => {
  const { page, sent } = loadPage();
  const answer = page.TM.ajax('Paneport', 'a', 't1', { k: 'v' }, () => {});
  page.TM.ajax('Paneport', 'b', 't2', undefined, () => {});
  assert.deepStrictEqual(sent, [
    ['run', '1', 'Paneport', 'a', 't1', '{"k":"v"}'],
    ['run', '2', 'Paneport', 'b', 't2', '{}'],
  ]);
  assert.deepStrictEqual(Array.from(answer), [0, '', '']);
});

test('a missing or false-like json goes as "{}"', () => {
  for (const json of [undefined, null, 0, false, '']) {
    const { page, sent } = loadPage();
    page.TM.exec('m', 'c', 't', json);
    assert.strictEqual(sent[0][4], '{}', `json ${String(json)}`);
  }
});

test('exec is one-way: status 0, empty txt, json undefined', () => {
  const { page, sent } = loadPage();
  const result = page.TM.exec('Callpane', 'max_wnd', '', { a: 1 });
  assert.deepStrictEqual(sent, [['exec', 'Callpane', 'max_wnd', '', '{"a":1}']]);
  assert.strictEqual(result.status, 0);
  assert.strictEqual(result.txt, '');
  assert.strictEqual(result.json, undefined);
});

test('status 100 keeps a call open, 200 calls back once more and ends it', () => {
  const { page } = loadPage();
  const got = [];
  page.TM.ajax('p', 'c', '', {}, (...args) => got.push(args));
  page.TM._api_._run_callback_('1', 100, 'progress', 1);
  page.TM._api_._run_callback_('1', 200, 'done', { ok: true });
  page.TM._api_._run_callback_('1', 200, 'late', 2);
  assert.deepStrictEqual(got, [
    [100, 'progress', 1],
    [200, 'done', { ok: true }],
  ]);
});

test('callbacks for ids that are not open, or named like object members, do nothing', () => {
  const { page } = loadPage();
  const got = [];
  page.TM.ajax('p', 'c', '', {}, (...args) => got.push(args));
  for (const id of ['7', '__proto__', 'constructor', 'toString', '']) {
    assert.doesNotThrow(() => page.TM._api_._run_callback_(id, 200, '', {}));
  }
  assert.deepStrictEqual(got, []);
  page.TM._api_._run_callback_(1, 200, 'numeric id', 0);
  assert.deepStrictEqual(got, [[200, 'numeric id', 0]]);
});

test('notifications reach subscriptions matching "*" or equal, in order', () => {
  const { page } = loadPage();
  const got = [];
  page.TM.subscribe('*', '*', (...args) => got.push(['f', ...args]));
  page.TM.subscribe('x', '*', (...args) => got.push(['g', ...args]));
  page.TM.subscribe('a', 'b', (...args) => got.push(['h', ...args]));
  page.TM.subscribe('a', 'z', (...args) => got.push(['i', ...args]));
  page.TM._api_._run_notify_('a', 'b', 't', {});
  assert.deepStrictEqual(got, [
    ['f', 'a', 'b', 't', {}],
    ['h', 'a', 'b', 't', {}],
  ]);
});

test('TM.test asks the native testApi and answers undefined', () => {
  const { page, sent } = loadPage();
  assert.strictEqual(page.TM.test(), undefined);
  assert.deepStrictEqual(sent, [['testApi', 'test-api']]);
});

test('term ends open calls without calling back; later answers are ignored', () => {
  const { page } = loadPage();
  const got = [];
  page.TM.ajax('p', 'c', '', {}, (...args) => got.push(args));
  page.TM.subscribe('*', '*', (...args) => got.push(args));
  page.TM.term();
  assert.doesNotThrow(() => page.TM._api_._run_callback_('1', 200, '', {}));
  assert.doesNotThrow(() => page.TM._api_._run_notify_('a', 'b', '', {}));
  assert.deepStrictEqual(got, []);
});

test('a callback that ends the bridge while it is answered does not break the answer', () => {
  const { page } = loadPage();
  page.TM.ajax('p', 'c', '', {}, () => page.TM.term());
  assert.doesNotThrow(() => page.TM._api_._run_callback_('1', 200, '', {}));
});

test('after unload TM is undefined', () => {
  const { page, unload } = loadPage();
  const tm = page.TM;
  const got = [];
  tm.ajax('p', 'c', '', {}, (...args) => got.push(args));
  unload();
  assert.strictEqual(page.TM, undefined);
  assert.strictEqual(vm.runInContext('typeof TM', page), 'undefined');
  tm._api_._run_callback_('1', 200, '', {});
  assert.deepStrictEqual(got, []);
});

test('a reload starts the ids at "1" again', () => {
  const first = loadPage();
  first.page.TM.ajax('p', 'c', '', {}, () => {});
  const second = loadPage();
  second.page.TM.ajax('p', 'c', '', {}, () => {});
  assert.strictEqual(second.sent[0][1], '1');
});
