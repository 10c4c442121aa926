#!/usr/bin/env bash
# What `make install` and `make package` give: the programs of
# utilities/programs.list, stripped, and their manual pages, nothing else;
# the Debian package with its name, version, maintainer and library
# dependencies, installed into a scratch root with dpkg and removed again.
#
#   install_package.sh BUILD SOURCE WORK VERSION
set -euo pipefail
build=$1
src=$2
work=$3
version=$4
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
stripped() { ! readelf -S "$1" 2>/dev/null | grep -q '\.symtab'; }

mapfile -t programs < <(grep -v '^[[:space:]]*\(#\|$\)' "$src/utilities/programs.list" | awk '{ print $2 }')
expected=()
for p in "${programs[@]}"; do
  expected+=("bin/$p" "share/man/man1/$p.1.gz" "share/bash-completion/completions/$p")
done
expected_list=$(printf '%s\n' "${expected[@]}" | sort)

# make install: cmake --install --strip into a prefix of our own.
cmake --install "$build" --prefix "$work/prefix" --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$expected_list" ] ||
  fail "make install gives"$'\n'"$installed"$'\n'"instead of"$'\n'"$expected_list"
for p in "${programs[@]}"; do
  f=$work/prefix/bin/$p
  [ -x "$f" ] && ! stripped "$f" && fail "bin/$p is installed with its symbols"
  gzip -t "$work/prefix/share/man/man1/$p.1.gz" 2>/dev/null || fail "share/man/man1/$p.1.gz is no gzip file"
done

# make package: the same files under /usr in a Debian package.
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
if [ -z "$deb" ]; then
  fail "cpack made no .deb"
  exit 1
fi
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kivo-utilities ] || fail "package name $(field Package)"
case "$(field Version)" in "$version"*) ;; *) fail "version $(field Version), not $version..." ;; esac
[ -n "$(field Maintainer)" ] || fail "no maintainer"
depends=$(field Depends)
for lib in libc6 libtinfo6; do
  grep -q "$lib" <<<"$depends" || fail "Depends ($depends) lacks $lib"
done
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sort)
[ "$contents" = "$expected_list" ] || fail "the package holds"$'\n'"$contents"$'\n'"instead of"$'\n'"$expected_list"

# Installed and removed with dpkg, into a scratch root with its own database.
# The C library and terminfo are not in that database, hence --force-depends.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$root" --force-depends --force-not-root --log=/dev/null "$@"; }
if dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1; then
  for p in "${programs[@]}"; do
    [ -x "$root/usr/bin/$p" ] || fail "dpkg -i put no usr/bin/$p"
    [ -f "$root/usr/share/man/man1/$p.1.gz" ] || fail "dpkg -i put no usr/share/man/man1/$p.1.gz"
    [ -f "$root/usr/share/bash-completion/completions/$p" ] ||
      fail "dpkg -i put no usr/share/bash-completion/completions/$p"
  done
  listed=$(dpkg_root -L kivo-utilities |
    grep -c -E '/usr/(bin/kivo|share/man/man1/kivo|share/bash-completion/completions/kivo)') || true
  [ "$listed" -eq ${#expected[@]} ] || fail "dpkg -L lists $listed of the ${#expected[@]} files"
  dpkg_root -r kivo-utilities >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
  # dpkg -r takes the emptied folders too.
  left=$( (find "$root/usr" -type f 2>/dev/null || true) | wc -l)
  [ "$left" -eq 0 ] || fail "dpkg -r left $left files"
else
  cat "$work/dpkg.log"
  fail "dpkg -i into a scratch root failed"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install and package: ${#programs[@]} programs and their pages, $(basename "$deb")"
