// What every benchmark post shares: its clock, and GET /bench/?op=NAME
// answered with {"ms": …, "check": …}.
function now() {
    return Date.now();
}

function ans(http) {
    var op = http.argByKey('op');
    if (!OPS.hasOwnProperty(op)) {
        http.respError(404);
        return;
    }
    http.respJSON(runOp(op));
}
