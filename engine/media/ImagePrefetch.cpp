#include "media/ImagePrefetch.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "core/Log.h"
#include "media/FileUtils.h"

namespace engine {

ImagePrefetch::~ImagePrefetch() {
    discardUntaken();
    joinAll();
}

void ImagePrefetch::joinAll() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void ImagePrefetch::start(const std::vector<std::string>& fullPaths, int workers) {
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        discarding_ = false;
        for (const std::string& path : fullPaths) {
            if (path.empty()) continue;
            const bool known = std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j->path == path; });
            if (known) continue;
            auto job = std::make_unique<Job>();
            job->path = path;
            jobs_.push_back(std::move(job));
        }
        for (const auto& j : jobs_)
            if (j->state == State::Queued) ++queued;
        const int wanted = static_cast<int>(std::min<size_t>(queued, static_cast<size_t>(std::max(workers, 0))));
        if (wanted <= running_) return;
        workers = wanted - running_;
        running_ = wanted;
    }
    // Threads that left their loop stay joinable until the end; a start or two a run adds few.
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error& e) {
            // No thread to be had: what none takes, the main thread decodes when it asks.
            log("ImagePrefetch: no decoding thread (%s); pictures decode when asked for", e.what());
            std::lock_guard<std::mutex> lock(mutex_);
            running_ -= workers - i;
            return;
        }
    }
}

ImagePrefetch::Job* ImagePrefetch::nextQueued() {
    for (const auto& j : jobs_)
        if (j->state == State::Queued) return j.get();
    return nullptr;
}

void ImagePrefetch::work() {
#if defined(__linux__)
    // Named, so a profile or a crash report tells them from the driver's threads.
    pthread_setname_np(pthread_self(), "tavo-decode");
#endif
    std::unique_lock<std::mutex> lock(mutex_);
    while (Job* job = nextQueued()) {
        job->state = State::Decoding;
        lock.unlock();
        decodeInto(*job);
        lock.lock();
        if (job->stamp.size >= 0) ++counts_.decodedAhead;
        if (discarding_) {
            job->image = Image();
            job->state = State::Unusable;
        } else {
            job->state = job->stamp.size < 0 ? State::Unusable : State::Done;
        }
        done_.notify_all();
    }
    --running_;
}

// Runs outside the lock: only this worker touches a job while it is Decoding.
void ImagePrefetch::decodeInto(Job& job) {
    job.stamp = stampOf(job.path);
    std::vector<uint8_t> bytes;
    const char* problem = nullptr;
    if (job.stamp.size < 0 || !FileUtils::readFullPath(job.path, bytes, &problem)) {
        job.stamp = Stamp();  // the caller reads it again, with its own line
        return;
    }
    job.decoded = job.image.decode(bytes, &job.why);
    if (!job.decoded && job.why.empty()) job.why = "not a picture";
}

ImagePrefetch::Stamp ImagePrefetch::stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Stamp();
    Stamp s;
    s.size = static_cast<long long>(st.st_size);
    s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + static_cast<long long>(st.st_mtim.tv_nsec);
    return s;
}

ImagePrefetch::Taken ImagePrefetch::take(const std::string& fullPath, Image* out, std::string* why) {
    std::unique_ptr<Job> job;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j->path == fullPath; });
        if (it == jobs_.end()) return Taken::NotAhead;
        Job* j = it->get();
        if (j->state == State::Queued) {
            ++counts_.takenBack;
        } else if (j->state == State::Decoding) {
            ++counts_.waitedFor;
            done_.wait(lock, [j] { return j->state != State::Decoding; });
        }
        // The wait let other jobs go; find this one again.
        it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& p) { return p.get() == j; });
        job = std::move(*it);
        jobs_.erase(it);
    }
    if (job->state != State::Done || !(stampOf(fullPath) == job->stamp)) return Taken::NotAhead;
    if (!job->decoded) {
        if (why) *why = job->why;
        return Taken::Failed;
    }
    *out = std::move(job->image);
    return Taken::Decoded;
}

void ImagePrefetch::discardUntaken() {
    std::vector<std::unique_ptr<Job>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        discarding_ = true;
        // A job being decoded stays: its worker still writes to it, and drops its pixels after.
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if ((*it)->state == State::Decoding) {
                ++it;
            } else {
                dropped.push_back(std::move(*it));
                it = jobs_.erase(it);
            }
        }
    }
    // Freed outside the lock.
}

ImagePrefetch::Counts ImagePrefetch::counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

}  // namespace engine
