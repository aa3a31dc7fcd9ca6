#!/usr/bin/env bash
# Makes build/deb/quorvane_<version>_amd64.deb from a Release build installed
# under /usr: the tool, the native saver with its XScreenSaver hack and config,
# the palettes, the man pages and the copyright. What the build does not make
# yet (the saver) is left out and named, so the package follows the build.
#   deb.sh [BUILD_DIR]   (default build/deb-build; reused when it exists)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/deb-build}
out=build/deb
jobs=${JOBS:-2}

# Debian's hardening flags (fortified functions, stack protector, immediate
# binding), as a package built by debhelper would have them.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVANE_TESTS=OFF -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
# Only what the package holds: the programs, the palettes and the man pages
# (and the saver's XScreenSaver config, made from them).
targets=(quorvane quorvane-media palettes man_pages)
known=$(cmake --build "$build" --target help)
if grep -qx '\.\.\. quorvane-saver' <<<"$known"; then
  targets+=(quorvane-saver xscreensaver_config)
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# The one version, from project(VERSION), as the tool reports it.
version=$("$build/quorvane" --version | cut -d" " -f2)
arch=$(dpkg --print-architecture)
root=$out/root
rm -rf "$out"
mkdir -p "$root"
DESTDIR=$(realpath "$root") cmake --install "$build" >/dev/null

# Debian wants stripped programs and compressed, reproducible man pages.
programs=("$root"/usr/bin/* "$root"/usr/libexec/quorvane/*)
for program in "${programs[@]}"; do
  [ -L "$program" ] || strip --strip-unneeded --remove-section=.comment --remove-section=.note "$program"
done
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +

doc=$root/usr/share/doc/quorvane
mkdir -p "$doc"
cp linux/package/copyright "$doc/copyright"
# A native package (its version has no Debian revision): the one changelog is
# changelog.gz, there is no separate changelog.Debian.gz.
sed "s/@VERSION@/$version/" linux/package/changelog | gzip -9n > "$doc/changelog.gz"

# Depends from the libraries the programs link, through dpkg-shlibdeps, which
# reads a debian/control of its own: give it a minimal one in a scratch folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/debian"
printf 'Source: quorvane\n\nPackage: quorvane\nArchitecture: any\n' > "$scratch/debian/control"
elves=()
for program in "${programs[@]}"; do
  [ -L "$program" ] || elves+=("$(realpath "$program")")
done
shlibs=$(cd "$scratch" && dpkg-shlibdeps -O "${elves[@]}" 2>/dev/null)
depends=${shlibs#shlibs:Depends=}
depends="$depends, timgm6mb-soundfont | fluid-soundfont-gm"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
mkdir -p "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
    -e "s/@SIZE@/$size/" linux/package/control > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -printf '%P\n' | sort | sed 's|^|usr/|' \
   | xargs md5sum) > "$root/DEBIAN/md5sums"

# Permissions as a package has them, whatever the umask was.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "${programs[@]}"

deb=$out/quorvane_${version}_${arch}.deb
dpkg-deb --build --root-owner-group -Zxz "$root" "$deb" >/dev/null

# Name what is missing, so a package without the saver is never mistaken for the whole one.
missing=()
for path in usr/bin/quorvane usr/libexec/quorvane/quorvane-media usr/bin/quorvane-saver usr/libexec/xscreensaver/quorvane-saver \
            usr/libexec/xscreensaver/quorvane usr/share/xscreensaver/config/quorvane-saver.xml usr/share/quorvane/palettes.bin \
            usr/share/man/man1/quorvane.1.gz usr/share/man/man6/quorvane-saver.6.gz; do
  [ -e "$root/$path" ] || [ -L "$root/$path" ] || missing+=("/$path")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deb: not built yet, left out: ${missing[*]}" >&2
fi
echo "deb: $(realpath "$deb")"
