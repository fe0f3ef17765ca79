#pragma once
// The one include for OpenGL ES 3.0 / WebGL2. Everything under render/gl
// sticks to the ES 3.0 subset so the browser build draws the same way.
#include <GLES3/gl3.h>
