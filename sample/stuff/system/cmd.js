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
    // Without a server of its own the check goes to this machine's domain:
    // a visitor does not choose the directory by writing one into the name.
    if (directory.server === '' && /[@\\]/.test(user)) {
        answer.error(http, 400, 'user: имя без домена (сервер LDAP не задан в etc/vorn.xml)');
        return;
    }
    // Neither the password nor the outcome for a user is logged.
    var accepted = directory.plugin.testAuth(user, http.argByKeyPost('password'), directory.server);
    // A directory that did not answer is left alone a while: the check
    // answered at once, and says so.
    var retryMs = accepted ? 0 : directory.plugin.testAuthBackoffMs(user, directory.server);
    if (retryMs > 0) {
        answer.json(http, 503, { error: 'сервер LDAP не отвечает, повторите через ' + Math.ceil(retryMs / 1000) + ' с',
                                 retryAfterMs: retryMs });
        return;
    }
    http.respJSON({ user: user, accepted: accepted });
}
