// SPDX-License-Identifier: MIT
/* Times a window program from exec until its window is mapped, and until a line of text shows
 * in it; reads its peak memory.
 *
 *   bench-map-wait TITLE SETTLE_MS [--text X,Y,W,H] -- PROGRAM ARGS...
 *
 * Watches the X server's root window for MapNotify, starts PROGRAM, and when a top-level window
 * named TITLE is mapped notes the time from just before exec. Prints "MAP_MS PEAK_KIB": that
 * time, and the program's peak resident memory (VmHWM) SETTLE_MS later, when it is idle in its
 * event loop. Then it ends the program (SIGTERM to its pid) and reaps it.
 * xdotool's "search --sync" polls every half second, too coarse for start-up times of a few
 * milliseconds; the server's own map event is exact.
 *
 * With --text it then reads the window's pixels in the rectangle X,Y,W,H (window coordinates)
 * from the server until they are no longer all one colour, the background, and prints
 * "MAP_MS PEAK_KIB TEXT_MS EMPTY_FIRST DRAWN_MS": TEXT_MS from exec to the first read that shows
 * text, EMPTY_FIRST 1 when the window's first frame showed none, DRAWN_MS from exec to the first
 * read that shows anything drawn in the window. The first frame is what the window
 * shows when the program first changes anything in it after the map, or one 60 Hz refresh
 * (16.7 ms) after the map if that comes sooner: a window drawn without its text, or left blank
 * for a whole refresh, has shown the user an empty frame. Run the X server with a plain root
 * (Xvfb -br), so that a window not drawn yet is all one colour too.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int has_title(Display* display, Window window, const char* title) {
  char* name = NULL;
  int same = XFetchName(display, window, &name) && name && strcmp(name, title) == 0;
  if (name) XFree(name);
  return same;
}

static long peak_kib(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "r");
  long kib = -1;
  if (!status) return -1;
  while (fgets(line, sizeof line, status))
    if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  fclose(status);
  return kib;
}

/* The pixels of one rectangle of a window, or NULL while the server cannot give them. */
static XImage* grab(Display* display, Window window, int x, int y, unsigned w, unsigned h) {
  return XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
}

/* Whether the rectangle X,Y,W,H of IMAGE is all one colour. */
static int one_colour(XImage* image, int x0, int y0, int w, int h) {
  const unsigned long first = XGetPixel(image, x0, y0);
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (XGetPixel(image, x, y) != first) return 0;
  return 1;
}

static int same_pixels(XImage* a, XImage* b) {
  if (a->width != b->width || a->height != b->height) return 0;
  for (int y = 0; y < a->height; ++y)
    for (int x = 0; x < a->width; ++x)
      if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) return 0;
  return 1;
}

static int ignore_x_error(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0; /* a read of a window that is not viewable yet: read again */
}

struct text_wait {
  int x, y;
  unsigned w, h;
};

/* What the window showed after its map: when it was first drawn and when its text showed
 * (milliseconds from exec, -1 if not within the deadline), and whether its first frame was
 * empty. */
struct first_frames {
  double drawn_ms, text_ms;
  int empty_first;
};

/* Reads the window until its text shows. Until the first frame is decided each read takes the
 * whole window in one request, so that what was drawn and whether it holds the text are seen
 * at the same moment; then the text rectangle alone. */
static struct first_frames wait_for_text(Display* display, Window window, const struct text_wait* rect, double mapped,
                                         double start, double deadline) {
  const double frame_ms = 1000.0 / 60.0;
  struct first_frames seen = {-1, -1, 0};
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  const unsigned w = (unsigned)attributes.width, h = (unsigned)attributes.height;
  if (rect->x < 0 || rect->y < 0 || rect->x + (int)rect->w > (int)w || rect->y + (int)rect->h > (int)h) {
    fprintf(stderr, "bench-map-wait: %d,%d,%u,%u lies outside the %ux%u window\n", rect->x, rect->y, rect->w, rect->h,
            w, h);
    return seen;
  }
  XImage* initial = grab(display, window, 0, 0, w, h);
  int first_frame_seen = 0;
  while (seen.text_ms < 0 && now_ms() < deadline) {
    int shows_text = 0;
    if (!first_frame_seen) {
      XImage* whole = grab(display, window, 0, 0, w, h);
      const double now = now_ms();
      if (whole != NULL) {
        shows_text = !one_colour(whole, rect->x, rect->y, (int)rect->w, (int)rect->h);
        /* drawn since the map, or already before the first read of it */
        if (initial == NULL || !same_pixels(initial, whole) || shows_text) seen.drawn_ms = now - start;
        XDestroyImage(whole);
      }
      if (shows_text || seen.drawn_ms >= 0 || now - mapped >= frame_ms) {
        first_frame_seen = 1;
        seen.empty_first = !shows_text;
      }
    } else {
      XImage* text = grab(display, window, rect->x, rect->y, rect->w, rect->h);
      if (text != NULL) {
        shows_text = !one_colour(text, 0, 0, (int)rect->w, (int)rect->h);
        XDestroyImage(text);
      }
      if (seen.drawn_ms < 0 && shows_text) seen.drawn_ms = now_ms() - start;
    }
    if (shows_text) {
      seen.text_ms = now_ms() - start;
      break;
    }
    struct timespec pause = {0, 200000}; /* leave the server to the program between reads */
    nanosleep(&pause, NULL);
  }
  if (initial) XDestroyImage(initial);
  return seen;
}

static void end_child(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
  struct text_wait rect;
  int with_text = 0, program = 4;
  if (argc >= 7 && strcmp(argv[3], "--text") == 0) {
    if (sscanf(argv[4], "%d,%d,%u,%u", &rect.x, &rect.y, &rect.w, &rect.h) != 4 || rect.w == 0 || rect.h == 0) {
      fprintf(stderr, "bench-map-wait: --text wants X,Y,W,H, not %s\n", argv[4]);
      return 2;
    }
    with_text = 1;
    program = 6;
  }
  if (argc <= program || strcmp(argv[program - 1], "--") != 0) {
    fprintf(stderr, "usage: bench-map-wait TITLE SETTLE_MS [--text X,Y,W,H] -- PROGRAM ARGS...\n");
    return 2;
  }
  const char* title = argv[1];
  const int settle_ms = atoi(argv[2]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "bench-map-wait: cannot open display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
    return 1;
  }
  XSetErrorHandler(ignore_x_error);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double start = now_ms();
  const pid_t pid = fork();
  if (pid < 0) return perror("bench-map-wait: fork"), 1;
  if (pid == 0) {
    close(ConnectionNumber(display));
    execvp(argv[program], argv + program);
    perror(argv[program]);
    _exit(127);
  }

  const double deadline = start + 20000;
  double mapped = -1;
  Window window = None;
  while (mapped < 0) {
    while (mapped < 0 && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && has_title(display, event.xmap.window, title)) {
        mapped = now_ms();
        window = event.xmap.window;
      }
    }
    if (mapped >= 0) break;
    if (waitpid(pid, NULL, WNOHANG) == pid) {
      fprintf(stderr, "bench-map-wait: %s ended before its window \"%s\" was mapped\n", argv[program], title);
      return 1;
    }
    const double left = deadline - now_ms();
    if (left <= 0) {
      fprintf(stderr, "bench-map-wait: no window \"%s\" within 20 s\n", title);
      end_child(pid);
      return 1;
    }
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, left < 50 ? (int)left + 1 : 50);
  }

  struct first_frames seen = {-1, -1, 0};
  if (with_text) seen = wait_for_text(display, window, &rect, mapped, start, deadline);
  if (with_text && seen.text_ms < 0) {
    fprintf(stderr, "bench-map-wait: no text in %d,%d,%u,%u of \"%s\" within 20 s\n", rect.x, rect.y, rect.w, rect.h,
            title);
    end_child(pid);
    return 1;
  }

  struct timespec settle = {settle_ms / 1000, (long)(settle_ms % 1000) * 1000000L};
  while (nanosleep(&settle, &settle) != 0 && errno == EINTR) {
  }
  const long kib = peak_kib(pid);
  end_child(pid);
  XCloseDisplay(display);
  if (with_text) printf("%.3f %ld %.3f %d %.3f\n", mapped - start, kib, seen.text_ms, seen.empty_first, seen.drawn_ms);
  else printf("%.3f %ld\n", mapped - start, kib);
  return 0;
}
