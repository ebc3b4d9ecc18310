// Runs when the host stops: no new exchange, the page's clients closed;
// the readings not stored yet are written before the database closes, since
// close() first works through the queued inserts and those their callbacks
// queue, within timeout_end; readings a locked database still holds back
// are named.
poller.stop();
if (push.server)
    push.server.serverStop();
if (store.db) {
    store.stopping = true;
    store.flush();
    store.db.close();
}
if (store.pending.length > 0)
    post.log('w', 'не записаны в базу ' + store.pending.length + ' показаний');
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
