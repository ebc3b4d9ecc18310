#!/bin/sh
# Runs a program where /dev/dsp is a plain file, with the OSS shim
# preloaded: a mount namespace of its own with an overlay over /dev whose
# upper layer is a tmpfs mounted on the room folder given.
set -eu
exec unshare -m sh -ec '
  shim=$1
  room=$2
  shift 2
  mount -t tmpfs tmpfs "$room"
  mkdir "$room/upper" "$room/work"
  mount -t overlay overlay -o lowerdir=/dev,upperdir="$room/upper",workdir="$room/work" /dev
  : > /dev/dsp
  LD_PRELOAD=$shim exec "$@"' sh "$@"
