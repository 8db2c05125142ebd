#!/bin/bash
# Unpacks the Debian source packages that check_real.sh builds (see
# corpora.sh) into its cache folder, one folder per package and version, and
# leaves those already there alone.
#
#   fetch_sources.sh
#
# Each package ends up as CACHE/PACKAGE, a link to its unpacked folder
# PACKAGE-VERSION. The archive is the one this machine installs from: a
# private apt folder in the cache holds deb-src lines made from the machine's
# deb lines, so the machine's own apt configuration is never touched. Exits
# non-zero when a package cannot be fetched.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=corpora.sh
. "$here/corpora.sh"
mkdir -p "$REAL_CACHE"
cache=$(cd "$REAL_CACHE" && pwd)
apt_dir=$cache/apt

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

for package in $(debian_source_packages); do
  [ -L "$cache/$package" ] && [ -d "$cache/$package/" ] && continue
  prepare_apt
  version=$(private_apt apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
  [ -n "$version" ] || {
    echo "$0: no source package $package" >&2
    exit 1
  }
  work=$(mktemp -d "$cache/.fetch.XXXXXX")
  (cd "$work" && private_apt apt-get source --download-only "$package=$version" >&2 &&
    dpkg-source --no-check -x ./*.dsc unpacked >&2)
  upstream=${version#*:}
  upstream=${upstream%-*}
  rm -rf "${cache:?}/$package-$upstream"
  mv "$work/unpacked" "$cache/$package-$upstream"
  rm -rf "$work"
  ln -sfn "$package-$upstream" "$cache/$package"
done
