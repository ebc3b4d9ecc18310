// Two runners beside the post's own engine: PHP pages of this post's folder
// php/ through php-cgi (one child per request), and a QML document whose
// modern JavaScript (let, arrow functions, template literals) the post's
// script calls. Settings: this post's php element in etc/vorn.xml. cmd.js
// answers
//     GET /runners/php/hello.php?name=Vorn    the PHP page's output
//     GET /runners/total?items=2x45.5,1x89.9  a basket summed by qml/basket.qml
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

var php = {
    runner: null,
    pages: post.getAbsPath('php'),

    start: function () {
        var runner = loadPluginIfPresent('PluginPHP');
        if (!runner)
            return;
        runner.phpCgiPath = settings.text('php', 'cgi', '/usr/bin/php-cgi');
        runner.timeout = settings.integer('php', 'timeoutMs', 30000, 1000, 600000);
        // At most this many pages at a time; the rest wait their turn.
        runner.childLimit = settings.integer('php', 'children', 16, 1, 256);
        runner.maxAnswerBytes = settings.integer('php', 'answerMb', 64, 1, 1024) * 1048576;
        // runner.evalOutputTemplates stays false: hello.php prints the
        // visitor's name, and a template in it would run in this post.
        if (runner.phpCgiPath === '') {
            post.log('w', 'PHP недоступен здесь: нет php-cgi ' + settings.text('php', 'cgi', '/usr/bin/php-cgi'));
            return;
        }
        php.runner = runner;
        post.log('i', 'PHP ' + runner.php_version + ': страницы из ' + php.pages);
    },
    // The page's path, or '' for a name that leaves php/ or names nothing.
    page: function (name) {
        if (!/^\w[\w.-]*\.php$/.test(name) || php.pages === '')
            return '';
        var path = php.pages.replace(/\/$/, '') + '/' + name;
        return common.files.isFile(path) ? path : '';
    }
};

var qml = {
    bridge: null,
    basket: null,

    start: function () {
        if (!loadPluginIfPresent('PluginJV8'))
            return;
        qml.bridge = new Jv8('basket');
        qml.bridge.warnings.connect(function (warnings) {
            warnings.forEach(function (w) { post.log('w', 'QML: ' + w.description); });
        });
        var roots = qml.bridge.load('qml/basket.qml').toJs5v();
        qml.basket = roots.length ? roots[0] : null;
        if (!qml.basket)
            post.log('e', 'документ qml/basket.qml не загружен');
    }
};

php.start();
qml.start();
