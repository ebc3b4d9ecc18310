// The post's side: cmd.js answers every request with the object.
var served = 0;
function ans(http) {
    http.respJSON(answerObject(++served));
}
