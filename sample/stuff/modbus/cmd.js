// Answers the page and other clients with JSON: the device's state, the
// newest reading and the newest n readings, all from the post's database.
function ans(http) {
    if (http.pathCnt === 0) {
        http.respJSON(status.report());
        return;
    }
    if (http.pathCnt !== 1) {
        http.respError(404);
        return;
    }
    if (!store.db) {
        http.respError(503, 'база показаний не открыта');
        return;
    }
    if (http.pathFirst === 'latest') {
        var newest = store.newest(1);
        if (newest === false)
            http.respError(500, 'ошибка чтения базы');
        else
            http.respJSON(newest.length ? newest[0] : null);
        return;
    }
    if (http.pathFirst === 'history') {
        var n = historyCount(http.argByKey('n'));
        if (n === 0) {
            http.respError(400, 'n: целое число от 1 до ' + kHistoryMax);
            return;
        }
        var readings = store.newest(n);
        if (readings === false)
            http.respError(500, 'ошибка чтения базы');
        else
            http.respJSON(readings);
        return;
    }
    http.respError(404);
}

var kHistoryMax = 1000;

// 10 when the query names no n; 0 for anything but 1 to kHistoryMax.
function historyCount(text) {
    if (text === '')
        return 10;
    if (!/^\d{1,4}$/.test(text))
        return 0;
    var n = parseInt(text, 10);
    return n >= 1 && n <= kHistoryMax ? n : 0;
}
