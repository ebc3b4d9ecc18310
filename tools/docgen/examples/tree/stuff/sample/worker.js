// The functions a post's Thread calls by name (the Thread page's example).
function sum(a, b, c) {
    return a + b + c;
}
