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

    start: function () {
        if (!form.plugin)
            return;
        form.ui = new VORNUiExt('form');
        form.ui.resv.connect(form.heard);
    },
    heard: function (message) {
        // Once the loader greets, the form is shown and its button reports
        // each click.
        if (message === 'INIT')
            form.ui.send({ form: { visible: true }, button: { SIGNAL: 'clicked(bool)' } });
        form.reports.push(message);
        if (form.reports.length > form.keep)
            form.reports.shift();
    },
    open: function () {
        form.reports = [];
        return form.ui.ui_load(form.file, form.flags);
    }
};

form.start();
