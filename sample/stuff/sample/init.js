// Runs once when the post starts.
post.log('i', 'пост ' + post.postName + ' запущен');

// Messages that other posts send with post.send_toPost(data, 'sample').
post.message.connect(function (data, senderPostName) {
    post.log('i', 'сообщение от ' + senderPostName + ': ' + JSON.stringify(data));
});

// In the desktop edition (VornGui) the post adds two tray menu items: one
// opens a popup window in the middle of the screen, one says hello in the
// program's message window.
if (server.gui) {
    post.install('QVORNWidget');
    post.install('QLabel');
    var popup = new QVORNWidget();
    popup.windowTitle = 'Vorn: пример';
    popup.minimumWidth = popup.maximumWidth = 320;
    popup.minimumHeight = popup.maximumHeight = 80;
    // A script sets a widget's properties and calls its slots; a layout's
    // adders are neither, so the label takes its place by its geometry.
    var label = new QLabel(popup);
    label.geometry = new QRect(16, 16, 288, 48);
    label.wordWrap = true;
    label.text = 'Пост ' + post.postName + ' на порту ' + server.http_port;
    var icon = server.getAbsPath('../stat/favicon.png');
    post.menu_add(icon, 'Показать окно', function () {
        popup.setWindowToCenter();
        popup.softShow(400);
    });
    post.menu_sep();
    // The message window closes every post's open windows first, the
    // popup above among them; so do a tray balloon (where the desktop has
    // a tray) and the tray menu when it opens.
    post.menu_add(icon, 'Привет', function () {
        server.dialogMessage('Привет из поста ' + post.postName, 'Vorn');
    });
}
