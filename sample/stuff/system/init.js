// The system plug-ins: a program run with its arguments as a list (never
// through a shell), a counter kept in an INI file, the host's memory
// figures, and a password check against an LDAP server (off until its ldap
// element says enabled="true"). Settings: this post's program, counter and
// ldap elements in etc/vorn.xml. cmd.js answers
//     GET  /system/run        the program's exit code and output
//     GET  /system/counter    the counter; POST adds one
//     GET  /system/memory     the host's memory figures from /proc/self/status
//     POST /system/login      user and password (form fields) checked by LDAP;
//                             503 while the LDAP server is left alone after it
//                             did not answer (the plug-in's ldapBackoffMs)
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

var program = {
    path: settings.text('program', 'path', 'uname'),
    arguments: settings.list('program', 'arguments', '-s -r -m'),
    timeoutMs: settings.integer('program', 'timeoutMs', 5000, 100, 600000),

    // Starts one run; done(result) gets its exit and output.
    run: function (done) {
        var child = new VORN_Proc('run');
        var failure = '';
        child.timeout = program.timeoutMs;
        child.error_.connect(function (self, error) { failure = error; });
        child.finished.connect(function (self, exitCode, exitStatus) {
            done({ program: program.path, arguments: program.arguments, exitCode: exitCode, exitStatus: exitStatus,
                   stdout: child.readAllStandardOutput().toUtf8(), stderr: child.readAllStandardError().toUtf8() });
            child.deleteLater();
        });
        if (child.start(program.path, program.arguments))
            return true;
        done({ program: program.path, arguments: program.arguments, error: failure || child.error });
        child.deleteLater();
        return false;
    }
};

var counter = {
    file: settings.file('counter', 'file', '../../data/system.ini'),

    // The INI file must exist before the store opens it.
    open: function () {
        if (counter.file === '')
            throw new Error('нет каталога файла ' + settings.text('counter', 'file', '../../data/system.ini'));
        if (!common.files.exists(counter.file)) {
            var created = new File();
            if (!created.open(counter.file, 'a'))
                throw new Error('не создан файл ' + counter.file);
            created.close();
        }
        var store = new VORN_ini('counter');
        store.setFilename(counter.file);
        return store;
    },
    read: function () {
        var store = counter.open();
        var value = Number(store.value('visits/count', 0));
        store.close();
        return value;
    },
    add: function () {
        var store = counter.open();
        var value = Number(store.value('visits/count', 0)) + 1;
        store.setValue('visits/count', value);
        store.setValue('visits/last', new Date().toISOString());
        store.close();
        return value;
    }
};

var memory = {
    plugin: null,
    keys: ['VmPeak', 'VmSize', 'VmHWM', 'VmRSS', 'Threads'],
    figures: function () {
        var result = {};
        memory.keys.forEach(function (key) { result[key] = memory.plugin.procInfoValByKey(key); });
        return result;
    }
};

var directory = {
    plugin: null,
    enabled: settings.flag('ldap', 'enabled'),
    server: settings.text('ldap', 'server', ''),
    // The password goes in the clear only where the plug-in allows it.
    allowPlain: settings.flag('ldap', 'allowPlain')
};

loadPluginIfPresent('PluginProcess');
loadPluginIfPresent('PluginSetting');
memory.plugin = loadPluginIfPresent('PluginMEM');
if (directory.enabled) {
    directory.plugin = loadPluginIfPresent('PluginLDAP');
    if (directory.plugin) {
        directory.plugin.ldapAllowPlain = directory.allowPlain;
        post.log('i', 'пароли проверяет LDAP ' + (directory.server || 'домена'));
    }
}
