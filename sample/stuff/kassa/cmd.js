// The register's answers; see init.js for the requests.
function ans(http) {
    if (answer.present(http, typeof Fptr10 === 'function', 'PluginKKM'))
        answer.route(http, { '': state, 'sale': sale, 'xreport': xReport });
}

function state(http) {
    var problem = register.problem();
    var device = register.device;
    answer.json(http, problem ? 503 : 200, { driver: device.lib(), version: device.version(), opened: !!device.isOpened,
                                            cashier: register.cashier, error: problem || undefined });
}

// A query value, from the query string or a form body.
function arg(http, name) {
    return http.argByKeyPost(name) || http.argByKey(name);
}

// The line of goods the request names, or why it is refused.
function itemOf(http) {
    var name = arg(http, 'name').trim();
    var price = Number(arg(http, 'price'));
    var quantity = Number(arg(http, 'quantity') || '1');
    if (name === '' || name.length > 128)
        return { refused: 'name: название товара, до 128 знаков' };
    if (!(price > 0 && price < 1e8))
        return { refused: 'price: цена больше 0' };
    if (!(quantity > 0 && quantity < 1e5))
        return { refused: 'quantity: количество больше 0' };
    // Kopecks are whole: 0.1 + 0.2 must not reach the register.
    var sum = Math.round(price * quantity * 100) / 100;
    return { name: name, price: price, quantity: quantity, sum: sum };
}

// A driver operation for a POST request: answered with `result` when it
// went through, else with what failed.
function operation(http, run, result) {
    if (!answer.isPost(http))
        return;
    var problem = register.problem();
    if (problem) {
        answer.error(http, 503, problem);
        return;
    }
    var failure = run();
    if (failure) {
        post.log('w', 'ККТ: ' + failure.failed + ' не выполнено: ' + failure.error);
        answer.json(http, 500, { error: failure.error, failed: failure.failed, code: failure.code });
        return;
    }
    http.respJSON(result);
}

function sale(http) {
    var item = itemOf(http);
    if (item.refused)
        answer.error(http, 400, item.refused);
    else
        operation(http, function () { return register.sale(item); }, { receipt: 'closed', item: item });
}

function xReport(http) {
    operation(http, register.xReport, { report: 'X' });
}
