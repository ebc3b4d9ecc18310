// Runs when the host stops; the post ends once it reports itself finished.
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
