// The HID device is let go when the host stops.
if (hid.device)
    hid.device.close();
post.log('i', 'пост ' + post.postName + ' завершает работу');
post.finished();
