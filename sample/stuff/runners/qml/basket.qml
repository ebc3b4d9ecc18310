import QtQml 2.15

// Runs in the bridge's own engine, beside the post's: its JavaScript may be
// ECMAScript 7, and it sees the post's objects (post, server, jsext).
QtObject {
    objectName: "basket"

    // "2x45.5,1x89.9" (quantity x price, comma between lines) to the sum
    // as JSON text, the form that crosses between the two engines whole.
    function total(text) {
        const lines = String(text).split(",").filter(line => line.trim() !== "");
        const items = lines.map(line => {
            const [quantity, price] = line.split("x").map(Number);
            return { quantity, price };
        });
        if (items.length === 0 || items.some(item => !(item.quantity > 0) || !(item.price > 0)))
            return JSON.stringify({ error: "items: количество x цена через запятую, например 2x45.5,1x89.9" });
        const sum = Math.round(items.reduce((all, item) => all + item.quantity * item.price, 0) * 100) / 100;
        return JSON.stringify({ post: post.postName, lines: items.length, total: sum,
                                text: `${items.length} поз. на сумму ${sum.toFixed(2)}` });
    }
}
