/*
 * Runs a program once as a child process and returns the figures that a preloaded library leaves
 * in a file. The library gets the file's name and the start time through the environment, so both
 * must be in it before the spawn. The parent then polls for the child's exit and reads the file
 * only afterwards, treating a missing figure or a bad exit as an error.
 */
#include "Startup.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

StartupRun runStartup(const std::string& program, const std::string& probeLibrary,
                      const std::string& logFile, int timeoutSeconds)
{
    const std::string outFile = logFile + ".startup";
    // A file left by an earlier run would otherwise pass for this one's figures.
    std::remove(outFile.c_str());

    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        if (std::strncmp(*v, "LD_PRELOAD=", 11) != 0 &&
            std::strncmp(*v, "LABELIMPORT_STARTUP_", 20) != 0)
            variables.emplace_back(*v);
    }
    variables.push_back("LD_PRELOAD=" + probeLibrary);
    variables.push_back("LABELIMPORT_STARTUP_OUT=" + outFile);
    // The slot is reserved now and filled last; pointers into the strings are taken only after
    // that, since growing the vector or assigning a string can move its characters.
    const size_t t0Index = variables.size();
    variables.emplace_back();
    std::vector<char*> envp;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char> programPath(program.begin(), program.end());
    programPath.push_back('\0');
    char* argv[] = {programPath.data(), nullptr};

    variables[t0Index] = "LABELIMPORT_STARTUP_T0=" + std::to_string(monotonicNs());
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0)
        throw std::runtime_error(program + ": " + std::strerror(spawned));

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // The 2 ms polling step does not blur the result, as the child takes the time itself.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            throw std::runtime_error(program + ": no idle window within " +
                                     std::to_string(timeoutSeconds) + " s (see " + logFile + ")");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::ifstream out(outFile);
    double ms = -1, peakKb = 0;
    if (!(out >> ms >> peakKb) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + ": ended without an idle window (see " + logFile + ")");
    return {ms, peakKb / 1024.0};
}
