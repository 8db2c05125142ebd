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
# shellcheck source=../../scripts/private_apt.sh
. "$here/../../scripts/private_apt.sh"
mkdir -p "$REAL_CACHE"
cache=$(cd "$REAL_CACHE" && pwd)
use_private_apt_folder "$cache/apt"

for package in $(debian_source_packages); do
  [ -L "$cache/$package" ] && [ -d "$cache/$package/" ] && continue
  prepare_apt
  version=$(source_version "$package")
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
