#!/bin/sh
# Runs a program of a Windows build under wine, without wine's own chatter
# on standard error (which tests read). Wine turns the command line into the
# program's wide one by the locale's charset: UTF-8, so that names outside
# ASCII arrive whatever the caller's locale is.
WINEDEBUG=${WINEDEBUG:--all}
LC_ALL=C.UTF-8
export WINEDEBUG LC_ALL
exec wine "$@"
