// A fiscal register through the driver libfptr10.so: its settings are the
// attributes of this post's register element in etc/vorn.xml, the cashier's
// name that of its cashier element. cmd.js answers
//     GET  /kassa/                               the register's state
//     POST /kassa/sale?name=Хлеб&price=45.5&quantity=2   a sale receipt
//     POST /kassa/xreport                        an X report (no shift close)
// Without the driver every answer says so (503) and the host serves on.
// Whoever reaches the port may print receipts: serve this post on
// 127.0.0.1, or behind the host's login, never open to a network.
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

var register = {
    device: null,
    missingSaid: false,
    cashier: settings.text('cashier', 'name', 'Кассир'),

    // The driver's settings as the driver names them; numbers as numbers.
    // The passwords go to the driver only, never to the log.
    settingsOf: function () {
        var numbers = ['Model', 'Port', 'BaudRate', 'IPPort'];
        var texts = ['ComFile', 'IPAddress', 'UsbDevicePath', 'AccessPassword', 'UserPassword'];
        var result = {};
        numbers.forEach(function (name) {
            var text = settings.text('register', name, '');
            if (text !== '')
                result[name] = Number(text);
        });
        texts.forEach(function (name) {
            var text = settings.text('register', name, '');
            if (text !== '')
                result[name] = text;
        });
        return result;
    },
    // Each new register object searches for the driver again, so a driver
    // installed while the host runs is found by the next request.
    make: function () {
        if (register.device)
            register.device.deleteLater();
        var device = new Fptr10('kassa');
        register.device = device;
        if (!register.available()) {
            // Said once, not at every request that looks again.
            if (!register.missingSaid)
                post.log('w', 'ККТ недоступна здесь: ' + device.errorDescription());
            register.missingSaid = true;
            return;
        }
        register.missingSaid = false;
        post.log('i', 'драйвер ККТ ' + device.lib() + ' версии ' + device.version());
        device.setSettings(register.settingsOf());
        register.open();
    },
    available: function () {
        return register.device !== null && register.device.version() !== '';
    },
    open: function () {
        var device = register.device;
        if (device.isOpened)
            return true;
        if (device.open() === 0)
            return true;
        post.log('w', 'ККТ не подключена: ' + device.errorDescription());
        return false;
    },
    // Why the register cannot work now, or '' when it can.
    problem: function () {
        if (!register.available())
            register.make();
        if (!register.available())
            return 'драйвер ККТ недоступен здесь: ' + register.device.errorDescription();
        if (!register.open())
            return 'ККТ не подключена: ' + register.device.errorDescription();
        return '';
    },
    param: function (name) {
        return register.device.get_enum('LIBFPTR_PARAM_' + name);
    },
    // Calls the driver's operations of these names in order and stops at
    // the first that fails: null, or what failed and why.
    steps: function (names) {
        var device = register.device;
        for (var i = 0; i < names.length; ++i) {
            if (device[names[i]]() !== 0)
                return { failed: names[i], code: device.errorCode, error: device.errorDescription() };
        }
        return null;
    },
    login: function () {
        register.device.setParam(1021, register.cashier);
        return register.steps(['operatorLogin']);
    },
    // One line of goods paid in cash; a receipt that fails on the way is
    // cancelled, so the register is never left with an open receipt.
    sale: function (item) {
        var device = register.device;
        var failure = register.login();
        if (failure)
            return failure;
        device.setParam(register.param('RECEIPT_TYPE'), device.get_enum('libfptr_receipt_type', 'LIBFPTR_RT_SELL'));
        failure = register.steps(['openReceipt']);
        if (failure)
            return failure;
        device.setParam(register.param('COMMODITY_NAME'), item.name);
        device.setParam(register.param('PRICE'), item.price);
        device.setParam(register.param('QUANTITY'), item.quantity);
        device.setParam(register.param('TAX_TYPE'), device.get_enum('libfptr_tax_type', 'LIBFPTR_TAX_NO'));
        failure = register.steps(['registration']);
        if (!failure) {
            device.setParam(register.param('PAYMENT_TYPE'), device.get_enum('libfptr_payment_type', 'LIBFPTR_PT_CASH'));
            device.setParam(register.param('PAYMENT_SUM'), item.sum);
            failure = register.steps(['payment', 'closeReceipt']);
        }
        if (failure)
            device.cancelReceipt();
        return failure;
    },
    xReport: function () {
        var device = register.device;
        var failure = register.login();
        if (failure)
            return failure;
        device.setParam(register.param('REPORT_TYPE'), device.get_enum('libfptr_report_type', 'LIBFPTR_RT_X'));
        return register.steps(['report']);
    }
};

if (loadPluginIfPresent('PluginKKM'))
    register.make();
