#!/usr/bin/env bash
# Builds the libraries the Windows launcher links, as static MinGW-w64
# libraries, from Debian's own source packages: Brotli, libsodium and libzip
# (apt-get source) and GoogleTest (the googletest package's /usr/src copy).
# zlib is Debian's libz-mingw-w64-dev. Everything lands in one prefix in the
# build tree (build/windows-deps by default); a stamp there records the source
# versions, the compiler and this script, so a second run builds nothing.
#
#   bash tools/windows/build-deps.sh [PREFIX]
#   VELMORIA_DEPS_REFRESH=1 bash tools/windows/build-deps.sh   ask Debian for newer sources
#
# The source entries are derived at run time from the machine's own apt
# sources (each "deb" entry becomes a "deb-src" one) in a private apt
# configuration under the prefix: the project names no mirror, and the
# system's apt configuration and lists stay untouched.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="$(realpath -m "${1:-$root/build/windows-deps}")"
work="$prefix/work"
apt_dir="$prefix/apt"
jobs="${VELMORIA_JOBS:-$(nproc)}"
triplet=x86_64-w64-mingw32
cc="$triplet-gcc-posix"
cxx="$triplet-g++-posix"
toolchain="$root/cmake/mingw-w64.cmake"
source_packages=(brotli libsodium libzip)

for tool in "$cc" "$cxx" cmake ninja dpkg-source; do
  if ! command -v "$tool" >/dev/null; then
    echo "build-deps: $tool is missing (bash tools/install-deps.sh installs it)" >&2
    exit 1
  fi
done
if [ ! -f /usr/$triplet/lib/libz.a ] || [ ! -d /usr/src/googletest ] ||
  [ ! -d /usr/share/cmake/nlohmann_json ]; then
  echo "build-deps: libz-mingw-w64-dev, googletest or nlohmann-json3-dev is missing" \
    "(bash tools/install-deps.sh installs them)" >&2
  exit 1
fi

# --- the private apt configuration -------------------------------------------

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Get::List-Cleanup=0"
  -o "Acquire::Languages=none"
)

write_source_entries() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  # One-line format: "deb [options] URI suite components" becomes "deb-src ...".
  if [ -f /etc/apt/sources.list ]; then
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' /etc/apt/sources.list \
      >>"$apt_dir/sources.list"
  fi
  # deb822 format: the "Types:" field of each stanza lists deb-src instead of deb.
  local file name
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    name="$(basename "$file")"
    awk '
      BEGIN { IGNORECASE = 1 }
      /^Types:/ {
        has = ($0 ~ /[[:space:]]deb([[:space:]]|$)/)
        print (has ? "Types: deb-src" : "Types: none")
        next
      }
      /^Enabled:/ { next }
      { print }
    ' "$file" | awk 'BEGIN { RS = ""; ORS = "\n\n" } !/Types: none/' \
      >"$apt_dir/sources.list.d/$name"
  done
  for file in /etc/apt/sources.list.d/*.list; do
    [ -e "$file" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$file" \
      >"$apt_dir/sources.list.d/$(basename "$file")"
  done
  if ! grep -rqs '^deb-src\|^Types: deb-src' "$apt_dir/sources.list" "$apt_dir/sources.list.d"; then
    echo "build-deps: no Debian source entries could be derived from /etc/apt" >&2
    exit 1
  fi
}

apt_update() {
  echo "build-deps: reading Debian's source lists (private apt configuration in $apt_dir)"
  write_source_entries
  # As root apt downloads as its own user, which must reach the lists.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown -R _apt "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" 2>/dev/null || true
  fi
  apt-get "${apt_opts[@]}" update -qq
  touch "$apt_dir/updated"
}

if [ ! -f "$apt_dir/updated" ] || [ -n "${VELMORIA_DEPS_REFRESH:-}" ]; then
  apt_update
fi

# Every version Debian lists for a source package, newest first.
source_versions() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null |
    awk -v p="$1" '$1 == "Package:" { cur = $2 } $1 == "Version:" && cur == p { print $2 }' |
    sort -u -r -V | tr '\n' ' '
}

declare -A candidates=()
for package in "${source_packages[@]}"; do
  candidates[$package]="$(source_versions "$package")"
  if [ -z "${candidates[$package]}" ]; then
    echo "build-deps: Debian's sources list no $package" >&2
    exit 1
  fi
done

# What the built prefix depends on. A listed version that the mirror no
# longer serves is skipped when fetching, so the stamp keys on the lists.
stamp_text() {
  local package
  for package in "${source_packages[@]}"; do
    echo "$package ${candidates[$package]}"
  done
  echo "googletest $(dpkg-query -W -f='${Version}' googletest)"
  echo "zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
  echo "nlohmann-json $(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
  echo "compiler $(readlink -f "$(command -v "$cxx")") $("$cxx" -dumpfullversion)" \
    "$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || true)"
  echo "script $(cat "$0" "$toolchain" | sha256sum | cut -d' ' -f1)"
}

stamp="$prefix/stamp"
wanted="$(stamp_text)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  echo "build-deps: up to date in $prefix ($(tr '\n' ' ' <"$prefix/versions"))"
  exit 0
fi

started=$SECONDS
rm -rf "$work" "$prefix/include" "$prefix/lib" "$prefix/share" "$prefix/toolchain-fix" "$stamp"
mkdir -p "$work/src" "$prefix/include" "$prefix/lib"

# --- the typeinfo fix (see cmake/mingw-w64.cmake) -----------------------------

typeinfo="$(echo '#include <typeinfo>' | "$cxx" -std=c++23 -x c++ -E -H - 2>&1 >/dev/null |
  awk '$1 == "." && $2 ~ /\/typeinfo$/ { print $2; exit }')"
if grep -q '__always_inline__' "$typeinfo"; then
  echo "build-deps: $cxx's <typeinfo> needs no fix"
else
  mkdir -p "$prefix/toolchain-fix/include"
  fixed="$prefix/toolchain-fix/include/typeinfo"
  awk '
    /^#if __GXX_TYPEINFO_EQUALITY_INLINE \|\| __cplusplus > 202002L$/ { print; armed = 1; next }
    armed && /_GLIBCXX23_CONSTEXPR inline bool/ {
      print "# if ! __GXX_TYPEINFO_EQUALITY_INLINE"
      print "  [[__gnu__::__always_inline__]]"
      print "# endif"
      done = 1
    }
    { armed = 0; print }
    END { exit done ? 0 : 1 }
  ' "$typeinfo" >"$fixed" || {
    echo "build-deps: $typeinfo has an unknown shape; the type_info fix cannot be applied" >&2
    exit 1
  }
fi

# --- sources ------------------------------------------------------------------

cd "$work/src"
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
  chown _apt "$work/src"
fi
: >"$work/versions"
for package in "${source_packages[@]}"; do
  fetched=
  for version in ${candidates[$package]}; do
    echo "build-deps: fetching $package $version (apt-get source)"
    if apt-get "${apt_opts[@]}" source -qq "$package=$version" >"$work/$package-source.log" 2>&1
    then
      fetched=$version
      break
    fi
    grep -E '^E:' "$work/$package-source.log" | head -n 3 >&2
    rm -rf "$work/src/$package"[-_]*
  done
  if [ -z "$fetched" ]; then
    echo "build-deps: no listed version of $package could be fetched" >&2
    exit 1
  fi
  echo "$package $fetched" >>"$work/versions"
done
source_dir() { find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }

cmake_build() { # name source-dir targets... -- cmake options...
  local name=$1 src=$2
  shift 2
  local targets=()
  while [ "$1" != "--" ]; do
    targets+=("$1")
    shift
  done
  shift
  cmake -S "$src" -B "$work/build/$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORIA_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@" >"$work/$name-configure.log" 2>&1 || {
    tail -n 40 "$work/$name-configure.log" >&2
    exit 1
  }
  cmake --build "$work/build/$name" -j "$jobs" ${targets[@]:+--target "${targets[@]}"} \
    >"$work/$name-build.log" 2>&1 || {
    tail -n 40 "$work/$name-build.log" >&2
    exit 1
  }
}

# --- Brotli: the three static libraries and their headers ---------------------

echo "build-deps: building Brotli"
brotli_src="$(source_dir brotli)"
cmake_build brotli "$brotli_src" brotlicommon-static brotlidec-static brotlienc-static -- \
  -DBROTLI_DISABLE_TESTS=ON
for part in common dec enc; do
  cp "$work/build/brotli/libbrotli$part-static.a" "$prefix/lib/libbrotli$part.a"
done
cp -r "$brotli_src/c/include/brotli" "$prefix/include/"

# --- libsodium: the library only (no tests, no programs) ----------------------

echo "build-deps: building libsodium"
sodium_src="$(source_dir libsodium)"
if [ ! -x "$sodium_src/configure" ]; then
  (cd "$sodium_src" && autoreconf -fi >"$work/libsodium-autoreconf.log" 2>&1)
fi
mkdir -p "$work/build/libsodium"
(
  cd "$work/build/libsodium"
  "$sodium_src/configure" --host=$triplet --prefix="$prefix" --disable-shared --enable-static \
    --disable-dependency-tracking --with-pic=no CC="$cc" CFLAGS="-O2" \
    >"$work/libsodium-configure.log" 2>&1 || {
    tail -n 40 "$work/libsodium-configure.log" >&2
    exit 1
  }
  make -C src/libsodium -j "$jobs" install >"$work/libsodium-build.log" 2>&1 || {
    tail -n 40 "$work/libsodium-build.log" >&2
    exit 1
  }
)

# --- libzip: the library against MinGW's zlib, without crypto or tools -------

echo "build-deps: building libzip"
cmake_build libzip "$(source_dir libzip)" zip -- \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
cmake --install "$work/build/libzip" >"$work/libzip-install.log" 2>&1

# --- GoogleTest and GoogleMock from Debian's googletest sources ----------------

echo "build-deps: building GoogleTest"
cmake_build googletest /usr/src/googletest -- -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
cmake --install "$work/build/googletest" >"$work/googletest-install.log" 2>&1

# --- nlohmann/json: header-only, the same headers and package files as on Linux -

mkdir -p "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

# The sources and objects are not needed once installed.
mv "$work/versions" "$prefix/versions"
rm -rf "$work"
echo "$wanted" >"$stamp"
echo "build-deps: built $(tr '\n' ' ' <"$prefix/versions")in $((SECONDS - started)) s into $prefix"
