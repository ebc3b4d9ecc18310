// The system plug-ins' answers; see init.js for the requests.
function ans(http) {
    answer.route(http, { '': index, 'run': run, 'counter': count, 'memory': memoryFigures, 'login': login });
}

function index(http) {
    http.respJSON({ requests: ['run', 'counter', 'memory', 'login'] });
}

// The program runs beside the host: the request waits for it without
// holding up the other posts.
function run(http) {
    if (!answer.present(http, typeof VORN_Proc === 'function', 'PluginProcess'))
        return;
    var parked = false;
    var started = program.run(function (result) {
        if (parked)
            post.removeDelayConnection(http);
        answer.json(http, result.error ? 500 : 200, result);
    });
    if (started) {
        post.moveConnectionToDelay();
        parked = true;
    }
}

function count(http) {
    if (!answer.present(http, typeof VORN_ini === 'function', 'PluginSetting'))
        return;
    if (http.method === 'POST')
        http.respJSON({ count: counter.add() });
    else
        http.respJSON({ count: counter.read() });
}

function memoryFigures(http) {
    if (answer.present(http, memory.plugin, 'PluginMEM'))
        http.respJSON(memory.figures());
}

function login(http) {
    if (!answer.isPost(http))
        return;
    if (!directory.enabled) {
        answer.error(http, 503, 'проверка паролей LDAP выключена: ldap enabled="true" в etc/vorn.xml');
        return;
    }
    if (!answer.present(http, directory.plugin, 'PluginLDAP'))
        return;
    var user = http.argByKeyPost('user');
    if (user === '') {
        answer.error(http, 400, 'user и password: поля формы');
        return;
    }
    // Neither the password nor the outcome for a user is logged.
    http.respJSON({ user: user, accepted: directory.plugin.testAuth(user, http.argByKeyPost('password'),
                                                                    directory.server) });
}
