// The floors of floor.cpp in the loops of ops.js: an object of a script
// class that answers every index with 1, a native function that returns its
// argument and one that returns a constant, a method that reads what a
// DataView getter reads, on a plain object and on a QObject's wrapper,
// callbacks from native code, callbacks from a script loop over an Array
// through call, the one way a script gives them the host's global object as
// this, and the least a loop costs that is handed its elements.
OPS.readConstant = { setup: function () { return constantElements; }, run: readLoop };
OPS.writeConstant = { setup: function () { return constantElements; }, run: writeLoop };
function callLoop(f) {
    return {
        setup: function () { return ELEMENTS * 4; },
        run: function (end) {
            var sum = 0;
            for (var pos = 0; pos < end; pos += 4)
                sum += f(pos, true);
            return sum;
        }
    };
}
OPS.identityCall = callLoop(identity);
OPS.constantCall = callLoop(constant);
function accessorLoop(object) {
    return {
        setup: function () { return object; },
        run: function (o) {
            var sum = 0;
            for (var pos = 0; pos < ELEMENTS * 4; pos += 4)
                sum += o.get(pos, true);
            return sum;
        }
    };
}
OPS.accessorCall = accessorLoop(accessorObject);
OPS.wrapperAccessorCall = accessorLoop(accessorWrapper);
OPS.callEach = function () {
    var sum = 0;
    callEach(function (x) { sum += x; }, ELEMENTS);
    return sum;
};
OPS.scriptCallEach = {
    setup: function () { return plainArray(2); },
    run: function (a) {
        var sum = 0;
        var callback = function (x) { sum += x; };
        var self = globalThis;
        for (var k = 0; k < a.length; ++k)
            callback.call(self, a[k], k, a);
        return sum;
    }
};
// The least a script loop can cost that calls back for elements it does
// not hold: they reach it a thousand at a time through handOver, and a
// plain call passes the callback the one argument it names; map's results
// go back through takeBack, packed as the typed arrays pack them.
(function () {
    var CHUNK = 1024;
    var hand = handOver;
    var take = takeBack;
    var fromCharCode = String.fromCharCode;
    var min = Math.min;
    OPS.handedCallEach = function () {
        var sum = 0;
        var callback = function (x) { sum += x; };
        for (var first = 0; first < ELEMENTS; first += CHUNK) {
            var elements = hand(min(CHUNK, ELEMENTS - first));
            for (var k = 0; k < elements.length; ++k)
                callback(elements[k]);
        }
        return sum;
    };
    // The hand-over alone, without the loop that calls back.
    OPS.handOverOnly = function () {
        var count = 0;
        for (var first = 0; first < ELEMENTS; first += CHUNK)
            count += hand(min(CHUNK, ELEMENTS - first)).length;
        return count;
    };
    OPS.handedMapEach = function () {
        var sum = 0;
        var callback = function (x, i) { return x + i; };
        var results = [];
        for (var first = 0; first < ELEMENTS; first += CHUNK) {
            var elements = hand(min(CHUNK, ELEMENTS - first));
            for (var k = 0; k < elements.length; ++k) {
                var bits = callback(elements[k], first + k) | 0;
                results[2 * k] = bits;
                results[2 * k + 1] = bits >> 16;
            }
            sum += take(fromCharCode.apply(null, results));
        }
        return sum;
    };
})();
