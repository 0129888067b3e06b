#!/bin/sh
# Every manual page given renders without a warning from man/groff (an unknown macro swallows its
# line, so a sentence would go missing). Usage: check_pages.sh PAGE...
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
