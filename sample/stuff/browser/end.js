// The post deletes its window itself when it stops.
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
