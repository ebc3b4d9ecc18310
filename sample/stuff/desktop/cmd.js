// The desktop answers; see init.js for the requests.
function ans(http) {
    answer.route(http, { '': index, 'canvas': canvas, 'popup': popup, 'hide': hide });
}

function index(http) {
    http.respJSON({ requests: ['canvas', 'popup', 'hide'], gui: server.gui });
}

// False once the request is answered that this edition has no windows.
function available(http) {
    if (server.gui)
        return true;
    answer.error(http, 503, desktop.unavailable);
    return false;
}

function canvas(http) {
    if (!available(http))
        return;
    var width = Number(http.argByKey('width') || 320), height = Number(http.argByKey('height') || 240);
    var jpeg = desktop.picture(width, height);
    if (!jpeg) {
        answer.error(http, 400, 'width и height: 16..1024 и 16..768');
        return;
    }
    http.setBody(jpeg);
    http.respContentType('image/jpeg');
}

function popup(http) {
    if (!answer.isPost(http) || !available(http))
        return;
    desktop.show(http.argByKey('text') || 'Привет из поста ' + post.postName);
    http.respJSON({ shown: true });
}

function hide(http) {
    if (!answer.isPost(http) || !available(http))
        return;
    desktop.hide();
    http.respJSON({ hidden: true });
}
