// Devices: HID devices through hidapi, the digital ports of an Advantech
// DAQ board through its library, and the words of a UNO201E device.
// Settings: this post's hid and daq elements in etc/vorn.xml. cmd.js answers
//     GET  /devices/hid                      the HID devices present
//     GET  /devices/reports                  the newest input reports of the hid device
//     GET  /devices/daq                      the board's state and its ports
//     POST /devices/daq?port=1&value=90      a byte written to a port, read back
//     GET  /devices/uno?word=F87B            a device word as a number
//     GET  /devices/uno?value=12.34          a number as a device word
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

// Every input report of the configured device, the newest kReports kept.
var hid = {
    kReports: 20,
    vendor: settings.integer('hid', 'vendor', 0, 0, 65535),
    product: settings.integer('hid', 'product', 0, 0, 65535),
    serial: settings.text('hid', 'serial', ''),
    list: null,
    device: null,
    reports: [],

    start: function () {
        hid.list = new HID('hid_list');
        if (!hid.list.libLoad) {
            post.log('w', 'HID недоступен здесь: не найдена библиотека hidapi');
            return;
        }
        if (hid.vendor !== 0)
            hid.open();
    },
    available: function () {
        return hid.list !== null && hid.list.libLoad;
    },
    // A device that is not plugged in yet is looked for again by the next
    // request for its reports.
    open: function () {
        if (hid.device && hid.device.isOpen)
            return true;
        if (!hid.device) {
            hid.device = new HID('hid_device');
            hid.device.readyRead.connect(hid.received);
        }
        var opened = hid.serial === '' ? hid.device.open(hid.vendor, hid.product)
                                       : hid.device.open(hid.vendor, hid.product, hid.serial);
        post.log(opened ? 'i' : 'w', 'HID ' + hid.name() + (opened ? ' открыт' : ' не открыт: ' +
                                                             hid.device.getLastErrorString()));
        return opened;
    },
    // Reports are bytes (a ByteArray): zero bytes are data.
    received: function (report) {
        hid.reports.push({ time: Date.now(), bytes: report.toHex() });
        if (hid.reports.length > hid.kReports)
            hid.reports.shift();
    },
    // The device map (indexes and a length) as a list.
    devices: function () {
        var map = hid.list.enumerate();
        var list = [];
        for (var i = 0; i < map.length; ++i)
            list.push(map[i]);
        return list;
    },
    name: function () {
        return uno.hex(hid.vendor) + ':' + uno.hex(hid.product) + (hid.serial ? ' ' + hid.serial : '');
    }
};

// The board's library is the vendor's: the host loads it first, the
// plug-in then finds its entry among the libraries loaded.
var daq = {
    board: null,
    library: settings.text('daq', 'library', 'libbiodaq.so'),

    start: function () {
        if (!server.loadLib(daq.library)) {
            post.log('w', 'плата DAQ недоступна здесь: не загружена библиотека ' + daq.library);
            return;
        }
        var board = new Advantech('daq');
        board.deviceName = settings.text('daq', 'device', 'PCI-1761,BID#0');
        var profile = settings.text('daq', 'profile', '');
        if (profile !== '')
            board.profilePath = post.getAbsPath(profile);
        board.configureDevice();
        daq.board = board;
        post.log('i', 'плата DAQ ' + board.deviceName + ': портов ' + board.portCount + ', ' + board.lastErrStr());
    },
    state: function () {
        var board = daq.board;
        var ports = [];
        for (var port = 0; port < board.portCount; ++port)
            ports.push(board.read(port));
        return { device: board.deviceName, state: board.state, portCount: board.portCount, ports: ports,
                 code: board.lastErr(), text: board.lastErrStr() };
    }
};

var uno = {
    utils: null,
    hex: function (value) {
        return '0x' + ('000' + value.toString(16).toUpperCase()).slice(-4);
    }
};

if (loadPluginIfPresent('PluginHID'))
    hid.start();
if (loadPluginIfPresent('PluginAdvantech'))
    daq.start();
uno.utils = loadPluginIfPresent('PluginUno201e');
