#!/usr/bin/env bash
# Checks that every C++ file in the repository (sources, tests, benchmarks, tools) is laid out as
# .clang-format says, and names each one that is not; with --fix, lays them out so instead.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
case "${1:-}" in
    "") ;;
    --fix) fix=true ;;
    *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

scripts/install-deps.sh clang-format

# The layout is clang-format 14's (Debian 12's, which CI runs). Debian 13 has only a later one, which
# lays this code out the same today; where 14 is missing, that one checks, and says so.
formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
    formatter=clang-format
    echo "check-format: no clang-format 14 here; checking with $("$formatter" --version | sed 's/.*version \([0-9.]*\).*/\1/')"
fi

# Fixtures and fuzzing inputs are data, whatever their names end with.
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' \
                             ':(exclude)tests/fixtures' ':(exclude)tests/fuzz/corpus' ':(exclude)tests/fuzz/regressions')
else
    mapfile -t files < <(find source tests bench tools \( -path tests/fixtures -o -path tests/fuzz/corpus \
                                                         -o -path tests/fuzz/regressions \) -prune \
                              -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi

unformatted=()
for file in "${files[@]}"; do
    if ! output=$("$formatter" --style=file --dry-run --Werror "$file" 2>&1); then
        if ! grep -q -- '-Wclang-format-violations' <<< "$output"; then
            echo "$output" >&2
            echo "check-format: $formatter failed on $file" >&2
            exit 2
        fi
        unformatted+=("$file")
    fi
done

if [ ${#unformatted[@]} -eq 0 ]; then
    echo "check-format: all ${#files[@]} C++ files are formatted"
    exit 0
fi

if $fix; then
    "$formatter" --style=file -i "${unformatted[@]}"
    printf 'check-format: formatted %s\n' "${unformatted[@]}"
    exit 0
fi

echo "check-format: ${#unformatted[@]} of ${#files[@]} C++ files are not laid out as .clang-format says:" >&2
printf '    %s\n' "${unformatted[@]}" >&2
echo "Run scripts/check-format.sh --fix to format them (see a file's changes with" >&2
echo "$formatter --style=file FILE | diff FILE -)." >&2
exit 1
