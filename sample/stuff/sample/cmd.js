// Answers the HTTP requests addressed to the post.
function ans(http) {
    http.respJSON({ post: post.postName, status: post.status() });
}
