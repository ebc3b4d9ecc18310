// The small JSON object both servers build and send for every request.
function answerObject(n) {
    return { ok: true, server: 'bench', n: n, items: [1, 2, 3], text: 'Привет, мир' };
}
