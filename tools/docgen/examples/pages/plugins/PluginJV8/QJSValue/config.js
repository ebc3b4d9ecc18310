({ port: '/dev/ttyUSB1', rates: [9600, 19200] })
