// The render threads: a pool made once per view and reused by each of its
// renders, which hands out bands of rows from one shared counter. A thread
// that ends a band takes the next one free, so the rows of a Julia set's
// interior, which cost many times the others, do not leave threads idle as
// fixed slices would.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

class WorkScheduler {
 public:
  // A band of rows first .. first + count - 1, run on the thread of slot (0
  // the calling thread, 1 .. Threads() - 1 the workers). A slot runs one band
  // at a time, so its scratch is its own. Bands must not throw.
  using BandFunction = void (*)(void* context, int first, int count, int slot);
  // The rows finished so far, growing with each call; on the calling thread only.
  using ProgressFunction = void (*)(void* context, int rowsDone);

  // threads in all, the calling thread among them: threads - 1 workers start
  // now and wait. Fewer when the system gives no more; 1 (or less) starts none.
  explicit WorkScheduler(int threads);
  // Ends and joins every worker: none outlives the pool.
  ~WorkScheduler();
  WorkScheduler(const WorkScheduler&) = delete;
  WorkScheduler& operator=(const WorkScheduler&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs every band of grain rows over rows 0 .. rows - 1 on the calling
  // thread and the workers, and returns true when all are done. Once *stop is
  // set (by another thread or a signal handler) no band starts: the call
  // returns false when the bands under way are done. progress may be null.
  bool Run(int rows, int grain, BandFunction band, void* bandContext, const std::atomic<bool>* stop,
           ProgressFunction progress, void* progressContext);

 private:
  void WorkerLoop(int slot);
  // Takes bands until none is left or the render stops.
  void TakeBands(int slot);
  // Hands the rows finished since the last report to the progress function;
  // the calling thread's alone.
  void Report();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a new run, or the end
  std::condition_variable done_;  // a band done, or a worker out of the run
  // Written under the mutex; also read without it by a thread that waits a
  // little before it sleeps.
  std::atomic<std::uint64_t> generation_{0};  // one more for each run
  std::atomic<int> active_{0};                // workers taking bands of the run
  std::atomic<bool> quit_{false};
  bool closed_ = true;  // the run's bands are all taken: no worker joins it

  // The run under way; written only while no worker is in it.
  int rows_ = 0;
  int grain_ = 1;
  BandFunction band_ = nullptr;
  void* context_ = nullptr;
  const std::atomic<bool>* stop_ = nullptr;
  std::atomic<int> next_{0};  // the next band's number
  std::atomic<int> finished_{0};
  std::atomic<bool> stopped_{false};
  ProgressFunction progress_ = nullptr;  // the calling thread's alone
  void* progressContext_ = nullptr;
  int reported_ = 0;
};

// Runs the bands on pool, or on the calling thread alone where pool is null,
// has one thread or there is only one band; the same contract as
// WorkScheduler::Run.
bool RunBands(WorkScheduler* pool, int rows, int grain, WorkScheduler::BandFunction band,
              void* bandContext, const std::atomic<bool>* stop,
              WorkScheduler::ProgressFunction progress, void* progressContext);

// The same with callables: band(first, count, slot) and progress(rowsDone).
template <typename Band, typename Progress>
bool RunBands(WorkScheduler* pool, int rows, int grain, const std::atomic<bool>* stop, Band&& band,
              Progress&& progress) {
  using B = std::remove_reference_t<Band>;
  using P = std::remove_reference_t<Progress>;
  return RunBands(
      pool, rows, grain,
      [](void* context, int first, int count, int slot) {
        (*static_cast<B*>(context))(first, count, slot);
      },
      const_cast<void*>(static_cast<const void*>(&band)), stop,
      [](void* context, int done) { (*static_cast<P*>(context))(done); },
      const_cast<void*>(static_cast<const void*>(&progress)));
}

// The processors this process may run on: the render threads' default.
int DefaultRenderThreads();
// The most threads a render takes; more are refused where a user names them.
inline constexpr int kMaxRenderThreads = 256;
