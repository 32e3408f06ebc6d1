// SPDX-License-Identifier: GPL-3.0-or-later
// The adapters of ports that appear, looked up on a thread of their own. Asking the system what
// an adapter is can take seconds (the device tree on Windows); done on the station's thread it
// would hold back every report and every start of work meanwhile.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lirandol {

class AdapterLookup {
  public:
    // `of` tells what the adapter behind a port is (empty when unknown); `found` is handed each
    // answer that is not empty. Both are called on the lookup's thread, one call at a time.
    AdapterLookup(std::function<std::string(const std::string& port)> of,
                  std::function<void(const std::string& port, const std::string& adapter)> found);
    // Answers what was asked, then ends the thread.
    ~AdapterLookup();
    AdapterLookup(const AdapterLookup&) = delete;
    AdapterLookup& operator=(const AdapterLookup&) = delete;

    // Asks for the adapter of `port` and returns at once. The thread starts with the first
    // question; where the system gives none, the question is answered here.
    void Ask(const std::string& port);
    // Waits until every question asked has been answered.
    void Finish();

  private:
    void AnswerOnItsThread();
    void Answer(const std::string& port);

    std::function<std::string(const std::string&)> of_;
    std::function<void(const std::string&, const std::string&)> found_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> asked_;
    bool answering_ = false;  // the thread is between taking a question and having answered it
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace lirandol
