#!/usr/bin/env bash
# Makes the Debian package from the build, unpacks it into a scratch root and
# runs the installed program with no argument.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
fields=$(dpkg-deb -f "$deb" Package Version Maintainer Depends Description)
echo "$fields"
grep -q '^Package: quilmor$' <<<"$fields"
grep -q '^Version: 1\.0\.0$' <<<"$fields"
grep -q '^Maintainer: .*<.*@.*>$' <<<"$fields"
grep -q '^Depends: .*libc6' <<<"$fields"
grep -q '^Description: Full-screen editor for PALVEK language files' <<<"$fields"

dpkg -x "$deb" "$work/root"
test -f "$work/root/usr/share/man/man1/quilmor.1"

# Built hardened: PIE, full RELRO, stack protector, fortified calls.
bin="$work/root/usr/bin/quilmor"
elf=$(readelf -hldW --dyn-syms "$bin")
grep -q 'Type: *DYN' <<<"$elf"
grep -q GNU_RELRO <<<"$elf"
grep -q BIND_NOW <<<"$elf"
grep -q '__stack_chk_fail' <<<"$elf"
grep -q '_chk@' <<<"$elf"

out=$("$work/root/usr/bin/quilmor" | cat)
expected=$'■ No or wrong parameter !\n■ USAGE: QUILMOR.EXE <LngNo(0..99)> / e.g. 2 for PALVEK2.LNG'
if [ "$out" != "$expected" ]; then
    echo "unexpected output: $out" >&2
    exit 1
fi
echo "package ok"
