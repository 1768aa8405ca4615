#!/bin/sh
# The manual page formats without a single warning.
set -eu
warnings=$(LC_ALL=C groff -man -ww -z "$1" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
