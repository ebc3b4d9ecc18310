// Pings the targets of this post's targets element in etc/vorn.xml, one
// task each, again every periodMs. cmd.js answers
//     GET /ping/    every target's last status and its counters
// ICMP needs raw sockets: as a user without CAP_NET_RAW every ping fails,
// and the answer says so.
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

var pinger = {
    tasks: [],
    periodMs: settings.integer('targets', 'periodMs', 5000, 100, 90000),
    timeoutMs: settings.integer('targets', 'timeoutMs', 1000, 10, 15000),
    dataSize: settings.integer('targets', 'dataSize', 32, 0, 9000),

    start: function () {
        settings.list('targets', 'addresses', '127.0.0.1').forEach(pinger.add);
    },
    add: function (address) {
        var task = new PingTaskWrap('ping ' + address);
        try {
            task.ipAddress = address;
            task.timeout = pinger.timeoutMs;
            task.dataSize = pinger.dataSize;
        } catch (e) {
            post.log('e', 'цель ' + address + ' не принята: ' + e);
            return;
        }
        task.reachable = null;
        task.performed.connect(function () { pinger.performed(task); });
        pinger.tasks.push(task);
        task.perform();
    },
    // Logs a target only when it starts or stops answering.
    performed: function (task) {
        var reachable = task.status === 0;
        if (reachable !== task.reachable)
            post.log(reachable ? 'i' : 'w', 'цель ' + task.ipAddress + (reachable ? ' отвечает' : ' не отвечает: ' +
                                                                          task.errorString));
        task.reachable = reachable;
        task.perform(pinger.periodMs);
    },
    report: function () {
        return pinger.tasks.map(function (task) {
            return { address: task.ipAddress, status: task.status, statusText: task.statusString, error: task.error,
                     errorText: task.errorString, counters: task.all_counters() };
        });
    },
    stop: function () {
        pinger.tasks.forEach(function (task) { task.perform_stop(); });
    }
};

if (loadPluginIfPresent('PluginPing'))
    pinger.start();
