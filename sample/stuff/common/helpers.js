// What the sample posts share: settings, loadPluginIfPresent, answer and files.
// A post's init.js takes them first:
//     var common = post.evalScript('stuff@common/helpers.js');
// The script's value is the object that holds them.
(function () {

    // The settings of a post are the attributes of its post element's children
    // in etc/vorn.xml, e.g. <register Model="500"/> read as
    // settings.text('register', 'Model', '').
    var settings = {
        text: function (element, name, fallback) {
            var text = post.property(element, name);
            return text === '' ? fallback : text;
        },
        // Decimal, or hexadecimal as 0x1A2B. A number outside its range is
        // logged and replaced by the default, so a typing error in the
        // configuration never reaches a device.
        integer: function (element, name, fallback, min, max) {
            var text = settings.text(element, name, String(fallback));
            var value = /^(-?\d+|0x[0-9A-Fa-f]+)$/.test(text) ? Number(text) : NaN;
            if (!(value >= min && value <= max)) {
                post.log('e', 'настройка ' + element + '.' + name + '="' + text + '" вне пределов ' + min + '..' + max +
                         ', взято ' + fallback);
                return fallback;
            }
            return value;
        },
        // A path relative to this post's folder; '' when its folder is missing.
        file: function (element, name, fallback) {
            var path = settings.text(element, name, fallback);
            var slash = path.lastIndexOf('/');
            var folder = post.getAbsPath(slash < 0 ? '.' : path.substring(0, slash) || '/');
            return folder === '' ? '' : folder.replace(/\/$/, '') + '/' + path.substring(slash + 1);
        },
        flag: function (element, name) {
            return settings.text(element, name, 'false') === 'true';
        },
        // Words separated by white space.
        list: function (element, name, fallback) {
            return settings.text(element, name, fallback).split(/\s+/).filter(String);
        }
    };

    // File's path functions, through one object of it.
    var files = new File();

    // The plug-in's object, or null when this installation has no such
    // plug-in file: the post says so once and serves the rest.
    function loadPluginIfPresent(name) {
        var plugin = post.loadPlugin(name);
        if (!plugin)
            post.log('w', 'плагин ' + name + ' недоступен здесь');
        return plugin || null;
    }

    var answer = {
        // JSON with a status of its own: the clients of a device tell "no
        // device" (503) from a bad request (400) by the status alone.
        json: function (http, status, value) {
            var body = JSON.stringify(value);
            // The length in UTF-8 bytes, not in characters.
            var length = unescape(encodeURIComponent(body)).length;
            http.setBody(body);
            http.respHeader('HTTP/1.1 ' + status + ' ' + (answer.reasons[status] || 'Error') + '\r\n' +
                            'Content-Type: application/json; charset=UTF-8\r\n' +
                            'Content-Length: ' + length + '\r\n');
        },
        error: function (http, status, text) {
            answer.json(http, status, { error: text });
        },
        reasons: { 400: 'Bad Request', 404: 'Not Found', 500: 'Internal Server Error', 503: 'Service Unavailable' },

        // Runs the handler the table has for the request's path below the post:
        // '' for the post itself, 'word' for one word, 'word/' for that word
        // and whatever follows it. Anything else is answered 404.
        route: function (http, handlers) {
            var name = http.pathCnt === 0 ? '' : http.pathCnt === 1 ? http.pathFirst : http.pathFirst + '/';
            var handler = handlers.hasOwnProperty(name) ? handlers[name] : null;
            if (!handler) {
                answer.error(http, 404, 'нет такого запроса: ' + http.path);
                return;
            }
            try {
                handler(http);
            } catch (e) {
                post.log('e', 'ошибка обработки ' + http.path + ': ' + e);
                answer.error(http, 500, String(e));
            }
        },
        // True when the plug-in is there (its object or constructor);
        // otherwise the request is answered that it is not.
        present: function (http, plugin, name) {
            if (plugin)
                return true;
            answer.error(http, 503, 'плагин ' + name + ' недоступен здесь');
            return false;
        },
        // A request that changes something must come as POST.
        isPost: function (http) {
            if (http.method === 'POST')
                return true;
            answer.error(http, 400, 'нужен запрос POST');
            return false;
        }
    };

    return { settings: settings, loadPluginIfPresent: loadPluginIfPresent, answer: answer, files: files };
})()
