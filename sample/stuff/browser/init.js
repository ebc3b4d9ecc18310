// A browser window of the desktop edition (VornGui) on this host's own page
// stat/browser.html. The page reaches this post over the web channel: it
// calls note() through post.eval and reads the notes back over HTTP. Other
// sites opened in the window get no host objects. The service edition has
// no windows: the post says so once and answers why. Settings: this post's
// window element in etc/vorn.xml. cmd.js answers
//     GET  /browser/       whether the window is open, and the page's notes
//     POST /browser/show   shows the window again after it was closed
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

var browser = {
    window: null,
    why: '',
    notes: [],

    start: function () {
        var plugin = loadPluginIfPresent('PluginWebkit');
        if (!plugin) {
            browser.why = 'плагин PluginWebkit недоступен здесь';
            return;
        }
        if (!server.gui) {
            browser.why = 'окна браузера есть только в настольной редакции VornGui';
            post.log('w', browser.why);
            return;
        }
        var w = plugin.newBrowser(scriptEngine);
        w.title = settings.text('window', 'title', 'Help');
        if (typeof QSize !== 'function')
            post.install('QSize');
        w.size = new QSize(settings.integer('window', 'width', 800, 200, 4000),
                           settings.integer('window', 'height', 600, 150, 3000));
        w.loadFinished.connect(function (ok) {
            post.log('i', 'окно браузера: ' + (ok ? 'загружена ' : 'не загружена ') + w.url);
        });
        w.url = 'http://127.0.0.1:' + server.http_port + '/' + settings.text('window', 'page', 'browser.html');
        w.show();
        browser.window = w;
    }
};

// What the page calls over the web channel; kept short and few. The page's
// callback gets the value: the number of notes kept.
function note(text) {
    browser.notes.push(String(text).substring(0, 200));
    if (browser.notes.length > 20)
        browser.notes.shift();
    post.log('i', 'страница: ' + browser.notes[browser.notes.length - 1]);
    return browser.notes.length;
}

browser.start();
