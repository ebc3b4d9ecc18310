#!/bin/sh
# Runs a test program on a machine without hidapi: in a mount namespace of
# its own, /dev/null is bound over every hidapi library it could load (the
# one given and Debian's), so each of them fails to load.
set -eu
exec unshare -m sh -ec '
  program=$1
  shift
  for library in "$@" /usr/lib/*/libhidapi*.so*; do
    if [ -e "$library" ]; then mount --bind /dev/null "$library"; fi
  done
  exec "$program"' sh "$@"
