#!/usr/bin/env bash
# The manual page renders without a single warning.
set -euo pipefail
page=$1
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
if command -v mandoc >/dev/null 2>&1; then
    warnings+=$(mandoc -Tlint -W warning "$page" 2>&1 || true)
fi
if [ -n "$warnings" ]; then
    echo "$warnings" >&2
    exit 1
fi
groff -man -Tutf8 -P-cbu "$page" 2>/dev/null | grep -q 'EXIT STATUS'
echo "manual ok"
