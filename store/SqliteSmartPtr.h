#pragma once
// Owning pointer for statements and cursors: the object and a heap counter.
// The program never shares one, so it can be moved but not copied; the
// counter is still released with an atomic decrement.
#include <atomic>
#include <utility>

namespace sqlite3plus {

template <typename T>
class SqliteSmartPtr {
 public:
  explicit SqliteSmartPtr(T* raw = nullptr) : object(raw) {
    if (object == nullptr) return;
    try {
      refCount = new long(1);
    } catch (...) {
      delete object;
      throw;
    }
  }
  SqliteSmartPtr(SqliteSmartPtr&& other) noexcept
      : object(std::exchange(other.object, nullptr)), refCount(std::exchange(other.refCount, nullptr)) {}
  SqliteSmartPtr& operator=(SqliteSmartPtr&& other) noexcept {
    if (this != &other) {
      release();
      object = std::exchange(other.object, nullptr);
      refCount = std::exchange(other.refCount, nullptr);
    }
    return *this;
  }
  SqliteSmartPtr(const SqliteSmartPtr&) = delete;
  SqliteSmartPtr& operator=(const SqliteSmartPtr&) = delete;
  ~SqliteSmartPtr() { release(); }

  T* get() const noexcept { return object; }
  T* operator->() const noexcept { return object; }
  T& operator*() const noexcept { return *object; }
  explicit operator bool() const noexcept { return object != nullptr; }

 private:
  void release() noexcept {
    if (refCount != nullptr && std::atomic_ref<long>(*refCount).fetch_sub(1) == 1) {
      delete object;
      delete refCount;
    }
    object = nullptr;
    refCount = nullptr;
  }

  T* object = nullptr;
  long* refCount = nullptr;
};

}  // namespace sqlite3plus
