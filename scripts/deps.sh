#!/usr/bin/env bash
# Installs the Debian packages that bspview needs and that are missing.
#   scripts/deps.sh [run|test]   (default: test, which is everything)
# "run" is enough to build and start the viewer; "test" adds the test, fuzz and cross-build tools.
# Fast and silent when everything is already installed.
set -euo pipefail

group=${1:-test}

build_packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libepoxy-dev libegl-dev libopengl-dev libgl-dev libx11-dev libegl-mesa0 libgl1-mesa-dri
  libfreetype-dev libfontconfig-dev libturbojpeg0-dev libjpeg-dev libpng-dev libzip-dev libdeflate-dev
  libtinygltf-dev
  fonts-liberation fonts-nanum adwaita-icon-theme hicolor-icon-theme librsvg2-common
)
data_packages=(openarena-088-data openarena-081-textures unzip)
test_packages=(
  clang clang-format libclang-rt-14-dev zlib1g-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xfonts-base xauth xdotool imagemagick x11-utils python3
  g++-mingw-w64-i686
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin time
  assimp-utils blender python3-numpy
  locales weston
  slurm-wlm munge chromium
)

# The export's test runs the glTF validator with node and npm: Debian's packages unless node (with
# its npm) came from elsewhere.
if [[ "$group" == test ]] && ! command -v npm > /dev/null; then
  test_packages+=(nodejs npm)
fi

case "$group" in
  run) wanted=("${build_packages[@]}" "${data_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${data_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

# One dpkg-query for the lot: it lists the known packages and stays quiet about the rest.
declare -A installed=()
while read -r name status; do
  [[ "$status" == installed ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for package in "${wanted[@]}"; do
  [[ -n "${installed[$package]:-}" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "deps: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
