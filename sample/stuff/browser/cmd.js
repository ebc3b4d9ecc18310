// The browser post's answers; see init.js for the requests.
function ans(http) {
    answer.route(http, { '': state, 'show': show });
}

function usable(http) {
    if (browser.window)
        return true;
    answer.error(http, 503, browser.why);
    return false;
}

function state(http) {
    if (usable(http))
        http.respJSON({ title: browser.window.title, url: browser.window.url,
                        visible: browser.window.visible, notes: browser.notes });
}

function show(http) {
    if (!answer.isPost(http) || !usable(http))
        return;
    browser.window.show();
    http.respJSON({ visible: browser.window.visible });
}
