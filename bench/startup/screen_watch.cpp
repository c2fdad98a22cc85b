// Watches the X screen for the start-up benchmark: grabs the root window as
// fast as it can and keeps every frame that differs from the last kept one in
// more than a few pixels (a pulsing dot or a caret is not a new frame). On
// "stop" on standard input it prints each kept frame's capture time
// (CLOCK_MONOTONIC, ns, the clock Node's hrtime reads) and how many pixels it
// differs from the last kept frame, the screen as it settled:
//   ready
//   frame <ns> <pixels differing from the settled screen>
// With a folder argument it also writes the kept frames there as PPM files.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Fewer changed pixels than this are the same picture.
constexpr long same_picture_pixels = 400;

struct Frame {
  std::int64_t captured_ns;
  std::vector<std::uint32_t> pixels;
};

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

long differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  long count = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    count += ((a[i] ^ b[i]) & 0xffffffu) != 0;
  return count;
}

bool stop_requested() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0;
}

void write_ppm(const std::string& path, const Frame& frame, int width, int height) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out)
    return;
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (std::uint32_t pixel : frame.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                  static_cast<unsigned char>(pixel >> 8),
                                  static_cast<unsigned char>(pixel)};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  // The X server can refuse a connection for a moment while the previous
  // round's killed clients are still being cleaned up: try for a second.
  Display* display = nullptr;
  for (int attempt = 0; attempt < 50 && !display; ++attempt) {
    display = XOpenDisplay(nullptr);
    if (!display)
      usleep(20'000);
  }
  if (!display) {
    std::fprintf(stderr, "screen_watch: cannot open the display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  if (!XShmQueryExtension(display) || DefaultDepth(display, screen) != 24) {
    std::fprintf(stderr, "screen_watch: needs a 24-bit screen with MIT-SHM\n");
    return 2;
  }
  XShmSegmentInfo segment{};
  XImage* image =
      XShmCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, nullptr, &segment,
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
  segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height,
                         IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach

  std::vector<Frame> kept;
  std::printf("ready\n");
  std::fflush(stdout);
  while (!stop_requested()) {
    const std::int64_t captured = monotonic_ns();
    XShmGetImage(display, root, image, 0, 0, AllPlanes);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
      std::copy(row, row + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    if (kept.empty() || differing(kept.back().pixels, pixels) >= same_picture_pixels)
      kept.push_back({captured, std::move(pixels)});
    usleep(2000);
  }

  const Frame& settled = kept.back();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::printf("frame %lld %ld\n", static_cast<long long>(kept[i].captured_ns),
                differing(kept[i].pixels, settled.pixels));
    if (argc > 1)
      write_ppm(std::string(argv[1]) + "/frame-" + std::to_string(i) + ".ppm", kept[i], width,
                height);
  }
  XShmDetach(display, &segment);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
