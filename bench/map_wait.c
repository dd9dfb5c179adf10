/* Times a window program from exec until its window is mapped, and reads its peak memory.
 *
 *   bench-map-wait TITLE SETTLE_MS -- PROGRAM ARGS...
 *
 * Watches the X server's root window for MapNotify, starts PROGRAM, and when a top-level window
 * named TITLE is mapped prints "MILLISECONDS PEAK_KIB": the time from just before exec to the
 * map, and the program's peak resident memory (VmHWM) SETTLE_MS later, when it is idle in its
 * event loop. Then it ends the program (SIGTERM to its pid) and reaps it.
 * xdotool's "search --sync" polls every half second, too coarse for start-up times of a few
 * milliseconds; the server's own map event is exact.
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

static void end_child(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[3], "--") != 0) {
    fprintf(stderr, "usage: bench-map-wait TITLE SETTLE_MS -- PROGRAM ARGS...\n");
    return 2;
  }
  const char* title = argv[1];
  const int settle_ms = atoi(argv[2]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "bench-map-wait: cannot open display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double start = now_ms();
  const pid_t pid = fork();
  if (pid < 0) return perror("bench-map-wait: fork"), 1;
  if (pid == 0) {
    close(ConnectionNumber(display));
    execvp(argv[4], argv + 4);
    perror(argv[4]);
    _exit(127);
  }

  const double deadline = start + 20000;
  double mapped = -1;
  while (mapped < 0) {
    while (mapped < 0 && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && has_title(display, event.xmap.window, title)) mapped = now_ms();
    }
    if (mapped >= 0) break;
    if (waitpid(pid, NULL, WNOHANG) == pid) {
      fprintf(stderr, "bench-map-wait: %s ended before its window \"%s\" was mapped\n", argv[4], title);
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

  struct timespec settle = {settle_ms / 1000, (long)(settle_ms % 1000) * 1000000L};
  while (nanosleep(&settle, &settle) != 0 && errno == EINTR) {
  }
  const long kib = peak_kib(pid);
  end_child(pid);
  XCloseDisplay(display);
  printf("%.3f %ld\n", mapped - start, kib);
  return 0;
}
