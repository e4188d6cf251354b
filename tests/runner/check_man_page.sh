#!/bin/sh
# check_man_page.sh PAGE.1.gz: the page has its EXAMPLES and SEE ALSO, and
# none of the command-line library's markers.
set -eu
text=$(gzip -dc "$1")
for section in '.SH EXAMPLES' '.SH "SEE ALSO"'; do
  printf '%s\n' "$text" | grep -qxF "$section" || { echo "$1: no $section"; exit 1; }
done
if printf '%s\n' "$text" | grep -E 'Needs:|Excludes:|REQUIRED'; then
  echo "$1: the library's markers"
  exit 1
fi
