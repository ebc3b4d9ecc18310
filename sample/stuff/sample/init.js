// Runs once when the post starts.
post.log('i', 'пост ' + post.postName + ' запущен');

// Messages that other posts send with post.send_toPost(data, 'sample').
post.message.connect(function (data, senderPostName) {
    post.log('i', 'сообщение от ' + senderPostName + ': ' + JSON.stringify(data));
});
