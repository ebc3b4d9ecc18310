// Answers the HTTP requests addressed to the post; the path is relative to
// the post. Requests that name no post and no static file reach this post
// too (it is the first one), so every path it does not know is answered 404.
function ans(http) {
    if (http.pathCnt === 0) {
        http.respJSON({ post: post.postName, status: post.status(), method: http.method });
        return;
    }
    if (http.pathCnt === 1 && http.pathFirst === 'hello') {
        http.respJSON({ hello: http.argByKey('name') || 'world' });
        return;
    }
    http.respError(404);
}
