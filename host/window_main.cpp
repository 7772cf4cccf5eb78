// edit-window: edit with its window front end, which `edit --window` runs in its place. The
// same program as edit, but linked with SDL2 (and so dynamically).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/app.h"
#include "window/window_host.h"

namespace {

class Window final : public host::WindowFrontEnd {
 public:
  explicit Window(host::WindowRequest& request)
      : host_(request.recorder, std::move(request.keys)) {}
  std::string open(const std::string& title, int scale) { return host_.open(title, scale); }
  platform::HostLink& link() override { return host_; }
  int stop_signal() const override { return host_.stop_signal(); }

 private:
  window::WindowHost host_;
};

}  // namespace

int main(int argc, char** argv) {
  const host::OpenWindow open_window =
      [](host::WindowRequest request, std::string& error) -> std::unique_ptr<host::WindowFrontEnd> {
    auto window = std::make_unique<Window>(request);
    error = window->open(request.title, request.scale);
    if (!error.empty()) return nullptr;
    return window;
  };
  return host::run_edit(std::vector<std::string>(argv + 1, argv + argc), {}, open_window);
}
