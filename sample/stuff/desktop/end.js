// The windows go with the post; nothing is left to save.
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
