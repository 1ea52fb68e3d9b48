// The first start of the player against other desktop music players
// (Strawberry, Audacious), in turns within each round: the time from spawn to
// the program's first top-level window being mapped on the X display, the
// resident memory 5 s after that, and the processor time the process took in
// those 5 s. Each start gets home and XDG folders of its own, empty, so every
// program starts for the first time. The window is seen the same way for
// every program: the display's notice that a child of the root was mapped.
//
//   bench_peers <rounds> <name>=<program> ...
//
// Prints "sample peer_<name>_window_ms|rss_mb|cpu_ms <value>" per start.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
    double windowMs = 0;
    double rssMb = 0;
    double cpuMs = 0;
};

double residentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// User and system time of the process and its threads so far.
double cpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields after the name: state is the 3rd of the line; utime and stime
    // are the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

std::optional<Start> start(xcb_connection_t* x, const std::string& program,
                           const std::filesystem::path& home) {
    std::filesystem::remove_all(home);
    for (const char* sub : {"", "/data", "/config", "/cache", "/run"})
        std::filesystem::create_directories(home.string() + sub);
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        for (const char* replaced : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                     "XDG_CACHE_HOME=", "TAVUNE_STARTUP_MARKS="})
            if (entry.rfind(replaced, 0) == 0)
                goto skip;
        env.push_back(entry);
    skip:;
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    // What the display said before the start is not this program's.
    while (xcb_generic_event_t* old = xcb_poll_for_event(x))
        std::free(old);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const Clock::time_point spawned = Clock::now();
    const int rc = posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::nullopt;

    std::optional<Start> result;
    const Clock::time_point deadline = spawned + std::chrono::seconds(20);
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (!result && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & ~0x80) == XCB_MAP_NOTIFY && !result) {
                result = Start{};
                result->windowMs =
                    std::chrono::duration<double, std::milli>(Clock::now() - spawned).count();
            }
            std::free(event);
        }
        if (!result)
            ::poll(&fd, 1, 5);
    }
    if (result) {
        const double before = cpuMs(pid);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        result->cpuMs = cpuMs(pid) - before;
        result->rssMb = residentMb(pid);
    }
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_peers <rounds> <name>=<program> ...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    std::vector<std::pair<std::string, std::string>> programs;
    for (int i = 2; i < argc; ++i) {
        const std::string arg(argv[i]);
        const auto eq = arg.find('=');
        if (eq == std::string::npos)
            return 2;
        programs.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    }
    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "bench_peers: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("bench_peers." + std::to_string(getpid()));
    // Once each before measuring, for the page cache.
    for (const auto& [name, program] : programs)
        start(x, program, home);
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [name, program] : programs) {
            const std::optional<Start> s = start(x, program, home);
            if (!s) {
                std::fprintf(stderr, "round %d: %s showed no window\n", round, name.c_str());
                continue;
            }
            std::printf("sample peer_%s_window_ms %.3f\n", name.c_str(), s->windowMs);
            std::printf("sample peer_%s_rss_mb %.3f\n", name.c_str(), s->rssMb);
            std::printf("sample peer_%s_cpu_ms %.3f\n", name.c_str(), s->cpuMs);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(home);
    xcb_disconnect(x);
    return 0;
}
