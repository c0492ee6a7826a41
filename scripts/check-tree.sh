#!/usr/bin/env bash
# The habits of the source tree that no compiler checks, over every C/C++
# file git tracks or would track (new files included, ignored ones not):
# - the format of the nearest .clang-format (the root one; engine/ has its own),
# - no include through "../" (a layer's headers are reached only through the
#   include root of a library it links),
# - every header guarded by #pragma once,
# - one public header per platform layer (platform/<layer>/include).
# Prints what fails and how to mend it; exit status 1 when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
    echo "check-tree: clang-format is missing (./scripts/install-deps.sh installs it)" >&2
    exit 2
fi

# Outside a git checkout (an exported tree), every source but the build
# folders' is read.
list_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h'
    else
        find . -path './build*' -prune -o -path './.git' -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) \
            -printf '%P\0'
    fi
}
sources=()
while IFS= read -r -d '' file; do
    [[ -f $file ]] && sources+=("$file")
done < <(list_sources | sort -zu)

failed=0

# clang-format picks each file's own .clang-format; name the files in the
# mending command as they are, so engine/ keeps its style.
format_status=0
format_output=$(printf '%s\0' "${sources[@]}" | xargs -0 -n 32 -P "$(nproc)" clang-format --dry-run -Werror 2>&1) || format_status=$?
unformatted=()
while IFS= read -r file; do
    [[ -n $file ]] && unformatted+=("$file")
done < <(sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$format_output" | sort -u)
if ((format_status)) && ((${#unformatted[@]} == 0)); then
    failed=1
    echo "clang-format failed:"
    printf '%s\n' "$format_output" | head -20 | sed 's/^/  /'
    echo
fi
if ((${#unformatted[@]})); then
    failed=1
    echo "Not in the format of their .clang-format (${#unformatted[@]} files):"
    printf '  %s\n' "${unformatted[@]}"
    echo "Mend them with (each file takes the .clang-format nearest to it):"
    echo "  clang-format -i ${unformatted[*]}"
    echo
fi

relative=$(printf '%s\0' "${sources[@]}" | xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*\.\./' || true)
if [[ -n $relative ]]; then
    failed=1
    echo "Includes through \"../\" (include a header with its folder, \"store/settingsstore.h\", and link the library that owns it):"
    printf '%s\n' "$relative" | sed 's/^/  /'
    echo
fi

unguarded=()
for file in "${sources[@]}"; do
    if [[ $file == *.h ]] && ! grep -q '^[[:space:]]*#[[:space:]]*pragma[[:space:]]\+once' "$file"; then
        unguarded+=("$file")
    fi
done
if ((${#unguarded[@]})); then
    failed=1
    echo "Headers without #pragma once:"
    printf '  %s\n' "${unguarded[@]}"
    echo
fi

for include in platform/*/include; do
    count=$(find "$include" -type f | wc -l)
    if ((count != 1)); then
        failed=1
        echo "$include holds $count files: a platform layer has one public header (the rest goes to its src/)."
        echo
    fi
done

if ((failed)); then
    exit 1
fi
echo "check-tree: ${#sources[@]} files: format, includes and header guards as they should be"
