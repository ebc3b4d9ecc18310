// The devices' answers; see init.js for the requests.
function ans(http) {
    answer.route(http, { '': index, 'hid': hidDevices, 'reports': hidReports, 'daq': daqPorts, 'uno': unoWord });
}

function index(http) {
    http.respJSON({ requests: ['hid', 'reports', 'daq', 'uno'] });
}

function hidDevices(http) {
    if (!hid.available())
        answer.error(http, 503, 'HID недоступен здесь: нет библиотеки hidapi');
    else
        http.respJSON({ devices: hid.devices() });
}

function hidReports(http) {
    if (!hid.available()) {
        answer.error(http, 503, 'HID недоступен здесь: нет библиотеки hidapi');
        return;
    }
    if (hid.vendor === 0) {
        answer.error(http, 503, 'устройство не задано: hid vendor и product в etc/vorn.xml');
        return;
    }
    if (!hid.open()) {
        answer.error(http, 503, 'устройство ' + hid.name() + ' не открыто: ' + hid.device.getLastErrorString());
        return;
    }
    http.respJSON({ device: hid.name(), product: hid.device.get_product(), reports: hid.reports });
}

// Port and value are whole numbers in their ranges, or the request is refused.
function byteArg(http, name, max) {
    var text = http.argByKey(name);
    return /^\d{1,3}$/.test(text) && Number(text) <= max ? Number(text) : -1;
}

function daqPorts(http) {
    if (!daq.board) {
        answer.error(http, 503, 'плата DAQ недоступна здесь: нет библиотеки ' + daq.library);
        return;
    }
    if (http.method !== 'POST') {
        http.respJSON(daq.state());
        return;
    }
    var port = byteArg(http, 'port', daq.board.portCount - 1);
    var value = byteArg(http, 'value', 255);
    if (port < 0 || value < 0) {
        answer.error(http, 400, 'port: 0..' + (daq.board.portCount - 1) + ', value: 0..255');
        return;
    }
    if (!daq.board.write(port, value)) {
        answer.error(http, 500, 'порт ' + port + ' не записан: ' + daq.board.lastErrStr());
        return;
    }
    http.respJSON({ port: port, written: value, read: daq.board.read(port) });
}

function unoWord(http) {
    if (!answer.present(http, uno.utils, 'PluginUno201e'))
        return;
    var word = http.argByKey('word');
    var value = http.argByKey('value');
    if (/^[0-9A-Fa-f]{1,4}$/.test(word))
        http.respJSON({ word: word.toUpperCase(), value: uno.utils.f16Tof32(parseInt(word, 16)) });
    else if (value !== '' && isFinite(Number(value)))
        http.respJSON({ value: Number(value), word: uno.utils.f32Tof16Hex(Number(value)) });
    else
        answer.error(http, 400, 'word: слово устройства (до 4 шестнадцатеричных цифр) или value: число');
}
