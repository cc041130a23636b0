#!/usr/bin/env bash
# The manual page: groff and man find nothing to warn about, and it names
# every command and option that the tool's own help texts name.
# usage: manual_page_test.sh TOOL MANUAL_PAGE
set -euo pipefail
tool=$1 page=$2

fail() {
    echo "manual page test: $*" >&2
    exit 1
}

warnings=$(groff -ww -man -z -Tutf8 "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
    [ -z "$warnings" ] || fail "man warns: $warnings"
fi

# The page as text, with groff's escapes gone, to search for names in.
text=$(MANWIDTH=200 groff -man -Tascii -P-cbou "$page" 2>/dev/null)
helps=$("$tool" --help; for command in info convert check; do "$tool" "$command" --help; done)
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$helps" | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "the tool's help names $option, the manual page does not"
done
for command in info convert check; do
    grep -qE "^ +$command\b|tgaiff $command" <<<"$text" || fail "the manual page does not describe '$command'"
done
for status in 0 1 2 3; do
    grep -qE "^ +$status\b" <<<"$text" || fail "the manual page does not list exit status $status"
done
echo "manual page test: no warnings; every command, option and exit status is described"
