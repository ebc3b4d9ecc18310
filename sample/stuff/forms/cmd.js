// The form's requests; see init.js.
function ans(http) {
    answer.route(http, { '': state, 'open': open, 'text': text, 'close': close });
}

function state(http) {
    if (answer.present(http, form.ui, 'PluginExtUi'))
        http.respJSON({ form: 'form.ui', loaded: form.ui.loaded, size: form.size, clicks: form.clicks,
                        reports: form.reports });
}

function open(http) {
    if (!answer.present(http, form.ui, 'PluginExtUi') || !answer.isPost(http))
        return;
    if (form.open())
        http.respJSON({ started: true });
    else
        answer.error(http, 500, 'загрузчик форм не запущен, см. журнал');
}

function text(http) {
    if (!answer.present(http, form.ui, 'PluginExtUi') || !answer.isPost(http))
        return;
    if (!form.ui.loaded) {
        answer.error(http, 503, 'форма не открыта: сначала POST /forms/open');
        return;
    }
    var value = http.argByKey('value');
    form.ui.send({ label: { text: value } });
    http.respJSON({ text: value });
}

function close(http) {
    if (!answer.present(http, form.ui, 'PluginExtUi') || !answer.isPost(http))
        return;
    form.ui.stop();
    http.respJSON({ closed: true });
}
