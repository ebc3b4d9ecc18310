// A Qt Designer form, form.ui of this post's folder, shown on this
// machine's display by the form loader VornUi that the external UI plug-in
// starts and drives (desktop sessions: the loader needs a display).
// Settings: this post's form element in etc/vorn.xml (window flags). cmd.js
// answers
//     GET  /forms/                  whether the form is up, and its last reports
//     POST /forms/open              starts the loader on the form and shows it
//     POST /forms/text?value=Hello  the label's text
//     POST /forms/close             ends the form ("END")
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

var form = {
    plugin: loadPluginIfPresent('PluginExtUi'),
    file: post.getAbsPath('form.ui'),
    flags: settings.text('form', 'flags', 'Tool|WindowStaysOnTopHint'),
    ui: null,
    // The loader's last replies and reports, the newest last.
    reports: [],
    keep: 20,
    clicks: 0,
    size: '',

    start: function () {
        if (!form.plugin)
            return;
        form.ui = new VORNUiExt('form');
        form.ui.resv.connect(form.heard);
    },
    // The loader's "INIT" once the form is up, then maps: signal reports
    // { objectName, signal, values }, event reports { objectName, event, val }
    // of the form's window, and the replies to "get" and "gets". What it
    // refuses goes to the log.
    heard: function (message) {
        // A map of widget names: the form is shown, its button reports each
        // click.
        if (message === 'INIT')
            form.ui.send({ form: { visible: true }, button: { SIGNAL: 'clicked(bool)' } });
        // A SIGNAL key is answered with values true (connected) or false;
        // each time the signal fires, values lists its arguments.
        else if (message.signal === 'clicked(bool)' && typeof message.values === 'object')
            ++form.clicks;
        // A size or a point is a value object: read its members, as
        // JSON.stringify shows it as {}.
        else if (message.event === 'resize')
            form.size = message.val.width + 'x' + message.val.height;
        form.reports.push(message);
        if (form.reports.length > form.keep)
            form.reports.shift();
    },
    open: function () {
        form.reports = [];
        form.clicks = 0;
        return form.ui.ui_load(form.file, form.flags);
    }
};

form.start();
