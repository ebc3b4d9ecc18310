// The media answers; see init.js for the requests.
function ans(http) {
    answer.route(http, { '': index, 'exif': exifOf, 'qr': qrCode, 'sound': playSound, 'play': playFile, 'stop': stop });
}

function index(http) {
    http.respJSON({ requests: ['exif', 'qr', 'sound', 'play', 'stop'] });
}

// The path of the file the query names, or null once the request is answered.
function fileArg(http) {
    var name = http.argByKey('file');
    var path = media.file(name);
    if (path === '')
        answer.error(http, 404, 'нет файла ' + name + ' в files/ поста');
    return path || null;
}

function exifOf(http) {
    if (!answer.present(http, media.exif, 'PluginExif'))
        return;
    var path = fileArg(http);
    if (!path)
        return;
    try {
        http.respJSON(media.exif.info(path));
    } catch (e) {
        // Not a JPEG, or one without EXIF.
        answer.error(http, 400, e.message);
    }
}

function qrCode(http) {
    if (!answer.present(http, typeof QrCode === 'function', 'PluginQrCode'))
        return;
    var text = http.argByKey('text');
    if (text === '') {
        answer.error(http, 400, 'text: текст QR-кода');
        return;
    }
    try {
        http.setBody(new QrCode().svg_QrCode(text, 4));
        http.respContentType('image/svg+xml');
    } catch (e) {
        // Too long for a QR code.
        answer.error(http, 400, e.message);
    }
}

function playSound(http) {
    if (!answer.isPost(http))
        return;
    if (!media.sound || !common.files.exists(media.soundDevice)) {
        answer.error(http, 503, 'звук недоступен здесь: нет устройства ' + media.soundDevice);
        return;
    }
    var name = 'sirena';
    if (http.argByKey('file') !== '') {
        name = fileArg(http);
        if (!name)
            return;
    }
    media.sound.play(name);
    if (media.sound.isPlaying)
        http.respJSON({ playing: name });
    else
        answer.error(http, 503, 'не открыто устройство ' + media.soundDevice);
}

function playFile(http) {
    if (!answer.isPost(http) || !answer.present(http, media.player, 'PluginPlayer'))
        return;
    var path = fileArg(http);
    if (!path)
        return;
    media.player.play(path);
    if (media.player.isPlaying)
        http.respJSON({ playing: path });
    else
        answer.error(http, 503, 'файл не воспроизводится: нет звукового вывода или кодека для ' + path);
}

function stop(http) {
    if (!answer.isPost(http))
        return;
    if (media.sound)
        media.sound.stop();
    if (media.player)
        media.player.stop();
    http.respJSON({ stopped: true });
}
