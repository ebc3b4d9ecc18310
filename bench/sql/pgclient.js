// The peer of the SQL benchmark: the same simple SELECTs through Node.js
// and the pg package, one connection, over the cluster's Unix socket.
// Usage: node pgclient.js <socket dir> <user> <count> <sync|async>
const { Client } = require('pg');

async function main() {
    const [host, user, countText, mode] = process.argv.slice(2);
    const count = Number(countText);
    const client = new Client({ host, user, database: 'postgres' });
    await client.connect();
    await client.query('SELECT 1 AS v');
    const start = process.hrtime.bigint();
    if (mode === 'sync') {
        for (let i = 0; i < count; ++i)
            await client.query('SELECT 1 AS v');
    } else {
        const pending = [];
        for (let i = 0; i < count; ++i)
            pending.push(client.query('SELECT 1 AS v'));
        await Promise.all(pending);
    }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    await client.end();
    console.log((count / seconds).toFixed(0));
}

main().catch((error) => { console.error(error.message); process.exit(1); });
