// The targets' state as JSON; see init.js.
function ans(http) {
    answer.route(http, { '': function () {
        if (answer.present(http, typeof PingTaskWrap === 'function', 'PluginPing'))
            http.respJSON({ periodMs: pinger.periodMs, targets: pinger.report() });
    } });
}
