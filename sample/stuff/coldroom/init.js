// A cold room's gateway: its controller over TCP (one text line per
// reading, asked for with "READ"), the readings in a database (SQLite, or
// PostgreSQL through the storage element), the page stat/coldroom.html with
// a live feed over a WebSocket (WSS while the host serves HTTPS) and the
// statistics of the recent readings counted on a script thread. Settings:
// this post's controller, storage and feed elements in etc/vorn.xml.
// cmd.js answers
//     GET /coldroom/              the controller's state, the feed and the newest reading
//     GET /coldroom/now           a reading asked for now: the answer waits for the reply
//     GET /coldroom/history?n=20  the newest n readings of the database (1 to 1000)
//     GET /coldroom/stats         minimum, maximum and mean of the recent readings and the
//                                 time above alarmAbove, counted on the thread
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

var device = {
    host: settings.text('controller', 'host', '127.0.0.1'),
    port: settings.integer('controller', 'port', 9100, 1, 65535),
    pollMs: settings.integer('controller', 'pollMs', 2000, 100, 600000),
    replyMs: settings.integer('controller', 'replyMs', 500, 50, 15000),
    retryMaxMs: settings.integer('controller', 'retryMaxMs', 30000, 1000, 600000),
    alarmAbove: settings.integer('controller', 'alarmAbove', -15, -60, 30),
    address: function () { return device.host + ':' + device.port; }
};

// A request answered later: parked while its answer is on its way (the
// handler returns at once and the host serves on), taken back when the
// answer comes. respond(http) answers it; a client that went meanwhile
// gets nothing.
var later = {
    park: function () {
        return post.moveConnectionToDelay();
    },
    answer: function (parked, respond) {
        var http = post.removeDelayConnection(parked);
        if (http && http !== true)
            respond(http);
    }
};

// The readings of the last hours, newest last, for the page and the thread.
var recent = {
    keep: 1800,
    readings: [],
    taken: 0,
    add: function (reading) {
        recent.readings.push(reading);
        if (recent.readings.length > recent.keep)
            recent.readings.shift();
        ++recent.taken;
    },
    newest: function () {
        return recent.readings.length ? recent.readings[recent.readings.length - 1] : null;
    }
};

// One line of the controller, "T=-18.4 D=0" (the temperature in °C, the
// door closed 0 or open 1), as a reading; null for any other line.
function parseReading(line) {
    var match = /^T=(-?\d{1,3}(?:\.\d{1,2})?) D=([01])\r?\n$/.exec(line);
    return match ? { time: Date.now(), temperature: Number(match[1]), door: match[2] === '1' } : null;
}

var controller = {
    link: null,
    up: false,
    why: 'контроллер ещё не подключён',
    retryMs: 1000,
    // When the link was lost (or the first attempt failed), 0 while up.
    lostAt: 0,
    // Polls sent since the last line came: a controller that stops
    // answering on a link that stays open is taken as gone.
    unanswered: 0,
    // The callbacks of requests waiting for the next reading.
    waiting: [],
    clock: null,
    replyClock: null,

    start: function () {
        if (!loadPluginIfPresent('PluginNetwork'))
            return;
        var link = new VORNTcpClient('coldroom_controller');
        link.raw = true;
        // Lines as bytes: as text a line would end at its first zero byte.
        link.bin = true;
        link.stopChar = 0x0A;
        // The longest line kept: a longer one, whole or not, is dropped
        // with a log line.
        link.maxFrameSize = 256;
        link.readyRead.connect(controller.received);
        link.disconnected.connect(controller.lost);
        controller.link = link;
        controller.clock = new Timer('coldroom_clock');
        controller.clock.timeout.connect(controller.tick);
        controller.replyClock = new Timer('coldroom_reply');
        controller.replyClock.timeout.connect(function () { controller.answerWaiting(null, 'контроллер не ответил за ' +
                                                                                         device.replyMs + ' мс'); });
        controller.clock.single(10);
    },
    // Every connection attempt starts from the clock, never from a handler
    // of the link: connectToServer waits up to its time-out, and the host
    // runs other handlers (requests, timers, this link's signals) meanwhile.
    tick: function () {
        if (!controller.up) {
            controller.connect();
            return;
        }
        if (controller.unanswered >= 3) {
            post.log('w', 'контроллер ' + device.address() + ' молчит, соединение закрыто');
            controller.link.closeConnection();
            return;
        }
        ++controller.unanswered;
        controller.link.sendMessage('READ\n');
        controller.clock.single(device.pollMs);
    },
    connect: function () {
        if (controller.link.connectToServer(device.host, device.port, 1000)) {
            controller.up = true;
            controller.why = '';
            controller.unanswered = 0;
            controller.retryMs = 1000;
            // What differs goes into the text: a text the log has written
            // already is held back and written later, counted.
            var away = controller.lostAt ? ', связи не было ' + (Date.now() - controller.lostAt) + ' мс' : '';
            controller.lostAt = 0;
            post.log('i', 'контроллер ' + device.address() + ' на связи' + away);
            controller.clock.single(10);
            return;
        }
        if (!controller.lostAt)
            controller.lostAt = Date.now();
        controller.why = 'контроллер ' + device.address() + ' недоступен: ' +
                         controller.link.enumSocketError(controller.link.lastErr);
        // The same text each time: the log folds the repeats into one line.
        post.log('w', controller.why);
        controller.clock.single(controller.retryMs);
        controller.retryMs = Math.min(controller.retryMs * 2, device.retryMaxMs);
    },
    lost: function () {
        if (!controller.up)
            return;
        controller.up = false;
        controller.lostAt = Date.now();
        controller.why = 'связь с контроллером ' + device.address() + ' потеряна';
        post.log('w', controller.why);
        controller.answerWaiting(null, controller.why);
        controller.clock.single(controller.retryMs);
    },
    received: function (bytes) {
        controller.unanswered = 0;
        var reading = parseReading(bytes.toUtf8());
        if (!reading) {
            post.log('w', 'строка контроллера не принята: ' + bytes.toHex());
            return;
        }
        recent.add(reading);
        store.add(reading);
        feed.send(reading);
        controller.answerWaiting(reading, '');
    },
    // Asks for a reading now; done(reading) gets the reply, or done(null,
    // why) when none comes within replyMs.
    ask: function (done) {
        controller.waiting.push(done);
        if (controller.replyClock.active)
            return;
        controller.link.sendMessage('READ\n');
        controller.replyClock.single(device.replyMs);
    },
    answerWaiting: function (reading, why) {
        var waiting = controller.waiting;
        controller.waiting = [];
        controller.replyClock.stop();
        waiting.forEach(function (done) { done(reading, why); });
    },
    stop: function () {
        if (!controller.link)
            return;
        controller.clock.stop();
        controller.link.disconnectAll();
        controller.link.closeConnection();
        controller.answerWaiting(null, 'пост останавливается');
    }
};

var store = {
    db: null,
    driver: settings.text('storage', 'driver', 'QSQLITE'),

    open: function () {
        if (!loadPluginIfPresent('PluginSQL'))
            return false;
        var db = new VORN_SQL('coldroom_db');
        db.driverName = store.driver;
        var postgres = store.driver === 'QPSQL';
        if (postgres) {
            // The password is not kept in etc/vorn.xml: the driver takes it
            // from the host user's ~/.pgpass, or the server trusts the
            // peer of its local socket.
            db.databaseName = settings.text('storage', 'database', 'coldroom');
            db.hostName = settings.text('storage', 'host', '');
            db.port = settings.integer('storage', 'port', 5432, 1, 65535);
            db.userName = settings.text('storage', 'user', '');
            db.connectOptions = 'connect_timeout=5';
        } else {
            db.databaseName = settings.file('storage', 'database', '../../data/coldroom.sqlite');
            db.connectOptions = 'QSQLITE_BUSY_TIMEOUT=' + settings.integer('storage', 'busyMs', 200, 0, 60000);
        }
        if (!db.open()) {
            post.log('e', 'база показаний не открыта: ' + db.lastError);
            return false;
        }
        var created = db.query('CREATE TABLE IF NOT EXISTS readings (id ' +
                               (postgres ? 'BIGSERIAL PRIMARY KEY' : 'INTEGER PRIMARY KEY AUTOINCREMENT') +
                               ', taken_at BIGINT NOT NULL, temperature REAL NOT NULL, door INTEGER NOT NULL)');
        if (created === false) {
            post.log('e', 'таблица показаний не создана: ' + db.lastError);
            return false;
        }
        store.db = db;
        post.log('i', 'показания хранятся в ' + db.driverName + ' ' + db.databaseName);
        return true;
    },
    // On the connection's worker: the post goes on meanwhile.
    add: function (reading) {
        if (!store.db)
            return;
        var queued = store.db.exec_thread(function (result) {
            if (result === false)
                post.log('w', 'показание не записано: ' + arguments[2]);
        }, 'INSERT INTO readings (taken_at, temperature, door) VALUES',
           [reading.time, reading.temperature, reading.door ? 1 : 0]);
        if (!queued)
            post.log('e', 'показание не поставлено в очередь базы: ' + store.db.lastError);
    },
    // done(readings) with the newest n, newest first, or done(null, why);
    // false when the query was not queued.
    newest: function (n, done) {
        return store.db.exec_thread(function (result) {
            if (result === false) {
                done(null, arguments[2]);
                return;
            }
            // Columns come by name; PostgreSQL's in capitals.
            var column = function (name) { return result[name] || result[name.toUpperCase()]; };
            var times = column('taken_at'), temperatures = column('temperature'), doors = column('door');
            var readings = [];
            for (var i = 0; i < result.rows; ++i)
                readings.push({ time: Number(times[i]), temperature: Number(temperatures[i]), door: Number(doors[i]) === 1 });
            done(readings, '');
        }, 'SELECT taken_at, temperature, door FROM readings ORDER BY id DESC LIMIT', [n]);
    }
};

// The page's live feed. While the host serves HTTPS the page is loaded
// over it and may only open wss://, so the feed takes the host's own key
// and certificate (etc/ssl/vorn.key and vorn.crt unless etc/vorn.xml names
// others); a server asked for TLS without them does not start.
var feed = {
    server: null,
    scheme: '',

    start: function () {
        if (!loadPluginIfPresent('PluginNetwork'))
            return;
        var ws = new VORNWebSocketServer('coldroom_feed');
        ws.listen_port = settings.integer('feed', 'port', 0, 0, 65535);
        // The page only listens; a message from it is never larger.
        ws.maxFrameSize = 1024;
        if (server.https) {
            ws.ssl = true;
            ws.sslCrtName = server.attribute('ssl', 'cert', 'cert_name') || 'vorn';
            ws.sslDir = server.attribute('ssl', 'dir');
        }
        if (!ws.serverStart()) {
            post.log('e', 'лента показаний не открыта на порту ' + ws.listen_port);
            return;
        }
        feed.server = ws;
        feed.scheme = ws.ssl ? 'wss' : 'ws';
        post.log('i', 'лента показаний: ' + feed.scheme + ', порт ' + ws.listen_port);
    },
    // A reading, or { stats: summary }.
    send: function (message) {
        if (feed.server)
            feed.server.sendAllClients(JSON.stringify(message));
    },
    stop: function () {
        if (feed.server)
            feed.server.serverStop();
    }
};

// The statistics run on a thread of their own (stats.js), so the post's
// thread serves on meanwhile. The thread stops itself after two idle
// minutes and takes no call then: it is started again before each one.
// The feed gets them anew every minute, which keeps the thread busy.
var stats = {
    worker: new Thread('stuff@coldroom/stats.js'),
    clock: new Timer('coldroom_stats'),

    // done(summary) with the thread's result, or done(null, why); false
    // when the call was not queued.
    ask: function (done) {
        if (!stats.worker.isRunning)
            stats.worker.start();
        return stats.worker.eval('summary', [recent.readings, device.alarmAbove], function (result) {
            // The last argument tells how the call went: error 0 it returned.
            var info = arguments[arguments.length - 1];
            if (info.error === 0)
                done(result, '');
            else
                done(null, 'статистика не посчитана (' + info.error + ')');
        });
    }
};

if (store.open())
    feed.start();
controller.start();
// Started at once: the worker then installs only the plug-ins loaded so far.
stats.worker.start();
stats.clock.timeout.connect(function () {
    stats.ask(function (summary) {
        if (summary)
            feed.send({ stats: summary });
    });
});
stats.clock.start(60000);
