// For the profile: every operation gets a twin named NAME.setup that runs
// its setup and nothing else, whose instructions the profile takes off.
Object.keys(OPS).forEach(function (name) {
    var op = OPS[name];
    OPS[name + '.setup'] = { setup: op.setup, run: function () { return 0; } };
});
