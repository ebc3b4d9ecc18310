// The cold room's answers; see init.js for the requests. Three of them come
// later, from a reply, a database callback and a thread's callback: the
// request is parked first, then the call that answers it is made.
function ans(http) {
    answer.route(http, { '': state, 'now': now, 'history': history, 'stats': statistics });
}

function state(http) {
    http.respJSON({ controller: device.address(), connected: controller.up, why: controller.why || undefined,
                    feed: feed.server ? { scheme: feed.scheme, port: feed.server.listen_port } : null,
                    newest: recent.newest(), taken: recent.taken,
                    queued: store.db ? store.db.taskSize() : 0 });
}

// The controller's reply to a READ of its own.
function now(http) {
    if (!controller.up) {
        answer.error(http, 503, controller.why);
        return;
    }
    var parked = later.park();
    controller.ask(function (reading, why) {
        later.answer(parked, function (http) {
            if (reading)
                http.respJSON(reading);
            else
                answer.error(http, 504, why);
        });
    });
}

// The n of ?n=, 1 to 1000 (20 when none); 0 for anything else.
function countOf(http) {
    var text = http.argByKey('n') || '20';
    var n = /^\d{1,4}$/.test(text) ? Number(text) : 0;
    return n <= 1000 ? n : 0;
}

function history(http) {
    var n = countOf(http);
    if (n === 0) {
        answer.error(http, 400, 'n: от 1 до 1000');
        return;
    }
    if (!store.db) {
        answer.error(http, 503, 'база показаний не открыта');
        return;
    }
    var parked = later.park();
    var queued = store.newest(n, function (readings, why) {
        later.answer(parked, function (http) {
            if (readings)
                http.respJSON({ readings: readings });
            else
                answer.error(http, 503, why);
        });
    });
    if (!queued)
        later.answer(parked, function (http) { answer.error(http, 503, store.db.lastError); });
}

function statistics(http) {
    var parked = later.park();
    var queued = stats.ask(function (summary, why) {
        later.answer(parked, function (http) {
            if (summary)
                http.respJSON(summary);
            else
                answer.error(http, 500, why);
        });
    });
    if (!queued)
        later.answer(parked, function (http) { answer.error(http, 503, 'поток статистики не принял вызов'); });
}
