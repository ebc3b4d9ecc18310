// Polls the holding registers of one Modbus RTU device with an exchange task,
// stores every reading that differs from the one before in SQLite and pushes
// it to the WebSocket clients of stat/modbus.html. The settings are the
// attributes of this post's device, storage and push elements in
// etc/vorn.xml; cmd.js answers /modbus/, /modbus/latest and
// /modbus/history?n=10.

var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings;

var device = {
    port: settings.text('device', 'port', '/dev/ttyUSB0'),
    baudRate: settings.integer('device', 'baudRate', 19200, 300, 4000000),
    parity: settings.text('device', 'parity', 'none'),
    slave: settings.integer('device', 'slave', 1, 1, 247),
    first: settings.integer('device', 'first', 0, 0, 65535),
    // One reply of function 3 carries at most 125 registers; 32 keeps a
    // reading one short row of the table.
    count: settings.integer('device', 'count', 4, 1, 32),
    pollMs: settings.integer('device', 'pollMs', 1000, 50, 90000),
    timeoutMs: settings.integer('device', 'timeoutMs', 500, 50, 15000)
};
if (device.first + device.count > 65536) {
    post.log('e', 'регистры ' + device.first + '..' + (device.first + device.count - 1) + ' за пределами 0..65535');
    device.count = 65536 - device.first;
}

// Modbus RTU framing of function 3 (read holding registers). The exchange
// task checks no CRC of RTU replies: that is done here.
var rtu = {
    readRequest: function (slave, first, count) {
        var frame = new ByteArray([slave, 3, first >> 8, first & 0xFF, count >> 8, count & 0xFF]);
        frame.append(frame.crc16());
        return frame;
    },
    // The registers of a reply to readRequest, or why the reply is refused.
    parseReply: function (reply, slave, count) {
        var size = 5 + 2 * count;
        if (reply.length !== size)
            return { refused: 'ответ из ' + reply.length + ' байт вместо ' + size };
        if (!reply.crc16check())
            return { refused: 'ошибка CRC в ответе' };
        if (reply[0] !== slave || reply[1] !== 3 || reply[2] !== 2 * count)
            return { refused: 'ответ не на этот запрос' };
        return { registers: reply.toUInt16(3, count) };
    }
};

// The state of the device as the page shows it.
var status = {
    port: device.port,
    online: false,
    problem: 'ещё не опрашивалось',
    readings: 0,
    failures: 0,
    lastPoll: 0,

    answered: function () {
        status.readings++;
        status.lastPoll = Date.now();
        if (status.online)
            return;
        status.online = true;
        status.problem = '';
        post.log('i', 'устройство ' + device.port + ' отвечает');
        push.send({ type: 'device', device: status.report() });
    },
    // Logs a failure when it is new, not each time it repeats.
    failed: function (problem) {
        status.failures++;
        status.lastPoll = Date.now();
        if (!status.online && status.problem === problem)
            return;
        status.online = false;
        status.problem = problem;
        post.log('w', 'устройство ' + device.port + ': ' + problem);
        push.send({ type: 'device', device: status.report() });
    },
    report: function () {
        return { port: status.port, online: status.online, problem: status.problem, readings: status.readings,
                 failures: status.failures, lastPoll: status.lastPoll, pushPort: push.port(),
                 pending: store.pending.length };
    }
};

// The readings table through the SQL plug-in: inserts run on the
// connection's worker thread, reads for the HTTP answers on the script's
// connection, every value bound, none written into the SQL text. SQLite's
// write-ahead log lets those reads go on while another program holds the
// file locked for writing.
var store = {
    db: null,
    keep: settings.integer('storage', 'keep', 100000, 10, 100000000),
    // Readings not stored yet, oldest first; bounded so that a database that
    // stays locked cannot exhaust memory.
    pending: [],
    maxPending: 10000,
    writing: false,
    failing: false,
    // Set by the end script: while the close waits for the queue, a failed
    // insert is tried again at once, a few times (each try of a locked file
    // waits busyMs).
    stopping: false,
    stopTries: 10,

    open: function () {
        var path = settings.file('storage', 'database', '../../data/modbus.sqlite');
        if (path === '') {
            post.log('e', 'нет каталога базы ' + settings.text('storage', 'database', ''));
            return false;
        }
        post.loadPlugin('PluginSQL');
        var db = new VORN_SQL('modbus_db');
        db.driverName = 'QSQLITE';
        db.databaseName = path;
        db.connectOptions = 'QSQLITE_BUSY_TIMEOUT=' + settings.integer('storage', 'busyMs', 200, 0, 60000);
        if (!db.open()) {
            post.log('e', 'не открыта база ' + path + ': ' + db.lastError);
            return false;
        }
        db.query('PRAGMA journal_mode=WAL');
        if (db.query('CREATE TABLE IF NOT EXISTS readings (id INTEGER PRIMARY KEY AUTOINCREMENT,' +
                     ' taken_at INTEGER NOT NULL, registers TEXT NOT NULL)') === false) {
            post.log('e', 'не создана таблица readings в ' + path + ': ' + db.lastError);
            return false;
        }
        store.db = db;
        post.log('i', 'показания хранятся в ' + path);
        return true;
    },
    add: function (reading) {
        store.pending.push(reading);
        store.flush();
    },
    // One insert at a time, oldest reading first: a reading stays pending
    // until its insert succeeded, so a locked database delays the readings
    // but neither loses, doubles nor reorders them. Only here, with no
    // insert on its way, is the front of pending changed.
    flush: function () {
        if (!store.db || store.writing || store.pending.length === 0)
            return;
        if (store.pending.length > store.maxPending) {
            var lost = store.pending.splice(0, store.pending.length - store.maxPending);
            post.log('e', 'база не принимает записи, потеряно показаний: ' + lost.length + ', первое от ' +
                     new Date(lost[0].time).toISOString());
        }
        var reading = store.pending[0];
        store.writing = store.db.exec_thread(function () { store.written(reading, arguments); },
                                             'INSERT INTO readings (taken_at, registers) VALUES',
                                             [reading.time, JSON.stringify(reading.registers)]);
        if (!store.writing)
            post.log('e', 'запись в базу не поставлена в очередь: ' + store.db.lastError);
    },
    // A failed task reports false before its result and its error text.
    written: function (reading, outcome) {
        store.writing = false;
        if (outcome[0] === false) {
            if (!store.failing)
                post.log('w', 'показания не записаны, ждут записи: ' + outcome[2]);
            store.failing = true;
            if (store.stopping && store.stopTries-- > 0)
                store.flush();
            return;
        }
        if (store.failing)
            post.log('i', 'база снова принимает показания');
        store.failing = false;
        store.pending.shift();
        reading.id = outcome[0].lastInsertId;
        push.send({ type: 'reading', reading: reading });
        store.db.exec_thread(function () {}, 'DELETE FROM readings WHERE id <=', [reading.id - store.keep]);
        store.flush();
    },
    // Newest first; false when the table cannot be read.
    newest: function (n) {
        var result = store.db.exec('SELECT id, taken_at, registers FROM readings ORDER BY id DESC LIMIT', [n]);
        if (result === false)
            return false;
        var readings = [];
        for (var i = 0; i < result.rows; ++i)
            readings.push({ id: result.id[i], time: result.taken_at[i], registers: JSON.parse(result.registers[i]) });
        return readings;
    }
};

var push = {
    server: null,
    start: function () {
        post.loadPlugin('PluginNetwork');
        var server = new VORNWebSocketServer('modbus_push');
        server.listen_port = settings.integer('push', 'port', 8081, 0, 65535);
        // Clients only listen; a message from one is never larger than this.
        server.maxFrameSize = 4096;
        if (!server.serverStart()) {
            post.log('e', 'не открыт порт WebSocket ' + server.listen_port);
            return;
        }
        push.server = server;
        post.log('i', 'показания отправляются по WebSocket на порт ' + server.listen_port);
    },
    port: function () { return push.server ? push.server.listen_port : 0; },
    send: function (message) {
        if (push.server)
            push.server.sendAllClients(JSON.stringify(message));
    }
};

var poller = {
    task: null,
    last: null,

    start: function () {
        // A restart stores no second row of values that did not change.
        var newest = store.newest(1);
        if (newest && newest.length)
            poller.last = newest[0].registers;
        var task = new SerialTaskWrap('modbus_poll');
        task.portName = device.port;
        task.baudRate = device.baudRate;
        task.parity = device.parity;
        task.modbus = 'rtu';
        task.timeoutRead = device.timeoutMs;
        task.writeArray = rtu.readRequest(device.slave, device.first, device.count);
        task.performed.connect(poller.performed);
        poller.task = task;
        if (!task.perform())
            post.log('e', 'опрос ' + device.port + ' не запущен');
    },
    performed: function () {
        var task = poller.task;
        var outcome = task.error !== 0 ? { refused: task.errorString }
                                       : rtu.parseReply(task.readByteArray, device.slave, device.count);
        if (outcome.refused)
            status.failed(outcome.refused);
        else
            poller.read(outcome.registers);
        store.flush();
        task.perform(device.pollMs);
    },
    read: function (registers) {
        status.answered();
        if (poller.last && poller.last.join() === registers.join())
            return;
        poller.last = registers;
        store.add({ time: Date.now(), registers: registers });
    },
    stop: function () {
        if (poller.task)
            poller.task.perform_cancel();
    }
};

if (store.open()) {
    push.start();
    poller.start();
    post.log('i', 'опрос ' + device.port + ' (адрес ' + device.slave + ', регистры ' + device.first + '..' +
             (device.first + device.count - 1) + ') каждые ' + device.pollMs + ' мс');
}
