#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libglfw3-dev libgles-dev libegl-dev libglm-dev nlohmann-json3-dev libsqlite3-dev libstb-dev
  fonts-dejavu-core libimgui-dev libasound2-dev
  libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev libtweeny-dev libbullet-dev
  emscripten node-acorn chromium fonttools brotli
  xvfb xauth  # bench/launch_bench.sh runs the window under xvfb-run when there is no display
  python3     # tools/check_layers.py, tools/make_stages.py and scripts/bench.sh's tables
)
PACKAGES+=("$@")
# The page tests, the page bench and Lighthouse fetch their npm packages
# (web/e2e, web/lighthouse). Debian's nodejs comes without npm; NodeSource's
# carries its own and conflicts with Debian's npm package, so the package is
# asked for only when there is no npm command at all.
command -v npm >/dev/null || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
