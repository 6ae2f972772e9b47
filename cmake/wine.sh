#!/bin/sh
# Runs a program of a Windows build under wine, without wine's own chatter
# on standard error (which tests read).
WINEDEBUG=${WINEDEBUG:--all}
export WINEDEBUG
exec wine "$@"
