# The browser build: the engine and the game compiled to WebAssembly with
# Emscripten, drawn on WebGL2, the assets packed into gridlight.data.
# The linker's output lands in ${CMAKE_BINARY_DIR}/game; web/site.mjs turns it,
# the page and the app icons into ${CMAKE_BINARY_DIR}/site (hashed names,
# compressed copies, service worker), which scripts/web.sh serves alone.

# Emscripten's JS optimiser looks for Debian's acorn here.
set(GRIDLIGHT_WEB_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${GRIDLIGHT_WEB_ENV} ${CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${GRIDLIGHT_WEB_ENV} ${CCACHE})
else()
  set(CMAKE_CXX_COMPILER_LAUNCHER ${GRIDLIGHT_WEB_ENV})
  set(CMAKE_C_COMPILER_LAUNCHER ${GRIDLIGHT_WEB_ENV})
endif()
set(CMAKE_CXX_LINKER_LAUNCHER ${GRIDLIGHT_WEB_ENV})

# Header-only packages from Debian, reached through a folder of their own:
# -I/usr/include would pull glibc's headers over Emscripten's.
set(GRIDLIGHT_WEB_INCLUDE ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${GRIDLIGHT_WEB_INCLUDE})
foreach(pkg glm nlohmann stb)
  if(NOT EXISTS /usr/include/${pkg})
    message(FATAL_ERROR "web build: /usr/include/${pkg} is missing (scripts/setup.sh installs it)")
  endif()
  if(NOT EXISTS ${GRIDLIGHT_WEB_INCLUDE}/${pkg})
    file(CREATE_LINK /usr/include/${pkg} ${GRIDLIGHT_WEB_INCLUDE}/${pkg} SYMBOLIC)
  endif()
endforeach()

# clang spells the local-shadowing warning its own way.
# Coroutines come from <experimental/coroutine> here (see engine/core/coro.h).
set(GRIDLIGHT_WEB_WARNINGS -Wall -Wextra -Wpedantic -Wshadow-uncaptured-local -Wnon-virtual-dtor -Werror
  -Wno-deprecated-experimental-coroutine
  # GCC-only names in the sources' diagnostic pragmas.
  -Wno-unknown-warning-option)
# The page is built for size and the Node runner for speed, so -Oz is each
# page target's own option, not the configuration's: emcc remembers any -Oz it
# sees (no inlining at all, size-first wasm-opt) even when -O3 comes after it.
set(CMAKE_CXX_FLAGS_MINSIZEREL "-DNDEBUG")
set(CMAKE_C_FLAGS_MINSIZEREL "-DNDEBUG")
# -flto: the whole program optimised for size at once (the linker keeps only
# what is reached and inlines across files), 756 -> 711 KB of wasm.
set(GRIDLIGHT_WEB_SIZE -Oz -flto)
# At the link, binaryen's size passes run again until the wasm stops
# shrinking: 1.5 KB brotli that the single round leaves.
set(GRIDLIGHT_WEB_SIZE_LINK ${GRIDLIGHT_WEB_SIZE} -sBINARYEN_EXTRA_PASSES=--converge)

# The runtime's JavaScript through Closure (advanced): 135 -> 56 KB, 31 -> 18 KB
# brotli, and less for a phone to parse before the game starts. Debian's
# closure-compiler is too old for this Emscripten; web/closure pins the npm
# one it was made with (scripts/web.sh build installs it). The names the
# game's JavaScript shares with the page are in web/closure/externs.js.
set(GRIDLIGHT_CLOSURE ${CMAKE_SOURCE_DIR}/web/closure/node_modules/.bin/google-closure-compiler)
set(GRIDLIGHT_WEB_CLOSURE)
if(EXISTS ${GRIDLIGHT_CLOSURE})
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs EM_CLOSURE_COMPILER=${GRIDLIGHT_CLOSURE})
  set(GRIDLIGHT_WEB_CLOSURE --closure=1 "--closure-args=--externs=${CMAKE_SOURCE_DIR}/web/closure/externs.js")
else()
  message(WARNING "web build: no Closure Compiler in web/closure (npm ci there, or scripts/web.sh build): "
    "the page's JavaScript is left unminified, about 12 KB more brotli")
endif()

# The layers' folders as the native build has them (cmake/layers.cmake),
# compiled together into one wasm.
include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)
set(ENGINE_SOURCES)
foreach(layer core services gl hosts)
  gridlight_layer_sources(${layer} found)
  list(APPEND ENGINE_SOURCES ${found})
endforeach()
gridlight_layer_sources(game GAME_SOURCES)
# Native only: SQLite store, the native window
# and the headless runner.
list(FILTER ENGINE_SOURCES EXCLUDE REGEX "engine/platform/sqlite_store\\.cpp$|engine/host/window/")

add_executable(gridlight ${ENGINE_SOURCES} ${GAME_SOURCES} ${CMAKE_SOURCE_DIR}/app/web_main.cpp
               ${CMAKE_SOURCE_DIR}/app/game_driver.cpp ${CMAKE_SOURCE_DIR}/app/edge_colour.cpp)
target_include_directories(gridlight PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(gridlight SYSTEM PRIVATE ${GRIDLIGHT_WEB_INCLUDE})
# No C++ exceptions in the page: nothing in the game catches one (the scene
# reader takes the JSON parser's errors through its SAX callback), so an
# exception could only end the game, and without them a throw ends it the same
# way (abort, the page's failure message). Their unwinding code was 61 KB of
# the wasm, 13 KB brotli. The Node runner keeps wasm exceptions (below).
target_compile_options(gridlight PRIVATE ${GRIDLIGHT_WEB_SIZE} ${GRIDLIGHT_WEB_WARNINGS} -fno-exceptions)
target_compile_definitions(gridlight PRIVATE GRIDLIGHT_ASSETS="/assets")
set(GRIDLIGHT_GAME_OUT ${CMAKE_BINARY_DIR}/game)
set(GRIDLIGHT_SITE ${CMAKE_BINARY_DIR}/site)
set_target_properties(gridlight PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GRIDLIGHT_GAME_OUT})

# The game's own link leaves functions of more than 50 of binaryen's size
# units out of line where they have one caller: the boot frame's functions
# otherwise swallow the code they call once (the 3D scene pass inside the
# renderer's frame, whole loaders inside the boot steps), and what the boot
# frame touches is the first part of the wasm. 14.3 KB brotli less in the
# first part and 5.3 KB less in all (tools/wasm_sizes.py lists the parts).
# The clear page keeps the plain size link: it is the yardstick.
set(GRIDLIGHT_WEB_GAME_LINK ${GRIDLIGHT_WEB_SIZE} -sBINARYEN_EXTRA_PASSES=--converge,--one-caller-inline-max-function-size=50)
set(GRIDLIGHT_WEB_LINK
  ${GRIDLIGHT_WEB_GAME_LINK} ${GRIDLIGHT_WEB_CLOSURE} -fno-exceptions
  # web.worker: the same runtime runs in the page's Worker (web/worker.js)
  # where the browser can draw there, and on the page's thread where not.
  -sENVIRONMENT=web,worker
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  # gridlight.js.symbols beside the wasm: the function names the wasm itself
  # no longer carries, for tools/wasm_sizes.py's list by library.
  --emit-symbol-map
  # Our page loads the files itself (with a progress bar) and hands them over.
  # The packed copy of assets/ (below): JSON without whitespace, no traces.
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/assets@/assets"
  # What the boot scene does not read comes after the first frame: web/site.mjs
  # moves it to a package of its own, web/late_files.js brings it in.
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/late_files.js"
)
set_property(TARGET gridlight APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/late_files.js)
# The text font. The whole of DejaVu Sans would be more than half the
# download (370 KB gzip); the game writes Latin text, digits and a few signs,
# so the page carries a subset (about 20 KB) when fonttools is there.
set(GRIDLIGHT_FONT_SOURCE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(EXISTS ${CMAKE_SOURCE_DIR}/assets/fonts/DejaVuSans.ttf)
  set(GRIDLIGHT_FONT_SOURCE ${CMAKE_SOURCE_DIR}/assets/fonts/DejaVuSans.ttf)
  list(APPEND GRIDLIGHT_WEB_LINK "SHELL:--exclude-file ${CMAKE_BINARY_DIR}/assets/fonts/DejaVuSans.ttf")
endif()
find_program(PYFTSUBSET pyftsubset)
set(GRIDLIGHT_FONT ${GRIDLIGHT_FONT_SOURCE})
if(PYFTSUBSET AND EXISTS ${GRIDLIGHT_FONT_SOURCE})
  set(GRIDLIGHT_FONT ${CMAKE_BINARY_DIR}/fonts/DejaVuSans.ttf)
  add_custom_command(OUTPUT ${GRIDLIGHT_FONT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
    COMMAND ${PYFTSUBSET} ${GRIDLIGHT_FONT_SOURCE} --output-file=${GRIDLIGHT_FONT}
      "--unicodes=U+0020-007E,U+00A0-017F,U+2010-2027,U+2030-203A,U+20AC,U+2190-2193,U+2212,U+2713,U+FFFD"
      --layout-features= --no-hinting --desubroutinize --drop-tables+=FFTM,GDEF,GPOS,GSUB
    DEPENDS ${GRIDLIGHT_FONT_SOURCE}
    COMMENT "Font subset for the browser")
  add_custom_target(gridlight_font DEPENDS ${GRIDLIGHT_FONT})
  add_dependencies(gridlight gridlight_font)
elseif(NOT EXISTS ${GRIDLIGHT_FONT_SOURCE})
  message(FATAL_ERROR "web build: no font at ${GRIDLIGHT_FONT_SOURCE} (scripts/setup.sh installs fonts-dejavu-core)")
endif()
list(APPEND GRIDLIGHT_WEB_LINK "SHELL:--preload-file ${GRIDLIGHT_FONT}@/assets/fonts/DejaVuSans.ttf")
set_property(TARGET gridlight APPEND PROPERTY LINK_DEPENDS ${GRIDLIGHT_FONT})
# The wasm in two parts (web/split): what runs up to the boot scene's first
# frame, which is all the page waits for, and the rest, fetched after it.
# The cut comes from an instrumented run of this very link in headless
# Chromium (web/split/profile.mjs, with the page tests' playwright-core), so
# it always matches the code. Without Chromium the page gets the whole wasm.
find_program(GRIDLIGHT_CHROMIUM NAMES chromium chromium-browser)
find_program(GRIDLIGHT_WASM_SPLIT wasm-split)
set(GRIDLIGHT_SPLIT_DIR ${CMAKE_BINARY_DIR}/split)
if(GRIDLIGHT_CHROMIUM AND GRIDLIGHT_WASM_SPLIT AND EXISTS ${CMAKE_SOURCE_DIR}/web/e2e/node_modules/playwright-core)
  set(GRIDLIGHT_WEB_SPLIT ON)
  list(APPEND GRIDLIGHT_WEB_LINK -sSPLIT_MODULE=1 -Wno-experimental
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/split/second_part.js"
    "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/split/library.js")
  set_property(TARGET gridlight APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/split/second_part.js ${CMAKE_SOURCE_DIR}/web/split/library.js)
else()
  set(GRIDLIGHT_WEB_SPLIT OFF)
  message(WARNING "web build: no chromium, wasm-split or web/e2e's playwright-core (npm ci there, or scripts/web.sh build): "
    "the page's wasm is not split, the first frame waits for all of it")
endif()
target_link_options(gridlight PRIVATE ${GRIDLIGHT_WEB_LINK})
set_property(TARGET gridlight APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/closure/externs.js)
# Packed assets change without any source changing. What the package gets
# of them is web/site.mjs's copy, written again whenever one changes.
find_program(GRIDLIGHT_NODE node REQUIRED)
file(GLOB_RECURSE GRIDLIGHT_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/assets.stamp
  COMMAND ${GRIDLIGHT_NODE} ${CMAKE_SOURCE_DIR}/web/site.mjs assets ${CMAKE_SOURCE_DIR}/assets ${CMAKE_BINARY_DIR}/assets
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/assets.stamp
  DEPENDS ${GRIDLIGHT_ASSET_FILES} ${CMAKE_SOURCE_DIR}/web/site.mjs
  COMMENT "Assets for the browser package")
add_custom_target(gridlight_assets DEPENDS ${CMAKE_BINARY_DIR}/assets.stamp)
add_dependencies(gridlight gridlight_assets)
set_property(TARGET gridlight APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/assets.stamp)

# The app's icons: the game's own station and house, drawn by the native
# build's headless screenshot (a browser build cannot draw without a page),
# written again as small PNGs (the screenshot's own encoder is a fast one).
set(GRIDLIGHT_NATIVE_GAME ${CMAKE_SOURCE_DIR}/build/native/gridlight CACHE FILEPATH
  "the native gridlight that draws the app icons (scripts/web.sh build builds it first)")
set(GRIDLIGHT_ICONS ${CMAKE_BINARY_DIR}/icons)
set(GRIDLIGHT_ICON_FILES ${GRIDLIGHT_ICONS}/icon-192.png ${GRIDLIGHT_ICONS}/icon-512.png)
add_custom_command(OUTPUT ${GRIDLIGHT_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -DGAME=${GRIDLIGHT_NATIVE_GAME} -DSCENE=${CMAKE_SOURCE_DIR}/web/icon/scene.json
    -DOUT=${GRIDLIGHT_ICONS} -P ${CMAKE_SOURCE_DIR}/web/icon/render.cmake
  COMMAND ${GRIDLIGHT_NODE} ${CMAKE_SOURCE_DIR}/web/site.mjs png ${GRIDLIGHT_ICON_FILES}
  DEPENDS ${CMAKE_SOURCE_DIR}/web/icon/scene.json ${CMAKE_SOURCE_DIR}/web/icon/render.cmake ${GRIDLIGHT_ASSET_FILES}
    ${CMAKE_SOURCE_DIR}/web/png.mjs
  COMMENT "App icons from the game's models")

# The site: the game, the page, the manifest and the service worker, with
# hashed names and compressed copies. Rewritten whole on every change.
set(GRIDLIGHT_PAGE_FILES index.html page.js worker.js page.css sw.js manifest.webmanifest)
list(TRANSFORM GRIDLIGHT_PAGE_FILES PREPEND ${CMAKE_SOURCE_DIR}/web/)
set(GRIDLIGHT_SITE_GAME ${GRIDLIGHT_GAME_OUT})
set(GRIDLIGHT_SITE_GAME_DEPENDS gridlight)
if(GRIDLIGHT_WEB_SPLIT)
  # After every link: the instrumented run, then the cut.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/split.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${GRIDLIGHT_SPLIT_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GRIDLIGHT_SPLIT_DIR}
    COMMAND ${GRIDLIGHT_NODE} ${CMAKE_SOURCE_DIR}/web/split/profile.mjs ${GRIDLIGHT_GAME_OUT} ${CMAKE_SOURCE_DIR}/web
      ${GRIDLIGHT_SPLIT_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/split.stamp
    DEPENDS gridlight ${GRIDLIGHT_PAGE_FILES} ${CMAKE_SOURCE_DIR}/web/split/profile.mjs
    COMMENT "The wasm cut at the boot scene's first frame")
  set(GRIDLIGHT_SITE_GAME ${GRIDLIGHT_SPLIT_DIR})
  set(GRIDLIGHT_SITE_GAME_DEPENDS ${CMAKE_BINARY_DIR}/split.stamp)
endif()
# The page's own scripts come before the first frame, so the site gets them
# minified: Closure's simple mode (local names, whitespace, comments; every
# property and message name stays), 10.0 -> 5.3 KB brotli for both. web/*.js
# stay the readable sources; a source map lies beside each minified copy in
# ${CMAKE_BINARY_DIR}/page (not served).
set(GRIDLIGHT_PAGE_SCRIPTS)
if(EXISTS ${GRIDLIGHT_CLOSURE})
  set(GRIDLIGHT_PAGE_MIN ${CMAKE_BINARY_DIR}/page)
  foreach(js page.js worker.js)
    add_custom_command(OUTPUT ${GRIDLIGHT_PAGE_MIN}/${js}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${GRIDLIGHT_PAGE_MIN}
      COMMAND ${GRIDLIGHT_CLOSURE} --compilation_level SIMPLE --language_in ECMASCRIPT_2020
        --language_out ECMASCRIPT_2015 --emit_use_strict --rewrite_polyfills=false
        --js ${CMAKE_SOURCE_DIR}/web/${js} --js_output_file ${GRIDLIGHT_PAGE_MIN}/${js}
        --create_source_map ${GRIDLIGHT_PAGE_MIN}/${js}.map
      DEPENDS ${CMAKE_SOURCE_DIR}/web/${js}
      COMMENT "Minified ${js}")
    list(APPEND GRIDLIGHT_PAGE_SCRIPTS ${GRIDLIGHT_PAGE_MIN}/${js})
  endforeach()
  set(GRIDLIGHT_SITE_SCRIPTS ${GRIDLIGHT_PAGE_MIN})
else()
  set(GRIDLIGHT_SITE_SCRIPTS ${CMAKE_SOURCE_DIR}/web)
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site.stamp
  COMMAND ${GRIDLIGHT_NODE} ${CMAKE_SOURCE_DIR}/web/site.mjs site ${GRIDLIGHT_SITE_GAME} ${CMAKE_SOURCE_DIR}/web
    ${GRIDLIGHT_ICONS} ${GRIDLIGHT_SITE} ${GRIDLIGHT_SITE_SCRIPTS}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/site.stamp
  DEPENDS ${GRIDLIGHT_SITE_GAME_DEPENDS} ${GRIDLIGHT_PAGE_FILES} ${GRIDLIGHT_PAGE_SCRIPTS} ${GRIDLIGHT_ICON_FILES}
    ${CMAKE_SOURCE_DIR}/web/site.mjs
  COMMENT "Site in ${GRIDLIGHT_SITE}")
add_custom_target(gridlight_site ALL DEPENDS ${CMAKE_BINARY_DIR}/site.stamp)

# Yardstick for the benchmark: a page that only clears the screen, built
# with the same Emscripten and the same flags, through GLFW.
set(GRIDLIGHT_CLEAR_SITE ${CMAKE_BINARY_DIR}/clear-site)
add_executable(clear_page ${CMAKE_SOURCE_DIR}/web/bench/clear_page.cpp)
target_compile_options(clear_page PRIVATE ${GRIDLIGHT_WEB_SIZE} ${GRIDLIGHT_WEB_WARNINGS})
target_link_options(clear_page PRIVATE ${GRIDLIGHT_WEB_SIZE_LINK} ${GRIDLIGHT_WEB_CLOSURE} -sENVIRONMENT=web -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1)
set_property(TARGET clear_page APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/closure/externs.js)
set_target_properties(clear_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GRIDLIGHT_CLEAR_SITE})
# Compressed like the game's site, so that both pages are measured the same way.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/clear-site.stamp
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/bench/clear_page.html ${GRIDLIGHT_CLEAR_SITE}/index.html
  COMMAND ${GRIDLIGHT_NODE} ${CMAKE_SOURCE_DIR}/web/site.mjs compress ${GRIDLIGHT_CLEAR_SITE}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/clear-site.stamp
  DEPENDS clear_page ${CMAKE_SOURCE_DIR}/web/bench/clear_page.html ${CMAKE_SOURCE_DIR}/web/site.mjs)
add_custom_target(clear_page_html ALL DEPENDS ${CMAKE_BINARY_DIR}/clear-site.stamp)

# The headless runner as wasm under Node (scripts/web.sh node-bench): the same
# app/runner.cpp frames as the native `gridlight --headless`, no GL and no
# window, settings in memory, files (assets from the source tree, hash and
# dump files) through NODERAWFS. Built optimised for speed, not size: it is
# there to be timed against the native build.
set(GRIDLIGHT_NODE_OUT ${CMAKE_BINARY_DIR}/node)
file(GLOB GRIDLIGHT_NODE_APP CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/*.cpp)
list(FILTER GRIDLIGHT_NODE_APP EXCLUDE REGEX "app/(web_main|window_main|screen_audit)\\.cpp$")
set(GRIDLIGHT_NODE_ENGINE ${ENGINE_SOURCES})
list(FILTER GRIDLIGHT_NODE_ENGINE EXCLUDE REGEX "engine/render/gl/|engine/host/web/")
add_executable(gridlight_node EXCLUDE_FROM_ALL ${GRIDLIGHT_NODE_ENGINE} ${GAME_SOURCES} ${GRIDLIGHT_NODE_APP}
  ${CMAKE_SOURCE_DIR}/web/node/no_window.cpp)
target_include_directories(gridlight_node PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(gridlight_node SYSTEM PRIVATE ${GRIDLIGHT_WEB_INCLUDE})
# Timed against build/native/gridlight on equal terms: the same -O2 the
# native preset (RelWithDebInfo) compiles with, and each compiler's own
# inlining (no -inline-threshold: GCC has no such knob to match it with), so
# the ratio is wasm's cost and not a difference in optimisation. -Oz must not
# appear anywhere (see above). Exceptions are wasm's own (-fwasm-exceptions):
# Emscripten's JavaScript exceptions send every call that may unwind through
# a JavaScript trampoline, which cost more than the frames themselves.
set(GRIDLIGHT_NODE_SPEED -O2 -fwasm-exceptions)
# Wasm SIMD, as x86-64 always has SSE2: the native build's vectoriser packs
# float work into SSE registers and physics' box tests take their SSE2 path;
# -msse2 gives the wasm the same (Emscripten maps the SSE2 intrinsics onto
# wasm SIMD, the same float operations in the same order, so the frames and
# their hashes stay the same). The Node runner only: the page keeps plain
# wasm, which the Safari versions it is for (15.2 on) run and SIMD needs 16.4.
set(GRIDLIGHT_NODE_SIMD -msimd128 -msse2)
target_compile_options(gridlight_node PRIVATE ${GRIDLIGHT_WEB_WARNINGS} ${GRIDLIGHT_NODE_SPEED} ${GRIDLIGHT_NODE_SIMD})
target_compile_definitions(gridlight_node PRIVATE GRIDLIGHT_ASSETS="${CMAKE_SOURCE_DIR}/assets")
# Function names stay in (no cost at run time) so that node --cpu-prof names them.
target_link_options(gridlight_node PRIVATE ${GRIDLIGHT_NODE_SPEED} -msimd128 --profiling-funcs
  -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
set_target_properties(gridlight_node PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GRIDLIGHT_NODE_OUT})
