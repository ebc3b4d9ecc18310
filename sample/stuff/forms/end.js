post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
