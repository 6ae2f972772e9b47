#!/usr/bin/env bash
# Runs the README's test command as a new user meets it: in a fresh clone of
# this checkout's HEAD inside a 0700 folder, with LANG, LANGUAGE and LC_*
# removed from the environment.
#
#   scripts/new-user.sh [--user NAME] [test.sh options...]
#
# Without --user it runs as whoever calls it. With --user (as root) it runs as
# the unprivileged user NAME, made for the run if it does not exist, in a
# clone in that user's own 0700 home. Nothing outside the clone is changed.
set -euo pipefail
cd "$(dirname "$0")/.."

user=
if [ "${1:-}" = --user ]; then
  [ $# -ge 2 ] || { echo "new-user.sh: --user needs a name" >&2; exit 2; }
  user=$2
  shift 2
  [ "$(id -u)" -eq 0 ] || { echo "new-user.sh: --user needs root" >&2; exit 2; }
fi

# What the run may keep of ours: the tools' path, the CI's settings.
keep=(PATH="$PATH")
for v in CI KELVRA_JOBS KELVRA_REQUIRE_ALL TERM; do
  [ -n "${!v:-}" ] && keep+=("$v=${!v}")
done

if [ -z "$user" ]; then
  top=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-new-user.XXXXXX")
  trap 'rm -rf "$top"' EXIT
  chmod 700 "$top"
  git clone -q "$PWD" "$top/kelvra"
  cd "$top/kelvra"
  echo "new-user.sh: $(id -un) in $top/kelvra (mode 700), no locale settings"
  unset LANG LANGUAGE $(compgen -v LC_ || true)
  exec scripts/test.sh "$@"
fi

if ! id "$user" > /dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$user"
fi
home=$(getent passwd "$user" | cut -d: -f6)
chmod 700 "$home"
clone=$(mktemp -d "$home/kelvra.XXXXXX")
trap 'rm -rf "$clone"' EXIT
git clone -q "$PWD" "$clone"
chown -R "$user:" "$clone"
echo "new-user.sh: $user in $clone (home mode 700), no locale settings"
runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash "${keep[@]}" \
  bash -c 'cd "$0" && exec scripts/test.sh "$@"' "$clone" "$@"
