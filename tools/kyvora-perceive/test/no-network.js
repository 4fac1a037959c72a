'use strict';
// Preloaded (node --require) by the no-download test: every way out to the
// network fails loudly, so a run that succeeds read nothing from it.
const fail = (what) => () => { throw new Error(`network use blocked by the test: ${what}`); };
globalThis.fetch = async (url) => { throw new Error(`network use blocked by the test: fetch ${url}`); };
for (const m of ['http', 'https']) {
  const mod = require(m);
  mod.request = fail(`${m}.request`);
  mod.get = fail(`${m}.get`);
}
const net = require('net');
net.connect = fail('net.connect');
net.createConnection = fail('net.createConnection');
require('dns').lookup = fail('dns.lookup');
