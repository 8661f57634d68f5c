// The window's start-up against a bare Qt window, each in a fresh process,
// the two alternating in one run on the same X display (run it under Xvfb:
// bench/run-desktop.sh). Each start is timed from the spawn until the X
// server maps the program's first top-level window: everything the program
// does before it can be seen. Target: the window within 1.3 x the bare one.
//
// Run with --bare, this program is the baseline: a QMainWindow of the
// window's size with one line of text, shown, and the event loop. The text
// matters: a window without any sets up no fonts until it first paints,
// after it is mapped, while any window with a label, a button or a menu
// does so before; without it the baseline would leave out what every real
// window pays.

#include "bench/measured.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;
constexpr int Runs = 15;
constexpr double Target = 1.3;

int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tunvale"));
    window.setCentralWidget(new QLabel(QStringLiteral("Tunvale")));
    window.resize(337, 400);
    window.show();
    return QApplication::exec();
}

// Milliseconds from the spawn of argv until a top-level window of it is
// mapped; 0 when none was within 20 s.
double startMs(xcb_connection_t *x, const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    // Events of windows before this start are not this start's.
    while (xcb_generic_event_t *stale = xcb_poll_for_event(x))
        std::free(stale);

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    double ms = 0;
    const Clock::time_point giveUp = start + std::chrono::seconds(20);
    while (ms == 0 && Clock::now() < giveUp) {
        pollfd pfd{xcb_get_file_descriptor(x), POLLIN, 0};
        ::poll(&pfd, 1, 50);
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && ms == 0
                && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect)
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::free(event);
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--bare") == 0)
        return bareWindow(argc, argv);

    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display: run it under bench/run-desktop.sh\n");
        return 1;
    }
    // Told of every window mapped on the screen.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // The window starts with its own settings and never near a real port.
    char settings[] = "/tmp/bench-startup.XXXXXX";
    if (!::mkdtemp(settings)) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_CONFIG_HOME", settings, 1);
    ::setenv("TUNVALE_COM1", "/dev/null", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    const std::vector<std::string> program{TUNVALE_PROGRAM};
    const std::vector<std::string> bare{argv[0], "--bare"};
    std::vector<double> window, baseline;
    for (int run = -1; run < Runs; ++run) { // run -1 warms the disk cache
        const bool programFirst = run % 2 == 0;
        const double first = startMs(x, programFirst ? program : bare);
        const double second = startMs(x, programFirst ? bare : program);
        if (run < 0)
            continue;
        window.push_back(programFirst ? first : second);
        baseline.push_back(programFirst ? second : first);
    }
    const std::string folder = settings;
    if (std::system(("rm -rf " + folder).c_str()) != 0)
        std::fprintf(stderr, "%s was left behind\n", settings);

    const double w = MeasuredMedian(window, "the window's start");
    const double b = MeasuredMedian(baseline, "the bare window's start");
    std::printf("start-up until the window is mapped, median of %d fresh processes each:\n", Runs);
    std::printf("window %s %.1f ms, bare Qt window %.1f ms: ratio %.2f (target <= %.1f) %s\n", TUNVALE_PROGRAM, w, b,
                w / b, Target, w / b <= Target ? "ok" : "OVER TARGET");
    xcb_disconnect(x);
    return w / b <= Target ? 0 : 2;
}
