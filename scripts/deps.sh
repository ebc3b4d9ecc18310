#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # The linker of the build: a fraction of ld's time for the test programs.
  mold
  qtbase5-dev qtscript5-dev libqt5serialport5-dev qttools5-dev qttools5-dev-tools
  # The service's event dispatcher wraps Qt's own Unix one.
  qtbase5-private-dev
  libssl-dev openssl curl ca-certificates xvfb xauth
  # The service kit's tests: systemd-analyze checks the units it writes, and
  # its systemctl is where their stand-in is bound; unshare makes the sandbox.
  systemd util-linux
  # The SQL plug-in's drivers, and the server its tests start a cluster of.
  libqt5sql5-sqlite libqt5sql5-psql postgresql
  # The Uuid value type's system and time-based values.
  uuid-dev
  # The XML-to-object conversion of posts.
  rapidjson-dev librapidxml-dev
  # The MIME types of answers: Debian's Qt reads the system's database.
  shared-mime-info
  # The fuzz targets of the HTTP parsers (clang's libFuzzer).
  clang-14 libclang-rt-14-dev
  # The network plug-in's WebSocket classes, and the browser their tests
  # connect with.
  libqt5websockets5-dev chromium
  # The ping plug-in's tests take the right to raw sockets away with capsh.
  libcap2-bin
  # The LDAP plug-in's client library, and the directory server and tools
  # its tests run a private directory with (ip brings their namespace's
  # loopback link up).
  libldap-dev slapd ldap-utils iproute2
  # The QR code plug-in encodes with qrcodegen.
  libqrcodegen-dev
  # The HID plug-in binds hidapi's declarations; the library itself is
  # loaded at run time, never linked.
  libhidapi-dev
  # The media player plug-in over Qt Multimedia, and the GStreamer back end
  # that plays local files.
  qtmultimedia5-dev libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # The desktop edition: its web views (Qt WebEngine and WebChannel); the
  # script debugger window and the form loader come with qtscript5-dev and
  # qttools5-dev.
  qtwebengine5-dev libqt5webchannel5-dev
  # The desktop edition's tests: a window manager on some displays, XTEST
  # input, screenshots of the root window, window properties (xprop) and a
  # tray host.
  openbox xdotool imagemagick x11-utils tint2
  # The same tests ask the X server who holds the tray (libxcb).
  libxcb1-dev
  # The sample's test plays the Modbus RTU device with pymodbus's serial
  # server, which needs the asyncio serial module it only recommends.
  python3-pymodbus python3-serial-asyncio
  # The QML/JS bridge plug-in's second engine, and the QML modules its
  # documents import.
  qtdeclarative5-dev qml-module-qtqml qml-module-qtquick2
  # The PHP page runner's interpreter, one child per request.
  php-cgi
  # The form loader's Designer forms and web views; its tests click and type
  # on its windows under Xvfb through XTEST, with and without a window manager.
  qttools5-dev qtwebengine5-dev xdotool openbox python3
)

# The benchmarks under bench/ also run Node.js beside the host: `deps.sh bench`.
# bench/http loads the host, Node.js and nginx with wrk; bench/websocket
# runs Node.js with the ws package.
if [ "${1:-}" = bench ]; then
  packages+=(nodejs wrk nginx-light node-ws)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The tests run slapd of their own: the package makes no database and starts no server.
  echo "slapd slapd/no_configuration boolean true" | debconf-set-selections
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
