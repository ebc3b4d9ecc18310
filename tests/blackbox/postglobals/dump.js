// One line per global of the post's engine, in the global object's order:
// its name, its type, its own members and, for a constructor, its
// prototype's own members.
function ans(http) {
    var global = (function () { return this; })();
    var ownNames = function (value) {
        if (value === null || (typeof value !== 'object' && typeof value !== 'function'))
            return '';
        try {
            return Object.getOwnPropertyNames(value).join(' ');
        } catch (e) {
            return 'error ' + e;
        }
    };
    var lines = Object.getOwnPropertyNames(global).map(function (name) {
        var value = global[name];
        var line = name + ': ' + typeof value;
        line += ' [' + ownNames(value) + ']';
        var prototype = typeof value === 'function' ? value.prototype : undefined;
        if (prototype !== null && typeof prototype === 'object')
            line += ' prototype [' + ownNames(prototype) + ']';
        return line;
    });
    http.respPlainText(lines.join('\n') + '\n');
}
