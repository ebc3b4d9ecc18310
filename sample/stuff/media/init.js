// Media: EXIF of a JPEG, a QR code as SVG, the siren or a WAV file on the
// sound device /dev/dsp, and a media file through the player. The files are
// those of this post's folder files/ (stuff/media/files). cmd.js answers
//     GET  /media/exif?file=photo.jpg     the photo's EXIF as JSON
//     GET  /media/qr?text=Касса%201       a QR code of the text (SVG)
//     POST /media/sound                   the siren; ?file=alarm.wav plays that file
//     POST /media/play?file=song.mp3      the file through the media player
//     POST /media/stop                    silence
var common = post.evalScript('stuff@common/helpers.js');
var settings = common.settings, answer = common.answer, loadPluginIfPresent = common.loadPluginIfPresent;

var media = {
    folder: post.getAbsPath('files'),
    soundDevice: '/dev/dsp',
    exif: null,
    sound: null,
    player: null,

    // A plain name of a file in files/, or '' when the name leaves the
    // folder or names nothing there.
    file: function (name) {
        if (!/^\w[\w.-]*$/.test(name) || media.folder === '')
            return '';
        var path = media.folder.replace(/\/$/, '') + '/' + name;
        return common.files.isFile(path) ? path : '';
    },
    start: function () {
        media.exif = loadPluginIfPresent('PluginExif');
        loadPluginIfPresent('PluginQrCode');
        media.sound = loadPluginIfPresent('PluginSound');
        if (media.sound) {
            // A WAV file plays once, not round and round.
            media.sound.round = false;
            if (!common.files.exists(media.soundDevice))
                post.log('w', 'звук недоступен здесь: нет устройства ' + media.soundDevice);
        }
        media.player = loadPluginIfPresent('PluginPlayer');
        if (media.player)
            media.player.round = false;
    }
};

media.start();
