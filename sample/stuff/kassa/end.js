// The register is closed when the host stops.
if (typeof register !== 'undefined' && register.device && register.device.isOpened)
    register.device.close();
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
