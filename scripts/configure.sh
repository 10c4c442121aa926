#!/usr/bin/env bash
# Configures a build directory when it has none yet, when its last
# configure did not get as far as writing the build files (a failed one
# leaves the cache behind), or when one of the options given (-DNAME=VALUE
# or -DNAME:TYPE=VALUE) is not what its cache holds; otherwise leaves it
# alone, so a build is not configured anew each time.
#
#   bash scripts/configure.sh BUILD [-DNAME=VALUE ...]
set -euo pipefail
build=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$build/CMakeCache.txt

needed=0
if [ ! -f "$cache" ] || { [ ! -f "$build/Makefile" ] && [ ! -f "$build/build.ninja" ]; }; then
  needed=1
else
  for option in "$@"; do
    case "$option" in
      -D*=*) ;;
      *) continue ;;
    esac
    setting=${option#-D}
    name=${setting%%=*}
    name=${name%%:*}
    value=${setting#*=}
    held=$(grep -m1 "^$name:[A-Z]*=" "$cache" | cut -d= -f2-) || true
    if [ "$held" != "$value" ]; then
      needed=1
      break
    fi
  done
fi
if [ "$needed" = 1 ]; then
  cmake -S "$root" -B "$build" "$@"
fi
