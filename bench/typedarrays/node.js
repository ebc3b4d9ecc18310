// Node's side: node bench.js NAME prints the same record.
function now() {
    return Number(process.hrtime.bigint()) / 1e6;
}

process.stdout.write(JSON.stringify(runOp(process.argv[2])) + '\n');
