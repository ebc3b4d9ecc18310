// The operations both sides time, in the language both engines speak
// (ECMAScript 5: the host's engine knows no let, arrow or BigInt literal).
// Each returns a checksum, so no side can skip its work; now() is the
// side's own clock in milliseconds. An operation with a setup times only
// its run over what the setup made.
var ELEMENTS = 1000000;

function int32Array(value) {
    return new Int32Array(ELEMENTS).fill(value);
}

function plainArray(value) {
    var a = new Array(ELEMENTS);
    for (var i = 0; i < ELEMENTS; ++i)
        a[i] = value;
    return a;
}

function readLoop(a) {
    var sum = 0;
    for (var i = 0; i < ELEMENTS; ++i)
        sum += a[i];
    return sum;
}

function writeLoop(a) {
    for (var i = 0; i < ELEMENTS; ++i)
        a[i] = i;
    return a[ELEMENTS - 1];
}

function mapped(a) {
    return a.map(function (x, i) { return x + i; })[ELEMENTS - 1];
}

function reduced(a) {
    return a.reduce(function (sum, x) { return sum + x; }, 0);
}

function walked(a) {
    var sum = 0;
    a.forEach(function (x) { sum += x; });
    return sum;
}

function dataView() {
    return new DataView(new ArrayBuffer(ELEMENTS * 4));
}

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
    },
    // The pairs below set a typed array against the engine's own Array (or
    // a DataView call against a built-in call) in the same loop.
    readTyped: { setup: function () { return int32Array(1); }, run: readLoop },
    readArray: { setup: function () { return plainArray(1); }, run: readLoop },
    writeTyped: { setup: function () { return int32Array(0); }, run: writeLoop },
    writeArray: { setup: function () { return plainArray(0); }, run: writeLoop },
    mapTyped: { setup: function () { return int32Array(3); }, run: mapped },
    mapArray: { setup: function () { return plainArray(3); }, run: mapped },
    reduceTyped: { setup: function () { return int32Array(2); }, run: reduced },
    reduceArray: { setup: function () { return plainArray(2); }, run: reduced },
    forEachTyped: { setup: function () { return int32Array(2); }, run: walked },
    forEachArray: { setup: function () { return plainArray(2); }, run: walked },
    getInt32: {
        setup: dataView,
        run: function (view) {
            var sum = 0;
            for (var pos = 0; pos < ELEMENTS * 4; pos += 4)
                sum += view.getInt32(pos, true);
            return sum;
        }
    },
    setInt32: {
        setup: dataView,
        run: function (view) {
            for (var pos = 0; pos < ELEMENTS * 4; pos += 4)
                view.setInt32(pos, pos, true);
            return view.getInt32(ELEMENTS * 4 - 4, true);
        }
    },
    builtinCall: {
        setup: function () { return ELEMENTS * 4; },
        run: function (end) {
            var sum = 0;
            for (var pos = 0; pos < end; pos += 4)
                sum += Math.abs(pos);
            return sum;
        }
    }
};

function runOp(name) {
    var op = OPS[name];
    var input = op.setup ? op.setup() : undefined;
    var run = op.run || op;
    var started = now();
    var check = run(input);
    return { ms: now() - started, check: String(check) };
}
