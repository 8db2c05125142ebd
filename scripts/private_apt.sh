# shellcheck shell=bash
# Sourced by the scripts that fetch Debian source packages
# (tests/real/fetch_sources.sh, scripts/windows/build-libraries.sh): a
# private apt folder whose deb-src lines are the machine's own deb lines, so
# that `apt-get source` reaches the archive this machine installs from
# without touching the machine's apt configuration.

# Takes folder $1 for the private one: made anew when its lists are a day old.
use_private_apt_folder() { apt_dir=$1; }

# Runs apt tool $1 (apt-get, apt-cache) on the private folder.
private_apt() {
  local tool=$1
  shift
  "$tool" -q -o Dir::Etc::SourceList="$apt_dir/sources.list" \
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

prepare_apt() {
  # The archive's lists are read again once a day.
  [ -n "$(find "$apt_dir/.updated" -mmin -1440 2>/dev/null)" ] && return
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/${f##*/}"
  done
  private_apt apt-get update >&2
  touch "$apt_dir/.updated"
}

# The newest version of source package $1 that the archive offers; nothing
# when it offers none.
source_version() {
  prepare_apt
  private_apt apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1
}
