// The runners' answers; see init.js for the requests.
function ans(http) {
    answer.route(http, { '': index, 'php/': phpPage, 'total': total });
}

function index(http) {
    http.respJSON({ requests: ['php/hello.php', 'total'] });
}

// php-cgi answers later: the request is parked until it does.
function phpPage(http) {
    if (!php.runner) {
        answer.error(http, 503, 'PHP недоступен здесь: нет php-cgi');
        return;
    }
    var page = http.pathCnt === 2 ? php.page(http.pathLast) : '';
    if (page === '') {
        answer.error(http, 404, 'нет страницы ' + http.path);
        return;
    }
    if (php.runner.run(page, http, post))
        post.moveConnectionToDelay();
    else
        answer.error(http, 500, 'страница ' + http.pathLast + ' не запущена');
}

function total(http) {
    if (!qml.basket) {
        answer.error(http, 503, 'QML недоступен здесь: плагин PluginJV8 или qml/basket.qml');
        return;
    }
    var result = JSON.parse(qml.basket.total(http.argByKey('items')));
    if (result.error)
        answer.error(http, 400, result.error);
    else
        http.respJSON(result);
}
