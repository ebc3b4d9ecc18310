#!/bin/sh
# Stands in for systemctl inside the service kit's test sandbox: records every
# call and answers from the files of its state folder. A file "fail-<verb>"
# makes that verb fail; "<query>-<unit>" holds the answer to is-active,
# is-enabled or is-failed.
state=@STATE@
echo "$*" >> "$state/calls"
verb=$1
unit=$2
if [ -e "$state/fail-$verb" ]; then
  echo "stand-in: $verb refused" >&2
  exit 1
fi
case "$verb" in
  --version)
    echo "systemd 252 (252.38-1~deb12u1)"
    echo "+PAM +AUDIT +SELINUX"
    ;;
  is-active|is-enabled|is-failed)
    if [ -e "$state/$verb-$unit" ]; then
      cat "$state/$verb-$unit"
    elif [ "$verb" = is-enabled ]; then
      echo disabled
    else
      echo inactive
    fi
    ;;
  start)
    echo active > "$state/is-active-$unit"
    ;;
  stop)
    echo inactive > "$state/is-active-$unit"
    ;;
esac
exit 0
