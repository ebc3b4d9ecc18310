// Runs when the host stops: no new exchange, the page's clients closed,
// the database closed; readings a locked database still holds back are named.
poller.stop();
if (store.pending.length > 0)
    post.log('w', 'не записаны в базу ' + store.pending.length + ' показаний');
if (push.server)
    push.server.serverStop();
if (store.db)
    store.db.close();
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
