#pragma once
// Runs outside programs (the MP3 encoder, the speech synthesizer) a few at a time, without a
// shell. A job's follow-up runs on the calling thread once the program has exited, and may
// queue more jobs.
#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace assetgen {

class ProcessPool {
public:
    // The program's exit status, kNotStarted when it could not be run at all, kLost when
    // waiting for it failed.
    static constexpr int kNotStarted = -1;
    static constexpr int kLost = -2;
    using Done = std::function<void(int status)>;

    explicit ProcessPool(int jobs);
    ~ProcessPool();
    ProcessPool(const ProcessPool&) = delete;
    ProcessPool& operator=(const ProcessPool&) = delete;

    // "NAME=value" lines a program runs with in place of this process's environment.
    using Environment = std::optional<std::vector<std::string>>;

    // args[0] is looked up on PATH; the rest are passed as they are. The program inherits
    // this process's environment unless `environment` is given.
    void run(std::vector<std::string> args, Done done, Environment environment = std::nullopt);
    // Reaps what has exited without waiting, and starts what is queued.
    void poll();
    // Waits until every job and every follow-up it queued is done.
    void finish();

private:
    struct Job {
        std::vector<std::string> args;
        Done done;
        Environment environment;
    };
    void startQueued();
    void reap(pid_t pid, int status);
    void waitOne();

    size_t jobs_;
    std::deque<Job> queued_;
    std::map<pid_t, Done> running_;
};

}  // namespace assetgen
