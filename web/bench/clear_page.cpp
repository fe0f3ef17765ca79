// The smallest WebGL2 page: a GLFW window that clears to one colour every
// frame and tells the page when the first frame is drawn.
#include <GLFW/glfw3.h>
#include <GLES3/gl3.h>
#include <emscripten.h>

namespace {
GLFWwindow* g_window = nullptr;
bool g_told = false;

void Frame() {
    int w = 0, h = 0;
    glfwGetFramebufferSize(g_window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.09f, 0.13f, 0.22f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!g_told) {
        g_told = true;
        EM_ASM(window.firstFrameMs = performance.now(););
    }
}
}  // namespace

int main() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    g_window = glfwCreateWindow(360, 640, "clear", nullptr, nullptr);
    if (!g_window) return 1;
    glfwMakeContextCurrent(g_window);
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
