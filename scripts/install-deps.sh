#!/usr/bin/env bash
# Installs the Debian packages Brindlewave needs to build, test and run.
# Packages already present are skipped; nothing is installed when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl-dev
  sox libsox-fmt-mp3 ffmpeg libtag1-dev libebur128-dev
  espeak-ng # only bench/pauses: it speaks the sentences of its measurement set
  fonts-liberation
  xvfb xauth imagemagick x11-utils
  dpkg-dev file appstream desktop-file-utils groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# Automatic updates often hold the package manager's lock for minutes after a desktop starts:
# apt waits for the lock itself, and a lock error that still comes through is tried again, until
# lock_wait seconds have passed.
lock_wait=600
exec 3>&1
apt_get() {
  local started=$SECONDS log status
  log=$(mktemp)
  while true; do
    status=0
    # apt-get's errors are shown and kept; pipefail gives apt-get's status.
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=60 "$@" 2>&1 1>&3 | tee "$log" >&2 || status=$?
    if (( status == 0 )) ||
       ! grep -q 'Could not get lock\|Unable to acquire the dpkg frontend lock\|Unable to lock' "$log" ||
       (( SECONDS - started >= lock_wait )); then
      rm -f "$log"
      return "$status"
    fi
    echo "Another program is using the package manager; waiting for it to finish" \
         "($(( SECONDS - started )) s so far, at most ${lock_wait} s)..."
    sleep 10
  done
}

apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
