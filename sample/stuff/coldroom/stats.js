// The cold room's statistics, run on a script thread of the coldroom post
// (new Thread('stuff@coldroom/stats.js')) with an engine of its own: what a
// call passes and what it returns are copied between the engines.

// readings: [{ time, temperature, door }] oldest first; limit in °C.
// The count, the minimum, maximum and mean temperature, and the
// milliseconds the temperature stayed above the limit.
function summary(readings, limit) {
    var result = { count: readings.length, min: null, max: null, mean: null, aboveMs: 0 };
    var sum = 0;
    for (var i = 0; i < readings.length; ++i) {
        var t = readings[i].temperature;
        result.min = result.min === null ? t : Math.min(result.min, t);
        result.max = result.max === null ? t : Math.max(result.max, t);
        sum += t;
        if (t > limit && i + 1 < readings.length)
            result.aboveMs += readings[i + 1].time - readings[i].time;
    }
    if (readings.length)
        result.mean = Math.round(sum / readings.length * 100) / 100;
    return result;
}
