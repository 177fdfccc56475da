#!/usr/bin/env bash
# Makes the Debian package from the build, checks it with lintian, unpacks
# it into a scratch root and runs the installed program with no argument
# (through the emulator given as further arguments, for another machine).
set -euo pipefail
build=$1
shift
runner=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
fields=$(dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends Description)
echo "$fields"
grep -q '^Package: quilmor$' <<<"$fields"
grep -q '^Version: 1\.0\.0$' <<<"$fields"
arch=$(sed -n 's/^Architecture: //p' <<<"$fields")
[[ "$(basename "$deb")" == "quilmor_1.0.0_${arch}.deb" ]]
grep -q '^Maintainer: .*<.*@.*>$' <<<"$fields"
grep -q '^Depends: .*libc6' <<<"$fields"
grep -q '^Description: Full-screen editor for PALVEK language files' <<<"$fields"

# Debian's own checker: no error and no warning.
if command -v lintian >/dev/null 2>&1; then
    findings=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
    if [ -n "$findings" ]; then
        echo "$findings" >&2
        exit 1
    fi
    echo "lintian: clean"
else
    echo "lintian is not installed: not checked"
fi

dpkg -x "$deb" "$work/root"
test -f "$work/root/usr/share/man/man1/quilmor.1.gz"
test -f "$work/root/usr/share/doc/quilmor/copyright"

# Built hardened: PIE, full RELRO, stack protector, fortified calls.
bin="$work/root/usr/bin/quilmor"
elf=$(readelf -hldW --dyn-syms "$bin")
grep -q 'Type: *DYN' <<<"$elf"
grep -q GNU_RELRO <<<"$elf"
grep -q BIND_NOW <<<"$elf"
grep -q '__stack_chk_fail' <<<"$elf"
grep -q '_chk@' <<<"$elf"

out=$("${runner[@]}" "$bin" | cat)
expected=$'■ No or wrong parameter !\n■ USAGE: QUILMOR.EXE <LngNo(0..99)> / e.g. 2 for PALVEK2.LNG'
if [ "$out" != "$expected" ]; then
    echo "unexpected output: $out" >&2
    exit 1
fi
version=$("${runner[@]}" "$bin" --version)
[ "$version" = "quilmor 1.0" ] || { echo "unexpected version: $version" >&2; exit 1; }
echo "package ok"
