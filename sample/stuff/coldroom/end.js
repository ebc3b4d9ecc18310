// What the end script leaves running runs on until the post is cleared:
// the clocks, the controller's signals and the feed. They stop first, so
// nothing is queued after the writes are run.
controller.stop();
stats.clock.stop();
feed.stop();
if (store.db) {
    post.log('i', 'показаний принято: ' + recent.taken + ', ждут записи в базу: ' + store.db.taskSize());
    // close() runs the inserts still queued before it closes (within
    // timeout_end); the main thread waits for them.
    store.db.close();
}
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
