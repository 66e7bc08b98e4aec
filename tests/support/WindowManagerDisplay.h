#pragma once
// A display server of the test's own (Xvfb) with a real window manager on it (openbox), started
// before the test's QApplication, and a user's mouse and keyboard on it (the X server's test
// extension): the window manager decides, as on a desktop, which window gets the keyboard when a
// window opens or closes. Where either program is missing or the server does not start, why()
// says so and the tests skip with that line.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

class WindowManagerDisplay {
public:
    WindowManagerDisplay() = default;
    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;
    ~WindowManagerDisplay() { stop(); }

    /// Starts Xvfb on a free display and openbox on it; true when both run. DISPLAY names the display.
    bool start() {
        const std::string xvfb = which("Xvfb"), openbox = which("openbox");
        if (xvfb.empty() || openbox.empty()) {
            m_why = "no display server: Xvfb or openbox is not installed (scripts/packages.txt)";
            return false;
        }
        // A display number no other server holds (its lock file), away from the ones people use.
        const int first = 140 + static_cast<int>(getpid() % 50);
        for (int n = first; n < first + 60 && !m_connection; ++n) {
            if (exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            const std::string name = ":" + std::to_string(n);
            m_server = spawn({xvfb, name, "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"}, "");
            if (m_server <= 0) break;
            // The server is up when a client can connect (a taken display: it exits at once).
            for (int i = 0; i < 500 && !m_connection; ++i) {
                if (waitpid(m_server, nullptr, WNOHANG) == m_server) {
                    m_server = 0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
                if (c && !xcb_connection_has_error(c)) {
                    m_connection = c;
                    m_display = name;
                } else if (c) {
                    xcb_disconnect(c);
                }
            }
            if (!m_connection) stopProcess(m_server);
        }
        if (!m_connection) {
            m_why = "no display server: Xvfb did not start on any free display";
            return false;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_wm = spawn({openbox, "--sm-disable"}, m_display);
        // The window manager is up when it has claimed the root window.
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        for (int i = 0; i < 500; ++i) {
            auto* reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, m_root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool up = reply && xcb_get_property_value_length(reply) > 0;
            std::free(reply);
            if (up) {
                setenv("DISPLAY", m_display.c_str(), 1);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_why = "no window manager: openbox did not start on the test's display";
        stop();
        return false;
    }
    /// Why start() failed.
    const std::string& why() const { return m_why; }

    /// The window that has the keyboard (the X server's input focus).
    quint32 focus() const {
        auto* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const quint32 w = reply ? reply->focus : 0;
        std::free(reply);
        return w;
    }
    /// A click of the left button at (x, y) of the screen, as a user's mouse makes it.
    void click(int x, int y) {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, x, y, 0);
        xcb_flush(m_connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }
    /// A key pressed and released where the keyboard is, as a user's keyboard sends it (keysym: X's
    /// name of the key, as 0xff1b for Esc).
    void key(quint32 keysym) {
        const xcb_keycode_t code = keycodeOf(keysym);
        if (!code) return;
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    void stop() {
        if (m_connection) xcb_disconnect(m_connection);
        m_connection = nullptr;
        stopProcess(m_wm);
        stopProcess(m_server);
    }

private:
    static bool exists(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    }
    static std::string which(const char* program) {
        const char* path = std::getenv("PATH");
        const QStringList dirs = QString::fromLocal8Bit(path ? path : "/usr/bin:/bin").split(QLatin1Char(':'));
        for (const QString& dir : dirs) {
            const std::string candidate = (dir + QLatin1Char('/') + QLatin1String(program)).toStdString();
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return {};
    }
    /// Starts argv (its output to /dev/null) with DISPLAY=display when one is given.
    static pid_t spawn(const std::vector<std::string>& argv, const std::string& display) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    static void stopProcess(pid_t& pid) {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
    }
    xcb_atom_t atom(const char* name) const {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return a;
    }
    xcb_keycode_t keycodeOf(quint32 keysym) const {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        if (!reply) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int per = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int k = 0; k < count && !found; ++k)
            if (syms[k * per] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        std::free(reply);
        return found;
    }

    std::string m_why;
    std::string m_display;
    pid_t m_server = 0;
    pid_t m_wm = 0;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace testsupport
