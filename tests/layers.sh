#!/usr/bin/env bash
# The pure layers (common, timing) include no header of the system's file,
# process, thread or signal interfaces, and no file reaches another layer
# by a relative path, around the include directories that keep the layers.
set -u
src=$1
status=0
posix='unistd|fcntl|poll|dirent|pthread|signal|csignal|spawn|termios|sys/[a-z_]+|linux/[a-z_]+|thread|mutex|fstream'
if hits=$(grep -EHn "^#include <($posix)\.?h?>" "$src"/common/* "$src"/timing/*); then
  printf 'an effect in a pure layer:\n%s\n' "$hits" >&2
  status=1
fi
if hits=$(grep -rEHn '^#include "\.\./' "$src"); then
  printf 'an include around the layers:\n%s\n' "$hits" >&2
  status=1
fi
exit "$status"
