#!/usr/bin/env bash
# Fails when a C or C++ file of the repository differs from what clang-format makes of it with the
# project's .clang-format, and names each such file. With --fix, formats them in place instead.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

fix=0
[ "${1:-}" = "--fix" ] && fix=1

if ! command -v clang-format >/dev/null 2>&1; then
    echo "clang-format is missing: run scripts/setup.sh" >&2
    exit 2
fi

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "$fix" -eq 1 ]; then
    clang-format -i "${files[@]}"
    exit 0
fi

bad=0
for f in "${files[@]}"; do
    if ! clang-format "$f" | cmp -s - "$f"; then
        echo "not formatted: $f (scripts/check_format.sh --fix formats it)"
        bad=$((bad + 1))
    fi
done
[ "$bad" -eq 0 ] && echo "every file is formatted (${#files[@]} files)"
[ "$bad" -eq 0 ]
