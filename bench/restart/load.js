// A bounded load against the host: CONNS keep-alive clients each send one
// request after the other for DURATION seconds and sort every outcome.
// A request that got an answer counts by status; a 200 without a body is an
// empty answer; a connection reset or closed before the answer counts as a
// reset, a refused connect (the port is closed) apart. Prints JSON.
'use strict';
const http = require('http');

const [port, seconds, conns, path] = [Number(process.argv[2]), Number(process.argv[3]),
    Number(process.argv[4]), process.argv[5] || '/bench/'];
const counts = {ok: 0, empty200: 0, s503: 0, other: 0, reset: 0, refused: 0, timeout: 0};
const agent = new http.Agent({keepAlive: true, maxSockets: conns});
const end = Date.now() + seconds * 1000;

function classify(error) {
    if (error.code === 'ECONNREFUSED')
        return 'refused';
    if (error.code === 'ETIMEDOUT' || error.message === 'timeout')
        return 'timeout';
    return 'reset';
}

function one() {
    return new Promise((resolve) => {
        const req = http.get({host: '127.0.0.1', port, path, agent, timeout: 10000}, (res) => {
            let size = 0;
            res.on('data', (chunk) => { size += chunk.length; });
            res.on('end', () => {
                if (res.statusCode === 200)
                    counts[size > 0 ? 'ok' : 'empty200']++;
                else if (res.statusCode === 503)
                    counts.s503++;
                else
                    counts.other++;
                resolve();
            });
            res.on('error', (e) => { counts[classify(e)]++; resolve(); });
        });
        req.on('timeout', () => req.destroy(new Error('timeout')));
        req.on('error', (e) => { counts[classify(e)]++; resolve(); });
    });
}

async function client() {
    while (Date.now() < end) {
        await one();
        // A refused connect would otherwise spin while the port is closed.
        if (counts.refused > 0)
            await new Promise((r) => setTimeout(r, 5));
    }
}

Promise.all(Array.from({length: conns}, client)).then(() => {
    agent.destroy();
    console.log(JSON.stringify(counts));
});
