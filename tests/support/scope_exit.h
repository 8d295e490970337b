// Runs a procedure when the scope ends, also when an ASSERT leaves a test
// early, so a test never leaves a module started behind it:
//     ASSERT_EQ(db_init(...), 0);
//     ScopeExit end_db(db_exit);
#pragma once

#include <functional>
#include <utility>

class ScopeExit {
  public:
    explicit ScopeExit(std::function<void()> procedure) : procedure_(std::move(procedure)) {}
    ~ScopeExit() {
        if (procedure_) procedure_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    std::function<void()> procedure_;
};
