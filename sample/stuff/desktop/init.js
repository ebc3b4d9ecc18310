// The desktop edition VornGui: a popup window, a canvas handed out as a
// JPEG, and an item of this post in the tray menu ("Показать окно поста",
// which shows the popup). cmd.js answers
//     GET  /desktop/                              the requests
//     GET  /desktop/canvas?width=320&height=240   the canvas as a JPEG
//                                                 (16..1024 x 16..768)
//     POST /desktop/popup?text=Касса%20открыта    the popup with the text
//     POST /desktop/hide                          the popup fades out
// The service edition VornService has no windows: it answers 503.
var common = post.evalScript('stuff@common/helpers.js');
var answer = common.answer;

var desktop = {
    unavailable: 'окна есть только в настольной редакции VornGui',
    popup: null,
    label: null,
    canvas: null,

    start: function () {
        if (!server.gui) {
            post.log('w', desktop.unavailable);
            return;
        }
        ['QVORNWidget', 'QLabel', 'QVORKPainter'].forEach(function (name) { post.install(name); });
        desktop.popup = new QVORNWidget();
        desktop.popup.windowTitle = 'Vorn: ' + post.postName;
        // A fixed size: setWindowToCenter fits the window to what it holds,
        // so a size given by `size` would not last (and a script has no
        // resize, which is no slot).
        desktop.popup.minimumWidth = desktop.popup.maximumWidth = 320;
        desktop.popup.minimumHeight = desktop.popup.maximumHeight = 120;
        // A tool window above the others that does not take the taskbar.
        desktop.popup.setTypeWindow('Tool|WindowStaysOnTopHint');
        desktop.label = new QLabel(desktop.popup);
        desktop.label.geometry = new QRect(16, 16, 288, 88);
        desktop.label.wordWrap = true;
        desktop.canvas = new Painter();
        post.menu_add(post.getAbsPath('tray.png'), 'Показать окно поста', function () {
            desktop.show('Окно открыто из меню');
        });
    },
    // The popup in the middle of the screen, fading in.
    show: function (text) {
        desktop.label.text = text;
        desktop.popup.setWindowToCenter();
        desktop.popup.softShow(300);
        post.log('i', 'окно показано: ' + text);
    },
    hide: function () {
        desktop.popup.softHide(300);
    },
    // The canvas's JPEG at that size; null when the size is out of range.
    picture: function (width, height) {
        if (!(width >= 16 && width <= 1024 && height >= 16 && height <= 768))
            return null;
        desktop.canvas.setResolution(width, height);
        return desktop.canvas.data();
    }
};

desktop.start();
