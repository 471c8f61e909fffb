#!/usr/bin/env bash
# Writes the Debian package's changelog from the release notes: one entry for each "Version X.Y.Z,
# YYYY-MM-DD" heading of NEWS (read on standard input), its items as the entry's items, dated by the
# heading. The package is native, so its changelog is the product's own.
#   packaging/debian/changelog-from-news.sh PACKAGE "MAINTAINER <ADDRESS>" < NEWS > debian/changelog
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: packaging/debian/changelog-from-news.sh PACKAGE MAINTAINER < NEWS" >&2
    exit 2
fi
package=$1 maintainer=$2

entries=0
version="" date=""
items=()

finish_entry()
{
    if [ -z "$version" ]; then
        return
    fi

    if [ ${#items[@]} -eq 0 ]; then
        echo "NEWS: the notes for $version list nothing" >&2
        exit 1
    fi

    [ $entries -eq 0 ] || echo
    echo "$package ($version) stable; urgency=medium"
    echo
    printf '%s\n' "${items[@]}"
    echo
    echo " -- $maintainer  $(date -u -R -d "$date")"
    entries=$((entries + 1))
}

while IFS= read -r line; do
    if [[ "$line" =~ ^Version\ ([0-9][^,]*),\ ([0-9]{4}-[0-9]{2}-[0-9]{2})$ ]]; then
        finish_entry
        version=${BASH_REMATCH[1]} date=${BASH_REMATCH[2]}
        items=()
    elif [ -n "$version" ] && [[ "$line" == "- "* ]]; then
        items+=("  * ${line#- }")
    elif [ -n "$version" ] && [[ "$line" == "  "* ]] && [ ${#items[@]} -gt 0 ]; then
        items+=("    ${line#  }")
    fi
done

finish_entry

if [ $entries -eq 0 ]; then
    echo "NEWS: no \"Version X.Y.Z, YYYY-MM-DD\" heading" >&2
    exit 1
fi
