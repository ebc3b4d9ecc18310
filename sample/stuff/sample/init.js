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
    post.install('QVBoxLayout');
    var popup = new QVORNWidget();
    popup.windowTitle = 'Vorn: пример';
    var layout = new QVBoxLayout(popup);
    var label = new QLabel(popup);
    label.text = 'Пост ' + post.postName + ' на порту ' + server.http_port;
    layout.addWidget(label);
    var icon = server.getAbsPath('../stat/favicon.png');
    post.menu_add(icon, 'Показать окно', function () {
        popup.setWindowToCenter();
        popup.softShow(400);
    });
    post.menu_sep();
    post.menu_add(icon, 'Привет', function () {
        server.dialogMessage('Привет из поста ' + post.postName, 'Vorn');
    });
}
