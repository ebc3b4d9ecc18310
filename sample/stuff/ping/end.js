// No new ping once the host stops.
pinger.stop();
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
