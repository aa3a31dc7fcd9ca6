#include "render/work_scheduler.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/platform.h"

namespace {

bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// How long a thread watches for what it waits on before it sleeps. The next
// run of a render (its colour pass after its counts) and the last band of a
// run mostly come sooner, and a wake-up from sleep costs a call into the
// system, far more under wine, whose waits go through its server.
constexpr std::chrono::microseconds kWatch{100};

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// True as soon as ready() is, false when the watch ends first.
template <typename Ready>
bool Watch(Ready ready) {
  const std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + kWatch;
  for (unsigned turn = 1;; ++turn) {
    if (ready()) return true;
    if (turn % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
    Relax();
  }
}

}  // namespace

WorkScheduler::WorkScheduler(int threads) {
  const int wanted = std::clamp(threads, 1, kMaxRenderThreads);
  workers_.reserve(static_cast<std::size_t>(wanted - 1));
  for (int slot = 1; slot < wanted; ++slot) {
    try {
      workers_.emplace_back([this, slot] { WorkerLoop(slot); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: render with those it gave
    }
  }
}

WorkScheduler::~WorkScheduler() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkScheduler::WorkerLoop(int slot) {
  std::uint64_t seen = 0;
  for (;;) {
    Watch([&] {
      return quit_.load(std::memory_order_relaxed) ||
             generation_.load(std::memory_order_relaxed) != seen;
    });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      // Woken too late for this run: its bands are taken already.
      if (closed_) continue;
      ++active_;
    }
    TakeBands(slot);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      --active_;
    }
    done_.notify_one();
  }
}

void WorkScheduler::TakeBands(int slot) {
  for (;;) {
    if (stopped_.load(std::memory_order_relaxed) || Stopped(stop_)) {
      stopped_.store(true, std::memory_order_relaxed);
      return;
    }
    const long long first =
        static_cast<long long>(next_.fetch_add(1, std::memory_order_relaxed)) * grain_;
    if (first >= rows_) return;
    const int count = static_cast<int>(std::min<long long>(grain_, rows_ - first));
    band_(context_, static_cast<int>(first), count, slot);
    finished_.fetch_add(count, std::memory_order_release);
    if (slot == 0) {
      Report();
    } else {
      // The calling thread reports the progress: wake it for this band.
      { const std::lock_guard<std::mutex> lock(mutex_); }
      done_.notify_one();
    }
  }
}

void WorkScheduler::Report() {
  const int done = finished_.load(std::memory_order_acquire);
  if (done != reported_ && progress_ != nullptr) progress_(progressContext_, done);
  reported_ = done;
}

bool WorkScheduler::Run(int rows, int grain, BandFunction band, void* bandContext,
                        const std::atomic<bool>* stop, ProgressFunction progress,
                        void* progressContext) {
  if (rows <= 0) return true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    rows_ = rows;
    grain_ = std::max(grain, 1);
    band_ = band;
    context_ = bandContext;
    stop_ = stop;
    next_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    stopped_.store(false, std::memory_order_relaxed);
    closed_ = false;
    ++generation_;
  }
  progress_ = progress;
  progressContext_ = progressContext;
  reported_ = 0;
  wake_.notify_all();
  // The calling thread takes bands as the workers do, reporting between its
  // own. When none is left the run closes: a worker not yet awake then stays
  // out of it, and the calling thread waits only for the bands under way,
  // reporting them as they end. On a busy machine a worker may wake long after
  // the bands are gone; no render waits for that.
  TakeBands(0);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  Watch([&] { return active_.load(std::memory_order_relaxed) == 0; });
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    done_.wait(lock, [&] {
      return active_ == 0 || finished_.load(std::memory_order_acquire) != reported_;
    });
    const bool through = active_ == 0;
    lock.unlock();
    Report();
    lock.lock();
    if (through) break;
  }
  return !stopped_.load(std::memory_order_relaxed);
}

bool RunBands(WorkScheduler* pool, int rows, int grain, WorkScheduler::BandFunction band,
              void* bandContext, const std::atomic<bool>* stop,
              WorkScheduler::ProgressFunction progress, void* progressContext) {
  // One band wakes no threads.
  if (pool != nullptr && pool->Threads() > 1 && rows > grain) {
    return pool->Run(rows, grain, band, bandContext, stop, progress, progressContext);
  }
  // No threads at all: the bands in order on this one.
  const long long step = std::max(grain, 1);
  for (long long first = 0; first < rows; first += step) {
    if (Stopped(stop)) return false;
    const int count = static_cast<int>(std::min<long long>(step, rows - first));
    band(bandContext, static_cast<int>(first), count, 0);
    if (progress != nullptr) progress(progressContext, static_cast<int>(first) + count);
  }
  return true;
}

int DefaultRenderThreads() {
  return std::clamp(platform::UsableProcessors(), 1, kMaxRenderThreads);
}
