// Calls every form of every overloaded method of the classes the reference
// generator reaches, by its plain name and with arguments of the form's
// declared types, and logs each call the engine found ambiguous:
//   "overloads: ambiguous SURFACE CLASS.MEMBER(ARGUMENT TYPES)"
// then "overloads: walked N calls on M classes" ("overloads: unreached
// SURFACE …: WHY" for a class or a member it could not get). Only an
// overloaded method can be ambiguous: a name with one form is never called,
// nor a signal, which scripts connect to rather than call. Every call gets
// a fresh object where the class has a constructor, `post` stands for a
// second post of the host (`setting.victimPost`), and texts name a path
// below `setting.scratch`.

function overloadWalk(surfaces, setting) {
    var global = (function () { return this; })();
    var ambiguous = 'ambiguous call of overloaded function';
    var numbers = /^(char|uchar|short|ushort|int|uint|long|ulong|qlonglong|qulonglong|qint\d+|quint\d+|u?int\d+_t|double|float|qreal)$/;
    var texts = /^(QString|QVariant|QScriptValue)$/;
    // An argument a script may give as any value: each kind in turn.
    var anyValue = /^(QVariant|QScriptValue)$/;
    var calls = 0;
    var reached = 0;
    var plugins = {};
    var installed = {};

    function log(text) {
        post.log('i', 'overloads: ' + text);
    }

    function firstLine(error) {
        return String(error).split('\n')[0];
    }

    function parameterTypes(form) {
        var inner = form.substring(form.indexOf('(') + 1, form.lastIndexOf(')'));
        if (inner === '')
            return [];
        // Normalised types hold no ", "; a name is the last word after one.
        return inner.split(', ').map(function (parameter) {
            var words = parameter.split(' ');
            var last = words[words.length - 1];
            if (words.length > 1 && /^\w+$/.test(last) && words[words.length - 2] !== 'const')
                words.pop();
            return words.join(' ');
        });
    }

    function bareType(type) {
        return type.replace(/^const /, '').replace(/&$/, '');
    }

    // Forms by name over every level of the class; a signal of a method's
    // name is among the candidates the engine weighs.
    function overloadGroups(surface) {
        var groups = {};
        surface.levels.forEach(function (level) {
            level.members.forEach(function (member) {
                if (member.kind !== 'method' && member.kind !== 'signal')
                    return;
                var group = groups[member.name] || (groups[member.name] = {});
                member.forms.forEach(function (form) {
                    var types = parameterTypes(form).join(', ');
                    if (!group[types])
                        group[types] = {level: level.id, types: parameterTypes(form), call: member.kind === 'method'};
                });
            });
        });
        var overloaded = [];
        for (var name in groups) {
            var forms = [];
            for (var types in groups[name])
                forms.push(groups[name][types]);
            if (forms.length > 1)
                overloaded.push({name: name, forms: forms});
        }
        return overloaded;
    }

    function reach(surface) {
        if (surface.plugin && !plugins[surface.plugin])
            plugins[surface.plugin] = post.loadPlugin(surface.plugin);
        var byName = surface.installedBy || surface.name;
        if (surface.onRequest && !installed[byName])
            installed[byName] = post.install(byName);
    }

    // A fresh object of the class. The serial classes' port is a scratch
    // path first, so that no call opens a port of the machine.
    function fresh(surface) {
        var made = eval(surface.sample);
        if (made && typeof made.portName === 'string')
            made.portName = setting.scratch + '/walk';
        return made;
    }

    function instanceOf(surface) {
        if (surface.kind === 'constructor')
            return fresh(surface);
        if (surface.kind === 'plugin')
            return plugins[surface.plugin];
        if (surface.name === 'post')
            return server.findChild(setting.victimPost);
        return global[surface.name];
    }

    // A wrapper's own members are its class's; a script class may have a
    // host object as its prototype.
    function isQObject(value) {
        return value !== null && typeof value === 'object' && value.hasOwnProperty('destroyed');
    }

    // A fresh object of the class or of one derived from it; the global or
    // plug-in object of that class where no constructor makes one.
    function objectOf(className) {
        var fallback = null;
        for (var i = 0; i < surfaces.length; ++i) {
            var surface = surfaces[i];
            var ids = surface.levels.map(function (level) { return level.id; });
            var fits = className === 'QObject' || ids.indexOf(className) >= 0;
            if (!fits)
                continue;
            try {
                reach(surface);
                if (surface.kind === 'constructor' && surface.sample) {
                    var made = fresh(surface);
                    if (isQObject(made))
                        return made;
                } else if (!fallback && surface.kind !== 'constructor') {
                    fallback = instanceOf(surface);
                }
            } catch (e) {
                // Another class of the kind may do.
            }
        }
        return isQObject(fallback) ? fallback : null;
    }

    // A value type through its script constructor, installed on first use.
    function valueOfType(type) {
        if (typeof global[type] !== 'function' && !installed[type]) {
            installed[type] = true;
            var before = server.logTrsh;
            server.logTrsh = -1;
            try { post.install(type); } catch (e) {}
            server.logTrsh = before;
        }
        return typeof global[type] === 'function' ? new global[type]() : undefined;
    }

    function argumentOf(type) {
        var bare = bareType(type);
        if (bare === 'bool')
            return false;
        if (numbers.test(bare))
            return 1;
        if (texts.test(bare))
            return setting.scratch + '/walk';
        if (bare === 'QByteArray')
            return new ByteArray(setting.scratch + '/walk');
        if (/^(QStringList|(QList|QVector)<QString>)$/.test(bare))
            return [setting.scratch + '/walk'];
        if (/^(QVariantList|QList<.*>|QVector<.*>|QJsonArray)$/.test(bare))
            return [1];
        if (/^(QVariantMap|QVariantHash|QMap<.*>|QHash<.*>|QJsonObject)$/.test(bare))
            return {};
        if (/^(QDateTime|QDate|QTime)$/.test(bare))
            return new Date();
        if (/^(QRegExp|QRegularExpression)$/.test(bare))
            return /walk/;
        if (/\*$/.test(bare))
            return objectOf(bare.replace(/\*$/, ''));
        if (/::/.test(bare))
            return 1;
        var value = valueOfType(bare);
        return value === undefined ? {} : value;
    }

    // Each kind of script value a script may pass where any is taken.
    function anyValues() {
        return [setting.scratch + '/walk', 1, true, {}, [1], new Date(), valueOfType('QUrl'), objectOf('QObject'),
                null];
    }

    function describe(values) {
        return values.map(function (value) {
            if (value === null)
                return 'null';
            if (value instanceof Array)
                return 'array';
            if (value instanceof Date)
                return 'date';
            if (typeof value !== 'object')
                return typeof value;
            return (isQObject(value) ? 'object of ' : '') + post.type(value).replace(/\(.*$/, '');
        }).join(', ');
    }

    // The declared types' arguments, and for each position that takes any
    // value, every kind of value there with the others as declared.
    function argumentLists(types) {
        var base = types.map(argumentOf);
        var lists = [base];
        types.forEach(function (type, position) {
            if (!anyValue.test(bareType(type)))
                return;
            anyValues().forEach(function (value) {
                var list = base.slice();
                list[position] = value;
                lists.push(list);
            });
        });
        return lists;
    }

    function call(surface, member, form) {
        var signature = form.level + '.' + member.name + '(' + form.types.join(', ') + ')';
        var lists;
        try {
            lists = argumentLists(form.types);
        } catch (e) {
            log('unreached ' + surface.name + ' ' + signature + ': ' + firstLine(e));
            return;
        }
        lists.forEach(function (values) {
            var target;
            try {
                target = instanceOf(surface);
                if (typeof target[member.name] !== 'function')
                    throw member.name + ' is ' + (target[member.name] === undefined ? 'missing' : 'a property');
            } catch (e) {
                log('unreached ' + surface.name + ' ' + signature + ': ' + firstLine(e));
                return;
            }
            ++calls;
            try {
                target[member.name].apply(target, values);
            } catch (e) {
                if (String(e).indexOf(ambiguous) >= 0)
                    log('ambiguous ' + surface.name + ' ' + signature + ' given (' + describe(values) + ')');
            }
        });
    }

    surfaces.forEach(function (surface) {
        var groups = overloadGroups(surface);
        if (groups.length === 0)
            return;
        try {
            reach(surface);
            if (!instanceOf(surface))
                throw 'no object';
        } catch (e) {
            log('unreached ' + surface.name + ': ' + firstLine(e));
            return;
        }
        ++reached;
        groups.forEach(function (member) {
            member.forms.forEach(function (form) {
                if (form.call)
                    call(surface, member, form);
            });
        });
    });
    log('walked ' + calls + ' calls on ' + reached + ' classes');
}
