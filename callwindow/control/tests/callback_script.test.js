// Runs the callback scripts that CallbackScriptCases prints against a stub page bridge and
// checks that the page receives exactly the given id, text and value, for plain and hostile
// inputs alike. Run with `node --test`; the generator's path comes in KEL_CALLBACK_CASES.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const vm = require('node:vm');

const generator = process.env.KEL_CALLBACK_CASES;
const lines = execFileSync(generator, { encoding: 'utf8' }).split('\n').filter((l) => l !== '');
const cases = lines.map((l) => JSON.parse(l));

function isJsonValue(text) {
  try {
    JSON.parse(text);
    return text.trim() !== '';
  } catch (e) {
    return false;
  }
}

test('the generator printed cases', () => {
  assert.ok(cases.length > 0);
});

for (const c of cases) {
  test(`callback script: ${c.name}`, () => {
    const calls = [];
    const context = vm.createContext({
      TM: { _api_: { _run_callback_: (...args) => calls.push(args) } },
    });
    vm.runInContext(c.script, context);
    assert.strictEqual(calls.length, 1);
    const [id, status, txt, json] = calls[0];
    assert.strictEqual(id, String(c.id));
    assert.strictEqual(status, 200);
    assert.strictEqual(txt, c.txt);
    const expected = isJsonValue(c.json) ? JSON.parse(c.json) : {};
    // The value was made in the page's realm: compare its JSON form.
    assert.strictEqual(JSON.stringify(json), JSON.stringify(expected));
    assert.strictEqual(vm.runInContext('typeof globalThis.pwned', context), 'undefined');
  });
}
