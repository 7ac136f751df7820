/*
 * Runs child processes, at most jobs_ at once, and holds the rest in a first-in, first-out queue.
 * run() and poll() start children without waiting for them to exit; finish() blocks until queue
 * and running set are both empty, and so does the destructor. Callbacks run inside those calls on
 * the caller's thread, and no lock guards the containers, so one thread must own the pool.
 */
#include "ProcessPool.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace assetgen {

namespace {
// A child ended by a signal reports 128 plus the signal number, as shells do: SIGKILL (9) gives
// 137.
int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
}  // namespace

ProcessPool::ProcessPool(int jobs) : jobs_(static_cast<size_t>(std::max(1, jobs))) {}

ProcessPool::~ProcessPool() { finish(); }

void ProcessPool::run(std::vector<std::string> args, Done done, Environment environment) {
    queued_.push_back(Job{std::move(args), std::move(done), std::move(environment)});
    startQueued();
}

void ProcessPool::startQueued() {
    while (!queued_.empty() && running_.size() < jobs_) {
        Job job = std::move(queued_.front());
        queued_.pop_front();
        std::vector<char*> argv;
        for (auto& a : job.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (job.environment) {
            for (auto& e : *job.environment) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
        }
        char** env = job.environment ? envp.data() : environ;
        pid_t pid = 0;
        if (job.args.empty() || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env) != 0) {
            // The job has already left the queue, so a callback that calls run() from here does
            // not start it twice.
            if (job.done) job.done(kNotStarted);
            continue;
        }
        running_[pid] = std::move(job.done);
    }
}

void ProcessPool::reap(pid_t pid, int status) {
    auto it = running_.find(pid);
    if (it == running_.end()) return;
    // The entry goes before the callback runs, so that a job the callback queues finds the slot
    // free.
    Done done = std::move(it->second);
    running_.erase(it);
    if (done) done(status);
}

void ProcessPool::poll() {
    // Only our own children, by id, so no other child of the process is reaped.
    std::vector<pid_t> ids;
    // The ids are copied because reap() and its callbacks change running_ during the loop.
    for (const auto& r : running_) ids.push_back(r.first);
    for (pid_t id : ids) {
        int status = 0;
        pid_t got = waitpid(id, &status, WNOHANG);
        if (got == id) reap(id, exitStatus(status));
        else if (got < 0 && errno != EINTR) reap(id, kLost);
    }
    startQueued();
}

void ProcessPool::waitOne() {
    // Needs a non-empty running_. It waits for the lowest process id, not for whichever child
    // exits first.
    pid_t id = running_.begin()->first;
    int status = 0;
    pid_t got = -1;
    do {
        got = waitpid(id, &status, 0);
    } while (got < 0 && errno == EINTR);
    reap(id, got == id ? exitStatus(status) : kLost);
}

void ProcessPool::finish() {
    while (!queued_.empty() || !running_.empty()) {
        startQueued();
        if (!running_.empty()) waitOne();
    }
}

}  // namespace assetgen
