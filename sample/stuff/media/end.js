// Silence when the host stops.
if (media.sound)
    media.sound.stop();
if (media.player)
    media.player.stop();
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
