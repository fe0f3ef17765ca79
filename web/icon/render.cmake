# Draws the app icons (192 and 512 pixels square) with the native game's
# headless screenshot: cmake -DGAME=... -DSCENE=... -DOUT=... -P render.cmake
# The scene keeps the station and the house inside the middle 80 % circle,
# so a launcher may cut the icon to any shape (the manifest says maskable).
if(NOT EXISTS "${GAME}")
  message(FATAL_ERROR "app icons: ${GAME} is missing; build the native game first "
    "(scripts/web.sh build does both)")
endif()
file(MAKE_DIRECTORY "${OUT}/data")
foreach(size 192 512)
  execute_process(COMMAND "${GAME}" --headless --seconds 0.25 --scene-file "${SCENE}" --screen ${size}x${size}
      --data "${OUT}/data" --screenshot "${OUT}/icon-${size}.png"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${OUT}/icon-${size}.png")
    message(FATAL_ERROR "app icons: ${GAME} could not draw the ${size} px icon (${rc}): ${err}")
  endif()
endforeach()
