#!/usr/bin/env bash
# A table of cases, one function each, in which a tool's output could lose
# what the user had: hard links under Ctrl-C, a full disk, two runs at once,
# names of descriptors, "-" against /dev/stdin, signals, extended
# attributes, owners, sticky folders, bind mounts and long names.
#
#   output_cases.sh CASE     runs case_CASE; exit 0 passed, 77 skipped, 1 failed
#
# ORVPLAY, ORVASM, ORVDUMP name the tools and SONG a module to use.
set -uo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}
need_root() {
  [ "$(id -u)" -eq 0 ] || skip "needs root to $1"
}

W=$(mktemp -d)
chmod 755 "$W"
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  chmod -R u+w "$W"
  rm -rf "$W"
}
trap cleanup EXIT
cd "$W" || exit 1
cp "$SONG" song.orv
"$ORVDUMP" song.orv song.txt || fail "orvdump cannot make the text"
chmod 644 song.orv song.txt
printf 'keep\n' > precious.ref

# What each tool writes into a fresh file.
for t in orvplay orvasm orvdump; do
  case $t in
    orvplay) "$ORVPLAY" -q -f --seconds 2 -o ref.orvplay song.orv ;;
    orvasm) "$ORVASM" song.txt ref.orvasm ;;
    orvdump) "$ORVDUMP" song.orv ref.orvdump ;;
  esac || fail "$t does not write a fresh file"
done

# writes TOOL OUT: the tool writing OUT as in the reference, replacing what
# is there (a module of an earlier case too).
writes() {
  case $1 in
    orvplay) "$ORVPLAY" -q -f --seconds 2 -o "$2" "$W/song.orv" ;;
    orvasm) "$ORVASM" -f -f "$W/song.txt" "$2" ;;
    orvdump) "$ORVDUMP" -f -f "$W/song.orv" "$2" ;;
  esac
}
tools=(orvplay orvasm orvdump)

# Commands run as user 65534 when we are root (whom no permission stops),
# otherwise as we are.
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid 65534 --regid 65534 --clear-groups)
# TOOL writing OUT as that user, temporary files in $W/tmp.
writes_as_user() {
  TMPDIR=$W/tmp "${as_user[@]}" bash -c "$(declare -f writes); W=$W ORVPLAY=$ORVPLAY ORVASM=$ORVASM \
    ORVDUMP=$ORVDUMP writes $1 $2"
}

# A render that goes on until it is stopped, into $1, in the background with
# every signal at its default (a script's background jobs ignore SIGINT).
pid=
start_long_render() {
  env --default-signal "$ORVPLAY" -q -f --raw --samplerate 8000 --seconds 100000 -o "$1" "$W/song.orv" \
    2> "$W/render.err" &
  pid=$!
}
# Until a temporary file in folder $1 exists and has grown.
wait_for_temporary() {
  local f
  for _ in $(seq 3000); do
    for f in "$1"/.*.orvtmp-??????; do
      [ -s "$f" ] && return 0
    done
    sleep 0.01
  done
  fail "no temporary file appeared in $1"
}
leftovers() {
  find "$1" -maxdepth 1 -name '.*.orvtmp-??????'
}
same() {
  cmp -s "$1" "$2" || fail "${3:-$2} does not hold the expected bytes"
}
no_leftovers() {
  [ -z "$(leftovers "$1")" ] || fail "temporary files left in $1: $(leftovers "$1")"
}

# The one rule of all three tools: an existing file is replaced only with
# -f, a module only with -f -f; new files, devices and descriptors need
# nothing. Each row: what OUT is, the flags, the status, the message.
case_replace_rule() {
  local rows=(
    "new|||"
    "text||1|exists; give --force (-f) to replace it"
    "text|-f||"
    "text|-f -f||"
    "module||1|exists; give --force (-f) to replace it"
    "module|-f|1|is an ORV or AHX module; give --force twice (-f -f) to replace it"
    "module|--force --force||"
    "link||1|exists; give --force (-f) to replace it"
    "link|-f|1|is an ORV or AHX module; give --force twice (-f -f) to replace it"
    "link|-f -f||"
    "null|||"
    "stdout|||"
  )
  local t row what flags status message out before
  for t in "${tools[@]}"; do
    for row in "${rows[@]}"; do
      IFS='|' read -r what flags status message <<< "$row"
      rm -f out.x target.x
      case $what in
        new) out=out.x ;;
        text) out=out.x && cp precious.ref out.x ;;
        module) out=out.x && cp song.orv out.x ;;
        link) out=out.x && cp song.orv target.x && ln -s target.x out.x ;;
        null) out=/dev/null ;;
        stdout) out=/dev/stdout ;;
      esac
      before=$(cat out.x target.x 2> /dev/null | md5sum)
      # shellcheck disable=SC2086 # the flags are words
      case $t in
        orvplay) "$ORVPLAY" -q $flags --seconds 1 -o "$out" song.orv ;;
        orvasm) "$ORVASM" $flags song.txt "$out" ;;
        orvdump) "$ORVDUMP" $flags song.orv "$out" ;;
      esac > /dev/null 2> err
      got=$?
      [ "$got" -eq "${status:-0}" ] || fail "$t $flags into $what: status $got: $(cat err)"
      if [ -n "$message" ]; then
        [ "$(cat err)" = "$t: $out: $message" ] || fail "$t $flags into $what: '$(cat err)'"
        [ "$(cat out.x target.x 2> /dev/null | md5sum)" = "$before" ] || fail "$t $flags changed $what"
      elif [ "$what" != null ] && [ "$what" != stdout ]; then
        [ -s out.x ] || fail "$t $flags into $what: nothing written"
      fi
    done
  done
  no_leftovers "$W"
}

case_hard_links_ctrl_c() {
  for sig in INT TERM; do
    cp precious.ref a && ln -f a b
    start_long_render a
    wait_for_temporary "$W"
    kill -$sig $pid
    wait $pid
    status=$?
    [ $status -eq $((128 + $(kill -l $sig))) ] || fail "SIG$sig: exit status $status"
    same precious.ref a
    same precious.ref b
    no_leftovers "$W"
  done
  # Completed, both names show the new bytes, still one file.
  for t in "${tools[@]}"; do
    cp precious.ref a && ln -f a b
    writes $t a || fail "$t into a hard-linked file"
    same ref.$t b "$t: the other name"
    [ "$(stat -c %i a)" = "$(stat -c %i b)" ] || fail "$t split the links"
    no_leftovers "$W"
  done
}

# A folder the user cannot write: the temporary file goes to $TMPDIR.
case_unwritable_folder_ctrl_c() {
  mkdir -p ro tmp && cp precious.ref ro/file && chmod 666 ro/file && chmod 555 ro && chmod 777 tmp
  TMPDIR=$W/tmp "${as_user[@]}" env --default-signal "$ORVPLAY" -q -f --raw --samplerate 8000 --seconds 100000 \
    -o ro/file song.orv &
  pid=$!
  wait_for_temporary "$W/tmp"
  kill -INT $pid
  wait $pid
  [ $? -eq 130 ] || fail "not ended by SIGINT"
  same precious.ref ro/file
  no_leftovers "$W/tmp"
  for t in "${tools[@]}"; do
    writes_as_user $t ro/file || fail "$t into ro/file"
    same ref.$t ro/file
    no_leftovers "$W/tmp"
  done
}

case_full_disk() {
  need_root "mount a small file system"
  mkdir small
  mount -t tmpfs -o size=1m tmpfs small || skip "cannot mount a tmpfs here"
  mounts+=("$W/small")
  render() { "$ORVPLAY" -q -f --raw --samplerate 8000 --seconds "$1" -o "$2" song.orv 2> err; }
  # The render itself does not fit: hard-linked, and alone.
  cp precious.ref small/a && ln -f small/a small/b && cp precious.ref small/c
  render 40 small/a && fail "a render larger than the disk succeeded"
  grep -q "No space left on device" err || fail "no message: $(cat err)"
  render 40 small/c && fail "a render larger than the disk succeeded"
  same precious.ref small/a
  same precious.ref small/b
  same precious.ref small/c
  no_leftovers small
  # The render fits beside the old file, but the old file cannot grow to
  # its size: refused when the space is reserved, before anything changes.
  rm -f small/*
  head -c 300000 /dev/urandom > old.ref
  cp old.ref small/a && ln -f small/a small/b
  render 20 small/a && fail "the space for the copy was not there, yet it succeeded"
  grep -q "No space left on device" err || fail "no message: $(cat err)"
  same old.ref small/a
  no_leftovers small
  [ "$(df --output=used -B1 small | tail -1)" -le 310000 ] || fail "the reserved space was kept"
}

case_two_runs_at_once() {
  cp precious.ref a && ln -f a b
  "$ORVPLAY" -q -f --raw --seconds 3 -o ref3 song.orv && "$ORVPLAY" -q -f --raw --seconds 5 -o ref5 song.orv
  # A run stopped mid-render while another completes: the other's result
  # stands whole, and the first, ended, changes nothing.
  start_long_render a
  wait_for_temporary "$W"
  kill -STOP $pid
  "$ORVPLAY" -q -f --raw --seconds 5 -o a song.orv || fail "the second run failed"
  same ref5 b
  kill -CONT $pid
  kill -INT $pid
  wait $pid
  same ref5 b
  no_leftovers "$W"
  # While someone holds the file's lock, a run waits before it copies.
  exec 7< a
  flock -x 7
  "$ORVPLAY" -q -f --raw --seconds 3 -o a song.orv 7<&- &
  pid=$!
  sleep 1
  kill -0 $pid 2> /dev/null || fail "the run did not wait for the lock"
  same ref5 b "the file while locked"
  exec 7<&-
  wait $pid || fail "the run failed after the lock"
  same ref3 b
  # Runs of different lengths at once: each result is one run's, whole.
  for _ in 1 2 3 4 5; do
    "$ORVPLAY" -q -f --raw --seconds 3 -o a song.orv &
    p1=$!
    "$ORVPLAY" -q -f --raw --seconds 5 -o a song.orv &
    p2=$!
    wait $p1 && wait $p2 || fail "a concurrent run failed"
    cmp -s a ref3 || cmp -s a ref5 || fail "two runs mixed their bytes"
  done
  no_leftovers "$W"
}

# orvdump into a name of its standard output; PID: /proc/<its own pid>/fd/1.
dump_to() {
  if [ "$1" = PID ]; then
    sh -c 'exec "$0" "$1" /proc/$$/fd/1' "$ORVDUMP" song.orv
  else
    "$ORVDUMP" song.orv "$1"
  fi
}

case_descriptor_spellings() {
  local want
  want=$(cat ref.orvdump)
  # Each spelling of standard output is written through it.
  for name in /proc/self/fd/1 /dev/stdout //dev/stdout /dev/./stdout /dev/fd/1 /dev//fd/1 \
    /proc/thread-self/fd/1 /proc/self/../self/fd/1 PID; do
    printf 'old\n' > log
    { echo header; dump_to $name; echo footer; } > report
    [ "$(cat report)" = "header
$want
footer" ] || fail "$name: the report lost what was around the dump"
    dump_to $name >> log || fail "$name appending"
    [ "$(cat log)" = "old
$want" ] || fail "$name: the log lost what it had"
    n=$(dump_to $name | wc -c)
    [ "$n" -eq "$(wc -c < ref.orvdump)" ] || fail "$name into a pipe: $n bytes"
  done
  # A deleted file still open here is written through its descriptor.
  exec 3> gone.txt
  rm gone.txt
  "$ORVDUMP" song.orv /proc/self/fd/3 || fail "into a deleted file's descriptor"
  cmp -s /proc/$$/fd/3 ref.orvdump || fail "the deleted file did not get the text"
  # Another process's descriptor of a deleted file names no file: refused.
  "$ORVDUMP" song.orv /proc/$$/fd/3 3>&- 2> err && fail "another process's deleted file was written"
  grep -q "names no file in a folder" err || fail "no message: $(cat err)"
  exec 3>&-
  [ -z "$(find . / -maxdepth 1 -name '*(deleted)*')" ] || fail "a file named '... (deleted)' appeared"
  # So does another process's pipe.
  exec 4< <(exec sleep 30 2> /dev/null)
  sleeper=$!
  "$ORVDUMP" song.orv /proc/$$/fd/4 4<&- 2> err && fail "another process's pipe was written"
  grep -q "names no file in a folder" err || fail "no message: $(cat err)"
  exec 4<&-
  kill $sleeper
  # A memory file: its own descriptor takes the text, another's is refused.
  python3 - "$ORVDUMP" "$W" << 'EOF' || fail "memory file"
import os, subprocess, sys
tool, w = sys.argv[1], sys.argv[2]
fd = os.memfd_create("buf", 0)
os.set_inheritable(fd, True)
r = subprocess.run([tool, w + "/song.orv", "/proc/self/fd/%d" % fd], pass_fds=(fd,))
assert r.returncode == 0, "own memfd: exit %d" % r.returncode
os.lseek(fd, 0, os.SEEK_SET)
assert os.read(fd, 1 << 20) == open(w + "/ref.orvdump", "rb").read(), "own memfd: not the text"
r = subprocess.run([tool, w + "/song.orv", "/proc/%d/fd/%d" % (os.getpid(), fd)], stderr=subprocess.PIPE)
assert r.returncode == 1 and b"names no file in a folder" in r.stderr, "another's memfd: %r" % r.stderr
assert not [n for n in os.listdir("/") if "memfd" in n], "a memfd file appeared in /"
EOF
  return 0
}

case_standard_input_is_the_output() {
  cp song.orv m.orv && cp song.txt m.txt
  "$ORVDUMP" - /dev/stdin < m.orv 2> err && fail "orvdump - /dev/stdin"
  grep -q "is the input itself" err || fail "no message: $(cat err)"
  "$ORVDUMP" - /dev/stdin <> m.orv 2> err && fail "orvdump - /dev/stdin, read-write"
  "$ORVDUMP" /dev/stdin /proc/self/fd/0 <> m.orv 2> err && fail "orvdump /dev/stdin /proc/self/fd/0"
  "$ORVASM" - /proc/self/fd/0 < m.txt 2> err && fail "orvasm - /proc/self/fd/0"
  "$ORVASM" - /proc/self/fd/0 <> m.txt 2> err && fail "orvasm - /proc/self/fd/0, read-write"
  ln -f m.txt m2.txt
  "$ORVASM" - m2.txt < m.txt 2> err && fail "orvasm - into a link of standard input"
  "$ORVDUMP" - m.orv < m.orv 2> err && fail "orvdump - into standard input's file"
  same song.orv m.orv
  same song.txt m.txt
  # Standard input elsewhere still works.
  "$ORVDUMP" - out.txt < m.orv || fail "orvdump - out.txt"
  same ref.orvdump out.txt
}

case_signals() {
  cp precious.ref a
  for sig in HUP INT QUIT USR1 USR2 PIPE ALRM TERM XCPU VTALRM PROF IO PWR RTMIN+2; do
    start_long_render a
    wait_for_temporary "$W"
    kill -$sig $pid
    wait $pid
    status=$?
    [ $status -eq $((128 + $(kill -l $sig))) ] || fail "SIG$sig: exit status $status"
    same precious.ref a "a after SIG$sig"
    no_leftovers "$W"
  done
  # Past the file size limit the write fails with a message.
  (
    ulimit -f 100
    "$ORVPLAY" -q -f --raw --seconds 60 -o a song.orv 2> err
  )
  [ $? -eq 1 ] || fail "past the file size limit: not exit status 1"
  grep -q "a: File too large" err || fail "no message: $(cat err)"
  same precious.ref a
  no_leftovers "$W"
  # SIGKILL leaves the temporary file under the documented pattern.
  start_long_render a
  wait_for_temporary "$W"
  kill -KILL $pid
  wait $pid
  [ -n "$(leftovers "$W")" ] || fail "no .a.orvtmp-XXXXXX after SIGKILL"
  same precious.ref a
}

case_extended_attributes() {
  setfattr -n user.test -v 1 precious.ref 2> /dev/null || skip "no user extended attributes on $W"
  for t in "${tools[@]}"; do
    cp precious.ref f && setfattr -n user.kelvra -v "kept value" f && setfattr -n user.other -v 2 f
    writes $t f || fail "$t"
    same ref.$t f
    [ "$(getfattr --only-values -n user.kelvra f)" = "kept value" ] || fail "$t dropped user.kelvra"
    [ "$(getfattr --only-values -n user.other f)" = "2" ] || fail "$t dropped user.other"
    no_leftovers "$W"
  done
}

# User 65534 writes FOLDER/f, a 0666 file of OWNER in a folder of MODE and
# FOLDER_OWNER: the file gets the new bytes and keeps its owner and mode.
others_file() {
  need_root "run as another user"
  mkdir -p "$1" tmp && chmod "$2" "$1" && chown "$3" "$1" && chmod 777 tmp
  for t in "${tools[@]}"; do
    cp precious.ref "$1/f" && chown "$4" "$1/f" && chmod 666 "$1/f"
    writes_as_user $t "$1/f" || fail "$t into $1/f"
    same ref.$t "$1/f"
    [ "$(stat -c %u:%g:%a "$1/f")" = "$4:666" ] || fail "$t changed the owner: $(stat -c %u:%g:%a "$1/f")"
    no_leftovers "$1"
    no_leftovers tmp
  done
}

case_owner() {
  others_file home 755 65534:65534 0:0
}

case_sticky_folder() {
  others_file shared 1777 0:0 65533:65533
}

case_bind_mount() {
  need_root "bind-mount a file"
  for t in "${tools[@]}"; do
    cp precious.ref source && cp precious.ref mounted
    mount --bind source mounted || skip "cannot bind-mount here"
    mounts+=("$W/mounted")
    writes $t mounted
    status=$?
    umount mounted
    [ $status -eq 0 ] || fail "$t over a bind-mounted file"
    same ref.$t source "$t: the bind-mounted file"
    no_leftovers "$W"
  done
}

case_long_names() {
  for length in 240 248 250 255; do
    name=$(printf 'n%.0s' $(seq $length))
    for t in "${tools[@]}"; do
      rm -f "$name"
      writes $t "$name" || fail "$t, a new name of $length characters"
      same ref.$t "$name"
      cp precious.ref "$name"
      writes $t "$name" || fail "$t, an existing name of $length characters"
      same ref.$t "$name"
    done
    # Shortened in the temporary name, which keeps its pattern.
    start_long_render "$name"
    wait_for_temporary "$W"
    kill -INT $pid
    wait $pid
    no_leftovers "$W"
  done
  # A name of two-byte characters is cut at a character's start.
  name=x$(printf '\xc3\xa9%.0s' $(seq 127))
  cp precious.ref "$name"
  start_long_render "$name"
  wait_for_temporary "$W"
  leftovers "$W" | iconv -f UTF-8 -t UTF-8 > /dev/null || fail "the temporary name cuts a character"
  kill -INT $pid
  wait $pid
  same precious.ref "$name"
  no_leftovers "$W"
}

"case_$1"
