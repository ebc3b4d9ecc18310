// The operations both sides time, in the language both engines speak
// (ECMAScript 5: the host's engine knows no let, arrow or BigInt literal).
// Each returns a checksum, so no side can skip its work; now() is the
// side's own clock in milliseconds.
var ELEMENTS = 1000000;

var OPS = {
    // fill is one native loop on both sides: repeated to be measurable.
    fill: function () {
        var a = new Float64Array(ELEMENTS);
        for (var r = 0; r < 50; ++r)
            a.fill(r);
        return a[ELEMENTS - 1];
    },
    map: function () {
        var a = new Int32Array(ELEMENTS).fill(3);
        return a.map(function (x, i) { return x + i; })[ELEMENTS - 1];
    },
    reduce: function () {
        var a = new Int32Array(ELEMENTS).fill(2);
        return a.reduce(function (sum, x) { return sum + x; }, 0);
    },
    dataview: function () {
        var view = new DataView(new ArrayBuffer(ELEMENTS * 4));
        var sum = 0;
        for (var pos = 0; pos < ELEMENTS * 4; pos += 4)
            sum += view.getInt32(pos, true);
        return sum;
    }
};

function runOp(name) {
    var started = now();
    var check = OPS[name]();
    return { ms: now() - started, check: String(check) };
}
