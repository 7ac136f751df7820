#pragma once
// Pictures decoded ahead on worker threads of their own, for the texture cache: a scene's
// pictures start decoding while the host is still making its surface, and the main thread
// then only uploads them. Each file is decoded once: by a worker, or by the main thread
// when it asks before any worker took the file (or when no thread could be started). The
// workers read and decode only (the same decoder and limits as the main thread); they log
// nothing and touch no node.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/Image.h"

namespace engine {

class ImagePrefetch {
public:
    ImagePrefetch() = default;
    // Waits for the picture each worker is on; drops what nobody took.
    ~ImagePrefetch();
    ImagePrefetch(const ImagePrefetch&) = delete;
    ImagePrefetch& operator=(const ImagePrefetch&) = delete;

    // Queues these files (full paths; ones already queued are skipped), in order, and starts
    // up to `workers` threads for them.
    void start(const std::vector<std::string>& fullPaths, int workers);

    enum class Taken {
        NotAhead,  // never queued, gone, or no worker had begun it: the caller decodes it
        Decoded,   // `out` holds its pixels
        Failed,    // it does not decode; `why` says why
    };
    // The result for `fullPath`, once; waits while a worker decodes it. A file changed on
    // disk since the worker read it, or that it could not read, is the caller's to load.
    Taken take(const std::string& fullPath, Image* out, std::string* why);
    // Drops the queued files and the results nobody took (and those still being decoded,
    // when they are done), without waiting.
    void discardUntaken();

    // What became of the files queued so far.
    struct Counts {
        size_t decodedAhead = 0;  // decoded (or refused) by a worker
        size_t takenBack = 0;     // asked for before a worker began it
        size_t waitedFor = 0;     // asked for while a worker was decoding it
    };
    Counts counts() const;

private:
    enum class State { Queued, Decoding, Done, Unusable };
    // What the worker saw of the file, so a file written again since is decoded anew.
    struct Stamp {
        long long size = -1;
        long long modifiedNs = -1;
        bool operator==(const Stamp& o) const { return size == o.size && modifiedNs == o.modifiedNs; }
    };
    struct Job {
        std::string path;
        State state = State::Queued;
        Stamp stamp;
        Image image;
        bool decoded = false;
        std::string why;
    };
    static Stamp stampOf(const std::string& path);
    void work();
    Job* nextQueued();
    static void decodeInto(Job& job);
    void joinAll();

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<std::thread> threads_;
    int running_ = 0;  // workers still looking for files
    bool discarding_ = false;
    Counts counts_;
};

}  // namespace engine
