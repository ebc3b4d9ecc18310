// One page per request through the PHP runner; the connection waits parked
// until php-cgi has answered.
function ans(http) {
    if (php.run(pages + 'page.php', http, post))
        post.moveConnectionToDelay();
    else
        http.respError(500);
}
