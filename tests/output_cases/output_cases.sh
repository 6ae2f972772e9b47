#!/usr/bin/env bash
# A table of cases, one function each, in which a tool's output could lose
# what the user had or write what nobody named: hard links under Ctrl-C, a
# full disk, two runs at once, names of descriptors, "-" against /dev/stdin,
# signals, extended attributes, owners, sticky folders, bind mounts, long
# names, a folder changed during the run (a name swapped for a link, a file
# made at the name, the folder renamed), another mount namespace, another
# writer, an endless song and a disk.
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
cp song.orv a.orv && cp song.orv b.orv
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

# writes TOOL OUT: the tool writing OUT as in the reference.
writes() {
  case $1 in
    orvplay) "$ORVPLAY" -q -f --seconds 2 -o "$2" "$W/song.orv" ;;
    orvasm) "$ORVASM" "$W/song.txt" "$2" ;;
    orvdump) "$ORVDUMP" "$W/song.orv" "$2" ;;
  esac
}
tools=(orvplay orvasm orvdump)

# Commands run as user 65534 when we are root (whom no permission stops),
# otherwise as we are.
as_user=()
user_orvplay=$ORVPLAY user_orvasm=$ORVASM user_orvdump=$ORVDUMP
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid 65534 --regid 65534 --clear-groups)
  # That user may not enter the build (a clone in a 0700 home), and the
  # user's folders are not ours to open up: the tools, with the libraries
  # they load from outside the system's folders, are copied where it can.
  mkdir "$W/bin"
  for tool in "$ORVPLAY" "$ORVASM" "$ORVDUMP"; do
    cp "$tool" "$W/bin/" || fail "cannot copy $tool"
    ldd "$tool" | awk '$2 == "=>" && $3 ~ /^\// && $3 !~ /^\/(usr\/)?lib/ { print $3 }' |
      xargs -r cp -t "$W/bin/"
  done
  chmod -R a+rX "$W/bin"
  export LD_LIBRARY_PATH=$W/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  user_orvplay=$W/bin/$(basename "$ORVPLAY")
  user_orvasm=$W/bin/$(basename "$ORVASM")
  user_orvdump=$W/bin/$(basename "$ORVDUMP")
fi
# TOOL writing OUT as that user, temporary files in $W/tmp.
writes_as_user() {
  TMPDIR=$W/tmp "${as_user[@]}" bash -c "$(declare -f writes); W=$W ORVPLAY=$user_orvplay \
    ORVASM=$user_orvasm ORVDUMP=$user_orvdump writes $1 $2"
}

# A render that goes on until it is stopped, into $1, in the background with
# every signal at its default (a script's background jobs ignore SIGINT).
pid=
start_long_render() {
  env --default-signal "$ORVPLAY" -q -f --raw --samplerate 8000 --seconds 100000 -o "$1" "$W/song.orv" \
    2> "$W/render.err" &
  pid=$!
}
# Until the render $pid has a temporary file in folder $1 that has grown:
# unnamed where the file system allows (the kernel shows it as deleted).
wait_for_temporary() {
  local f
  for _ in $(seq 3000); do
    for f in /proc/$pid/fd/*; do
      case $(readlink "$f") in
        "$1"/*" (deleted)" | "$1"/.*.orvtmp-??????) [ -s "$f" ] && return 0 ;;
      esac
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

# orvplay renders a.orv and b.orv (or $B) into folder $1 (options after it),
# where a.orv.wav is a FIFO that is opened here only once every output has
# been planned: a point at which the folder can be changed before b.orv.wav
# is written. release lets it go on; its status is in $status, its messages
# in $W/held.err.
held_render() {
  local dir=$1
  shift
  rm -f "$dir/a.orv.wav" && mkfifo "$dir/a.orv.wav"
  "$ORVPLAY" -q --seconds 2 "$@" -o "$dir" a.orv "${B:-b.orv}" 2> "$W/held.err" &
  pid=$!
  # Should it end without opening the FIFO, this opens it instead.
  { sleep 60 && : > "$dir/a.orv.wav"; } > /dev/null 2>&1 &
  guard=$!
  exec 5< "$dir/a.orv.wav"
  pkill -P $guard sleep
  kill $guard 2> /dev/null
  kill -0 $pid 2> /dev/null || fail "orvplay ended before writing a.orv.wav: $(cat "$W/held.err")"
}
release() {
  cat <&5 > /dev/null
  exec 5<&-
  wait $pid
  status=$?
}
# The file a message "... kept as PATH" names.
kept_file() {
  sed -n 's/.*the output is kept as //p' "$W/held.err"
}
# Commands run as user 65534 where we are root, to change a folder of theirs.
as_other() {
  "${as_user[@]}" "$@"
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
  TMPDIR=$W/tmp "${as_user[@]}" env --default-signal "$user_orvplay" -q -f --raw --samplerate 8000 --seconds 100000 \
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
  # The temporary file has no name, so even SIGKILL leaves nothing.
  start_long_render a
  wait_for_temporary "$W"
  kill -KILL $pid
  wait $pid
  no_leftovers "$W"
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
    # Ended mid-render: nothing is left.
    start_long_render "$name"
    wait_for_temporary "$W"
    kill -INT $pid
    wait $pid
    no_leftovers "$W"
  done
  # A name of two-byte characters is cut at a character's start, in the name
  # of a render kept beside a file made meanwhile.
  name=x$(printf '\xc3\xa9%.0s' $(seq 125))
  cp song.orv "$name" && mkdir -p out
  B=$name held_render out
  cp precious.ref "out/$name.wav"
  release
  kept=$(kept_file)
  [ -n "$kept" ] || fail "no render kept: $(cat "$W/held.err")"
  same ref.orvplay "$kept" "the kept render"
  case $kept in out/.x*.orvtmp-??????) ;; *) fail "kept as '$kept'" ;; esac
  basename "$kept" | iconv -f UTF-8 -t UTF-8 > /dev/null || fail "the temporary name cuts a character"
  same precious.ref "out/$name.wav"
}

case_name_swapped_for_a_link() {
  mkdir -p pub rootonly && printf 'secret\n' > rootonly/secret && chmod 600 rootonly/secret
  cp rootonly/secret secret.ref
  cp precious.ref pub/b.orv.wav && ln -f pub/b.orv.wav pub/b.link
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 pub
  held_render pub -f
  as_other mv pub/b.orv.wav pub/b.old && as_other ln -s "$W/rootonly/secret" pub/b.orv.wav
  release
  [ $status -eq 0 ] || fail "exit status $status: $(cat "$W/held.err")"
  same secret.ref rootonly/secret "the file the new link leads to"
  same ref.orvplay pub/b.old "the file named at the start"
  same ref.orvplay pub/b.link "its other name"
  no_leftovers pub
  # orvasm reading a slow pipe: swapped once it holds its output open.
  cp precious.ref pub/c.orv && ln -f pub/c.orv pub/c.link && mkfifo text.fifo
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 pub/c.orv
  "$ORVASM" - pub/c.orv < text.fifo 2> err &
  pid=$!
  exec 6> text.fifo
  for _ in $(seq 500); do
    ls -l /proc/$pid/fd 2> /dev/null | grep -q "$W/pub/c.orv\$" && break
    sleep 0.01
  done
  as_other mv pub/c.orv pub/c.old && as_other ln -s "$W/rootonly/secret" pub/c.orv
  cat song.txt >&6
  exec 6>&-
  wait $pid || fail "orvasm: $(cat err)"
  same secret.ref rootonly/secret "orvasm: the file the new link leads to"
  same ref.orvasm pub/c.old "orvasm: the file named at the start"
  same ref.orvasm pub/c.link "orvasm: its other name"
}

# A FIFO output swapped for a link: the FIFO opened at the start is written.
case_fifo_swapped_for_a_link() {
  mkdir -p out && mkfifo out/b.orv.wav && printf 'victim\n' > victim.txt && cp victim.txt victim.ref
  cat out/b.orv.wav > got &
  reader=$!
  held_render out
  rm out/b.orv.wav && ln -s ../victim.txt out/b.orv.wav
  release
  timeout 20 tail --pid=$reader -f /dev/null || { kill $reader; fail "the FIFO was not written"; }
  [ $status -eq 0 ] || fail "exit status $status: $(cat "$W/held.err")"
  same victim.ref victim.txt "the file the link leads to"
  same ref.orvplay got "what the FIFO's reader got"
}

# A file made at a new output's name during the render is kept, and so is
# the render, under the name the message gives.
case_file_made_meanwhile() {
  mkdir -p out
  held_render out
  printf 'USER\n' > out/b.orv.wav && cp out/b.orv.wav user.ref
  release
  [ $status -eq 1 ] || fail "exit status $status"
  grep -q "out/b.orv.wav: was made by another program meanwhile and is left as it is" "$W/held.err" ||
    fail "no message: $(cat "$W/held.err")"
  same user.ref out/b.orv.wav "the user's file"
  kept=$(kept_file)
  case $kept in out/.b.orv.wav.orvtmp-??????) ;; *) fail "kept as '$kept'" ;; esac
  same ref.orvplay "$kept" "the kept render"
  # An existing output removed meanwhile is not made again either.
  rm -f out/.b* && cp precious.ref out/b.orv.wav
  held_render out -f
  rm out/b.orv.wav
  release
  [ $status -eq 1 ] || fail "removed: exit status $status"
  grep -q "out/b.orv.wav: was removed meanwhile; the output is kept as" "$W/held.err" ||
    fail "no message: $(cat "$W/held.err")"
  [ ! -e out/b.orv.wav ] || fail "the removed output was made again"
  same ref.orvplay "$(kept_file)" "the kept render"
}

# An existing output swapped for a link to a file with attributes of its
# own: nothing is copied from that file, and neither it nor the link is
# replaced.
case_attributes_after_a_swap() {
  setfattr -n user.test -v 1 precious.ref 2> /dev/null || skip "no user extended attributes on $W"
  mkdir -p pub rootonly && printf 'secret\n' > rootonly/secret && chmod 600 rootonly/secret
  setfattr -n user.secret -v hidden rootonly/secret && cp rootonly/secret secret.ref
  cp precious.ref pub/b.orv.wav && setfattr -n user.mine -v 1 pub/b.orv.wav
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 pub
  held_render pub -f
  as_other mv pub/b.orv.wav pub/b.old && as_other ln -s "$W/rootonly/secret" pub/b.orv.wav
  release
  [ $status -eq 1 ] || fail "exit status $status"
  grep -q "pub/b.orv.wav: was replaced by another file meanwhile, which is left as it is" "$W/held.err" ||
    fail "no message: $(cat "$W/held.err")"
  [ "$(readlink pub/b.orv.wav)" = "$W/rootonly/secret" ] || fail "the link was replaced"
  same secret.ref rootonly/secret
  [ -z "$(getfattr -R -h -d -m user.secret pub 2> /dev/null)" ] || fail "user.secret was copied into pub"
  kept=$(kept_file)
  same ref.orvplay "$kept" "the kept render"
  [ "$(getfattr --only-values -n user.mine "$kept")" = 1 ] || fail "the kept render lacks the old file's attribute"
}

# The folder renamed during the render: the output goes into it, wherever
# it is, and nothing is left behind.
case_folder_renamed() {
  mkdir -p out && cp precious.ref out/b.orv.wav
  held_render out -f
  mv out moved
  release
  [ $status -eq 0 ] || fail "exit status $status: $(cat "$W/held.err")"
  same ref.orvplay moved/b.orv.wav
  [ ! -e out ] || fail "out was made again"
  no_leftovers moved
}

# -o /proc/PID/root/... of a process in another mount namespace writes that
# namespace's file, not the host's of the same path.
case_other_mount_namespace() {
  need_root "make a mount namespace"
  mkdir -p ns && printf 'host\n' > ns/x.wav && cp ns/x.wav host.ref
  unshare -m --propagation private sh -c "mount -t tmpfs tmpfs '$W/ns' && touch '$W/ns/inside' && exec sleep 60" &
  ns=$!
  for _ in $(seq 500); do
    [ -e "/proc/$ns/root$W/ns/inside" ] && break
    sleep 0.01
  done
  [ -e "/proc/$ns/root$W/ns/inside" ] || { kill $ns; skip "cannot mount in a new mount namespace here"; }
  "$ORVPLAY" -q -f --seconds 2 -o "/proc/$ns/root$W/ns/x.wav" song.orv 2> err
  status=$?
  cp "/proc/$ns/root$W/ns/x.wav" inside.wav 2> /dev/null
  kill $ns
  [ $status -eq 0 ] || fail "exit status $status: $(cat err)"
  same host.ref ns/x.wav "the host's file"
  same ref.orvplay inside.wav "the namespace's file"
}

# A link in a sticky folder that anyone may write, made by another user, is
# not followed, as the kernel would not follow it (fs.protected_symlinks).
case_sticky_folder_link() {
  need_root "make a link as another user"
  [ "$(cat /proc/sys/fs/protected_symlinks 2> /dev/null)" = 1 ] ||
    skip "fs.protected_symlinks is off here, so the kernel follows such links too"
  mkdir -p shared rootonly && chmod 1777 shared && chmod 700 rootonly && printf 'secret\n' > rootonly/secret
  cp rootonly/secret secret.ref
  as_other ln -s "$W/rootonly/new.wav" shared/new.wav
  as_other ln -s "$W/rootonly/secret" shared/old.wav
  for out in shared/new.wav shared/old.wav; do
    "$ORVPLAY" -q -f --seconds 2 -o $out song.orv 2> err && fail "$out was followed"
    grep -q "$out: Permission denied" err || fail "no message: $(cat err)"
  done
  [ ! -e rootonly/new.wav ] || fail "a file was made in rootonly"
  same secret.ref rootonly/secret
}

# On ext2, which cannot reserve space, the copy into a hard-linked file does
# not start unless it fits: a full disk leaves the old bytes, a dense file's
# and a sparse one's, and the space as they were; with room the copy works.
case_full_ext2() {
  need_root "mount a file system image"
  mkdir small
  truncate -s 8M ext2.img && mke2fs -q -t ext2 -m 0 -F ext2.img 2> /dev/null || skip "no mke2fs"
  mount -o loop ext2.img small 2> /dev/null || skip "cannot mount a loop device here"
  mounts+=("$W/small")
  render() { "$ORVPLAY" -q -f --raw --samplerate 8000 --seconds "$1" -o small/x.wav song.orv 2> err; }
  "$ORVPLAY" -q -f --raw --samplerate 8000 --seconds 50 -o ref50 song.orv
  head -c 1000000 /dev/urandom > dense.ref
  cp dense.ref sparse.ref && dd if=/dev/zero of=sparse.ref bs=4096 seek=10 count=200 conv=notrunc 2> /dev/null
  for old in dense sparse; do
    rm -f small/x.wav small/y.wav
    cp --sparse=always $old.ref small/x.wav && ln -f small/x.wav small/y.wav
    # 2 MB free: the 1.6 MB render fits beside the old file, its growth
    # past the old file's end does not.
    free=$(df --output=avail -B1 small | tail -1)
    fallocate -l $((free - 2000000)) small/filler 2> /dev/null || head -c $((free - 2000000)) /dev/zero > small/filler
    used=$(df --output=used -B1 small | tail -1)
    render 50 && fail "$old: a copy that does not fit succeeded"
    grep -q "No space left on device" err || fail "$old: no message: $(cat err)"
    same $old.ref small/x.wav "$old: x.wav"
    same $old.ref small/y.wav "$old: y.wav"
    # Filled holes keep their blocks (their bytes are the zeros they were).
    [ "$(df --output=used -B1 small | tail -1)" -le $((used + 450000)) ] || fail "$old: the space was kept"
    no_leftovers small
    rm small/filler
    render 50 || fail "$old: the copy with room: $(cat err)"
    same ref50 small/y.wav "$old: y.wav after the copy"
  done
}

# Another program appending to the file while it is copied into: the file
# is cut to the render's size and the run says so.
case_appending_writer() {
  command -v strace > /dev/null || skip "no strace to hold the copy at its first write"
  "$ORVPLAY" -q -f --raw --samplerate 8000 --seconds 30 -o ref30 song.orv
  cp precious.ref a && ln -f a b
  # Each write of the copy waits half a second on its way in. (A sanitized
  # build's leak check cannot run under a tracer.)
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:delay_enter=500000 \
    "$ORVPLAY" -q -f --raw --samplerate 8000 --seconds 30 -o a song.orv 2> err &
  pid=$!
  for _ in $(seq 1000); do
    [ -n "$(pgrep -P $pid)" ] && [ "$(cut -d' ' -f1 /proc/"$(pgrep -P $pid)"/syscall 2> /dev/null)" = 18 ] && break
    sleep 0.01
  done
  head -c 2000000 /dev/zero >> a
  wait $pid
  status=$?
  [ $status -eq 1 ] || fail "exit status $status: $(cat err)"
  grep -q "a: another program wrote to it during the copy" err || fail "no message: $(cat err)"
  same ref30 b "the file after the copy"
}

# A song that never ends is not rendered into a file without --seconds.
case_endless_song() {
  printf '%s\n' "format ORV 1" "channels 4" "track-length 1" positions "  000  000+00 000+00 000+00 000+00" \
    "  001  000+00 000+00 000+00 000+00" "  002  001+00 000+00 000+00 000+00" end "track 000" \
    "  00 --- 00 000 000" end "track 001" "  00 --- 00 D00 001" end > endless.txt
  "$ORVASM" endless.txt endless.orv || fail "orvasm cannot make the endless song"
  for format in --raw ""; do
    timeout 20 "$ORVPLAY" -q $format -o endless.out endless.orv 2> err
    status=$?
    [ $status -eq 1 ] || fail "$format: exit status $status"
    grep -q "endless.orv: does not end (not within an hour); give --seconds" err || fail "no message: $(cat err)"
    [ ! -e endless.out ] || fail "$format: an output was written"
  done
  "$ORVPLAY" -q --raw --seconds 1 -o endless.out endless.orv || fail "with --seconds"
  [ "$(stat -c %s endless.out)" -eq 192000 ] || fail "with --seconds: $(stat -c %s endless.out) bytes"
}

# A disk or partition is written over only with --force, and never by orvasm
# or orvdump.
case_block_device() {
  need_root "attach a loop device"
  head -c 1048576 /dev/urandom > disk.ref && cp disk.ref disk.img
  dev=$(losetup -f --show disk.img 2> /dev/null) || skip "cannot attach a loop device here"
  "$ORVPLAY" -q --seconds 2 -o "$dev" song.orv 2> err
  status=$?
  "$ORVASM" song.txt "$dev" 2> err.asm
  asm=$?
  "$ORVDUMP" song.orv "$dev" 2> err.dump
  dump=$?
  cmp -s "$dev" disk.ref
  kept=$?
  "$ORVPLAY" -q -f --seconds 2 -o "$dev" song.orv 2> err.forced
  forced=$?
  head -c 4 "$dev" > head
  losetup -d "$dev"
  [ $status -eq 1 ] && [ $asm -eq 1 ] && [ $dump -eq 1 ] || fail "exit status $status $asm $dump"
  grep -q "is a block device (a disk or partition); give --force (-f) to write over it" err ||
    fail "no message: $(cat err)"
  grep -q "is a block device" err.asm && grep -q "is a block device" err.dump || fail "no message from orvasm or orvdump"
  [ $kept -eq 0 ] || fail "the disk was written without --force"
  [ $forced -eq 0 ] && [ "$(cat head)" = RIFF ] || fail "not written with --force: $(cat err.forced)"
}

"case_$1"
